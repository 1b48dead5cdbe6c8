#include "base/numbers.h"
#include "core/database/database.h"
#include "core/database/database_stats_support.h"
#include "core/database/week_patterns.h"
#include "support/diag_capture.h"
#include "support/test_main.h"
#include "usage_seed.h"

#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>

#include <QTest>

#include <optional>
#include <random>
#include <variant>

using namespace norvellix;
using namespace norvellix::test;

namespace {

QString int_text(std::int64_t value)
{
    return QString::fromStdString(std::to_string(value));
}

// A stored value of any SQLite type, for rows an outside writer could leave.
using Stored = std::variant<std::monostate, std::int64_t, QString>;

void bind(SQLite::Statement &statement, int index, const Stored &value)
{
    if (const auto *number = std::get_if<std::int64_t>(&value))
        statement.bind(index, *number);
    else if (const auto *text = std::get_if<QString>(&value))
        statement.bind(index, text->toStdString());
    else
        statement.bind(index);
}

struct Row {
    Stored timestamp;
    Stored app_name;
    Stored window_title;
    std::int64_t duration = 0;
    Stored is_idle = std::int64_t(0);
    Stored is_buffered = std::int64_t(0);
};

void insert_rows(const DbFixture &f, const std::vector<Row> &rows)
{
    Connection conn = f.connect();
    SQLite::Transaction transaction(conn);
    SQLite::Statement insert(conn,
        "INSERT INTO app_usage (timestamp, app_name, window_title, duration, is_idle, is_buffered) "
        "VALUES (?, ?, ?, ?, ?, ?)");
    for (const Row &row : rows) {
        bind(insert, 1, row.timestamp);
        bind(insert, 2, row.app_name);
        bind(insert, 3, row.window_title);
        insert.bind(4, row.duration);
        bind(insert, 5, row.is_idle);
        bind(insert, 6, row.is_buffered);
        insert.exec();
        insert.reset();
    }
    transaction.commit();
}

// Random usage rows around the statistics' today (fixed seed): forty days back and one ahead,
// both stamp forms and the edges of a day, buffered and idle rows, stored display names and raw
// process names, titles that decide the category by keyword, null and empty titles, durations
// from 0 to more than a day. With `odd`, also what an outside writer could leave: stamps that
// SQLite's DATE() reads as another day or not at all, a number and a null for a stamp, and
// flags that are null or neither 0 nor 1.
std::vector<Row> random_rows(unsigned seed, bool odd, int count)
{
    const QStringList apps { u"Slack"_qs, u"VS Code"_qs, u"code"_qs, u"chrome"_qs, u"Google Chrome"_qs,
        u"Mozilla Firefox"_qs, u"firefox"_qs, u"Idle"_qs, u"Unknown"_qs, u"Steam"_qs, u"Code"_qs, u"Word"_qs,
        u"Excel"_qs, u"Visual Studio"_qs, u"Teams"_qs, u"Zoom"_qs, u"Terminal"_qs, u"Windows Terminal"_qs,
        u"Caf\u00e9"_qs, u"notes"_qs, u""_qs };
    const std::vector<Stored> titles { Stored(), Stored(u""_qs), Stored(u"YouTube - Mozilla Firefox"_qs),
        Stored(u"main.cpp - Visual Studio Code"_qs), Stored(u"Inbox - Outlook"_qs), Stored(u"Report.docx"_qs),
        Stored(u"general | Slack"_qs), Stored(u"Netflix"_qs) };
    const std::vector<std::int64_t> durations { 0, 1, 59, 300, 599, 1799, 1801, 3599, 3600, 3601, 86400, 100000 };
    const QStringList odd_stamps { u"2025-06-02T10:00:00"_qs, u"garbage"_qs, u"2025-05-31 10:00:00.000000"_qs,
        u"2025-06-31 10:00:00.000000"_qs, u"2025-05-30 24:00:00"_qs, u"2025-06-01 23:30:00-05:00"_qs, u"2025-06-03"_qs,
        u"2025-6-3 10:00"_qs };

    std::mt19937 random(seed);
    const auto pick = [&random](int n) { return std::uniform_int_distribution<int>(0, n - 1)(random); };
    const QDate today(2025, 6, 3);
    std::vector<Row> rows;
    for (int i = 0; i < count; ++i) {
        Row row;
        const QString day = today.addDays(1 - pick(42)).toString(u"yyyy-MM-dd"_qs);
        const int second = pick(86400);
        const QString time = QStringLiteral("%1:%2:%3")
                                 .arg(second / 3600, 2, 10, QLatin1Char('0'))
                                 .arg(second / 60 % 60, 2, 10, QLatin1Char('0'))
                                 .arg(second % 60, 2, 10, QLatin1Char('0'));
        const int form = pick(100);
        if (odd && form < 6)
            row.timestamp = odd_stamps[pick(static_cast<int>(odd_stamps.size()))];
        else if (odd && form < 7)
            row.timestamp = form % 2 ? Stored(std::int64_t(20250603)) : Stored();
        else if (form < 12)
            row.timestamp = day + (pick(2) ? u" 23:59:59.999999"_qs : u" 00:00:00.000000"_qs);
        else if (form < 30)
            row.timestamp = day + QLatin1Char(' ') + time;
        else
            row.timestamp
                = day + QLatin1Char(' ') + time + QStringLiteral(".%1").arg(pick(1000000), 6, 10, QLatin1Char('0'));
        const QString app = apps[pick(static_cast<int>(apps.size()))];
        row.app_name = app;
        row.window_title = titles[static_cast<size_t>(pick(static_cast<int>(titles.size())))];
        row.duration = durations[static_cast<size_t>(pick(static_cast<int>(durations.size())))];
        row.is_idle = std::int64_t(app == u"Idle"_qs || pick(20) == 0 ? 1 : 0);
        row.is_buffered = std::int64_t(pick(4) == 0 ? 1 : 0);
        if (odd && pick(40) == 0)
            row.is_idle = pick(2) ? Stored() : Stored(std::int64_t(2));
        if (odd && pick(40) == 0)
            row.is_buffered = pick(2) ? Stored() : Stored(std::int64_t(2));
        rows.push_back(row);
    }
    return rows;
}

struct Answer {
    QString text;
    bool from_totals; // a reader that reads the daily totals
};

// The week patterns over windows of one, seven and thirty days, every switch pair listed.
QStringList pattern_answers(const Database &db)
{
    DiagCapture quiet;
    QStringList out;
    for (int days : { 1, 7, 30 }) {
        QString text;
        for (const AppTransition &t : db.get_app_transition_pattern(100000, days))
            text += t.from_app + u">"_qs + t.to_app + u"="_qs + int_text(t.count) + u" "_qs;
        out << u"switches "_qs + int_text(days) + u": "_qs + text;
        const std::optional<DaypartProductivity> parts = db.get_daypart_productivity(days);
        QString daypart_text = u"none"_qs;
        if (parts) {
            daypart_text.clear();
            for (const DaypartStats *stats : { &parts->morning, &parts->afternoon, &parts->evening })
                daypart_text += int_text(stats->total_seconds) + u"/"_qs + repr_text(stats->productive_ratio) + u" "_qs;
        }
        out << u"day parts "_qs + int_text(days) + u": "_qs + daypart_text;
    }
    return out;
}

// Every statistic over whole days, with the arguments that matter, as "reader: answer".
std::vector<Answer> answers(const Database &db)
{
    DiagCapture quiet;
    std::vector<Answer> out;
    const auto add = [&out](const QString &name, const QString &text, bool from_totals = true) {
        out.push_back({ name + u": "_qs + text, from_totals });
    };
    for (bool buffered : { true, false }) {
        const TodayUsage usage = db.get_today_usage(buffered);
        add(u"today usage "_qs + bool_text(buffered),
            int_text(usage.active_time) + u" "_qs + int_text(usage.idle_time) + u" "_qs + int_text(usage.unique_apps));
    }
    add(u"screen time today"_qs, int_text(db.get_total_screen_time()));
    for (const QString &day : { u"2025-06-02"_qs, u"2025-05-25"_qs, u"2025-06-04"_qs })
        add(u"screen time "_qs + day, int_text(db.get_total_screen_time(day)));
    for (const QString &day : { u"garbage"_qs, u"2025-6-3 10:00"_qs, u"2025-06-31"_qs })
        add(u"screen time "_qs + day, int_text(db.get_total_screen_time(day)), false);
    for (int limit : { 3, 10 }) {
        QString text;
        for (const TopAppEntry &e : db.get_top_apps_today(limit))
            text += e.app_name + u"="_qs + int_text(e.total_duration) + u" "_qs;
        add(u"top apps "_qs + int_text(limit), text);
    }
    add(u"productive ratio"_qs, repr_text(db.get_productive_ratio_today()));
    add(u"productive hour"_qs, int_text(db.get_most_productive_hour_today().value_or(-1)), false);
    for (bool buffered : { true, false }) {
        QString text;
        for (const auto &[name, percent] : db.get_app_category_distribution(buffered).entries)
            text += name + u"="_qs + int_text(percent) + u" "_qs;
        add(u"categories "_qs + bool_text(buffered), text);
    }
    for (bool buffered : { true, false }) {
        add(u"weekly "_qs + bool_text(buffered), float_list_text(db.get_weekly_usage_data(buffered)));
        add(u"last week "_qs + bool_text(buffered), float_list_text(db.get_last_week_data(buffered)));
        add(u"productivity trend "_qs + bool_text(buffered), float_list_text(db.get_productivity_trend(buffered)));
    }
    for (int days : { 1, 7, 30 }) {
        const TrendComparison trend = db.get_trend_comparison(days);
        add(u"trend "_qs + int_text(days),
            int_text(trend.today) + u" "_qs + repr_text(trend.average) + u" "_qs + repr_text(trend.comparison) + u" "_qs
                + trend.trend);
        const std::optional<double> average = db.get_average_daily_productivity(days);
        add(u"average productivity "_qs + int_text(days), average ? repr_text(*average) : u"none"_qs);
    }
    for (int limit : { 3, 30 }) {
        QString text;
        for (const KnownApp &a : db.get_known_apps(limit))
            text += a.app_name + u"/"_qs + a.raw_app_name + u"/"_qs + a.window_title + u"/"_qs + a.category + u"="_qs
                + int_text(a.total_duration) + u" "_qs;
        add(u"known apps "_qs + int_text(limit), text);
    }
    for (const QString &app : { u"Slack"_qs, u"Word"_qs, u"Steam"_qs, u"Teams"_qs })
        add(u"focus score "_qs + app, int_text(db.get_app_focus_score(app)));
    // Kept from whole hours, not read from the totals.
    for (const QString &text : pattern_answers(db))
        add(text, QString(), false);
    return out;
}

QStringList texts(const std::vector<Answer> &list)
{
    QStringList out;
    for (const Answer &a : list)
        out << a.text;
    return out;
}

// The totals in key order, one line per group.
QString totals_table(const DbFixture &f)
{
    return f
        .scalar(u"SELECT group_concat(line, char(10)) FROM (SELECT quote(day) || ' ' || quote(app_name) || ' ' || "
                "quote(window_title) || ' ' || title_null || ' ' || quote(is_idle) || ' ' || duration || ' ' || "
                "row_count || ' ' || unbuffered_duration || ' ' || unbuffered_count || ' ' || short_duration || ' ' "
                "|| short_count || ' ' || odd_rows AS line FROM usage_daily ORDER BY day, app_name, title_null, "
                "window_title, quote(is_idle))"_qs)
        .toString();
}

// The file as the program left it before it kept totals.
void drop_daily_totals(const DbFixture &f)
{
    for (const QString &sql : { u"DROP TRIGGER usage_daily_insert"_qs, u"DROP TRIGGER usage_daily_delete"_qs,
             u"DROP TRIGGER usage_daily_update"_qs, u"DROP TABLE usage_daily"_qs,
             u"DELETE FROM settings WHERE key = 'usage_daily_version'"_qs })
        f.exec(sql);
}

// The database of the fixture and one that reads the rows only, on the same file.
struct TwoReaders {
    explicit TwoReaders(StatsFixture &f)
        : totals(f.database())
        , rows(f.db.db_path(), f.db.clock(), DailyTotals::Ignore)
    {
    }
    Database &totals;
    Database rows;
};

} // namespace

class TestDailyTotals : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void readers_give_the_rows_answers_data()
    {
        QTest::addColumn<unsigned>("seed");
        QTest::addColumn<bool>("odd");
        QTest::newRow("rows the program writes, seed 1") << 1u << false;
        QTest::newRow("rows the program writes, seed 2") << 2u << false;
        QTest::newRow("with odd rows, seed 3") << 3u << true;
        QTest::newRow("with odd rows, seed 4") << 4u << true;
    }
    // The property the totals are held to: every reader that moved onto them answers exactly as
    // from the rows, through inserts, deletes, updates and writes of other connections; and the
    // totals the triggers kept are those a build from the rows gives.
    void readers_give_the_rows_answers()
    {
        QFETCH(unsigned, seed);
        QFETCH(bool, odd);
        StatsFixture f;
        TwoReaders db(f);
        insert_rows(f.db, random_rows(seed, odd, 1500));
        const QStringList seeded = texts(answers(db.rows));
        QCOMPARE(texts(answers(db.totals)), seeded);

        // Deleting a range of days and the daily clean-up.
        QVERIFY(db.totals.delete_usage_data(QDate(2025, 5, 28), QDate(2025, 5, 30)) > 0);
        QCOMPARE(texts(answers(db.totals)), texts(answers(db.rows)));
        QVERIFY(db.totals.cleanup_old_data(20) > 0);
        QCOMPARE(texts(answers(db.totals)), texts(answers(db.rows)));

        // Updates of stamps, durations, names, titles and flags, moving rows between groups.
        f.db.exec(u"UPDATE app_usage SET timestamp = '2025-06-03 09:30:00.000000', duration = duration + 61 "
                  "WHERE id % 7 = 0"_qs);
        f.db.exec(u"UPDATE app_usage SET window_title = NULL, is_buffered = 1 - is_buffered WHERE id % 11 = 0"_qs);
        f.db.exec(u"UPDATE app_usage SET app_name = 'VS Code', is_idle = 0 WHERE id % 13 = 0"_qs);
        QCOMPARE(texts(answers(db.totals)), texts(answers(db.rows)));

        // Writes through the program and through a connection of another writer.
        QVERIFY(db.totals.log_app_usage(u"Slack"_qs, u"general"_qs, 120));
        QVERIFY(db.totals.log_app_usage_batch(
            { { u"Word"_qs, 900, u"Report.docx"_qs, false, u"2025-06-02 11:00:00.000000"_qs },
                { u"Idle"_qs, 300, std::nullopt, true, std::nullopt } }));
        f.db.insert_usage(u"2025-06-03 17:00:00.000000"_qs, u"Steam"_qs, QString(), 4000);
        QCOMPARE(texts(answers(db.totals)), texts(answers(db.rows)));
        QVERIFY(texts(answers(db.totals)) != seeded);

        // The triggers kept what a build from the rows gives, whichever way the build sums.
        const QString kept = totals_table(f.db);
        QVERIFY(!kept.isEmpty());
        f.db.exec(u"UPDATE settings SET value = 'rebuild' WHERE key = 'usage_daily_version'"_qs);
        f.db.open();
        QCOMPARE(totals_table(f.db), kept);
    }

    void moved_readers_read_the_totals()
    {
        StatsFixture f;
        TwoReaders db(f);
        insert_rows(f.db, random_rows(5, false, 800));
        const std::vector<Answer> before = answers(db.totals);
        // Totals that no longer match the rows: a reader of the totals now answers otherwise.
        f.db.exec(
            u"UPDATE usage_daily SET duration = duration + 3600 * row_count, unbuffered_duration = "
            "unbuffered_duration + 3600 * unbuffered_count, short_duration = short_duration + 2000 * short_count"_qs);
        const std::vector<Answer> after = answers(db.totals);
        QCOMPARE(after.size(), before.size());
        for (size_t i = 0; i < before.size(); ++i)
            QVERIFY2((after[i].text != before[i].text) == before[i].from_totals, qPrintable(before[i].text));
    }

    void week_patterns_follow_the_clock_and_writes_data()
    {
        QTest::addColumn<unsigned>("seed");
        QTest::addColumn<bool>("odd");
        QTest::newRow("rows the program writes") << 8u << false;
        QTest::newRow("with odd rows") << 9u << true;
    }
    // The switches and day parts kept from whole hours answer as the statements over the rows do,
    // as the clock crosses hours, midnight and goes back, and as rows of kept hours, of the hour
    // at the window's start and at its edges are written, moved and removed.
    void week_patterns_follow_the_clock_and_writes()
    {
        QFETCH(unsigned, seed);
        QFETCH(bool, odd);
        StatsFixture f;
        TwoReaders db(f);
        std::vector<Row> rows = random_rows(seed, false, 1200);
        if (odd) {
            // Stamps of other forms in hours the week holds, each counted under its own text.
            for (const char *stamp : { "2025-06-01 24:00:00", "2025-06-02T10:00:00", "2025-05-31 10:00:00 " })
                rows.push_back({ QString::fromLatin1(stamp), u"Slack"_qs, u"general"_qs, 60 });
        }
        insert_rows(f.db, rows);
        const auto check = [&](const char *step) {
            QCOMPARE(pattern_answers(db.totals), pattern_answers(db.rows));
            QVERIFY2(!pattern_answers(db.rows).filter(u"="_qs).isEmpty(), step);
        };
        check("seeded");
        for (const char *now : { "2025-06-03 18:59:59", "2025-06-03 19:00:00", "2025-06-03 23:59:59",
                 "2025-06-04 00:00:00", "2025-06-04 00:00:01", "2025-06-03 12:00:00", "2025-06-04 13:30:00" }) {
            f.db.clock().set_local(QString::fromLatin1(now));
            check(now);
        }
        // Now 2025-06-04 13:30:00: the week starts at 2025-05-28 13:30:00, in the middle of an hour.
        insert_rows(f.db,
            { { u"2025-05-28 13:30:00.000000"_qs, u"Steam"_qs, Stored(), 120 },
                { u"2025-05-28 13:29:59.999999"_qs, u"Word"_qs, Stored(), 120 },
                { u"2025-05-28 13:59:59.999999"_qs, u"Word"_qs, Stored(u"Report.docx"_qs), 120 },
                { u"2025-06-01 10:30:00.000000"_qs, u"Steam"_qs, Stored(), 300 },
                { u"2025-06-02 23:59:59.999999"_qs, u"VS Code"_qs, Stored(), 300 },
                { u"2025-06-04 13:45:00.000000"_qs, u"Slack"_qs, Stored(), 300 } });
        check("written in kept hours and at the edges");
        f.db.exec(u"UPDATE app_usage SET timestamp = '2025-06-01 10:30:00.000000' WHERE id % 17 = 0"_qs);
        f.db.exec(u"UPDATE app_usage SET app_name = 'Slack', is_buffered = 1 - is_buffered WHERE id % 19 = 0"_qs);
        f.db.exec(u"DELETE FROM app_usage WHERE timestamp LIKE '2025-06-02 1%'"_qs);
        check("moved, renamed and removed");
        f.db.clock().set_local(u"2025-06-05 09:00:00"_qs);
        check("the next morning");
    }

    // A whole hour that did not change is not read again: with its count of changes set back
    // after a write, the kept answer stays as it was while the rows' answer moves.
    void week_patterns_keep_whole_hours()
    {
        StatsFixture f;
        seed_usage(f.db,
            { u"2025-06-01 10:00|Slack|general|600"_qs, u"2025-06-01 10:20|VS Code||600"_qs,
                u"2025-06-01 10:40|Slack|general|600"_qs });
        // Built with the rows in place: the hour's count starts at 0.
        f.db.exec(u"UPDATE settings SET value = 'rebuild' WHERE key = 'usage_daily_version'"_qs);
        f.db.open();
        TwoReaders db(f);
        const QStringList before = pattern_answers(db.totals);
        QCOMPARE(before, pattern_answers(db.rows));

        f.db.exec(u"UPDATE app_usage SET app_name = 'Steam' WHERE app_name = 'VS Code'"_qs);
        f.db.exec(u"UPDATE usage_hour_changes SET changes = 0 WHERE hour = '2025-06-01 10'"_qs);
        QCOMPARE(pattern_answers(db.totals), before);
        QVERIFY(pattern_answers(db.rows) != before);

        // Another start rebuilds the totals, every count back at 0: the build's own number tells
        // the running program that what it kept is of an earlier build.
        f.db.exec(u"UPDATE settings SET value = 'rebuild' WHERE key = 'usage_daily_version'"_qs);
        {
            DiagCapture quiet;
            const Database other(f.db.db_path(), f.db.clock());
        }
        QCOMPARE(f.db.scalar(u"SELECT changes FROM usage_hour_changes WHERE hour = '2025-06-01 10'"_qs).toInt(), 0);
        QCOMPARE(pattern_answers(db.totals), pattern_answers(db.rows));
    }

    void known_apps_follow_the_clock_and_writes_data()
    {
        QTest::addColumn<unsigned>("seed");
        QTest::addColumn<bool>("odd");
        QTest::newRow("rows the program writes") << 10u << false;
        QTest::newRow("with odd rows") << 11u << true;
    }
    // The known applications, summed from the days before today kept since they last changed and
    // today's totals, answer as the statement over the rows does, as the clock crosses midnight
    // and goes back, and as rows of earlier days, of today and of days ahead are written, moved
    // and removed, by the clean-up too.
    void known_apps_follow_the_clock_and_writes()
    {
        QFETCH(unsigned, seed);
        QFETCH(bool, odd);
        StatsFixture f;
        TwoReaders db(f);
        insert_rows(f.db, random_rows(seed, odd, 1500));
        const auto known = [](const Database &reader) {
            DiagCapture quiet;
            QStringList out;
            for (int limit : { 1, 3, 10, 30 }) {
                QString text;
                for (const KnownApp &a : reader.get_known_apps(limit))
                    text += a.app_name + u"/"_qs + a.raw_app_name + u"/"_qs + a.window_title + u"="_qs
                        + int_text(a.total_duration) + u" "_qs;
                out << int_text(limit) + u": "_qs + text;
            }
            return out;
        };
        const auto check = [&](const char *step) {
            const QStringList expected = known(db.rows);
            QVERIFY2(!expected.last().endsWith(u": "_qs), step);
            QCOMPARE(known(db.totals), expected);
        };
        check("seeded");
        for (const char *now :
            { "2025-06-03 23:59:59", "2025-06-04 00:00:00", "2025-06-02 12:00:00", "2025-06-04 13:30:00" }) {
            f.db.clock().set_local(QString::fromLatin1(now));
            check(now);
        }
        // Now 2025-06-04: writes to earlier days (a session closed by the day's roll-over), today and
        // a day ahead, with a sum that makes an earlier group the largest.
        insert_rows(f.db,
            { { u"2025-06-03 23:59:59.999999"_qs, u"Steam"_qs, Stored(), 400000 },
                { u"2025-05-20 10:00:00.000000"_qs, u"Word"_qs, Stored(u"Report.docx"_qs), 350000 },
                { u"2025-06-04 09:00:00.000000"_qs, u"Slack"_qs, Stored(u"general | Slack"_qs), 300000 },
                { u"2025-06-05 09:00:00.000000"_qs, u"Zoom"_qs, Stored(u""_qs), 250000 } });
        check("written before, on and after today");
        f.db.exec(u"UPDATE app_usage SET window_title = 'Netflix' WHERE id % 7 = 0"_qs);
        f.db.exec(u"UPDATE app_usage SET duration = duration + 5000 WHERE app_name = 'Teams'"_qs);
        f.db.exec(u"DELETE FROM app_usage WHERE app_name = 'Steam' AND timestamp < '2025-06-03'"_qs);
        check("moved, lengthened and removed");
        QVERIFY(db.totals.cleanup_old_data(10) > 0);
        check("cleaned up");
        f.db.clock().set_local(u"2025-06-05 08:00:00"_qs);
        check("the next morning");
    }

    // What the days before today gave is kept: with their counts of changes set back after a
    // write, the kept sums stay while the rows' answer moves; today's rows are read each time, and
    // the next day sums the earlier days again.
    void known_apps_keep_the_days_before_today()
    {
        StatsFixture f;
        seed_usage(f.db,
            { u"2025-06-01 10:00|Slack|general|600"_qs, u"2025-06-02 10:20|Word|Report.docx|500"_qs,
                u"2025-06-03 09:40|Slack|general|100"_qs });
        TwoReaders db(f);
        const auto first = [](const Database &reader) {
            DiagCapture quiet;
            const std::vector<KnownApp> apps = reader.get_known_apps(1);
            return apps.empty() ? QString()
                                : apps.front().raw_app_name + u"="_qs + int_text(apps.front().total_duration);
        };
        QCOMPARE(first(db.totals), u"Slack=700"_qs);
        QCOMPARE(first(db.rows), u"Slack=700"_qs);

        const QVariant changes = f.db.scalar(u"SELECT changes FROM usage_hour_changes WHERE hour = '2025-06-02 10'"_qs);
        f.db.exec(u"UPDATE app_usage SET duration = 1500 WHERE app_name = 'Word'"_qs);
        f.db.exec(
            u"UPDATE usage_hour_changes SET changes = "_qs + changes.toString() + u" WHERE hour = '2025-06-02 10'"_qs);
        QCOMPARE(first(db.rows), u"Word=1500"_qs);
        QCOMPARE(first(db.totals), u"Slack=700"_qs);
        f.db.insert_usage(u"2025-06-03 11:00:00.000000"_qs, u"Slack"_qs, u"general"_qs, 300);
        QCOMPARE(first(db.totals), u"Slack=1000"_qs);

        f.db.clock().set_local(u"2025-06-04 09:00:00"_qs);
        QCOMPARE(first(db.totals), u"Word=1500"_qs);
        QCOMPARE(first(db.rows), u"Word=1500"_qs);
    }

    void totals_reads_search_their_key_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QString>("plan");
        using namespace norvellix::stats_detail;
        const QString by_day = u"SEARCH usage_daily USING PRIMARY KEY (day>? AND day<?)"_qs;
        QTest::newRow("today usage") << QString::fromStdString(today_usage_totals_sql(false)) << by_day;
        QTest::newRow("day total") << QString::fromStdString(day_active_total_totals_sql(true)) << by_day;
        QTest::newRow("top app groups") << QString::fromStdString(top_app_groups_totals_sql()) << by_day;
        QTest::newRow("day groups") << QString::fromStdString(day_active_groups_totals_sql()) << by_day;
        QTest::newRow("category groups") << QString::fromStdString(category_groups_totals_sql(false)) << by_day;
        QTest::newRow("known apps") << u"SELECT app_name, SUM(duration) AS total FROM usage_daily WHERE is_idle = 0 "
                                       "GROUP BY app_name, title_null, window_title ORDER BY total DESC"_qs
                                    << u"SCAN usage_daily USING COVERING INDEX idx_usage_daily_app"_qs;
        QTest::newRow("known apps of today") << QString::fromStdString(patterns_detail::known_app_groups_sql(false))
                                             << u"SEARCH usage_daily USING PRIMARY KEY (day>?)"_qs;
        QTest::newRow("known apps before today") << QString::fromStdString(patterns_detail::known_app_groups_sql(true))
                                                 << u"SCAN usage_daily USING COVERING INDEX idx_usage_daily_app"_qs;
        QTest::newRow("focus score")
            << u"SELECT SUM(short_duration), SUM(short_count) FROM usage_daily WHERE app_name = ? AND is_idle = 0"_qs
            << u"SEARCH usage_daily USING COVERING INDEX idx_usage_daily_app (app_name=?)"_qs;
    }
    void totals_reads_search_their_key()
    {
        QFETCH(QString, sql);
        QFETCH(QString, plan);
        StatsFixture f;
        Connection conn = f.db.connect();
        SQLite::Statement explain(conn, "EXPLAIN QUERY PLAN " + sql.toStdString());
        QStringList details;
        while (explain.executeStep())
            details << QString::fromUtf8(explain.getColumn(3).getText());
        QVERIFY2(details.contains(plan), qPrintable(details.join(u"; "_qs)));
    }

    void emptied_groups_are_deleted()
    {
        StatsFixture f;
        seed_usage(f.db,
            { u"2025-06-02 10:00|Slack|general|60"_qs, u"2025-06-02 11:00|Slack|general|60|b"_qs,
                u"2025-06-03 09:00|Slack|<null>|30"_qs });
        QCOMPARE(f.db.count(u"usage_daily"_qs), 2); // buffered or not, one group
        f.db.exec(u"DELETE FROM app_usage WHERE timestamp < '2025-06-03'"_qs);
        QCOMPARE(f.db.count(u"usage_daily"_qs), 1);
        f.db.exec(u"UPDATE app_usage SET window_title = ''"_qs);
        QCOMPARE(f.db.scalar(u"SELECT quote(window_title) || title_null || row_count FROM usage_daily"_qs).toString(),
            u"''01"_qs);
        f.db.exec(u"DELETE FROM app_usage"_qs);
        QCOMPARE(f.db.count(u"usage_daily"_qs), 0);
    }

    void legacy_conversion_keeps_the_totals()
    {
        StatsFixture f; // two hours east of UTC
        TwoReaders db(f);
        seed_usage(f.db,
            { u"2025-06-02 23:30:00|Slack||600"_qs, u"2025-06-02 21:59:59|VS Code||300"_qs,
                u"2025-06-03 09:00:00.000000|Steam||100"_qs });
        f.db.exec(u"DELETE FROM settings WHERE key = 'app_usage_timestamps_localized_v1'"_qs);
        DiagCapture diag;
        f.db.open();
        QVERIFY(diag.lines().contains(u"Localized 2 legacy app_usage timestamps by 120 minutes"_qs));
        Database &converted = f.database();
        QCOMPARE(converted.get_total_screen_time(u"2025-06-02"_qs), 300);
        QCOMPARE(converted.get_total_screen_time(), 700);
        QCOMPARE(texts(answers(converted)), texts(answers(db.rows)));
    }

    void first_start_builds_the_totals_once()
    {
        StatsFixture f;
        drop_daily_totals(f.db);
        insert_rows(f.db, random_rows(6, false, 500));
        const QStringList expected = texts(answers(Database(f.db.db_path(), f.db.clock(), DailyTotals::Ignore)));
        const int days = f.db.scalar(u"SELECT COUNT(DISTINCT substr(timestamp, 1, 10)) FROM app_usage"_qs).toInt();
        DiagCapture diag;
        f.db.open();
        QVERIFY2(diag.lines().contains(QStringLiteral("Built daily usage totals for %1 days in 0 ms").arg(days)),
            qPrintable(diag.lines().join(u"\n"_qs)));
        QCOMPARE(texts(answers(f.database())), expected);

        diag.clear();
        const QString schema = f.db.scalar(u"SELECT group_concat(sql, ';') FROM sqlite_master"_qs).toString();
        const QString table = totals_table(f.db);
        f.db.open();
        QCOMPARE(diag.lines().size(), 1); // "Database initialized at: ..." alone
        QCOMPARE(f.db.scalar(u"SELECT group_concat(sql, ';') FROM sqlite_master"_qs).toString(), schema);
        QCOMPARE(totals_table(f.db), table);
    }

    void totals_of_another_version_or_incomplete_are_rebuilt_data()
    {
        QTest::addColumn<QString>("change");
        QTest::newRow("older version") << u"UPDATE settings SET value = '0' WHERE key = 'usage_daily_version'"_qs;
        QTest::newRow("trigger dropped") << u"DROP TRIGGER usage_daily_delete"_qs;
        QTest::newRow("index dropped") << u"DROP INDEX idx_usage_daily_app"_qs;
    }
    void totals_of_another_version_or_incomplete_are_rebuilt()
    {
        QFETCH(QString, change);
        StatsFixture f;
        seed_usage(f.db, { u"2025-06-02 10:00|Slack|general|60"_qs, u"09:00|Steam||30"_qs });
        f.db.exec(change);
        f.db.exec(u"DELETE FROM app_usage WHERE app_name = 'Steam'"_qs); // not seen by stale totals
        DiagCapture diag;
        f.db.open();
        QVERIFY(diag.lines().contains(u"Built daily usage totals for 1 days in 0 ms"_qs));
        QCOMPARE(f.db.count(u"sqlite_master"_qs, u"type = 'trigger' AND name LIKE 'usage_daily_%'"_qs), 3);
        QCOMPARE(f.database().get_total_screen_time(), 0);
        QCOMPARE(f.database().get_weekly_usage_data(), (std::vector<double> { 0, 0, 0, 0, 0, 0, 0 }));
    }

    void failed_build_leaves_no_totals_and_the_rows_answer()
    {
        StatsFixture f;
        drop_daily_totals(f.db);
        insert_rows(f.db, random_rows(7, false, 400));
        f.db.add_abort_trigger(u"settings"_qs, u"INSERT"_qs, u"NEW.key = 'usage_daily_version'"_qs);
        DiagCapture diag;
        f.db.open();
        QVERIFY2(diag.lines().contains(u"Failed to build daily usage totals: forced failure"_qs),
            qPrintable(diag.lines().join(u"\n"_qs)));
        QVERIFY(!diag.contains(u"Built daily usage totals"_qs));
        QCOMPARE(f.db.count(u"sqlite_master"_qs, u"name LIKE 'usage_daily%' OR name LIKE 'idx_usage_daily%'"_qs), 0);
        QCOMPARE(f.database().get_setting(u"usage_daily_version"_qs), std::nullopt);
        QCOMPARE(
            texts(answers(f.database())), texts(answers(Database(f.db.db_path(), f.db.clock(), DailyTotals::Ignore))));
        QVERIFY(f.database().get_total_screen_time() > 0);

        // Writes go on without totals, and the next start builds them.
        QVERIFY(f.database().log_app_usage(u"Slack"_qs, u"general"_qs, 45));
        f.db.exec(u"DROP TRIGGER "_qs
            + f.db.scalar(u"SELECT name FROM sqlite_master WHERE name LIKE 'abort_settings_insert_%'"_qs).toString());
        diag.clear();
        f.db.open();
        QVERIFY(diag.contains(u"Built daily usage totals for "_qs));
        QCOMPARE(
            texts(answers(f.database())), texts(answers(Database(f.db.db_path(), f.db.clock(), DailyTotals::Ignore))));
    }
};

NORVELLIX_TEST_CLASS(TestDailyTotals)
#include "test_daily_totals.moc"
