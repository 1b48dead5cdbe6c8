#include "assistant/memory/message_reads.h"

#include <algorithm>

namespace norvellix {

MessageReads::MessageReads(std::shared_ptr<AssistantStore> inner)
    : inner_(std::move(inner))
{
}

MessageReads::Scope::Scope(MessageReads *reads)
    : reads_(reads)
{
    if (!reads_)
        return;
    const std::lock_guard lock(reads_->mutex_);
    reads_->owner_ = std::this_thread::get_id();
}

MessageReads::Scope::~Scope()
{
    if (!reads_)
        return;
    const std::lock_guard lock(reads_->mutex_);
    reads_->owner_ = std::thread::id();
    reads_->answers_.clear();
    reads_->top_apps_.reset();
}

bool MessageReads::in_message() const
{
    const std::lock_guard lock(mutex_);
    return owner_ == std::this_thread::get_id();
}

template <typename T, typename Read> T MessageReads::once(const QString &key, Read read)
{
    if (!in_message())
        return read(*inner_);
    if (const auto kept = answers_.constFind(key); kept != answers_.cend())
        return std::any_cast<const T &>(*kept);
    T answer = read(*inner_);
    answers_.insert(key, answer);
    return answer;
}

std::int64_t MessageReads::get_total_screen_time(const QDate &date)
{
    return once<std::int64_t>(QStringLiteral("total ") + date.toString(Qt::ISODate),
        [&date](AssistantStore &s) { return s.get_total_screen_time(date); });
}

double MessageReads::get_productive_ratio_today()
{
    return once<double>(QStringLiteral("ratio"), [](AssistantStore &s) { return s.get_productive_ratio_today(); });
}

std::vector<TopAppEntry> MessageReads::get_top_apps_today(int limit)
{
    if (!in_message())
        return inner_->get_top_apps_today(limit);
    // The database merges every group of the day by display name, sorts, then cuts at the
    // limit, so a shorter list is the head of a longer one.
    if (top_apps_ && top_apps_->first >= limit) {
        const std::vector<TopAppEntry> &kept = top_apps_->second;
        return { kept.begin(),
            kept.begin()
                + static_cast<std::ptrdiff_t>(
                    std::min<std::size_t>(kept.size(), static_cast<std::size_t>(std::max(limit, 0)))) };
    }
    std::vector<TopAppEntry> apps = inner_->get_top_apps_today(limit);
    top_apps_.emplace(limit, apps);
    return apps;
}

TodayUsage MessageReads::get_today_usage(bool include_buffered)
{
    return once<TodayUsage>(QStringLiteral("today usage %1").arg(include_buffered),
        [include_buffered](AssistantStore &s) { return s.get_today_usage(include_buffered); });
}

RecentUsageSummary MessageReads::get_recent_usage_summary(double hours, int limit)
{
    return once<RecentUsageSummary>(QStringLiteral("recent %1 %2").arg(QString::number(hours, 'g', 17)).arg(limit),
        [hours, limit](AssistantStore &s) { return s.get_recent_usage_summary(hours, limit); });
}

std::vector<AppTransition> MessageReads::get_app_transition_pattern(int limit, int days)
{
    return once<std::vector<AppTransition>>(QStringLiteral("switches %1 %2").arg(limit).arg(days),
        [limit, days](AssistantStore &s) { return s.get_app_transition_pattern(limit, days); });
}

std::optional<DaypartProductivity> MessageReads::get_daypart_productivity(int days)
{
    return once<std::optional<DaypartProductivity>>(QStringLiteral("dayparts %1").arg(days),
        [days](AssistantStore &s) { return s.get_daypart_productivity(days); });
}

FocusSessionsToday MessageReads::get_focus_sessions_today()
{
    return once<FocusSessionsToday>(
        QStringLiteral("focus sessions"), [](AssistantStore &s) { return s.get_focus_sessions_today(); });
}

TrendComparison MessageReads::get_trend_comparison(int days)
{
    return once<TrendComparison>(
        QStringLiteral("trend %1").arg(days), [days](AssistantStore &s) { return s.get_trend_comparison(days); });
}

std::optional<int> MessageReads::get_most_productive_hour_today()
{
    return once<std::optional<int>>(
        QStringLiteral("best hour"), [](AssistantStore &s) { return s.get_most_productive_hour_today(); });
}

PeriodUsage MessageReads::get_usage_between(const QDate &first, const QDate &last, int limit)
{
    return once<PeriodUsage>(
        QStringLiteral("period %1 %2 %3").arg(first.toString(Qt::ISODate), last.toString(Qt::ISODate)).arg(limit),
        [&](AssistantStore &s) { return s.get_usage_between(first, last, limit); });
}

TimeOfDaySeconds MessageReads::get_time_of_day_seconds(int days)
{
    return once<TimeOfDaySeconds>(
        QStringLiteral("rhythm %1").arg(days), [days](AssistantStore &s) { return s.get_time_of_day_seconds(days); });
}

std::vector<KnownApp> MessageReads::get_known_apps(int limit)
{
    // Not a head of a longer list: each limit reads its own number of groups.
    return once<std::vector<KnownApp>>(
        QStringLiteral("known apps %1").arg(limit), [limit](AssistantStore &s) { return s.get_known_apps(limit); });
}

std::optional<QString> MessageReads::get_setting(const QString &key, const std::optional<QString> &default_value)
{
    return inner_->get_setting(key, default_value);
}

bool MessageReads::set_setting(const QString &key, const QString &value)
{
    return inner_->set_setting(key, value);
}

std::optional<StoredStatsSummary> MessageReads::get_system_stats_summary(int hours)
{
    return inner_->get_system_stats_summary(hours);
}

nlohmann::ordered_json MessageReads::get_active_focus_session()
{
    return inner_->get_active_focus_session();
}

} // namespace norvellix
