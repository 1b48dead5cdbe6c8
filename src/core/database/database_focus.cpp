// Completed focus sessions: storing them, today's counts, the history and the streak.

#include "core/database/database.h"

#include "core/database/database_detail.h"
#include "core/database/database_stats_support.h"
#include "base/diag.h"

#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>

#include <QSet>

namespace norvellix {

using namespace stats_detail;

namespace {

// A text field of the record: null is stored as "".
QString field_or_empty(const QString &text)
{
    return text.isNull() ? QString(QLatin1String("")) : text;
}

struct TodayFocusCounts {
    std::int64_t total = 0;
    std::int64_t completed = 0;
    std::int64_t seconds = 0;
};

// A session belongs to the day it started on.
TodayFocusCounts read_today_focus(Connection &conn, const QString &today)
{
    SQLite::Statement query(conn,
        "SELECT COUNT(*), SUM(CASE WHEN completed = 1 THEN 1 ELSE 0 END), SUM(duration) "
        "FROM focus_sessions WHERE DATE(start_time) = ?");
    query.bind(1, today.toStdString());
    TodayFocusCounts counts;
    if (query.executeStep()) {
        counts.total = int_or_zero(query.getColumn(0));
        counts.completed = int_or_zero(query.getColumn(1));
        counts.seconds = int_or_zero(query.getColumn(2));
    }
    return counts;
}

} // namespace

void Database::save_focus_session(const FocusSessionRecord &session_data) const
{
    try {
        Connection conn = get_connection();
        SQLite::Transaction transaction(conn, SQLite::TransactionBehavior::IMMEDIATE);
        SQLite::Statement insert(conn,
            "INSERT INTO focus_sessions (start_time, end_time, duration, apps_blocked, completed, "
            "session_goal, session_notes, reflection, session_mode) "
            "VALUES (?, ?, ?, ?, 1, ?, ?, ?, ?)");
        db_detail::bind_text(insert, 1, session_data.start_time);
        db_detail::bind_text(insert, 2, session_data.end_time);
        if (session_data.duration)
            insert.bind(3, *session_data.duration);
        else
            insert.bind(3);
        db_detail::bind_text(insert, 4, field_or_empty(session_data.apps_blocked));
        db_detail::bind_text(insert, 5, field_or_empty(session_data.session_goal));
        db_detail::bind_text(insert, 6, field_or_empty(session_data.session_notes));
        db_detail::bind_text(insert, 7, field_or_empty(session_data.reflection));
        db_detail::bind_text(insert, 8, field_or_empty(session_data.session_mode));
        insert.exec();
        transaction.commit();
    } catch (const std::exception &e) {
        diag_line(QStringLiteral("Error saving focus session: ") + error_text(e));
        note_failure(e);
        return;
    }
    diag_line(QStringLiteral("Focus session saved: ")
        + (session_data.duration ? QString::fromStdString(std::to_string(*session_data.duration))
                                 : QStringLiteral("None")));
}

TodayFocusSessions Database::get_today_focus_sessions() const
{
    try {
        Connection conn = get_connection();
        const TodayFocusCounts counts = read_today_focus(conn, _date_str());
        return { counts.total, counts.completed, counts.seconds };
    } catch (const std::exception &e) {
        diag_line(QStringLiteral("Error getting focus sessions: ") + error_text(e));
        return {};
    }
}

FocusSessionsToday Database::get_focus_sessions_today() const
{
    Connection conn = get_connection();
    try {
        const TodayFocusCounts counts = read_today_focus(conn, _date_str());
        return { counts.total, counts.completed, floor_div(counts.seconds, 60) };
    } catch (const std::exception &e) {
        diag_line(QStringLiteral("Error getting focus sessions: ") + error_text(e));
        return {};
    }
}

std::vector<FocusHistoryRow> Database::get_recent_focus_history(int limit) const
{
    Connection conn = get_connection();
    try {
        SQLite::Statement query(conn,
            "SELECT start_time, duration, apps_blocked, session_goal, session_notes, reflection, "
            "session_mode FROM focus_sessions WHERE completed = 1 "
            "ORDER BY start_time DESC LIMIT ?");
        query.bind(1, limit);
        std::vector<FocusHistoryRow> rows;
        while (query.executeStep()) {
            FocusHistoryRow row;
            row.start_time = db_detail::column_text(query.getColumn(0));
            row.duration = int_or_zero(query.getColumn(1));
            row.apps_blocked = text_or_empty(query.getColumn(2));
            row.session_goal = text_or_empty(query.getColumn(3));
            row.session_notes = text_or_empty(query.getColumn(4));
            row.reflection = text_or_empty(query.getColumn(5));
            row.session_mode = text_or_empty(query.getColumn(6));
            rows.push_back(std::move(row));
        }
        return rows;
    } catch (const std::exception &e) {
        diag_line(QStringLiteral("Error getting recent focus history: ") + error_text(e));
        return {};
    }
}

int Database::get_focus_streak() const
{
    Connection conn = get_connection();
    try {
        SQLite::Statement query(conn, "SELECT DISTINCT DATE(start_time) FROM focus_sessions WHERE completed = 1");
        QSet<QDate> session_days;
        while (query.executeStep()) {
            const QString text = db_detail::column_text(query.getColumn(0));
            if (text.isEmpty())
                continue;
            const QDate day = QDate::fromString(text, QStringLiteral("yyyy-MM-dd"));
            if (!day.isValid())
                throw std::runtime_error("unreadable session date: " + text.toStdString());
            session_days.insert(day);
        }
        if (session_days.isEmpty())
            return 0;

        QDate current = QDate::fromString(_date_str(), QStringLiteral("yyyy-MM-dd"));
        if (!session_days.contains(current) && !session_days.contains(current.addDays(-1)))
            return 0;
        // A streak that ended yesterday still counts while today has no session yet.
        if (!session_days.contains(current))
            current = current.addDays(-1);
        int streak = 0;
        while (session_days.contains(current)) {
            ++streak;
            current = current.addDays(-1);
        }
        return streak;
    } catch (const std::exception &e) {
        diag_line(QStringLiteral("Error getting focus streak: ") + error_text(e));
        return 0;
    }
}

} // namespace norvellix
