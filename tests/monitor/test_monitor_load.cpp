#include "core/database/settings_keys.h"
#include "monitor_rig.h"
#include "support/test_main.h"

#include <QSignalSpy>
#include <QTest>

using namespace norvellix;
using namespace norvellix::test;

namespace {

LoadReading reading_with(double cpu, double memory)
{
    LoadReading reading = FakeSystemLoad::sample_reading();
    reading.cpu_percent = cpu;
    reading.memory_percent = memory;
    return reading;
}

QString epoch_text(const WallTime &t)
{
    return QString::number(std::chrono::floor<std::chrono::seconds>(t).time_since_epoch().count());
}

} // namespace

class TestMonitorLoad : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void sample_carries_the_reading_data()
    {
        QTest::addColumn<bool>("disk");
        QTest::addColumn<bool>("network");
        QTest::newRow("complete") << true << true;
        QTest::newRow("no disk totals") << false << true;
        QTest::newRow("no network totals") << true << false;
    }
    void sample_carries_the_reading()
    {
        QFETCH(bool, disk);
        QFETCH(bool, network);
        MonitorRig rig;
        LoadReading reading = FakeSystemLoad::sample_reading();
        if (!disk)
            reading = FakeSystemLoad::without_disk(reading);
        if (!network)
            reading = FakeSystemLoad::without_network(reading);
        rig.load->script({ reading });

        const std::optional<SystemStatsSample> sample = rig.worker->get_system_stats();
        QVERIFY(sample.has_value());
        QCOMPARE(sample->timestamp, rig.clock.stamp_text());
        QCOMPARE(sample->cpu_percent, 12.5);
        QCOMPARE(sample->cpu_percent_per_core, (std::vector<double> { 10.0, 15.0 }));
        QCOMPARE(sample->memory_percent, 40.0);
        QCOMPARE(sample->memory_available_gb, 8.0);
        QCOMPARE(sample->process_count, 123);
        QCOMPARE(sample->disk_io.has_value(), disk);
        if (disk) {
            QCOMPARE(sample->disk_io->read_mb, 1024.0);
            QCOMPARE(sample->disk_io->write_mb, 512.0);
            QCOMPARE(sample->disk_io->read_count, 1000);
            QCOMPARE(sample->disk_io->write_count, 500);
        }
        QCOMPARE(sample->network_io.has_value(), network);
        if (network) {
            QCOMPARE(sample->network_io->sent_mb, 256.0);
            QCOMPARE(sample->network_io->received_mb, 1024.0);
            QCOMPARE(sample->network_io->packets_sent, 2000);
            QCOMPARE(sample->network_io->packets_received, 4000);
        }
        // Kept, stored, and no error for missing totals.
        QCOMPARE(rig.worker->system_stats_history().size(), size_t(1));
        QCOMPARE(rig.store->samples().size(), size_t(1));
        QCOMPARE(rig.store->samples()[0].disk_io.has_value(), disk);
        QCOMPARE(rig.worker->get_error_report().monitor_errors, 0);
    }

    void failed_reading_records_error_and_keeps_history()
    {
        MonitorRig rig;
        rig.worker->get_system_stats();
        rig.load->script({ FakeSystemLoad::Throw { QStringLiteral("/proc/stat unreadable") } });

        QVERIFY(!rig.worker->get_system_stats().has_value());
        QCOMPARE(rig.worker->system_stats_history().size(), size_t(1));
        const MonitorErrorStats stats = rig.worker->get_error_report();
        QCOMPARE(stats.monitor_errors, 1);
        QCOMPARE(stats.last_db_error, QStringLiteral("get_system_stats: /proc/stat unreadable"));
    }

    void failed_store_keeps_the_sample_in_history()
    {
        MonitorRig rig;
        rig.store->queue_outcomes(Call::log_system_stats, { Outcome::raise() });
        QVERIFY(!rig.worker->get_system_stats().has_value());
        QCOMPARE(rig.worker->system_stats_history().size(), size_t(1));
        QCOMPARE(rig.worker->get_error_report().last_db_error,
            QStringLiteral("get_system_stats: unable to open database file"));
    }

    void disabled_stats_are_kept_and_emitted_but_not_stored()
    {
        MonitorSettings settings;
        settings.system_stats_enabled = false;
        // A whole minute, where an enabled monitor prints its summary.
        MonitorRig rig(QStringLiteral("2025-06-03 10:00:00"), settings);
        DiagCapture diag;
        QSignalSpy updated(rig.worker.get(), &MonitorWorker::system_stats_updated);
        rig.begin(1);
        QCOMPARE(updated.count(), 1);
        QCOMPARE(rig.worker->system_stats_history().size(), size_t(1));
        QVERIFY(rig.store->samples().empty());
        QVERIFY(!diag.contains(QStringLiteral("System stats - CPU")));
    }

    void history_keeps_the_last_60_samples()
    {
        MonitorRig rig;
        const QString first_kept_after = rig.clock.stamp_text();
        for (int i = 0; i < 61; ++i) {
            rig.worker->get_system_stats();
            rig.clock.advance(10);
        }
        const auto history = rig.worker->system_stats_history();
        QCOMPARE(history.size(), size_t(60));
        QVERIFY(history.front().timestamp > first_kept_after);
    }

    void live_summary_data()
    {
        QTest::addColumn<int>("samples"); // taken 10 s apart, the last one now
        QTest::addColumn<double>("window");
        QTest::addColumn<int>("count"); // -1: no summary
        QTest::addColumn<double>("avg_cpu");
        QTest::addColumn<double>("max_cpu");
        // Loads 10, 20, 30, 40 for cpu and 50, 60, 70, 80 for memory.
        QTest::newRow("30 s window takes the sample exactly 30 s old") << 4 << 30.0 << 4 << 25.0 << 40.0;
        QTest::newRow("15 s window") << 4 << 15.0 << 2 << 35.0 << 40.0;
        QTest::newRow("one sample: max equals avg") << 4 << 5.0 << 1 << 40.0 << 40.0;
        QTest::newRow("empty history") << 0 << 30.0 << -1 << 0.0 << 0.0;
    }
    void live_summary()
    {
        QFETCH(int, samples);
        QFETCH(double, window);
        QFETCH(int, count);
        QFETCH(double, avg_cpu);
        QFETCH(double, max_cpu);
        MonitorRig rig;
        std::vector<FakeSystemLoad::Step> steps;
        for (int i = 1; i <= 4; ++i)
            steps.emplace_back(reading_with(10.0 * i, 40.0 + 10.0 * i));
        rig.load->script(steps);
        QString newest;
        for (int i = 0; i < samples; ++i) {
            if (i > 0)
                rig.clock.advance(10);
            newest = rig.worker->get_system_stats()->timestamp;
        }

        const std::optional<LiveStatsSummary> summary = rig.worker->get_system_stats_summary(window);
        if (count < 0) {
            QVERIFY(!summary.has_value());
            return;
        }
        QVERIFY(summary.has_value());
        QCOMPARE(summary->sample_count, count);
        QCOMPARE(summary->avg_cpu_percent, avg_cpu);
        QCOMPARE(summary->max_cpu_percent, max_cpu);
        QCOMPARE(summary->avg_memory_percent, avg_cpu + 40.0);
        QCOMPARE(summary->max_memory_percent, 80.0);
        QCOMPARE(summary->timestamp, newest);
    }

    void summary_of_stale_history_is_empty()
    {
        MonitorRig rig;
        rig.worker->get_system_stats();
        rig.clock.advance(30.5);
        QVERIFY(!rig.worker->get_system_stats_summary(30).has_value());
        QVERIFY(rig.worker->get_system_stats_summary(31).has_value());
    }

    void getters_return_copies()
    {
        MonitorRig rig;
        const MonitorErrorStats before = rig.worker->get_error_report();
        const BufferInfo buffer_before = rig.worker->get_buffer_info();
        rig.worker->_record_error(MonitorErrorKind::DbErrors, QStringLiteral("x"));
        rig.worker->_add_to_app_buffer(QStringLiteral("A"), 2);
        QCOMPARE(before.db_errors, 0);
        QVERIFY(!before.last_db_error.has_value());
        QCOMPARE(buffer_before.current_size, 0);
        QCOMPARE(rig.worker->get_buffer_info().current_size, 1);
    }

    void cleanup_runs_once_a_day_data()
    {
        QTest::addColumn<qint64>("removed");
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("nothing removed") << qint64(0) << QStringList { "Database info: 42 app usage records" };
        QTest::newRow("rows removed") << qint64(
            7) << QStringList { "Database cleanup removed 7 old records", "Database info: 42 app usage records" };
    }
    void cleanup_runs_once_a_day()
    {
        QFETCH(qint64, removed);
        QFETCH(QStringList, lines);
        MonitorRig rig;
        DatabaseInfo info;
        info.app_usage_count = 42;
        rig.store->set_database_info(info);
        rig.store->set_removed_count(removed);
        rig.begin();
        const WallTime started = rig.clock.now();

        rig.clock.set_wall(started + micros(86399));
        rig.worker->run_database_cleanup();
        QVERIFY(rig.store->cleanup_days().empty());

        DiagCapture diag;
        rig.clock.set_wall(started + micros(86400));
        rig.worker->run_database_cleanup();
        QCOMPARE(rig.store->cleanup_days(), std::vector<int> { 30 });
        QCOMPARE(diag.lines(), lines);
        QVERIFY(rig.worker->last_db_cleanup_time() == rig.clock.now());
        QCOMPARE(rig.store->setting(settings::last_db_cleanup_at.key()), epoch_text(rig.clock.now()));

        rig.clock.advance(3600);
        rig.worker->run_database_cleanup();
        QCOMPARE(rig.store->cleanup_days().size(), size_t(1));
    }

    void failing_cleanup_is_tried_every_pass()
    {
        MonitorRig rig;
        rig.begin();
        rig.store->queue_outcomes(Call::cleanup_old_data, { Outcome::raise(), Outcome::raise() });
        rig.clock.advance(86400);
        const WallTime before = rig.worker->last_db_cleanup_time();
        rig.worker->run_database_cleanup();
        rig.worker->run_database_cleanup();
        QVERIFY(rig.worker->last_db_cleanup_time() == before);
        MonitorErrorStats stats = rig.worker->get_error_report();
        QCOMPARE(stats.db_errors, 2);
        QCOMPARE(stats.last_db_error, QStringLiteral("Database cleanup failed: unable to open database file"));

        rig.worker->run_database_cleanup();
        QCOMPARE(rig.store->cleanup_days().size(), size_t(3));
        QCOMPARE(rig.worker->get_error_report().db_errors, 2);
        QVERIFY(rig.worker->last_db_cleanup_time() == rig.clock.now());
    }

    // A stop during the clean-up reaches it through the flag it checks between batches, and the
    // clean-up cut short is not recorded as done, so the next run finishes it.
    void a_stop_reaches_the_cleanup_and_leaves_it_due()
    {
        MonitorRig rig;
        rig.begin();
        const std::optional<QString> stored_before = rig.store->setting(settings::last_db_cleanup_at.key());
        const WallTime before = rig.worker->last_db_cleanup_time();
        bool stop_seen = false;
        rig.store->set_cleanup_hook([&rig, &stop_seen](const std::atomic<bool> *stop) {
            rig.worker->request_stop();
            stop_seen = stop && stop->load();
        });
        rig.clock.advance(86400);
        DiagCapture diag;
        rig.worker->run_database_cleanup();
        QVERIFY(stop_seen);
        QCOMPARE(rig.store->cleanup_days().size(), size_t(1));
        QVERIFY(rig.worker->last_db_cleanup_time() == before);
        QCOMPARE(rig.store->setting(settings::last_db_cleanup_at.key()), stored_before);
        QCOMPARE(rig.store->call_count(Call::get_database_info), 0);
    }

    // The time of the last clean-up is kept across restarts of the monitor.
    void cleanup_time_is_kept_across_restarts_data()
    {
        QTest::addColumn<QString>("stored"); // "-": absent
        QTest::addColumn<double>("stored_offset"); // seconds from now, for "epoch"
        QTest::addColumn<double>("next_cleanup_in"); // seconds from the start
        QTest::newRow("absent: a day from now") << "-" << 0.0 << 86400.0;
        QTest::newRow("unreadable: a day from now") << "yesterday" << 0.0 << 86400.0;
        QTest::newRow("23 h ago: in an hour") << "epoch" << -82800.0 << 3600.0;
        QTest::newRow("in the future: a day from now") << "epoch" << 18000.0 << 86400.0;
    }
    void cleanup_time_is_kept_across_restarts()
    {
        QFETCH(QString, stored);
        QFETCH(double, stored_offset);
        QFETCH(double, next_cleanup_in);
        MonitorRig rig;
        const QString key = settings::last_db_cleanup_at.key();
        const WallTime start = rig.clock.now();
        if (stored == QLatin1String("epoch"))
            rig.store->put_setting(key, epoch_text(start + micros(stored_offset)));
        else if (stored != QLatin1String("-"))
            rig.store->put_setting(key, stored);

        rig.worker->begin_run();
        if (stored != QLatin1String("epoch"))
            QCOMPARE(rig.store->setting(key), epoch_text(start));

        rig.clock.set_wall(start + micros(next_cleanup_in - 1));
        rig.worker->run_database_cleanup();
        QVERIFY(rig.store->cleanup_days().empty());
        rig.clock.set_wall(start + micros(next_cleanup_in));
        rig.worker->run_database_cleanup();
        QCOMPARE(rig.store->cleanup_days().size(), size_t(1));
    }
};

NORVELLIX_TEST_CLASS(TestMonitorLoad)

#include "test_monitor_load.moc"
