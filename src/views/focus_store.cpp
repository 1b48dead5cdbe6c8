#include "views/focus_store.h"

#include "core/database/database.h"

namespace norvellix {

void DatabaseFocusStore::save_focus_session(const FocusSessionRecord &record)
{
    database_.save_focus_session(record);
}

TodayFocusSessions DatabaseFocusStore::get_today_focus_sessions()
{
    return database_.get_today_focus_sessions();
}

std::vector<FocusHistoryRow> DatabaseFocusStore::get_recent_focus_history(int limit)
{
    return database_.get_recent_focus_history(limit);
}

} // namespace norvellix
