#include "support/fake_focus_store.h"

#include <algorithm>
#include <stdexcept>

namespace norvellix::test {

void FakeFocusStore::record(const QString &call)
{
    calls.append(call);
    const QString name = call.section(QLatin1Char(' '), 0, 0);
    if (failures.contains(name))
        throw std::runtime_error(("scripted failure: " + name).toStdString());
}

void FakeFocusStore::save_focus_session(const FocusSessionRecord &record_data)
{
    record(QStringLiteral("save_focus_session"));
    saved.append(record_data);
}

TodayFocusSessions FakeFocusStore::get_today_focus_sessions()
{
    record(QStringLiteral("get_today_focus_sessions"));
    return today;
}

std::vector<FocusHistoryRow> FakeFocusStore::get_recent_focus_history(int limit)
{
    record(QStringLiteral("get_recent_focus_history ") + QString::number(limit));
    const auto count = static_cast<std::size_t>(std::max(0, limit));
    return { history.begin(), history.begin() + static_cast<std::ptrdiff_t>(std::min(count, history.size())) };
}

} // namespace norvellix::test
