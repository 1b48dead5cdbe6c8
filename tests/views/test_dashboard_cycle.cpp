#include "dashboard_fixture.h"

#include "support/diag_capture.h"
#include "support/temp_data_dir.h"
#include "support/test_main.h"
#include "views/dashboard_store.h"

#include <QTest>
#include <QTimer>

#include <chrono>
#include <stdexcept>

using namespace norvellix;
using namespace norvellix::test;

namespace {

const QStringList kSixReads { "get_today_usage", "get_focus_sessions_today", "get_productive_ratio_today",
    "get_trend_comparison", "get_top_apps_today", "get_most_productive_hour_today" };

// A day with something in every figure.
void script_full_day(FakeDashboardStore &store)
{
    store.today_usage = TodayUsage { 7000, 600, 3 };
    store.focus_sessions = FocusSessionsToday { 2, 1, 25 };
    store.productive_ratio = 0.5;
    store.trend.comparison = 12.4;
    store.trend.average = 3600.0;
    store.top_apps = { { QStringLiteral("Terminal"), 3000 }, { QStringLiteral("Discord"), 1200 } };
    store.best_hour = 9;
}

int stat_reads(const FakeDashboardStore &store)
{
    int reads = 0;
    for (const QString &read : kSixReads)
        reads += store.count(read);
    return reads;
}

// Fails the status chip's write, as any failure inside the slot would.
class FailingChipView final : public DashboardView {
public:
    using DashboardView::DashboardView;

protected:
    void _set_chip_text(QLabel *chip, const QString &text) override
    {
        if (chip == status_chip)
            throw std::runtime_error("chip gone");
        DashboardView::_set_chip_text(chip, text);
    }
};

} // namespace

// The refresh cycle: timers, gathering with failures, the live merge, the cards, the chart
// rule and the slots, over a scripted store and a virtual clock.
class TestDashboardCycle : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void construction_arms_the_timers_and_waits_for_the_first_load()
    {
        DashboardFixture f;
        script_full_day(*f.store);
        DashboardView &view = f.build();

        QVERIFY(!view._data_loaded);
        QVERIFY(!view.last_chart_refresh);
        QCOMPARE(stat_reads(*f.store), 0);
        for (QTimer *timer : { view.stats_timer, view.chart_timer }) {
            QCOMPARE(timer->parent(), &view);
            QVERIFY(timer->isActive());
            QVERIFY(!timer->isSingleShot());
        }
        QCOMPARE(view.stats_timer->interval(), 15000);
        QCOMPARE(view.chart_timer->interval(), 300000);
        QCOMPARE(card_texts(view),
            QStringList({ "0h 0m", "Active usage logged today", "0%", "Share of active time spent in productive apps",
                "0", "Completed intentional work blocks", "Stable", "Compared with your recent average" }));
        QCOMPARE(view.current_app_chip->text(), QStringLiteral("Current app: Waiting for activity"));
        QCOMPARE(view.status_chip->text(), QStringLiteral("Status: Active"));
        QCOMPARE(view.last_refresh_chip->text(), QStringLiteral("Updated: --"));

        QTest::qWait(500);
        QVERIFY(!view._data_loaded);
        QTRY_VERIFY_WITH_TIMEOUT(view._data_loaded, 2000);
        QCOMPARE(view.card_screen->lbl_value->text(), QStringLiteral("1h 56m"));
        QVERIFY(view.last_chart_refresh);
        QCOMPARE(f.store->trend_days, 7);
        QCOMPARE(f.store->top_apps_limit, 5);
        // The timers run on, whatever the first pass did.
        QVERIFY(view.stats_timer->isActive() && view.chart_timer->isActive());
    }

    void safe_call_returns_result_or_default_with_one_line()
    {
        DiagCapture diag;
        QCOMPARE(DashboardView::_safe_call([] { return 42; }, 0), 42);
        QVERIFY(diag.lines().isEmpty());
        QCOMPARE(DashboardView::_safe_call([]() -> int { throw DatabaseError("disk gone"); }, 7), 7);
        QCOMPARE(diag.lines(), QStringList { "Dashboard data error: disk gone" });
    }

    void a_failing_read_affects_only_its_figures_data()
    {
        QTest::addColumn<QString>("failing");
        QTest::addColumn<QStringList>("cards");
        QTest::addColumn<QStringList>("rows");
        const QString best = QStringLiteral("Mixed day with room to tighten focus. Best hour: 09:00.");
        const QString building = QStringLiteral("Still building today's usage picture.");
        const QString above = QStringLiteral("You are above your recent average screen load.");
        const QStringList rows { "1|Terminal|Deep work or maker time|50m",
            "2|Discord|Potential distraction source|20m" };
        QTest::newRow("none") << QString()
                              << QStringList { "1h 56m", building, "50%", best, "1", "25m logged across 2 sessions",
                                     "+12%", above }
                              << rows;
        QTest::newRow("today usage") << "get_today_usage"
                                     << QStringList { "0m", building, "50%", best, "1", "25m logged across 2 sessions",
                                            "+12%", above }
                                     << rows;
        QTest::newRow("focus sessions") << "get_focus_sessions_today"
                                        << QStringList { "1h 56m", building, "50%", best, "0",
                                               "0m logged across 0 sessions", "+12%", above }
                                        << rows;
        QTest::newRow("productive ratio")
            << "get_productive_ratio_today"
            << QStringList { "1h 56m", building, "0%", "Productive time is low right now. Best hour: 09:00.", "1",
                   "25m logged across 2 sessions", "+12%", above }
            << rows;
        QTest::newRow("trend") << "get_trend_comparison"
                               << QStringList { "1h 56m", building, "50%", best, "1", "25m logged across 2 sessions",
                                      "No history",
                                      "No earlier day holds usage yet, so there is nothing to compare today with." }
                               << rows;
        QTest::newRow("top apps")
            << "get_top_apps_today"
            << QStringList { "1h 56m", building, "50%", best, "1", "25m logged across 2 sessions", "+12%", above }
            << QStringList { "No app usage data yet. Keep Norvellix running and your top apps will appear here." };
        QTest::newRow("best hour") << "get_most_productive_hour_today"
                                   << QStringList { "1h 56m", building, "50%", "Mixed day with room to tighten focus.",
                                          "1", "25m logged across 2 sessions", "+12%", above }
                                   << rows;
    }
    void a_failing_read_affects_only_its_figures()
    {
        QFETCH(QString, failing);
        QFETCH(QStringList, cards);
        QFETCH(QStringList, rows);
        DashboardFixture f;
        script_full_day(*f.store);
        if (!failing.isEmpty())
            f.store->failures.insert(failing);
        DashboardView &view = f.build();
        f.store->calls.clear();
        DiagCapture diag;
        view.update_all_stats(false);
        QCOMPARE(card_texts(view), cards);
        QCOMPARE(top_rows(view), rows);
        if (failing.isEmpty())
            QVERIFY(diag.lines().isEmpty());
        else
            QCOMPARE(diag.lines(), QStringList { "Dashboard data error: scripted failure: " + failing });
        // No chart drawn by a pass yet, so this tick rebuilds them after gathering.
        QCOMPARE(f.store->calls, kSixReads + QStringList({ "get_weekly_usage_data", "get_app_category_distribution" }));
    }

    void every_read_failing_leaves_the_live_seconds()
    {
        DashboardFixture f;
        script_full_day(*f.store);
        for (const QString &read : kSixReads)
            f.store->failures.insert(read);
        DashboardView &view = f.build();
        f.attach_monitor(running_status(QStringLiteral("Terminal"), 500));
        DiagCapture diag;
        view.update_all_stats(false);
        QCOMPARE(card_texts(view),
            QStringList({ "8m", "Still building today's usage picture.", "0%", "Productive time is low right now.", "0",
                "0m logged across 0 sessions", "No history",
                "No earlier day holds usage yet, so there is nothing to compare today with." }));
        QCOMPARE(diag.lines().size(), 6);
        QCOMPARE(top_rows(view), QStringList { "1|Terminal|Deep work or maker time|8m" });
    }

    void monitor_state_decides_what_is_added_data()
    {
        QTest::addColumn<QString>("monitor");
        QTest::addColumn<QString>("screen");
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<QString>("app_chip");
        const QStringList stored { "1|Slack|Likely contributing to intentional work|10m",
            "2|Discord|Potential distraction source|5m" };
        QTest::newRow("absent") << "absent"
                                << "1h 56m" << stored << "Current app: Waiting for activity";
        QTest::newRow("stopped") << "stopped"
                                 << "1h 56m" << stored << "Current app: Waiting for activity";
        QTest::newRow("paused") << "paused"
                                << "1h 56m" << stored << "Current app: Waiting for activity";
        QTest::newRow("running") << "running"
                                 << "2h 3m"
                                 << QStringList { "1|Discord|Potential distraction source|11m",
                                        "2|Slack|Likely contributing to intentional work|10m" }
                                 << "Current app: Discord";
    }
    void monitor_state_decides_what_is_added()
    {
        QFETCH(QString, monitor);
        QFETCH(QString, screen);
        QFETCH(QStringList, rows);
        QFETCH(QString, app_chip);
        DashboardFixture f;
        f.store->today_usage.active_time = 7000;
        f.store->top_apps = { { QStringLiteral("Slack"), 600 }, { QStringLiteral("Discord"), 300 } };
        DashboardView &view = f.build();
        if (monitor == QLatin1String("running")) {
            MonitorStatus status = running_status(QStringLiteral("Discord"), 400);
            status.buffered_active_seconds = 5000; // waiting in the buffer: not added
            f.attach_monitor(status);
        } else if (monitor != QLatin1String("absent")) {
            MonitorStatus status;
            status.status = monitor;
            f.attach_monitor(status);
        }
        view.update_all_stats(false);
        QCOMPARE(view.card_screen->lbl_value->text(), screen);
        QCOMPARE(top_rows(view), rows);
        QCOMPARE(view.current_app_chip->text(), app_chip);
    }

    void live_merge_data()
    {
        QTest::addColumn<QStringList>("stored");
        QTest::addColumn<QString>("current");
        QTest::addColumn<qint64>("live");
        QTest::addColumn<QStringList>("expected");
        const QStringList five { "A:500", "B:400", "C:300", "D:200", "E:90" };
        QTest::newRow("adds to a stored app")
            << QStringList { "A:600", "B:300" } << "B" << qint64(400) << QStringList { "B:700", "A:600" };
        QTest::newRow("newcomer above the fifth")
            << five << "N" << qint64(91) << QStringList { "A:500", "B:400", "C:300", "D:200", "N:91" };
        QTest::newRow("newcomer equal to the fifth is cut") << five << "N" << qint64(90) << five;
        QTest::newRow("zero live seconds") << QStringList { "A:600" } << "N" << qint64(0) << QStringList { "A:600" };
        QTest::newRow("empty current app") << QStringList { "A:600" } << "" << qint64(50) << QStringList { "A:600" };
        QTest::newRow("equal totals keep stored order") << QStringList { "B:300", "A:300", "C:300" } << "" << qint64(0)
                                                        << QStringList { "B:300", "A:300", "C:300" };
        QTest::newRow("newcomer after an equal stored total")
            << QStringList { "A:300" } << "N" << qint64(300) << QStringList { "A:300", "N:300" };
        QTest::newRow("few stored: a newcomer always enters")
            << QStringList { "A:600", "B:500" } << "N" << qint64(1) << QStringList { "A:600", "B:500", "N:1" };
        QTest::newRow("names compare exactly")
            << QStringList { "Slack:100" } << "slack" << qint64(200) << QStringList { "slack:200", "Slack:100" };
    }
    void live_merge()
    {
        QFETCH(QStringList, stored);
        QFETCH(QString, current);
        QFETCH(qint64, live);
        QFETCH(QStringList, expected);
        std::vector<TopAppEntry> entries;
        for (const QString &item : stored) {
            const QStringList parts = item.split(QLatin1Char(':'));
            entries.push_back({ parts[0], parts[1].toLongLong() });
        }
        MonitorStatus status = running_status(current, live);
        QStringList merged;
        for (const TopAppEntry &entry : DashboardView::_merge_live_top_apps(entries, status))
            merged << entry.app_name + QLatin1Char(':') + QString::number(entry.total_duration);
        QCOMPARE(merged, expected);
    }

    void productivity_card_rounds_half_to_even_data()
    {
        QTest::addColumn<double>("ratio");
        QTest::addColumn<QString>("value");
        QTest::newRow("0.125") << 0.125 << "12%";
        QTest::newRow("0.375") << 0.375 << "38%";
        QTest::newRow("0.625") << 0.625 << "62%";
        QTest::newRow("0.875") << 0.875 << "88%";
        QTest::newRow("0.995") << 0.995 << "100%";
    }
    void productivity_card_rounds_half_to_even()
    {
        QFETCH(double, ratio);
        QFETCH(QString, value);
        DashboardFixture f;
        f.store->productive_ratio = ratio;
        DashboardView &view = f.build();
        view.update_all_stats(false);
        QCOMPARE(view.card_productivity->lbl_value->text(), value);
    }

    void one_focus_session_keeps_the_plural()
    {
        DashboardFixture f;
        f.store->focus_sessions = FocusSessionsToday { 1, 1, 25 };
        DashboardView &view = f.build();
        view.update_all_stats(false);
        QCOMPARE(view.card_focus->lbl_value->text(), QStringLiteral("1"));
        QCOMPARE(view.card_focus->lbl_desc->text(), QStringLiteral("25m logged across 1 sessions"));
    }

    void hero_texts()
    {
        DashboardFixture f(QStringLiteral("2025-06-03 09:05:07"));
        f.store->today_usage = TodayUsage { 7000, 600, 2 };
        DashboardView &view = f.build();
        f.attach_monitor(running_status(QStringLiteral("Terminal"), 500));
        view.update_all_stats(false);
        QCOMPARE(view.hero_body->text(),
            QStringLiteral("Today includes 2h 5m of active screen time and 10m idle time. The dashboard is tuned to "
                           "keep focus, balance, and drift visible."));
        QCOMPARE(view.current_app_chip->text(), QStringLiteral("Current app: Terminal"));
        QCOMPARE(view.status_chip->text(), QStringLiteral("Status: Active"));
        QCOMPARE(view.last_refresh_chip->text(), QStringLiteral("Updated: 09:05:07"));
        QCOMPARE(view.card_screen->lbl_value->text(), QStringLiteral("2h 5m"));
    }

    void hero_current_app_falls_back_data()
    {
        QTest::addColumn<QString>("monitor_app"); // "<none>": no current app
        QTest::addColumn<QString>("update_app"); // "<none>": no update received
        QTest::addColumn<QString>("chip");
        QTest::newRow("monitor wins") << "Terminal"
                                      << "Slack"
                                      << "Current app: Terminal";
        QTest::newRow("empty monitor app: last update") << ""
                                                        << "Slack"
                                                        << "Current app: Slack";
        QTest::newRow("no monitor app: last update") << "<none>"
                                                     << "Slack"
                                                     << "Current app: Slack";
        QTest::newRow("nothing yet") << "<none>"
                                     << "<none>"
                                     << "Current app: Waiting for activity";
        QTest::newRow("update with an empty name") << "<none>"
                                                   << ""
                                                   << "Current app: ";
    }
    void hero_current_app_falls_back()
    {
        QFETCH(QString, monitor_app);
        QFETCH(QString, update_app);
        QFETCH(QString, chip);
        DashboardFixture f;
        DashboardView &view = f.build();
        MonitorStatus status = running_status(monitor_app, 30);
        if (monitor_app == QLatin1String("<none>"))
            status.current_app.reset();
        f.attach_monitor(status);
        if (update_app != QLatin1String("<none>")) {
            ActivityUpdate update;
            update.app_name = update_app;
            view.update_activity_display(update);
        }
        view.update_all_stats(false);
        QCOMPARE(view.current_app_chip->text(), chip);
    }

    void a_throwing_status_read_ends_the_pass()
    {
        DashboardFixture f;
        script_full_day(*f.store);
        DashboardView &view = f.build();
        FakeActivityMonitor &monitor = f.attach_monitor(running_status(QStringLiteral("Terminal"), 10));
        monitor.status_fails = true;
        const QStringList before = card_texts(view);
        const QStringList rows_before = top_rows(view);
        DiagCapture diag;

        // The first load and a statistics tick both end quietly.
        QTest::qWait(1000);
        QVERIFY(QMetaObject::invokeMethod(view.stats_timer, "timeout"));
        QVERIFY(!view._data_loaded);
        QVERIFY(!view.last_chart_refresh);
        QCOMPARE(card_texts(view), before);
        QCOMPARE(top_rows(view), rows_before);
        QCOMPARE(view.last_refresh_chip->text(), QStringLiteral("Updated: --"));
        QVERIFY(diag.lines().isEmpty());
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, view.refresh());

        monitor.status_fails = false;
        view.refresh();
        QVERIFY(view._data_loaded);
        QCOMPARE(view.card_screen->lbl_value->text(), QStringLiteral("1h 56m"));
    }

    void chart_rule_follows_the_wall_clock()
    {
        DashboardFixture f;
        DashboardView &view = f.build();
        TestClock &clock = f.clock();

        view.refresh(); // forced: always rebuilds
        const WallTime first = clock.now();
        QCOMPARE(view.last_chart_refresh, std::optional<WallTime>(first));

        clock.advance(299.5);
        view.update_all_stats(false);
        QCOMPARE(view.last_chart_refresh, std::optional<WallTime>(first));

        clock.advance(0.5);
        view.update_all_stats(false);
        QCOMPARE(view.last_chart_refresh, std::optional<WallTime>(clock.now()));

        clock.advance(10);
        view.refresh();
        QCOMPARE(view.last_chart_refresh, std::optional<WallTime>(clock.now()));

        // The chart tick gathers no statistics.
        f.store->calls.clear();
        clock.advance(5);
        view._refresh_charts_only();
        QCOMPARE(view.last_chart_refresh, std::optional<WallTime>(clock.now()));
        QCOMPARE(stat_reads(*f.store), 0);

        // Clock set back an hour: statistics ticks stop rebuilding until a chart tick stamps anew.
        const WallTime stamped = clock.now();
        clock.set_wall(stamped - std::chrono::hours(1));
        clock.advance(400);
        view.update_all_stats(false);
        QCOMPARE(view.last_chart_refresh, std::optional<WallTime>(stamped));
        view._refresh_charts_only();
        const WallTime restamped = clock.now();
        QCOMPARE(view.last_chart_refresh, std::optional<WallTime>(restamped));
        clock.advance(300);
        view.update_all_stats(false);
        QCOMPARE(view.last_chart_refresh, std::optional<WallTime>(clock.now()));
    }

    void activity_slots_set_the_chips()
    {
        DashboardFixture f;
        DashboardView &view = f.build();
        view.update_all_stats(false);

        ActivityUpdate update;
        update.app_name = QStringLiteral("VS Code");
        view.update_activity_display(update);
        QCOMPARE(view.current_activity.app_name, std::optional<QString>("VS Code"));
        QCOMPARE(view.current_app_chip->text(), QStringLiteral("Current app: VS Code"));
        QCOMPARE(view.status_chip->text(), QStringLiteral("Status: Active"));

        view.on_idle_started();
        QCOMPARE(view.status_chip->text(), QStringLiteral("Status: Idle"));
        view.update_all_stats(false);
        view.refresh();
        QCOMPARE(view.status_chip->text(), QStringLiteral("Status: Idle"));

        view.on_idle_ended();
        QCOMPARE(view.status_chip->text(), QStringLiteral("Status: Active"));
        view.on_idle_started();
        view.update_activity_display(update); // is_idle false
        view.update_all_stats(false);
        QCOMPARE(view.status_chip->text(), QStringLiteral("Status: Active"));

        update.is_idle = true;
        view.update_activity_display(update);
        QCOMPARE(view.status_chip->text(), QStringLiteral("Status: Idle"));
    }

    // The monitor's state shows as soon as it changes, and a refresh reads the same state.
    void monitoring_state_shows_at_once_data()
    {
        QTest::addColumn<QStringList>("events"); // a state, "idle", or "refresh " and the status read
        QTest::addColumn<QString>("chip");
        QTest::newRow("paused") << QStringList { "paused" } << QStringLiteral("Status: Paused");
        QTest::newRow("resumed") << QStringList { "paused", "running" } << QStringLiteral("Status: Active");
        QTest::newRow("idle, then paused") << QStringList { "idle", "paused" } << QStringLiteral("Status: Paused");
        QTest::newRow("idle, paused, resumed")
            << QStringList { "idle", "paused", "running" } << QStringLiteral("Status: Active");
        QTest::newRow("stopped") << QStringList { "stopped" } << QStringLiteral("Status: Stopped");
        QTest::newRow("restarted") << QStringList { "stopped", "running" } << QStringLiteral("Status: Active");
        QTest::newRow("idle while running") << QStringList { "running", "idle" } << QStringLiteral("Status: Idle");
        QTest::newRow("a refresh reads a paused monitor")
            << QStringList { "refresh paused" } << QStringLiteral("Status: Paused");
        QTest::newRow("a refresh reads a resumed monitor")
            << QStringList { "paused", "refresh running" } << QStringLiteral("Status: Active");
    }
    void monitoring_state_shows_at_once()
    {
        QFETCH(QStringList, events);
        DashboardFixture f;
        DashboardView &view = f.build();
        view.update_all_stats(false);
        for (const QString &event : events) {
            if (event == QLatin1String("idle")) {
                view.on_idle_started();
            } else if (event.startsWith(QLatin1String("refresh "))) {
                MonitorStatus status;
                status.status = event.mid(8);
                f.attach_monitor(status);
                view.update_all_stats(false);
            } else {
                view.on_monitoring_state_changed(event);
            }
        }
        QTEST(view.status_chip->text(), "chip");
    }

    void failing_activity_display_reports_and_keeps_the_record()
    {
        DashboardFixture f;
        FailingChipView view(f.store, f.clock());
        DiagCapture diag;
        ActivityUpdate update;
        update.app_name = QStringLiteral("Slack");
        update.is_idle = true;
        view.update_activity_display(update);
        QCOMPARE(diag.lines(), QStringList { "Error updating activity display: chip gone" });
        QCOMPARE(view.current_activity.app_name, std::optional<QString>("Slack"));
        QCOMPARE(view.current_activity.is_idle, std::optional<bool>(true));
        QCOMPARE(view.current_app_chip->text(), QStringLiteral("Current app: Slack"));
    }

    void assistant_reply_before_and_after_the_first_pass()
    {
        DashboardFixture f;
        script_full_day(*f.store);
        DashboardView &view = f.build();
        const QString placeholder = QStringLiteral(
            "Assistant insights will appear here as soon as it starts responding to your activity and questions.");
        QVERIFY(label_texts(view.insights_content->parentWidget()).contains(placeholder));

        view.show_assistant_response(QStringLiteral("Take a break soon."));
        QCOMPARE(view.latest_assistant_response.text, QStringLiteral("Take a break soon."));
        QVERIFY(view.latest_assistant_response.structured_data.isEmpty());
        QCOMPARE(stat_reads(*f.store), 0);
        QVERIFY(feed_text(view) == placeholder);

        view.update_all_stats(false);
        QCOMPARE(feed_text(view), QStringLiteral("Take a break soon."));

        // Later replies redraw the wellbeing panel alone, from one fresh gathering.
        const QStringList cards = card_texts(view);
        const QStringList rows = top_rows(view);
        const QString updated = view.last_refresh_chip->text();
        const auto charts = view.last_chart_refresh;
        f.store->calls.clear();
        f.store->today_usage.active_time = 30000;
        f.store->top_apps = { { QStringLiteral("Steam"), 9000 } };
        f.store->productive_ratio = 0.1;
        f.clock().advance(400);
        view.show_assistant_response(QStringLiteral("  Second reply\n\n"), ReplyData { { "kind", "tip" } });
        QCOMPARE(f.store->calls, kSixReads);
        QCOMPARE(feed_text(view), QStringLiteral("Second reply"));
        QCOMPARE(view.latest_assistant_response.structured_data.value("kind").toString(), QStringLiteral("tip"));
        QVERIFY(label_texts(view.insights_content->itemAt(1)->widget()).first().contains("Steam"));
        QCOMPARE(card_texts(view), cards);
        QCOMPARE(top_rows(view), rows);
        QCOMPARE(view.last_refresh_chip->text(), updated);
        QCOMPARE(view.last_chart_refresh, charts);
    }

    void stored_day_reaches_the_cards()
    {
        ScopedTimeZone zone(QStringLiteral("XST-2"));
        DbFixture db(true, QStringLiteral("2025-06-03 16:00:00"));
        // Today: 2h of development, 40 min of social, 15 min idle; yesterday's rows stay out.
        db.insert_usage(
            QStringLiteral("2025-06-03 09:00:00.000000"), QStringLiteral("Terminal"), QStringLiteral("bash"), 7200);
        db.insert_usage(
            QStringLiteral("2025-06-03 11:30:00.000000"), QStringLiteral("Discord"), QStringLiteral("chat"), 2400);
        db.insert_usage(QStringLiteral("2025-06-03 12:00:00.000000"), QStringLiteral("Idle"),
            QStringLiteral("System Idle"), 900, true);
        db.insert_usage(
            QStringLiteral("2025-06-02 23:30:00.000000"), QStringLiteral("Steam"), QStringLiteral("game"), 5000);
        FocusSessionRecord session;
        session.start_time = QStringLiteral("2025-06-03 14:00:00");
        session.end_time = QStringLiteral("2025-06-03 14:25:00");
        session.duration = 1500;
        session.session_mode = QStringLiteral("Deep Work");
        {
            DiagCapture quiet;
            db.database().save_focus_session(session);
        }
        DashboardView view(std::make_shared<DatabaseDashboardStore>(db.database()), db.clock());
        DiagCapture diag;
        view.update_all_stats(false);
        const TrendComparison trend = db.database().get_trend_comparison(7);
        QStringList expected { "2h 40m", "Still building today's usage picture.", "75%",
            "Strong productive balance today. Best hour: 09:00.", "1", "25m logged across 1 sessions",
            DashboardView::_trend_value(trend.comparison), DashboardView::_trend_description(trend.comparison) };
        QCOMPARE(card_texts(view), expected);
        QCOMPARE(top_rows(view),
            QStringList({ "1|Terminal|Deep work or maker time|2h 0m", "2|Discord|Potential distraction source|40m" }));
        QVERIFY(!diag.contains(QStringLiteral("Dashboard data error")));
    }

private:
    static QString feed_text(const DashboardView &view)
    {
        // The assistant box is the last widget before the closing stretch.
        QLayout *content = view.insights_content;
        QWidget *box = content->itemAt(content->count() - 2)->widget();
        return box->findChildren<QLabel *>().last()->text();
    }
};

NORVELLIX_TEST_CLASS(TestDashboardCycle)

#include "test_dashboard_cycle.moc"
