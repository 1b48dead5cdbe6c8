#include "support/fake_updater.h"

#include <QFile>

#include <stdexcept>

namespace norvellix::test {

ReleaseInfo FakeUpdater::release_of(const QString &version)
{
    ReleaseInfo info;
    info.success = true;
    info.version = version;
    info.asset_name = QStringLiteral("Norvellix-Setup-%1.AppImage").arg(version);
    info.download_url = QStringLiteral("https://downloads.example.org/") + *info.asset_name;
    info.checksum_asset_name = *info.asset_name + QStringLiteral(".sha256");
    info.checksum_url = QStringLiteral("https://downloads.example.org/") + *info.checksum_asset_name;
    info.release_url = QStringLiteral("https://example.org/releases/") + version;
    return info;
}

ReleaseInfo FakeUpdater::get_latest_release_info()
{
    ++release_calls;
    if (during_check)
        during_check();
    if (check_throws)
        throw std::runtime_error("release feed exploded");
    return release;
}

ChecksumResult FakeUpdater::fetch_release_checksum(const ReleaseInfo &requested)
{
    checksum_requests.append(requested);
    if (during_checksum)
        during_checksum();
    if (checksum_error)
        return { std::nullopt, checksum_error };
    return { checksum, std::nullopt };
}

DownloadResult FakeUpdater::download_update(const QString &download_url, const QString &output_path,
    const std::optional<QString> &expected_sha256, const DownloadProgress &progress_callback)
{
    downloads.append({ download_url, output_path, expected_sha256 });
    QFile file(output_path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return { std::nullopt, file.errorString(), false };
    file.write(payload);
    file.close();
    for (const auto &[done, total] : progress_steps) {
        if (progress_callback)
            progress_callback(done, total);
    }
    if (during_download)
        during_download();
    switch (download_outcome) {
    case DownloadOutcome::success:
        return { output_path, QString(), false };
    case DownloadOutcome::transfer_failure:
        return { std::nullopt, download_error, false };
    case DownloadOutcome::checksum_mismatch:
        QFile::remove(output_path);
        return { std::nullopt, QStringLiteral("checksum verification failed"), true };
    case DownloadOutcome::throws:
        throw std::runtime_error("connection reset");
    }
    return { std::nullopt, download_error, false };
}

} // namespace norvellix::test
