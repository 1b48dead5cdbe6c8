#include "core/updater.h"

#include "base/diag.h"
#include "base/json_text.h"
#include "config.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringList>
#include <QUrl>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>

namespace norvellix {

using nlohmann::ordered_json;

namespace {

const QString kNotConfigured = QStringLiteral("No release source configured");
const QString kNoChecksumGiven = QStringLiteral("no checksum was given");
const QString kHttpsOnly = QStringLiteral("only https download addresses are accepted");
const QString kChecksumMismatch = QStringLiteral("checksum verification failed");
constexpr qint64 kDigestBlock = 1048576;

[[noreturn]] void fail(const QString &text)
{
    throw std::runtime_error(text.toStdString());
}

// What Python-like truthiness calls empty: null, false, zero, "", [] and {}.
bool is_empty_value(const ordered_json &value)
{
    switch (value.type()) {
    case ordered_json::value_t::null:
        return true;
    case ordered_json::value_t::boolean:
        return !value.get<bool>();
    case ordered_json::value_t::number_integer:
        return value.get<std::int64_t>() == 0;
    case ordered_json::value_t::number_unsigned:
        return value.get<std::uint64_t>() == 0;
    case ordered_json::value_t::number_float:
        return value.get<double>() == 0.0;
    case ordered_json::value_t::string:
        return value.get_ref<const std::string &>().empty();
    case ordered_json::value_t::array:
    case ordered_json::value_t::object:
        return value.empty();
    default:
        return false;
    }
}

// A value as text: a string as it is, anything else in its JSON form.
QString value_text(const ordered_json &value)
{
    if (value.is_string())
        return QString::fromStdString(value.get_ref<const std::string &>());
    return QString::fromStdString(value.dump());
}

// A field of an object as text; absent when it is missing or null.
std::optional<QString> field_text(const ordered_json &object, const char *key)
{
    const auto found = object.find(key);
    if (found == object.end() || found->is_null())
        return std::nullopt;
    return value_text(*found);
}

// The entries of an asset list: an empty value counts as none, any other value that is not a
// list is a failure.
const ordered_json &asset_list(const ordered_json &assets)
{
    static const ordered_json none = ordered_json::array();
    if (is_empty_value(assets))
        return none;
    if (!assets.is_array())
        fail(QStringLiteral("the release's assets are not a list"));
    return assets;
}

// The lower-cased name of an asset; the empty text without one. An entry that is not an object
// fails the selection.
QString lower_asset_name(const ordered_json &asset)
{
    if (!asset.is_object())
        fail(QStringLiteral("an entry of the release's assets is not an object"));
    return field_text(asset, "name").value_or(QString()).toLower();
}

bool is_digest_token(const QString &token)
{
    static const QRegularExpression digest(QStringLiteral("\\A[0-9A-Fa-f]{64}\\z"));
    return digest.match(token).hasMatch();
}

// nlohmann's parse errors quote the text they stopped at ("last read: ..."), which may be the
// token; only the position and the kind of error are kept.
QString parse_error_text(const nlohmann::json::parse_error &error)
{
    std::string text = error.what();
    const std::size_t quoted = text.find("; last read:");
    if (quoted != std::string::npos)
        text.erase(quoted);
    return QString::fromStdString(text);
}

bool has_control_character(const QString &text)
{
    return std::any_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() < 0x20 || c.unicode() == 0x7f; });
}

bool is_https_address(const QString &text)
{
    const QUrl url(text, QUrl::StrictMode);
    return url.isValid() && url.scheme() == QLatin1String("https") && !url.host().isEmpty();
}

bool same_origin(const QString &a, const QString &b)
{
    const QUrl first(a);
    const QUrl second(b);
    return first.isValid() && second.isValid() && first.scheme() == second.scheme() && first.host() == second.host()
        && first.port(443) == second.port(443);
}

// "1 MiB", "64 KiB": the limits as people read them.
QString size_text(qsizetype bytes)
{
    if (bytes % 1048576 == 0)
        return QString::number(bytes / 1048576) + QStringLiteral(" MiB");
    if (bytes % 1024 == 0)
        return QString::number(bytes / 1024) + QStringLiteral(" KiB");
    return QString::number(bytes) + QStringLiteral(" bytes");
}

} // namespace

// ---- The stand-in ----

ReleaseInfo NoReleaseUpdater::get_latest_release_info()
{
    ReleaseInfo release;
    release.error = kNotConfigured;
    return release;
}

ChecksumResult NoReleaseUpdater::fetch_release_checksum(const ReleaseInfo &)
{
    return {};
}

DownloadResult NoReleaseUpdater::download_update(
    const QString &, const QString &, const std::optional<QString> &, const DownloadProgress &)
{
    return { std::nullopt, kNotConfigured, false };
}

// ---- Settings and version keys ----

UpdaterSettings UpdaterSettings::from_config(const Config &config)
{
    UpdaterSettings settings;
    settings.api_url = config.RELEASE_REPO.isEmpty() ? QString() : config.UPDATE_URL;
    settings.asset_prefix = config.UPDATE_ASSET_PREFIX;
    settings.checksum_extension = config.UPDATE_CHECKSUM_EXT;
    settings.app_name = config.APP_NAME;
    settings.app_version = config.APP_VERSION;
    settings.token_file = QDir(QDir::homePath()).filePath(QStringLiteral(".norvellix_config.json"));
    return settings;
}

QString update_folder_path()
{
    return QDir(QDir::tempPath()).filePath(QStringLiteral("NorvellixUpdates"));
}

QString installer_file_name_of(const QString &asset_name)
{
    // The asset name comes from the release feed: only its last component names the file.
    const qsizetype cut = std::max(asset_name.lastIndexOf(QLatin1Char('/')), asset_name.lastIndexOf(QLatin1Char('\\')));
    const QString file_name = asset_name.mid(cut + 1);
    if (file_name.isEmpty() || file_name == QLatin1String(".") || file_name == QLatin1String(".."))
        throw std::runtime_error(
            "The release's installer name gives no file name: \"" + asset_name.toStdString() + "\"");
    return file_name;
}

ReleaseUpdater::ReleaseUpdater(HttpClient &client, UpdaterSettings settings)
    : client_(client)
    , settings_(std::move(settings))
{
}

// ---- Token file and headers ----

ordered_json ReleaseUpdater::load_config() const
{
    const QString &path = settings_.token_file;
    if (path.isEmpty() || !QFileInfo::exists(path))
        return ordered_json { { "github_token", nullptr } };
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        fail(QStringLiteral("could not read the token file %1: %2").arg(path, file.errorString()));
    const QByteArray content = file.readAll();
    if (file.error() != QFileDevice::NoError)
        fail(QStringLiteral("could not read the token file %1: %2").arg(path, file.errorString()));
    const std::string_view text(content.constData(), static_cast<std::size_t>(content.size()));
    if (check_json_limits(text) != JsonReadFailure::none)
        fail(QStringLiteral("the token file %1 is too large or too deeply nested").arg(path));
    try {
        return ordered_json::parse(text.begin(), text.end());
    } catch (const nlohmann::json::parse_error &error) {
        fail(QStringLiteral("the token file %1 is not valid JSON: %2").arg(path, parse_error_text(error)));
    }
}

void ReleaseUpdater::save_config(const ordered_json &data) const
{
    QFile file(settings_.token_file);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate, QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        fail(QStringLiteral("could not write the token file %1: %2").arg(settings_.token_file, file.errorString()));
    const std::string text = data.dump(4, ' ', true);
    if (file.write(text.data(), static_cast<qint64>(text.size())) != static_cast<qint64>(text.size()) || !file.flush())
        fail(QStringLiteral("could not write the token file %1: %2").arg(settings_.token_file, file.errorString()));
}

HttpHeaders ReleaseUpdater::get_github_headers() const
{
    const ordered_json config = load_config();
    if (!config.is_object())
        fail(QStringLiteral("the token file %1 does not hold a JSON object").arg(settings_.token_file));
    HttpHeaders headers {
        { QStringLiteral("Accept"), QStringLiteral("application/vnd.github+json") },
        { QStringLiteral("User-Agent"), settings_.app_name + QLatin1Char('/') + settings_.app_version },
    };
    const auto token = config.find("github_token");
    if (token != config.end() && !is_empty_value(*token)) {
        const QString text = value_text(*token);
        // A line break would add headers of its own.
        if (has_control_character(text))
            fail(QStringLiteral("the token in the token file %1 holds a control character").arg(settings_.token_file));
        headers.emplace_back(QStringLiteral("Authorization"), QStringLiteral("Bearer ") + text);
    }
    return headers;
}

HttpHeaders ReleaseUpdater::headers_for(const QString &url) const
{
    HttpHeaders headers = get_github_headers();
    if (!same_origin(url, settings_.api_url)) {
        std::erase_if(headers, [](const auto &header) { return header.first == QLatin1String("Authorization"); });
    }
    return headers;
}

QByteArray ReleaseUpdater::fetch_body(const QString &url, int timeout_s, qsizetype max_bytes, const QString &what) const
{
    const HttpHeaders headers = headers_for(url);
    QByteArray body;
    client_.get(url, headers, timeout_s, {}, [&](QByteArrayView chunk) {
        // A server that sends without end is cut off instead of filling the memory.
        if (chunk.size() > max_bytes - body.size())
            fail(QStringLiteral("%1 is larger than %2").arg(what, size_text(max_bytes)));
        body.append(chunk);
    });
    return body;
}

// ---- Release check ----

const ordered_json *ReleaseUpdater::_select_installer_asset(const ordered_json &assets) const
{
    const ordered_json &entries = asset_list(assets);
    const QString prefix = settings_.asset_prefix.toLower();
    const QString suffix = settings_.installer_suffix.toLower();
    for (const ordered_json &asset : entries) {
        const QString name = lower_asset_name(asset);
        if (name.endsWith(suffix) && name.startsWith(prefix))
            return &asset;
    }
    for (const ordered_json &asset : entries) {
        if (lower_asset_name(asset).endsWith(suffix))
            return &asset;
    }
    return nullptr;
}

const ordered_json *ReleaseUpdater::_select_checksum_asset(
    const ordered_json &assets, const std::optional<QString> &installer_asset_name) const
{
    const ordered_json &entries = asset_list(assets);
    const QString expected = (installer_asset_name.value_or(QString()) + settings_.checksum_extension).toLower();
    for (const ordered_json &asset : entries) {
        if (lower_asset_name(asset) == expected)
            return &asset;
    }
    for (const ordered_json &asset : entries) {
        const QString name = lower_asset_name(asset);
        if (name == QLatin1String("sha256sums.txt") || name == QLatin1String("checksums.txt"))
            return &asset;
    }
    return nullptr;
}

ReleaseInfo ReleaseUpdater::get_latest_release_info()
{
    try {
        if (settings_.api_url.isEmpty() || QUrl(settings_.api_url).host().isEmpty())
            fail(kNotConfigured);
        const QByteArray body = fetch_body(settings_.api_url, settings_.release_timeout_s, kMaxReleaseDocumentBytes,
            QStringLiteral("the release document"));
        const std::string_view text(body.constData(), static_cast<std::size_t>(body.size()));
        if (check_json_limits(text, { static_cast<std::size_t>(kMaxReleaseDocumentBytes) }) != JsonReadFailure::none)
            fail(QStringLiteral("the release document is nested too deeply"));
        const ordered_json document = ordered_json::parse(text.begin(), text.end());
        if (!document.is_object())
            fail(QStringLiteral("the release document is not a JSON object"));

        ReleaseInfo release;
        QString version = field_text(document, "tag_name").value_or(QString()).trimmed();
        if (version.startsWith(QLatin1Char('v')))
            version.remove(0, 1);
        release.version = version;

        const auto assets_field = document.find("assets");
        const ordered_json assets = assets_field == document.end() ? ordered_json() : *assets_field;
        const ordered_json *installer = _select_installer_asset(assets);
        std::optional<QString> installer_name;
        if (installer) {
            installer_name = field_text(*installer, "name").value_or(QString());
            release.asset_name = installer_name;
            release.download_url = field_text(*installer, "browser_download_url");
        }
        if (const ordered_json *checksum = _select_checksum_asset(assets, installer_name)) {
            release.checksum_asset_name = field_text(*checksum, "name").value_or(QString());
            release.checksum_url = field_text(*checksum, "browser_download_url");
        }
        release.release_url = field_text(document, "html_url");
        release.success = true;
        return release;
    } catch (...) {
        ReleaseInfo failure;
        failure.error = current_error_text();
        return failure;
    }
}

UpdateCheck ReleaseUpdater::check_for_updates()
{
    const ReleaseInfo release = get_latest_release_info();
    if (!release.success) {
        diag_line(QStringLiteral("Update check failed: ") + release.error.value_or(QString()));
        return {};
    }
    const QString version = release.version.value_or(QString());
    if (version.isEmpty())
        return {};
    if (version_key(version) > version_key(settings_.app_version))
        return { true, version, release.download_url };
    return { false, version, std::nullopt };
}

// ---- Checksum ----

std::optional<QString> ReleaseUpdater::_parse_checksum_text(
    const std::optional<QString> &checksum_text, const std::optional<QString> &installer_asset_name)
{
    static const QRegularExpression line_break(
        QStringLiteral("\\r\\n|[\\n\\r\\x{0b}\\x{0c}\\x{1c}-\\x{1e}\\x{85}\\x{2028}\\x{2029}]"));
    static const QRegularExpression blanks(QStringLiteral("\\s+"), QRegularExpression::UseUnicodePropertiesOption);
    const QString name = installer_asset_name.value_or(QString()).trimmed();
    const QStringList lines = checksum_text.value_or(QString()).split(line_break);
    for (const QString &raw : lines) {
        const QString line = raw.trimmed();
        if (line.isEmpty())
            continue;
        const QStringList tokens = line.split(blanks, Qt::SkipEmptyParts);
        if (tokens.isEmpty() || !is_digest_token(tokens.first()))
            continue;
        if (tokens.size() == 1)
            return tokens.first().toLower();
        QString file_name = tokens.last();
        while (file_name.startsWith(QLatin1Char('*')))
            file_name.remove(0, 1);
        if (file_name == name)
            return tokens.first().toLower();
    }
    return std::nullopt;
}

ChecksumResult ReleaseUpdater::fetch_release_checksum(const ReleaseInfo &release_info)
{
    const QString checksum_url = release_info.checksum_url.value_or(QString());
    const QString asset_name = release_info.asset_name.value_or(QString());
    if (checksum_url.isEmpty() || asset_name.isEmpty())
        return {};
    try {
        const QByteArray body = fetch_body(
            checksum_url, settings_.checksum_timeout_s, kMaxChecksumFileBytes, QStringLiteral("the checksum file"));
        return { _parse_checksum_text(QString::fromUtf8(body), asset_name), std::nullopt };
    } catch (...) {
        const QString error = current_error_text();
        diag_line(QStringLiteral("Checksum fetch failed: ") + error);
        return { std::nullopt, error };
    }
}

// ---- Digest and download ----

QString ReleaseUpdater::calculate_file_sha256(const QString &file_path)
{
    QFile file(file_path);
    if (!file.open(QIODevice::ReadOnly))
        fail(QStringLiteral("could not read %1: %2").arg(file_path, file.errorString()));
    QCryptographicHash hash(QCryptographicHash::Sha256);
    const std::unique_ptr<char[]> block(new char[kDigestBlock]);
    for (;;) {
        const qint64 read = file.read(block.get(), kDigestBlock);
        if (read < 0)
            fail(QStringLiteral("could not read %1: %2").arg(file_path, file.errorString()));
        if (read == 0)
            break;
        hash.addData(QByteArrayView(block.get(), read));
    }
    return QString::fromLatin1(hash.result().toHex());
}

bool ReleaseUpdater::verify_downloaded_file(const QString &file_path, const std::optional<QString> &expected_sha256)
{
    const QString expected = expected_sha256.value_or(QString()).trimmed().toLower();
    if (expected.isEmpty())
        return false;
    return calculate_file_sha256(file_path) == expected;
}

DownloadResult ReleaseUpdater::download_update(const QString &download_url, const QString &output_path,
    const std::optional<QString> &expected_sha256, const DownloadProgress &progress_callback)
{
    const auto failure = [](const QString &error, bool mismatch = false) {
        diag_line(QStringLiteral("Download failed: ") + error);
        return DownloadResult { std::nullopt, error, mismatch };
    };
    // An installer is only run once it matched a published digest.
    if (!expected_sha256 || expected_sha256->isEmpty())
        return failure(kNoChecksumGiven);
    if (!is_https_address(download_url))
        return failure(kHttpsOnly);

    QFile file(output_path);
    try {
        const HttpHeaders headers = headers_for(download_url);
        std::int64_t total = 0;
        std::int64_t written = 0;
        // The file is made when the body begins, so a refused request leaves an older file as
        // it was. Any entry of that name (a symbolic link too) is replaced, never written through.
        const auto open_file = [&file, &output_path] {
            QFile::remove(output_path);
            if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly, QFileDevice::ReadOwner | QFileDevice::WriteOwner))
                fail(QStringLiteral("could not create %1: %2").arg(output_path, file.errorString()));
        };
        const auto on_head = [&total](const HttpResponseHead &head) {
            const QByteArray length = head.header("Content-Length").value_or(QByteArray()).trimmed();
            if (length.isEmpty())
                return;
            const bool digits_only
                = std::all_of(length.cbegin(), length.cend(), [](char c) { return c >= '0' && c <= '9'; });
            bool ok = false;
            total = length.toLongLong(&ok);
            if (!digits_only || !ok)
                fail(QStringLiteral("the server announced an invalid length: %1").arg(QString::fromLatin1(length)));
        };
        const auto on_chunk = [&](QByteArrayView chunk) {
            if (!file.isOpen())
                open_file();
            if (file.write(chunk.data(), chunk.size()) != chunk.size())
                fail(QStringLiteral("could not write %1: %2").arg(output_path, file.errorString()));
            written += chunk.size();
            if (progress_callback)
                progress_callback(written, total);
        };
        client_.get(download_url, headers, settings_.download_timeout_s, on_head, on_chunk);
        if (!file.isOpen())
            open_file();
        if (!file.flush())
            fail(QStringLiteral("could not write %1: %2").arg(output_path, file.errorString()));
        file.close();

        if (!verify_downloaded_file(output_path, expected_sha256)) {
            if (QFileInfo::exists(output_path) && !QFile::remove(output_path))
                fail(QStringLiteral("could not delete %1 after a failed verification").arg(output_path));
            return failure(kChecksumMismatch, true);
        }
        return { output_path, QString(), false };
    } catch (...) {
        const QString error = current_error_text();
        file.close();
        return failure(error);
    }
}

} // namespace norvellix
