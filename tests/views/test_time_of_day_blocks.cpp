#include "views/analytics_data.h"

#include "base/numbers.h"
#include "core/database/usage_seed.h"
#include "support/diag_capture.h"
#include "support/test_main.h"

#include <QTest>

#include <set>

using namespace norvellix;
using namespace norvellix::test;

namespace {

const QStringList kParts { "Early", "Morning", "Midday", "Afternoon", "Evening", "Late" };

QString blocks_text(const TimeOfDayBlocks &blocks)
{
    return blocks.labels.join(QLatin1Char(',')) + QLatin1Char(' ') + float_list_text(blocks.active_values)
        + QLatin1Char(' ') + float_list_text(blocks.productive_values);
}

// Six values with `value` at the part named `part`.
std::vector<double> at_part(const QString &part, double value)
{
    std::vector<double> values(6, 0.0);
    values[static_cast<size_t>(kParts.indexOf(part))] = value;
    return values;
}

} // namespace

// The daily rhythm's figures on a real database (2025-06-03 18:00 local, two hours east of UTC).
class TestTimeOfDayBlocks : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void the_table_holds_each_hour_once()
    {
        const std::vector<TimeOfDayBlock> table = AnalyticsData::_time_of_day_table();
        QStringList labels;
        std::multiset<int> hours;
        for (const TimeOfDayBlock &block : table) {
            labels << block.label;
            hours.insert(block.hours.begin(), block.hours.end());
        }
        QCOMPARE(labels, kParts);
        QCOMPARE(hours.size(), size_t(24));
        for (int hour = 0; hour < 24; ++hour)
            QCOMPARE(hours.count(hour), size_t(1));
    }

    void rows_land_in_their_part_data()
    {
        QTest::addColumn<QString>("stamp");
        QTest::addColumn<QString>("part");
        QTest::newRow("04:59") << "2025-06-03 04:59:59.000000" << "Late";
        QTest::newRow("05:00") << "2025-06-03 05:00:00.000000" << "Early";
        QTest::newRow("08:59") << "2025-06-03 08:59:00.000000" << "Early";
        QTest::newRow("09:00") << "2025-06-03 09:00:00.000000" << "Morning";
        QTest::newRow("12:00") << "2025-06-03 12:00:00.000000" << "Midday";
        QTest::newRow("15:00") << "2025-06-03 15:00:00.000000" << "Afternoon";
        QTest::newRow("21:30") << "2025-06-03 21:30:00.000000" << "Evening";
        QTest::newRow("22:00") << "2025-06-03 22:00:00.000000" << "Late";
        QTest::newRow("23:30") << "2025-06-03 23:30:00.000000" << "Late";
        QTest::newRow("00:30") << "2025-06-03 00:30:00.000000" << "Late";
        QTest::newRow("older form without fraction") << "2025-06-03 10:15:00" << "Morning";
    }
    void rows_land_in_their_part()
    {
        QFETCH(QString, stamp);
        QFETCH(QString, part);
        StatsFixture f;
        const AnalyticsData data(f.database(), f.db.clock());
        // An hour of a productive app and half an hour of a social one, in one part.
        seed_usage(f.db, { stamp + u"|code|main.cpp - VS Code|3600"_qs, stamp + u"|chrome|News - Google Chrome|1800"_qs });
        const TimeOfDayBlocks blocks = data._get_time_of_day_blocks(1);
        QCOMPARE(blocks_text(blocks),
            blocks_text(TimeOfDayBlocks { kParts, at_part(part, 90.0), at_part(part, 60.0) }));
    }

    void the_window_is_whole_calendar_days_data()
    {
        QTest::addColumn<int>("days");
        QTest::addColumn<QString>("stamp");
        QTest::addColumn<double>("evening");
        QTest::newRow("today's evening") << 1 << "2025-06-03 19:00:00.000000" << 30.0;
        QTest::newRow("yesterday, 23 h ago") << 1 << "2025-06-02 19:00:00.000000" << 0.0;
        QTest::newRow("six days ago on a week") << 7 << "2025-05-28 19:00:00.000000" << 30.0 / 7;
        QTest::newRow("seven days ago on a week, within 7 x 24 h") << 7 << "2025-05-27 19:00:00.000000" << 0.0;
        QTest::newRow("eight days ago on a week") << 7 << "2025-05-26 19:00:00.000000" << 0.0;
    }
    void the_window_is_whole_calendar_days()
    {
        QFETCH(int, days);
        QFETCH(QString, stamp);
        QFETCH(double, evening);
        StatsFixture f;
        const AnalyticsData data(f.database(), f.db.clock());
        seed_usage(f.db, { stamp + u"|chrome|News - Google Chrome|1800"_qs });
        QCOMPARE(data._get_time_of_day_blocks(days).active_values[4], round_half_even(evening, 1));
    }

    void divisor_and_rounding_data()
    {
        QTest::addColumn<int>("days");
        QTest::addColumn<int>("seconds");
        QTest::addColumn<double>("minutes");
        QTest::newRow("30 min, one evening of 30 days") << 30 << 1800 << 1.0;
        QTest::newRow("15 s, half to even down") << 1 << 15 << 0.2;
        QTest::newRow("45 s, half to even up") << 1 << 45 << 0.8;
        QTest::newRow("0 days counts as 1") << 0 << 45 << 0.0; // the window is empty, the divisor 60
        QTest::newRow("7 days") << 7 << 4200 << 10.0;
    }
    void divisor_and_rounding()
    {
        QFETCH(int, days);
        QFETCH(int, seconds);
        QFETCH(double, minutes);
        StatsFixture f;
        const AnalyticsData data(f.database(), f.db.clock());
        seed_usage(f.db, { u"2025-06-03 17:30:00.000000|chrome|News - Google Chrome|"_qs + QString::number(seconds) });
        const TimeOfDayBlocks blocks = data._get_time_of_day_blocks(days);
        QCOMPARE(blocks.active_values[3], minutes); // 17:30 is in the afternoon
    }

    void productive_only_for_productive_categories_and_never_above_active()
    {
        StatsFixture f;
        const AnalyticsData data(f.database(), f.db.clock());
        seed_usage(f.db,
            { u"09:00|code|main.cpp - VS Code|600"_qs, // Development
                u"09:10|winword|Report.docx|600"_qs, // Productive
                u"09:20|chrome|News - Google Chrome|600"_qs, // Social
                u"09:30|steam|Store|600"_qs, // Entertainment
                u"09:40|mystery|thing|600"_qs, // Other
                u"09:50|Idle|System Idle|6000|i"_qs, // idle never counts
                u"10:00|code|build - VS Code|600|b"_qs }); // buffered counts
        const TimeOfDayBlocks blocks = data._get_time_of_day_blocks(1);
        QCOMPARE(blocks.active_values, at_part(u"Morning"_qs, 60.0));
        QCOMPARE(blocks.productive_values, at_part(u"Morning"_qs, 30.0));
    }

    void empty_window_gives_six_zeros()
    {
        StatsFixture f;
        const AnalyticsData data(f.database(), f.db.clock());
        DiagCapture diag;
        QCOMPARE(blocks_text(data._get_time_of_day_blocks(30)),
            blocks_text(TimeOfDayBlocks { kParts, std::vector<double>(6, 0.0), std::vector<double>(6, 0.0) }));
        QVERIFY(diag.lines().isEmpty());
    }

    void failures_print_their_line_and_keep_the_totals_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<double>("late");
        QTest::addColumn<bool>("midday_kept");
        QTest::newRow("table dropped") << "drop" << 0.0 << false;
        // A stamp with no hour sorts first, before any group is summed.
        QTest::newRow("stamp without an hour") << "stamp" << 0.0 << false;
        // Groups come in hour order: the Late group ("00") and the first Midday one are summed
        // before the second overflows.
        QTest::newRow("overflow after two groups") << "overflow" << 10.0 << true;
    }
    void failures_print_their_line_and_keep_the_totals()
    {
        QFETCH(QString, how);
        QFETCH(double, late);
        QFETCH(bool, midday_kept);
        StatsFixture f;
        const AnalyticsData data(f.database(), f.db.clock());
        const QString huge = u"9223372036854775807"_qs;
        seed_usage(f.db,
            { u"2025-06-03 00:30:00.000000|chrome|News - Google Chrome|600"_qs, u"2025-06-03 12:00|chrome|News - Google Chrome|"_qs + huge,
                u"2025-06-03 13:00|steam|Store|"_qs + huge });
        if (how == QLatin1String("drop"))
            f.db.exec(u"DROP TABLE app_usage"_qs);
        else if (how == QLatin1String("stamp"))
            f.db.exec(u"UPDATE app_usage SET timestamp = '2025-06-03 1x:00:00' WHERE timestamp LIKE '%13:00%'"_qs);
        DiagCapture diag;
        const TimeOfDayBlocks blocks = data._get_time_of_day_blocks(1);
        QCOMPARE(blocks.labels, kParts);
        QCOMPARE(blocks.active_values[5], late);
        QCOMPARE(blocks.active_values[2] > 0.0, midday_kept);
        QCOMPARE(blocks.productive_values, std::vector<double>(6, 0.0));
        QCOMPARE(diag.lines().size(), 1);
        QVERIFY2(diag.lines()[0].startsWith(u"Error getting time-of-day blocks: "_qs)
                && diag.lines()[0].size() > 36,
            qPrintable(diag.lines()[0]));
    }
};

NORVELLIX_TEST_CLASS(TestTimeOfDayBlocks)

#include "test_time_of_day_blocks.moc"
