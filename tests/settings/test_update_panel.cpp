#include "config.h"
#include "platform/fake/fake_session_autostart.h"
#include "support/db_fixture.h"
#include "support/fake_dialogs.h"
#include "support/fake_updater.h"
#include "support/test_main.h"
#include "views/settings_view.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

#include <memory>
#include <optional>
#include <stdexcept>

using namespace norvellix;
using namespace norvellix::test;

namespace {

ReleaseVersionKey key_of(const QString &a, const QString &b, const QString &c)
{
    ReleaseVersionKey key;
    key.pieces = { a, b, c };
    return key;
}

} // namespace

// The update card's check against a scripted release feed (the running version is 2.1.2).
class TestUpdatePanel : public QObject {
    Q_OBJECT

    struct Rig {
        DbFixture db;
        FakeDialogs dialogs;
        FakeSessionAutostart autostart;
        FakeUpdater updater;
        std::unique_ptr<SettingsView> view;

        explicit Rig(bool with_updater = true) { build(with_updater ? &updater : nullptr); }
        void build(Updater *feed)
        {
            view = std::make_unique<SettingsView>(SettingsServices { db.database(), dialogs, autostart, feed });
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
    };

private slots:
    void version_key_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("key");
        QTest::newRow("v prefix") << "v4.0.1" << QStringList { "4", "0", "1" };
        QTest::newRow("blank around, capital V") << " V3.2 " << QStringList { "3", "2", "0" };
        QTest::newRow("all digits of a piece") << "5-rc2" << QStringList { "52", "0", "0" };
        QTest::newRow("piece without digits") << "3.y.9" << QStringList { "3", "0", "9" };
        QTest::newRow("fourth piece ignored") << "2.1.2.9" << QStringList { "2", "1", "2" };
        QTest::newRow("empty") << "" << QStringList { "0", "0", "0" };
        QTest::newRow("v alone") << "v" << QStringList { "0", "0", "0" };
        QTest::newRow("no numbers") << "Unknown" << QStringList { "0", "0", "0" };
        QTest::newRow("beta suffix") << "2.1.3-beta1" << QStringList { "2", "1", "31" };
    }
    void version_key()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, key);
        QVERIFY(SettingsView::_version_key(text) == key_of(key[0], key[1], key[2]));
    }

    void version_key_compares_long_pieces_by_value()
    {
        QVERIFY(SettingsView::_version_key(QStringLiteral("2.1.1234567890123456789012345"))
            > SettingsView::_version_key(QStringLiteral("2.1.1234567890123456789012344")));
        QVERIFY(SettingsView::_version_key(QStringLiteral("2.1.3-beta1"))
            > SettingsView::_version_key(QStringLiteral("2.1.30")));
        QVERIFY(SettingsView::_version_key(std::nullopt) == SettingsView::_version_key(QString()));
    }

    void check_shows_busy_state_during_the_request()
    {
        Rig rig;
        rig.updater.release = FakeUpdater::release_of(QStringLiteral("2.3.0"));
        bool seen = false;
        // The fake's release answer is read while the card is busy.
        struct Probe final : public Updater {
            Rig &rig;
            bool &seen;
            Probe(Rig &r, bool &s) : rig(r), seen(s) { }
            ReleaseInfo get_latest_release_info() override
            {
                seen = !rig.check()->isEnabled() && !rig.install()->isEnabled()
                    && rig.check()->text() == QStringLiteral("Checking...") && !rig.bar()->isHidden()
                    && rig.bar()->maximum() == 0 && !rig.bar()->isTextVisible()
                    && rig.status() == QStringLiteral("Checking for updates...");
                return rig.updater.get_latest_release_info();
            }
            ChecksumResult fetch_release_checksum(const ReleaseInfo &r) override
            {
                return rig.updater.fetch_release_checksum(r);
            }
            DownloadResult download_update(const QString &u, const QString &o, const std::optional<QString> &d,
                const DownloadProgress &p) override
            {
                return rig.updater.download_update(u, o, d, p);
            }
        } probe(rig, seen);
        rig.build(&probe);
        rig.view->check_for_updates();
        QVERIFY(seen);
    }

    void check_outcomes_data()
    {
        QTest::addColumn<int>("kind"); // 0 release, 1 release without checksum, 2 without installer, 3 failure
        QTest::addColumn<QString>("version");
        QTest::addColumn<QString>("latest");
        QTest::addColumn<QString>("status");
        QTest::addColumn<bool>("install_enabled");
        const QString up_to_date = QStringLiteral("You're up to date. Norvellix 2.1.2 matches the latest release.");
        QTest::newRow("newer") << 0 << "2.3.0" << "Latest version: 2.3.0"
                               << "An update is available. You are on 2.1.2, and 2.3.0 is ready to download as "
                                  "Norvellix-Setup-2.3.0.AppImage. Checksum asset detected: "
                                  "Norvellix-Setup-2.3.0.AppImage.sha256."
                               << true;
        QTest::newRow("newer without checksum")
            << 1 << "2.3.0" << "Latest version: 2.3.0"
            << "An update is available. You are on 2.1.2, and 2.3.0 is ready to download as "
               "Norvellix-Setup-2.3.0.AppImage. No checksum asset was found for this release."
            << true;
        QTest::newRow("newer without installer")
            << 2 << "2.3.0" << "Latest version: 2.3.0"
            << "An update is available. You are on 2.1.2, and 2.3.0 is ready to download as installer. "
               "No checksum asset was found for this release."
            << true;
        QTest::newRow("capital V newer") << 0 << "V2.2" << "Latest version: V2.2"
                                         << "An update is available. You are on 2.1.2, and V2.2 is ready to "
                                            "download as Norvellix-Setup-V2.2.AppImage. Checksum asset detected: "
                                            "Norvellix-Setup-V2.2.AppImage.sha256."
                                         << true;
        QTest::newRow("same") << 0 << "2.1.2" << "Latest version: 2.1.2" << up_to_date << false;
        QTest::newRow("older") << 0 << "2.1.1" << "Latest version: 2.1.1" << up_to_date << false;
        QTest::newRow("fourth piece") << 0 << "2.1.2.9" << "Latest version: 2.1.2.9" << up_to_date << false;
        QTest::newRow("no version") << 0 << "" << "Latest version: Unknown" << up_to_date << false;
        QTest::newRow("failure") << 3 << "timed out" << "Latest version: Not checked yet"
                                 << "Update check failed: timed out" << false;
        QTest::newRow("failure without text") << 3 << "" << "Latest version: Not checked yet"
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
    }

    void failure_after_success_keeps_latest_label_and_drops_the_release()
    {
        Rig rig;
        rig.updater.release = FakeUpdater::release_of(QStringLiteral("2.3.0"));
        rig.view->check_for_updates();
        QVERIFY(rig.view->_pending_release_info);
        rig.updater.check_throws = true;
        rig.view->check_for_updates();
        QCOMPARE(rig.latest(), QStringLiteral("Latest version: 2.3.0"));
        QVERIFY(rig.status().startsWith(QStringLiteral("Update check failed: ")));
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
    }
};

NORVELLIX_TEST_CLASS(TestUpdatePanel)
#include "test_update_panel.moc"
