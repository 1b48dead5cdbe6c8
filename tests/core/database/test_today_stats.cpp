#include "core/database/database.h"
#include "support/diag_capture.h"
#include "support/test_main.h"
#include "usage_seed.h"

#include <QTest>

using namespace norvellix;
using namespace norvellix::test;

Q_DECLARE_METATYPE(norvellix::TodayUsage)

namespace {

QStringList entries_text(const std::vector<TopAppEntry> &entries)
{
    QStringList out;
    for (const TopAppEntry &e : entries)
        out << e.app_name + QLatin1Char('=') + QString::fromStdString(std::to_string(e.total_duration));
    return out;
}

QList<int> percents(const CategoryDistribution &d)
{
    QList<int> out;
    for (const auto &entry : d.entries)
        out << entry.second;
    return out;
}

} // namespace

class TestTodayStats : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void day_without_rows_gives_zero_figures()
    {
        StatsFixture f;
        seed_usage(f.db, { u"2025-06-02 12:00|Slack|x|600"_qs, u"2025-06-04 09:00|Slack|x|600"_qs });
        Database &db = f.database();
        QCOMPARE(db.get_today_usage(), (TodayUsage { 0, 0, 0 }));
        QCOMPARE(db.get_total_screen_time(), 0);
        QVERIFY(db.get_top_apps_today().empty());
        QCOMPARE(db.get_productive_ratio_today(), 0.0);
        QCOMPARE(db.get_most_productive_hour_today(), std::nullopt);
        const CategoryDistribution distribution = db.get_app_category_distribution();
        QStringList names;
        for (const auto &entry : distribution.entries)
            names << entry.first;
        QCOMPARE(names,
            (QStringList { u"Productive"_qs, u"Social"_qs, u"Entertainment"_qs, u"Development"_qs, u"Other"_qs }));
        QCOMPARE(percents(distribution), (QList<int> { 0, 0, 0, 0, 0 }));
    }

    void idle_only_day()
    {
        StatsFixture f;
        seed_usage(f.db, { u"09:00|Idle|System Idle|400|i"_qs, u"13:00|Idle|System Idle|200|i"_qs });
        Database &db = f.database();
        // Idle time is no application.
        QCOMPARE(db.get_today_usage(), (TodayUsage { 0, 600, 0 }));
        QCOMPARE(db.get_total_screen_time(), 0);
        QCOMPARE(db.get_productive_ratio_today(), 0.0);
        QVERIFY(db.get_top_apps_today().empty());
    }

    void today_usage_data()
    {
        QTest::addColumn<bool>("include_buffered");
        QTest::addColumn<TodayUsage>("expected");
        // Slack, VS Code and Discord; idle time is no application.
        QTest::newRow("buffered counted") << true << TodayUsage { 700, 50, 3 };
        // Discord was seen only in buffered rows, so it leaves the count of names.
        QTest::newRow("buffered left out") << false << TodayUsage { 300, 40, 2 };
    }
    void today_usage()
    {
        QFETCH(bool, include_buffered);
        QFETCH(TodayUsage, expected);
        StatsFixture f;
        seed_usage(f.db,
            { u"00:00:00.000000|Slack|a|100"_qs, u"23:59:59.999999|VS Code|b|200"_qs, u"10:00|Discord|c|250|b"_qs,
                u"11:00|Slack|a|150|b"_qs, u"12:00|Idle||40|i"_qs, u"12:10|Idle||10|ib"_qs,
                u"2025-06-02 23:59:59.999999|Steam||999"_qs, u"2025-06-04 00:00:00.000000|Steam||999"_qs,
                u"2025-06-02 23:30:00|Steam||999"_qs });
        QCOMPARE(f.database().get_today_usage(include_buffered), expected);
    }

    void top_apps_data()
    {
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<int>("limit");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("stored names merge into one display name") << QStringList {
            u"09:00|chrome|News|300"_qs, u"10:00|Google Chrome|Mail|200|b"_qs, u"11:00|Slack|x|400"_qs
        } << 5 << QStringList { u"Google Chrome=500"_qs, u"Slack=400"_qs };
        QTest::newRow("idle and unknown never listed") << QStringList { u"09:00|Unknown||900"_qs,
            u"10:00|Idle|System Idle|900|i"_qs, u"10:30|Idle||800"_qs, u"11:00|Steam||10"_qs,
            u"12:00|Discord||20|i"_qs } << 5 << QStringList { u"Steam=10"_qs };
        // Both total 500; Discord's largest group (400) beats Slack's (300), so it stays first.
        QTest::newRow("equal totals keep the order of the largest group") << QStringList {
            u"09:00|Discord|a|400"_qs, u"09:30|Slack|a|300"_qs, u"10:00|Slack|b|200"_qs, u"10:30|Discord|b|100"_qs
        } << 5 << QStringList { u"Discord=500"_qs, u"Slack=500"_qs };
        QTest::newRow("merged total overtakes a larger group")
            << QStringList { u"09:00|Steam||500"_qs, u"09:30|code|x|300"_qs, u"10:00|VS Code|y|300"_qs } << 5
            << QStringList { u"VS Code=600"_qs, u"Steam=500"_qs };
        QTest::newRow("limit cuts the list") << QStringList { u"09:00|Steam||500"_qs, u"09:30|Slack||300"_qs,
            u"10:00|Discord||200"_qs } << 2 << QStringList { u"Steam=500"_qs, u"Slack=300"_qs };
        QTest::newRow("limit 0") << QStringList { u"09:00|Steam||500"_qs } << 0 << QStringList {};
        QTest::newRow("oversized limit gives all") << QStringList { u"09:00|Steam||500"_qs, u"09:30|Slack||300"_qs }
                                                   << 50 << QStringList { u"Steam=500"_qs, u"Slack=300"_qs };
    }
    void top_apps()
    {
        QFETCH(QStringList, rows);
        QFETCH(int, limit);
        QFETCH(QStringList, expected);
        StatsFixture f;
        seed_usage(f.db, rows);
        seed_usage(f.db, { u"2025-06-02 12:00|Netflix||9000"_qs });
        QCOMPARE(entries_text(f.database().get_top_apps_today(limit)), expected);
    }

    void total_screen_time_counts_unknown_and_buffered()
    {
        StatsFixture f;
        seed_usage(f.db,
            { u"09:00|Unknown||100"_qs, u"10:00|Slack||200|b"_qs, u"11:00|Idle||400|i"_qs,
                u"2025-06-02 09:00|Steam||1000"_qs, u"2025-06-02 23:59:59.999999|Idle||50|i"_qs });
        Database &db = f.database();
        QCOMPARE(db.get_total_screen_time(), 300);
        QCOMPARE(db.get_total_screen_time(QString()), 300);
        QCOMPARE(db.get_total_screen_time(QDate(2025, 6, 2)), 1000);
        QCOMPARE(db.get_total_screen_time(u"2025-06-02"_qs), 1000);
        QCOMPARE(db.get_total_screen_time(u"2025-02-30"_qs), 0);
    }

    void productive_ratio_data()
    {
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<double>("expected");
        QTest::newRow("stored display names are recognised")
            << QStringList { u"09:00|VS Code|<null>|300"_qs, u"10:00|Microsoft Word||100"_qs, u"11:00|Discord||400"_qs }
            << 0.5;
        QTest::newRow("unknown and buffered rows count")
            << QStringList { u"09:00|Unknown||100"_qs, u"10:00|slack||100|b"_qs, u"11:00|Idle||900|i"_qs } << 0.5;
        QTest::newRow("title decides for a process without an alias")
            << QStringList { u"09:00|Browser|Visual Studio Code - main.cpp|300"_qs, u"10:00|Browser|Recipes|100"_qs }
            << 0.75;
        QTest::newRow("nothing productive") << QStringList { u"09:00|Steam||300"_qs } << 0.0;
    }
    void productive_ratio()
    {
        QFETCH(QStringList, rows);
        QFETCH(double, expected);
        StatsFixture f;
        seed_usage(f.db, rows);
        QCOMPARE(f.database().get_productive_ratio_today(), expected);
    }

    void productive_hour_data()
    {
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<int>("expected"); // -1 for null
        QTest::newRow("largest hour") << QStringList { u"09:10|VS Code||300"_qs, u"14:00|Slack||200"_qs,
            u"14:30|Slack||200"_qs, u"16:00|Steam||5000"_qs }
                                      << 14;
        QTest::newRow("tie goes to the earlier hour")
            << QStringList { u"15:00|Slack||300"_qs, u"08:00|VS Code||300"_qs, u"11:00|Excel||100"_qs } << 8;
        QTest::newRow("buffered rows do not count")
            << QStringList { u"09:00|Slack||300"_qs, u"13:00|Slack||900|b"_qs } << 9;
        QTest::newRow("only buffered productive rows")
            << QStringList { u"13:00|Slack||900|b"_qs, u"14:00|Steam||90"_qs } << -1;
        QTest::newRow("a row counts wholly in its own hour")
            << QStringList { u"10:59:59|Slack||3600"_qs, u"11:00|Slack||2000"_qs } << 10;
    }
    void productive_hour()
    {
        QFETCH(QStringList, rows);
        QFETCH(int, expected);
        StatsFixture f;
        seed_usage(f.db, rows);
        const std::optional<int> hour = f.database().get_most_productive_hour_today();
        QCOMPARE(hour.value_or(-1), expected);
    }

    void category_distribution_data()
    {
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<bool>("include_buffered");
        QTest::addColumn<QList<int>>("expected");
        QTest::newRow("57 of 100 rounds to 57") << QStringList { u"09:00|Microsoft Word||57"_qs,
            u"10:00|Explorer||43"_qs } << true << QList<int> { 57, 0, 0, 0, 43 };
        QTest::newRow("rounded, sum below 100") << QStringList { u"09:00|Slack||40"_qs, u"10:00|Discord||20"_qs,
            u"11:00|Explorer||30"_qs } << true << QList<int> { 44, 22, 0, 0, 33 };
        QTest::newRow("29 of 100") << QStringList { u"09:00|Steam||29"_qs, u"10:00|Explorer||71"_qs } << true
                                   << QList<int> { 0, 0, 29, 0, 71 };
        QTest::newRow("buffered counted")
            << QStringList { u"09:00|VS Code||50"_qs, u"10:00|Discord||50|b"_qs, u"11:00|Idle||500|i"_qs } << true
            << QList<int> { 0, 50, 0, 50, 0 };
        QTest::newRow("buffered left out")
            << QStringList { u"09:00|VS Code||50"_qs, u"10:00|Discord||50|b"_qs, u"11:00|Idle||500|i"_qs } << false
            << QList<int> { 0, 0, 0, 100, 0 };
    }
    void category_distribution()
    {
        QFETCH(QStringList, rows);
        QFETCH(bool, include_buffered);
        QFETCH(QList<int>, expected);
        StatsFixture f;
        seed_usage(f.db, rows);
        QCOMPARE(percents(f.database().get_app_category_distribution(include_buffered)), expected);
    }

    void half_past_midnight_east_of_utc_is_the_new_day()
    {
        // 00:30 local is still the previous day in UTC.
        StatsFixture f(u"2025-06-04 00:30:00"_qs);
        seed_usage(f.db,
            { u"2025-06-04 00:05:00.000000|Microsoft Word|Plan|600"_qs,
                u"2025-06-03 23:50:00.000000|Discord|Chat|300"_qs,
                u"2025-06-03 22:00:00.000000|Idle|System Idle|60|i"_qs });
        Database &db = f.database();
        QCOMPARE(db.get_today_usage(), (TodayUsage { 600, 0, 1 }));
        QCOMPARE(db.get_total_screen_time(), 600);
        QCOMPARE(entries_text(db.get_top_apps_today()), QStringList { u"Microsoft Word=600"_qs });
        QCOMPARE(db.get_productive_ratio_today(), 1.0);
        QCOMPARE(db.get_most_productive_hour_today(), std::optional<int>(0));
        QCOMPARE(percents(db.get_app_category_distribution()), (QList<int> { 100, 0, 0, 0, 0 }));
        QCOMPARE(db.get_trend_comparison().today, 600);
        QCOMPARE(db.get_weekly_usage_data().back(), 0.2);
    }

    void categorize_app_data()
    {
        QTest::addColumn<QString>("app");
        QTest::addColumn<QString>("category");
        QTest::newRow("alias") << u"Slack"_qs << u"Productive"_qs;
        QTest::newRow("stored display name") << u"VS Code"_qs << u"Development"_qs;
        QTest::newRow("unknown") << u"Explorer"_qs << u"Other"_qs;
    }
    void categorize_app()
    {
        QFETCH(QString, app);
        QFETCH(QString, category);
        StatsFixture f;
        QCOMPARE(f.database().categorize_app(app), category);
    }

    void current_session_duration()
    {
        StatsFixture f;
        f.db.exec(u"INSERT INTO activity_sessions (app_name, start_time, end_time) VALUES "
                  "('Slack', '2025-06-03 17:58:29.300000', NULL), " // 90.7 s ago
                  "('Slack', '2025-06-03T17:59:50', NULL), " // 10 s ago
                  "('Slack', '2025-06-03 18:05:00', NULL), " // in the future
                  "('Slack', 'yesterday', NULL), " // unreadable
                  "('Slack', '2025-06-03 10:00:00', '2025-06-03 11:00:00'), "
                  "('Discord', '2025-06-03 17:00:00', NULL)"_qs);
        QCOMPARE(f.database().get_current_session_duration(u"Slack"_qs), 100);
        QCOMPARE(f.database().get_current_session_duration(u"Steam"_qs), 0);
    }

    void caught_failures_print_and_return_defaults()
    {
        StatsFixture f;
        f.db.exec(u"DROP TABLE app_usage"_qs);
        f.db.exec(u"DROP TABLE activity_sessions"_qs);
        Database &db = f.database();
        DiagCapture diag;
        QCOMPARE(db.get_total_screen_time(), 0);
        QVERIFY(db.get_top_apps_today().empty());
        QCOMPARE(db.get_productive_ratio_today(), 0.0);
        QCOMPARE(db.get_most_productive_hour_today(), std::nullopt);
        QCOMPARE(db.get_current_session_duration(u"Slack"_qs), 0);
        const QStringList lines = diag.lines();
        QCOMPARE(lines.size(), 5);
        const QStringList prefixes { u"Error in get_total_screen_time: "_qs, u"Error in get_top_apps_today: "_qs,
            u"Error in get_productive_ratio_today: "_qs, u"Error getting productive hour: "_qs,
            u"Error getting current session: "_qs };
        for (int i = 0; i < prefixes.size(); ++i) {
            QVERIFY2(lines[i].startsWith(prefixes[i]), qPrintable(lines[i]));
            QVERIFY2(lines[i].contains(u"no such table"_qs), qPrintable(lines[i]));
        }
    }

    void uncaught_failures_reach_the_caller()
    {
        StatsFixture f;
        f.db.exec(u"DROP TABLE app_usage"_qs);
        DiagCapture diag;
        QVERIFY_THROWS_EXCEPTION(DatabaseError, f.database().get_today_usage());
        QVERIFY_THROWS_EXCEPTION(DatabaseError, f.database().get_app_category_distribution());
        QVERIFY(diag.lines().isEmpty());
    }

    void failure_to_open_reaches_the_caller()
    {
        StatsFixture f;
        const std::unique_ptr<Database> broken = f.db.unopenable_database();
        QVERIFY_THROWS_EXCEPTION(DatabaseError, broken->get_total_screen_time());
        QVERIFY_THROWS_EXCEPTION(DatabaseError, broken->get_top_apps_today());
        QVERIFY_THROWS_EXCEPTION(DatabaseError, broken->get_most_productive_hour_today());
    }
};

NORVELLIX_TEST_CLASS(TestTodayStats)
#include "test_today_stats.moc"
