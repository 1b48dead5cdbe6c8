#pragma once

#include "core/http_client.h"
#include "core/version_key.h"

#include <QString>

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <functional>
#include <optional>

namespace norvellix {

class Config;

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

// The installer's published digest. `error` is set only when the request for the checksum file
// failed; neither set means the release publishes no digest for its installer.
struct ChecksumResult {
    std::optional<QString> digest; // 64 lower-case hexadecimal characters
    std::optional<QString> error;
};

// The outcome of a download. On success `path` is the output path, a closed file that matched
// the digest. Otherwise `error` says why; with `checksum_mismatch` the file was downloaded but
// did not match and has been deleted, any other failure may leave a partly written file.
struct DownloadResult {
    std::optional<QString> path;
    QString error;
    bool checksum_mismatch = false;
};

// Called after each chunk written: the running byte count and the announced length (0 when the
// server gave none).
using DownloadProgress = std::function<void(std::int64_t downloaded_bytes, std::int64_t total_bytes)>;

// The release feed. Every call blocks the calling thread for its network work, processes no
// events of its own (the progress callback may) and never throws.
class Updater {
public:
    virtual ~Updater() = default;

    virtual ReleaseInfo get_latest_release_info() = 0;
    // Nothing is asked for a record without a checksum address or an installer name.
    virtual ChecksumResult fetch_release_checksum(const ReleaseInfo &release_info) = 0;
    // Streams the file to `output_path` (created anew), calling `progress_callback` after each
    // chunk, then checks it against `expected_sha256`. A missing or empty digest or an address
    // that is not https is refused before any request.
    virtual DownloadResult download_update(const QString &download_url, const QString &output_path,
        const std::optional<QString> &expected_sha256, const DownloadProgress &progress_callback)
        = 0;
    // The program is quitting: a request in progress ends soon with a failure, and every later
    // one fails at once. Safe from any thread.
    virtual void stop_transfers() { }
};

// The largest release document and checksum file read; a longer answer fails the request.
inline constexpr qsizetype kMaxReleaseDocumentBytes = 1048576;
inline constexpr qsizetype kMaxChecksumFileBytes = 65536;

// The updater of a build without a release source: it never finds a release.
class NoReleaseUpdater final : public Updater {
public:
    ReleaseInfo get_latest_release_info() override;
    ChecksumResult fetch_release_checksum(const ReleaseInfo &release_info) override;
    DownloadResult download_update(const QString &download_url, const QString &output_path,
        const std::optional<QString> &expected_sha256, const DownloadProgress &progress_callback) override;
};

// Where the release feed lives and what the requests send.
struct UpdaterSettings {
    // The latest-release document; empty (or without a host) when no release source is
    // configured.
    QString api_url;
    QString asset_prefix = QStringLiteral("Norvellix-Setup-");
#if defined(Q_OS_WIN)
    QString installer_suffix = QStringLiteral(".exe");
#else
    QString installer_suffix = QStringLiteral(".AppImage");
#endif
    QString checksum_extension = QStringLiteral(".sha256");
    QString app_name = QStringLiteral("Norvellix");
    QString app_version = QStringLiteral("2.1.2");
    // The user's optional token file, a JSON object with "github_token" (empty: none).
    QString token_file;
    // Seconds for the connection and for each wait for data.
    int release_timeout_s = 10;
    int checksum_timeout_s = 15;
    int download_timeout_s = 60;

    // The program's values: the configuration's feed (none without a release repository), the
    // token file ".norvellix_config.json" in the home folder.
    static UpdaterSettings from_config(const Config &config);
};

// "NorvellixUpdates" in the system's temporary folder: where a downloaded installer is kept.
QString update_folder_path();
// The file name of a release's installer: the last path component of its asset name, so the
// file always lands in the update folder. Throws std::runtime_error when that is empty, "." or
// "..".
QString installer_file_name_of(const QString &asset_name);

// The answer of check_for_updates.
struct UpdateCheck {
    bool is_update_available = false;
    std::optional<QString> latest_version;
    std::optional<QString> download_url;
};

// The release feed of a release host's REST API over HTTPS. Every request reads the token file
// afresh and sends its token only to the feed's own scheme, host and port.
class ReleaseUpdater final : public Updater {
public:
    // `client` must outlive the updater; the settings are copied once.
    ReleaseUpdater(HttpClient &client, UpdaterSettings settings);

    ReleaseInfo get_latest_release_info() override;
    ChecksumResult fetch_release_checksum(const ReleaseInfo &release_info) override;
    DownloadResult download_update(const QString &download_url, const QString &output_path,
        const std::optional<QString> &expected_sha256, const DownloadProgress &progress_callback) override;
    void stop_transfers() override { client_.stop_transfers(); }

    // The newer release's version and installer address, compared with the running version by
    // version_key, the key every update check uses. A failed check prints one line.
    UpdateCheck check_for_updates();

    // The token file's content, or {"github_token": null} when there is none. Throws a
    // std::runtime_error whose text never quotes the file.
    nlohmann::ordered_json load_config() const;
    // Writes `data` to the token file (indented by 4, non-ASCII escaped); a new file gets mode
    // 0600. Throws std::runtime_error.
    void save_config(const nlohmann::ordered_json &data) const;
    // Accept, User-Agent and, with a token, Authorization. Throws what load_config throws, and
    // for a file that is not an object or a token with a control character.
    HttpHeaders get_github_headers() const;

    // The installer: the first asset named with the prefix and the platform's suffix, else the
    // first with the suffix (both without regard to case). Throws for an entry that is not an
    // object once a pass reaches it, or for assets that are not a list.
    const nlohmann::ordered_json *_select_installer_asset(const nlohmann::ordered_json &assets) const;
    // "<installer name><checksum extension>", else the first "sha256sums.txt" or
    // "checksums.txt" (without regard to case).
    const nlohmann::ordered_json *_select_checksum_asset(
        const nlohmann::ordered_json &assets, const std::optional<QString> &installer_asset_name) const;

    // The digest that a checksum file gives for the installer: the first line that is a bare
    // digest or a digest whose last token (without leading "*") is the name; lower-cased.
    static std::optional<QString> _parse_checksum_text(
        const std::optional<QString> &checksum_text, const std::optional<QString> &installer_asset_name);
    // Lower-case hexadecimal SHA-256 of the file, read in 1 MiB blocks. Throws
    // std::runtime_error when the file cannot be read.
    static QString calculate_file_sha256(const QString &file_path);
    // False without reading the file when the expected digest is absent or blank.
    static bool verify_downloaded_file(const QString &file_path, const std::optional<QString> &expected_sha256);

    const UpdaterSettings &settings() const { return settings_; }

private:
    // The request headers for `url`: the token goes only to the feed's own origin.
    HttpHeaders headers_for(const QString &url) const;
    // The whole body, at most `max_bytes` long: a longer one ends the transfer with the error
    // "<what> is larger than <limit>".
    QByteArray fetch_body(const QString &url, int timeout_s, qsizetype max_bytes, const QString &what) const;

    HttpClient &client_;
    const UpdaterSettings settings_;
};

} // namespace norvellix
