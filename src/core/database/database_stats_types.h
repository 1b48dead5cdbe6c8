#pragma once

#include <QString>
#include <QVariantMap>

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

// Records returned by the statistics and record operations of Database.
namespace norvellix {

// Today's totals. `unique_apps` counts the stored names of active rows, idle time being no app.
struct TodayUsage {
    std::int64_t active_time = 0; // seconds
    std::int64_t idle_time = 0; // seconds
    std::int64_t unique_apps = 0;

    bool operator==(const TodayUsage &) const = default;
};

struct TopAppEntry {
    QString app_name; // display name after merging
    std::int64_t total_duration = 0;

    bool operator==(const TopAppEntry &) const = default;
};

// Whole percentages of today's active time per category, always the five categories in the
// order Productive, Social, Entertainment, Development, Other.
struct CategoryDistribution {
    std::vector<std::pair<QString, int>> entries;

    // 0 for a name that is not one of the five.
    int value(const QString &category) const
    {
        for (const auto &[name, percent] : entries) {
            if (name == category)
                return percent;
        }
        return 0;
    }
    bool operator==(const CategoryDistribution &) const = default;
};

struct TrendComparison {
    std::int64_t today = 0; // seconds, unbuffered active rows
    double average = 0.0; // mean seconds of the earlier days with usage; 0 when none has any
    double comparison = 0.0; // percent difference of today from the average, not rounded
    QString trend = QStringLiteral("stable"); // "up", "down" or "stable"
};

struct KnownApp {
    QString app_name; // display name
    QString raw_app_name; // stored name of the largest group
    QString window_title; // stored title of that group, "" for null
    QString category;
    std::int64_t total_duration = 0; // that group's seconds only

    bool operator==(const KnownApp &) const = default;
};

struct RecentUsageSummary {
    int hours = 0; // the requested hours, fraction cut off
    std::int64_t total_seconds = 0;
    double productive_ratio = 0.0;
    std::vector<TopAppEntry> top_apps;
};

struct AppTransition {
    QString from_app;
    QString to_app;
    int count = 0;

    bool operator==(const AppTransition &) const = default;
};

struct DaypartStats {
    std::int64_t total_seconds = 0;
    double productive_ratio = 0.0;
};

// Morning is before 12:00, afternoon before 17:00, evening the rest (local wall-clock hours).
struct DaypartProductivity {
    DaypartStats morning;
    DaypartStats afternoon;
    DaypartStats evening;
};

// The usage of a run of local calendar days: active seconds, the productive seconds among them,
// and the applications by display name, most used first.
struct PeriodUsage {
    std::int64_t total_seconds = 0;
    std::int64_t productive_seconds = 0;
    std::vector<TopAppEntry> top_apps;

    bool operator==(const PeriodUsage &) const = default;
};

// A named part of the day of the daily rhythm and the local hours of day (0 to 23) it collects.
struct TimeOfDayBlock {
    QString label;
    std::vector<int> hours;
};

// Active and productive seconds of each part of the day, in the order of the parts.
struct TimeOfDaySeconds {
    std::vector<std::int64_t> active;
    std::vector<std::int64_t> productive;

    bool operator==(const TimeOfDaySeconds &) const = default;
};

struct TodayFocusSessions {
    std::int64_t total_sessions = 0;
    std::int64_t completed_sessions = 0;
    std::int64_t total_duration = 0; // seconds

    bool operator==(const TodayFocusSessions &) const = default;
};

struct FocusSessionsToday {
    std::int64_t total = 0;
    std::int64_t completed = 0;
    std::int64_t total_minutes = 0; // whole minutes, rounded down

    bool operator==(const FocusSessionsToday &) const = default;
};

// One completed focus session to store. Null times and an absent duration are stored as NULL
// (a null `start_time` is refused by the table); null texts are stored as "".
struct FocusSessionRecord {
    QString start_time;
    QString end_time;
    std::optional<std::int64_t> duration;
    QString apps_blocked;
    QString session_goal;
    QString session_notes;
    QString reflection;
    QString session_mode;
};

// A stored focus session; null texts read as "" and a null duration as 0.
struct FocusHistoryRow {
    QString start_time;
    std::int64_t duration = 0;
    QString apps_blocked;
    QString session_goal;
    QString session_notes;
    QString reflection;
    QString session_mode;

    bool operator==(const FocusHistoryRow &) const = default;
};

// One app-lock rule: every column of app_restrictions by name; NULL stays a null QVariant.
using RestrictionRule = QVariantMap;

// A stored enforcement; a null reason or mode reads as "".
struct RestrictionEvent {
    QString timestamp;
    QString app_name;
    QString action_type;
    QString reason;
    QString enforcement_mode;

    bool operator==(const RestrictionEvent &) const = default;
};

} // namespace norvellix
