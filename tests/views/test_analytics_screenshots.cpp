#include "app/main_window.h"
#include "app/theme.h"
#include "config.h"
#include "core/database/usage_seed.h"
#include "platform/fake/fake_session_autostart.h"
#include "support/diag_capture.h"
#include "support/fake_dialogs.h"
#include "support/screenshot_child.h"
#include "support/test_main.h"
#include "views/analytics_view.h"
#include "views/view_factory.h"

#include <QApplication>
#include <QChartView>
#include <QComboBox>
#include <QImage>
#include <QMainWindow>
#include <QLabel>
#include <QVBoxLayout>
#include <QScrollArea>
#include <QTabWidget>
#include <QTest>

using namespace norvellix;
using namespace norvellix::test;

namespace {

struct DayRow {
    const char *time;
    const char *app;
    const char *title;
    int minutes;
    const char *flags = "";
};

// A typical day: editor mornings, chat at midday, browser afternoons, music evenings, games late.
const DayRow kDay[] = {
    { "07:40", "code", "main.cpp - VS Code", 50 },
    { "09:15", "code", "view.cpp - VS Code", 95 },
    { "10:55", "Idle", "System Idle", 15, "i" },
    { "12:10", "slack", "#team", 35 },
    { "13:05", "slack", "#design", 20 },
    { "15:20", "chrome", "Docs - Google Chrome", 70 },
    { "16:45", "Idle", "System Idle", 25, "i" },
    { "19:30", "spotify", "Evening mix", 45 },
    { "22:40", "steam", "Store", 40 },
};

// 35 days up to 2025-06-03 16:00 (the later rows of today are still to come), each day a little
// different, and a few focus sessions.
void seed_five_weeks(DbFixture &db)
{
    const QDate today(2025, 6, 3);
    QStringList rows;
    for (int ago = 34; ago >= 0; --ago) {
        const QDate day = today.addDays(-ago);
        const int percent = 55 + (ago * 37) % 60; // uneven days
        for (const DayRow &row : kDay) {
            if (ago == 0 && QString::fromLatin1(row.time) > QLatin1String("16:00"))
                continue;
            const int seconds = row.minutes * 60 * percent / 100;
            rows << day.toString(QStringLiteral("yyyy-MM-dd")) + QLatin1Char(' ') + QLatin1String(row.time) + u"|"_qs
                    + QLatin1String(row.app) + u"|"_qs + QLatin1String(row.title) + u"|"_qs
                    + QString::number(seconds) + u"|"_qs + QLatin1String(row.flags);
        }
    }
    seed_usage(db, rows);
    for (const char *start : { "2025-05-30 09:00:00", "2025-06-01 10:00:00", "2025-06-03 09:30:00" }) {
        FocusSessionRecord session;
        session.start_time = QString::fromLatin1(start);
        session.end_time = session.start_time;
        session.duration = 1500;
        session.session_mode = QStringLiteral("Deep Work");
        db.database().save_focus_session(session);
    }
}

// Saves the window as `name` and the whole scrolled page beside it ("<name>_page.png").
bool save_window_and_page(QWidget &window, AnalyticsView &view, const QString &name)
{
    return save_shot(window.grab().toImage(), name + u".png"_qs)
        && save_shot(view.findChild<QScrollArea *>()->widget()->grab().toImage(), name + u"_page.png"_qs);
}

} // namespace

// Runs inside a child of this test program that talks to a private X server (see
// TestAnalyticsScreenshots); does nothing in the ordinary offscreen run.
class TestAnalyticsScreenshotChild : public ScreenshotChildTest {
    Q_OBJECT

private Q_SLOTS:
    void analytics_tab_data() { add_theme_rows(); }
    void analytics_tab()
    {
        QFETCH(QString, theme);
        ScopedTimeZone zone(QStringLiteral("UTC0"));
        DbFixture db(true, QStringLiteral("2025-06-03 16:00:00"));
        DiagCapture quiet;
        seed_five_weeks(db);

        // As the application applies a theme before it builds a window.
        Config &cfg = db.config();
        apply_theme(cfg, theme);
        FakeDialogs dialogs;
        FakeSessionAutostart autostart;
        DefaultViewFactory views(db.database(), db.clock(), dialogs, autostart);
        QMainWindow host;
        auto *window = new MainWindow(views);
        QVERIFY(show_host(host, window));
        window->set_active_tab(QStringLiteral("analytics"));

        auto *view = qobject_cast<AnalyticsView *>(window->analytics_view);
        QVERIFY(view);
        QCOMPARE(window->tabs->currentWidget(), view);
        QTRY_VERIFY(view->last_chart_refresh());
        QVERIFY(view->hero_chip_3()->text().startsWith(u"Top App: VS Code"_qs));
        QTest::qWait(300);

        // The comparison draws its current bars in `primary`; the pie has more than one colour.
        const QImage comparison = view->weekly_panel()->grab().toImage();
        QVERIFY(count_color(comparison, QColor(cfg.COLORS["primary"])) > 500);
        auto *pie = qobject_cast<QChartView *>(view->breakdown_content()->itemAt(0)->widget());
        QVERIFY(pie);
        const QImage pie_image = pie->grab().toImage();
        int slice_colors = 0;
        for (const char *role : { "accent", "primary", "warning", "danger", "gray" })
            slice_colors += count_color(pie_image, QColor(cfg.COLORS[role])) > 100 ? 1 : 0;
        QVERIFY2(slice_colors > 1, qPrintable(QString::number(slice_colors)));

        QVERIFY(save_window_and_page(host, *view, QStringLiteral("analytics_%1").arg(theme)));
        if (theme != QLatin1String("dark"))
            return;
        const QList<std::pair<int, QString>> ranges { { 0, "analytics_today" }, { 2, "analytics_30_days" } };
        for (const auto &[index, name] : ranges) {
            view->range_combo()->setCurrentIndex(index);
            QTest::qWait(300);
            QVERIFY(save_window_and_page(host, *view, name));
        }
        QCOMPARE(view->selected_range_days(), 30);
    }
};

// Takes the screenshots in a child of this program on a private Xvfb.
NORVELLIX_SCREENSHOT_TESTS(TestAnalyticsScreenshots, TestAnalyticsScreenshotChild, "1280x800x24")

#include "test_analytics_screenshots.moc"
