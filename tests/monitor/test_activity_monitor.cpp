#include "monitor_rig.h"
#include "support/scoped_config.h"
#include "support/test_main.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QSet>
#include <QSignalSpy>
#include <QTest>

#include <algorithm>
#include <atomic>
#include <thread>

using namespace norvellix;
using namespace norvellix::test;

namespace {

// A facade on a real thread and the real clock, with a short poll interval.
struct LiveRig {
    LiveRig()
    {
        config.POLL_INTERVAL = 0.1;
        store = std::make_shared<FakeMonitorStore>(&clock);
        monitor = std::make_unique<ActivityMonitor>(make_fake_platform(desktop, load), store, clock);
    }

    TempDataDir dir;
    Config config { true, QString(), dir.path() + QStringLiteral("/app") };
    ScopedConfig registered { config };
    SystemClock clock;
    std::shared_ptr<FakeDesktop> desktop = std::make_shared<FakeDesktop>();
    std::shared_ptr<FakeSystemLoad> load = std::make_shared<FakeSystemLoad>();
    std::shared_ptr<FakeMonitorStore> store;
    std::unique_ptr<ActivityMonitor> monitor;
};

bool is_plain_status(const MonitorStatus &status)
{
    const MonitorStatus plain;
    return !status.is_idle && !status.current_app && status.current_session_seconds == 0
        && status.buffered_active_seconds == 0 && status.buffer_size == 0 && status.error_count == 0
        && status.status == plain.status;
}

} // namespace

class TestActivityMonitor : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void without_worker_everything_is_quiet()
    {
        LiveRig rig;
        DiagCapture diag;
        QVERIFY(is_plain_status(rig.monitor->get_current_status()));
        rig.monitor->stop();
        rig.monitor->pause();
        rig.monitor->resume();
        QVERIFY(diag.lines().isEmpty());
        QVERIFY(!rig.monitor->worker());
        QVERIFY(!rig.monitor->get_system_stats_summary().has_value());
        QVERIFY(!rig.monitor->get_error_report().has_value());
        QVERIFY(!rig.monitor->get_performance_stats().has_value());
        QVERIFY(!rig.monitor->get_buffer_info().has_value());
    }

    void live_status_data()
    {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<bool>("is_idle");
        QTest::addColumn<QString>("app"); // "" for none
        QTest::addColumn<qint64>("session");
        QTest::addColumn<qint64>("buffered");
        QTest::addColumn<int>("buffer_size");
        QTest::addColumn<qint64>("errors");
        QTest::newRow("right after a switch")
            << "switch 0" << false << "VS Code" << qint64(0) << qint64(0) << 0 << qint64(0);
        QTest::newRow("2.9 s into a session")
            << "switch 2.9" << false << "VS Code" << qint64(2) << qint64(0) << 0 << qint64(0);
        QTest::newRow("clock set back") << "switch -5" << false << "VS Code" << qint64(0) << qint64(0) << 0
                                        << qint64(0);
        QTest::newRow("idle") << "idle" << true << "" << qint64(0) << qint64(0) << 0 << qint64(0);
        QTest::newRow("buffer of app and idle retry")
            << "buffer" << false << "VS Code" << qint64(0) << qint64(2) << 2 << qint64(0);
        QTest::newRow("errors of both kinds")
            << "errors" << false << "VS Code" << qint64(0) << qint64(0) << 0 << qint64(3);
    }
    void live_status()
    {
        QFETCH(QString, setup);
        QFETCH(bool, is_idle);
        QFETCH(QString, app);
        QFETCH(qint64, session);
        QFETCH(qint64, buffered);
        QFETCH(int, buffer_size);
        QFETCH(qint64, errors);
        MonitorRig rig;
        rig.begin();
        if (setup == QLatin1String("idle"))
            rig.go_idle();
        rig.open_session(QStringLiteral("code"));
        if (setup.startsWith(QLatin1String("switch ")))
            rig.elapse_since_switch(setup.mid(7).toDouble());
        else
            rig.elapse_since_switch(0);
        if (setup == QLatin1String("buffer")) {
            rig.worker->_add_to_app_buffer(QStringLiteral("Slack"), 2);
            rig.worker->_add_to_recovery_buffer(QStringLiteral("Idle"), QStringLiteral("System Idle"), 40, true);
        }
        if (setup == QLatin1String("errors")) {
            rig.worker->_record_error(MonitorErrorKind::DbErrors, QStringLiteral("a"));
            rig.worker->_record_error(MonitorErrorKind::MonitorErrors, QStringLiteral("b"));
            rig.worker->_record_error(MonitorErrorKind::MonitorErrors, QStringLiteral("c"));
        }

        const MonitorStatus status = rig.worker->live_status();
        QCOMPARE(status.status, QStringLiteral("running"));
        QCOMPARE(status.is_idle, is_idle);
        QCOMPARE(status.current_app.value_or(QString()), app);
        QCOMPARE(status.current_session_seconds, session);
        QCOMPARE(status.buffered_active_seconds, buffered);
        QCOMPARE(status.buffer_size, buffer_size);
        QCOMPARE(status.error_count, errors);

        rig.worker->pause();
        const MonitorStatus paused = rig.worker->live_status();
        QCOMPARE(paused.status, QStringLiteral("paused"));
        QVERIFY(!paused.current_app.has_value());
        QCOMPARE(paused.buffer_size, 0);
        QCOMPARE(paused.error_count, 0);
    }

    void real_thread_records_and_reports_on_the_ui_thread()
    {
        LiveRig rig;
        std::vector<FakeDesktop::WindowStep> steps(25, FakeDesktop::Window { 10, "code", "main.cpp", 0, {} });
        steps.push_back(FakeDesktop::Window { 11, "slack", "general", 0, {} });
        rig.desktop->script_windows(steps);
        QSet<QThread *> threads;
        connect(rig.monitor.get(), &ActivityMonitor::activity_updated, this,
            [&](const ActivityUpdate &) { threads.insert(QThread::currentThread()); });
        QSignalSpy updates(rig.monitor.get(), &ActivityMonitor::activity_updated);
        DiagCapture diag;

        rig.monitor->start();
        QVERIFY(diag.lines().contains(QStringLiteral("Activity monitoring started")));
        QTRY_COMPARE_WITH_TIMEOUT(updates.count(), 2, 15000);
        QCOMPARE(threads, QSet<QThread *> { QThread::currentThread() });
        QCOMPARE(updates.at(0).at(0).value<ActivityUpdate>().app_name, QStringLiteral("VS Code"));
        QCOMPARE(updates.at(1).at(0).value<ActivityUpdate>().app_name, QStringLiteral("Slack"));

        const MonitorStatus status = rig.monitor->get_current_status();
        QCOMPARE(status.status, QStringLiteral("running"));
        QCOMPARE(status.current_app, QStringLiteral("Slack"));
        rig.monitor->pause();
        const MonitorStatus paused = rig.monitor->get_current_status();
        QCOMPARE(paused.status, QStringLiteral("paused"));
        QVERIFY(!paused.current_app.has_value());
        rig.monitor->resume();
        QCOMPARE(rig.monitor->get_current_status().status, QStringLiteral("running"));

        rig.monitor->stop();
        QVERIFY(diag.lines().contains(QStringLiteral("Activity monitoring stopped")));
        QVERIFY(!rig.monitor->worker());
        QCOMPARE(rig.monitor->get_current_status().status, QStringLiteral("stopped"));
        bool recorded = false;
        for (const auto &row : rig.store->rows())
            recorded = recorded || (row.app_name == QLatin1String("VS Code") && row.duration >= 2);
        QVERIFY(recorded);
    }

    // A write that waits on a busy database never holds up the status asked for on the
    // user-interface thread (the tray's tooltip and menu, the dashboard).
    void status_answers_while_a_write_stalls()
    {
        LiveRig rig;
        // A session long enough to be written directly, then a switch that closes it.
        std::vector<FakeDesktop::WindowStep> steps(35, FakeDesktop::Window { 10, "code", "main.cpp", 0, {} });
        steps.push_back(FakeDesktop::Window { 11, "slack", "general", 0, {} });
        rig.desktop->script_windows(steps);
        rig.store->queue_outcomes(Call::log_app_usage, { Outcome::block(2000) });
        DiagCapture diag;
        rig.monitor->start();
        QTRY_COMPARE_WITH_TIMEOUT(rig.store->call_count(Call::log_app_usage), 1, 15000);

        // The bound is generous: it tells a call that waited for the write (up to 2 s) from
        // one that did not, and says nothing about speed.
        qint64 slowest_ms = 0;
        for (int i = 0; i < 20; ++i) {
            QElapsedTimer timer;
            timer.start();
            const MonitorStatus status = rig.monitor->get_current_status();
            slowest_ms = std::max(slowest_ms, timer.elapsed());
            QCOMPARE(status.status, QStringLiteral("running"));
            // Until its row is written, the closed session still counts as the open one.
            QCOMPARE(status.current_app, QStringLiteral("VS Code"));
            QTest::qWait(40);
        }
        QVERIFY2(slowest_ms < 200, qPrintable(QStringLiteral("slowest call %1 ms").arg(slowest_ms)));
        // The calls came while the write was still waiting.
        QVERIFY(rig.store->rows_of(QStringLiteral("VS Code")).empty());

        QTRY_COMPARE_WITH_TIMEOUT(rig.store->rows_of(QStringLiteral("VS Code")).size(), size_t(1), 10000);
        QVERIFY(rig.store->rows_of(QStringLiteral("VS Code")).at(0).duration >= 3);
        QTRY_COMPARE_WITH_TIMEOUT(rig.monitor->get_current_status().current_app, QStringLiteral("Slack"), 10000);
        rig.monitor->stop();
        QCOMPARE(rig.store->rows_of(QStringLiteral("VS Code")).size(), size_t(1));
    }

    void stop_cuts_the_sleep_short()
    {
        LiveRig rig;
        rig.config.POLL_INTERVAL = 60.0;
        rig.desktop->show_window(100, QStringLiteral("code"));
        QSignalSpy updates(rig.monitor.get(), &ActivityMonitor::activity_updated);
        rig.monitor->start();
        QVERIFY(updates.wait(10000)); // the first pass is done or about to sleep a minute
        const std::shared_ptr<MonitorWorker> worker = rig.monitor->worker();
        rig.monitor->stop();
        // Had the sleep not been cut short, the bounded wait would have given up first.
        QVERIFY(worker->isFinished());
    }

    void start_while_running_and_restart()
    {
        LiveRig rig;
        rig.desktop->script_windows({ FakeDesktop::Throw {}, FakeDesktop::Window { 10, "code", "x", 0, {} } });
        QSignalSpy updates(rig.monitor.get(), &ActivityMonitor::activity_updated);
        DiagCapture diag;
        rig.monitor->start();
        const std::shared_ptr<MonitorWorker> first = rig.monitor->worker();
        rig.monitor->start();
        QCOMPARE(rig.monitor->worker(), first);
        QCOMPARE(diag.lines().count(QStringLiteral("Activity monitoring started")), 1);
        QTRY_VERIFY_WITH_TIMEOUT(updates.count() >= 1, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(first->get_error_report().monitor_errors >= 1, 10000);

        rig.monitor->stop();
        QVERIFY(first->isFinished());
        const int seen = updates.count();
        rig.monitor->start();
        const std::shared_ptr<MonitorWorker> second = rig.monitor->worker();
        QVERIFY(second && second != first);
        // A new worker starts from nothing; the facade's listeners stay connected.
        QTRY_VERIFY_WITH_TIMEOUT(updates.count() > seen, 10000);
        const MonitorErrorStats fresh = second->get_error_report();
        QCOMPARE(fresh.monitor_errors, 0);
        QVERIFY(!fresh.last_db_error.has_value());
        QCOMPARE(fresh.buffer_flushes, 0);
        QVERIFY(second->system_stats_history().size() <= 1);
    }

    // Each change of state is announced with the status the facade reports right after it;
    // calls that change nothing announce nothing.
    void state_changes_are_announced()
    {
        LiveRig rig;
        DiagCapture diag;
        QSignalSpy states(rig.monitor.get(), &ActivityMonitor::state_changed);
        QStringList reported;
        connect(rig.monitor.get(), &ActivityMonitor::state_changed, rig.monitor.get(),
            [&] { reported.append(rig.monitor->get_current_status().status); });
        rig.monitor->pause();
        rig.monitor->resume();
        rig.monitor->stop();
        QCOMPARE(states.count(), 0);

        rig.monitor->start();
        rig.monitor->start(); // already running
        rig.monitor->pause();
        rig.monitor->resume();
        rig.monitor->stop();
        QStringList announced;
        for (const QList<QVariant> &arguments : states)
            announced.append(arguments.value(0).toString());
        const QStringList expected { "running", "paused", "running", "stopped" };
        QCOMPARE(announced, expected);
        QCOMPARE(reported, expected);
    }

    void worker_that_ended_by_itself_reports_stopped()
    {
        LiveRig rig;
        rig.monitor->start();
        const std::shared_ptr<MonitorWorker> ended = rig.monitor->worker();
        QTRY_VERIFY_WITH_TIMEOUT(ended->get_performance_stats().avg_loop_time > 0.0, 10000);
        ended->request_stop();
        QVERIFY(ended->wait(10000));

        QCOMPARE(rig.monitor->worker(), ended);
        QVERIFY(is_plain_status(rig.monitor->get_current_status()));
        QVERIFY(!rig.monitor->get_system_stats_summary().has_value());
        QVERIFY(rig.monitor->get_error_report().has_value());
        QVERIFY(rig.monitor->get_performance_stats().has_value());
        QCOMPARE(rig.monitor->get_buffer_info()->max_size, 10);

        rig.monitor->start();
        QVERIFY(rig.monitor->worker() != ended);
        QCOMPARE(rig.monitor->get_current_status().status, QStringLiteral("running"));
    }

    void summary_answers_while_paused()
    {
        LiveRig rig;
        QSignalSpy samples(rig.monitor.get(), &ActivityMonitor::system_stats_updated);
        rig.monitor->start();
        QVERIFY(samples.wait(10000));
        rig.monitor->pause();
        const std::optional<LiveStatsSummary> summary = rig.monitor->get_system_stats_summary(30);
        QVERIFY(summary.has_value());
        QCOMPARE(summary->avg_cpu_percent, 12.5);
        rig.monitor->stop();
        QVERIFY(!rig.monitor->get_system_stats_summary(30).has_value());
    }

    // A worker stuck in a write outlives the stop's bounded wait and is deleted once it has
    // finished, while a new worker already runs.
    void stuck_worker_is_kept_until_it_finishes()
    {
        LiveRig rig;
        rig.store->queue_outcomes(Call::get_error_summary, { Outcome::block(5600) });
        rig.monitor->start();
        QTRY_COMPARE_WITH_TIMEOUT(rig.store->call_count(Call::get_error_summary), 1, 10000);
        QPointer<MonitorWorker> stuck = rig.monitor->worker().get();

        DiagCapture diag;
        rig.monitor->stop();
        QVERIFY(diag.lines().contains(QStringLiteral("Activity monitoring stopped")));
        QVERIFY(!rig.monitor->worker());
        QVERIFY(!stuck.isNull());
        QVERIFY(stuck->isRunning());

        rig.monitor->start();
        QVERIFY(rig.monitor->worker().get() != stuck.data());
        QCOMPARE(rig.monitor->get_current_status().status, QStringLiteral("running"));
        QTRY_VERIFY_WITH_TIMEOUT(stuck.isNull(), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(diag.contains(QStringLiteral("Final monitor stats:")), 10000);
        rig.monitor->stop();
    }

    void other_threads_can_read_pause_and_resume()
    {
        LiveRig rig;
        DiagCapture diag; // keeps the pause and resume lines quiet
        rig.desktop->show_window(10, QStringLiteral("code"));
        rig.monitor->start();
        std::atomic<int> iterations { 0 };
        std::atomic<int> odd_statuses { 0 };
        std::atomic<bool> done { false };
        std::thread caller([&] {
            while (!done.load()) {
                const MonitorStatus status = rig.monitor->get_current_status();
                if (status.status != QLatin1String("running") && status.status != QLatin1String("paused")
                    && status.status != QLatin1String("stopped"))
                    odd_statuses.fetch_add(1);
                rig.monitor->pause();
                rig.monitor->get_buffer_info();
                rig.monitor->get_error_report();
                rig.monitor->get_system_stats_summary(60);
                rig.monitor->resume();
                iterations.fetch_add(1);
            }
        });
        QTRY_VERIFY_WITH_TIMEOUT(iterations.load() > 200, 10000);
        // Stopping while the other thread still holds references to the worker.
        rig.monitor->stop();
        const int after_stop = iterations.load();
        QTRY_VERIFY_WITH_TIMEOUT(iterations.load() > after_stop + 50, 10000);
        done.store(true);
        caller.join();
        QCOMPARE(odd_statuses.load(), 0);
        QCOMPARE(rig.monitor->get_current_status().status, QStringLiteral("stopped"));
    }
};

NORVELLIX_TEST_CLASS(TestActivityMonitor)

#include "test_activity_monitor.moc"
