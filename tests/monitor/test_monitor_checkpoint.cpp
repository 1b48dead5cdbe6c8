#include "core/monitor_store.h"
#include "monitor_rig.h"
#include "support/db_fixture.h"
#include "support/test_main.h"

#include <QSignalSpy>
#include <QTest>

#include <SQLiteCpp/Statement.h>

using namespace norvellix;
using namespace norvellix::test;

namespace {

struct StoredRow {
    std::int64_t id = 0;
    QString timestamp;
    QString app_name;
    QString window_title;
    std::int64_t duration = 0;
    int is_idle = 0;
    int is_buffered = 0;
};

std::vector<StoredRow> usage_rows(const DbFixture &fixture)
{
    Connection conn = fixture.connect();
    SQLite::Statement query(conn,
        "SELECT id, timestamp, app_name, window_title, duration, is_idle, is_buffered FROM app_usage ORDER BY id");
    std::vector<StoredRow> rows;
    while (query.executeStep()) {
        rows.push_back(
            StoredRow { query.getColumn(0).getInt64(), QString::fromStdString(query.getColumn(1).getString()),
                QString::fromStdString(query.getColumn(2).getString()),
                QString::fromStdString(query.getColumn(3).getString()), query.getColumn(4).getInt64(),
                query.getColumn(5).getInt(), query.getColumn(6).getInt() });
    }
    return rows;
}

// A monitor worker on a scripted desktop recording into a real database, one pass per virtual
// second (the default poll interval).
struct DatabaseRig {
    ScopedTimeZone zone { QStringLiteral("XST-2") };
    DbFixture fixture { true, QStringLiteral("2025-06-03 10:00:00") };
    std::shared_ptr<FakeDesktop> desktop = std::make_shared<FakeDesktop>();
    std::unique_ptr<MonitorWorker> worker
        = std::make_unique<MonitorWorker>(make_fake_platform(desktop, std::make_shared<FakeSystemLoad>()),
            std::make_shared<DatabaseMonitorStore>(fixture.database()), fixture.clock());

    void passes(int count)
    {
        for (int i = 0; i < count; ++i)
            worker->run_one_pass();
    }
    // An abnormal end: the worker's state goes without its final steps.
    void kill() { worker.reset(); }
    std::int64_t stored_seconds(const QString &app_name) const
    {
        std::int64_t total = 0;
        for (const StoredRow &row : usage_rows(fixture))
            total += row.app_name == app_name ? row.duration : 0;
        return total;
    }
};

} // namespace

class TestMonitorCheckpoint : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Killed after `seconds` of one application, or of idleness: at most a minute of it is
    // missing, in at most one row.
    void abnormal_end_loses_at_most_a_minute_data()
    {
        QTest::addColumn<bool>("idle");
        QTest::addColumn<int>("seconds");
        for (const int seconds : { 30, 59, 61, 62, 119, 121, 130, 185, 601 }) {
            QTest::addRow("app %d s", seconds) << false << seconds;
            QTest::addRow("idle %d s", seconds) << true << seconds;
        }
    }
    void abnormal_end_loses_at_most_a_minute()
    {
        QFETCH(bool, idle);
        QFETCH(int, seconds);
        DatabaseRig rig;
        rig.desktop->show_window(10, QStringLiteral("code"));
        rig.worker->begin_run();
        if (idle)
            rig.desktop->set_idle_ms(300000);
        rig.passes(1); // opens the session or the idle period
        const WallTime start = rig.fixture.clock().now() - std::chrono::seconds(1);
        rig.passes(seconds - 1);
        QCOMPARE(whole_seconds_since(start, rig.fixture.clock().now()), seconds);
        rig.kill();

        const QString name = idle ? QStringLiteral("Idle") : QStringLiteral("VS Code");
        const std::vector<StoredRow> rows = usage_rows(rig.fixture);
        QVERIFY(rows.size() <= 1);
        const std::int64_t stored = rig.stored_seconds(name);
        QVERIFY2(stored >= seconds - 60 && stored <= seconds, qPrintable(QString::number(stored)));
        if (!rows.empty()) {
            QCOMPARE(rows[0].app_name, name);
            QCOMPARE(rows[0].is_idle, idle ? 1 : 0);
            QCOMPARE(rows[0].is_buffered, 0);
            QCOMPARE(rows[0].window_title, idle ? QStringLiteral("System Idle") : QString(""));
        }
    }

    // A session that was checkpointed ends as one that was not: one row, the final duration,
    // stamped at its end, with the day's totals right.
    void checkpointed_session_ends_in_its_single_row()
    {
        DatabaseRig rig;
        rig.desktop->show_window(10, QStringLiteral("code"));
        rig.worker->begin_run();
        rig.passes(150);
        const MonitorStatus open = rig.worker->live_status();
        // The two checkpoints hold 120 s; the status counts only what is not stored yet.
        QCOMPARE(rig.stored_seconds(QStringLiteral("VS Code")), 120);
        QCOMPARE(open.current_session_seconds, 150 - 120);
        QCOMPARE(rig.fixture.database().get_total_screen_time() + open.current_session_seconds, 150);

        rig.desktop->show_window(11, QStringLiteral("firefox"));
        rig.passes(1); // VS Code ends after 150 s
        rig.fixture.clock().advance(4.5);
        rig.worker->request_stop();
        rig.worker->finish_run(); // Firefox ends after 5 s, never checkpointed

        const std::vector<StoredRow> rows = usage_rows(rig.fixture);
        QCOMPARE(rows.size(), size_t(2));
        QCOMPARE(rows[0].app_name, QStringLiteral("VS Code"));
        QCOMPARE(rows[0].duration, 150);
        QCOMPARE(rows[0].timestamp, QStringLiteral("2025-06-03 10:02:30.000000"));
        QCOMPARE(rows[0].is_buffered, 0);
        QCOMPARE(rows[1].app_name, QStringLiteral("Mozilla Firefox"));
        QCOMPARE(rows[1].duration, 5);

        // The totals the triggers keep equal a computation over the rows.
        Database from_rows(rig.fixture.db_path(), rig.fixture.clock(), DailyTotals::Ignore);
        QCOMPARE(rig.fixture.database().get_total_screen_time(), 155);
        QCOMPARE(from_rows.get_total_screen_time(), 155);
        QCOMPARE(rig.fixture.scalar(QStringLiteral("SELECT SUM(duration) FROM usage_daily")).toLongLong(), 155);
        QCOMPARE(rig.fixture.scalar(QStringLiteral("SELECT SUM(row_count) FROM usage_daily")).toLongLong(), 2);
    }

    // Checkpoints go in place and at most once a minute; short sessions never reach the store
    // on their own.
    void checkpoints_are_written_at_most_once_a_minute()
    {
        MonitorRig rig;
        rig.begin();
        rig.open_session(QStringLiteral("code"));
        rig.passes(59);
        QCOMPARE(rig.store->call_count(Call::save_app_usage), 0);
        rig.passes(1); // 60 s
        QCOMPARE(rig.store->call_count(Call::save_app_usage), 1);
        rig.passes(59);
        QCOMPARE(rig.store->call_count(Call::save_app_usage), 1);
        rig.passes(1); // 120 s
        QCOMPARE(rig.store->call_count(Call::save_app_usage), 2);
        QCOMPARE(rig.store->rows().size(), size_t(1));
        QCOMPARE(rig.store->rows()[0].duration, 120);

        // Switching back and forth within seconds writes only buffer entries.
        rig.open_session(QStringLiteral("firefox"));
        QCOMPARE(rig.store->rows().size(), size_t(1));
        QCOMPARE(rig.store->rows()[0].duration, 121);
        for (int i = 0; i < 5; ++i) {
            rig.open_session(i % 2 ? QStringLiteral("firefox") : QStringLiteral("code"));
            rig.passes(1);
        }
        QCOMPARE(rig.store->call_count(Call::save_app_usage), 3);
        QCOMPARE(rig.store->call_count(Call::log_app_usage), 0);
    }

    // A checkpoint that fails keeps the row it had; a final write that fails is retried on the
    // same row, so the session is never stored twice.
    void failed_writes_keep_the_single_row()
    {
        MonitorRig rig;
        rig.begin();
        rig.open_session(QStringLiteral("code"));
        rig.passes(60); // first checkpoint at 60 s
        QCOMPARE(rig.store->rows().size(), size_t(1));
        rig.store->queue_outcomes(Call::save_app_usage, { Outcome::fail(), Outcome::raise() });
        rig.passes(60); // the 120 s checkpoint fails
        QCOMPARE(rig.store->rows()[0].duration, 60);
        rig.open_session(QStringLiteral("firefox")); // the final write, at 121 s, throws
        QCOMPARE(rig.worker->get_buffer_info().current_size, 1);
        QCOMPARE(rig.worker->app_buffer()[0].row_id, std::optional<std::int64_t>(1));
        rig.worker->_flush_app_buffer();
        QCOMPARE(rig.store->rows().size(), size_t(1));
        QCOMPARE(rig.store->rows()[0].duration, 121);
        QVERIFY(rig.store->rows()[0].is_buffered); // as every retried row
        QCOMPARE(rig.worker->get_buffer_info().current_size, 0);
    }

    // Time in which no pass ran (the program stopped, the machine slept) is credited to nobody:
    // what was open ends at the previous pass, and the next pass starts afresh.
    void gap_between_passes_is_credited_to_nobody_data()
    {
        QTest::addColumn<bool>("idle");
        QTest::addColumn<double>("gap");
        QTest::addColumn<std::int64_t>("credited");
        // The last pass before the gap ends 19 s after the start and sleeps a second.
        QTest::newRow("app, 10 min") << false << 600.0 << std::int64_t(19);
        QTest::newRow("idle, 10 min") << true << 600.0 << std::int64_t(19);
        QTest::newRow("app, 31 s") << false << 30.0 << std::int64_t(19);
        QTest::newRow("app, 30 s is no gap") << false << 29.0 << std::int64_t(20 + 29);
    }
    void gap_between_passes_is_credited_to_nobody()
    {
        QFETCH(bool, idle);
        QFETCH(double, gap);
        QFETCH(std::int64_t, credited);
        MonitorRig rig;
        rig.begin();
        if (idle)
            rig.go_idle();
        rig.open_session(QStringLiteral("code"));
        rig.passes(19);
        QSignalSpy idle_ended(rig.worker.get(), &MonitorWorker::idle_ended);
        rig.clock.advance(gap);
        rig.go_active();
        rig.open_session(QStringLiteral("firefox"));
        const QString name = idle ? QStringLiteral("Idle") : QStringLiteral("VS Code");
        const std::vector<FakeMonitorStore::Row> rows = rig.store->rows_of(name);
        QCOMPARE(rows.size(), size_t(1));
        QCOMPARE(rows[0].duration, credited);
        QCOMPARE(idle_ended.count(), idle ? 1 : 0);
        if (credited == 19) // stamped where it ended
            QCOMPARE(rows[0].timestamp, QStringLiteral("2025-06-03 10:00:19.000000"));
        // Afresh: the new session starts now.
        QCOMPARE(*rig.worker->current_app(), QStringLiteral("Mozilla Firefox"));
        QCOMPARE(*rig.worker->last_switch_time(), rig.clock.now() - micros(1));
    }

    // A sleep across midnight: the session ends on the day it ran, the next day starts afresh.
    void gap_across_midnight_stamps_the_day_it_ran()
    {
        MonitorRig rig(QStringLiteral("2025-06-03 23:50:00"));
        rig.begin();
        rig.open_session(QStringLiteral("code"));
        rig.passes(99);
        rig.clock.advance(8 * 3600);
        rig.passes(1);
        const std::vector<FakeMonitorStore::Row> rows = rig.store->rows_of(QStringLiteral("VS Code"));
        QVERIFY(!rows.empty());
        QCOMPARE(rows.size(), size_t(1)); // the checkpointed row, finished
        QCOMPARE(rows.back().duration, 99);
        QCOMPARE(rows.back().timestamp, QStringLiteral("2025-06-03 23:51:39.000000"));
        QCOMPARE(rig.worker->current_day(), QDate(2025, 6, 4));
    }

private:
    static int whole_seconds_since(WallTime from, WallTime to)
    {
        return static_cast<int>(std::chrono::duration_cast<std::chrono::seconds>(to - from).count());
    }
};

NORVELLIX_TEST_CLASS(TestMonitorCheckpoint)

#include "test_monitor_checkpoint.moc"
