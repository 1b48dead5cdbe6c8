#include "core/database/database.h"
#include "support/diag_capture.h"
#include "support/test_main.h"
#include "usage_seed.h"

#include <QTest>

using namespace norvellix;
using namespace norvellix::test;

namespace {

QStringList hour_keys()
{
    QStringList keys;
    for (int hour = 0; hour < 24; ++hour)
        keys << QStringLiteral("%1:00").arg(hour, 2, 10, QLatin1Char('0'));
    return keys;
}

} // namespace

class TestHistoryStats : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void empty_table_gives_defaults()
    {
        StatsFixture f;
        Database &db = f.database();
        QCOMPARE(db.get_productivity_trend(), (std::vector<double> { 0.0, 0.0, 0.0, 0.0, 0.0 }));
        QCOMPARE(db.get_average_daily_productivity(), std::nullopt);
        const QMap<QString, double> pattern = db.get_daily_pattern();
        QCOMPARE(pattern.keys(), hour_keys());
        for (double value : pattern)
            QCOMPARE(value, 0.0);
    }

    void productivity_trend_data()
    {
        QTest::addColumn<bool>("include_buffered");
        QTest::addColumn<std::vector<double>>("expected");
        QTest::newRow("buffered counted") << true << std::vector<double> { 0.2, 0.0, 0.0, 0.0, 2.0 };
        QTest::newRow("buffered left out") << false << std::vector<double> { 0.2, 0.0, 0.0, 0.0, 1.5 };
    }
    void productivity_trend()
    {
        QFETCH(bool, include_buffered);
        QFETCH(std::vector<double>, expected);
        StatsFixture f;
        seed_usage(f.db,
            { u"09:00|Word||5400"_qs, u"10:00|Outlook||1800|b"_qs, u"11:00|Microsoft Word||3600"_qs,
                u"12:00|VS Code||3600"_qs, u"13:00|Word||3600|i"_qs, u"2025-05-30 09:00|Code||900"_qs,
                u"2025-05-29 09:00|Excel||3600"_qs });
        QCOMPARE(f.database().get_productivity_trend(include_buffered), expected);
    }

    void productivity_trend_failed_day_gives_zero_and_a_line()
    {
        StatsFixture f;
        const QString huge = u"9223372036854775807"_qs;
        seed_usage(f.db,
            { u"2025-06-01 09:00|Word||"_qs + huge, u"2025-06-01 10:00|Excel||"_qs + huge,
                u"2025-06-02 09:00|Excel||2700"_qs });
        DiagCapture diag;
        QCOMPARE(f.database().get_productivity_trend(), (std::vector<double> { 0.0, 0.0, 0.0, 0.8, 0.0 }));
        QCOMPARE(diag.lines().size(), 1);
        QVERIFY2(diag.lines()[0].startsWith(u"Error getting productivity data for 2025-06-01: "_qs),
            qPrintable(diag.lines()[0]));
    }

    void average_daily_productivity_data()
    {
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<double>("expected"); // -1 for null
        QTest::newRow("mean of the daily ratios") << QStringList { u"2025-06-02 09:00|Word||100"_qs,
            u"2025-06-02 10:00|Steam||100"_qs, u"2025-06-01 09:00|Slack||10000"_qs }
                                                  << 0.75;
        QTest::newRow("idle-only and buffered dates left out") << QStringList { u"2025-06-02 09:00|Word||100"_qs,
            u"2025-06-02 10:00|Steam||100"_qs, u"2025-05-31 09:00|Idle||500|i"_qs, u"2025-05-30 09:00|Word||900|b"_qs,
            u"2025-05-30 10:00|Steam||900|b"_qs } << 0.5;
        QTest::newRow("names compared exactly")
            << QStringList { u"2025-06-02 09:00|Word||100"_qs, u"2025-06-02 10:00|Microsoft Word||100"_qs } << 0.5;
        QTest::newRow("no qualifying date") << QStringList { u"2025-06-02 09:00|Idle||100|i"_qs } << -1.0;
        // The cut-off is 2025-05-27 18:00:00: the row a minute earlier would halve that date's ratio.
        QTest::newRow("window of 7 x 24 hours") << QStringList { u"2025-05-27 17:59|Steam||100"_qs,
            u"2025-05-27 18:00:00.250000|Word||100"_qs, u"2025-05-27 19:00|Slack||100"_qs }
                                                << 1.0;
    }
    void average_daily_productivity()
    {
        QFETCH(QStringList, rows);
        QFETCH(double, expected);
        StatsFixture f;
        seed_usage(f.db, rows);
        QCOMPARE(f.database().get_average_daily_productivity().value_or(-1.0), expected);
    }

    void daily_pattern_averages_each_hour()
    {
        StatsFixture f;
        seed_usage(f.db,
            { u"09:10|Slack||60"_qs, u"09:59:59|Steam||120"_qs, u"14:00|Discord||0"_qs, u"10:00|Slack||900|b"_qs,
                u"11:00|Idle||900|i"_qs, u"2025-05-20 09:00|Slack||6000"_qs, u"2025-05-30 17:15|Slack||1500"_qs,
                u"2025-05-31 17:45|Slack||1200"_qs });
        const QMap<QString, double> pattern = f.database().get_daily_pattern();
        QCOMPARE(pattern.keys(), hour_keys());
        for (auto it = pattern.cbegin(); it != pattern.cend(); ++it) {
            const double expected = it.key() == u"09:00"_qs ? 1.5 : it.key() == u"17:00"_qs ? 22.5 : 0.0;
            QCOMPARE(it.value(), expected);
        }
    }

    void daily_pattern_unreadable_stamp_costs_the_answer()
    {
        StatsFixture f;
        seed_usage(f.db, { u"09:10|Slack||60"_qs, u"zzz|Slack||60"_qs });
        DiagCapture diag;
        QVERIFY(f.database().get_daily_pattern().isEmpty());
        QCOMPARE(diag.lines().size(), 1);
        QVERIFY(diag.lines()[0].startsWith(u"Error getting daily pattern: "_qs));
    }

    void failures_print_and_return_defaults()
    {
        StatsFixture f;
        f.db.exec(u"DROP TABLE app_usage"_qs);
        Database &db = f.database();
        DiagCapture diag;
        QCOMPARE(db.get_productivity_trend(), (std::vector<double> { 0.0, 0.0, 0.0, 0.0, 0.0 }));
        QCOMPARE(db.get_average_daily_productivity(), std::nullopt);
        QVERIFY(db.get_daily_pattern().isEmpty());
        const QStringList lines = diag.lines();
        QCOMPARE(lines.size(), 7);
        const QStringList days { u"2025-05-30"_qs, u"2025-05-31"_qs, u"2025-06-01"_qs, u"2025-06-02"_qs,
            u"2025-06-03"_qs };
        for (int i = 0; i < 5; ++i)
            QVERIFY(lines[i].startsWith(u"Error getting productivity data for "_qs + days[i] + u": "_qs));
        QVERIFY(lines[5].startsWith(u"Error getting average productivity: "_qs));
        QVERIFY(lines[6].startsWith(u"Error getting daily pattern: "_qs));
    }

    void failure_to_open_reaches_the_caller()
    {
        StatsFixture f;
        const std::unique_ptr<Database> broken = f.db.unopenable_database();
        QVERIFY_THROWS_EXCEPTION(DatabaseError, broken->get_productivity_trend());
        QVERIFY_THROWS_EXCEPTION(DatabaseError, broken->get_average_daily_productivity());
        QVERIFY_THROWS_EXCEPTION(DatabaseError, broken->get_daily_pattern());
    }
};

NORVELLIX_TEST_CLASS(TestHistoryStats)
#include "test_history_stats.moc"
