#pragma once

#include "views/focus_store.h"

#include <QList>
#include <QSet>
#include <QStringList>

#include <vector>

namespace norvellix::test {

// A scripted FocusStore: saves are kept, the figures and the history come from the public
// fields, and every call is recorded by name ("save_focus_session", "get_today_focus_sessions",
// "get_recent_focus_history 8"). A call whose name is in `failures` throws std::runtime_error
// after being recorded.
class FakeFocusStore final : public FocusStore {
public:
    void save_focus_session(const FocusSessionRecord &record) override;
    TodayFocusSessions get_today_focus_sessions() override;
    std::vector<FocusHistoryRow> get_recent_focus_history(int limit) override;

    QList<FocusSessionRecord> saved;
    TodayFocusSessions today;
    std::vector<FocusHistoryRow> history;
    QStringList calls;
    QSet<QString> failures;

private:
    void record(const QString &call);
};

} // namespace norvellix::test
