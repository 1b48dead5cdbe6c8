#include "core/updater.h"

namespace norvellix {

ReleaseInfo NoReleaseUpdater::get_latest_release_info()
{
    ReleaseInfo release;
    release.error = QStringLiteral("No release feed is configured");
    return release;
}

std::optional<QString> NoReleaseUpdater::fetch_release_checksum(const ReleaseInfo &)
{
    return std::nullopt;
}

std::optional<QString> NoReleaseUpdater::download_update(
    const QString &, const QString &, const std::optional<QString> &, const DownloadProgress &)
{
    return std::nullopt;
}

} // namespace norvellix
