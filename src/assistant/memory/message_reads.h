#pragma once

#include "assistant/memory/assistant_store.h"

#include <QHash>
#include <QString>

#include <any>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

namespace norvellix {

// The store the engine's analyser and executor read through, so one chat message makes each
// read once: while a message is open on the engine's worker, a statistics read or the known
// applications asked again with the same arguments get the first answer, and today's top
// applications with a smaller limit the head of the longer list read before. The analysis, the
// composition and the action of one message thereby share one set of reads (the snapshot's).
//
// Reads on any other thread, or between messages, pass straight to the inner store, as do the
// settings, the active focus session and the stored load summary, which an action may change. A
// read that fails is not kept: the next one asks the inner store again.
class MessageReads final : public AssistantStore {
public:
    explicit MessageReads(std::shared_ptr<AssistantStore> inner);

    // Opens a message on the calling thread for the scope's life; the answers kept go with it.
    class Scope {
    public:
        explicit Scope(MessageReads *reads);
        ~Scope();
        Scope(const Scope &) = delete;
        Scope &operator=(const Scope &) = delete;

    private:
        MessageReads *reads_;
    };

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
    PeriodUsage get_usage_between(const QDate &first, const QDate &last, int limit) override;
    TimeOfDaySeconds get_time_of_day_seconds(int days) override;
    std::vector<KnownApp> get_known_apps(int limit) override;

    std::optional<QString> get_setting(const QString &key, const std::optional<QString> &default_value) override;
    bool set_setting(const QString &key, const QString &value) override;
    std::optional<StoredStatsSummary> get_system_stats_summary(int hours) override;
    nlohmann::ordered_json get_active_focus_session() override;

private:
    bool in_message() const;
    // The answer kept under `key` in the open message, else `read`'s (kept when it succeeds).
    template <typename T, typename Read> T once(const QString &key, Read read);

    std::shared_ptr<AssistantStore> inner_;
    mutable std::mutex mutex_;
    std::thread::id owner_; // the thread of the open message; none between messages
    // Touched by the owner only, while its message is open.
    QHash<QString, std::any> answers_;
    std::optional<std::pair<int, std::vector<TopAppEntry>>> top_apps_; // limit and list
};

} // namespace norvellix
