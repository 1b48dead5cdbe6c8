#include "support/fake_dashboard_store.h"

namespace norvellix::test {

void FakeDashboardStore::record(const char *read)
{
    const QString name = QString::fromLatin1(read);
    calls.append(name);
    if (failures.contains(name))
        throw DatabaseError("scripted failure: " + name.toStdString());
}

TodayUsage FakeDashboardStore::get_today_usage()
{
    record("get_today_usage");
    return today_usage;
}

FocusSessionsToday FakeDashboardStore::get_focus_sessions_today()
{
    record("get_focus_sessions_today");
    return focus_sessions;
}

double FakeDashboardStore::get_productive_ratio_today()
{
    record("get_productive_ratio_today");
    return productive_ratio;
}

TrendComparison FakeDashboardStore::get_trend_comparison(int days)
{
    trend_days = days;
    record("get_trend_comparison");
    return trend;
}

std::vector<TopAppEntry> FakeDashboardStore::get_top_apps_today(int limit)
{
    top_apps_limit = limit;
    record("get_top_apps_today");
    return top_apps;
}

std::optional<int> FakeDashboardStore::get_most_productive_hour_today()
{
    record("get_most_productive_hour_today");
    return best_hour;
}

std::vector<double> FakeDashboardStore::get_weekly_usage_data()
{
    record("get_weekly_usage_data");
    return weekly_hours;
}

CategoryDistribution FakeDashboardStore::get_app_category_distribution()
{
    record("get_app_category_distribution");
    return categories;
}

} // namespace norvellix::test
