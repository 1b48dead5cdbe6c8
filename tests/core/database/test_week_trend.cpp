#include "base/numbers.h"
#include "core/database/database.h"
#include "support/diag_capture.h"
#include "support/fortnight_seed.h"
#include "support/test_main.h"
#include "usage_seed.h"

#include <QTest>

using namespace norvellix;
using namespace norvellix::test;

namespace {

// Two rows whose sum overflows SQLite's integer, so reading that one day fails.
QStringList overflowing_day(const QString &day)
{
    const QString huge = u"9223372036854775807"_qs;
    return { day + u" 10:00|Steam||"_qs + huge, day + u" 11:00|Steam||"_qs + huge };
}

} // namespace

class TestWeekTrend : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void weekly_hours_round_half_to_even_data()
    {
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<double>("hours");
        QTest::newRow("900 s") << QStringList { u"09:00|Slack||900"_qs } << 0.2;
        QTest::newRow("2700 s") << QStringList { u"09:00|Slack||2700"_qs } << 0.8;
        QTest::newRow("180 s") << QStringList { u"09:00|Slack||180"_qs } << 0.1;
        QTest::newRow("179 s") << QStringList { u"09:00|Slack||179"_qs } << 0.0;
        QTest::newRow("4500 s") << QStringList { u"09:00|Slack||4000"_qs, u"10:00|Steam||500|b"_qs } << 1.2;
        QTest::newRow("idle only") << QStringList { u"09:00|Idle||7200|i"_qs } << 0.0;
    }
    void weekly_hours_round_half_to_even()
    {
        QFETCH(QStringList, rows);
        QFETCH(double, hours);
        StatsFixture f;
        seed_usage(f.db, rows);
        DiagCapture diag;
        const std::vector<double> week = f.database().get_weekly_usage_data();
        QCOMPARE(week.size(), size_t(7));
        QCOMPARE(week.back(), hours);
    }

    void series_cover_their_days_and_print_the_week()
    {
        StatsFixture f;
        seed_usage(f.db,
            { u"2025-05-20 12:00|Slack||36000"_qs, // 14 days ago: in neither
                u"2025-05-21 00:00:00.000000|Slack||3600"_qs, // 13 days ago
                u"2025-05-27 23:59:59.999999|Slack||7200"_qs, // 7 days ago
                u"2025-05-28 00:00:00.000000|Slack||1800"_qs, // 6 days ago
                u"2025-05-31 12:00:00|Slack||5400"_qs, // legacy stamp form
                u"2025-06-03 17:00|Slack||900"_qs, u"2025-06-03 17:30|Slack||900|b"_qs });
        DiagCapture diag;
        const std::vector<double> week = f.database().get_weekly_usage_data();
        QCOMPARE(week, (std::vector<double> { 0.5, 0.0, 0.0, 1.5, 0.0, 0.0, 0.5 }));
        QCOMPARE(diag.lines(), QStringList { u"Final weekly hours: [0.5, 0.0, 0.0, 1.5, 0.0, 0.0, 0.5]"_qs });

        diag.clear();
        QCOMPARE(
            f.database().get_weekly_usage_data(false), (std::vector<double> { 0.5, 0.0, 0.0, 1.5, 0.0, 0.0, 0.2 }));
        diag.clear();
        QCOMPARE(f.database().get_last_week_data(), (std::vector<double> { 1.0, 0.0, 0.0, 0.0, 0.0, 0.0, 2.0 }));
        QVERIFY(diag.lines().isEmpty());
    }

    void series_drop_buffered_rows_on_request()
    {
        StatsFixture f;
        seed_usage(f.db, { u"2025-05-24 09:00|Slack||3600|b"_qs, u"2025-05-24 10:00|Slack||1800"_qs });
        DiagCapture diag;
        QCOMPARE(f.database().get_last_week_data(true)[3], 1.5);
        QCOMPARE(f.database().get_last_week_data(false)[3], 0.5);
    }

    void failed_day_gives_zero_and_a_line()
    {
        StatsFixture f;
        seed_usage(f.db, overflowing_day(u"2025-06-01"_qs) + overflowing_day(u"2025-05-25"_qs));
        seed_usage(f.db, { u"2025-06-02 09:00|Slack||3600"_qs, u"2025-05-26 09:00|Slack||7200"_qs });
        DiagCapture diag;
        QCOMPARE(f.database().get_weekly_usage_data(), (std::vector<double> { 0.0, 0.0, 0.0, 0.0, 0.0, 1.0, 0.0 }));
        QStringList lines = diag.lines();
        QCOMPARE(lines.size(), 2);
        QVERIFY2(lines[0].startsWith(u"Error getting data for 2025-06-01: "_qs), qPrintable(lines[0]));
        QCOMPARE(lines[1], u"Final weekly hours: [0.0, 0.0, 0.0, 0.0, 0.0, 1.0, 0.0]"_qs);

        diag.clear();
        QCOMPARE(f.database().get_last_week_data(), (std::vector<double> { 0.0, 0.0, 0.0, 0.0, 0.0, 2.0, 0.0 }));
        lines = diag.lines();
        QCOMPARE(lines.size(), 1);
        QVERIFY2(lines[0].startsWith(u"Error getting last week data for 2025-05-25: "_qs), qPrintable(lines[0]));
    }

    void trend_comparison_data()
    {
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<qint64>("today");
        QTest::addColumn<double>("average");
        QTest::addColumn<double>("comparison");
        QTest::addColumn<QString>("trend");
        QTest::newRow("no rows") << QStringList {} << qint64(0) << 0.0 << 0.0 << u"stable"_qs;
        // Today is never its own baseline: with no earlier day there is nothing to compare with.
        QTest::newRow("today only") << QStringList { u"2025-06-03 09:00|Slack||100"_qs } << qint64(100) << 0.0 << 0.0
                                    << u"stable"_qs;
        QTest::newRow("nothing today") << QStringList { u"2025-06-01 09:00|Slack||100"_qs } << qint64(0) << 100.0
                                       << -100.0 << u"down"_qs;
        QTest::newRow("plus five is stable")
            << QStringList { u"2025-06-03 09:00|Slack||105"_qs, u"2025-06-01 09:00|Slack||100"_qs } << qint64(105)
            << 100.0 << 5.0 << u"stable"_qs;
        QTest::newRow("plus six is up") << QStringList { u"2025-06-03 09:00|Slack||106"_qs,
            u"2025-06-01 09:00|Slack||100"_qs }
                                        << qint64(106) << 100.0 << 6.0 << u"up"_qs;
        QTest::newRow("minus six is down")
            << QStringList { u"2025-06-03 09:00|Slack||94"_qs, u"2025-06-01 09:00|Slack||100"_qs } << qint64(94)
            << 100.0 << -6.0 << u"down"_qs;
        QTest::newRow("minus five is stable")
            << QStringList { u"2025-06-03 09:00|Slack||95"_qs, u"2025-06-01 09:00|Slack||100"_qs } << qint64(95)
            << 100.0 << -5.0 << u"stable"_qs;
        QTest::newRow("buffered and idle rows count nowhere") << QStringList { u"2025-06-03 09:00|Slack||100"_qs,
            u"2025-06-03 10:00|Slack||500|b"_qs, u"2025-06-02 10:00|Slack||500|b"_qs,
            u"2025-06-03 11:00|Idle||900|i"_qs, u"2025-06-01 10:00|Slack||100"_qs }
                                                              << qint64(100) << 100.0 << 0.0 << u"stable"_qs;
        // The seven whole days before today, each whole whatever the time of day: 2025-05-27 from
        // its first moment, 2025-05-26 not at all.
        QTest::newRow("whole calendar days before today")
            << QStringList { u"2025-06-03 09:00|Slack||100"_qs, u"2025-05-27 18:00:00.000000|Slack||150"_qs,
                   u"2025-05-27 00:00:00.000000|Slack||50"_qs, u"2025-05-26 23:59:59.999999|Slack||5000"_qs }
            << qint64(100) << 200.0 << -50.0 << u"down"_qs;
        // Days without usage are no part of the mean: 100 and 300 give 200.
        QTest::newRow("days with usage make the mean") << QStringList { u"2025-06-03 09:00|Slack||100"_qs,
            u"2025-06-02 09:00|Slack||100"_qs, u"2025-05-30 09:00|Slack||300"_qs }
                                                       << qint64(100) << 200.0 << -50.0 << u"down"_qs;
    }
    void trend_comparison()
    {
        QFETCH(QStringList, rows);
        QFETCH(qint64, today);
        QFETCH(double, average);
        QFETCH(double, comparison);
        QFETCH(QString, trend);
        StatsFixture f;
        seed_usage(f.db, rows);
        const TrendComparison result = f.database().get_trend_comparison();
        QCOMPARE(result.today, today);
        QCOMPARE(result.average, average);
        QCOMPARE(result.comparison, comparison);
        QCOMPARE(result.trend, trend);
    }

    // The dashboard's trend on a fortnight of use: today's 1446 s against the mean of the seven
    // whole days before it (45877 s / 7), the same two minutes later though the time of day has
    // passed a row of a week ago; today's stats count the applications used, not idle time.
    void fortnight_trend_against_whole_days()
    {
        ScopedTimeZone zone(u"UTC0"_qs);
        DbFixture f(true, kFortnightNow);
        seed_fortnight(f);
        const double mean = 45877.0 / 7.0;
        for (int pass = 0; pass < 2; ++pass) {
            const TrendComparison trend = f.database().get_trend_comparison(7);
            QCOMPARE(trend.today, 1446);
            QCOMPARE(trend.average, mean);
            QCOMPARE(trend.comparison, (1446.0 - mean) / mean * 100.0);
            QCOMPARE(fixed_text(trend.comparison, 0), u"-78"_qs);
            QCOMPARE(trend.trend, u"down"_qs);
            f.clock().advance(120);
        }
        const TodayUsage today = f.database().get_today_usage();
        QCOMPARE(today.active_time, 1446);
        QCOMPARE(today.idle_time, 600);
        QCOMPARE(today.unique_apps, 2);
        // VS Code 1010 s of 1446 s is 69.8%, shown as 70, Firefox 30.2% as 30.
        const CategoryDistribution shares = f.database().get_app_category_distribution();
        QCOMPARE(shares.value(u"Development"_qs), 70);
        QCOMPARE(shares.value(u"Social"_qs), 30);
    }

    void trend_window_follows_days()
    {
        StatsFixture f;
        seed_usage(f.db,
            { u"2025-06-03 09:00|Slack||300"_qs, u"2025-06-01 09:00|Slack||100"_qs,
                u"2025-06-02 18:00:00|Slack||200"_qs });
        const TrendComparison one_day = f.database().get_trend_comparison(1);
        QCOMPARE(one_day.average, 200.0);
        QCOMPARE(one_day.trend, u"up"_qs);
    }

    void trend_failure_prints_and_is_stable()
    {
        StatsFixture f;
        f.db.exec(u"DROP TABLE app_usage"_qs);
        DiagCapture diag;
        const TrendComparison result = f.database().get_trend_comparison();
        QCOMPARE(result.today, 0);
        QCOMPARE(result.average, 0.0);
        QCOMPARE(result.comparison, 0.0);
        QCOMPARE(result.trend, u"stable"_qs);
        QCOMPARE(diag.lines().size(), 1);
        QVERIFY(diag.lines()[0].startsWith(u"Error getting trend comparison: "_qs));
    }

    void failure_to_open_reaches_the_caller()
    {
        StatsFixture f;
        const std::unique_ptr<Database> broken = f.db.unopenable_database();
        QVERIFY_THROWS_EXCEPTION(DatabaseError, broken->get_weekly_usage_data());
        QVERIFY_THROWS_EXCEPTION(DatabaseError, broken->get_trend_comparison());
    }
};

NORVELLIX_TEST_CLASS(TestWeekTrend)
#include "test_week_trend.moc"
