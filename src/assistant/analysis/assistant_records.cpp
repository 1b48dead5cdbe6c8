#include "assistant/analysis/assistant_records.h"

namespace norvellix {

namespace {

QVariantList app_list(const std::vector<AppSeconds> &apps)
{
    QVariantList list;
    list.reserve(static_cast<qsizetype>(apps.size()));
    for (const AppSeconds &app : apps)
        list.append(app.to_variant_map());
    return list;
}

// Whole seconds and counts as qlonglong, the type every reader of a QVariant expects.
QVariant whole(std::int64_t value)
{
    return QVariant(static_cast<qlonglong>(value));
}

template <typename T> QVariant optional_value(const std::optional<T> &value)
{
    return value ? QVariant::fromValue(*value) : QVariant();
}

QVariantMap daypart_map(const DaypartStats &stats)
{
    return { { QStringLiteral("total_seconds"), whole(stats.total_seconds) },
        { QStringLiteral("productive_ratio"), stats.productive_ratio } };
}

} // namespace

const QStringList AppSeconds::KEYS = { QStringLiteral("app_name"), QStringLiteral("seconds") };

QVariantMap AppSeconds::to_variant_map() const
{
    return { { QStringLiteral("app_name"), app_name }, { QStringLiteral("seconds"), whole(seconds) } };
}

const QStringList RecentUsage::KEYS = { QStringLiteral("hours"), QStringLiteral("total_seconds"),
    QStringLiteral("productive_ratio"), QStringLiteral("top_apps") };

QVariantMap RecentUsage::to_variant_map() const
{
    return { { QStringLiteral("hours"), hours },
        { QStringLiteral("total_seconds"), whole(total_seconds) },
        { QStringLiteral("productive_ratio"), productive_ratio }, { QStringLiteral("top_apps"), app_list(top_apps) } };
}

const QStringList WellbeingSnapshot::KEYS = {
    QStringLiteral("screen_time_seconds"),
    QStringLiteral("screen_time_hours"),
    QStringLiteral("screen_time_text"),
    QStringLiteral("persisted_screen_time_seconds"),
    QStringLiteral("live_screen_time_seconds"),
    QStringLiteral("yesterday_seconds"),
    QStringLiteral("delta_seconds"),
    QStringLiteral("delta_percent"),
    QStringLiteral("productive_ratio"),
    QStringLiteral("productive_ratio_percent"),
    QStringLiteral("top_apps"),
    QStringLiteral("today_usage"),
    QStringLiteral("recent_usage"),
    QStringLiteral("transition_pattern"),
    QStringLiteral("daypart_productivity"),
    QStringLiteral("distracting_apps"),
    QStringLiteral("focus_sessions"),
    QStringLiteral("trend"),
    QStringLiteral("best_hour"),
    QStringLiteral("monitor_status"),
    QStringLiteral("current_app"),
    QStringLiteral("current_app_category"),
    QStringLiteral("is_idle"),
    QStringLiteral("time_of_day"),
    QStringLiteral("generated_at"),
};

QVariantMap WellbeingSnapshot::to_variant_map() const
{
    QVariantMap map;
    map.insert(QStringLiteral("screen_time_seconds"), whole(screen_time_seconds));
    map.insert(QStringLiteral("screen_time_hours"), screen_time_hours);
    map.insert(QStringLiteral("screen_time_text"), screen_time_text);
    map.insert(QStringLiteral("persisted_screen_time_seconds"), whole(persisted_screen_time_seconds));
    map.insert(QStringLiteral("live_screen_time_seconds"), whole(live_screen_time_seconds));
    map.insert(QStringLiteral("yesterday_seconds"), whole(yesterday_seconds));
    map.insert(QStringLiteral("delta_seconds"), whole(delta_seconds));
    map.insert(QStringLiteral("delta_percent"), optional_value(delta_percent));
    map.insert(QStringLiteral("productive_ratio"), productive_ratio);
    map.insert(QStringLiteral("productive_ratio_percent"), productive_ratio_percent);
    map.insert(QStringLiteral("top_apps"), app_list(top_apps));
    map.insert(QStringLiteral("today_usage"), today_usage ? norvellix::to_variant_map(*today_usage) : QVariantMap());
    map.insert(QStringLiteral("recent_usage"), recent_usage.to_variant_map());
    map.insert(QStringLiteral("transition_pattern"),
        transition_pattern ? QVariant(norvellix::to_variant_map(*transition_pattern)) : QVariant());
    map.insert(QStringLiteral("daypart_productivity"),
        daypart_productivity ? norvellix::to_variant_map(*daypart_productivity) : QVariantMap());
    map.insert(QStringLiteral("distracting_apps"), app_list(distracting_apps));
    map.insert(QStringLiteral("focus_sessions"), norvellix::to_variant_map(focus_sessions));
    map.insert(QStringLiteral("trend"), norvellix::to_variant_map(trend));
    map.insert(QStringLiteral("best_hour"), optional_value(best_hour));
    map.insert(
        QStringLiteral("monitor_status"), monitor_status ? norvellix::to_variant_map(*monitor_status) : QVariantMap());
    map.insert(QStringLiteral("current_app"), current_app);
    map.insert(QStringLiteral("current_app_category"), current_app_category);
    map.insert(QStringLiteral("is_idle"), is_idle);
    map.insert(QStringLiteral("time_of_day"), time_of_day);
    map.insert(QStringLiteral("generated_at"), generated_at);
    if (assistant_memory)
        map.insert(QStringLiteral("assistant_memory"), QVariant::fromValue(*assistant_memory));
    return map;
}

const QStringList AssistantAction::KEYS = { QStringLiteral("name"), QStringLiteral("payload") };

QVariantMap AssistantAction::to_variant_map() const
{
    QVariantMap map { { QStringLiteral("name"), name } };
    if (payload)
        map.insert(QStringLiteral("payload"), *payload);
    return map;
}

const QStringList AssistantInsight::KEYS = { QStringLiteral("query"), QStringLiteral("focus"), QStringLiteral("action"),
    QStringLiteral("snapshot"), QStringLiteral("response"), QStringLiteral("generated_at") };

QVariantMap AssistantInsight::to_variant_map() const
{
    return {
        { QStringLiteral("query"), query },
        { QStringLiteral("focus"), focus },
        { QStringLiteral("action"), action ? QVariant(action->to_variant_map()) : QVariant() },
        { QStringLiteral("snapshot"), snapshot.to_variant_map() },
        { QStringLiteral("response"), response },
        { QStringLiteral("generated_at"), generated_at },
    };
}

const QStringList ProactiveSuggestion::KEYS
    = { QStringLiteral("type"), QStringLiteral("message"), QStringLiteral("priority"), QStringLiteral("data") };

QVariantMap ProactiveSuggestion::to_variant_map() const
{
    return { { QStringLiteral("type"), type }, { QStringLiteral("message"), message },
        { QStringLiteral("priority"), priority }, { QStringLiteral("data"), data.to_variant_map() } };
}

QVariantMap to_variant_map(const TodayUsage &usage)
{
    return { { QStringLiteral("active_time"), whole(usage.active_time) },
        { QStringLiteral("idle_time"), whole(usage.idle_time) },
        { QStringLiteral("unique_apps"), whole(usage.unique_apps) } };
}

QVariantMap to_variant_map(const AppTransition &transition)
{
    return { { QStringLiteral("from_app"), transition.from_app }, { QStringLiteral("to_app"), transition.to_app },
        { QStringLiteral("count"), transition.count } };
}

QVariantMap to_variant_map(const DaypartProductivity &dayparts)
{
    return { { QStringLiteral("morning"), daypart_map(dayparts.morning) },
        { QStringLiteral("afternoon"), daypart_map(dayparts.afternoon) },
        { QStringLiteral("evening"), daypart_map(dayparts.evening) } };
}

QVariantMap to_variant_map(const FocusSessionsToday &sessions)
{
    return { { QStringLiteral("total"), whole(sessions.total) },
        { QStringLiteral("completed"), whole(sessions.completed) },
        { QStringLiteral("total_minutes"), whole(sessions.total_minutes) } };
}

QVariantMap to_variant_map(const TrendComparison &trend)
{
    return { { QStringLiteral("today"), whole(trend.today) },
        { QStringLiteral("average"), trend.average }, { QStringLiteral("comparison"), trend.comparison },
        { QStringLiteral("trend"), trend.trend } };
}

QVariantMap to_variant_map(const MonitorStatus &status)
{
    QVariantMap map { { QStringLiteral("status"), status.status } };
    if (status.status != QLatin1String("running"))
        return map;
    map.insert(QStringLiteral("is_idle"), status.is_idle);
    map.insert(QStringLiteral("current_app"), status.current_app ? QVariant(*status.current_app) : QVariant());
    map.insert(QStringLiteral("current_session_seconds"), whole(status.current_session_seconds));
    map.insert(QStringLiteral("buffered_active_seconds"), whole(status.buffered_active_seconds));
    map.insert(QStringLiteral("buffer_size"), status.buffer_size);
    map.insert(QStringLiteral("error_count"), whole(status.error_count));
    return map;
}

void register_assistant_types()
{
    qRegisterMetaType<nlohmann::ordered_json>();
    qRegisterMetaType<AppSeconds>();
    qRegisterMetaType<WellbeingSnapshot>();
    qRegisterMetaType<AssistantAction>();
    qRegisterMetaType<AssistantInsight>();
    qRegisterMetaType<ProactiveSuggestion>();
}

} // namespace norvellix
