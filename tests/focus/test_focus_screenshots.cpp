#include "focus_rig.h"
#include "platform/fake/fake_session_autostart.h"
#include "support/screenshot_child.h"
#include "support/test_main.h"

#include "app/main_window.h"
#include "app/theme.h"
#include "views/view_factory.h"

#include <QTabWidget>
#include <QTest>

using namespace norvellix;
using namespace norvellix::test;

namespace {

void seed_sessions(Database &database)
{
    struct Seed {
        const char *start;
        int duration;
        const char *goal;
        const char *mode;
        const char *apps;
    };
    const Seed seeds[] = {
        { "2025-06-01 10:00:00", 3600, "Plan the quarter", "Flow Block", "" },
        { "2025-06-02 14:00:00", 1500, "", "Quick Sprint", "Chat" },
        { "2025-06-03 08:30:00", 2700, "Review the pull requests", "Deep Work", "Arcade, Chat" },
        { "2025-06-03 11:00:00", 1500, "Answer the support queue", "Quick Sprint", "" },
        { "2025-06-03 13:30:00", 1500, "Outline the talk", "Quick Sprint", "Video (20 min cap)" },
    };
    for (const Seed &seed : seeds) {
        FocusSessionRecord record;
        record.start_time = QString::fromLatin1(seed.start);
        record.end_time = record.start_time;
        record.duration = seed.duration;
        record.session_goal = QString::fromLatin1(seed.goal);
        record.session_mode = QString::fromLatin1(seed.mode);
        record.apps_blocked = QString::fromLatin1(seed.apps);
        database.save_focus_session(record);
    }
}

} // namespace

// Runs inside a child of this test program that talks to a private X server (see
// TestFocusScreenshots); does nothing in the ordinary offscreen run.
class TestFocusScreenshotChild : public ScreenshotChildTest {
    Q_OBJECT

private Q_SLOTS:
    void running_deep_work_in_both_themes_data() { add_theme_rows(); }
    void running_deep_work_in_both_themes()
    {
        QFETCH(QString, theme);
        ScopedTimeZone zone(QStringLiteral("UTC0"));
        DbFixture db(true, QStringLiteral("2025-06-03 16:00:00"));
        seed_sessions(db.database());
        FakeAppLockFacade app_lock;
        app_lock.blocked_apps = QStringList { "Arcade", "Chat" };
        app_lock.limited_apps = LimitedApps { { "Video", 20 } };
        FakeDialogs dialogs;

        // As the application applies a theme.
        apply_theme(db.config(), theme);
        FakeSessionAutostart autostart;
        DefaultViewFactory views(db.database(), db.clock(), dialogs, autostart);
        MainWindow window(views, &app_lock);
        window.setStyleSheet(build_app_stylesheet(db.config().COLORS));
        window.resize(1280, 800);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        window.set_active_tab(QStringLiteral("focus"));
        auto *view = qobject_cast<FocusView *>(window.focus_view);
        QVERIFY(view);
        view->mode_combo()->setCurrentIndex(1);
        view->block_checkboxes[1].second->setChecked(true);
        view->block_checkboxes[2].second->setChecked(true);
        view->goal_input->setText(QStringLiteral("Finish the quarterly report draft"));
        view->start();
        for (int i = 0; i < 1350; ++i) {
            db.clock().advance(1);
            view->tick();
        }
        QCOMPARE(view->remaining(), 1350);
        QTest::qWait(300);

        const QImage dial = view->timer_display->grab().toImage();
        const auto g = ZephelTimerDisplay::geometry(view->timer_display->size());
        const QColor accent(db.config().COLORS.value(QStringLiteral("accent")));
        QCOMPARE(dial.pixelColor(g.cx + g.radius - 6, g.cy).name(), accent.name());
        QVERIFY(dial.pixelColor(g.cx - g.radius + 6, g.cy).name() != accent.name());

        QVERIFY(save_shot(window.grab().toImage(), QStringLiteral("focus_running_%1.png").arg(theme)));
        view->reset();
    }
};

// Takes the screenshots in a child of this program on a private Xvfb.
NORVELLIX_SCREENSHOT_TESTS(TestFocusScreenshots, TestFocusScreenshotChild, "1280x800x24")

#include "test_focus_screenshots.moc"
