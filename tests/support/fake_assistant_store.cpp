#include "support/fake_assistant_store.h"

#include <algorithm>

namespace norvellix::test {

void FakeAssistantStore::record(const QString &name, const QString &arguments)
{
    calls.append(arguments.isEmpty() ? name : name + QLatin1Char(' ') + arguments);
    if (on_call)
        on_call(name);
    if (fail_all || failures.contains(name) || (fail_at_call > 0 && calls.size() == fail_at_call))
        throw DatabaseError("scripted failure: " + name.toStdString());
}

std::int64_t FakeAssistantStore::get_total_screen_time(const QDate &date)
{
    record(QStringLiteral("get_total_screen_time"), date.toString(Qt::ISODate));
    return screen_time.value(date, 0);
}

double FakeAssistantStore::get_productive_ratio_today()
{
    record(QStringLiteral("get_productive_ratio_today"));
    return productive_ratio;
}

std::vector<TopAppEntry> FakeAssistantStore::get_top_apps_today(int limit)
{
    record(QStringLiteral("get_top_apps_today"), QString::number(limit));
    return top_apps;
}

TodayUsage FakeAssistantStore::get_today_usage(bool include_buffered)
{
    record(QStringLiteral("get_today_usage"), include_buffered ? QStringLiteral("true") : QStringLiteral("false"));
    return today_usage;
}

RecentUsageSummary FakeAssistantStore::get_recent_usage_summary(double hours, int limit)
{
    record(QStringLiteral("get_recent_usage_summary"),
        QStringLiteral("%1 %2").arg(QString::number(hours), QString::number(limit)));
    return recent_usage;
}

std::vector<AppTransition> FakeAssistantStore::get_app_transition_pattern(int limit, int days)
{
    record(QStringLiteral("get_app_transition_pattern"), QStringLiteral("%1 %2").arg(limit).arg(days));
    return transitions;
}

std::optional<DaypartProductivity> FakeAssistantStore::get_daypart_productivity(int days)
{
    record(QStringLiteral("get_daypart_productivity"), QString::number(days));
    return dayparts;
}

FocusSessionsToday FakeAssistantStore::get_focus_sessions_today()
{
    record(QStringLiteral("get_focus_sessions_today"));
    return focus_sessions;
}

TrendComparison FakeAssistantStore::get_trend_comparison(int days)
{
    record(QStringLiteral("get_trend_comparison"), QString::number(days));
    return trend;
}

std::optional<int> FakeAssistantStore::get_most_productive_hour_today()
{
    record(QStringLiteral("get_most_productive_hour_today"));
    return best_hour;
}

std::optional<QString> FakeAssistantStore::get_setting(const QString &key, const std::optional<QString> &default_value)
{
    record(QStringLiteral("get_setting"), key);
    const auto found = settings.constFind(key);
    return found == settings.cend() ? default_value : std::optional<QString>(*found);
}

bool FakeAssistantStore::set_setting(const QString &key, const QString &value)
{
    record(QStringLiteral("set_setting"), key);
    settings.insert(key, value);
    return true;
}

std::optional<StoredStatsSummary> FakeAssistantStore::get_system_stats_summary(int hours)
{
    record(QStringLiteral("get_system_stats_summary"), QString::number(hours));
    return stats_summary;
}

nlohmann::ordered_json FakeAssistantStore::get_active_focus_session()
{
    record(QStringLiteral("get_active_focus_session"));
    return active_focus_session;
}

PeriodUsage FakeAssistantStore::get_usage_between(const QDate &first, const QDate &last, int limit)
{
    const QString key = first.toString(Qt::ISODate) + QLatin1Char(' ') + last.toString(Qt::ISODate);
    record(QStringLiteral("get_usage_between"), key + QLatin1Char(' ') + QString::number(limit));
    PeriodUsage usage = period_usage.value(key);
    if (usage.top_apps.size() > static_cast<std::size_t>(std::max(limit, 0)))
        usage.top_apps.resize(static_cast<std::size_t>(std::max(limit, 0)));
    return usage;
}

TimeOfDaySeconds FakeAssistantStore::get_time_of_day_seconds(int days)
{
    record(QStringLiteral("get_time_of_day_seconds"), QString::number(days));
    return time_of_day;
}

std::vector<KnownApp> FakeAssistantStore::get_known_apps(int limit)
{
    record(QStringLiteral("get_known_apps"), QString::number(limit));
    return known_apps;
}

} // namespace norvellix::test
