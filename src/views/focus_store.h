#pragma once

#include "core/database/database_stats_types.h"

#include <vector>

namespace norvellix {

class Database;

// What the focus tab reads and writes of the stored focus sessions. Any call may throw.
class FocusStore {
public:
    virtual ~FocusStore() = default;

    virtual void save_focus_session(const FocusSessionRecord &record) = 0;
    virtual TodayFocusSessions get_today_focus_sessions() = 0;
    // Completed sessions, newest start first, at most `limit`.
    virtual std::vector<FocusHistoryRow> get_recent_focus_history(int limit) = 0;
};

// The focus sessions of the usage database.
class DatabaseFocusStore final : public FocusStore {
public:
    // `database` must outlive the store.
    explicit DatabaseFocusStore(Database &database)
        : database_(database)
    {
    }

    void save_focus_session(const FocusSessionRecord &record) override;
    TodayFocusSessions get_today_focus_sessions() override;
    std::vector<FocusHistoryRow> get_recent_focus_history(int limit) override;

private:
    Database &database_;
};

} // namespace norvellix
