#include "core/database/database.h"
#include "support/db_fixture.h"
#include "support/diag_capture.h"
#include "support/temp_data_dir.h"
#include "support/test_main.h"

#include <QTest>

using namespace norvellix;
using namespace norvellix::test;

namespace {

SystemStatsSample sample(const QString &timestamp, double cpu, double memory)
{
    SystemStatsSample s;
    s.timestamp = timestamp;
    s.cpu_percent = cpu;
    s.memory_percent = memory;
    return s;
}

} // namespace

class TestLoadErrorRecords : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void absent_or_empty_sample_opens_nothing()
    {
        DbFixture f(false);
        auto broken = f.unopenable_database();
        DiagCapture capture;
        broken->log_system_stats(std::nullopt);
        broken->log_system_stats(SystemStatsSample {});
        QVERIFY(capture.lines().isEmpty());
        QVERIFY_THROWS_EXCEPTION(DatabaseError, broken->log_system_stats(sample(u"x"_qs, 1, 2)));
    }

    void sample_without_disk_io_stores_nulls_there()
    {
        DbFixture f;
        SystemStatsSample s = sample(u"2025-03-01 10:00:00.123456"_qs, 12.5, 40.25);
        s.cpu_percent_per_core = { 10.0, 15.0 };
        s.memory_available_gb = 7.5;
        s.network_io = NetworkIoStats { 1.5, 2.5, 10, 20 };
        s.process_count = 321;
        f.database().log_system_stats(s);
        QCOMPARE(f.count(u"system_stats"_qs), 1);
        QCOMPARE(f.scalar(u"SELECT quote(timestamp) || ',' || cpu_percent || ',' || memory_percent || ',' || "
                          "memory_available_gb || ',' || quote(disk_read_mb) || ',' || quote(disk_write_mb) || ',' || "
                          "network_sent_mb || ',' || network_received_mb || ',' || process_count FROM system_stats"_qs)
                     .toString(),
            QStringLiteral("'2025-03-01 10:00:00.123456',12.5,40.25,7.5,NULL,NULL,1.5,2.5,321"));
    }

    void sample_with_only_some_figures()
    {
        DbFixture f;
        SystemStatsSample s;
        s.cpu_percent = 3.0;
        s.disk_io = DiskIoStats { 4.0, 5.0, 1, 2 };
        f.database().log_system_stats(s);
        QCOMPARE(f.scalar(u"SELECT quote(timestamp) || ',' || quote(memory_percent) || ',' || disk_read_mb || ',' || "
                          "disk_write_mb || ',' || quote(network_sent_mb) || ',' || quote(process_count) "
                          "FROM system_stats"_qs)
                     .toString(),
            QStringLiteral("NULL,NULL,4.0,5.0,NULL,NULL"));
    }

    void failing_sample_write_is_reported()
    {
        DbFixture f;
        f.add_abort_trigger(u"system_stats"_qs, u"INSERT"_qs);
        DiagCapture capture;
        f.database().log_system_stats(sample(u"x"_qs, 1, 2));
        QCOMPARE(capture.lines(), QStringList { u"Failed to log system stats: forced failure"_qs });
    }

    void error_record_takes_sqlites_utc_stamp()
    {
        ScopedTimeZone zone(u"XST-1"_qs);
        DbFixture f;
        f.database().log_error(u"monitor_errors"_qs, u"no window"_qs);
        QCOMPARE(f.scalar(u"SELECT error_type || '|' || error_message || '|' || quote(context) || '|' || recovered "
                          "FROM error_logs"_qs)
                     .toString(),
            QStringLiteral("monitor_errors|no window|''|0"));
        QCOMPARE(f.scalar(u"SELECT length(timestamp) FROM error_logs"_qs).toLongLong(), 19);
        QVERIFY(f.scalar(u"SELECT abs(strftime('%s', 'now') - strftime('%s', timestamp)) < 60 FROM error_logs"_qs)
                    .toLongLong());
        f.database().log_error(u"x"_qs, u"y"_qs, u"ctx"_qs, true);
        QCOMPARE(f.scalar(u"SELECT context || recovered FROM error_logs WHERE error_type = 'x'"_qs).toString(),
            QStringLiteral("ctx1"));
    }

    void failing_error_write_is_reported_not_thrown()
    {
        DbFixture f;
        f.add_abort_trigger(u"error_logs"_qs, u"INSERT"_qs);
        DiagCapture capture;
        f.database().log_error(u"monitor_errors"_qs, u"m"_qs);
        QCOMPARE(capture.lines(), QStringList { u"FAILED to log error: forced failure"_qs });
        QCOMPARE(f.count(u"error_logs"_qs), 0);
    }

    void opening_failure_reaches_the_caller()
    {
        DbFixture f(false);
        auto broken = f.unopenable_database();
        QVERIFY_THROWS_EXCEPTION(DatabaseError, broken->log_error(u"a"_qs, u"b"_qs));
        QVERIFY_THROWS_EXCEPTION(DatabaseError, broken->get_error_summary());
        QVERIFY_THROWS_EXCEPTION(DatabaseError, broken->get_system_stats_summary());
        QVERIFY_THROWS_EXCEPTION(DatabaseError, broken->get_resource_usage_trend());
    }

    void error_summary_counts_the_last_hours_in_utc()
    {
        // The local zone is east of UTC; SQLite's stamps and window are both UTC.
        ScopedTimeZone zone(u"XST-1"_qs);
        DbFixture f(true, u"2025-03-01 23:30:00"_qs);
        f.database().log_error(u"db_errors"_qs, u"a"_qs);
        f.database().log_error(u"db_errors"_qs, u"b"_qs);
        f.database().log_error(u"db_errors"_qs, u"c"_qs, u""_qs, true);
        f.database().log_error(u"monitor_errors"_qs, u"d"_qs);
        f.exec(u"INSERT INTO error_logs (timestamp, error_type, error_message) "
               "VALUES (datetime('now', '-2 hours'), 'monitor_errors', 'old')"_qs);

        const ErrorSummary hour = f.database().get_error_summary(1);
        QCOMPARE(hour.size(), 2);
        QCOMPARE(hour.value(u"db_errors"_qs).total, 3);
        QCOMPARE(hour.value(u"db_errors"_qs).recovered, 1);
        QCOMPARE(hour.value(u"db_errors"_qs).recovery_rate, 1.0 / 3.0 * 100.0);
        QVERIFY(qAbs(hour.value(u"db_errors"_qs).recovery_rate - 33.333333333333) < 1e-9);
        QCOMPARE(hour.value(u"monitor_errors"_qs).total, 1);
        QCOMPARE(hour.value(u"monitor_errors"_qs).recovery_rate, 0.0);

        const ErrorSummary day = f.database().get_error_summary();
        QCOMPARE(day.value(u"monitor_errors"_qs).total, 2);
        QCOMPARE(f.database().get_error_summary(1.5).value(u"monitor_errors"_qs).total, 1);
    }

    void error_summary_of_an_empty_window_is_empty()
    {
        DbFixture f;
        f.exec(u"INSERT INTO error_logs (timestamp, error_type, error_message) "
               "VALUES (datetime('now', '-3 hours'), 'monitor_errors', 'old')"_qs);
        QVERIFY(f.database().get_error_summary(1).isEmpty());
    }

    void error_summary_failure_gives_an_empty_map()
    {
        DbFixture f;
        f.exec(u"DROP TABLE error_logs"_qs);
        DiagCapture capture;
        QVERIFY(f.database().get_error_summary().isEmpty());
        QVERIFY(capture.lines().value(0).startsWith(u"Error getting error summary: no such table"_qs));
    }

    void stats_summary_window_is_local_data()
    {
        QTest::addColumn<QString>("tz");
        QTest::newRow("+60") << "XST-1";
        QTest::newRow("-210") << "XST3:30";
    }
    void stats_summary_window_is_local()
    {
        QFETCH(QString, tz);
        ScopedTimeZone zone(tz);
        DbFixture f(true, u"2025-06-01 12:00:00"_qs);
        SystemStatsSample recent = sample(u"2025-06-01 11:01:00.000000"_qs, 10.0, 40.0);
        recent.process_count = 200;
        f.database().log_system_stats(recent);
        f.database().log_system_stats(sample(u"2025-06-01 11:30:00.000000"_qs, 30.0, 60.0));
        f.database().log_system_stats(sample(u"2025-06-01 10:59:00.000000"_qs, 90.0, 95.0));
        const std::optional<StoredStatsSummary> summary = f.database().get_system_stats_summary(1);
        QVERIFY(summary);
        QCOMPARE(summary->sample_count, 2);
        QCOMPARE(summary->avg_cpu, 20.0);
        QCOMPARE(summary->max_cpu, 30.0);
        QCOMPARE(summary->avg_memory, 50.0);
        QCOMPARE(summary->max_memory, 60.0);
        QCOMPARE(summary->avg_processes, 200.0);
    }

    void stats_summary_of_an_empty_window_is_zeros()
    {
        DbFixture f(true, u"2025-06-01 12:00:00"_qs);
        f.database().log_system_stats(sample(u"2025-06-01 09:00:00.000000"_qs, 90.0, 95.0));
        const std::optional<StoredStatsSummary> summary = f.database().get_system_stats_summary();
        QVERIFY(summary);
        QCOMPARE(summary->sample_count, 0);
        QCOMPARE(summary->avg_cpu, 0.0);
        QCOMPARE(summary->max_cpu, 0.0);
        QCOMPARE(summary->avg_memory, 0.0);
        QCOMPARE(summary->max_memory, 0.0);
        QCOMPARE(summary->avg_processes, 0.0);
    }

    void stats_summary_failure_gives_no_record()
    {
        DbFixture f;
        f.exec(u"DROP TABLE system_stats"_qs);
        DiagCapture capture;
        QVERIFY(!f.database().get_system_stats_summary());
        QVERIFY(capture.lines().value(0).startsWith(u"Error getting system stats: no such table"_qs));
    }

    void trend_groups_by_stored_date()
    {
        DbFixture f(true, u"2025-06-10 12:00:00"_qs);
        Database &d = f.database();
        d.log_system_stats(sample(u"2025-06-02 23:59:59.999999"_qs, 99.0, 99.0)); // before the start
        d.log_system_stats(sample(u"2025-06-10 08:00:00.000000"_qs, 50.0, 70.0));
        d.log_system_stats(sample(u"2025-06-03 00:00:00.000000"_qs, 10.0, 40.0));
        d.log_system_stats(sample(u"2025-06-03 18:00:00.000000"_qs, 30.0, 60.0));
        const std::vector<ResourceTrendRow> rows = d.get_resource_usage_trend(7);
        QCOMPARE(rows.size(), std::size_t(2));
        QCOMPARE(rows[0].date, QStringLiteral("2025-06-03"));
        QCOMPARE(rows[0].avg_cpu, std::optional(20.0));
        QCOMPARE(rows[0].avg_memory, std::optional(50.0));
        QCOMPARE(rows[0].max_cpu, std::optional(30.0));
        QCOMPARE(rows[1].date, QStringLiteral("2025-06-10"));
        QCOMPARE(rows[1].max_cpu, std::optional(50.0));
    }

    void trend_without_rows_is_empty()
    {
        DbFixture f(true, u"2025-06-10 12:00:00"_qs);
        f.database().log_system_stats(sample(u"2025-05-01 08:00:00.000000"_qs, 50.0, 70.0));
        QVERIFY(f.database().get_resource_usage_trend().empty());
    }
};

NORVELLIX_TEST_CLASS(TestLoadErrorRecords)

#include "test_load_error_records.moc"
