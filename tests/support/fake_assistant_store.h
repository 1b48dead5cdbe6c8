#pragma once

#include "assistant/memory/assistant_store.h"

#include <QDate>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

namespace norvellix::test {

// An assistant store with scripted answers. Every read is recorded in `calls` as its name
// followed by its arguments ("get_top_apps_today 5", "get_total_screen_time 2025-06-03"); a read
// whose name is in `failures`, or any read while `fail_all` is set, throws
// DatabaseError("scripted failure: <name>") after being recorded; so does the `fail_at_call`-th read.
class FakeAssistantStore : public AssistantStore {
public:
    std::int64_t get_total_screen_time(const QDate &date) override;
    double get_productive_ratio_today() override;
    std::vector<TopAppEntry> get_top_apps_today(int limit) override;
    TodayUsage get_today_usage(bool include_buffered) override;
    RecentUsageSummary get_recent_usage_summary(double hours, int limit) override;
    std::vector<AppTransition> get_app_transition_pattern(int limit, int days) override;
    std::optional<DaypartProductivity> get_daypart_productivity(int days) override;
    FocusSessionsToday get_focus_sessions_today() override;
    TrendComparison get_trend_comparison(int days) override;
    std::optional<int> get_most_productive_hour_today() override;
    // "get_usage_between <first> <last> <limit>": `period_usage` under "<first> <last>" (ISO dates).
    PeriodUsage get_usage_between(const QDate &first, const QDate &last, int limit) override;
    TimeOfDaySeconds get_time_of_day_seconds(int days) override;
    // Settings come from and go to `settings` ("get_setting <key>", "set_setting <key>").
    std::optional<QString> get_setting(const QString &key, const std::optional<QString> &default_value) override;
    bool set_setting(const QString &key, const QString &value) override;
    std::optional<StoredStatsSummary> get_system_stats_summary(int hours) override;
    nlohmann::ordered_json get_active_focus_session() override;
    std::vector<KnownApp> get_known_apps(int limit) override;

    QStringList calls;
    QSet<QString> failures;
    bool fail_all = false;
    // When above 0, the read recorded as the n-th entry of `calls` throws as a failing one does.
    int fail_at_call = 0;
    // Called with each read's name after it is recorded, before it answers or throws.
    std::function<void(const QString &)> on_call;

    // Stored seconds per day; a day not listed has 0.
    QMap<QDate, std::int64_t> screen_time;
    double productive_ratio = 0.0;
    std::vector<TopAppEntry> top_apps;
    TodayUsage today_usage;
    RecentUsageSummary recent_usage { 1, 0, 0.0, {} };
    std::vector<AppTransition> transitions;
    std::optional<DaypartProductivity> dayparts;
    FocusSessionsToday focus_sessions;
    TrendComparison trend;
    std::optional<int> best_hour;
    QMap<QString, QString> settings;
    std::optional<StoredStatsSummary> stats_summary;
    nlohmann::ordered_json active_focus_session = nlohmann::ordered_json::object();
    std::vector<KnownApp> known_apps;
    QMap<QString, PeriodUsage> period_usage;
    TimeOfDaySeconds time_of_day;

protected:
    // Records the call and throws when it is scripted to fail.
    void record(const QString &name, const QString &arguments = QString());
};

} // namespace norvellix::test
