#pragma once

#include "core/updater.h"

#include <QByteArray>
#include <QList>

#include <functional>
#include <utility>
#include <vector>

namespace norvellix::test {

// A scripted release feed. The checksum fetch answers `checksum` or fails with
// `checksum_error`; the download writes `payload` to the requested path, reports
// `progress_steps` and ends as `download_outcome` says.
class FakeUpdater final : public Updater {
public:
    enum class DownloadOutcome {
        success,
        transfer_failure, // `download_error`, the partly written file stays
        checksum_mismatch, // the file deleted
        throws, // a std::runtime_error "connection reset" (the real updater never throws)
    };
    struct DownloadCall {
        QString download_url;
        QString output_path;
        std::optional<QString> expected_sha256;
    };

    ReleaseInfo get_latest_release_info() override;
    ChecksumResult fetch_release_checksum(const ReleaseInfo &release) override;
    DownloadResult download_update(const QString &download_url, const QString &output_path,
        const std::optional<QString> &expected_sha256, const DownloadProgress &progress_callback) override;

    // A release with the installer and checksum assets of `version`.
    static ReleaseInfo release_of(const QString &version);

    ReleaseInfo release;
    std::optional<QString> checksum = QString(64, QLatin1Char('a'));
    std::optional<QString> checksum_error;
    bool check_throws = false;
    QByteArray payload = QByteArrayLiteral("#!/bin/sh\nexit 0\n");
    std::vector<std::pair<std::int64_t, std::int64_t>> progress_steps { { 8, 16 }, { 16, 16 } };
    DownloadOutcome download_outcome = DownloadOutcome::success;
    QString download_error = QStringLiteral("transfer closed with 1024 bytes remaining to read");
    // Run inside the release check, the checksum fetch and the download (after the progress
    // steps).
    std::function<void()> during_check;
    std::function<void()> during_checksum;
    std::function<void()> during_download;

    int release_calls = 0;
    QList<ReleaseInfo> checksum_requests;
    QList<DownloadCall> downloads;
};

} // namespace norvellix::test
