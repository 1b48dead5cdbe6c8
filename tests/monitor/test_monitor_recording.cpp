#include "monitor_rig.h"
#include "support/test_main.h"

#include <QSignalSpy>
#include <QTest>

#include <atomic>
#include <functional>
#include <thread>

using namespace norvellix;
using namespace norvellix::test;

namespace {

// Runs `work` on a thread of its own, as the monitor's thread would.
class Background {
public:
    explicit Background(std::function<void()> work)
        : thread_([this, work = std::move(work)] {
            work();
            done_.store(true);
        })
    {
    }
    ~Background() { join(); }
    void join()
    {
        if (thread_.joinable())
            thread_.join();
    }
    bool done() const { return done_.load(); }

private:
    std::atomic<bool> done_ { false };
    std::thread thread_;
};

} // namespace

class TestMonitorRecording : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void closing_an_app_session_data()
    {
        QTest::addColumn<double>("seconds");
        QTest::addColumn<bool>("buffering");
        QTest::addColumn<QString>("outcome"); // "dropped", "buffered" or "written"
        QTest::addColumn<int>("stored_seconds");
        QTest::newRow("1.99 s dropped") << 1.99 << true << "dropped" << 0;
        QTest::newRow("2.0 s buffered") << 2.0 << true << "buffered" << 2;
        QTest::newRow("2.99 s buffered as 2") << 2.99 << true << "buffered" << 2;
        QTest::newRow("3 s written") << 3.0 << true << "written" << 3;
        QTest::newRow("2 s written without buffering") << 2.0 << false << "written" << 2;
    }
    void closing_an_app_session()
    {
        QFETCH(double, seconds);
        QFETCH(bool, buffering);
        QFETCH(QString, outcome);
        QFETCH(int, stored_seconds);
        MonitorSettings settings;
        settings.buffer_enabled = buffering;
        MonitorRig rig(QStringLiteral("2025-06-03 10:00:00"), settings);
        rig.begin();
        rig.open_session(QStringLiteral("code"));
        QCOMPARE(rig.worker->current_app(), QStringLiteral("VS Code"));

        rig.elapse_since_switch(seconds);
        const QString end_stamp = rig.clock.stamp_text();
        rig.worker->flush_active_app();

        const auto rows = rig.store->rows_of(QStringLiteral("VS Code"));
        const auto buffer = rig.worker->app_buffer();
        const MonitorErrorStats stats = rig.worker->get_error_report();
        if (outcome == QLatin1String("dropped")) {
            QVERIFY(rows.empty());
            QVERIFY(buffer.empty());
            QCOMPARE(stats.recovered_errors, 0);
        } else if (outcome == QLatin1String("buffered")) {
            QVERIFY(rows.empty());
            QCOMPARE(buffer.size(), size_t(1));
            QCOMPARE(buffer[0].app_name, QStringLiteral("VS Code"));
            QCOMPARE(buffer[0].duration, stored_seconds);
            QCOMPARE(buffer[0].is_recovery, false);
            QCOMPARE(format_local(buffer[0].timestamp, kStampFormat), end_stamp);
        } else {
            QCOMPARE(rows.size(), size_t(1));
            QCOMPARE(rows[0].duration, stored_seconds);
            QCOMPARE(rows[0].window_title, QString());
            QCOMPARE(rows[0].is_buffered, false);
            QCOMPARE(rows[0].is_idle, false);
            QCOMPARE(rows[0].timestamp, end_stamp);
            QVERIFY(buffer.empty());
            // A write that went through at once recovered nothing.
            QCOMPARE(stats.recovered_errors, 0);
        }
        // The session stays open; the loop starts the next one itself.
        QCOMPARE(rig.worker->current_app(), QStringLiteral("VS Code"));
    }

    // A time when nothing could be seen (a compositor restarting, a desktop that hides the window
    // in front) or no window was open, while the user went on typing, is no use of anything: the
    // session before it ends there, the one after starts when a window is seen again, and no
    // "Unknown" row is stored for the gap.
    void a_time_when_nothing_could_be_seen_is_no_use()
    {
        QFETCH(QString, gap);
        MonitorRig rig;
        rig.begin();
        rig.open_session(QStringLiteral("code"));
        rig.elapse_since_switch(5);
        const bool blind = gap == QLatin1String("hidden");
        if (blind)
            rig.desktop->set_unseen_reason(QStringLiteral("the extension is off"));
        if (gap == QLatin1String("gone"))
            rig.desktop->script_windows({ FakeDesktop::Throw {} });
        else
            rig.desktop->show_no_window();
        rig.desktop->set_idle_ms(0);
        rig.passes(4);
        QCOMPARE(rig.worker->current_app(), std::optional<QString>());
        QVERIFY(!rig.worker->is_idle());
        QCOMPARE(rig.worker->live_status().unseen_reason, blind ? QStringLiteral("the extension is off") : QString());
        rig.desktop->set_unseen_reason({});
        rig.open_session(QStringLiteral("code"));
        rig.elapse_since_switch(6);
        rig.worker->finish_run();
        QVERIFY(rig.store->rows_of(QStringLiteral("Unknown")).empty());
        const auto rows = rig.store->rows_of(QStringLiteral("VS Code"));
        QCOMPARE(rows.size(), std::size_t { 2 });
        QCOMPARE(rows[0].duration, std::int64_t { 5 });
        QCOMPARE(rows[1].duration, std::int64_t { 6 });
    }
    void a_time_when_nothing_could_be_seen_is_no_use_data()
    {
        QTest::addColumn<QString>("gap");
        QTest::newRow("compositor gone") << "gone";
        QTest::newRow("window in front hidden") << "hidden";
        QTest::newRow("no window open") << "none";
    }

    void no_open_session_writes_nothing()
    {
        MonitorRig rig;
        rig.clock.advance(60);
        rig.worker->flush_active_app();
        rig.worker->flush_idle();
        QCOMPARE(rig.store->call_count(Call::log_app_usage), 0);
        QVERIFY(rig.worker->app_buffer().empty());
    }

    void closing_an_idle_period_data()
    {
        QTest::addColumn<double>("seconds");
        QTest::addColumn<bool>("written");
        QTest::newRow("1 s dropped") << 1.0 << false;
        QTest::newRow("1.9 s dropped") << 1.9 << false;
        QTest::newRow("2 s written") << 2.0 << true;
    }
    void closing_an_idle_period()
    {
        QFETCH(double, seconds);
        QFETCH(bool, written);
        MonitorRig rig;
        rig.begin();
        rig.go_idle();
        rig.passes(1);
        QVERIFY(rig.worker->is_idle());

        rig.elapse_since_idle_start(seconds);
        rig.worker->flush_idle();

        QVERIFY(rig.worker->app_buffer().empty());
        const auto rows = rig.store->rows_of(QStringLiteral("Idle"));
        QCOMPARE(rows.size(), size_t(written ? 1 : 0));
        if (written) {
            QCOMPARE(rows[0].window_title, QStringLiteral("System Idle"));
            QCOMPARE(rows[0].duration, 2);
            QCOMPARE(rows[0].is_idle, true);
            QCOMPARE(rows[0].is_buffered, false);
        }
    }

    void fifth_buffered_session_flushes_aggregated_batch()
    {
        MonitorRig rig;
        DiagCapture diag;
        QSignalSpy flushed(rig.worker.get(), &MonitorWorker::buffer_flushed);
        const QStringList apps { "X", "Y", "X", "Z", "Y" };
        QStringList stamps;
        for (int i = 0; i < apps.size(); ++i) {
            if (i == 4)
                QCOMPARE(rig.store->call_count(Call::log_app_usage_batch), 0);
            stamps << rig.clock.stamp_text();
            rig.worker->_add_to_app_buffer(apps[i], 2);
            rig.clock.advance(3);
        }

        QCOMPARE(rig.store->call_count(Call::log_app_usage_batch), 1);
        const auto batch = rig.store->batches().at(0);
        QCOMPARE(batch.size(), size_t(3));
        const QStringList expected_apps { "X", "Y", "Z" };
        const QList<int> expected_totals { 4, 4, 2 };
        const QStringList expected_stamps { stamps[0], stamps[1], stamps[3] };
        for (size_t i = 0; i < batch.size(); ++i) {
            QCOMPARE(batch[i].app_name, expected_apps[int(i)]);
            QCOMPARE(batch[i].duration, expected_totals[int(i)]);
            QCOMPARE(batch[i].timestamp, expected_stamps[int(i)]);
            QCOMPARE(batch[i].is_idle, false);
            QVERIFY(!batch[i].window_title.has_value());
        }
        for (const auto &row : rig.store->rows()) {
            QCOMPARE(row.is_buffered, true);
            QCOMPARE(row.window_title, QString());
        }
        QCOMPARE(flushed.count(), 1);
        QCOMPARE(flushed.at(0).at(0).toInt(), 3);
        QVERIFY(diag.lines().contains(QStringLiteral("Flushed 3 aggregated sessions from buffer")));
        QCOMPARE(rig.worker->get_error_report().buffer_flushes, 1);
        QVERIFY(rig.worker->app_buffer().empty());
    }

    void failed_batch_keeps_raw_entries_and_flushes_again()
    {
        MonitorRig rig;
        QSignalSpy flushed(rig.worker.get(), &MonitorWorker::buffer_flushed);
        rig.store->queue_outcomes(Call::log_app_usage_batch, { Outcome::fail() });
        for (int i = 0; i < 5; ++i)
            rig.worker->_add_to_app_buffer(QStringLiteral("X"), 2);

        const auto kept = rig.worker->app_buffer();
        QCOMPARE(kept.size(), size_t(5)); // raw entries, not the aggregated record
        for (const auto &entry : kept) {
            QCOMPARE(entry.duration, 2);
            QCOMPARE(entry.is_recovery, false);
        }
        QCOMPARE(flushed.count(), 0);

        rig.worker->_add_to_app_buffer(QStringLiteral("X"), 2);
        QCOMPARE(rig.store->call_count(Call::log_app_usage_batch), 2);
        QCOMPARE(rig.store->rows().size(), size_t(1));
        QCOMPARE(rig.store->rows()[0].duration, 12);
        QVERIFY(rig.worker->app_buffer().empty());
        QCOMPARE(flushed.count(), 1);
    }

    void full_buffer_drops_its_oldest_entry()
    {
        MonitorRig rig;
        rig.store->set_outcome(Call::log_app_usage_batch, Outcome::fail());
        for (int i = 1; i <= 11; ++i)
            rig.worker->_add_to_app_buffer(QStringLiteral("A%1").arg(i), 2);
        const auto buffer = rig.worker->app_buffer();
        QCOMPARE(buffer.size(), size_t(10));
        QCOMPARE(buffer.front().app_name, QStringLiteral("A2"));
        QCOMPARE(buffer.back().app_name, QStringLiteral("A11"));
    }

    // A write that fails is kept for a retry, whether the database raised or returned false.
    void failed_direct_write_is_retried_data()
    {
        QTest::addColumn<bool>("raises");
        QTest::newRow("raises") << true;
        QTest::newRow("returns false") << false;
    }
    void failed_direct_write_is_retried()
    {
        QFETCH(bool, raises);
        MonitorRig rig;
        DiagCapture diag;
        QSignalSpy errors(rig.worker.get(), &MonitorWorker::error_occurred);
        rig.begin();
        rig.open_session(QStringLiteral("code"));
        rig.store->queue_outcomes(
            Call::log_app_usage, { raises ? Outcome::raise(QStringLiteral("disk I/O error")) : Outcome::fail() });
        rig.elapse_since_switch(5);
        rig.worker->flush_active_app();

        const MonitorErrorStats stats = rig.worker->get_error_report();
        QCOMPARE(stats.db_errors, 1);
        QCOMPARE(stats.failed_logs, 1);
        QCOMPARE(stats.recovered_errors, 0);
        QVERIFY(diag.lines().contains(QStringLiteral("Buffered failed log for recovery: VS Code (5s)")));
        if (raises) {
            QCOMPARE(stats.last_db_error, QStringLiteral("log_app_usage failed: disk I/O error"));
            QCOMPARE(errors.count(), 1);
            QCOMPARE(errors.at(0).at(0).value<MonitorErrorEvent>().type, QStringLiteral("db_errors"));
            QVERIFY(diag.lines().contains(QStringLiteral("db_errors: log_app_usage failed: disk I/O error")));
            QCOMPARE(rig.store->errors().size(), size_t(1));
            QCOMPARE(rig.store->errors()[0].first, QStringLiteral("db_errors"));
        } else {
            // The database recorded its own failure; nothing more is announced.
            QVERIFY(!stats.last_db_error.has_value());
            QCOMPARE(errors.count(), 0);
        }
        const auto buffer = rig.worker->app_buffer();
        QCOMPARE(buffer.size(), size_t(1));
        QCOMPARE(buffer[0].is_recovery, true);
        QCOMPARE(buffer[0].duration, 5);

        rig.clock.advance(20);
        const QString retry_stamp = rig.clock.stamp_text();
        rig.worker->_flush_app_buffer();
        const auto rows = rig.store->rows_of(QStringLiteral("VS Code"));
        QCOMPARE(rows.size(), size_t(1));
        QCOMPARE(rows[0].duration, 5);
        QCOMPARE(rows[0].is_buffered, true);
        QCOMPARE(rows[0].timestamp, retry_stamp);
        QCOMPARE(rig.store->call_count(Call::log_app_usage_batch), 0);
        QVERIFY(diag.lines().contains(QStringLiteral("Recovered 1 failed logs")));
        // The failed write written by the retry is the one recovered error.
        QCOMPARE(rig.worker->get_error_report().recovered_errors, 1);
        QVERIFY(rig.worker->app_buffer().empty());
    }

    void flush_never_writes_an_entry_twice()
    {
        MonitorRig rig;
        rig.worker->_add_to_recovery_buffer(QStringLiteral("Y"), std::nullopt, 7, false);
        rig.worker->_add_to_app_buffer(QStringLiteral("X"), 2);
        rig.worker->_add_to_app_buffer(QStringLiteral("X"), 2);
        rig.store->queue_outcomes(Call::log_app_usage, { Outcome::raise(QStringLiteral("database is locked")) });

        rig.worker->_flush_app_buffer();
        const MonitorErrorStats stats = rig.worker->get_error_report();
        QCOMPARE(stats.last_db_error, QStringLiteral("Buffer flush failed: database is locked"));
        QCOMPARE(stats.buffer_flushes, 0);
        QCOMPARE(rig.store->rows_of(QStringLiteral("X")).size(), size_t(1));
        const auto left = rig.worker->app_buffer();
        QCOMPARE(left.size(), size_t(1));
        QCOMPARE(left[0].app_name, QStringLiteral("Y"));

        rig.worker->_flush_app_buffer();
        QCOMPARE(rig.store->rows_of(QStringLiteral("X")).size(), size_t(1));
        QCOMPARE(rig.store->rows_of(QStringLiteral("Y")).size(), size_t(1));
        QCOMPARE(rig.store->call_count(Call::log_app_usage_batch), 1);
        QVERIFY(rig.worker->app_buffer().empty());
    }

    void batch_error_before_any_write_keeps_every_entry()
    {
        MonitorRig rig;
        rig.worker->_add_to_app_buffer(QStringLiteral("X"), 2);
        rig.worker->_add_to_recovery_buffer(QStringLiteral("Y"), std::nullopt, 7, false);
        rig.worker->_add_to_app_buffer(QStringLiteral("Z"), 2);
        rig.store->queue_outcomes(Call::log_app_usage_batch, { Outcome::raise() });
        rig.worker->_flush_app_buffer();
        const auto left = rig.worker->app_buffer();
        QCOMPARE(left.size(), size_t(3));
        QCOMPARE(left[0].app_name, QStringLiteral("X"));
        QCOMPARE(left[1].app_name, QStringLiteral("Y"));
        QCOMPARE(left[2].app_name, QStringLiteral("Z"));
        QCOMPARE(rig.worker->get_error_report().db_errors, 1);
    }

    // No call on the store is made under the lock the readers take: while any of them waits on
    // a busy database, every reader answers.
    void readers_answer_while_a_store_call_waits_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<int>("call");
        QTest::newRow("session written at a switch") << "switch" << int(Call::log_app_usage);
        QTest::newRow("open session written by a pause") << "pause" << int(Call::log_app_usage);
        QTest::newRow("short sessions flushed") << "flush" << int(Call::log_app_usage_batch);
        QTest::newRow("failed write retried") << "retry" << int(Call::log_app_usage);
        QTest::newRow("error stored") << "error" << int(Call::log_error);
        QTest::newRow("load sample stored") << "load" << int(Call::log_system_stats);
        QTest::newRow("heartbeat reads recent errors") << "heartbeat" << int(Call::get_error_summary);
        QTest::newRow("daily clean-up") << "cleanup" << int(Call::cleanup_old_data);
        QTest::newRow("clean-up time read at the start") << "start" << int(Call::get_setting);
    }
    void readers_answer_while_a_store_call_waits()
    {
        QFETCH(QString, action);
        QFETCH(int, call);
        MonitorRig rig;
        DiagCapture diag;
        MonitorWorker &worker = *rig.worker;
        std::function<void()> work = [&] { worker.run_one_pass(); };
        if (action != QLatin1String("start")) {
            rig.begin();
            rig.open_session(QStringLiteral("code"));
        }
        if (action == QLatin1String("switch")) {
            rig.elapse_since_switch(5);
            rig.desktop->show_window(200, QStringLiteral("slack"));
        } else if (action == QLatin1String("pause")) {
            rig.elapse_since_switch(5);
            work = [&] { worker.pause(); };
        } else if (action == QLatin1String("flush")) {
            worker._add_to_app_buffer(QStringLiteral("X"), 2);
            work = [&] { worker._flush_app_buffer(); };
        } else if (action == QLatin1String("retry")) {
            worker._add_to_recovery_buffer(QStringLiteral("Y"), std::nullopt, 7, false);
            work = [&] { worker._flush_app_buffer(); };
        } else if (action == QLatin1String("error")) {
            work = [&] { worker._record_error(MonitorErrorKind::MonitorErrors, QStringLiteral("x")); };
        } else if (action == QLatin1String("load")) {
            rig.clock.advance(10);
        } else if (action == QLatin1String("heartbeat")) {
            rig.clock.advance(30);
        } else if (action == QLatin1String("cleanup")) {
            rig.clock.advance(86400);
            work = [&] { worker.run_database_cleanup(); };
        } else if (action == QLatin1String("start")) {
            work = [&] { worker.begin_run(); };
        }
        rig.store->queue_outcomes(static_cast<Call>(call), { Outcome::hold() });

        Background background(work);
        QVERIFY(rig.store->wait_until_held());
        const MonitorStatus status = worker.live_status();
        QVERIFY(status.status == QLatin1String("running") || status.status == QLatin1String("paused"));
        worker.get_error_report();
        worker.get_performance_stats();
        worker.get_buffer_info();
        worker.get_system_stats_summary(60);
        worker.current_app();
        worker.last_switch_time();
        worker.is_idle();
        worker.idle_start_time();
        worker.current_day();
        worker.last_db_cleanup_time();
        worker.app_buffer();
        worker.system_stats_history();
        // Every reader answered while the call still waited.
        QVERIFY(rig.store->holding());
        QVERIFY(!background.done());
        rig.store->open_gate();
        background.join();
        QVERIFY(background.done());
    }

    // A pause that comes while a pass waits on its write goes after that pass: the session is
    // written once, and the flush of the pause finds a failed write already queued behind the
    // short sessions that came before it.
    void pause_during_a_waiting_write_follows_the_pass_data()
    {
        QTest::addColumn<bool>("write_fails");
        QTest::addColumn<QStringList>("apps"); // stored rows in order
        QTest::addColumn<QList<bool>>("buffered");
        QTest::newRow("write goes through") << false << QStringList { "VS Code", "X" } << QList<bool> { false, true };
        QTest::newRow("write fails") << true << QStringList { "X", "VS Code" } << QList<bool> { true, true };
    }
    void pause_during_a_waiting_write_follows_the_pass()
    {
        QFETCH(bool, write_fails);
        QFETCH(QStringList, apps);
        QFETCH(QList<bool>, buffered);
        MonitorRig rig;
        DiagCapture diag;
        rig.begin();
        rig.open_session(QStringLiteral("code"));
        rig.worker->_add_to_app_buffer(QStringLiteral("X"), 2);
        rig.elapse_since_switch(5);
        rig.desktop->show_window(200, QStringLiteral("slack"));
        rig.store->queue_outcomes(
            Call::log_app_usage, { Outcome::hold(write_fails ? Outcome::Kind::Throw : Outcome::Kind::Ok) });

        Background pass([&] { rig.worker->run_one_pass(); });
        QVERIFY(rig.store->wait_until_held());
        Background pause([&] { rig.worker->pause(); });
        // Time for a pause that did not wait to write the session a second time.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        QCOMPARE(rig.store->call_count(Call::log_app_usage), 1);
        QVERIFY(!pause.done());
        rig.store->open_gate();
        pass.join();
        pause.join();

        QVERIFY(rig.worker->is_paused());
        const auto rows = rig.store->rows();
        QStringList stored;
        QList<bool> stored_buffered;
        for (const auto &row : rows) {
            stored << row.app_name;
            stored_buffered << row.is_buffered;
        }
        QCOMPARE(stored, apps);
        QCOMPARE(stored_buffered, buffered);
        QCOMPARE(rig.store->rows_of(QStringLiteral("VS Code")).at(0).duration, 5);
        QVERIFY(rig.worker->app_buffer().empty());
        QCOMPARE(rig.worker->get_error_report().failed_logs, write_fails ? 1 : 0);
    }

    void recording_an_error_data()
    {
        QTest::addColumn<bool>("logging");
        QTest::addColumn<bool>("log_error_raises");
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("stored") << true << false << QStringList { "monitor_errors: get_idle_seconds: no display" };
        QTest::newRow("store unopenable") << true << true
                                          << QStringList { "FAILED to log error: unable to open database file",
                                                 "monitor_errors: get_idle_seconds: no display" };
        QTest::newRow("logging off") << false << false
                                     << QStringList { "monitor_errors: get_idle_seconds: no display" };
    }
    void recording_an_error()
    {
        QFETCH(bool, logging);
        QFETCH(bool, log_error_raises);
        QFETCH(QStringList, lines);
        MonitorSettings settings;
        settings.error_logging_enabled = logging;
        MonitorRig rig(QStringLiteral("2025-06-03 10:00:00"), settings);
        if (log_error_raises)
            rig.store->set_outcome(Call::log_error, Outcome::raise());
        DiagCapture diag;

        // At the signal the counter, the last error and the stored row are in place, and the
        // line is not written yet.
        bool checked = false;
        connect(rig.worker.get(), &MonitorWorker::error_occurred, this, [&](const MonitorErrorEvent &event) {
            checked = true;
            QCOMPARE(event.type, QStringLiteral("monitor_errors"));
            QCOMPARE(event.message, QStringLiteral("get_idle_seconds: no display"));
            QCOMPARE(event.timestamp.toMSecsSinceEpoch(),
                std::chrono::duration_cast<std::chrono::milliseconds>(rig.clock.now().time_since_epoch()).count());
            QCOMPARE(rig.worker->get_error_report().monitor_errors, 1);
            QCOMPARE(rig.store->errors().size(), size_t(logging && !log_error_raises ? 1 : 0));
            QCOMPARE(rig.store->call_count(Call::log_error), logging ? 1 : 0);
            QVERIFY(!diag.contains(QStringLiteral("monitor_errors:")));
        });
        rig.worker->_record_error(MonitorErrorKind::MonitorErrors, QStringLiteral("get_idle_seconds: no display"));

        QVERIFY(checked);
        QCOMPARE(diag.lines(), lines);
        const MonitorErrorStats stats = rig.worker->get_error_report();
        QCOMPARE(stats.monitor_errors, 1);
        QCOMPARE(stats.db_errors, 0);
        // A monitor error also becomes the last error.
        QCOMPARE(stats.last_db_error, QStringLiteral("get_idle_seconds: no display"));
    }

    void failed_write_with_unopenable_database_is_still_queued()
    {
        MonitorRig rig;
        rig.store->set_all_outcomes(Outcome::raise());
        rig.worker->_safe_log_app_usage(QStringLiteral("X"), std::nullopt, 9);
        const MonitorErrorStats stats = rig.worker->get_error_report();
        QCOMPARE(stats.db_errors, 1);
        QCOMPARE(stats.failed_logs, 1);
        QCOMPARE(rig.worker->app_buffer().size(), size_t(1));
    }

    void flushing_an_empty_buffer_changes_nothing()
    {
        MonitorRig rig;
        QSignalSpy flushed(rig.worker.get(), &MonitorWorker::buffer_flushed);
        rig.worker->_flush_app_buffer();
        QVERIFY(rig.store->calls().empty());
        QCOMPARE(rig.worker->get_error_report().buffer_flushes, 0);
        QCOMPARE(flushed.count(), 0);
    }
};

NORVELLIX_TEST_CLASS(TestMonitorRecording)

#include "test_monitor_recording.moc"
