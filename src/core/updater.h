#pragma once

#include <QString>

#include <cstdint>
#include <functional>
#include <optional>

namespace norvellix {

// What the release check found. On a failure `success` is false, `error` holds the reason and
// every other field is absent.
struct ReleaseInfo {
    bool success = false;
    std::optional<QString> version; // the tag without white space and one leading "v"
    std::optional<QString> asset_name; // the installer asset; absent when the release has none
    std::optional<QString> download_url;
    std::optional<QString> checksum_asset_name;
    std::optional<QString> checksum_url; // the checksum file that belongs to the installer
    std::optional<QString> release_url;
    std::optional<QString> error;
};

// Called after each chunk written: the running byte count and the announced length (0 when the
// server gave none).
using DownloadProgress = std::function<void(std::int64_t downloaded_bytes, std::int64_t total_bytes)>;

// The release feed. Every call blocks the calling thread for its network work, processes no
// events of its own and never throws.
class Updater {
public:
    virtual ~Updater() = default;

    virtual ReleaseInfo get_latest_release_info() = 0;
    // The installer's expected SHA-256 digest (64 lower-case hexadecimal characters), absent
    // when the release has no checksum file, no installer or no matching line, or the request
    // failed.
    virtual std::optional<QString> fetch_release_checksum(const ReleaseInfo &release) = 0;
    // Streams the file to `output_path` (created or overwritten), calling `progress_callback`
    // after each chunk. With `expected_sha256` a finished file whose digest differs is deleted.
    // Returns `output_path` on success, else absent (a partly written file may remain).
    virtual std::optional<QString> download_update(const QString &download_url, const QString &output_path,
        const std::optional<QString> &expected_sha256, const DownloadProgress &progress_callback)
        = 0;
};

// The updater of a build without a release feed: it never finds a release.
class NoReleaseUpdater final : public Updater {
public:
    ReleaseInfo get_latest_release_info() override;
    std::optional<QString> fetch_release_checksum(const ReleaseInfo &release) override;
    std::optional<QString> download_update(const QString &download_url, const QString &output_path,
        const std::optional<QString> &expected_sha256, const DownloadProgress &progress_callback) override;
};

} // namespace norvellix
