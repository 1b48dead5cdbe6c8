#pragma once

#include "core/database/database.h"

#include <QDate>

#include <cstdint>
#include <optional>
#include <vector>

namespace norvellix {

// The database reads the assistant makes, and nothing more, so the analysis can be driven
// against a store that answers, fails or throws on purpose. Any read may throw; the analyser's
// guard turns a failure into the read's default.
class AssistantStore {
public:
    virtual ~AssistantStore() = default;

    virtual std::int64_t get_total_screen_time(const QDate &date) = 0;
    virtual double get_productive_ratio_today() = 0;
    virtual std::vector<TopAppEntry> get_top_apps_today(int limit) = 0;
    virtual TodayUsage get_today_usage(bool include_buffered) = 0;
    virtual RecentUsageSummary get_recent_usage_summary(double hours, int limit) = 0;
    virtual std::vector<AppTransition> get_app_transition_pattern(int limit, int days) = 0;
    virtual std::optional<DaypartProductivity> get_daypart_productivity(int days) = 0;
    virtual FocusSessionsToday get_focus_sessions_today() = 0;
    virtual TrendComparison get_trend_comparison(int days) = 0;
    virtual std::optional<int> get_most_productive_hour_today() = 0;
    // Usage of the local days `first` to `last`, both included.
    virtual PeriodUsage get_usage_between(const QDate &first, const QDate &last, int limit) = 0;
    // The daily rhythm's seconds of the last `days` calendar days (today included), by part of the day.
    virtual TimeOfDaySeconds get_time_of_day_seconds(int days) = 0;

    // The settings store and the records the assistant controller reads besides the statistics.
    virtual std::optional<QString> get_setting(const QString &key, const std::optional<QString> &default_value) = 0;
    virtual bool set_setting(const QString &key, const QString &value) = 0;
    virtual std::optional<StoredStatsSummary> get_system_stats_summary(int hours) = 0;
    virtual nlohmann::ordered_json get_active_focus_session() = 0;
    virtual std::vector<KnownApp> get_known_apps(int limit) = 0;
};

// The assistant's reads on the program's database.
class DatabaseAssistantStore final : public AssistantStore {
public:
    explicit DatabaseAssistantStore(const Database &database)
        : db_(database)
    {
    }

    std::int64_t get_total_screen_time(const QDate &date) override { return db_.get_total_screen_time(date); }
    double get_productive_ratio_today() override { return db_.get_productive_ratio_today(); }
    std::vector<TopAppEntry> get_top_apps_today(int limit) override { return db_.get_top_apps_today(limit); }
    TodayUsage get_today_usage(bool include_buffered) override { return db_.get_today_usage(include_buffered); }
    RecentUsageSummary get_recent_usage_summary(double hours, int limit) override
    {
        return db_.get_recent_usage_summary(hours, limit);
    }
    std::vector<AppTransition> get_app_transition_pattern(int limit, int days) override
    {
        return db_.get_app_transition_pattern(limit, days);
    }
    std::optional<DaypartProductivity> get_daypart_productivity(int days) override
    {
        return db_.get_daypart_productivity(days);
    }
    FocusSessionsToday get_focus_sessions_today() override { return db_.get_focus_sessions_today(); }
    TrendComparison get_trend_comparison(int days) override { return db_.get_trend_comparison(days); }
    std::optional<int> get_most_productive_hour_today() override { return db_.get_most_productive_hour_today(); }
    PeriodUsage get_usage_between(const QDate &first, const QDate &last, int limit) override
    {
        return db_.get_usage_between(first, last, limit);
    }
    TimeOfDaySeconds get_time_of_day_seconds(int days) override
    {
        TimeOfDaySeconds seconds;
        db_.add_time_of_day_seconds(days, seconds);
        return seconds;
    }
    std::optional<QString> get_setting(const QString &key, const std::optional<QString> &default_value) override
    {
        return db_.get_setting(key, default_value);
    }
    bool set_setting(const QString &key, const QString &value) override { return db_.set_setting(key, value); }
    std::optional<StoredStatsSummary> get_system_stats_summary(int hours) override
    {
        return db_.get_system_stats_summary(hours);
    }
    nlohmann::ordered_json get_active_focus_session() override { return db_.get_active_focus_session(); }
    std::vector<KnownApp> get_known_apps(int limit) override { return db_.get_known_apps(limit); }

private:
    const Database &db_;
};

} // namespace norvellix
