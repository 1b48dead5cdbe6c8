#pragma once

#include "views/analytics_data.h"

#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

namespace norvellix::test {

// Analytics data with given answers, handed back at once. An operation named in `failures`
// ("_get_period_summary", "_get_usage_series", "_get_productivity_trend_data",
// "_get_time_of_day_blocks") throws std::runtime_error("scripted failure: <name>"). Every call
// is logged as "<name>(<days>)", the usage series as "<name>(<days>,<offset>)".
class FakeAnalyticsData final : public AnalyticsData {
public:
    // The base's database and clock are never read.
    FakeAnalyticsData(const Database &db, const Clock &clock)
        : AnalyticsData(db, clock)
    {
    }

    PeriodSummary _get_period_summary(int days) const override;
    UsageSeries _get_usage_series(int days, int offset_days = 0) const override;
    ProductivityTrend _get_productivity_trend_data(int days) const override;
    TimeOfDayBlocks _get_time_of_day_blocks(int days) const override;

    int count(const QString &name) const;

    PeriodSummary summary;
    // Unset: labels "D1".."Dn" with zeros for the days asked.
    std::optional<UsageSeries> current_series; // offset 0
    std::optional<UsageSeries> previous_series; // any other offset
    std::optional<ProductivityTrend> trend;
    // Unset: the six parts of the day with zeros.
    std::optional<TimeOfDayBlocks> blocks;

    QSet<QString> failures;
    mutable QStringList calls;

private:
    void enter(const QString &name, const QString &arguments) const;
};

} // namespace norvellix::test
