#include "core/database/database.h"
#include "support/db_fixture.h"
#include "support/diag_capture.h"
#include "support/test_main.h"

#include <QTest>

#include <atomic>

using namespace norvellix;
using namespace norvellix::test;

namespace {

// Usage, load and error rows on both sides of their retention periods.
void fill(DbFixture &f)
{
    f.insert_usage(u"2025-06-01 12:00:00.000000"_qs, u"Kept"_qs, u""_qs, 10); // 29 days ago
    f.insert_usage(u"2025-05-30 12:00:00.000000"_qs, u"Removed"_qs, u""_qs, 10); // 31 days ago
    f.exec(u"INSERT INTO system_stats (timestamp, cpu_percent) VALUES ('2025-06-22 12:00:00.000000', 1), "
           "('2025-06-24 12:00:00.000000', 2)"_qs); // 8 and 6 days ago
    f.exec(u"INSERT INTO error_logs (timestamp, error_type, error_message) VALUES "
           "(datetime('now', '-15 days'), 'old', 'x'), (datetime('now', '-13 days'), 'recent', 'y')"_qs);
}

} // namespace

class TestRetention : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void cleanup_removes_rows_past_their_periods()
    {
        DbFixture f(true, u"2025-06-30 12:00:00"_qs);
        fill(f);
        DiagCapture capture;
        QCOMPARE(f.database().cleanup_old_data(), 1);
        QCOMPARE(capture.lines(), QStringList { u"Cleaned up 1 old records"_qs });
        QCOMPARE(f.scalar(u"SELECT group_concat(app_name) FROM app_usage"_qs).toString(), QStringLiteral("Kept"));
        QCOMPARE(f.scalar(u"SELECT group_concat(cpu_percent) FROM system_stats"_qs).toString(), QStringLiteral("2.0"));
        QCOMPARE(f.scalar(u"SELECT group_concat(error_type) FROM error_logs"_qs).toString(), QStringLiteral("recent"));

        capture.clear();
        QCOMPARE(f.database().cleanup_old_data(), 0);
        QCOMPARE(capture.lines(), QStringList { u"Cleaned up 0 old records"_qs });
    }

    void cleanup_period_is_a_parameter()
    {
        DbFixture f(true, u"2025-06-30 12:00:00"_qs);
        fill(f);
        QCOMPARE(f.database().cleanup_old_data(7), 2);
        QCOMPARE(f.count(u"app_usage"_qs), 0);
    }

    // Each batch is its own transaction: a failing one changes nothing of its own and ends the
    // clean-up, while the batches before it stay done.
    void failing_cleanup_keeps_what_earlier_batches_did_data()
    {
        QTest::addColumn<QString>("failing_table");
        QTest::addColumn<int>("usage_left");
        QTest::addColumn<int>("stats_left");
        QTest::newRow("usage, the first") << "app_usage" << 2 << 2;
        QTest::newRow("error records, the last") << "error_logs" << 1 << 1;
    }

    void failing_cleanup_keeps_what_earlier_batches_did()
    {
        QFETCH(QString, failing_table);
        QFETCH(int, usage_left);
        QFETCH(int, stats_left);
        DbFixture f(true, u"2025-06-30 12:00:00"_qs);
        fill(f);
        f.add_abort_trigger(failing_table, u"DELETE"_qs);
        DiagCapture capture;
        QCOMPARE(f.database().cleanup_old_data(), 0);
        QCOMPARE(capture.lines(), QStringList { u"Error cleaning up old data: forced failure"_qs });
        QCOMPARE(f.count(u"app_usage"_qs), usage_left);
        QCOMPARE(f.count(u"system_stats"_qs), stats_left);
        QCOMPARE(f.count(u"error_logs"_qs), 2);
    }

    // More rows than two batches, stored newest first: the batches go oldest first, one
    // transaction each (a failure in the second keeps the first), and together they remove
    // exactly the rows past the period, with the daily totals following.
    void cleanup_removes_the_oldest_rows_first_in_batches()
    {
        DbFixture f(true, u"2025-06-30 12:00:00"_qs);
        const int batch = Database::kCleanupBatchRows;
        const int old_rows = 2 * batch + 1;
        f.exec(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
                              "INSERT INTO app_usage (timestamp, app_name, window_title, duration) "
                              "SELECT datetime('2025-05-29 12:00:00', printf('-%d minutes', i)) || '.000000', "
                              "'Old', '', 1 FROM n")
                   .arg(old_rows - 1));
        f.insert_usage(u"2025-06-01 12:00:00.000000"_qs, u"Kept"_qs, u""_qs, 10);
        // The oldest row the second batch reaches.
        const QString second_batch_start = f.scalar(QStringLiteral("SELECT timestamp FROM app_usage "
                                                                   "ORDER BY timestamp LIMIT 1 OFFSET %1")
                                                        .arg(batch))
                                               .toString();
        f.add_abort_trigger(
            u"app_usage"_qs, u"DELETE"_qs, QStringLiteral("old.timestamp >= '%1'").arg(second_batch_start));
        QCOMPARE(f.database().cleanup_old_data(), 0);
        QCOMPARE(f.count(u"app_usage"_qs), old_rows + 1 - batch);
        QCOMPARE(f.scalar(u"SELECT MIN(timestamp) FROM app_usage"_qs).toString(), second_batch_start);

        f.exec(QStringLiteral("DROP TRIGGER %1")
                   .arg(f.scalar(u"SELECT name FROM sqlite_master "
                                 "WHERE type = 'trigger' AND name LIKE 'abort_%'"_qs)
                            .toString()));
        QCOMPARE(f.database().cleanup_old_data(), old_rows - batch);
        QCOMPARE(f.scalar(u"SELECT group_concat(app_name) FROM app_usage"_qs).toString(), QStringLiteral("Kept"));
        QCOMPARE(f.scalar(u"SELECT COUNT(*) FROM usage_daily WHERE day < '2025-05-31'"_qs).toLongLong(), 0);
    }

    // A stop that is already set removes nothing; the rows wait for the next clean-up.
    void a_set_stop_ends_the_cleanup_before_the_next_batch()
    {
        DbFixture f(true, u"2025-06-30 12:00:00"_qs);
        fill(f);
        const std::atomic<bool> stop { true };
        DiagCapture capture;
        QCOMPARE(f.database().cleanup_old_data(30, &stop), 0);
        QCOMPARE(capture.lines(), QStringList { u"Clean-up stopped after 0 old records"_qs });
        QCOMPARE(f.count(u"app_usage"_qs), 2);
        QCOMPARE(f.count(u"system_stats"_qs), 2);
        QCOMPARE(f.count(u"error_logs"_qs), 2);
    }

    void info_of_an_empty_database()
    {
        DbFixture f;
        const std::optional<DatabaseInfo> info = f.database().get_database_info();
        QVERIFY(info);
        QCOMPARE(info->app_usage_count, 0);
        QCOMPARE(info->system_stats_count, 0);
        QCOMPARE(info->error_logs_count, 0);
        QCOMPARE(info->focus_sessions_count, 0);
        QVERIFY(info->size_bytes > 0);
        QCOMPARE(info->size_bytes,
            f.scalar(u"SELECT page_count * page_size FROM pragma_page_count(), "
                     "pragma_page_size()"_qs)
                .toLongLong());
        QCOMPARE(info->oldest_record, std::nullopt);
    }

    void info_counts_rows_and_finds_the_oldest_span()
    {
        DbFixture f(true, u"2025-06-30 12:00:00"_qs);
        fill(f);
        f.exec(u"INSERT INTO focus_sessions (start_time) VALUES ('2025-06-30 09:00:00')"_qs);
        const std::optional<DatabaseInfo> info = f.database().get_database_info();
        QVERIFY(info);
        QCOMPARE(info->app_usage_count, 2);
        QCOMPARE(info->system_stats_count, 2);
        QCOMPARE(info->error_logs_count, 2);
        QCOMPARE(info->focus_sessions_count, 1);
        QCOMPARE(info->oldest_record, std::optional<QString>(u"2025-05-30 12:00:00.000000"_qs));
    }

    void info_failure_gives_no_record()
    {
        DbFixture f;
        f.exec(u"DROP TABLE focus_sessions"_qs);
        DiagCapture capture;
        QVERIFY(!f.database().get_database_info());
        QVERIFY(capture.lines().value(0).startsWith(u"Error getting database info: no such table"_qs));
    }

    void opening_failure_reaches_the_caller()
    {
        DbFixture f(false);
        auto broken = f.unopenable_database();
        QVERIFY_THROWS_EXCEPTION(DatabaseError, broken->cleanup_old_data());
        QVERIFY_THROWS_EXCEPTION(DatabaseError, broken->get_database_info());
    }
};

NORVELLIX_TEST_CLASS(TestRetention)

#include "test_retention.moc"
