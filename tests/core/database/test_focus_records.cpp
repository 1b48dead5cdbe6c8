#include "core/database/database.h"
#include "support/diag_capture.h"
#include "support/test_main.h"
#include "usage_seed.h"

#include <QTest>

using namespace norvellix;
using namespace norvellix::test;

Q_DECLARE_METATYPE(norvellix::TodayFocusSessions)
Q_DECLARE_METATYPE(norvellix::FocusSessionsToday)

namespace {

FocusSessionRecord session(const QString &start, std::optional<std::int64_t> duration)
{
    FocusSessionRecord record;
    record.start_time = start;
    record.end_time = start;
    record.duration = duration;
    return record;
}

// Stores a session the way the table allows, including rows the program itself never writes.
void insert_session(const DbFixture &f, const QString &start, int completed = 1)
{
    f.exec(QStringLiteral("INSERT INTO focus_sessions (start_time, duration, completed) VALUES ('%1', 600, %2)")
               .arg(start)
               .arg(completed));
}

} // namespace

class TestFocusRecords : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void save_stores_a_completed_row()
    {
        StatsFixture f;
        FocusSessionRecord record = session(u"2025-06-03 09:00:00"_qs, 1500);
        record.end_time = u"2025-06-03 09:25:00"_qs;
        record.apps_blocked = u"Discord, Steam"_qs;
        record.session_goal = u"Write the report"_qs;
        record.session_mode = u"Deep Work"_qs;
        DiagCapture diag;
        f.database().save_focus_session(record);
        QCOMPARE(diag.lines(), QStringList { u"Focus session saved: 1500"_qs });
        QCOMPARE(
            f.db.scalar(u"SELECT start_time || '|' || end_time || '|' || duration || '|' || apps_blocked || '|' || "
                        "completed || '|' || session_goal || '|' || session_notes || '|' || reflection || '|' || "
                        "session_mode FROM focus_sessions"_qs)
                .toString(),
            u"2025-06-03 09:00:00|2025-06-03 09:25:00|1500|Discord, Steam|1|Write the report|||Deep Work"_qs);
    }

    void absent_fields_store_empty_text_or_null()
    {
        StatsFixture f;
        FocusSessionRecord record;
        record.start_time = u"2025-06-03 09:00:00"_qs;
        DiagCapture diag;
        f.database().save_focus_session(record);
        QCOMPARE(f.db.scalar(u"SELECT (end_time IS NULL) || (duration IS NULL) || '|' || apps_blocked || "
                             "session_goal || session_notes || reflection || session_mode || '|' || "
                             "typeof(session_mode) FROM focus_sessions"_qs)
                     .toString(),
            u"11||text"_qs);
    }

    void save_failures_are_printed_and_store_nothing()
    {
        StatsFixture f;
        const std::unique_ptr<Database> broken = f.db.unopenable_database();
        DiagCapture diag;
        f.database().save_focus_session(session(QString(), 600)); // start_time is NOT NULL
        f.db.add_abort_trigger(u"focus_sessions"_qs, u"INSERT"_qs);
        f.database().save_focus_session(session(u"2025-06-03 09:00:00"_qs, 600));
        broken->save_focus_session(session(u"2025-06-03 09:00:00"_qs, 600));
        const QStringList lines = diag.lines();
        QCOMPARE(lines.size(), 3);
        for (const QString &line : lines)
            QVERIFY2(line.startsWith(u"Error saving focus session: "_qs), qPrintable(line));
        QVERIFY(lines[1].contains(u"forced failure"_qs));
        QCOMPARE(f.db.count(u"focus_sessions"_qs), 0);
    }

    void today_counts_data()
    {
        QTest::addColumn<QList<qint64>>("durations"); // sessions started today at 09:00, 10:00, ...
        QTest::addColumn<TodayFocusSessions>("counts");
        QTest::addColumn<FocusSessionsToday>("minutes");
        QTest::newRow("none") << QList<qint64> {} << TodayFocusSessions { 0, 0, 0 } << FocusSessionsToday { 0, 0, 0 };
        QTest::newRow("two sessions") << QList<qint64> { 600, 3000 } << TodayFocusSessions { 2, 2, 3600 }
                                      << FocusSessionsToday { 2, 2, 60 };
        QTest::newRow("59 s") << QList<qint64> { 59 } << TodayFocusSessions { 1, 1, 59 }
                              << FocusSessionsToday { 1, 1, 0 };
        QTest::newRow("3599 s") << QList<qint64> { 3599 } << TodayFocusSessions { 1, 1, 3599 }
                                << FocusSessionsToday { 1, 1, 59 };
        QTest::newRow("1500 and 2700 s") << QList<qint64> { 1500, 2700 } << TodayFocusSessions { 2, 2, 4200 }
                                         << FocusSessionsToday { 2, 2, 70 };
    }
    void today_counts()
    {
        QFETCH(QList<qint64>, durations);
        QFETCH(TodayFocusSessions, counts);
        QFETCH(FocusSessionsToday, minutes);
        StatsFixture f;
        DiagCapture diag;
        for (int i = 0; i < durations.size(); ++i)
            f.database().save_focus_session(
                session(QStringLiteral("2025-06-03 %1:00:00").arg(9 + i, 2, 10, QLatin1Char('0')), durations[i]));
        f.database().save_focus_session(session(u"2025-06-02 23:00:00"_qs, 5000));
        f.database().save_focus_session(session(u"2025-06-04 00:00:00"_qs, 5000));
        QCOMPARE(f.database().get_today_focus_sessions(), counts);
        QCOMPARE(f.database().get_focus_sessions_today(), minutes);
    }

    void session_counts_on_the_day_it_started()
    {
        StatsFixture f(u"2025-06-04 00:25:00"_qs);
        FocusSessionRecord record = session(u"2025-06-03 23:50:00"_qs, 1800);
        record.end_time = u"2025-06-04 00:20:00"_qs;
        DiagCapture diag;
        f.database().save_focus_session(record);
        QCOMPARE(f.database().get_today_focus_sessions(), (TodayFocusSessions { 0, 0, 0 }));
        f.db.clock().set_local(u"2025-06-03 23:55:00"_qs);
        QCOMPARE(f.database().get_focus_sessions_today(), (FocusSessionsToday { 1, 1, 30 }));
    }

    void streak_data()
    {
        QTest::addColumn<QStringList>("starts");
        QTest::addColumn<QString>("now");
        QTest::addColumn<int>("streak");
        const QStringList june { u"2025-06-01 09:00:00"_qs, u"2025-06-02 21:00:00"_qs, u"2025-06-03 07:30:00"_qs };
        QTest::newRow("ends today") << june << u"2025-06-03 18:00:00"_qs << 3;
        QTest::newRow("ended yesterday") << june << u"2025-06-04 18:00:00"_qs << 3;
        QTest::newRow("ended two days ago") << june << u"2025-06-05 08:00:00"_qs << 0;
        QTest::newRow("one day counts once") << QStringList { u"2025-06-02 09:00:00"_qs, u"2025-06-03 09:00:00"_qs,
            u"2025-06-01 09:00:00"_qs, u"2025-06-01 15:00:00"_qs }
                                             << u"2025-06-03 18:00:00"_qs << 3;
        QTest::newRow("a gap ends the count")
            << QStringList { u"2025-05-30 09:00:00"_qs, u"2025-06-02 09:00:00"_qs, u"2025-06-03 09:00:00"_qs }
            << u"2025-06-03 18:00:00"_qs << 2;
        QTest::newRow("no sessions") << QStringList {} << u"2025-06-03 18:00:00"_qs << 0;
    }
    void streak()
    {
        QFETCH(QStringList, starts);
        QFETCH(QString, now);
        QFETCH(int, streak);
        StatsFixture f(now);
        for (const QString &start : starts)
            insert_session(f.db, start);
        insert_session(f.db, u"2025-05-31 09:00:00"_qs, 0); // not completed: never counts
        QCOMPARE(f.database().get_focus_streak(), streak);
    }

    void history_lists_newest_first()
    {
        StatsFixture f;
        for (int day = 1; day <= 10; ++day)
            insert_session(f.db, QStringLiteral("2025-05-%1 09:00:00").arg(day, 2, 10, QLatin1Char('0')));
        insert_session(f.db, u"2025-05-30 09:00:00"_qs, 0);
        Database &db = f.database();
        const std::vector<FocusHistoryRow> recent = db.get_recent_focus_history();
        QCOMPARE(recent.size(), size_t(8));
        QCOMPARE(recent.front().start_time, u"2025-05-10 09:00:00"_qs);
        QCOMPARE(recent.back().start_time, u"2025-05-03 09:00:00"_qs);
        QVERIFY(db.get_recent_focus_history(0).empty());
        QCOMPARE(db.get_recent_focus_history(-1).size(), size_t(10));
        QCOMPARE(db.get_recent_focus_history(50).size(), size_t(10));
    }

    void history_reads_nulls_as_empty()
    {
        StatsFixture f;
        f.db.exec(u"INSERT INTO focus_sessions (start_time, completed) VALUES ('2025-06-03 09:00:00', 1)"_qs);
        const std::vector<FocusHistoryRow> rows = f.database().get_recent_focus_history();
        QCOMPARE(rows.size(), size_t(1));
        const FocusHistoryRow expected { u"2025-06-03 09:00:00"_qs, 0, u""_qs, u""_qs, u""_qs, u""_qs, u""_qs };
        QCOMPARE(rows[0], expected);
        QVERIFY(!rows[0].session_goal.isNull());
    }

    void read_failures_after_open_print_and_return_defaults()
    {
        StatsFixture f;
        f.db.exec(u"DROP TABLE focus_sessions"_qs);
        Database &db = f.database();
        DiagCapture diag;
        QCOMPARE(db.get_today_focus_sessions(), (TodayFocusSessions { 0, 0, 0 }));
        QCOMPARE(db.get_focus_sessions_today(), (FocusSessionsToday { 0, 0, 0 }));
        QVERIFY(db.get_recent_focus_history().empty());
        QCOMPARE(db.get_focus_streak(), 0);
        const QStringList lines = diag.lines();
        const QStringList prefixes { u"Error getting focus sessions: "_qs, u"Error getting focus sessions: "_qs,
            u"Error getting recent focus history: "_qs, u"Error getting focus streak: "_qs };
        QCOMPARE(lines.size(), prefixes.size());
        for (int i = 0; i < prefixes.size(); ++i)
            QVERIFY2(lines[i].startsWith(prefixes[i]), qPrintable(lines[i]));
    }

    void failure_to_open_is_caught_only_by_the_focus_view_reads()
    {
        StatsFixture f;
        const std::unique_ptr<Database> broken = f.db.unopenable_database();
        DiagCapture diag;
        QCOMPARE(broken->get_today_focus_sessions(), (TodayFocusSessions { 0, 0, 0 }));
        QCOMPARE(diag.lines().size(), 1);
        QVERIFY(diag.lines()[0].startsWith(u"Error getting focus sessions: "_qs));
        QVERIFY_THROWS_EXCEPTION(DatabaseError, broken->get_focus_sessions_today());
        QVERIFY_THROWS_EXCEPTION(DatabaseError, broken->get_recent_focus_history());
        QVERIFY_THROWS_EXCEPTION(DatabaseError, broken->get_focus_streak());
    }
};

NORVELLIX_TEST_CLASS(TestFocusRecords)
#include "test_focus_records.moc"
