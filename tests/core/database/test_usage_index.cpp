#include "core/database/database.h"
#include "core/database/database_stats_support.h"
#include "base/numbers.h"
#include "support/diag_capture.h"
#include "support/test_main.h"
#include "usage_seed.h"

#include <SQLiteCpp/Statement.h>

#include <QTest>

#include <functional>

using namespace norvellix;
using namespace norvellix::test;

namespace {

QString int_text(std::int64_t value)
{
    return QString::fromStdString(std::to_string(value));
}

// Stamps on and around day boundaries, in every form the table holds.
const QStringList kBoundaryRows {
    u"2025-06-02 23:59:59.999999|Slack|a|11"_qs,
    u"2025-06-03 00:00:00.000000|Slack|a|13"_qs,
    u"2025-06-03 00:00:00|VS Code|b|17"_qs,
    u"2025-06-03 12:30:00|chrome|c|19"_qs,
    u"2025-06-03 23:59:59.999999|Steam||23"_qs,
    u"2025-06-03 23:59:59|Discord||29|b"_qs,
    u"2025-06-04 00:00:00.000000|Slack|a|31"_qs,
    u"2025-06-04 00:00:00|Slack|a|37"_qs,
    u"2025-06-03 09:00:00.000000|Idle||41|i"_qs,
    u"2025-05-31 10:00:00.000000|Word||43"_qs,
    u"2025-06-01 16:00:00|Slack||47|b"_qs,
    u"2025-05-30 12:00:00.000000|Code||53"_qs,
};

// Every per-day answer of the statistics, as one text.
QString day_answers(Database &db)
{
    QStringList out;
    const TodayUsage usage = db.get_today_usage();
    const TodayUsage unbuffered = db.get_today_usage(false);
    out << int_text(usage.active_time) << int_text(usage.idle_time) << int_text(usage.unique_apps)
        << int_text(unbuffered.active_time) << int_text(unbuffered.unique_apps);
    out << int_text(db.get_total_screen_time()) << int_text(db.get_total_screen_time(u"2025-06-02"_qs))
        << int_text(db.get_total_screen_time(u"2025-06-04"_qs));
    for (const TopAppEntry &e : db.get_top_apps_today(10))
        out << e.app_name + QLatin1Char('=') + int_text(e.total_duration);
    out << repr_text(db.get_productive_ratio_today());
    out << int_text(db.get_most_productive_hour_today().value_or(-1));
    for (const auto &entry : db.get_app_category_distribution().entries)
        out << int_text(entry.second);
    for (const auto &entry : db.get_app_category_distribution(false).entries)
        out << int_text(entry.second);
    out << float_list_text(db.get_weekly_usage_data()) << float_list_text(db.get_weekly_usage_data(false))
        << float_list_text(db.get_last_week_data());
    const TrendComparison trend = db.get_trend_comparison();
    out << int_text(trend.today) << repr_text(trend.average) << trend.trend;
    out << float_list_text(db.get_productivity_trend()) << float_list_text(db.get_productivity_trend(false));
    return out.join(QLatin1Char(' '));
}

QStringList plan_of(const DbFixture &f, const std::string &sql, int extra_parameters = 0)
{
    Connection conn = f.connect();
    SQLite::Statement plan(conn, "EXPLAIN QUERY PLAN " + sql);
    plan.bind(1, "2025-06-03");
    plan.bind(2, "2025-06-04");
    for (int i = 0; i < extra_parameters; ++i)
        plan.bind(3 + i, "Word");
    QStringList details;
    while (plan.executeStep())
        details << QString::fromUtf8(plan.getColumn(3).getText());
    return details;
}

} // namespace

class TestUsageIndex : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void day_queries_use_the_timestamp_index_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<int>("extra");
        using namespace norvellix::stats_detail;
        QTest::newRow("today usage") << QString::fromStdString(today_usage_sql(true)) << 0;
        QTest::newRow("today usage unbuffered") << QString::fromStdString(today_usage_sql(false)) << 0;
        QTest::newRow("day total") << QString::fromStdString(day_active_total_sql(true)) << 0;
        QTest::newRow("day total unbuffered") << QString::fromStdString(day_active_total_sql(false)) << 0;
        QTest::newRow("top app groups") << QString::fromStdString(top_app_groups_sql()) << 0;
        QTest::newRow("day rows") << QString::fromStdString(day_active_rows_sql()) << 0;
        QTest::newRow("productive hour rows") << QString::fromStdString(productive_hour_rows_sql()) << 0;
        QTest::newRow("category groups") << QString::fromStdString(category_groups_sql(true)) << 0;
        QTest::newRow("productivity trend day") << QString::fromStdString(productivity_trend_day_sql(false)) << 8;
    }
    void day_queries_use_the_timestamp_index()
    {
        QFETCH(QString, sql);
        QFETCH(int, extra);
        StatsFixture f;
        const QStringList plan = plan_of(f.db, sql.toStdString(), extra);
        QVERIFY2(plan.join(QLatin1Char(';')).contains(u"USING INDEX idx_app_usage_timestamp"_qs),
            qPrintable(plan.join(QLatin1Char(';'))));
    }

    void day_range_selects_what_the_date_selects()
    {
        StatsFixture f;
        seed_usage(f.db, kBoundaryRows);
        Connection conn = f.db.connect();
        for (const QString &day : { u"2025-06-02"_qs, u"2025-06-03"_qs, u"2025-06-04"_qs, u"2025-02-30"_qs }) {
            SQLite::Statement by_date(conn,
                "SELECT group_concat(id) FROM (SELECT id FROM app_usage "
                "WHERE DATE(timestamp) = ? ORDER BY id)");
            by_date.bind(1, day.toStdString());
            SQLite::Statement by_range(conn,
                std::string("SELECT group_concat(id) FROM (SELECT id FROM app_usage "
                            "WHERE ")
                    + stats_detail::kDayFilter + " ORDER BY id)");
            const stats_detail::DayRange range = stats_detail::day_range(day);
            by_range.bind(1, range.day);
            by_range.bind(2, range.next_day);
            QVERIFY(by_date.executeStep() && by_range.executeStep());
            QCOMPARE(
                QString::fromUtf8(by_range.getColumn(0).getText()), QString::fromUtf8(by_date.getColumn(0).getText()));
        }
    }

    void answers_are_the_same_without_the_index()
    {
        StatsFixture f;
        seed_usage(f.db, kBoundaryRows);
        DiagCapture diag;
        const QString with_index = day_answers(f.database());
        f.db.exec(u"DROP INDEX idx_app_usage_timestamp"_qs);
        QCOMPARE(day_answers(f.database()), with_index);
        // A sample of the figures, so an empty answer cannot pass.
        QVERIFY2(with_index.startsWith(u"101 41 5 72 4 101 11 68 "_qs), qPrintable(with_index));
    }
};

NORVELLIX_TEST_CLASS(TestUsageIndex)
#include "test_usage_index.moc"
