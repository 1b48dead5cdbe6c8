#include "config.h"
#include "core/http_client.h"
#include "core/updater.h"
#include "core/version_key.h"
#include "platform/fake/fake_process_launcher.h"
#include "platform/fake/fake_session_autostart.h"
#include "support/db_fixture.h"
#include "support/diag_capture.h"
#include "support/fake_app_handover.h"
#include "support/fake_dialogs.h"
#include "support/fake_updater.h"
#include "support/local_https_server.h"
#include "support/test_main.h"
#include "views/settings_view.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QSslSocket>
#include <QTest>

#include <memory>
#include <optional>

using namespace norvellix;
using namespace norvellix::test;

Q_DECLARE_METATYPE(norvellix::test::FakeUpdater::DownloadOutcome)

namespace {

const QString kNotChecked = QStringLiteral("latest=Latest version: Not checked yet"
                                           " | status=Use the button below to check for updates."
                                           " | check=on Check for Updates | install=off Download and Install"
                                           " | bar=hidden | held=none");
const QString kAvailable
    = QStringLiteral("latest=Latest version: 2.3.0"
                     " | status=An update is available. You are on 2.1.2, and 2.3.0 is ready to download as "
                     "Norvellix-Setup-2.3.0.AppImage. Checksum asset detected: Norvellix-Setup-2.3.0.AppImage.sha256."
                     " | check=on Check for Updates | install=on Download and Install | bar=hidden | held=2.3.0");
const QString kDownloading = QStringLiteral("latest=Latest version: 2.3.0"
                                            " | status=Downloading Norvellix-Setup-2.3.0.AppImage and verifying "
                                            "its checksum. This can take a moment."
                                            " | check=off Check for Updates | install=off Downloading..."
                                            " | bar=0-100 at 100 %p% | held=2.3.0");
const QString kMismatch = QStringLiteral("latest=Latest version: 2.3.0"
                                         " | status=The update download did not complete successfully, or checksum "
                                         "verification failed."
                                         " | check=on Check for Updates | install=on Download and Install"
                                         " | bar=hidden | held=2.3.0");

} // namespace

// The update card against a scripted release feed, process start and application hand-over;
// the running version is 2.1.2 and installers land in the test's own folder.
class TestUpdatePanel : public QObject {
    Q_OBJECT

    struct Rig {
        DbFixture db;
        FakeDialogs dialogs;
        FakeSessionAutostart autostart;
        FakeUpdater updater;
        FakeProcessLauncher launcher;
        FakeAppHandover handover;
        QString folder = db.dir().path() + QStringLiteral("/tmp/NorvellixUpdates");
        std::unique_ptr<SettingsView> view;

        explicit Rig(bool with_updater = true) { build(with_updater ? &updater : nullptr); }
        void build(Updater *feed)
        {
            view = std::make_unique<SettingsView>(
                SettingsServices { db.database(), dialogs, autostart, feed, &launcher, nullptr, folder });
            view->set_app_handover(&handover);
        }
        template <typename T> T *control(const char *name) const
        {
            return view->findChild<T *>(QString::fromLatin1(name));
        }
        QString status() const { return control<QLabel>("update_status_label")->text(); }
        QString latest() const { return control<QLabel>("latest_version_label")->text(); }
        QPushButton *check() const { return control<QPushButton>("check_updates_button"); }
        QPushButton *install() const { return control<QPushButton>("install_update_button"); }
        QProgressBar *bar() const { return control<QProgressBar>("update_progress"); }

        // The whole card in one line.
        QString card() const
        {
            const auto button = [](const QPushButton *b) {
                return (b->isEnabled() ? QStringLiteral("on ") : QStringLiteral("off ")) + b->text();
            };
            const QProgressBar *b = bar();
            const QString bar_text = b->isHidden()
                ? QStringLiteral("hidden")
                : QStringLiteral("%1-%2 at %3 %4")
                      .arg(b->minimum())
                      .arg(b->maximum())
                      .arg(b->value())
                      .arg(b->isTextVisible() ? b->format() : QStringLiteral("no text"));
            return QStringLiteral("latest=%1 | status=%2 | check=%3 | install=%4 | bar=%5 | held=%6")
                .arg(latest(), status(), button(check()), button(install()), bar_text,
                    view->_pending_release_info ? view->_pending_release_info->version.value_or(QString())
                                                : QStringLiteral("none"));
        }
        QStringList box_titles() const
        {
            QStringList titles;
            for (const MessageBoxRequest &box : dialogs.shown)
                titles.append(box.title);
            return titles;
        }
        // A check that finds 2.3.0 with both assets.
        void find_update()
        {
            updater.release = FakeUpdater::release_of(QStringLiteral("2.3.0"));
            view->check_for_updates();
        }
        QString installer_path() const { return folder + QStringLiteral("/Norvellix-Setup-2.3.0.AppImage"); }
    };

private Q_SLOTS:
    void version_key_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("key");
        QTest::newRow("v prefix") << "v4.0.1"
                                  << "4.0.1";
        QTest::newRow("blank around, capital V") << " V3.2 "
                                                 << "3.2.0";
        QTest::newRow("digits after a letter not joined") << "5-rc2"
                                                          << "5.0.0-rc2";
        QTest::newRow("piece without digits") << "3.y.9"
                                              << "3.0.9";
        QTest::newRow("fourth piece ignored") << "2.1.2.9"
                                              << "2.1.2";
        QTest::newRow("empty") << ""
                               << "0.0.0";
        QTest::newRow("v alone") << "v"
                                 << "0.0.0";
        QTest::newRow("no numbers") << "Unknown"
                                    << "0.0.0";
        QTest::newRow("beta suffix") << "2.1.3-beta1"
                                     << "2.1.3-beta1";
    }
    void version_key()
    {
        QFETCH(QString, text);
        QFETCH(QString, key);
        QCOMPARE(SettingsView::_version_key(text).text(), key);
    }

    void version_key_compares_long_pieces_by_value()
    {
        QVERIFY(SettingsView::_version_key(QStringLiteral("2.1.1234567890123456789012345"))
            > SettingsView::_version_key(QStringLiteral("2.1.1234567890123456789012344")));
        QVERIFY(SettingsView::_version_key(QStringLiteral("2.1.3-beta1"))
            < SettingsView::_version_key(QStringLiteral("2.1.30")));
        QVERIFY(SettingsView::_version_key(QStringLiteral("2.1.3-beta1"))
            > SettingsView::_version_key(QStringLiteral("2.1.3")));
        QVERIFY(SettingsView::_version_key(std::nullopt) == SettingsView::_version_key(QString()));
    }

    void check_shows_busy_state_during_the_request()
    {
        Rig rig;
        rig.updater.release = FakeUpdater::release_of(QStringLiteral("2.3.0"));
        QString seen;
        rig.updater.during_check = [&] { seen = rig.card(); };
        rig.view->check_for_updates();
        QCOMPARE(seen,
            QStringLiteral("latest=Latest version: Not checked yet | status=Checking for updates..."
                           " | check=off Checking... | install=off Download and Install | bar=0-0 at -1 no text"
                           " | held=none"));
        QCOMPARE(rig.card(), kAvailable);
    }

    void check_outcomes_data()
    {
        QTest::addColumn<int>("kind"); // 0 release, 1 release without checksum, 2 without installer, 3 failure
        QTest::addColumn<QString>("version");
        QTest::addColumn<QString>("latest");
        QTest::addColumn<QString>("status");
        QTest::addColumn<bool>("install_enabled");
        const QString up_to_date = QStringLiteral("You're up to date. Norvellix 2.1.2 matches the latest release.");
        QTest::newRow("newer") << 0 << "2.3.0"
                               << "Latest version: 2.3.0"
                               << "An update is available. You are on 2.1.2, and 2.3.0 is ready to download as "
                                  "Norvellix-Setup-2.3.0.AppImage. Checksum asset detected: "
                                  "Norvellix-Setup-2.3.0.AppImage.sha256."
                               << true;
        QTest::newRow("newer without checksum")
            << 1 << "2.3.0"
            << "Latest version: 2.3.0"
            << "An update is available. You are on 2.1.2, and 2.3.0 is ready to download as "
               "Norvellix-Setup-2.3.0.AppImage. No checksum asset was found for this release."
            << true;
        QTest::newRow("newer without installer")
            << 2 << "2.3.0"
            << "Latest version: 2.3.0"
            << "An update is available. You are on 2.1.2, and 2.3.0 is ready to download as installer. "
               "No checksum asset was found for this release."
            << true;
        QTest::newRow("capital V newer") << 0 << "V2.2"
                                         << "Latest version: V2.2"
                                         << "An update is available. You are on 2.1.2, and V2.2 is ready to "
                                            "download as Norvellix-Setup-V2.2.AppImage. Checksum asset detected: "
                                            "Norvellix-Setup-V2.2.AppImage.sha256."
                                         << true;
        QTest::newRow("same") << 0 << "2.1.2"
                              << "Latest version: 2.1.2" << up_to_date << false;
        QTest::newRow("older") << 0 << "2.1.1"
                               << "Latest version: 2.1.1" << up_to_date << false;
        QTest::newRow("fourth piece") << 0 << "2.1.2.9"
                                      << "Latest version: 2.1.2.9" << up_to_date << false;
        QTest::newRow("no version") << 0 << ""
                                    << "Latest version: Unknown" << up_to_date << false;
        QTest::newRow("failure") << 3 << "timed out"
                                 << "Latest version: Not checked yet"
                                 << "Update check failed: timed out" << false;
        QTest::newRow("failure without text") << 3 << ""
                                              << "Latest version: Not checked yet"
                                              << "Update check failed: Unknown update error" << false;
    }
    void check_outcomes()
    {
        QFETCH(int, kind);
        QFETCH(QString, version);
        QFETCH(QString, latest);
        QFETCH(QString, status);
        QFETCH(bool, install_enabled);
        Rig rig;
        if (kind == 3) {
            rig.updater.release = ReleaseInfo {};
            if (!version.isEmpty())
                rig.updater.release.error = version;
        } else {
            rig.updater.release = FakeUpdater::release_of(version);
            if (version.isEmpty())
                rig.updater.release.version.reset();
            if (kind >= 1)
                rig.updater.release.checksum_asset_name.reset();
            if (kind == 2)
                rig.updater.release.asset_name.reset();
        }
        rig.view->check_for_updates();
        QCOMPARE(rig.latest(), latest);
        QCOMPARE(rig.status(), status);
        QCOMPARE(rig.install()->isEnabled(), install_enabled);
        QCOMPARE(rig.view->_pending_release_info.has_value(), install_enabled);
        QVERIFY(rig.bar()->isHidden());
        QVERIFY(rig.check()->isEnabled());
        QCOMPARE(rig.check()->text(), QStringLiteral("Check for Updates"));
        QVERIFY(rig.dialogs.shown.isEmpty());
    }

    void failure_after_success_keeps_latest_label_and_drops_the_release()
    {
        Rig rig;
        rig.find_update();
        QVERIFY(rig.view->_pending_release_info);
        rig.updater.check_throws = true;
        rig.view->check_for_updates();
        QCOMPARE(rig.latest(), QStringLiteral("Latest version: 2.3.0"));
        QCOMPARE(rig.status(), QStringLiteral("Update check failed: release feed exploded"));
        QVERIFY(!rig.view->_pending_release_info);
        QVERIFY(!rig.install()->isEnabled());
        QVERIFY(rig.check()->isEnabled());
    }

    void build_without_release_source_answers_at_once()
    {
        Rig rig(false);
        rig.view->check_for_updates();
        QCOMPARE(rig.status(), QStringLiteral("Update check failed: No release source configured"));
        QVERIFY(!rig.install()->isEnabled());
        rig.view->download_and_install_update();
        QCOMPARE(rig.box_titles(), QStringList { "No Update Ready" });
    }

    // One release through every state of the card, the whole card compared after each step.
    void walk_through_the_states()
    {
        Rig rig;
        QCOMPARE(rig.card(), kNotChecked);

        rig.view->download_and_install_update();
        QCOMPARE(rig.dialogs.shown.size(), 1);
        QCOMPARE(rig.dialogs.shown[0].icon, QMessageBox::Information);
        QCOMPARE(rig.dialogs.shown[0].title, QStringLiteral("No Update Ready"));
        QCOMPARE(rig.dialogs.shown[0].text,
            QStringLiteral("Check for updates first so Norvellix knows which installer to download."));
        QVERIFY(rig.updater.checksum_requests.isEmpty());

        rig.find_update();
        QCOMPARE(rig.card(), kAvailable);

        // Declined: the checksum was fetched first, without a busy display; nothing changes.
        QString during_checksum;
        rig.updater.during_checksum = [&] { during_checksum = rig.card(); };
        rig.dialogs.shown.clear();
        rig.dialogs.answers = { QMessageBox::No };
        rig.view->download_and_install_update();
        QCOMPARE(during_checksum, kAvailable);
        QCOMPARE(rig.dialogs.shown.size(), 1);
        const MessageBoxRequest question = rig.dialogs.shown[0];
        QCOMPARE(question.icon, QMessageBox::Question);
        QCOMPARE(question.parent, rig.view.get());
        QCOMPARE(question.title, QStringLiteral("Install Update"));
        QCOMPARE(question.text,
            QStringLiteral("Norvellix 2.3.0 is ready.\n\nThe installer will be downloaded, checksum-verified, and "
                           "then launched. Norvellix will close so the update can finish.\n\nContinue?"));
        QCOMPARE(question.buttons, QMessageBox::Yes | QMessageBox::No);
        QCOMPARE(question.default_button, QMessageBox::Yes);
        QCOMPARE(rig.card(), kAvailable);
        // Escape (the box's escape answer) is a decline too; each press fetches and asks again.
        rig.dialogs.answers = { QMessageBox::Escape };
        rig.view->download_and_install_update();
        QCOMPARE(rig.updater.checksum_requests.size(), 2);
        QCOMPARE(rig.dialogs.shown.size(), 2);
        QVERIFY(rig.updater.downloads.isEmpty());
        QCOMPARE(rig.card(), kAvailable);

        // Download failed (checksum mismatch), then the same release again without a check.
        QString while_downloading;
        rig.updater.during_download = [&] { while_downloading = rig.card(); };
        rig.updater.download_outcome = FakeUpdater::DownloadOutcome::checksum_mismatch;
        rig.dialogs.shown.clear();
        rig.view->download_and_install_update();
        QCOMPARE(while_downloading, kDownloading);
        QCOMPARE(rig.card(), kMismatch);
        QCOMPARE(rig.box_titles(), (QStringList { "Install Update", "Update Failed" }));
        QCOMPARE(rig.dialogs.shown[1].icon, QMessageBox::Warning);
        QCOMPARE(rig.dialogs.shown[1].text,
            QStringLiteral("Norvellix could not verify the downloaded installer, so the update was stopped."));
        QVERIFY(rig.launcher.starts.isEmpty());

        // Start failed.
        rig.updater.download_outcome = FakeUpdater::DownloadOutcome::success;
        rig.launcher.failure = QStringLiteral("Permission denied");
        rig.dialogs.shown.clear();
        rig.view->download_and_install_update();
        QCOMPARE(rig.card(),
            QStringLiteral(
                "latest=Latest version: 2.3.0"
                " | status=Update installer could not be launched: Permission denied"
                " | check=on Check for Updates | install=on Download and Install | bar=hidden | held=2.3.0"));
        QCOMPARE(rig.box_titles(), (QStringList { "Install Update", "Installer Launch Failed" }));
        QCOMPARE(rig.dialogs.shown[1].text,
            QStringLiteral("Norvellix downloaded the installer, but could not launch it:\n\nPermission denied"));
        QVERIFY(QFileInfo::exists(rig.installer_path())); // the file stays
        QCOMPARE(rig.handover.hand_overs, 0);

        // Installer started: made executable, started without arguments, then the hand-over once
        // the box is closed.
        rig.launcher.failure.reset();
        rig.launcher.starts.clear();
        rig.dialogs.shown.clear();
        int hand_overs_while_box_open = -1;
        rig.dialogs.on_message_box = [&](const MessageBoxRequest &box) {
            if (box.title == QLatin1String("Installer Launched"))
                hand_overs_while_box_open = rig.handover.hand_overs;
        };
        rig.view->download_and_install_update();
        QCOMPARE(rig.card(),
            QStringLiteral(
                "latest=Latest version: 2.3.0"
                " | status=The installer for Norvellix 2.3.0 has been launched. The app will now close "
                "so the update can continue."
                " | check=on Check for Updates | install=off Download and Install | bar=hidden | held=2.3.0"));
        QCOMPARE(rig.box_titles(), (QStringList { "Install Update", "Installer Launched" }));
        QCOMPARE(rig.dialogs.shown[1].icon, QMessageBox::Information);
        QCOMPARE(rig.dialogs.shown[1].text,
            QStringLiteral("The verified installer has been launched. Norvellix will close now so the update can "
                           "proceed."));
        QCOMPARE(rig.launcher.starts.size(), 1);
        QCOMPARE(rig.launcher.starts[0].program, rig.installer_path());
        QVERIFY(rig.launcher.starts[0].arguments.isEmpty());
        QCOMPARE(QFileInfo(rig.installer_path()).permissions() & 0x7777,
            QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner | QFileDevice::ReadUser
                | QFileDevice::WriteUser | QFileDevice::ExeUser);
        QCOMPARE(QFileInfo(rig.folder).permissions() & 0x0077, QFileDevice::Permissions());
        QCOMPARE(hand_overs_while_box_open, 0);
        QCOMPARE(rig.handover.hand_overs, 1);
        const FakeUpdater::DownloadCall &download = rig.updater.downloads.last();
        QCOMPARE(download.download_url, QStringLiteral("https://downloads.example.org/Norvellix-Setup-2.3.0.AppImage"));
        QCOMPARE(download.output_path, rig.installer_path());
        QCOMPARE(download.expected_sha256, rig.updater.checksum);

        rig.view->refresh();
        QCOMPARE(rig.card(), kNotChecked);
    }

    void checksum_missing_differs_from_unavailable_data()
    {
        QTest::addColumn<std::optional<QString>>("checksum");
        QTest::addColumn<std::optional<QString>>("error");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("status");
        const QString available = QStringLiteral(
            "An update is available. You are on 2.1.2, and 2.3.0 is ready to download as "
            "Norvellix-Setup-2.3.0.AppImage. Checksum asset detected: Norvellix-Setup-2.3.0.AppImage.sha256.");
        QTest::newRow("missing") << std::optional<QString>() << std::optional<QString>() << "Checksum Missing"
                                 << "This release does not include a checksum file, so Norvellix will not run the "
                                    "installer automatically. Upload the matching .sha256 asset and try again."
                                 << available;
        QTest::newRow("unavailable") << std::optional<QString>()
                                     << std::optional<QString>(QStringLiteral("Connection refused"))
                                     << "Checksum Unavailable"
                                     << "Norvellix could not fetch the checksum for this release:\n\nConnection refused"
                                     << "Could not fetch the release checksum: Connection refused";
    }
    void checksum_missing_differs_from_unavailable()
    {
        QFETCH(std::optional<QString>, checksum);
        QFETCH(std::optional<QString>, error);
        QFETCH(QString, title);
        QFETCH(QString, text);
        QFETCH(QString, status);
        Rig rig;
        rig.find_update();
        rig.updater.checksum = checksum;
        rig.updater.checksum_error = error;
        rig.view->download_and_install_update();
        QCOMPARE(rig.dialogs.shown.size(), 1);
        QCOMPARE(rig.dialogs.shown[0].icon, QMessageBox::Warning);
        QCOMPARE(rig.dialogs.shown[0].title, title);
        QCOMPARE(rig.dialogs.shown[0].text, text);
        QCOMPARE(rig.status(), status);
        QVERIFY(rig.install()->isEnabled());
        QVERIFY(rig.view->_pending_release_info);
        QVERIFY(rig.updater.downloads.isEmpty());
    }

    // Every failure before or during the download names its reason, in the status line and box.
    void download_failures_show_their_message_data()
    {
        QTest::addColumn<FakeUpdater::DownloadOutcome>("outcome");
        QTest::addColumn<QString>("setup"); // "", "symlink folder", "bad name"
        QTest::addColumn<QString>("error");
        QTest::addColumn<bool>("downloaded");
        QTest::newRow("transfer") << FakeUpdater::DownloadOutcome::transfer_failure << ""
                                  << "transfer closed with 1024 bytes remaining to read" << true;
        QTest::newRow("throws") << FakeUpdater::DownloadOutcome::throws << ""
                                << "connection reset" << true;
        QTest::newRow("symlinked folder") << FakeUpdater::DownloadOutcome::success << "symlink folder"
                                          << "symbolic link" << false;
        QTest::newRow("no file name") << FakeUpdater::DownloadOutcome::success << "bad name"
                                      << "The release's installer name gives no file name: \"sub/..\"" << false;
    }
    void download_failures_show_their_message()
    {
        QFETCH(FakeUpdater::DownloadOutcome, outcome);
        QFETCH(QString, setup);
        QFETCH(QString, error);
        QFETCH(bool, downloaded);
        Rig rig;
        const DiagCapture diag;
        rig.find_update();
        rig.updater.download_outcome = outcome;
        if (setup == QLatin1String("symlink folder")) {
            QVERIFY(QDir().mkpath(rig.db.dir().path() + QStringLiteral("/elsewhere")));
            QVERIFY(QDir().mkpath(QFileInfo(rig.folder).path()));
            QVERIFY(QFile::link(rig.db.dir().path() + QStringLiteral("/elsewhere"), rig.folder));
        } else if (setup == QLatin1String("bad name")) {
            rig.view->_pending_release_info->asset_name = QStringLiteral("sub/..");
        }
        rig.view->download_and_install_update();

        QCOMPARE(rig.updater.downloads.size(), downloaded ? 1 : 0);
        QVERIFY2(rig.status().startsWith(QStringLiteral("The update download did not complete successfully: ")),
            qPrintable(rig.status()));
        QVERIFY2(rig.status().contains(error), qPrintable(rig.status()));
        QCOMPARE(rig.box_titles(), (QStringList { "Install Update", "Update Failed" }));
        QVERIFY(rig.dialogs.shown[1].text.startsWith(
            QStringLiteral("Norvellix could not download the installer, so the update was stopped:\n\n")));
        QVERIFY(rig.dialogs.shown[1].text.contains(error));
        QVERIFY(rig.install()->isEnabled());
        QCOMPARE(rig.install()->text(), QStringLiteral("Download and Install"));
        QVERIFY(rig.check()->isEnabled());
        QVERIFY(rig.bar()->isHidden());
        QVERIFY(rig.view->_pending_release_info);
        QVERIFY(rig.launcher.starts.isEmpty());
        // Only the unexpected exception goes through the catch-all and its line.
        QCOMPARE(diag.contains(QStringLiteral("Update installation failed: connection reset")),
            outcome == FakeUpdater::DownloadOutcome::throws);
    }

    void progress_data()
    {
        QTest::addColumn<qint64>("downloaded");
        QTest::addColumn<qint64>("total");
        QTest::addColumn<int>("maximum");
        QTest::addColumn<int>("value");
        QTest::newRow("cut off, not rounded") << qint64(999) << qint64(1000) << 100 << 99;
        QTest::newRow("more than announced") << qint64(1500) << qint64(1000) << 100 << 100;
        QTest::newRow("beyond 32 bits") << qint64(5000000000) << qint64(8000000000) << 100 << 62;
        QTest::newRow("start") << qint64(0) << qint64(1000) << 100 << 0;
        QTest::newRow("no length: busy") << qint64(4096) << qint64(0) << 0 << -1;
    }
    void progress()
    {
        QFETCH(qint64, downloaded);
        QFETCH(qint64, total);
        QFETCH(int, maximum);
        QFETCH(int, value);
        Rig rig;
        rig.find_update();
        rig.updater.progress_steps = { { downloaded, total } };
        // Posted before the callback runs; the callback lets it through.
        bool delivered = false;
        rig.updater.during_checksum = [&] {
            QMetaObject::invokeMethod(
                rig.view.get(), [&] { delivered = true; }, Qt::QueuedConnection);
        };
        int bar_maximum = -2;
        int bar_value = -2;
        rig.updater.during_download = [&] {
            bar_maximum = rig.bar()->maximum();
            bar_value = maximum == 0 ? -1 : rig.bar()->value();
        };
        rig.view->download_and_install_update();
        QCOMPARE(bar_maximum, maximum);
        QCOMPARE(bar_value, value);
        QVERIFY(delivered);
    }

    // "Reset To Saved" (a refresh) in the middle of a download forgets the release, but the
    // download goes on with what it copied.
    void refresh_during_the_download_data()
    {
        QTest::addColumn<FakeUpdater::DownloadOutcome>("outcome");
        QTest::newRow("then fails") << FakeUpdater::DownloadOutcome::transfer_failure;
        QTest::newRow("then succeeds") << FakeUpdater::DownloadOutcome::success;
    }
    void refresh_during_the_download()
    {
        QFETCH(FakeUpdater::DownloadOutcome, outcome);
        Rig rig;
        rig.find_update();
        rig.updater.download_outcome = outcome;
        rig.updater.progress_steps = { { 8, 16 } };
        rig.updater.during_download = [&] { rig.view->refresh(); };
        rig.view->download_and_install_update();
        QVERIFY(!rig.view->_pending_release_info);
        if (outcome == FakeUpdater::DownloadOutcome::success) {
            QCOMPARE(rig.status(),
                QStringLiteral("The installer for Norvellix 2.3.0 has been launched. The app will now close so the "
                               "update can continue."));
            QCOMPARE(rig.launcher.starts.size(), 1);
            QCOMPARE(rig.handover.hand_overs, 1);
            return;
        }
        QVERIFY(rig.install()->isEnabled());
        rig.dialogs.shown.clear();
        rig.view->download_and_install_update();
        QCOMPARE(rig.box_titles(), QStringList { "No Update Ready" });
    }

    // A save with a new theme makes the shell delete the view; that can happen inside the
    // download's event processing. The start and the hand-over still follow, without widgets.
    void view_deleted_during_the_download()
    {
        Rig rig;
        rig.find_update();
        QPointer<SettingsView> watched(rig.view.get());
        SettingsView *view = rig.view.release();
        rig.updater.during_download = [view] {
            view->deleteLater();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        };
        view->download_and_install_update();
        QVERIFY(!watched);
        QCOMPARE(rig.launcher.starts.size(), 1);
        QCOMPARE(rig.box_titles(), (QStringList { "Install Update", "Installer Launched" }));
        QCOMPARE(rig.dialogs.shown[1].parent, nullptr);
        QCOMPARE(rig.handover.hand_overs, 1);
    }

    void quit_during_the_download_starts_nothing()
    {
        Rig rig;
        const DiagCapture diag;
        rig.find_update();
        rig.updater.during_download = [&] { rig.handover.quitting = true; };
        rig.view->download_and_install_update();
        QVERIFY(rig.launcher.starts.isEmpty());
        QCOMPARE(rig.handover.hand_overs, 0);
        QVERIFY(diag.contains(QStringLiteral("Update installer not started: Norvellix is shutting down")));
        QCOMPARE(rig.box_titles(), QStringList { "Install Update" });
    }

    // The real release feed over HTTPS from a server of the test's own: the check, the checksum,
    // the verified download, the start and the hand-over.
    void real_updater_end_to_end()
    {
        QVERIFY2(QSslSocket::supportsSsl(), "Qt's TLS backend did not load; the local HTTPS server needs it");
        const TestCertificate certificate;
        QVERIFY2(certificate.error().isEmpty(), qPrintable(certificate.error()));
        LocalHttpsServer server(certificate);
        const QString listening = server.start();
        QVERIFY2(listening.isEmpty(), qPrintable(listening));

        const QString name = QStringLiteral("Norvellix-Setup-2.3.0.AppImage");
        const QByteArray installer = QByteArray("#!/bin/sh\nexit 0\n") + QByteArray(700000, '#');
        const QString assets = QStringLiteral("{\"name\": \"%1\", \"browser_download_url\": \"%2\"}, "
                                              "{\"name\": \"%1.sha256\", \"browser_download_url\": \"%3\"}")
                                   .arg(name, server.url(QStringLiteral("/dl/") + name),
                                       server.url(QStringLiteral("/dl/") + name + QStringLiteral(".sha256")));
        server.route(QStringLiteral("/latest"),
            LocalHttpsServer::ok(QStringLiteral("{\"tag_name\": \"v2.3.0\", \"assets\": [%1]}").arg(assets).toUtf8()));
        server.route(QStringLiteral("/dl/") + name + QStringLiteral(".sha256"),
            LocalHttpsServer::ok(
                QCryptographicHash::hash(installer, QCryptographicHash::Sha256).toHex() + "  " + name.toUtf8() + "\n"));
        server.route(QStringLiteral("/dl/") + name, LocalHttpsServer::ok(installer));

        Rig rig;
        CurlHttpClient http(certificate.certificate_path());
        UpdaterSettings settings;
        settings.api_url = server.url(QStringLiteral("/latest"));
        settings.token_file = rig.db.dir().home() + QStringLiteral("/.norvellix_config.json");
        ReleaseUpdater updater(http, settings);
        rig.build(&updater);

        rig.view->check_for_updates();
        QCOMPARE(rig.latest(), QStringLiteral("Latest version: 2.3.0"));
        QVERIFY(rig.install()->isEnabled());
        rig.view->download_and_install_update();

        QCOMPARE(rig.box_titles(), (QStringList { "Install Update", "Installer Launched" }));
        QCOMPARE(rig.launcher.starts.size(), 1);
        QCOMPARE(rig.launcher.starts[0].program, rig.installer_path());
        QVERIFY(rig.launcher.starts[0].arguments.isEmpty());
        QFile file(rig.installer_path());
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), installer);
        QCOMPARE(QFileInfo(rig.installer_path()).permissions() & 0x0777,
            QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser);
        QCOMPARE(rig.handover.hand_overs, 1);
    }
};

NORVELLIX_TEST_CLASS(TestUpdatePanel)
#include "test_update_panel.moc"
