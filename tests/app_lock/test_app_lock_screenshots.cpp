#include "app_lock_rig.h"
#include "app_lock_view_helpers.h"
#include "platform/fake/fake_session_autostart.h"
#include "support/fake_dialogs.h"
#include "support/screenshot_child.h"
#include "support/test_main.h"

#include "app/main_window.h"
#include "app/theme.h"
#include "views/app_lock_dialogs.h"
#include "views/app_lock_view.h"
#include "views/view_factory.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QCompleter>
#include <QGuiApplication>
#include <QLineEdit>
#include <QScreen>
#include <QSpinBox>
#include <QTest>

using namespace norvellix;
using namespace norvellix::test;

namespace {

// A few apps seen today, most used first, for the dialog's suggestions.
void seed_usage(const DbFixture &fixture)
{
    const std::pair<const char *, int> apps[] = {
        { "code", 5400 }, { "firefox", 4200 }, { "discord", 2600 }, { "slack", 1900 }, { "steam", 1200 },
        { "spotify", 900 }, { "obsidian", 600 },
    };
    for (const auto &[name, seconds] : apps)
        fixture.insert_usage(QStringLiteral("2025-06-03 09:00:00.000000"), QString::fromLatin1(name), QStringLiteral("window"), seconds);
}

} // namespace

// Runs inside a child of this test program that talks to a private X server managed by openbox;
// does nothing in the ordinary offscreen run.
class TestAppLockScreenshotChild : public ScreenshotChildTest {
    Q_OBJECT

private Q_SLOTS:
    void tab_in_the_main_window_data() { add_theme_rows(); }
    void tab_in_the_main_window()
    {
        QFETCH(QString, theme);
        AppLockRig rig;
        seed_usage(rig.fixture);
        AppLockSystem system(rig.platform(), rig.fixture.database(), rig.fixture.clock());
        QVERIFY(system.add_blocked_app(QStringLiteral("Discord")));
        QVERIFY(system.add_blocked_app(QStringLiteral("Steam")));
        QVERIFY(system.set_app_limit(QStringLiteral("Firefox"), 90));
        QVERIFY(system.set_app_limit(QStringLiteral("Slack"), 30));
        store_pin(rig.fixture, QStringLiteral("0123"));
        system.start();

        // As the application applies a theme.
        apply_theme(rig.fixture.config(), theme);
        FakeDialogs dialogs;
        FakeSessionAutostart autostart;
        DefaultViewFactory views(rig.fixture.database(), rig.fixture.clock(), dialogs, autostart);
        MainWindow window(views, &system);
        window.setStyleSheet(build_app_stylesheet(rig.fixture.config().COLORS));
        window.resize(1280, 800);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.set_active_tab(QStringLiteral("app_lock"));
        auto *view = qobject_cast<AppLockView *>(window.app_lock_view);
        QVERIFY(view);
        QTRY_COMPARE(view->hero_chip_1()->text(), QStringLiteral("Worker: active"));
        emit system.app_blocked(QStringLiteral("Discord"), QStringLiteral("blocked"));
        QCOMPARE(view->metric_total()->value_label->text(), QStringLiteral("4"));
        QCOMPARE(view->security_body()->text(), QStringLiteral("A local PIN is active. Restriction removal now requires that PIN."));
        QTest::qWait(200);

        QVERIFY(save_shot(window.grab().toImage(), QStringLiteral("app_lock_%1.png").arg(theme)));

        if (theme == QLatin1String("dark")) {
            // The dialog as the tab opens it, over the window, its suggestions popped up.
            AppLockDialog dialog(rig.fixture.database().get_known_apps(25), view);
            dialog.restriction_value()->setValue(30);
            dialog.show();
            QVERIFY(QTest::qWaitForWindowExposed(&dialog));
            QComboBox *box = dialog.app_name_input();
            QCOMPARE(box->count(), 7);
            box->lineEdit()->setFocus();
            QTest::keyClicks(box->lineEdit(), QStringLiteral("co"));
            QTRY_VERIFY(box->completer()->popup()->isVisible());
            QTest::qWait(300);
            QRect area = dialog.frameGeometry().united(box->completer()->popup()->geometry()).adjusted(-24, -24, 24, 24);
            area = area.intersected(QGuiApplication::primaryScreen()->geometry());
            const QImage shot = QGuiApplication::primaryScreen()->grabWindow(0, area.x(), area.y(), area.width(), area.height()).toImage();
            QVERIFY(save_shot(shot, QStringLiteral("app_lock_add_dialog.png")));
            dialog.reject();
        }
        window.close();
        system.stop();
    }
};

// Takes the screenshots in a child of this program on a private Xvfb with openbox, which places
// the dialog over the window.
NORVELLIX_MANAGED_SCREENSHOT_TESTS(TestAppLockScreenshots, TestAppLockScreenshotChild, "1280x800x24")

#include "test_app_lock_screenshots.moc"
