#include "core/database/database.h"
#include "support/db_fixture.h"
#include "support/diag_capture.h"
#include "support/test_main.h"

#include <QDir>
#include <QFile>
#include <QTest>

#include <SQLiteCpp/Statement.h>

#include <atomic>
#include <thread>

using namespace norvellix;
using namespace norvellix::test;

namespace {

UsageSessionRecord record(const QString &app, std::int64_t duration, std::optional<QString> timestamp = std::nullopt)
{
    UsageSessionRecord r;
    r.app_name = app;
    r.duration = duration;
    r.timestamp = std::move(timestamp);
    return r;
}

struct DamagedPage {
    qint64 offset = 0;
    QByteArray bytes;
};

// Overwrites the first page of app_usage's table with bytes SQLite cannot read.
DamagedPage damage_usage_table(DbFixture &f)
{
    const qint64 root = f.scalar(u"SELECT rootpage FROM sqlite_master WHERE name = 'app_usage'"_qs).toLongLong();
    const qint64 page_size = f.scalar(u"PRAGMA page_size"_qs).toLongLong();
    f.close(); // the last connection folds the journal into the file
    const DamagedPage page { (root - 1) * page_size, QByteArray(page_size, '\xab') };
    QFile file(f.db_path());
    if (!file.open(QIODevice::ReadWrite) || !file.seek(page.offset) || file.write(page.bytes) != page_size)
        return {};
    return page;
}

QByteArray read_at(const QString &path, qint64 offset, qint64 size)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || !file.seek(offset))
        return {};
    return file.read(size);
}

} // namespace

class TestUsageWrites : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void missing_title_is_stored_as_empty_text_data()
    {
        QTest::addColumn<bool>("absent");
        QTest::addColumn<QString>("title");
        QTest::newRow("nullopt") << true << QString();
        QTest::newRow("null text") << false << QString();
        QTest::newRow("empty text") << false << "";
    }
    void missing_title_is_stored_as_empty_text()
    {
        QFETCH(bool, absent);
        QFETCH(QString, title);
        DbFixture f;
        QVERIFY(f.database().log_app_usage(u"Firefox"_qs, absent ? std::nullopt : std::optional(title), 5));
        QCOMPARE(f.scalar(u"SELECT typeof(window_title) || ':' || window_title FROM app_usage"_qs).toString(),
            QStringLiteral("text:"));
    }

    void redaction_in_any_case_empties_titles()
    {
        DbFixture f;
        QVERIFY(f.database().log_app_usage(u"Firefox"_qs, u"Inbox"_qs, 5));
        QVERIFY(f.database().set_setting(u"privacy_redact_window_titles"_qs, u"TRUE"_qs));
        QVERIFY(f.database().log_app_usage(u"Firefox"_qs, u"Bank statement"_qs, 5));
        QCOMPARE(f.scalar(u"SELECT group_concat(window_title, '|') FROM app_usage ORDER BY id"_qs).toString(),
            QStringLiteral("Inbox|"));
    }

    void single_write_is_stamped_now_with_six_digits()
    {
        DbFixture f(true, u"2025-03-01 14:05:09.000123"_qs);
        QVERIFY(f.database().log_app_usage(u"Code"_qs, u"main.cpp"_qs, 12, true));
        QVERIFY(f.database().log_app_usage(u"Code"_qs, u"main.cpp"_qs, 12, false, true));
        QCOMPARE(f.scalar(u"SELECT timestamp FROM app_usage WHERE id = 1"_qs).toString(),
            QStringLiteral("2025-03-01 14:05:09.000123"));
        QCOMPARE(f.scalar(u"SELECT is_idle || is_buffered || duration FROM app_usage WHERE id = 1"_qs).toString(),
            QStringLiteral("1012"));
        QCOMPARE(
            f.scalar(u"SELECT is_idle || is_buffered FROM app_usage WHERE id = 2"_qs).toString(), QStringLiteral("01"));
    }

    void given_timestamp_is_stored_unchanged()
    {
        DbFixture f(true, u"2025-03-02 00:00:01"_qs);
        QVERIFY(f.database().log_app_usage(u"Code"_qs, u""_qs, 40, false, false, u"2025-03-01 23:59:59.999999"_qs));
        QCOMPARE(
            f.scalar(u"SELECT timestamp FROM app_usage"_qs).toString(), QStringLiteral("2025-03-01 23:59:59.999999"));
    }

    void only_long_writes_are_announced()
    {
        DbFixture f;
        DiagCapture capture;
        QVERIFY(f.database().log_app_usage(u"Firefox"_qs, u""_qs, 30));
        QVERIFY(capture.lines().isEmpty());
        QVERIFY(f.database().log_app_usage(u"Firefox"_qs, u""_qs, 31));
        QCOMPARE(capture.lines(), QStringList { u"Logged Firefox for 31s"_qs });
        QCOMPARE(f.count(u"app_usage"_qs), 2);
    }

    void failing_write_is_recorded_once()
    {
        DbFixture f;
        f.add_abort_trigger(u"app_usage"_qs, u"INSERT"_qs, u"NEW.app_name = 'X'"_qs);
        DiagCapture capture;
        QVERIFY(!f.database().log_app_usage(u"X"_qs, u"t"_qs, 5));
        QCOMPARE(capture.lines(), QStringList { u"FAILED to log app usage: forced failure"_qs });
        QCOMPARE(f.count(u"app_usage"_qs), 0);
        QCOMPARE(f.count(u"error_logs"_qs), 1);
        QCOMPARE(f.scalar(u"SELECT error_type || '|' || error_message || '|' || context || '|' || recovered "
                          "FROM error_logs"_qs)
                     .toString(),
            QStringLiteral("db_log_error|forced failure|App: X, Duration: 5s|0"));
        // Nothing is left locked.
        QVERIFY(f.database().log_app_usage(u"Y"_qs, u"t"_qs, 5));
    }

    void null_app_name_fails_the_write()
    {
        DbFixture f;
        DiagCapture capture;
        QVERIFY(!f.database().log_app_usage(QString(), u"t"_qs, 5));
        QVERIFY(capture.contains(u"FAILED to log app usage: NOT NULL constraint failed"_qs));
        QCOMPARE(f.count(u"error_logs"_qs, u"error_type = 'db_log_error'"_qs), 1);
    }

    void empty_batch_needs_no_connection()
    {
        DbFixture f(false);
        auto broken = f.unopenable_database();
        DiagCapture capture;
        QVERIFY(broken->log_app_usage_batch({}));
        QVERIFY(capture.lines().isEmpty());
    }

    void batch_rows_are_buffered_and_keep_their_stamps()
    {
        DbFixture f(true, u"2025-03-01 14:05:09.000123"_qs);
        UsageSessionRecord idle = record(u"Idle"_qs, 4, u"2025-03-01 13:00:00.5"_qs);
        idle.is_idle = true;
        UsageSessionRecord titled = record(u"Code"_qs, 3);
        titled.window_title = u"main.cpp"_qs;
        UsageSessionRecord null_stamp = record(u"Mail"_qs, 2, QString());
        DiagCapture capture;
        QVERIFY(f.database().log_app_usage_batch({ idle, titled, null_stamp }));
        QCOMPARE(capture.lines(), QStringList { u"Flushed 3 buffered records to database"_qs });
        QCOMPARE(f.scalar(u"SELECT group_concat(timestamp || ',' || app_name || ',' || window_title || ',' || duration "
                          "|| ',' || is_idle || ',' || is_buffered, '|') FROM app_usage ORDER BY id"_qs)
                     .toString(),
            QStringLiteral("2025-03-01 13:00:00.5,Idle,,4,1,1|"
                           "2025-03-01 14:05:09.000123,Code,main.cpp,3,0,1|"
                           "2025-03-01 14:05:09.000123,Mail,,2,0,1"));
    }

    void batch_with_an_incomplete_record_stores_nothing_data()
    {
        QTest::addColumn<bool>("lacks_app");
        QTest::newRow("no duration") << false;
        QTest::newRow("no app name") << true;
    }
    void batch_with_an_incomplete_record_stores_nothing()
    {
        QFETCH(bool, lacks_app);
        DbFixture f;
        UsageSessionRecord broken = record(u"B"_qs, 2);
        if (lacks_app)
            broken.app_name.reset();
        else
            broken.duration.reset();
        DiagCapture capture;
        QVERIFY(!f.database().log_app_usage_batch({ record(u"A"_qs, 1), broken, record(u"C"_qs, 3) }));
        QCOMPARE(capture.lines().size(), 1);
        QVERIFY(capture.lines().first().startsWith(u"FAILED to log batch app usage: "_qs));
        QCOMPARE(f.count(u"app_usage"_qs), 0);
    }

    void failing_batch_stores_nothing_and_records_nothing()
    {
        DbFixture f;
        f.add_abort_trigger(u"app_usage"_qs, u"INSERT"_qs, u"NEW.app_name = 'B'"_qs);
        DiagCapture capture;
        QVERIFY(!f.database().log_app_usage_batch({ record(u"A"_qs, 1), record(u"B"_qs, 2), record(u"C"_qs, 3) }));
        QCOMPARE(capture.lines(), QStringList { u"FAILED to log batch app usage: forced failure"_qs });
        QCOMPARE(f.count(u"app_usage"_qs), 0);
        QCOMPARE(f.count(u"error_logs"_qs), 0);
    }

    void opening_failure_reaches_the_caller()
    {
        DbFixture f(false);
        auto broken = f.unopenable_database();
        QVERIFY_THROWS_EXCEPTION(DatabaseError, broken->log_app_usage(u"A"_qs, u""_qs, 1));
        QVERIFY_THROWS_EXCEPTION(DatabaseError, broken->log_app_usage_batch({ record(u"A"_qs, 1) }));
    }

    // The monitor stores an open session and later finishes the same row: one row, its last
    // figures, and the daily totals the triggers keep follow every rewrite.
    void checkpointed_row_is_finished_in_place()
    {
        DbFixture f(true, u"2025-03-01 10:00:00"_qs);
        DiagCapture capture;
        const std::optional<std::int64_t> id = f.database().save_app_usage(
            std::nullopt, u"VS Code"_qs, std::nullopt, 60, false, false, std::nullopt, UsageWrite::Checkpoint);
        QVERIFY(id);
        QCOMPARE(f.database().get_total_screen_time(), 60);
        f.clock().set_local(u"2025-03-01 10:01:00"_qs);
        QCOMPARE(f.database().save_app_usage(
                     id, u"VS Code"_qs, std::nullopt, 120, false, false, std::nullopt, UsageWrite::Checkpoint),
            id);
        QVERIFY(capture.lines().isEmpty()); // checkpoints are not announced
        // The end of a session that ran across midnight is stamped on the day before.
        QCOMPARE(f.database().save_app_usage(id, u"VS Code"_qs, std::nullopt, 150, false, false,
                     u"2025-02-28 23:59:59.999999"_qs, UsageWrite::Final),
            id);
        QCOMPARE(capture.lines(), QStringList { u"Logged VS Code for 150s"_qs });
        QCOMPARE(f.count(u"app_usage"_qs), 1);
        QCOMPARE(f.scalar(u"SELECT timestamp || '|' || duration || '|' || is_buffered FROM app_usage"_qs).toString(),
            u"2025-02-28 23:59:59.999999|150|0"_qs);
        QCOMPARE(f.database().get_total_screen_time(), 0);
        QCOMPARE(f.database().get_total_screen_time(QDate(2025, 2, 28)), 150);
        Database from_rows(f.db_path(), f.clock(), DailyTotals::Ignore);
        QCOMPARE(from_rows.get_total_screen_time(QDate(2025, 2, 28)), 150);
        QCOMPARE(f.scalar(u"SELECT SUM(row_count) || '|' || SUM(duration) FROM usage_daily"_qs).toString(), u"1|150"_qs);
    }

    void row_removed_meanwhile_is_written_anew()
    {
        DbFixture f;
        const std::optional<std::int64_t> id = f.database().save_app_usage(
            std::nullopt, u"A"_qs, std::nullopt, 60, false, false, std::nullopt, UsageWrite::Checkpoint);
        QVERIFY(id);
        f.exec(u"DELETE FROM app_usage"_qs);
        const std::optional<std::int64_t> again
            = f.database().save_app_usage(id, u"A"_qs, std::nullopt, 90, false, true, std::nullopt, UsageWrite::Final);
        QVERIFY(again && *again != *id);
        QCOMPARE(f.scalar(u"SELECT duration || '|' || is_buffered FROM app_usage"_qs).toString(), u"90|1"_qs);
    }

    // Damage found by a write is told once, to the listener, and the file is never rewritten.
    void damage_found_by_a_write_is_told_once()
    {
        DbFixture f;
        QVERIFY(f.database().log_app_usage(u"A"_qs, u""_qs, 5));
        const DamagedPage damaged = damage_usage_table(f);
        QVERIFY(!damaged.bytes.isEmpty());
        Database &db = f.open();
        QVERIFY(!db.damage_seen());
        QStringList told;
        db.set_damage_listener([&told](const QString &path) { told << path; });
        DiagCapture capture;
        QVERIFY(!db.log_app_usage(u"B"_qs, u""_qs, 5));
        QVERIFY(!db.log_app_usage(u"C"_qs, u""_qs, 5));
        QVERIFY(!db.save_app_usage(std::nullopt, u"D"_qs, std::nullopt, 60, false, false, std::nullopt,
            UsageWrite::Checkpoint));
        QCOMPARE(told, QStringList { f.db_path() });
        QVERIFY(db.damage_seen());
        QVERIFY(capture.contains(u"Database file is damaged (left untouched): "_qs + QDir::toNativeSeparators(f.db_path())
            + u": database disk image is malformed"_qs));
        db.set_damage_listener({});
        f.close();
        // Still the damaged file, never replaced by a fresh one (other tables may take writes).
        QCOMPARE(read_at(f.db_path(), damaged.offset, damaged.bytes.size()), damaged.bytes);
    }

    // A listener set after the damage was found hears of it once.
    void late_listener_hears_of_earlier_damage()
    {
        DbFixture f;
        damage_usage_table(f);
        Database &db = f.open();
        QVERIFY(!db.log_app_usage(u"B"_qs, u""_qs, 5));
        int told = 0;
        db.set_damage_listener([&told](const QString &) { ++told; });
        QVERIFY(!db.log_app_usage(u"C"_qs, u""_qs, 5));
        QCOMPARE(told, 1);
        db.set_damage_listener({});
    }

    void two_writer_threads_wait_for_each_other()
    {
        DbFixture f;
        f.clock().set_local(u"2025-03-01 10:00:00"_qs);
        DiagCapture capture;
        std::atomic<int> failures { 0 };
        const auto writer = [&](const QString &app) {
            for (int i = 0; i < 300; ++i) {
                try {
                    if (!f.database().log_app_usage(app, u"t"_qs, 3))
                        ++failures;
                } catch (const std::exception &) {
                    ++failures;
                }
            }
        };
        std::thread first(writer, u"A"_qs);
        std::thread second(writer, u"B"_qs);
        first.join();
        second.join();
        QCOMPARE(failures.load(), 0);
        QVERIFY2(!capture.contains(u"FAILED"_qs), qPrintable(capture.lines().join(u'\n')));
        QCOMPARE(f.count(u"app_usage"_qs), 600);
        QCOMPARE(f.count(u"app_usage"_qs, u"app_name = 'A'"_qs), 300);
    }
};

NORVELLIX_TEST_CLASS(TestUsageWrites)

#include "test_usage_writes.moc"
