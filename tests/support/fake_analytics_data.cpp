#include "support/fake_analytics_data.h"

#include <stdexcept>

namespace norvellix::test {

namespace {

QStringList day_names(int days)
{
    QStringList labels;
    for (int i = 1; i <= days; ++i)
        labels << QStringLiteral("D") + QString::number(i);
    return labels;
}

} // namespace

void FakeAnalyticsData::enter(const QString &name, const QString &arguments) const
{
    calls << name + QLatin1Char('(') + arguments + QLatin1Char(')');
    if (failures.contains(name))
        throw std::runtime_error("scripted failure: " + name.toStdString());
}

int FakeAnalyticsData::count(const QString &name) const
{
    int n = 0;
    for (const QString &call : calls)
        n += call.startsWith(name + QLatin1Char('(')) ? 1 : 0;
    return n;
}

PeriodSummary FakeAnalyticsData::_get_period_summary(int days) const
{
    enter(QStringLiteral("_get_period_summary"), QString::number(days));
    return summary;
}

UsageSeries FakeAnalyticsData::_get_usage_series(int days, int offset_days) const
{
    enter(QStringLiteral("_get_usage_series"), QString::number(days) + QLatin1Char(',') + QString::number(offset_days));
    const std::optional<UsageSeries> &given = offset_days == 0 ? current_series : previous_series;
    if (given)
        return *given;
    return { day_names(days), std::vector<double>(static_cast<size_t>(days), 0.0) };
}

ProductivityTrend FakeAnalyticsData::_get_productivity_trend_data(int days) const
{
    enter(QStringLiteral("_get_productivity_trend_data"), QString::number(days));
    if (trend)
        return *trend;
    return { day_names(days), std::vector<int>(static_cast<size_t>(days), 0) };
}

TimeOfDayBlocks FakeAnalyticsData::_get_time_of_day_blocks(int days) const
{
    enter(QStringLiteral("_get_time_of_day_blocks"), QString::number(days));
    if (blocks)
        return *blocks;
    TimeOfDayBlocks zeros;
    for (const TimeOfDayBlock &block : _time_of_day_table()) {
        zeros.labels << block.label;
        zeros.active_values.push_back(0.0);
        zeros.productive_values.push_back(0.0);
    }
    return zeros;
}

} // namespace norvellix::test
