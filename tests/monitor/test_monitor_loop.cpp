#include "core/identity/app_identity.h"
#include "core/monitor_store.h"
#include "monitor_rig.h"
#include "support/db_fixture.h"
#include "support/test_main.h"

#include <QMetaMethod>
#include <QSignalSpy>
#include <QTest>

#include <SQLiteCpp/Statement.h>

#include <functional>

using namespace norvellix;
using namespace norvellix::test;

namespace {

int count_lines_starting(const DiagCapture &diag, const QString &prefix)
{
    int count = 0;
    for (const QString &line : diag.lines())
        count += line.startsWith(prefix) ? 1 : 0;
    return count;
}

} // namespace

class TestMonitorLoop : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void new_worker_starts_empty()
    {
        MonitorRig rig;
        MonitorWorker &worker = *rig.worker;
        QVERIFY(!worker.running());
        QVERIFY(!worker.is_paused());
        QVERIFY(!worker.current_app().has_value());
        QVERIFY(!worker.last_switch_time().has_value());
        QVERIFY(!worker.is_idle());
        QVERIFY(!worker.idle_start_time().has_value());
        QCOMPARE(worker.current_day(), QDate(2025, 6, 3));
        const MonitorErrorStats errors = worker.get_error_report();
        QCOMPARE(errors.db_errors + errors.monitor_errors + errors.recovered_errors + errors.buffer_flushes
                + errors.failed_logs,
            0);
        QVERIFY(!errors.last_db_error.has_value());
        const MonitorPerformanceStats performance = worker.get_performance_stats();
        QCOMPARE(performance.loop_iterations, 0);
        QCOMPARE(performance.avg_loop_time, 0.0);
        QVERIFY(worker.system_stats_history().empty());
        const BufferInfo buffer = worker.get_buffer_info();
        QCOMPARE(buffer.current_size, 0);
        QCOMPARE(buffer.max_size, 10);
        QCOMPARE(buffer.flush_threshold, 5);
        QCOMPARE(buffer.min_duration, 2);

        QStringList signal_names;
        const QMetaObject *meta = worker.metaObject();
        for (int i = meta->methodOffset(); i < meta->methodCount(); ++i) {
            if (meta->method(i).methodType() == QMetaMethod::Signal)
                signal_names << QString::fromLatin1(meta->method(i).name());
        }
        QCOMPARE(signal_names,
            (QStringList { "activity_updated", "idle_started", "idle_ended", "system_stats_updated", "day_changed",
                "buffer_flushed", "error_occurred", "foreground_unseen_changed" }));
    }

    void configuration_check_data()
    {
        QTest::addColumn<double>("poll");
        QTest::addColumn<int>("idle");
        QTest::addColumn<double>("poll_after");
        QTest::addColumn<int>("idle_after");
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("both too small") << 0.05 << 3 << 0.1 << 5
                                        << QStringList { "Poll interval too small, using 0.1s",
                                               "Idle threshold too small, using 5s" };
        QTest::newRow("minimums stand") << 0.1 << 5 << 0.1 << 5 << QStringList {};
        QTest::newRow("defaults") << 1.0 << 300 << 1.0 << 300 << QStringList {};
    }
    void configuration_check()
    {
        QFETCH(double, poll);
        QFETCH(int, idle);
        QFETCH(double, poll_after);
        QFETCH(int, idle_after);
        QFETCH(QStringList, lines);
        MonitorRig rig;
        rig.config.POLL_INTERVAL = poll;
        rig.config.IDLE_THRESHOLD = idle;
        DiagCapture diag;
        MonitorWorker worker(make_fake_platform(rig.desktop, rig.load), rig.store, rig.clock);
        QCOMPARE(diag.lines(), lines);
        QCOMPARE(rig.config.POLL_INTERVAL.load(), poll_after);
        QCOMPARE(rig.config.IDLE_THRESHOLD.load(), idle_after);
    }

    void foreground_application_data()
    {
        QTest::addColumn<QString>("step"); // "none", "window", "throw" or "unavailable"
        QTest::addColumn<qint64>("pid");
        QTest::addColumn<QString>("process");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<QString>("error");
        QTest::newRow("no window") << "none" << qint64(0) << ""
                                   << "Unknown"
                                   << "";
        QTest::newRow("pid 0") << "window" << qint64(0) << "code"
                               << "Unknown"
                               << "";
        QTest::newRow("known process") << "window" << qint64(100) << "code"
                                       << "VS Code"
                                       << "";
        QTest::newRow("other process") << "window" << qint64(101) << "gimp"
                                       << "Gimp"
                                       << "";
        QTest::newRow("failure") << "throw" << qint64(0) << ""
                                 << "Unknown"
                                 << "get_foreground_app: scripted failure";
        QTest::newRow("no display") << "unavailable" << qint64(100) << "code"
                                    << "Unknown"
                                    << "";
    }
    // A window whose process cannot be read is named by its class; a name from the title alone
    // is short and clean, and never made while titles are redacted.
    void a_window_without_a_readable_process_data()
    {
        QTest::addColumn<QString>("window_class");
        QTest::addColumn<QString>("title");
        QTest::addColumn<bool>("redacted");
        QTest::addColumn<QString>("expected");
        const QString secret = QStringLiteral("Online Banking IBAN DE89");
        QTest::newRow("class") << "XTerm" << secret << false << "Xterm";
        QTest::newRow("class, redacted") << "XTerm" << secret << true << "Xterm";
        QTest::newRow("title") << "" << secret << false << "Online Banking Iban De89";
        QTest::newRow("title, redacted") << "" << secret << true << "Unknown";
        QTest::newRow("neither") << ""
                                 << "" << false << "Unknown";
        QTest::newRow("title with controls")
            << "" << QStringLiteral("Bank\u202Eing\uFFFD\u0007 Home") << false << "Banking Home";
    }
    void a_window_without_a_readable_process()
    {
        QFETCH(QString, window_class);
        QFETCH(QString, title);
        QFETCH(bool, redacted);
        QFETCH(QString, expected);
        MonitorRig rig;
        rig.desktop->script_windows({ FakeDesktop::Window { 200, QString(), title, 0, window_class } });
        if (redacted)
            rig.store->set_setting(QStringLiteral("privacy_redact_window_titles"), QStringLiteral("True"));
        QCOMPARE(rig.worker->get_foreground_app(), expected);
    }

    // A window with no process ID (a Wayland compositor that gives none, an X11 client without
    // _NET_WM_PID) is named by its application class, else "Unknown"; its title alone never names it.
    void a_window_without_a_process_id_data()
    {
        QTest::addColumn<QString>("window_class");
        QTest::addColumn<QString>("expected");
        QTest::newRow("application class") << "code"
                                           << "VS Code";
        QTest::newRow("other class") << "foot"
                                     << "Foot";
        QTest::newRow("no class") << ""
                                  << "Unknown";
    }
    void a_window_without_a_process_id()
    {
        QFETCH(QString, window_class);
        QFETCH(QString, expected);
        MonitorRig rig;
        rig.desktop->script_windows({ FakeDesktop::Window { 0, QString(), QStringLiteral("Online Banking"), 0,
            window_class } });
        QCOMPARE(rig.worker->get_foreground_app(), expected);
    }

    void a_name_from_a_long_title_is_cut()
    {
        MonitorRig rig;
        rig.desktop->script_windows({ FakeDesktop::Window { 200, QString(), QString(4096, QLatin1Char('w')), 0, {} } });
        const QString name = rig.worker->get_foreground_app();
        QCOMPARE(name.size(), AppIdentity::kMaxTitleNameLength);
    }

    void foreground_application()
    {
        QFETCH(QString, step);
        QFETCH(qint64, pid);
        QFETCH(QString, process);
        QFETCH(QString, expected);
        QFETCH(QString, error);
        MonitorRig rig;
        if (step == QLatin1String("none"))
            rig.desktop->show_no_window();
        else if (step == QLatin1String("throw"))
            rig.desktop->script_windows({ FakeDesktop::Throw {} });
        else
            rig.desktop->show_window(pid, process, QStringLiteral("main window"));
        if (step == QLatin1String("unavailable"))
            rig.desktop->set_available(false);
        DiagCapture diag;

        QCOMPARE(rig.worker->get_foreground_app(), expected);
        const MonitorErrorStats stats = rig.worker->get_error_report();
        if (error.isEmpty()) {
            QCOMPARE(stats.monitor_errors, 0);
            QVERIFY(rig.store->errors().empty());
            QVERIFY(diag.lines().isEmpty());
        } else {
            QCOMPARE(stats.monitor_errors, 1);
            QCOMPARE(stats.last_db_error, error);
            QCOMPARE(rig.store->errors().at(0), qMakePair(QStringLiteral("monitor_errors"), error));
        }
        if (step == QLatin1String("unavailable"))
            QCOMPARE(rig.desktop->foreground_calls(), 0);
    }

    void idle_seconds_data()
    {
        QTest::addColumn<QString>("step"); // "ms", "throw" or "unavailable"
        QTest::addColumn<qint64>("ms");
        QTest::addColumn<qint64>("expected");
        QTest::newRow("rounded down") << "ms" << qint64(4999) << qint64(4);
        QTest::newRow("whole") << "ms" << qint64(300000) << qint64(300);
        QTest::newRow("failure counts as active") << "throw" << qint64(0) << qint64(0);
        QTest::newRow("no idle facility") << "unavailable" << qint64(600000) << qint64(0);
    }
    void idle_seconds()
    {
        QFETCH(QString, step);
        QFETCH(qint64, ms);
        QFETCH(qint64, expected);
        MonitorRig rig;
        if (step == QLatin1String("throw"))
            rig.desktop->script_idle({ FakeDesktop::Throw { QStringLiteral("no screensaver extension") } });
        else
            rig.desktop->set_idle_ms(ms);
        if (step == QLatin1String("unavailable"))
            rig.desktop->set_available(false);

        QCOMPARE(rig.worker->get_idle_seconds(), expected);
        const MonitorErrorStats stats = rig.worker->get_error_report();
        QCOMPARE(stats.monitor_errors, step == QLatin1String("throw") ? 1 : 0);
        if (step == QLatin1String("throw"))
            QCOMPARE(stats.last_db_error, QStringLiteral("get_idle_seconds: no screensaver extension"));
        if (step == QLatin1String("unavailable"))
            QCOMPARE(rig.desktop->idle_calls(), 0);
    }

    void load_and_heartbeat_periods()
    {
        MonitorRig rig(QStringLiteral("2025-06-03 10:00:05"));
        DiagCapture diag;
        QSignalSpy stats(rig.worker.get(), &MonitorWorker::system_stats_updated);
        rig.begin(1);
        // Both are due on the first pass.
        QCOMPARE(stats.count(), 1);
        QCOMPARE(count_lines_starting(diag, QStringLiteral("Monitor active")), 1);
        rig.passes(30); // passes at 1 s .. 30 s
        QCOMPARE(stats.count(), 4);
        QCOMPARE(count_lines_starting(diag, QStringLiteral("Monitor active")), 2);
        // Every pass counts, not only the heartbeats.
        QCOMPARE(rig.worker->get_performance_stats().loop_iterations, 31);
    }

    void switch_writes_the_session_and_announces_the_new_one()
    {
        MonitorRig rig;
        QSignalSpy updates(rig.worker.get(), &MonitorWorker::activity_updated);
        rig.begin();
        const QDateTime opened_at = QDateTime::fromMSecsSinceEpoch(
            std::chrono::duration_cast<std::chrono::milliseconds>(rig.clock.now().time_since_epoch()).count());
        rig.open_session(QStringLiteral("code"));
        QCOMPARE(updates.count(), 1);
        const auto update = updates.at(0).at(0).value<ActivityUpdate>();
        QCOMPARE(update.app_name, QStringLiteral("VS Code"));
        QCOMPARE(update.timestamp, opened_at);
        QCOMPARE(update.timestamp.timeSpec(), Qt::LocalTime);
        QCOMPARE(update.is_idle, false);

        rig.passes(4);
        QCOMPARE(updates.count(), 1);
        QVERIFY(rig.store->rows().empty());

        rig.desktop->show_window(200, QStringLiteral("slack"));
        rig.passes(1);
        QCOMPARE(updates.count(), 2);
        QCOMPARE(updates.at(1).at(0).value<ActivityUpdate>().app_name, QStringLiteral("Slack"));
        const auto rows = rig.store->rows_of(QStringLiteral("VS Code"));
        QCOMPARE(rows.size(), size_t(1));
        QCOMPARE(rows[0].duration, 5);
    }

    void idle_edges()
    {
        MonitorRig rig;
        QSignalSpy updates(rig.worker.get(), &MonitorWorker::activity_updated);
        QSignalSpy idle_started(rig.worker.get(), &MonitorWorker::idle_started);
        QSignalSpy idle_ended(rig.worker.get(), &MonitorWorker::idle_ended);
        rig.begin();
        rig.open_session(QStringLiteral("code")); // at 0 s
        rig.worker->_add_to_app_buffer(QStringLiteral("Slack"), 2);
        rig.desktop->set_idle_ms(299999);
        rig.passes(9); // 1 s .. 9 s, one second short of the threshold
        QCOMPARE(idle_started.count(), 0);

        // Idle seconds equal to the threshold count as idle; the session runs up to here.
        rig.go_idle();
        const WallTime edge = rig.clock.now();
        rig.passes(1); // at 10 s
        QCOMPARE(idle_started.count(), 1);
        QVERIFY(rig.worker->is_idle());
        QVERIFY(!rig.worker->current_app().has_value());
        QVERIFY(rig.worker->idle_start_time() == edge);
        QCOMPARE(rig.store->rows_of(QStringLiteral("VS Code")).at(0).duration, 10);
        QCOMPARE(rig.store->call_count(Call::log_app_usage_batch), 1);
        QVERIFY(rig.worker->app_buffer().empty());

        rig.passes(4); // 11 s .. 14 s
        QCOMPARE(updates.count(), 1);

        // Back to the same application: the idle period is written and a new session opened.
        rig.go_active();
        rig.passes(1); // at 15 s
        QCOMPARE(idle_ended.count(), 1);
        const auto idle_rows = rig.store->rows_of(QStringLiteral("Idle"));
        QCOMPARE(idle_rows.size(), size_t(1));
        QCOMPARE(idle_rows[0].duration, 5);
        QCOMPARE(updates.count(), 2);
        QCOMPARE(updates.at(1).at(0).value<ActivityUpdate>().app_name, QStringLiteral("VS Code"));
        QVERIFY(!rig.worker->is_idle());
        QVERIFY(!rig.worker->idle_start_time().has_value());
    }

    void heartbeat_line_data()
    {
        QTest::addColumn<int>("written");
        QTest::addColumn<int>("buffered");
        QTest::addColumn<int>("db_errors");
        QTest::addColumn<QString>("line");
        QTest::newRow("quiet") << 0 << 0 << 0 << "Monitor active — Idle=False";
        // Writes that went through at once are no recovered errors.
        QTest::newRow("written and buffered") << 3 << 2 << 0 << "Monitor active — Idle=False | Buffer: 2";
        QTest::newRow("database errors") << 0 << 0 << 2 << "Monitor active — Idle=False | DB Errors: 2";
    }
    void heartbeat_line()
    {
        QFETCH(int, written);
        QFETCH(int, buffered);
        QFETCH(int, db_errors);
        QFETCH(QString, line);
        MonitorRig rig;
        for (int i = 0; i < written; ++i)
            rig.worker->_safe_log_app_usage(QStringLiteral("W"), std::nullopt, 40);
        for (int i = 0; i < buffered; ++i)
            rig.worker->_add_to_app_buffer(QStringLiteral("B"), 2);
        for (int i = 0; i < db_errors; ++i)
            rig.worker->_record_error(MonitorErrorKind::DbErrors, QStringLiteral("x"));
        DiagCapture diag;
        rig.begin(1);
        QCOMPARE(count_lines_starting(diag, QStringLiteral("Monitor active")), 1);
        QVERIFY2(diag.lines().contains(line), qPrintable(diag.lines().join('\n')));
        // The heartbeat empties the buffer.
        QVERIFY(rig.worker->app_buffer().empty());
        QCOMPARE(rig.store->call_count(Call::log_app_usage_batch), buffered > 0 ? 1 : 0);
        QVERIFY(!diag.contains(QStringLiteral("Recent errors: ")));
    }

    void heartbeat_prints_recent_errors()
    {
        MonitorRig rig;
        ErrorSummary summary;
        summary.insert(QStringLiteral("db_errors"), ErrorSummaryEntry { 2, 0, 0.0 });
        rig.store->set_error_summary(summary);
        DiagCapture diag;
        rig.begin(1);
        QVERIFY2(diag.lines().contains(QStringLiteral(
                     "Recent errors: {\"db_errors\": {\"total\": 2, \"recovered\": 0, \"recovery_rate\": 0.0}}")),
            qPrintable(diag.lines().join('\n')));
    }

    void system_stats_line_on_whole_minutes_data()
    {
        QTest::addColumn<QString>("start");
        QTest::addColumn<bool>("printed");
        QTest::newRow("whole minute") << "2025-06-03 10:00:00" << true;
        QTest::newRow("one second past") << "2025-06-03 10:00:01" << false;
    }
    void system_stats_line_on_whole_minutes()
    {
        QFETCH(QString, start);
        QFETCH(bool, printed);
        MonitorRig rig(start);
        DiagCapture diag;
        rig.begin(1);
        QCOMPARE(diag.lines().contains(QStringLiteral("System stats - CPU: 12.5%, Memory: 40.0%")), printed);
    }

    // A session cut by midnight is stored on the day it ran.
    void rollover_stamps_the_session_on_its_day()
    {
        MonitorRig rig(QStringLiteral("2025-06-03 23:58:00"));
        QSignalSpy updates(rig.worker.get(), &MonitorWorker::activity_updated);
        QSignalSpy days(rig.worker.get(), &MonitorWorker::day_changed);
        rig.begin();
        rig.open_session(QStringLiteral("code"));
        rig.passes(119); // the last pass before midnight at 23:59:59
        DiagCapture diag;
        rig.clock.set_local(QStringLiteral("2025-06-04 00:00:01"));
        rig.passes(1);

        const auto rows = rig.store->rows_of(QStringLiteral("VS Code"));
        QCOMPARE(rows.size(), size_t(1));
        QCOMPARE(rows[0].timestamp, QStringLiteral("2025-06-03 23:59:59.999999"));
        QCOMPARE(rows[0].duration, 121);
        QCOMPARE(days.count(), 1);
        QCOMPARE(days.at(0).at(0).toString(), QStringLiteral("2025-06-04"));
        QVERIFY(diag.lines().contains(QStringLiteral("Day rollover: 2025-06-03 -> 2025-06-04")));
        QCOMPARE(rig.worker->current_day(), QDate(2025, 6, 4));
        // The same pass opens a session in the new day.
        QCOMPARE(updates.count(), 2);
        QCOMPARE(rig.worker->current_app(), QStringLiteral("VS Code"));
        QVERIFY(rig.worker->last_switch_time() == local_time(QStringLiteral("2025-06-04 00:00:01")));
    }

    void rollover_flushes_the_buffer_with_its_stamps()
    {
        MonitorRig rig(QStringLiteral("2025-06-03 23:59:58"));
        rig.desktop->show_window(10, QStringLiteral("code"));
        rig.begin(1); // VS Code from 23:59:58; the heartbeat is behind us
        rig.worker->_add_to_app_buffer(QStringLiteral("Slack"), 2); // at 23:59:59
        rig.clock.set_local(QStringLiteral("2025-06-04 00:00:00"));
        rig.passes(1);

        // The earlier entry keeps its own time; the one cut by midnight carries the day's end.
        const auto batches = rig.store->batches();
        QCOMPARE(batches.size(), size_t(1));
        QCOMPARE(batches[0].size(), size_t(2));
        QCOMPARE(batches[0][0].app_name, QStringLiteral("Slack"));
        QCOMPARE(batches[0][0].timestamp, QStringLiteral("2025-06-03 23:59:59.000000"));
        QCOMPARE(batches[0][1].app_name, QStringLiteral("VS Code"));
        QCOMPARE(batches[0][1].duration, 2);
        QCOMPARE(batches[0][1].timestamp, QStringLiteral("2025-06-03 23:59:59.999999"));
    }

    void rollover_of_an_idle_user_starts_a_new_idle_period()
    {
        MonitorRig rig(QStringLiteral("2025-06-03 23:50:00"));
        QSignalSpy idle_started(rig.worker.get(), &MonitorWorker::idle_started);
        rig.begin();
        rig.go_idle();
        rig.passes(600); // the last pass before midnight at 23:59:59
        rig.clock.set_local(QStringLiteral("2025-06-04 00:00:01"));
        rig.passes(1);
        const auto rows = rig.store->rows_of(QStringLiteral("Idle"));
        QCOMPARE(rows.size(), size_t(1));
        QCOMPARE(rows[0].timestamp, QStringLiteral("2025-06-03 23:59:59.999999"));
        QCOMPARE(rows[0].duration, 601);
        QCOMPARE(idle_started.count(), 2);
        QVERIFY(rig.worker->idle_start_time() == local_time(QStringLiteral("2025-06-04 00:00:01")));
    }

    void clock_set_back_rolls_over_to_the_earlier_day()
    {
        MonitorRig rig(QStringLiteral("2025-06-04 00:00:30"));
        QSignalSpy days(rig.worker.get(), &MonitorWorker::day_changed);
        DiagCapture diag;
        rig.begin();
        rig.open_session(QStringLiteral("code"));
        rig.clock.set_local(QStringLiteral("2025-06-03 23:59:50"));
        rig.passes(1);
        QCOMPARE(days.count(), 1);
        QCOMPARE(days.at(0).at(0).toString(), QStringLiteral("2025-06-03"));
        QVERIFY(diag.lines().contains(QStringLiteral("Day rollover: 2025-06-04 -> 2025-06-03")));
        QCOMPARE(rig.worker->current_day(), QDate(2025, 6, 3));
    }

    void pause_and_resume()
    {
        MonitorRig rig;
        QSignalSpy updates(rig.worker.get(), &MonitorWorker::activity_updated);
        rig.begin();
        rig.open_session(QStringLiteral("code"));
        rig.passes(4);
        DiagCapture diag;
        rig.worker->pause();
        QVERIFY(rig.worker->is_paused());
        QCOMPARE(rig.store->rows_of(QStringLiteral("VS Code")).at(0).duration, 5);
        QVERIFY(!rig.worker->current_app().has_value());
        QCOMPARE(diag.lines(), QStringList { "Monitoring paused" });

        // Paused passes sleep one second, read nothing and stay out of the loop average.
        rig.config.POLL_INTERVAL = 0.5;
        const double average = rig.worker->get_performance_stats().avg_loop_time;
        const int reads = rig.desktop->foreground_calls();
        const WallTime before = rig.clock.now();
        rig.passes(3);
        QVERIFY(rig.clock.now() - before == micros(3));
        QCOMPARE(rig.worker->get_performance_stats().avg_loop_time, average);
        QCOMPARE(rig.desktop->foreground_calls(), reads);

        rig.worker->pause();
        QCOMPARE(diag.lines().size(), 1);
        rig.worker->resume();
        rig.worker->resume();
        QCOMPARE(diag.lines(), (QStringList { "Monitoring paused", "Monitoring resumed" }));
        QCOMPARE(updates.count(), 1);
        rig.passes(1);
        QCOMPARE(updates.count(), 2);
        QCOMPARE(rig.worker->current_app(), QStringLiteral("VS Code"));
    }

    void pause_while_idle_writes_the_idle_period()
    {
        MonitorRig rig;
        QSignalSpy idle_started(rig.worker.get(), &MonitorWorker::idle_started);
        rig.begin();
        rig.go_idle();
        rig.passes(3); // idle from 0 s, now 3 s
        rig.worker->pause();
        QCOMPARE(rig.store->rows_of(QStringLiteral("Idle")).at(0).duration, 3);
        QVERIFY(!rig.worker->is_idle());
        rig.passes(5);
        rig.worker->resume();
        rig.passes(1);
        QCOMPARE(idle_started.count(), 2);
        QCOMPARE(rig.store->rows_of(QStringLiteral("Idle")).size(), size_t(1));
    }

    void date_change_while_paused_rolls_over_after_resume()
    {
        MonitorRig rig(QStringLiteral("2025-06-03 23:59:00"));
        QSignalSpy days(rig.worker.get(), &MonitorWorker::day_changed);
        rig.begin(1);
        rig.worker->pause();
        rig.clock.set_local(QStringLiteral("2025-06-04 00:00:10"));
        rig.passes(3);
        QCOMPARE(days.count(), 0);
        rig.worker->resume();
        rig.passes(1);
        QCOMPARE(days.count(), 1);
    }

    void failing_pass_is_recorded_and_the_loop_goes_on()
    {
        MonitorRig rig;
        rig.store->queue_outcomes(Call::get_error_summary, { Outcome::raise(QStringLiteral("no such table")) });
        rig.begin(1);
        MonitorErrorStats stats = rig.worker->get_error_report();
        QCOMPARE(stats.monitor_errors, 1);
        QCOMPARE(stats.last_db_error, QStringLiteral("Main loop error: no such table"));
        QCOMPARE(rig.worker->get_performance_stats().avg_loop_time, 1.0);
        const int reads = rig.desktop->foreground_calls();
        rig.passes(1);
        QCOMPARE(rig.desktop->foreground_calls(), reads + 1);
    }

    void end_of_run_writes_everything_and_reports()
    {
        MonitorRig rig;
        rig.begin();
        rig.open_session(QStringLiteral("code"));
        rig.config.POLL_INTERVAL = 2.0;
        rig.passes(1); // the average becomes 0.9 * 1 + 0.1 * 2
        rig.worker->_add_to_app_buffer(QStringLiteral("Slack"), 2);
        rig.worker->request_stop();
        QVERIFY(!rig.worker->running());

        DiagCapture diag;
        rig.worker->finish_run();
        QCOMPARE(rig.store->rows_of(QStringLiteral("VS Code")).at(0).duration, 3);
        QCOMPARE(rig.store->rows_of(QStringLiteral("Slack")).size(), size_t(1));
        QStringList expected { "Final monitor stats:", "  - DB Errors: 0", "  - Monitor Errors: 0",
            "  - Recovered Errors: 0", "  - Buffer Flushes: 1", "  - Loop Iterations: 2", "  - Avg Loop Time: 1.100s" };
        const QStringList lines = diag.lines();
        QCOMPARE(lines.mid(lines.size() - expected.size()), expected);
    }

    void end_of_run_offers_the_cleanup()
    {
        MonitorRig rig;
        rig.begin(1);
        rig.clock.advance(86400);
        rig.worker->request_stop();
        rig.worker->finish_run();
        QCOMPARE(rig.store->cleanup_days().size(), size_t(1));
    }

    void unopenable_database_does_not_stop_the_loop()
    {
        ScopedTimeZone zone(QStringLiteral("XST-2"));
        DbFixture fixture(true, QStringLiteral("2025-06-03 10:00:00"));
        std::unique_ptr<Database> broken = fixture.unopenable_database();
        auto desktop = std::make_shared<FakeDesktop>();
        desktop->script_windows({ FakeDesktop::Window { 1, "code", "a", 0, {} },
            FakeDesktop::Window { 1, "code", "a", 0, {} }, FakeDesktop::Window { 1, "code", "a", 0, {} },
            FakeDesktop::Window { 2, "slack", "b", 0, {} }, FakeDesktop::Window { 2, "slack", "b", 0, {} },
            FakeDesktop::Window { 2, "slack", "b", 0, {} }, FakeDesktop::Window { 3, "gimp", "c", 0, {} } });
        MonitorWorker worker(make_fake_platform(desktop, std::make_shared<FakeSystemLoad>()),
            std::make_shared<DatabaseMonitorStore>(*broken), fixture.clock());
        DiagCapture diag;
        worker.begin_run();
        for (int i = 0; i < 40; ++i)
            worker.run_one_pass();
        const MonitorErrorStats middle = worker.get_error_report();
        QVERIFY(middle.db_errors >= 2);
        QVERIFY(middle.failed_logs >= 2);
        QVERIFY(middle.monitor_errors >= 1);
        QVERIFY(diag.contains(QStringLiteral("FAILED to log error: ")));
        for (int i = 0; i < 40; ++i)
            worker.run_one_pass();
        QVERIFY(worker.get_error_report().monitor_errors > middle.monitor_errors);
        QCOMPARE(worker.get_performance_stats().loop_iterations, 80);
        worker.request_stop();
        worker.finish_run();
        QVERIFY(diag.contains(QStringLiteral("Final monitor stats:")));
    }

    // One day of use recorded through the database itself.
    void scripted_day_against_database()
    {
        ScopedTimeZone zone(QStringLiteral("XST-2"));
        DbFixture fixture(true, QStringLiteral("2025-06-03 08:00:00"));
        TestClock &clock = fixture.clock();
        auto desktop = std::make_shared<FakeDesktop>();
        MonitorWorker worker(make_fake_platform(desktop, std::make_shared<FakeSystemLoad>()),
            std::make_shared<DatabaseMonitorStore>(fixture.database()), clock);
        DiagCapture diag;
        // Passes run a poll interval apart, within the bound past which time between passes is
        // not counted; the last one runs exactly at `local`, after `change` to the desktop.
        fixture.config().POLL_INTERVAL.store(100.0);
        const auto pass_at = [&](const char *local, const std::function<void()> &change = {}) {
            const WallTime target = local_time(QString::fromLatin1(local));
            while (clock.now() + micros(100) <= target)
                worker.run_one_pass();
            if (change)
                change();
            clock.set_wall(target);
            worker.run_one_pass();
        };

        worker.begin_run();
        desktop->show_window(10, QStringLiteral("code"));
        pass_at("2025-06-03 08:00:00");
        pass_at("2025-06-03 08:00:02",
            [&] { desktop->show_window(11, QStringLiteral("firefox")); }); // 2 s of VS Code: buffered
        pass_at("2025-06-03 08:00:05",
            [&] { desktop->show_window(10, QStringLiteral("code")); }); // 3 s of Firefox: written
        pass_at("2025-06-03 08:20:00"); // VS Code stored since 08:01:45; the buffer written after it
        pass_at("2025-06-03 08:30:05", [&] { desktop->set_idle_ms(300000); }); // idle: VS Code finished
        pass_at("2025-06-03 08:40:05", [&] {
            desktop->set_idle_ms(0);
            desktop->show_window(12, QStringLiteral("slack"));
        }); // active again: idle period written
        pass_at("2025-06-03 23:59:00");
        pass_at("2025-06-04 00:00:30"); // midnight: Slack cut on the day it ran
        clock.set_local(QStringLiteral("2025-06-04 00:10:30"));
        worker.request_stop();
        worker.finish_run();

        struct Row {
            QString timestamp;
            QString app_name;
            QString window_title;
            qint64 duration;
            int is_idle;
            int is_buffered;
        };
        const std::vector<Row> expected {
            { "2025-06-03 08:00:05.000000", "Mozilla Firefox", "", 3, 0, 0 },
            { "2025-06-03 08:30:05.000000", "VS Code", "", 1800, 0, 0 }, // stored first at 08:01:45
            { "2025-06-03 08:00:02.000000", "VS Code", "", 2, 0, 1 }, // flushed by the 08:01:45 heartbeat
            { "2025-06-03 08:40:05.000000", "Idle", "System Idle", 600, 1, 0 },
            { "2025-06-03 23:59:59.999999", "Slack", "", 55225, 0, 0 },
            { "2025-06-04 00:10:30.000000", "Slack", "", 600, 0, 0 },
        };
        Connection conn = fixture.connect();
        SQLite::Statement query(conn,
            "SELECT timestamp, app_name, window_title, duration, is_idle, is_buffered "
            "FROM app_usage ORDER BY id");
        size_t index = 0;
        while (query.executeStep()) {
            QVERIFY2(index < expected.size(), "more rows than expected");
            const Row &row = expected[index++];
            QCOMPARE(QString::fromStdString(query.getColumn(0).getString()), row.timestamp);
            QCOMPARE(QString::fromStdString(query.getColumn(1).getString()), row.app_name);
            QCOMPARE(QString::fromStdString(query.getColumn(2).getString()), row.window_title);
            QCOMPARE(qint64(query.getColumn(3).getInt64()), row.duration);
            QCOMPARE(query.getColumn(4).getInt(), row.is_idle);
            QCOMPARE(query.getColumn(5).getInt(), row.is_buffered);
        }
        QCOMPARE(index, expected.size());
        QCOMPARE(fixture.count(QStringLiteral("error_logs")), 0);
        QVERIFY(fixture.count(QStringLiteral("system_stats")) > 0);
        QVERIFY(fixture.database().get_setting(QStringLiteral("last_db_cleanup_at")).has_value());

        // The monitor's flush line follows the database's own.
        const QStringList lines = diag.lines();
        const qsizetype stored = lines.indexOf(QStringLiteral("Flushed 1 buffered records to database"));
        const qsizetype flushed = lines.indexOf(QStringLiteral("Flushed 1 aggregated sessions from buffer"));
        QVERIFY(stored >= 0);
        QVERIFY(flushed > stored);
    }
};

NORVELLIX_TEST_CLASS(TestMonitorLoop)

#include "test_monitor_loop.moc"
