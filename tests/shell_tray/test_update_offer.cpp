#include "app/dialogs.h"
#include "app/update_offer.h"
#include "core/http_client.h"
#include "core/updater.h"
#include "platform/fake/fake_process_launcher.h"
#include "platform/platform.h"
#include "platform/private_folder.h"
#include "platform/process_launcher.h"
#include "shell_tray_fixture.h"
#include "support/db_fixture.h"
#include "support/diag_capture.h"
#include "support/fake_dialogs.h"
#include "support/fake_http_client.h"
#include "support/fake_shell.h"
#include "support/fake_updater.h"
#include "support/local_https_server.h"
#include "support/temp_data_dir.h"
#include "support/test_main.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QSslSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

#include <limits>
#include <memory>

using namespace norvellix;
using namespace norvellix::test;

Q_DECLARE_METATYPE(norvellix::VersionKey)
Q_DECLARE_METATYPE(norvellix::UpdateChoice)
Q_DECLARE_METATYPE(norvellix::test::FakeUpdater::DownloadOutcome)

namespace {

// The offer with every collaborator faked; the update folder lies in a private temporary dir.
struct OfferRig {
    DbFixture fixture; // the tray icon reads the configuration
    QTemporaryDir temp;
    QWidget window;
    FakeDialogs dialogs;
    FakeUpdater updater;
    FakeProcessLauncher launcher;
    std::shared_ptr<ShellLog> log = std::make_shared<ShellLog>();
    std::unique_ptr<RecordingTrayIcon> tray = std::make_unique<RecordingTrayIcon>(nullptr, log);
    bool has_tray = true;
    bool notifications = true;
    bool quit_requested = false;
    int quits = 0;
    StartupUpdateOffer offer;

    OfferRig()
        : offer(UpdateOfferHost {
                    &window,
                    [this] { return has_tray ? static_cast<NorvellixTrayIcon *>(tray.get()) : nullptr; },
                    [this] { return notifications; },
                    [this] { return quit_requested; },
                    [this] {
                        log->record(QStringLiteral("stop services and quit"));
                        ++quits;
                    },
                },
            dialogs, updater, launcher, QStringLiteral("2.1.2"))
    {
        offer.update_folder = temp.path() + QStringLiteral("/tmp/NorvellixUpdates");
        offer.quit_delay_ms = 50;
    }

    QStringList box_titles() const
    {
        QStringList titles;
        for (const MessageBoxRequest &box : dialogs.shown)
            titles.append(box.title);
        return titles;
    }
};

} // namespace

class TestUpdateOffer : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void version_key_reads_the_numbers_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("absent");
        QTest::addColumn<VersionKey>("expected");
        auto row = [](const char *name, const QString &text, VersionKey key, bool absent = false) {
            QTest::newRow(name) << text << absent << key;
        };
        row("plain", QStringLiteral("2.1.2"), { "2", "1", "2" });
        row("capital v, blanks", QStringLiteral("  V2.1 \t"), { "2", "1", "0" });
        row("digits after a letter not joined", QStringLiteral("2.1.2-beta3"), { "2", "1", "2", "-beta3" });
        row("no dots", QStringLiteral("3-beta4"), { "3", "0", "0", "-beta4" });
        row("four pieces", QStringLiteral("2.1.2.9"), { "2", "1", "2" });
        row("empty piece", QStringLiteral("2..5"), { "2", "0", "5" });
        row("no digits", QStringLiteral("beta"), { "0", "0", "0" });
        row("empty", QString(), { "0", "0", "0" });
        row("absent", QString(), { "0", "0", "0" }, true);
        row("second v stays", QStringLiteral("vv2.1"), { "0", "1", "0" });
        row("leading zeros dropped", QStringLiteral("02.007.000"), { "2", "7", "0" });
        row("25 digits kept whole", QStringLiteral("1234567890123456789012345.1"),
            { "1234567890123456789012345", "1", "0" });
        row("past the largest 64-bit value", QStringLiteral("18446744073709551616.0.1"),
            { "18446744073709551616", "0", "1" });
        row("non-ASCII digits ignored", QStringLiteral("\u0663.1"), { "0", "1", "0" });
    }
    void version_key_reads_the_numbers()
    {
        QFETCH(QString, text);
        QFETCH(bool, absent);
        QFETCH(VersionKey, expected);
        QCOMPARE(version_key(absent ? std::nullopt : std::optional<QString>(text)).text(), expected.text());
    }

    // Pieces longer than any machine integer still compare by their value.
    void version_keys_compare_by_value_data()
    {
        QTest::addColumn<QString>("lower");
        QTest::addColumn<QString>("higher");
        QTest::newRow("long last piece") << "2.1.1234567890123456789012344" << "2.1.1234567890123456789012345";
        QTest::newRow("longer is larger") << "2.1.99999999999999999999" << "2.1.100000000000000000000";
        QTest::newRow("leading zero ignored") << "2.1.9" << "2.1.010";
        QTest::newRow("beta after its bare version") << "2.1.3" << "2.1.3-beta1";
        QTest::newRow("beta before a later patch") << "2.1.3-beta1" << "2.1.30";
    }
    void version_keys_compare_by_value()
    {
        QFETCH(QString, lower);
        QFETCH(QString, higher);
        QVERIFY(version_key(lower) < version_key(higher));
        QVERIFY(version_key(higher) > version_key(lower));
        QVERIFY(version_key(higher) != version_key(lower));
    }

    void only_a_newer_release_is_offered_data()
    {
        QTest::addColumn<bool>("success");
        QTest::addColumn<QString>("version");
        QTest::addColumn<bool>("offered");
        QTest::newRow("same with v") << true << "v2.1.2" << false;
        QTest::newRow("fourth number") << true << "2.1.2.9" << false;
        QTest::newRow("older") << true << "2.1.1" << false;
        QTest::newRow("next patch") << true << "v2.1.3" << true;
        QTest::newRow("next minor") << true << "2.2" << true;
        QTest::newRow("a suffix after the running version") << true << "2.1.2-hotfix1" << true;
        QTest::newRow("a pre-release of an older version") << true << "2.1.1-rc3" << false;
        QTest::newRow("empty version") << true << "" << false;
        QTest::newRow("failed check") << false << "9.9.9" << false;
    }
    void only_a_newer_release_is_offered()
    {
        QFETCH(bool, success);
        QFETCH(QString, version);
        QFETCH(bool, offered);
        OfferRig rig;
        DiagCapture diag;
        rig.updater.release = FakeUpdater::release_of(version);
        rig.updater.release.success = success;
        rig.dialogs.choices = { UpdateChoice::none };

        rig.offer._run_startup_update_check();

        QCOMPARE(rig.updater.release_calls, 1);
        QCOMPARE(rig.dialogs.prompts.size(), offered ? 1 : 0);
        QCOMPARE(rig.offer._startup_update_release.has_value(), offered);
        QVERIFY(rig.dialogs.shown.isEmpty());
        QVERIFY(rig.tray->balloons.isEmpty());
        QVERIFY(diag.lines().isEmpty());
    }

    void absent_version_is_not_offered()
    {
        OfferRig rig;
        rig.updater.release = FakeUpdater::release_of(QStringLiteral("3.0"));
        rig.updater.release.version.reset();
        rig.offer._run_startup_update_check();
        QVERIFY(rig.dialogs.prompts.isEmpty());
    }

    void prompt_names_version_and_asset_data()
    {
        QTest::addColumn<bool>("has_asset");
        QTest::addColumn<QString>("asset");
        QTest::addColumn<QString>("named");
        QTest::newRow("asset") << true << "Norvellix-Setup-2.2.AppImage"
                               << "Norvellix-Setup-2.2.AppImage";
        QTest::newRow("no asset") << false << ""
                                  << "the installer";
        QTest::newRow("empty asset") << true << ""
                                     << "the installer";
        QTest::newRow("markup stays text") << true << "<b>x</b>.AppImage"
                                           << "<b>x</b>.AppImage";
    }
    void prompt_names_version_and_asset()
    {
        QFETCH(bool, has_asset);
        QFETCH(QString, asset);
        QFETCH(QString, named);
        OfferRig rig;
        rig.updater.release = FakeUpdater::release_of(QStringLiteral("2.2"));
        rig.updater.release.asset_name = has_asset ? std::optional<QString>(asset) : std::nullopt;
        rig.dialogs.choices = { UpdateChoice::none };

        rig.offer._run_startup_update_check();

        QCOMPARE(rig.dialogs.prompts.size(), 1);
        const UpdatePromptRequest &prompt = rig.dialogs.prompts.first();
        QCOMPARE(prompt.parent, &rig.window);
        QCOMPARE(prompt.title, QStringLiteral("Update Available"));
        QCOMPARE(prompt.text, QStringLiteral("Norvellix 2.2 is available."));
        QCOMPARE(prompt.informative_text,
            QStringLiteral("A newer build is ready to download as ") + named
                + QStringLiteral(".\n\nDo you want to download it now or later?"));
        QVERIFY(rig.updater.checksum_requests.isEmpty());
    }

    void later_leaves_a_balloon_data()
    {
        QTest::addColumn<UpdateChoice>("choice");
        QTest::addColumn<bool>("has_tray");
        QTest::addColumn<bool>("notifications");
        QTest::addColumn<bool>("balloon");
        QTest::newRow("later") << UpdateChoice::later << true << true << true;
        QTest::newRow("later, notifications off") << UpdateChoice::later << true << false << false;
        QTest::newRow("later, no tray") << UpdateChoice::later << false << true << false;
        QTest::newRow("neither button") << UpdateChoice::none << true << true << false;
    }
    void later_leaves_a_balloon()
    {
        QFETCH(UpdateChoice, choice);
        QFETCH(bool, has_tray);
        QFETCH(bool, notifications);
        QFETCH(bool, balloon);
        OfferRig rig;
        rig.has_tray = has_tray;
        rig.notifications = notifications;
        rig.updater.release = FakeUpdater::release_of(QStringLiteral("2.2"));
        rig.dialogs.choices = { choice };

        rig.offer._run_startup_update_check();

        QCOMPARE(rig.tray->balloons.size(), balloon ? 1 : 0);
        if (balloon) {
            const RecordingTrayIcon::Balloon &shown = rig.tray->balloons.first();
            QCOMPARE(shown.title, QStringLiteral("Update Available"));
            QCOMPARE(shown.text, QStringLiteral("Norvellix 2.2 is available whenever you're ready."));
            QCOMPARE(shown.icon, QSystemTrayIcon::Information);
            QCOMPARE(shown.milliseconds, 3000);
        }
        QVERIFY(rig.updater.checksum_requests.isEmpty());
        QVERIFY(rig.dialogs.shown.isEmpty());
    }

    void download_now_flow_data()
    {
        QTest::addColumn<QString>("checksum"); // "digest", "none" or "error"
        QTest::addColumn<QString>("url");
        QTest::addColumn<FakeUpdater::DownloadOutcome>("result");
        QTest::addColumn<QString>("launch_failure");
        QTest::addColumn<QStringList>("boxes");
        QTest::addColumn<QString>("box_text"); // empty: not checked here
        QTest::addColumn<int>("downloads");
        QTest::addColumn<int>("launches");
        QTest::addColumn<bool>("quits");
        using R = FakeUpdater::DownloadOutcome;
        const QString https = QStringLiteral("https://downloads.example.org/Norvellix-Setup-2.2.AppImage");
        const QString not_downloaded = QStringLiteral("Norvellix could not download the installer, so the update was "
                                                      "stopped:\n\n");
        const QString https_only = not_downloaded + QStringLiteral("only https download addresses are accepted");
        QTest::newRow("no checksum") << "none" << https << R::success << "" << QStringList { "Checksum Missing" }
                                     << "This release does not include a checksum file yet, so Norvellix will not run "
                                        "the installer automatically."
                                     << 0 << 0 << false;
        QTest::newRow("checksum unavailable")
            << "error" << https << R::success << "" << QStringList { "Checksum Unavailable" }
            << "Norvellix could not fetch the checksum for this release:\n\nCould not resolve host: "
               "downloads.example.org"
            << 0 << 0 << false;
        QTest::newRow("http address") << "digest"
                                      << "http://downloads.example.org/x.AppImage" << R::success << ""
                                      << QStringList { "Update Failed" } << https_only << 0 << 0 << false;
        QTest::newRow("file address") << "digest"
                                      << "file:///tmp/x.AppImage" << R::success << "" << QStringList { "Update Failed" }
                                      << https_only << 0 << 0 << false;
        QTest::newRow("no address") << "digest"
                                    << "" << R::success << "" << QStringList { "Update Failed" } << https_only << 0 << 0
                                    << false;
        QTest::newRow("transfer fails") << "digest" << https << R::transfer_failure << ""
                                        << QStringList { "Update Failed" }
                                        << not_downloaded + "transfer closed with 1024 bytes remaining to read" << 1
                                        << 0 << false;
        QTest::newRow("checksum mismatch")
            << "digest" << https << R::checksum_mismatch << "" << QStringList { "Update Failed" }
            << "Norvellix could not verify the downloaded installer, so the update was stopped." << 1 << 0 << false;
        QTest::newRow("launch fails") << "digest" << https << R::success << "Permission denied"
                                      << QStringList { "Installer Launch Failed" }
                                      << "Norvellix downloaded the installer, but could not launch it:\n\nPermission "
                                         "denied"
                                      << 1 << 1 << false;
        QTest::newRow("installer launched")
            << "digest" << https << R::success << "" << QStringList { "Installer Launched" }
            << "The verified installer has been launched. Norvellix will close now so the update can proceed." << 1 << 1
            << true;
    }
    void download_now_flow()
    {
        QFETCH(QString, checksum);
        QFETCH(QString, url);
        QFETCH(FakeUpdater::DownloadOutcome, result);
        QFETCH(QString, launch_failure);
        QFETCH(QStringList, boxes);
        QFETCH(QString, box_text);
        QFETCH(int, downloads);
        QFETCH(int, launches);
        QFETCH(bool, quits);
        OfferRig rig;
        DiagCapture diag;
        rig.updater.release = FakeUpdater::release_of(QStringLiteral("2.2"));
        rig.updater.release.download_url = url.isEmpty() ? std::nullopt : std::optional<QString>(url);
        if (checksum == QLatin1String("none"))
            rig.updater.checksum.reset();
        else if (checksum == QLatin1String("error"))
            rig.updater.checksum_error = QStringLiteral("Could not resolve host: downloads.example.org");
        rig.updater.download_outcome = result;
        if (!launch_failure.isEmpty())
            rig.launcher.failure = launch_failure;
        rig.dialogs.choices = { UpdateChoice::download_now };

        rig.offer._run_startup_update_check();

        QCOMPARE(rig.updater.checksum_requests.size(), 1);
        QCOMPARE(rig.updater.checksum_requests.first().version, std::optional<QString>(QStringLiteral("2.2")));
        QCOMPARE(rig.box_titles(), boxes);
        for (const MessageBoxRequest &box : rig.dialogs.shown)
            QCOMPARE(box.parent, &rig.window);
        QCOMPARE(rig.dialogs.shown.first().text, box_text);
        QCOMPARE(rig.dialogs.shown.first().icon, quits ? QMessageBox::Information : QMessageBox::Warning);
        QCOMPARE(rig.updater.downloads.size(), downloads);
        QCOMPARE(rig.dialogs.progress_dialogs.size(), downloads);
        QCOMPARE(rig.launcher.starts.size(), launches);
        QVERIFY2(diag.lines().isEmpty(), qPrintable(diag.lines().join(QLatin1Char('\n'))));

        const QString installer = rig.offer.update_folder + QStringLiteral("/Norvellix-Setup-2.2.AppImage");
        if (downloads > 0) {
            const FakeUpdater::DownloadCall &call = rig.updater.downloads.first();
            QCOMPARE(call.download_url, url);
            QCOMPARE(call.output_path, installer);
            QCOMPARE(call.expected_sha256, rig.updater.checksum);
            const ProgressDialogRecord &progress = *rig.dialogs.progress_dialogs.first();
            QCOMPARE(progress.request.parent, &rig.window);
            QCOMPARE(progress.request.title, QStringLiteral("Downloading Update"));
            QCOMPARE(progress.request.label, QStringLiteral("Downloading update..."));
            QVERIFY(progress.closed);
            QCOMPARE(progress.label, QStringLiteral("Downloading update... 100%"));
        }
        if (result == FakeUpdater::DownloadOutcome::checksum_mismatch)
            QVERIFY(!QFileInfo::exists(installer));
        if (launches > 0) {
            QCOMPARE(rig.launcher.starts.first().program, installer);
            QCOMPARE(rig.launcher.starts.first().arguments, QStringList());
            QCOMPARE(QFileInfo(installer).permissions() & 0x7777,
                QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner | QFileDevice::ReadUser
                    | QFileDevice::WriteUser | QFileDevice::ExeUser);
            const QFileDevice::Permissions folder = QFileInfo(rig.offer.update_folder).permissions();
            QVERIFY(!(folder
                & (QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ReadOther
                    | QFileDevice::WriteOther)));
        }
        if (quits) {
            QCOMPARE(rig.quits, 0); // not before the delay
            QTRY_COMPARE(rig.quits, 1);
        } else {
            QTest::qWait(100);
            QCOMPARE(rig.quits, 0);
        }
    }

    void failing_download_closes_progress_and_prints_one_line()
    {
        OfferRig rig;
        DiagCapture diag;
        rig.updater.release = FakeUpdater::release_of(QStringLiteral("2.2"));
        rig.updater.download_outcome = FakeUpdater::DownloadOutcome::throws;
        rig.dialogs.choices = { UpdateChoice::download_now };

        rig.offer._run_startup_update_check();

        QCOMPARE(rig.dialogs.progress_dialogs.size(), 1);
        QVERIFY(rig.dialogs.progress_dialogs.first()->closed);
        QCOMPARE(diag.lines(), QStringList { QStringLiteral("Update check failed at startup: connection reset") });
        QVERIFY(rig.dialogs.shown.isEmpty());
        QVERIFY(rig.launcher.starts.isEmpty());
    }

    void failing_release_check_prints_one_line()
    {
        OfferRig rig;
        DiagCapture diag;
        rig.updater.check_throws = true;
        rig.offer._run_startup_update_check();
        QCOMPARE(diag.lines(), QStringList { QStringLiteral("Update check failed at startup: release feed exploded") });
        QVERIFY(rig.dialogs.prompts.isEmpty());
    }

    void quit_during_download_launches_nothing()
    {
        OfferRig rig;
        rig.updater.release = FakeUpdater::release_of(QStringLiteral("2.2"));
        rig.updater.during_download = [&rig] { rig.quit_requested = true; };
        rig.dialogs.choices = { UpdateChoice::download_now };

        rig.offer._run_startup_update_check();

        QCOMPARE(rig.updater.downloads.size(), 1);
        QVERIFY(rig.launcher.starts.isEmpty());
        QVERIFY(rig.dialogs.shown.isEmpty());
        QTest::qWait(100);
        QCOMPARE(rig.quits, 0);
    }

    void installer_name_keeps_only_the_last_component_data()
    {
        QTest::addColumn<QString>("asset");
        QTest::addColumn<QString>("file_name"); // empty: refused
        QTest::newRow("plain") << "Norvellix-Setup-2.2.AppImage"
                               << "Norvellix-Setup-2.2.AppImage";
        QTest::newRow("parent folders") << "../../evil/Norvellix-Setup.AppImage"
                                        << "Norvellix-Setup.AppImage";
        QTest::newRow("absolute") << "/usr/bin/Norvellix-Setup.AppImage"
                                  << "Norvellix-Setup.AppImage";
        QTest::newRow("backslashes") << "..\\..\\Norvellix-Setup.exe"
                                     << "Norvellix-Setup.exe";
        QTest::newRow("dot dot") << ".."
                                 << "";
        QTest::newRow("dot") << "sub/."
                             << "";
        QTest::newRow("trailing slash") << "folder/"
                                        << "";
        QTest::newRow("empty") << ""
                               << "";
    }
    void installer_name_keeps_only_the_last_component()
    {
        QFETCH(QString, asset);
        QFETCH(QString, file_name);
        OfferRig rig;
        DiagCapture diag;
        ReleaseInfo release = FakeUpdater::release_of(QStringLiteral("2.2"));
        release.asset_name = asset;
        rig.updater.release = release;
        rig.dialogs.choices = { UpdateChoice::download_now };

        rig.offer._run_startup_update_check();

        if (file_name.isEmpty()) {
            QVERIFY(rig.updater.downloads.isEmpty());
            QCOMPARE(diag.lines().size(), 1);
            QVERIFY(diag.lines().first().startsWith(QStringLiteral("Update check failed at startup: ")));
        } else {
            QCOMPARE(rig.updater.downloads.size(), 1);
            QCOMPARE(rig.updater.downloads.first().output_path, rig.offer.update_folder + QLatin1Char('/') + file_name);
            QVERIFY(diag.lines().isEmpty());
        }
    }

    void unsafe_update_folder_is_refused_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("symbolic link") << "link";
        QTest::newRow("group writable") << "group";
        QTest::newRow("other writable") << "other";
        QTest::newRow("a file") << "file";
    }
    void unsafe_update_folder_is_refused()
    {
        QFETCH(QString, kind);
        OfferRig rig;
        DiagCapture diag;
        const QString folder = rig.offer.update_folder;
        QVERIFY(QDir().mkpath(QFileInfo(folder).absolutePath()));
        const QString elsewhere = rig.temp.path() + QStringLiteral("/elsewhere");
        QVERIFY(QDir().mkpath(elsewhere));
        QVERIFY(
            QFile::setPermissions(elsewhere, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
        if (kind == QLatin1String("link")) {
            QVERIFY(QFile::link(elsewhere, folder));
        } else if (kind == QLatin1String("file")) {
            QFile file(folder);
            QVERIFY(file.open(QIODevice::WriteOnly));
        } else {
            QVERIFY(QDir().mkdir(folder));
            QFileDevice::Permissions permissions
                = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
            permissions |= kind == QLatin1String("group") ? QFileDevice::WriteGroup : QFileDevice::WriteOther;
            QVERIFY(QFile::setPermissions(folder, permissions));
        }
        rig.updater.release = FakeUpdater::release_of(QStringLiteral("2.2"));
        rig.dialogs.choices = { UpdateChoice::download_now };

        rig.offer._run_startup_update_check();

        QVERIFY(rig.updater.downloads.isEmpty());
        QVERIFY(rig.dialogs.progress_dialogs.isEmpty());
        QCOMPARE(rig.box_titles(), QStringList { QStringLiteral("Update Failed") });
        const QString text = rig.dialogs.shown.first().text;
        const QString lead
            = QStringLiteral("Norvellix could not download the installer, so the update was stopped:\n\n");
        QVERIFY2(text.startsWith(lead) && text.size() > lead.size(), qPrintable(text));
        QVERIFY(diag.lines().isEmpty());
        QVERIFY(QDir(elsewhere).isEmpty());
    }

    void existing_private_folder_is_reused()
    {
        QTemporaryDir temp;
        const QString folder = temp.path() + QStringLiteral("/a/b/NorvellixUpdates");
        ensure_private_folder(folder);
        QCOMPARE(QFileInfo(folder).permissions() & 0x0077, QFileDevice::Permissions());
        QVERIFY(QFileInfo(folder).isDir());
        QFile stays(folder + QStringLiteral("/old"));
        QVERIFY(stays.open(QIODevice::WriteOnly));
        stays.close();
        ensure_private_folder(folder);
        QVERIFY(QFileInfo::exists(folder + QStringLiteral("/old")));
    }

    void progress_follows_the_counts_data()
    {
        QTest::addColumn<qint64>("done");
        QTest::addColumn<qint64>("total");
        QTest::addColumn<int>("maximum");
        QTest::addColumn<int>("value");
        QTest::addColumn<QString>("label");
        QTest::newRow("a third") << qint64(333) << qint64(1000) << 100 << 33 << "Downloading update... 33%";
        QTest::newRow("more than announced")
            << qint64(1200) << qint64(1000) << 100 << 100 << "Downloading update... 100%";
        QTest::newRow("no length") << qint64(5000) << qint64(0) << 0 << 7 << "Downloading update...";
        QTest::newRow("above 2^31") << qint64(3'000'000'000) << qint64(6'000'000'000) << 100 << 50
                                    << "Downloading update... 50%";
        QTest::newRow("above 2^62") << (qint64(1) << 62) << (qint64(1) << 62) << 100 << 100
                                    << "Downloading update... 100%";
        QTest::newRow("just below whole") << qint64(999) << qint64(1000) << 100 << 99 << "Downloading update... 99%";
    }
    void progress_follows_the_counts()
    {
        QFETCH(qint64, done);
        QFETCH(qint64, total);
        QFETCH(int, maximum);
        QFETCH(int, value);
        QFETCH(QString, label);
        FakeDialogs dialogs;
        std::unique_ptr<ProgressDialog> dialog = dialogs.open_progress_dialog({});
        dialog->set_value(7);
        StartupUpdateOffer::on_progress(*dialog, done, total);
        const ProgressDialogRecord &record = *dialogs.progress_dialogs.first();
        QCOMPARE(record.maximum, maximum);
        QCOMPARE(record.value, value);
        QCOMPARE(record.label, label);
    }

    void progress_lets_events_run()
    {
        FakeDialogs dialogs;
        std::unique_ptr<ProgressDialog> dialog = dialogs.open_progress_dialog({});
        bool ran = false;
        QMetaObject::invokeMethod(
            this, [&ran] { ran = true; }, Qt::QueuedConnection);
        StartupUpdateOffer::on_progress(*dialog, 1, 2);
        QVERIFY(ran);
    }

    void unconfigured_release_source_shows_nothing()
    {
        ShellTrayFixture fixture;
        DiagCapture diag;
        FakeHttpClient http;
        ReleaseUpdater updater(http, UpdaterSettings::from_config(fixture.db.config()));
        fixture.other_updater = &updater;
        NorvellixApp &app = fixture.start();
        diag.clear(); // the start-up's own lines
        app._run_startup_update_check();
        QVERIFY(http.requests.isEmpty());
        QVERIFY(fixture.dialogs.prompts.isEmpty());
        QVERIFY(fixture.dialogs.shown.isEmpty());
        QVERIFY(diag.lines().isEmpty());
    }

    void real_updater_hands_over_a_verified_installer_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("text"); // "<sums>" stands for the checksum file's address
        QTest::addColumn<int>("requests");
        QTest::newRow("verified") << "verified"
                                  << "Installer Launched"
                                  << "The verified installer has been launched. Norvellix will close now so the "
                                     "update can proceed."
                                  << 3;
        QTest::newRow("checksum request fails")
            << "checksum 404"
            << "Checksum Unavailable"
            << "Norvellix could not fetch the checksum for this release:\n\n404 Client Error: Not Found for url: <sums>"
            << 2;
        QTest::newRow("no checksum asset") << "no checksum asset"
                                           << "Checksum Missing"
                                           << "This release does not include a checksum file yet, so Norvellix will "
                                              "not run the installer automatically."
                                           << 1;
        QTest::newRow("wrong digest") << "mismatch"
                                      << "Update Failed"
                                      << "Norvellix could not verify the downloaded installer, so the update was "
                                         "stopped."
                                      << 3;
        QTest::newRow("broken off") << "drop"
                                    << "Update Failed"
                                    << "Norvellix could not download the installer, so the update was stopped:\n\n"
                                       "transfer closed with 200000 bytes remaining to read"
                                    << 3;
    }
    void real_updater_hands_over_a_verified_installer()
    {
        QFETCH(QString, kind);
        QFETCH(QString, box);
        QFETCH(QString, text);
        QFETCH(int, requests);
        QVERIFY2(QSslSocket::supportsSsl(), "Qt's TLS backend did not load; the local HTTPS server needs it");
        const TestCertificate certificate;
        QVERIFY2(certificate.error().isEmpty(), qPrintable(certificate.error()));
        LocalHttpsServer server(certificate);
        const QString listening = server.start();
        QVERIFY2(listening.isEmpty(), qPrintable(listening));

        const QString name = QStringLiteral("Norvellix-Setup-2.2.0.AppImage");
        const QByteArray installer = QByteArray("#!/bin/sh\nexit 0\n") + QByteArray(500000, '#');
        const QString sums = server.url(QStringLiteral("/dl/sha256sums.txt"));
        QString assets = QStringLiteral("{\"name\": \"%1\", \"browser_download_url\": \"%2\"}")
                             .arg(name, server.url(QStringLiteral("/dl/") + name));
        if (kind != QLatin1String("no checksum asset"))
            assets += QStringLiteral(", {\"name\": \"SHA256SUMS.txt\", \"browser_download_url\": \"%1\"}").arg(sums);
        server.route(QStringLiteral("/repos/quastrel/norvellix/releases/latest"),
            LocalHttpsServer::ok(QStringLiteral("{\"tag_name\": \"v2.2.0\", \"assets\": [%1]}").arg(assets).toUtf8()));
        const QByteArray digest = kind == QLatin1String("mismatch")
            ? QByteArray(64, 'f')
            : QCryptographicHash::hash(installer, QCryptographicHash::Sha256).toHex();
        if (kind != QLatin1String("checksum 404"))
            server.route(
                QStringLiteral("/dl/sha256sums.txt"), LocalHttpsServer::ok(digest + " *" + name.toUtf8() + "\n"));
        LocalHttpsServer::Response download = LocalHttpsServer::ok(installer);
        if (kind == QLatin1String("drop"))
            download.drop_after = installer.size() - 200000;
        server.route(QStringLiteral("/dl/") + name, download);

        ShellTrayFixture fixture;
        CurlHttpClient http(certificate.certificate_path());
        UpdaterSettings settings;
        settings.api_url = server.url(QStringLiteral("/repos/quastrel/norvellix/releases/latest"));
        settings.token_file = fixture.db.dir().home() + QStringLiteral("/.norvellix_config.json");
        ReleaseUpdater updater(http, settings);
        fixture.other_updater = &updater;
        NorvellixApp &app = fixture.start();
        QTemporaryDir temp;
        app.update_offer().update_folder = temp.filePath(QStringLiteral("NorvellixUpdates"));
        fixture.dialogs.choices = { UpdateChoice::download_now };
        fixture.log->calls.clear();
        QElapsedTimer dismissed;
        fixture.dialogs.on_message_box = [&dismissed](const MessageBoxRequest &) { dismissed.start(); };

        app._run_startup_update_check();

        QCOMPARE(fixture.dialogs.prompts.size(), 1);
        QCOMPARE(fixture.dialogs.prompts.first().text, QStringLiteral("Norvellix 2.2.0 is available."));
        QCOMPARE(fixture.dialogs.shown.size(), 1);
        QCOMPARE(fixture.dialogs.shown.first().title, box);
        QCOMPARE(fixture.dialogs.shown.first().text, text.replace(QStringLiteral("<sums>"), sums));
        QCOMPARE(server.requests().size(), requests);
        const QString path = app.update_offer().update_folder + QLatin1Char('/') + name;
        if (kind != QLatin1String("verified")) {
            QVERIFY(fixture.launcher.starts.isEmpty());
            if (kind == QLatin1String("mismatch"))
                QVERIFY(!QFileInfo::exists(path));
            QTest::qWait(300);
            QVERIFY(!fixture.log->calls.contains(QStringLiteral("quit")));
            return;
        }
        QCOMPARE(fixture.dialogs.progress_dialogs.size(), 1);
        const ProgressDialogRecord &progress = *fixture.dialogs.progress_dialogs.first();
        QVERIFY(progress.closed);
        QCOMPARE(progress.label, QStringLiteral("Downloading update... 100%"));
        QCOMPARE(fixture.launcher.starts.size(), 1);
        QCOMPARE(fixture.launcher.starts.first().program, path);
        QVERIFY(fixture.launcher.starts.first().arguments.isEmpty());
        QFile downloaded(path);
        QVERIFY(downloaded.open(QIODevice::ReadOnly));
        QCOMPARE(downloaded.readAll(), installer);
        QCOMPARE(QFileInfo(path).permissions() & 0x7077,
            QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        QCOMPARE(QFileInfo(app.update_offer().update_folder).permissions() & 0x0077, QFileDevice::Permissions());
        QVERIFY(fixture.log->calls.isEmpty()); // nothing stopped before the delay
        QTRY_VERIFY(fixture.log->calls.contains(QStringLiteral("quit")));
        QVERIFY(dismissed.elapsed() >= 250);
        QCOMPARE(fixture.log->calls, (QStringList { "monitor stop", "assistant stop", "app_lock stop", "quit" }));
    }

    void launcher_passes_arguments_without_a_shell()
    {
        QTemporaryDir temp;
        // Each text is one argument: a shell would split the blank and run the substitution.
        const QString odd = temp.path() + QStringLiteral("/a b; $(touch injected)");
        SystemProcessLauncher launcher;
        launcher.start_detached(QStringLiteral("touch"), { odd });
        QTRY_VERIFY(QFileInfo::exists(odd));
        QVERIFY(!QFileInfo::exists(QStringLiteral("injected")));
        QVERIFY(!QFileInfo::exists(temp.path() + QStringLiteral("/injected")));
    }

    // The feedback password is never handed to a started program, also when it is set again.
    void launcher_withholds_the_feedback_password()
    {
        QTemporaryDir temp;
        ScopedEnv secret(kFeedbackPasswordVariable, QStringLiteral("s3cret-pass"));
        const QString listing = temp.filePath(QStringLiteral("environment.txt"));
        const QString done = temp.filePath(QStringLiteral("done"));
        SystemProcessLauncher launcher;
        launcher.start_detached(QStringLiteral("sh"),
            { QStringLiteral("-c"), QStringLiteral("env > \"$1\"; touch \"$2\""), QStringLiteral("sh"), listing,
                done });
        QTRY_VERIFY(QFileInfo::exists(done));
        QFile file(listing);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray environment = file.readAll();
        QVERIFY(environment.contains("\nPATH=") || environment.startsWith("PATH="));
        QVERIFY(!environment.contains(kFeedbackPasswordVariable));
        QVERIFY(!environment.contains("s3cret-pass"));
    }

    // Without a session bus the program points its own address nowhere, so that no connection
    // of its own launches a bus daemon that outlives it; a bus that is there is left alone.
    void no_session_bus_is_launched_data()
    {
        QTest::addColumn<QString>("address"); // "<unset>" or the value
        QTest::addColumn<bool>("runtime_bus");
        QTest::addColumn<QString>("result");
        QTest::newRow("no bus") << "<unset>" << false << kNoSessionBusAddress;
        QTest::newRow("empty address") << "" << false << kNoSessionBusAddress;
        QTest::newRow("address") << "unix:path=/tmp/b" << false << "unix:path=/tmp/b";
        QTest::newRow("per-user bus") << "<unset>" << true << "<unset>";
    }
    void no_session_bus_is_launched()
    {
        QFETCH(QString, address);
        QFETCH(bool, runtime_bus);
        QFETCH(QString, result);
        QTemporaryDir runtime;
        if (runtime_bus) {
            QFile socket(runtime.filePath(QStringLiteral("bus")));
            QVERIFY(socket.open(QIODevice::WriteOnly));
        }
        ScopedEnv runtime_dir("XDG_RUNTIME_DIR", runtime.path());
        ScopedEnv bus("DBUS_SESSION_BUS_ADDRESS",
            address == QLatin1String("<unset>") ? std::nullopt : std::optional<QString>(address));
        QCOMPARE(keep_session_bus_from_autolaunching(), result == QLatin1String(kNoSessionBusAddress));
        QCOMPARE(qEnvironmentVariableIsSet("DBUS_SESSION_BUS_ADDRESS")
                ? qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS")
                : QStringLiteral("<unset>"),
            result);
        // A started program looks for the bus as it would have without this one.
        const QProcessEnvironment started = started_program_environment();
        QCOMPARE(started.contains(QStringLiteral("DBUS_SESSION_BUS_ADDRESS")),
            result != QLatin1String("<unset>") && result != QLatin1String(kNoSessionBusAddress));
        if (address != QLatin1String("<unset>") && !address.isEmpty())
            QCOMPARE(started.value(QStringLiteral("DBUS_SESSION_BUS_ADDRESS")), address);
    }

    void launcher_reports_a_failed_start()
    {
        SystemProcessLauncher launcher;
        try {
            launcher.start_detached(QStringLiteral("/nonexistent/norvellix-installer"), {});
            QFAIL("no failure reported");
        } catch (const PlatformError &error) {
            QVERIFY(!QString::fromUtf8(error.what()).isEmpty());
        }
    }
};

NORVELLIX_TEST_CLASS(TestUpdateOffer)
#include "test_update_offer.moc"
