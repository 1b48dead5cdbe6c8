#include "config.h"
#include "core/updater.h"
#include "support/diag_capture.h"
#include "support/fake_http_client.h"
#include "support/temp_data_dir.h"
#include "support/test_main.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTest>

#include <nlohmann/json.hpp>

#include <memory>
#include <stdexcept>

using namespace norvellix;
using namespace norvellix::test;
using nlohmann::ordered_json;

namespace {

const QString kApi = QStringLiteral("https://api.example.test/repos/quastrel/norvellix/releases/latest");
const QString kDownloads = QStringLiteral("https://dl.example.test/");
const QString kInstaller = QStringLiteral("Norvellix-Setup-2.2.0.AppImage");
const QString kSecret = QStringLiteral("tok-SECRET-42");

QString digest_of(const QByteArray &bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

QByteArray read_file(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void write_file(const QString &path, const QByteArray &content)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(content);
}

// Assets named as given, each downloadable from kDownloads.
ordered_json assets_named(const QStringList &names)
{
    ordered_json assets = ordered_json::array();
    for (const QString &name : names) {
        assets.push_back(
            { { "name", name.toStdString() }, { "browser_download_url", (kDownloads + name).toStdString() } });
    }
    return assets;
}

QByteArray release_document(const QString &tag, const ordered_json &assets)
{
    ordered_json document { { "tag_name", tag.toStdString() },
        { "html_url", "https://example.test/releases/" + tag.toStdString() }, { "assets", assets } };
    return QByteArray::fromStdString(document.dump());
}

// The updater over a scripted client; its token file lies in a private home folder.
struct UpdaterRig {
    TempDataDir dirs;
    FakeHttpClient http;
    UpdaterSettings settings;
    std::unique_ptr<ReleaseUpdater> updater;

    explicit UpdaterRig(const QString &suffix = QStringLiteral(".AppImage"))
    {
        settings.api_url = kApi;
        settings.installer_suffix = suffix;
        settings.token_file = dirs.home() + QStringLiteral("/.norvellix_config.json");
        updater = std::make_unique<ReleaseUpdater>(http, settings);
    }

    void serve_release(const QByteArray &document) { http.routes[kApi] = FakeHttpClient::body(document); }
    void serve_release(const QString &tag, const QStringList &asset_names)
    {
        serve_release(release_document(tag, assets_named(asset_names)));
    }
    void write_token_file(const QByteArray &content) { write_file(settings.token_file, content); }
    QString folder() const { return dirs.path(); }
};

} // namespace

class TestUpdater : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // ---- Headers and token file ----

    void headers_follow_the_token_file_data()
    {
        QTest::addColumn<bool>("file");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("authorization"); // empty: none
        QTest::newRow("no file") << false << QByteArray() << "";
        QTest::newRow("token") << true << QByteArray("{\"github_token\": \"tok-123\"}") << "Bearer tok-123";
        QTest::newRow("blanks kept") << true << QByteArray("{\"github_token\": \" tok-123 \"}") << "Bearer  tok-123 ";
        QTest::newRow("empty text") << true << QByteArray("{\"github_token\": \"\"}") << "";
        QTest::newRow("null") << true << QByteArray("{\"github_token\": null}") << "";
        QTest::newRow("false") << true << QByteArray("{\"github_token\": false}") << "";
        QTest::newRow("zero") << true << QByteArray("{\"github_token\": 0}") << "";
        QTest::newRow("no key") << true << QByteArray("{\"other\": \"tok-123\"}") << "";
    }
    void headers_follow_the_token_file()
    {
        QFETCH(bool, file);
        QFETCH(QByteArray, content);
        QFETCH(QString, authorization);
        UpdaterRig rig;
        if (file)
            rig.write_token_file(content);
        HttpHeaders expected { { QStringLiteral("Accept"), QStringLiteral("application/vnd.github+json") },
            { QStringLiteral("User-Agent"), QStringLiteral("Norvellix/2.1.2") } };
        if (!authorization.isEmpty())
            expected.emplace_back(QStringLiteral("Authorization"), authorization);
        QCOMPARE(rig.updater->get_github_headers(), expected);

        rig.serve_release(QStringLiteral("2.2.0"), {});
        QVERIFY(rig.updater->get_latest_release_info().success);
        QCOMPARE(rig.http.requests.size(), 1);
        QCOMPARE(rig.http.requests.first().headers, expected);
    }

    void token_file_is_read_for_every_request()
    {
        UpdaterRig rig;
        rig.serve_release(QStringLiteral("2.2.0"), {});
        rig.updater->get_latest_release_info();
        rig.write_token_file("{\"github_token\": \"tok-1\"}");
        rig.updater->get_latest_release_info();
        rig.write_token_file("{\"github_token\": \"tok-2\"}");
        rig.updater->get_latest_release_info();
        QVERIFY(QFile::remove(rig.settings.token_file));
        rig.updater->get_latest_release_info();

        QCOMPARE(rig.http.requests.size(), 4);
        const QString name = QStringLiteral("Authorization");
        QCOMPARE(FakeHttpClient::header(rig.http.requests[0], name), std::nullopt);
        QCOMPARE(FakeHttpClient::header(rig.http.requests[1], name), QStringLiteral("Bearer tok-1"));
        QCOMPARE(FakeHttpClient::header(rig.http.requests[2], name), QStringLiteral("Bearer tok-2"));
        QCOMPARE(FakeHttpClient::header(rig.http.requests[3], name), std::nullopt);
    }

    void broken_token_file_fails_every_request_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("error_part");
        QTest::newRow("not JSON") << "file" << QByteArray("{\"github_token\": tok-SECRET-42}") << "not valid JSON";
        QTest::newRow("cut short") << "file" << QByteArray("{\"github_token\": \"tok-SECRET-42") << "not valid JSON";
        QTest::newRow("raw line break") << "file" << QByteArray("{\"github_token\": \"tok-SECRET-42\nX-Injected: 1\"}")
                                        << "not valid JSON";
        QTest::newRow("escaped line break")
            << "file" << QByteArray("{\"github_token\": \"tok-SECRET-42\\r\\nX-Injected: 1\"}") << "control character";
        QTest::newRow("a list") << "file" << QByteArray("[\"tok-SECRET-42\"]") << "not hold a JSON object";
        QTest::newRow("a text") << "file" << QByteArray("\"tok-SECRET-42\"") << "not hold a JSON object";
        QTest::newRow("a folder") << "folder" << QByteArray() << "could not read the token file";
    }
    void broken_token_file_fails_every_request()
    {
        QFETCH(QString, kind);
        QFETCH(QByteArray, content);
        QFETCH(QString, error_part);
        UpdaterRig rig;
        DiagCapture diag;
        if (kind == QLatin1String("folder"))
            QVERIFY(QDir().mkpath(rig.settings.token_file));
        else
            rig.write_token_file(content);
        rig.serve_release(QStringLiteral("2.2.0"), { kInstaller });
        ReleaseInfo release_with_checksum;
        release_with_checksum.asset_name = kInstaller;
        release_with_checksum.checksum_url = kDownloads + kInstaller + QStringLiteral(".sha256");

        const ReleaseInfo release = rig.updater->get_latest_release_info();
        QVERIFY(!release.success);
        const QString error = release.error.value_or(QString());
        QVERIFY2(error.contains(error_part), qPrintable(error));
        QVERIFY(diag.lines().isEmpty());

        const ChecksumResult checksum = rig.updater->fetch_release_checksum(release_with_checksum);
        QCOMPARE(checksum.digest, std::nullopt);
        QCOMPARE(checksum.error, error);
        const QString output = rig.folder() + QStringLiteral("/installer");
        const DownloadResult download
            = rig.updater->download_update(kDownloads + kInstaller, output, QString(64, QLatin1Char('a')), {});
        QCOMPARE(download.path, std::nullopt);
        QCOMPARE(download.error, error);
        QVERIFY(!download.checksum_mismatch);
        QVERIFY(!QFileInfo::exists(output));
        QCOMPARE(diag.lines(),
            (QStringList {
                QStringLiteral("Checksum fetch failed: ") + error, QStringLiteral("Download failed: ") + error }));
        QVERIFY(rig.http.requests.isEmpty());
        // Neither the token nor the file's text shows anywhere.
        for (const QString &text : diag.lines() + QStringList { error }) {
            QVERIFY2(!text.contains(QStringLiteral("SECRET")), qPrintable(text));
            QVERIFY2(!text.contains(QStringLiteral("last read")), qPrintable(text));
        }

        if (kind == QLatin1String("folder"))
            QVERIFY(QDir(rig.settings.token_file).removeRecursively());
        rig.write_token_file("{\"github_token\": \"tok-SECRET-42\"}");
        QVERIFY(rig.updater->get_latest_release_info().success);
        QVERIFY(diag.lines().size() == 2);
    }

    void save_config_writes_indented_ascii_privately()
    {
        UpdaterRig rig;
        ordered_json data { { "github_token", "t\u00f6k" }, { "numbers", { 1, 2 } } };
        rig.updater->save_config(data);
        QCOMPARE(read_file(rig.settings.token_file),
            QByteArray("{\n    \"github_token\": \"t\\u00f6k\",\n    \"numbers\": [\n        1,\n        2\n    ]\n}"));
        QCOMPARE(QFileInfo(rig.settings.token_file).permissions() & 0x0077, QFileDevice::Permissions());
        QVERIFY(rig.updater->load_config() == data);
    }

    // ---- Release check ----

    void unconfigured_source_asks_nothing_data()
    {
        QTest::addColumn<QString>("repo");
        QTest::addColumn<QString>("host");
        QTest::addColumn<bool>("configured");
        QTest::newRow("default build") << ""
                                       << "" << false;
        QTest::newRow("no repository") << ""
                                       << "api.example.test" << false;
        QTest::newRow("no host") << "quastrel/norvellix"
                                 << "" << false;
        QTest::newRow("both") << "quastrel/norvellix"
                              << "api.example.test" << true;
    }
    void unconfigured_source_asks_nothing()
    {
        QFETCH(QString, repo);
        QFETCH(QString, host);
        QFETCH(bool, configured);
        TempDataDir dirs;
        DiagCapture diag;
        Config config;
        config.RELEASE_REPO = repo;
        config.UPDATE_URL = QStringLiteral("https://%1/repos/%2/releases/latest").arg(host, repo);
        const UpdaterSettings settings = UpdaterSettings::from_config(config);
        QCOMPARE(settings.token_file, dirs.home() + QStringLiteral("/.norvellix_config.json"));
        QCOMPARE(settings.asset_prefix, QStringLiteral("Norvellix-Setup-"));
        QCOMPARE(settings.installer_suffix, QStringLiteral(".AppImage"));
        QCOMPARE(settings.checksum_extension, QStringLiteral(".sha256"));
        QCOMPARE(settings.release_timeout_s, 10);
        QCOMPARE(settings.checksum_timeout_s, 15);
        QCOMPARE(settings.download_timeout_s, 60);

        FakeHttpClient http;
        ReleaseUpdater updater(http, settings);
        const ReleaseInfo release = updater.get_latest_release_info();
        if (configured) {
            QCOMPARE(http.requests.size(), 1);
            QCOMPARE(http.requests.first().url,
                QStringLiteral("https://api.example.test/repos/quastrel/norvellix/releases/latest"));
            return;
        }
        QVERIFY(!release.success);
        QCOMPARE(release.error, QStringLiteral("No release source configured"));
        QVERIFY(http.requests.isEmpty());
        QVERIFY(diag.lines().isEmpty());
        QCOMPARE(NoReleaseUpdater().get_latest_release_info().error, release.error);
    }

    void release_record_reads_the_document_data()
    {
        QTest::addColumn<QByteArray>("document");
        QTest::addColumn<QString>("version");
        QTest::addColumn<QString>("release_url"); // empty: absent
        QTest::newRow("v and blanks") << QByteArray(
            "{\"tag_name\": \" v3.1.0 \", \"html_url\": \"https://example.test/r\"}")
                                      << "3.1.0"
                                      << "https://example.test/r";
        QTest::newRow("capital V stays") << QByteArray("{\"tag_name\": \"V3.1.0\"}") << "V3.1.0"
                                         << "";
        QTest::newRow("one v only") << QByteArray("{\"tag_name\": \"vv3\"}") << "v3"
                                    << "";
        QTest::newRow("no tag") << QByteArray("{\"html_url\": \"https://example.test/r\"}") << ""
                                << "https://example.test/r";
        QTest::newRow("null tag") << QByteArray("{\"tag_name\": null}") << ""
                                  << "";
    }
    void release_record_reads_the_document()
    {
        QFETCH(QByteArray, document);
        QFETCH(QString, version);
        QFETCH(QString, release_url);
        UpdaterRig rig;
        DiagCapture diag;
        rig.serve_release(document);
        const ReleaseInfo release = rig.updater->get_latest_release_info();
        QVERIFY(release.success);
        QCOMPARE(release.version, version);
        QCOMPARE(release.release_url, release_url.isEmpty() ? std::nullopt : std::optional<QString>(release_url));
        QCOMPARE(release.asset_name, std::nullopt);
        QCOMPARE(release.download_url, std::nullopt);
        QCOMPARE(release.checksum_asset_name, std::nullopt);
        QCOMPARE(release.checksum_url, std::nullopt);
        QCOMPARE(release.error, std::nullopt);
        QCOMPARE(rig.http.requests.first().timeout_s, 10);
        QVERIFY(diag.lines().isEmpty());
    }

    void failed_check_keeps_only_the_error_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("error"); // a trailing "*" matches any rest
        QTest::newRow("404") << "404" << QStringLiteral("404 Client Error: Not Found for url: ") + kApi;
        QTest::newRow("500 own phrase") << "500" << QStringLiteral("500 Server Error: Try Later for url: ") + kApi;
        QTest::newRow("after a redirect")
            << "redirect" << QStringLiteral("403 Client Error: Forbidden for url: https://mirror.example.test/latest");
        QTest::newRow("no connection") << "connect"
                                       << "Failed to connect to api.example.test port 443";
        QTest::newRow("not JSON") << "body"
                                  << "[json.exception.parse_error.101] *";
        QTest::newRow("not an object") << "list"
                                       << "the release document is not a JSON object";
        QTest::newRow("assets not a list") << "assets text"
                                           << "the release's assets are not a list";
        QTest::newRow("asset not an object") << "asset entry"
                                             << "an entry of the release's assets is not an object";
    }
    void failed_check_keeps_only_the_error()
    {
        QFETCH(QString, kind);
        QFETCH(QString, error);
        UpdaterRig rig;
        DiagCapture diag;
        FakeHttpClient::Route route = FakeHttpClient::body("{}");
        if (kind == QLatin1String("404")) {
            route.status = 404;
        } else if (kind == QLatin1String("500")) {
            route.status = 500;
            route.reason = QStringLiteral("Try Later");
        } else if (kind == QLatin1String("redirect")) {
            route = {};
            route.redirect_to = QStringLiteral("https://mirror.example.test/latest");
            FakeHttpClient::Route forbidden;
            forbidden.status = 403;
            rig.http.routes[route.redirect_to] = forbidden;
        } else if (kind == QLatin1String("connect")) {
            route.connect_error = QStringLiteral("Failed to connect to api.example.test port 443");
        } else if (kind == QLatin1String("body")) {
            route = FakeHttpClient::body("<html>busy</html>");
        } else if (kind == QLatin1String("list")) {
            route = FakeHttpClient::body("[1, 2]");
        } else if (kind == QLatin1String("assets text")) {
            route = FakeHttpClient::body("{\"tag_name\": \"2.2.0\", \"assets\": \"Norvellix-Setup-2.2.0.AppImage\"}");
        } else if (kind == QLatin1String("asset entry")) {
            route = FakeHttpClient::body("{\"tag_name\": \"2.2.0\", \"assets\": [5]}");
        }
        rig.http.routes[kApi] = route;

        const ReleaseInfo release = rig.updater->get_latest_release_info();
        QVERIFY(!release.success);
        const QString text = release.error.value_or(QString());
        if (error.endsWith(QLatin1Char('*')))
            QVERIFY2(text.startsWith(error.chopped(1)), qPrintable(text));
        else
            QCOMPARE(text, error);
        QCOMPARE(release.version, std::nullopt);
        QCOMPARE(release.asset_name, std::nullopt);
        QCOMPARE(release.download_url, std::nullopt);
        QCOMPARE(release.checksum_asset_name, std::nullopt);
        QCOMPARE(release.checksum_url, std::nullopt);
        QCOMPARE(release.release_url, std::nullopt);
        QVERIFY(diag.lines().isEmpty());
    }

    void installer_and_checksum_are_chosen_data()
    {
        QTest::addColumn<QString>("suffix");
        QTest::addColumn<QByteArray>("assets"); // JSON
        QTest::addColumn<QString>("installer"); // empty: none
        QTest::addColumn<QString>("checksum"); // empty: none
        for (const QString &suffix : { QStringLiteral(".AppImage"), QStringLiteral(".exe") }) {
            const QByteArray s = suffix.toUtf8();
            const QByteArray S = suffix.toUpper().toUtf8();
            const QByteArray other = suffix == QLatin1String(".exe") ? ".AppImage" : ".exe";
            const auto row = [&suffix](const char *name) {
                return &QTest::newRow(qPrintable(QStringLiteral("%1 %2").arg(suffix, QLatin1String(name))));
            };
            *row("prefix wins over order")
                << suffix << ("[{\"name\": \"tools" + s + "\"}, {\"name\": \"Norvellix-Setup-2.2.0" + s + "\"}]")
                << "Norvellix-Setup-2.2.0" + suffix << "";
            *row("suffix alone") << suffix << ("[{\"name\": \"tools" + s + "\"}, {\"name\": \"setup.zip\"}]")
                                 << "tools" + suffix << "";
            *row("case ignored") << suffix
                                 << ("[{\"name\": \"NORVELLIX-SETUP-2.2.0" + S
                                        + "\"}, {\"name\": \"norvellix-setup-2.2.0" + s.toLower() + ".SHA256\"}]")
                                 << "NORVELLIX-SETUP-2.2.0" + suffix.toUpper()
                                 << "norvellix-setup-2.2.0" + suffix.toLower() + ".SHA256";
            *row("other platform only") << suffix
                                        << ("[{\"name\": \"Norvellix-Setup-2.2.0" + other
                                               + "\"}, {\"name\": \"SHA256SUMS.txt\"}]")
                                        << ""
                                        << "SHA256SUMS.txt";
            *row("own checksum before sums")
                << suffix
                << ("[{\"name\": \"checksums.txt\"}, {\"name\": \"Norvellix-Setup-2.2.0" + s
                       + "\"}, {\"name\": \"Norvellix-Setup-2.2.0" + s + ".sha256\"}]")
                << "Norvellix-Setup-2.2.0" + suffix << "Norvellix-Setup-2.2.0" + suffix + ".sha256";
            *row("sums files rank equally")
                << suffix
                << ("[{\"name\": \"Norvellix-Setup-2.2.0" + s
                       + "\"}, {\"name\": \"checksums.txt\"}, {\"name\": \"sha256sums.txt\"}]")
                << "Norvellix-Setup-2.2.0" + suffix << "checksums.txt";
            *row("nameless asset never chosen")
                << suffix << ("[{\"browser_download_url\": \"https://dl.example.test/x" + s + "\"}, {\"name\": null}]")
                << ""
                << "";
            *row("a later entry not reached")
                << suffix
                << ("[{\"name\": \"Norvellix-Setup-2.2.0" + s + "\"}, {\"name\": \"Norvellix-Setup-2.2.0" + s
                       + ".sha256\"}, 5]")
                << "Norvellix-Setup-2.2.0" + suffix << "Norvellix-Setup-2.2.0" + suffix + ".sha256";
        }
        QTest::newRow("assets absent") << ".AppImage" << QByteArray() << ""
                                       << "";
        QTest::newRow("assets null") << ".AppImage" << QByteArray("null") << ""
                                     << "";
        QTest::newRow("assets empty") << ".AppImage" << QByteArray("[]") << ""
                                      << "";
    }
    void installer_and_checksum_are_chosen()
    {
        QFETCH(QString, suffix);
        QFETCH(QByteArray, assets);
        QFETCH(QString, installer);
        QFETCH(QString, checksum);
        UpdaterRig rig(suffix);
        ordered_json document { { "tag_name", "2.2.0" } };
        if (!assets.isEmpty())
            document["assets"] = ordered_json::parse(assets.toStdString());
        rig.serve_release(QByteArray::fromStdString(document.dump()));

        const ReleaseInfo release = rig.updater->get_latest_release_info();
        QVERIFY2(release.success, qPrintable(release.error.value_or(QString())));
        QCOMPARE(release.asset_name, installer.isEmpty() ? std::nullopt : std::optional<QString>(installer));
        QCOMPARE(release.checksum_asset_name, checksum.isEmpty() ? std::nullopt : std::optional<QString>(checksum));
    }

    void addresses_come_from_the_chosen_assets()
    {
        UpdaterRig rig;
        rig.serve_release(
            QStringLiteral("v2.2.0"), { QStringLiteral("notes.txt"), kInstaller, kInstaller + ".sha256" });
        const ReleaseInfo release = rig.updater->get_latest_release_info();
        QCOMPARE(release.download_url, kDownloads + kInstaller);
        QCOMPARE(release.checksum_url, kDownloads + kInstaller + ".sha256");
        QCOMPARE(release.release_url, QStringLiteral("https://example.test/releases/v2.2.0"));

        // An asset without an address is still chosen; its address is absent.
        rig.serve_release("{\"assets\": [{\"name\": \"Norvellix-Setup-2.2.0.AppImage\"}]}");
        const ReleaseInfo bare = rig.updater->get_latest_release_info();
        QCOMPARE(bare.asset_name, kInstaller);
        QCOMPARE(bare.download_url, std::nullopt);
    }

    // The key every update check compares: the leading digits of each of the first three pieces
    // are its number, and what follows a number is a suffix that ranks after the bare version.
    void version_key_reads_leading_digits_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("absent");
        QTest::addColumn<QString>("key");
        QTest::newRow("plain") << "2.1.2" << false << "2.1.2";
        QTest::newRow("beta, digits after the letters not joined") << "2.1.2-beta3" << false << "2.1.2-beta3";
        QTest::newRow("rc with v") << "v3.0.7-RC2" << false << "3.0.7-rc2";
        QTest::newRow("no dots") << "3-beta4" << false << "3.0.0-beta4";
        QTest::newRow("two pieces, blanks, capital V") << "  V2.1 \t" << false << "2.1.0";
        QTest::newRow("letter piece") << "2.x.5" << false << "2.0.5";
        QTest::newRow("digits after a letter are no number") << "2.x5.1" << false << "2.0.1";
        QTest::newRow("second v stays") << "vv2.1" << false << "0.1.0";
        QTest::newRow("four pieces") << "1.2.3.4" << false << "1.2.3";
        QTest::newRow("a fourth piece's suffix is not read") << "1.2.3.4-beta" << false << "1.2.3";
        QTest::newRow("the first suffix is kept") << "1-a.2-b.3" << false << "1.2.3-a";
        QTest::newRow("leading dot") << ".7" << false << "0.7.0";
        QTest::newRow("leading zeros") << "002.010" << false << "2.10.0";
        QTest::newRow("long run") << "123456789012345678901234567890.1" << false
                                  << "123456789012345678901234567890.1.0";
        QTest::newRow("non-ASCII digits are no number") << QString::fromUtf8("\u0663.1") << false << "0.1.0";
        QTest::newRow("empty") << "" << false << "0.0.0";
        QTest::newRow("absent") << "" << true << "0.0.0";
        QTest::newRow("no digits") << "beta" << false << "0.0.0";
    }
    void version_key_reads_leading_digits()
    {
        QFETCH(QString, text);
        QFETCH(bool, absent);
        QFETCH(QString, key);
        QCOMPARE(version_key(absent ? std::nullopt : std::optional<QString>(text)).text(), key);
    }

    void version_keys_compare_by_value_data()
    {
        QTest::addColumn<QString>("lower");
        QTest::addColumn<QString>("higher");
        QTest::newRow("ten after nine") << "2.1.9" << "2.1.10";
        QTest::newRow("minor first") << "2.1.99" << "2.2.0";
        QTest::newRow("beyond 64 bits") << "18446744073709551616.0" << "18446744073709551617.0";
        QTest::newRow("longer run") << "99999999999999999999" << "100000000000000000000";
        QTest::newRow("a pre-release after its bare version") << "2.1.2" << "2.1.2-beta3";
        QTest::newRow("a pre-release before the next patch") << "2.1.2-beta3" << "2.1.3";
        QTest::newRow("a pre-release of 2.1.2 before 2.1.10") << "2.1.2-beta3" << "2.1.10";
        QTest::newRow("a pre-release of 2.1.2 before 2.1.23") << "2.1.2-beta3" << "2.1.23";
        QTest::newRow("a pre-release of 3 before 3.0.1") << "3-beta4" << "3.0.1";
        QTest::newRow("beta numbers by value") << "2.1.2-beta3" << "2.1.2-beta10";
        QTest::newRow("beta before rc") << "2.1.2-beta9" << "2.1.2-rc1";
        QTest::newRow("a longer mark after its start") << "2.1.2-beta" << "2.1.2-beta1";
    }
    void version_keys_compare_by_value()
    {
        QFETCH(QString, lower);
        QFETCH(QString, higher);
        QVERIFY(version_key(lower) < version_key(higher));
        QVERIFY(version_key(higher) > version_key(lower));
        QVERIFY(version_key(higher) != version_key(lower));
        QVERIFY(version_key(QStringLiteral("2.01")) == version_key(QStringLiteral("v2.1.0")));
    }

    void check_for_updates_answers_data()
    {
        QTest::addColumn<QString>("tag"); // "!" : the check fails
        QTest::addColumn<bool>("available");
        QTest::addColumn<QString>("version"); // empty: absent
        QTest::addColumn<bool>("with_url");
        QTest::newRow("same") << "2.1.2" << false << "2.1.2" << false;
        QTest::newRow("same with v") << "v2.1.2" << false << "2.1.2" << false;
        QTest::newRow("newer by value") << "v2.1.11" << true << "2.1.11" << true;
        QTest::newRow("a pre-release of the running version") << "2.1.2-beta3" << true << "2.1.2-beta3" << true;
        QTest::newRow("a pre-release of an older version") << "2.1.1-rc9" << false << "2.1.1-rc9" << false;
        QTest::newRow("older") << "2.0.9" << false << "2.0.9" << false;
        QTest::newRow("empty version") << "" << false << "" << false;
        QTest::newRow("failed") << "!" << false << "" << false;
    }
    void check_for_updates_answers()
    {
        QFETCH(QString, tag);
        QFETCH(bool, available);
        QFETCH(QString, version);
        QFETCH(bool, with_url);
        UpdaterRig rig;
        DiagCapture diag;
        if (tag == QLatin1String("!")) {
            FakeHttpClient::Route missing;
            missing.status = 404;
            rig.http.routes[kApi] = missing;
        } else {
            rig.serve_release(tag, { kInstaller });
        }
        const UpdateCheck check = rig.updater->check_for_updates();
        QCOMPARE(check.is_update_available, available);
        QCOMPARE(check.latest_version, version.isEmpty() ? std::nullopt : std::optional<QString>(version));
        QCOMPARE(check.download_url, with_url ? std::optional<QString>(kDownloads + kInstaller) : std::nullopt);
        if (tag == QLatin1String("!"))
            QCOMPARE(diag.lines(),
                QStringList { QStringLiteral("Update check failed: 404 Client Error: Not Found for url: ") + kApi });
        else
            QVERIFY(diag.lines().isEmpty());
    }

    // ---- Checksum ----

    void checksum_needs_an_address_and_a_name_data()
    {
        QTest::addColumn<QString>("checksum_url"); // "-": absent
        QTest::addColumn<QString>("asset_name");
        QTest::newRow("default record") << "-"
                                        << "-";
        QTest::newRow("no name") << "https://dl.example.test/sums.txt"
                                 << "-";
        QTest::newRow("empty name") << "https://dl.example.test/sums.txt"
                                    << "";
        QTest::newRow("no address") << "-" << kInstaller;
        QTest::newRow("empty address") << "" << kInstaller;
    }
    void checksum_needs_an_address_and_a_name()
    {
        QFETCH(QString, checksum_url);
        QFETCH(QString, asset_name);
        UpdaterRig rig;
        DiagCapture diag;
        ReleaseInfo release;
        if (checksum_url != QLatin1String("-"))
            release.checksum_url = checksum_url;
        if (asset_name != QLatin1String("-"))
            release.asset_name = asset_name;
        const ChecksumResult result = rig.updater->fetch_release_checksum(release);
        QCOMPARE(result.digest, std::nullopt);
        QCOMPARE(result.error, std::nullopt);
        QVERIFY(rig.http.requests.isEmpty());
        QVERIFY(diag.lines().isEmpty());
    }

    void checksum_fetch_tells_failure_from_absence_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("digest"); // empty: none
        QTest::addColumn<QString>("error"); // empty: none
        const QString sums = kDownloads + QStringLiteral("sha256sums.txt");
        QTest::newRow("matching line") << "match" << QString(64, QLatin1Char('c')) << "";
        QTest::newRow("no matching line") << "other"
                                          << ""
                                          << "";
        QTest::newRow("no connection") << "connect"
                                       << ""
                                       << "Could not resolve host: dl.example.test";
        QTest::newRow("error status") << "503"
                                      << "" << QStringLiteral("503 Server Error: Service Unavailable for url: ") + sums;
        QTest::newRow("plain http") << "http"
                                    << ""
                                    << "only https addresses are accepted: http://dl.example.test/sha256sums.txt";
    }
    void checksum_fetch_tells_failure_from_absence()
    {
        QFETCH(QString, kind);
        QFETCH(QString, digest);
        QFETCH(QString, error);
        UpdaterRig rig;
        DiagCapture diag;
        ReleaseInfo release;
        release.asset_name = kInstaller;
        release.checksum_url = kDownloads + QStringLiteral("sha256sums.txt");
        const QByteArray lines = QString(64, QLatin1Char('b')).toUtf8() + "  other.AppImage\n"
            + QString(64, QLatin1Char('C')).toUtf8() + " *" + kInstaller.toUtf8() + "\n";
        if (kind == QLatin1String("match")) {
            rig.http.routes[*release.checksum_url] = FakeHttpClient::body(lines);
        } else if (kind == QLatin1String("other")) {
            rig.http.routes[*release.checksum_url] = FakeHttpClient::body(lines.left(lines.indexOf('\n')));
        } else if (kind == QLatin1String("503")) {
            FakeHttpClient::Route busy;
            busy.status = 503;
            rig.http.routes[*release.checksum_url] = busy;
        } else if (kind == QLatin1String("http")) {
            release.checksum_url = QStringLiteral("http://dl.example.test/sha256sums.txt");
        }
        const ChecksumResult result = rig.updater->fetch_release_checksum(release);
        QCOMPARE(result.digest, digest.isEmpty() ? std::nullopt : std::optional<QString>(digest));
        QCOMPARE(result.error, error.isEmpty() ? std::nullopt : std::optional<QString>(error));
        QCOMPARE(rig.http.requests.size(), 1);
        QCOMPARE(rig.http.requests.first().timeout_s, 15);
        if (error.isEmpty())
            QVERIFY(diag.lines().isEmpty());
        else
            QCOMPARE(diag.lines(), QStringList { QStringLiteral("Checksum fetch failed: ") + error });
    }

    // The release document and the checksum file are read up to a limit; a longer answer is a
    // failure that says so, not a whole read into memory.
    void answers_are_read_up_to_their_limit_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<qint64>("extra"); // bytes past the limit
        QTest::addColumn<QString>("error"); // empty: none
        QTest::newRow("release document at the limit") << "release" << qint64(0) << "";
        QTest::newRow("release document past it")
            << "release" << qint64(1) << "the release document is larger than 1 MiB";
        QTest::newRow("checksum file at the limit") << "checksum" << qint64(0) << "";
        QTest::newRow("checksum file past it") << "checksum" << qint64(1) << "the checksum file is larger than 64 KiB";
    }

    void answers_are_read_up_to_their_limit()
    {
        QFETCH(QString, answer);
        QFETCH(qint64, extra);
        QFETCH(QString, error);
        UpdaterRig rig;
        DiagCapture diag;
        // White space after the content keeps it valid and makes it as long as wanted.
        const auto padded = [extra](QByteArray content, qsizetype limit) {
            return content + QByteArray(limit - content.size() + extra, '\n');
        };
        if (answer == QLatin1String("release")) {
            rig.serve_release(padded(
                release_document(QStringLiteral("v2.2.0"), assets_named({ kInstaller })), kMaxReleaseDocumentBytes));
            const ReleaseInfo release = rig.updater->get_latest_release_info();
            QCOMPARE(release.success, error.isEmpty());
            QCOMPARE(release.error, error.isEmpty() ? std::nullopt : std::optional<QString>(error));
            if (error.isEmpty())
                QCOMPARE(release.version, std::optional<QString>(QStringLiteral("2.2.0")));
        } else {
            ReleaseInfo release;
            release.asset_name = kInstaller;
            release.checksum_url = kDownloads + QStringLiteral("sha256sums.txt");
            const QString digest(64, QLatin1Char('d'));
            rig.http.routes[*release.checksum_url] = FakeHttpClient::body(
                padded(digest.toUtf8() + "  " + kInstaller.toUtf8() + "\n", kMaxChecksumFileBytes));
            const ChecksumResult result = rig.updater->fetch_release_checksum(release);
            QCOMPARE(result.digest, error.isEmpty() ? std::optional<QString>(digest) : std::nullopt);
            QCOMPARE(result.error, error.isEmpty() ? std::nullopt : std::optional<QString>(error));
        }
    }

    void token_goes_only_to_the_feed_s_origin_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("sent");
        QTest::newRow("same origin") << "https://api.example.test/assets/sums.txt" << true;
        QTest::newRow("host in capitals") << "https://API.example.test/assets/sums.txt" << true;
        QTest::newRow("explicit 443") << "https://api.example.test:443/assets/sums.txt" << true;
        QTest::newRow("other port") << "https://api.example.test:8443/assets/sums.txt" << false;
        QTest::newRow("other host") << "https://dl.example.test/assets/sums.txt" << false;
        QTest::newRow("sub-domain") << "https://evil.api.example.test/assets/sums.txt" << false;
    }
    void token_goes_only_to_the_feed_s_origin()
    {
        QFETCH(QString, url);
        QFETCH(bool, sent);
        UpdaterRig rig;
        rig.write_token_file("{\"github_token\": \"tok-123\"}");
        ReleaseInfo release;
        release.asset_name = kInstaller;
        release.checksum_url = url;
        rig.http.routes[url] = FakeHttpClient::body(QString(64, QLatin1Char('d')).toUtf8());
        rig.http.routes[url + QStringLiteral(".bin")] = FakeHttpClient::body("x");
        QVERIFY(rig.updater->fetch_release_checksum(release).digest);
        rig.updater->download_update(
            url + QStringLiteral(".bin"), rig.folder() + QStringLiteral("/x"), digest_of("x"), {});
        QCOMPARE(rig.http.requests.size(), 2);
        for (const FakeHttpClient::Request &request : rig.http.requests) {
            QCOMPARE(FakeHttpClient::header(request, QStringLiteral("Authorization")),
                sent ? std::optional<QString>(QStringLiteral("Bearer tok-123")) : std::nullopt);
            QCOMPARE(FakeHttpClient::header(request, QStringLiteral("User-Agent")), QStringLiteral("Norvellix/2.1.2"));
        }
    }

    void checksum_text_gives_the_installer_s_digest_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("digest"); // empty: none
        const QString a(64, QLatin1Char('a'));
        const QString b(64, QLatin1Char('b'));
        const QString upper = QStringLiteral("ABCDEF0123456789").repeated(4);
        QTest::newRow("bare digest") << a << kInstaller << a;
        QTest::newRow("bare digest, line break") << a + "\n" << QStringLiteral("anything.bin") << a;
        QTest::newRow("two blanks") << a + "  " + kInstaller << kInstaller << a;
        QTest::newRow("star") << a + " *" + kInstaller << kInstaller << a;
        QTest::newRow("stars") << a + " **" + kInstaller << kInstaller << a;
        QTest::newRow("middle tokens ignored") << a + " size 123 " + kInstaller << kInstaller << a;
        QTest::newRow("name trimmed") << a + "  " + kInstaller << "  " + kInstaller + " " << a;
        QTest::newRow("other case") << a + "  " + kInstaller.toLower() << kInstaller << "";
        QTest::newRow("upper digest") << upper + "  " + kInstaller << kInstaller << upper.toLower();
        QTest::newRow("40 digits") << QString(40, QLatin1Char('a')) << kInstaller << "";
        QTest::newRow("65 digits") << QString(65, QLatin1Char('a')) + "  " + kInstaller << kInstaller << "";
        QTest::newRow("not hex") << QString(64, QLatin1Char('g')) + "  " + kInstaller << kInstaller << "";
        QTest::newRow("comment and blanks") << "# sums\n\n   \n" + b + "  other.AppImage\r\n" + a + "  " + kInstaller
                + "\r\n" << kInstaller << a;
        QTest::newRow("name first") << kInstaller + "  " + a << kInstaller << "";
        QTest::newRow("digest in the middle") << "sha256 " + a + " " + kInstaller << kInstaller << "";
        QTest::newRow("first match wins") << a + "  " + kInstaller + "\n" + b + "  " + kInstaller << kInstaller << a;
        QTest::newRow("bare digest first wins") << b + "\n" + a + "  " + kInstaller << kInstaller << b;
        QTest::newRow("name with a blank")
            << a + "  Norvellix Setup.AppImage" << QStringLiteral("Norvellix Setup.AppImage") << "";
        QTest::newRow("empty text") << "" << kInstaller << "";
    }
    void checksum_text_gives_the_installer_s_digest()
    {
        QFETCH(QString, text);
        QFETCH(QString, name);
        QFETCH(QString, digest);
        QCOMPARE(ReleaseUpdater::_parse_checksum_text(text, name),
            digest.isEmpty() ? std::nullopt : std::optional<QString>(digest));
    }

    // ---- Digest ----

    void file_digest_matches_the_hash_of_the_bytes()
    {
        QTemporaryDir temp;
        QByteArray content(3 * 1048576 + 17, Qt::Uninitialized);
        QRandomGenerator generator(7);
        for (char &byte : content)
            byte = static_cast<char>(generator.bounded(256));
        const QString path = temp.filePath(QStringLiteral("big.bin"));
        write_file(path, content);
        QCOMPARE(ReleaseUpdater::calculate_file_sha256(path), digest_of(content));
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, ReleaseUpdater::calculate_file_sha256(temp.filePath("missing")));
    }

    void verification_needs_a_digest_data()
    {
        QTest::addColumn<QString>("expected"); // "-": absent
        QTest::addColumn<bool>("exists");
        QTest::addColumn<bool>("result");
        const QString right = digest_of("payload");
        QTest::newRow("absent") << "-" << true << false;
        QTest::newRow("empty") << "" << true << false;
        QTest::newRow("blanks") << " \t " << true << false;
        QTest::newRow("blanks, no file") << "  " << false << false;
        QTest::newRow("right, upper case, blanks") << "  " + right.toUpper() + "\n" << true << true;
        QTest::newRow("wrong") << QString(64, QLatin1Char('0')) << true << false;
        QTest::newRow("not a digest") << "payload" << true << false;
    }
    void verification_needs_a_digest()
    {
        QFETCH(QString, expected);
        QFETCH(bool, exists);
        QFETCH(bool, result);
        QTemporaryDir temp;
        const QString path = temp.filePath(QStringLiteral("file"));
        if (exists)
            write_file(path, "payload");
        const std::optional<QString> digest
            = expected == QLatin1String("-") ? std::nullopt : std::optional<QString>(expected);
        QCOMPARE(ReleaseUpdater::verify_downloaded_file(path, digest), result);
    }

    // ---- Download ----

    void download_streams_and_reports_progress_data()
    {
        QTest::addColumn<QList<QByteArray>>("chunks");
        QTest::addColumn<bool>("length");
        QTest::addColumn<QList<qint64>>("counts");
        const QByteArray big(300000, 'x');
        QTest::newRow("announced length, long chunks split")
            << QList<QByteArray> { big, big } << true << QList<qint64> { 262144, 300000, 562144, 600000 };
        QTest::newRow("no length, three chunks")
            << QList<QByteArray> { "abc", "", "defg", "h" } << false << QList<qint64> { 3, 7, 8 };
        QTest::newRow("empty body") << QList<QByteArray> {} << true << QList<qint64> {};
    }
    void download_streams_and_reports_progress()
    {
        QFETCH(QList<QByteArray>, chunks);
        QFETCH(bool, length);
        QFETCH(QList<qint64>, counts);
        UpdaterRig rig;
        DiagCapture diag;
        const QByteArray content = chunks.isEmpty() ? QByteArray() : chunks.join();
        FakeHttpClient::Route route;
        route.chunks = chunks;
        if (length)
            route.headers = { { "Content-Length", QByteArray::number(content.size()) } };
        const QString url = kDownloads + kInstaller;
        rig.http.routes[url] = route;
        const QString output = rig.folder() + QLatin1Char('/') + kInstaller;
        QList<qint64> seen;
        QList<qint64> totals;
        const DownloadResult result
            = rig.updater->download_update(url, output, digest_of(content), [&](std::int64_t done, std::int64_t total) {
                  seen.append(done);
                  totals.append(total);
              });
        QCOMPARE(result.path, output);
        QVERIFY(result.error.isEmpty());
        QCOMPARE(read_file(output), content);
        QVERIFY(QFileInfo::exists(output));
        QCOMPARE(seen, counts);
        for (const qint64 total : totals)
            QCOMPARE(total, length ? content.size() : 0);
        QCOMPARE(rig.http.requests.first().timeout_s, 60);
        QVERIFY(diag.lines().isEmpty());
    }

    void download_failures_show_their_message_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("file"); // what is at the output path afterwards
        QTest::addColumn<bool>("requested");
        QTest::addColumn<bool>("mismatch");
        QTest::addColumn<QString>("error");
        const QString url = kDownloads + kInstaller;
        QTest::newRow("no digest") << "no digest"
                                   << "old" << false << false << "no checksum was given";
        QTest::newRow("empty digest") << "empty digest"
                                      << "old" << false << false << "no checksum was given";
        QTest::newRow("plain http") << "http"
                                    << "old" << false << false << "only https download addresses are accepted";
        QTest::newRow("error status") << "404"
                                      << "old" << true << false
                                      << QStringLiteral("404 Client Error: Not Found for url: ") + url;
        QTest::newRow("bad length") << "bad length"
                                    << "old" << true << false << "the server announced an invalid length: 12abc";
        QTest::newRow("negative length") << "negative length"
                                         << "old" << true << false << "the server announced an invalid length: -5";
        QTest::newRow("missing folder") << "no folder"
                                        << "none" << true << false << "could not create *";
        QTest::newRow("broken off") << "drop"
                                    << "partial" << true << false << "transfer closed with 6 bytes remaining to read";
        QTest::newRow("callback throws") << "callback"
                                         << "first chunk" << true << false << "progress view gone";
        QTest::newRow("mismatch") << "mismatch"
                                  << "none" << true << true << "checksum verification failed";
        QTest::newRow("digest of blanks") << "blank digest"
                                          << "none" << true << true << "checksum verification failed";
    }
    void download_failures_show_their_message()
    {
        QFETCH(QString, kind);
        QFETCH(QString, file);
        QFETCH(bool, requested);
        QFETCH(bool, mismatch);
        QFETCH(QString, error);
        UpdaterRig rig;
        DiagCapture diag;
        QString url = kDownloads + kInstaller;
        QString output = rig.folder() + QLatin1Char('/') + kInstaller;
        const QByteArray old_content = "older installer";
        write_file(output, old_content);
        FakeHttpClient::Route route;
        route.headers = { { "Content-Length", "12" } };
        route.chunks = { "first-", "second" };
        std::optional<QString> digest = digest_of("first-second");
        DownloadProgress progress;
        if (kind == QLatin1String("no digest"))
            digest.reset();
        else if (kind == QLatin1String("empty digest"))
            digest = QString();
        else if (kind == QLatin1String("http"))
            url = QStringLiteral("http://dl.example.test/") + kInstaller;
        else if (kind == QLatin1String("404"))
            route.status = 404;
        else if (kind == QLatin1String("bad length"))
            route.headers = { { "Content-Length", "12abc" } };
        else if (kind == QLatin1String("negative length"))
            route.headers = { { "Content-Length", "-5" } };
        else if (kind == QLatin1String("no folder"))
            output = rig.folder() + QStringLiteral("/missing/") + kInstaller;
        else if (kind == QLatin1String("drop")) {
            route.chunks = { "first-" };
            route.error_after_chunks = QStringLiteral("transfer closed with 6 bytes remaining to read");
        } else if (kind == QLatin1String("callback"))
            progress = [](std::int64_t, std::int64_t) { throw std::runtime_error("progress view gone"); };
        else if (kind == QLatin1String("mismatch"))
            digest = QString(64, QLatin1Char('0'));
        else if (kind == QLatin1String("blank digest"))
            digest = QStringLiteral("   ");
        rig.http.routes[url] = route;

        const DownloadResult result = rig.updater->download_update(url, output, digest, progress);

        QCOMPARE(result.path, std::nullopt);
        QCOMPARE(result.checksum_mismatch, mismatch);
        if (error.endsWith(QLatin1Char('*')))
            QVERIFY2(result.error.startsWith(error.chopped(1)), qPrintable(result.error));
        else
            QCOMPARE(result.error, error);
        QCOMPARE(diag.lines(), QStringList { QStringLiteral("Download failed: ") + result.error });
        QCOMPARE(rig.http.requests.size(), requested ? 1 : 0);
        if (file == QLatin1String("old"))
            QCOMPARE(read_file(output), old_content);
        else if (file == QLatin1String("none"))
            QVERIFY(!QFileInfo::exists(output));
        else if (file == QLatin1String("partial") || file == QLatin1String("first chunk"))
            QCOMPARE(read_file(output), QByteArray("first-"));
    }

    void download_replaces_a_link_instead_of_writing_through_it()
    {
        UpdaterRig rig;
        const QString target = rig.folder() + QStringLiteral("/elsewhere");
        write_file(target, "keep me");
        const QString output = rig.folder() + QLatin1Char('/') + kInstaller;
        QVERIFY(QFile::link(target, output));
        const QString url = kDownloads + kInstaller;
        rig.http.routes[url] = FakeHttpClient::body("installer");
        const DownloadResult result = rig.updater->download_update(url, output, digest_of("installer"), {});
        QCOMPARE(result.path, output);
        QVERIFY(!QFileInfo(output).isSymLink());
        QCOMPARE(read_file(output), QByteArray("installer"));
        QCOMPARE(read_file(target), QByteArray("keep me"));
        QCOMPARE(QFileInfo(output).permissions() & 0x0077, QFileDevice::Permissions());
    }

    void no_release_updater_downloads_nothing()
    {
        NoReleaseUpdater updater;
        const ChecksumResult checksum = updater.fetch_release_checksum(ReleaseInfo {});
        QCOMPARE(checksum.digest, std::nullopt);
        QCOMPARE(checksum.error, std::nullopt);
        const DownloadResult download = updater.download_update(
            kDownloads + kInstaller, QStringLiteral("/nonexistent/x"), QString(64, QLatin1Char('a')), {});
        QCOMPARE(download.path, std::nullopt);
        QCOMPARE(download.error, QStringLiteral("No release source configured"));
    }
};

NORVELLIX_TEST_CLASS(TestUpdater)
#include "test_updater.moc"
