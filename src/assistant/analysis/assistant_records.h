#pragma once

// The records the wellbeing analysis hands to the assistant's engine and controller. Each has
// to_variant_map() for queued signals and reply metadata; a QVariantMap sorts its keys, so the
// documented order of the keys is kept in KEYS for whoever lists or writes them.

#include "core/database/database_stats_types.h"
#include "core/monitor_types.h"

#include <QMetaType>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <vector>

namespace norvellix {

// One application and its seconds of use, in the snapshot's top lists.
struct AppSeconds {
    QString app_name;
    std::int64_t seconds = 0;

    static const QStringList KEYS;
    QVariantMap to_variant_map() const;
    bool operator==(const AppSeconds &) const = default;
};

// Usage of the last hours, as the snapshot keeps it.
struct RecentUsage {
    int hours = 1;
    std::int64_t total_seconds = 0;
    double productive_ratio = 0.0;
    std::vector<AppSeconds> top_apps;

    static const QStringList KEYS;
    QVariantMap to_variant_map() const;
};

// Today's usage: stored figures with the monitor's unsaved session merged in.
struct WellbeingSnapshot {
    std::int64_t screen_time_seconds = 0; // persisted + current session (buffered not added)
    double screen_time_hours = 0.0; // one decimal, half to even
    QString screen_time_text = QStringLiteral("0m");
    std::int64_t persisted_screen_time_seconds = 0;
    std::int64_t live_screen_time_seconds = 0; // current session + buffered
    std::int64_t yesterday_seconds = 0;
    std::int64_t delta_seconds = 0;
    std::optional<double> delta_percent; // none when yesterday has no time
    double productive_ratio = 0.0;
    int productive_ratio_percent = 0;
    std::vector<AppSeconds> top_apps; // at most 5, most used first
    std::optional<TodayUsage> today_usage;
    RecentUsage recent_usage;
    std::optional<AppTransition> transition_pattern;
    std::optional<DaypartProductivity> daypart_productivity;
    std::vector<AppSeconds> distracting_apps; // entries of top_apps, in their order
    FocusSessionsToday focus_sessions;
    TrendComparison trend;
    std::optional<int> best_hour;
    std::optional<MonitorStatus> monitor_status; // none without a monitor
    QString current_app = QStringLiteral("Unknown");
    QString current_app_category = QStringLiteral("Other");
    bool is_idle = false;
    QString time_of_day;
    QString generated_at;
    // Set only on the copy that answer composition works on: the context's memory.
    std::optional<nlohmann::ordered_json> assistant_memory;

    // The 25 keys in order.
    static const QStringList KEYS;
    // The 25 keys, then `assistant_memory` when it is set.
    QVariantMap to_variant_map() const;
};

// A request to act: one of the executor's action names with its arguments. An absent payload
// and an empty one differ (a few actions carry an empty one). `steps` of a routine is a
// QVariantList of action maps.
struct AssistantAction {
    QString name;
    std::optional<QVariantMap> payload;

    static const QStringList KEYS;
    // {name, payload}; `payload` only when present.
    QVariantMap to_variant_map() const;
    bool operator==(const AssistantAction &) const = default;
};

// What one chat message gave.
struct AssistantInsight {
    QString query;
    QString focus;
    std::optional<AssistantAction> action;
    WellbeingSnapshot snapshot;
    QString response;
    QString generated_at;

    static const QStringList KEYS;
    // `action` is null when there is none.
    QVariantMap to_variant_map() const;
};

// One finding of the proactive check; `data` is the snapshot it was made from.
struct ProactiveSuggestion {
    QString type;
    QString message;
    int priority = 0;
    WellbeingSnapshot data;

    static const QStringList KEYS;
    QVariantMap to_variant_map() const;
};

// Key-ordered maps of the database's records, as the snapshot carries them.
QVariantMap to_variant_map(const TodayUsage &usage);
QVariantMap to_variant_map(const AppTransition &transition);
QVariantMap to_variant_map(const DaypartProductivity &dayparts);
QVariantMap to_variant_map(const FocusSessionsToday &sessions);
QVariantMap to_variant_map(const TrendComparison &trend);
// {status} alone unless "running"; then all seven keys, `current_app` null when absent.
QVariantMap to_variant_map(const MonitorStatus &status);

// Registers the records for queued signals; safe to call repeatedly.
void register_assistant_types();

} // namespace norvellix

Q_DECLARE_METATYPE(nlohmann::ordered_json)
Q_DECLARE_METATYPE(norvellix::AppSeconds)
Q_DECLARE_METATYPE(norvellix::WellbeingSnapshot)
Q_DECLARE_METATYPE(norvellix::AssistantAction)
Q_DECLARE_METATYPE(norvellix::AssistantInsight)
Q_DECLARE_METATYPE(norvellix::ProactiveSuggestion)
