#include "app/main_window.h"
#include "config.h"
#include "platform/fake/fake_session_autostart.h"
#include "support/fake_dialogs.h"
#include "support/db_fixture.h"
#include "support/diag_capture.h"
#include "support/screenshot_child.h"
#include "support/temp_data_dir.h"
#include "support/test_main.h"
#include "views/dashboard_view.h"
#include "views/format_duration.h"
#include "views/view_factory.h"

#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QMainWindow>
#include <QTabWidget>
#include <QTest>

using namespace norvellix;
using namespace norvellix::test;

namespace {

struct SeedRow {
    const char *time;
    const char *app;
    const char *title;
    int minutes;
    bool idle = false;
};

// One working day; earlier days repeat it with fewer minutes.
const SeedRow kDay[] = {
    { "08:10", "code", "main.cpp - VS Code", 95 },
    { "09:50", "Terminal", "build", 40 },
    { "10:35", "slack", "#team", 25 },
    { "11:05", "Idle", "System Idle", 20, true },
    { "11:30", "winword", "Report.docx", 35 },
    { "12:10", "chrome", "News - Google Chrome", 30 },
    { "12:45", "discord", "friends", 15 },
    { "13:05", "Idle", "System Idle", 30, true },
    { "13:40", "spotify", "Focus playlist", 20 },
    { "14:05", "steam", "Store", 12 },
    { "14:20", "Calculator", "Calculator", 6 },
    { "14:30", "code", "view.cpp - VS Code", 50 },
};

// A week of usage ending on 2025-06-03, with two focus sessions today; returns today's active
// seconds.
std::int64_t seed_week(DbFixture &db)
{
    const QDate today(2025, 6, 3);
    std::int64_t today_active = 0;
    for (int ago = 6; ago >= 0; --ago) {
        const QString date = today.addDays(-ago).toString(QStringLiteral("yyyy-MM-dd"));
        const int percent = 100 - ago * 11 + (ago % 2) * 15; // uneven days
        for (const SeedRow &row : kDay) {
            const std::int64_t seconds = std::int64_t(row.minutes) * 60 * percent / 100;
            db.insert_usage(date + QLatin1Char(' ') + QLatin1String(row.time) + QStringLiteral(":00.000000"),
                QString::fromLatin1(row.app), QString::fromLatin1(row.title), seconds, row.idle);
            if (ago == 0 && !row.idle)
                today_active += seconds;
        }
    }
    for (const char *start : { "2025-06-03 09:00:00", "2025-06-03 14:30:00" }) {
        FocusSessionRecord session;
        session.start_time = QString::fromLatin1(start);
        session.end_time = session.start_time;
        session.duration = 1500;
        session.session_mode = QStringLiteral("Deep Work");
        db.database().save_focus_session(session);
    }
    return today_active;
}

} // namespace

// Runs inside a child of this test program that talks to a private X server (see
// TestDashboardScreenshots); does nothing in the ordinary offscreen run.
class TestDashboardScreenshotChild : public ScreenshotChildTest {
    Q_OBJECT

private Q_SLOTS:
    void dashboard_in_both_themes_data() { add_theme_rows(); }
    void dashboard_in_both_themes()
    {
        QFETCH(QString, theme);
        ScopedTimeZone zone(QStringLiteral("XST-2"));
        DbFixture db(true, QStringLiteral("2025-06-03 16:00:00"));
        DiagCapture quiet;
        const std::int64_t today_active = seed_week(db);

        // Themed as the application does before it builds a window.
        Config &cfg = db.config();
        apply_theme(cfg, theme);
        FakeDialogs dialogs;
        FakeSessionAutostart autostart;
        DefaultViewFactory views(db.database(), db.clock(), dialogs, autostart);
        QMainWindow host;
        auto *window = new MainWindow(views);
        QVERIFY(show_host(host, window));
        QTest::qWait(2000);

        auto *dashboard = qobject_cast<DashboardView *>(window->dashboard_view);
        QVERIFY(dashboard);
        QCOMPARE(window->tabs->currentWidget(), dashboard);
        QCOMPARE(dashboard->stats_row->count(), 4);
        for (int i = 0; i < 4; ++i)
            QCOMPARE(dashboard->stats_row->itemAt(i)->widget(), dashboard->real_cards[i]);
        QCOMPARE(dashboard->card_screen->lbl_value->text(), format_duration(double(today_active)));

        const QImage shot = host.grab().toImage();
        QVERIFY(save_shot(shot, QStringLiteral("dashboard_%1.png").arg(theme)));
        const int page = count_color(shot, QColor(cfg.COLORS["dark"]));
        QVERIFY2(page > shot.width() * shot.height() / 20, qPrintable(QString::number(page)));
    }
};

// Takes the screenshots in a child of this program on a private Xvfb.
NORVELLIX_SCREENSHOT_TESTS(TestDashboardScreenshots, TestDashboardScreenshotChild, "1280x800x24")

#include "test_dashboard_screenshots.moc"
