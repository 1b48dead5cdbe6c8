#include "core/database.h"
#include "support/db_fixture.h"
#include "support/diag_capture.h"
#include "support/test_main.h"

#include <QTest>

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

    void failing_cleanup_changes_no_table()
    {
        DbFixture f(true, u"2025-06-30 12:00:00"_qs);
        fill(f);
        f.add_abort_trigger(u"error_logs"_qs, u"DELETE"_qs);
        DiagCapture capture;
        QCOMPARE(f.database().cleanup_old_data(), 0);
        QCOMPARE(capture.lines(), QStringList { u"Error cleaning up old data: forced failure"_qs });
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
