#include "views/app_lock_view.h"

#include "app_lock_rig.h"
#include "core/app_lock_pin.h"
#include "fake_app_lock_prompts.h"
#include "support/fake_shell.h"
#include "support/test_main.h"

#include <QDir>
#include <QTest>

using namespace norvellix;
using namespace norvellix::test;

// Pictures of the tab in both themes with rules, a PIN and an event, for a person to look at
// (run it under an X server with QT_QPA_PLATFORM=xcb to see the real window system's drawing).
class TestAppLockScreenshots : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void tab_in_both_themes_data()
    {
        QTest::addColumn<QString>("theme");
        QTest::newRow("dark") << "dark";
        QTest::newRow("light") << "light";
    }
    void tab_in_both_themes()
    {
        QFETCH(QString, theme);
        AppLockRig rig;
        rig.fixture.config().set_theme(theme);
        AppLockSystem system(rig.platform(), rig.fixture.database(), rig.fixture.clock());
        QVERIFY(system.add_blocked_app(QStringLiteral("Discord")));
        QVERIFY(system.add_blocked_app(QStringLiteral("Steam")));
        QVERIFY(system.set_app_limit(QStringLiteral("Firefox"), 90));
        QVERIFY(system.set_app_limit(QStringLiteral("Slack"), 30));
        QVERIFY(rig.fixture.database().set_setting(settings::app_lock_pin_hash.key(),
                                                   app_lock_pin::make_stored_value(QStringLiteral("0123"), 2)));
        FakeAppLockPrompts prompts;
        AppLockView view(&system, rig.fixture.database(), prompts);
        view.setStyleSheet(QStringLiteral("AppLockView { background: %1; }").arg(rig.fixture.config().COLORS["panel_bg"]));
        view.setAttribute(Qt::WA_StyledBackground);
        view.resize(1100, 1000);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        emit system.app_blocked(QStringLiteral("Discord"), QStringLiteral("blocked"));
        QTest::qWait(50);
        const QString dir = QStringLiteral(NORVELLIX_SCREENSHOT_DIR);
        QVERIFY(QDir().mkpath(dir));
        const QString path = dir + QStringLiteral("/app_lock_") + theme + QStringLiteral(".png");
        QVERIFY(view.grab().save(path));
        qInfo("%s", qPrintable(path));
    }
};

NORVELLIX_TEST_CLASS(TestAppLockScreenshots)

#include "test_app_lock_screenshots.moc"
