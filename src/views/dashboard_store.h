#pragma once

#include "core/database/database.h"
#include "core/database/database_stats_types.h"
#include "core/database/settings_keys.h"

#include <optional>
#include <vector>

namespace norvellix {

// The reads the dashboard makes, and nothing more, so the view can be driven against a store
// that fails on purpose. Any of them may throw.
class DashboardStore {
public:
    virtual ~DashboardStore() = default;

    virtual TodayUsage get_today_usage() = 0;
    virtual FocusSessionsToday get_focus_sessions_today() = 0;
    virtual double get_productive_ratio_today() = 0;
    virtual TrendComparison get_trend_comparison(int days) = 0;
    virtual std::vector<TopAppEntry> get_top_apps_today(int limit) = 0;
    virtual std::optional<int> get_most_productive_hour_today() = 0;
    virtual std::vector<double> get_weekly_usage_data() = 0;
    virtual CategoryDistribution get_app_category_distribution() = 0;
    // The stored companion key ("assistant_character"); "zephel" when none is stored.
    virtual QString get_companion_character() = 0;
};

// The dashboard's reads of the program's database.
class DatabaseDashboardStore final : public DashboardStore {
public:
    explicit DatabaseDashboardStore(const Database &database)
        : db_(database)
    {
    }

    TodayUsage get_today_usage() override { return db_.get_today_usage(); }
    FocusSessionsToday get_focus_sessions_today() override { return db_.get_focus_sessions_today(); }
    double get_productive_ratio_today() override { return db_.get_productive_ratio_today(); }
    TrendComparison get_trend_comparison(int days) override { return db_.get_trend_comparison(days); }
    std::vector<TopAppEntry> get_top_apps_today(int limit) override { return db_.get_top_apps_today(limit); }
    std::optional<int> get_most_productive_hour_today() override { return db_.get_most_productive_hour_today(); }
    std::vector<double> get_weekly_usage_data() override { return db_.get_weekly_usage_data(); }
    CategoryDistribution get_app_category_distribution() override { return db_.get_app_category_distribution(); }
    QString get_companion_character() override
    {
        const settings::SettingKey &key = settings::assistant_character;
        return db_.get_setting(key.key(), key.fallback()).value_or(*key.fallback());
    }

private:
    const Database &db_;
};

} // namespace norvellix
