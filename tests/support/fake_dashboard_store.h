#pragma once

#include "views/dashboard_store.h"

#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace norvellix::test {

// A dashboard store with scripted answers. A read named in `failures` ("get_today_usage",
// "get_top_apps_today", ...) throws DatabaseError("scripted failure: <name>"); every read is
// counted under its name.
class FakeDashboardStore final : public DashboardStore {
public:
    TodayUsage get_today_usage() override;
    FocusSessionsToday get_focus_sessions_today() override;
    double get_productive_ratio_today() override;
    TrendComparison get_trend_comparison(int days) override;
    std::vector<TopAppEntry> get_top_apps_today(int limit) override;
    std::optional<int> get_most_productive_hour_today() override;
    std::vector<double> get_weekly_usage_data() override;
    CategoryDistribution get_app_category_distribution() override;
    QString get_companion_character() override { return companion; }

    int count(const QString &read) const { return static_cast<int>(calls.count(read)); }
    // Reads made so far, in order.
    QStringList calls;
    QSet<QString> failures;

    TodayUsage today_usage;
    FocusSessionsToday focus_sessions;
    double productive_ratio = 0.0;
    TrendComparison trend;
    std::vector<TopAppEntry> top_apps;
    std::optional<int> best_hour;
    std::vector<double> weekly_hours = std::vector<double>(7, 0.0);
    CategoryDistribution categories;
    QString companion = QStringLiteral("zephel");
    // Arguments of the latest calls.
    int trend_days = 0;
    int top_apps_limit = 0;

private:
    void record(const char *read);
};

} // namespace norvellix::test
