// App-lock rules and enforcement events, and the user's category overrides.

#include "core/database/database.h"

#include "core/identity/app_identity.h"
#include "core/database/database_detail.h"
#include "core/database/database_stats_support.h"
#include "base/diag.h"

#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>

namespace norvellix {

using namespace stats_detail;

namespace {

// The stored value with its own type; NULL stays a null QVariant.
QVariant column_value(const SQLite::Column &column)
{
    if (column.isInteger())
        return QVariant::fromValue<qint64>(column.getInt64());
    if (column.isFloat())
        return column.getDouble();
    if (column.isText())
        return db_detail::column_text(column);
    if (column.isBlob())
        return QByteArray(static_cast<const char *>(column.getBlob()), column.getBytes());
    return QVariant();
}

} // namespace

std::vector<RestrictionRule> Database::get_app_restrictions() const
{
    Connection conn = get_connection();
    try {
        SQLite::Statement query(conn, "SELECT * FROM app_restrictions");
        std::vector<RestrictionRule> rules;
        while (query.executeStep()) {
            RestrictionRule rule;
            for (int i = 0; i < query.getColumnCount(); ++i)
                rule.insert(QString::fromUtf8(query.getColumnName(i)), column_value(query.getColumn(i)));
            rules.push_back(std::move(rule));
        }
        return rules;
    } catch (const std::exception &e) {
        diag_line(QStringLiteral("Error loading restrictions: ") + error_text(e));
        return {};
    }
}

bool Database::log_restriction_event(
    const QString &app_name, const QString &action_type, const QString &reason, const QString &enforcement_mode) const
{
    Connection conn = get_connection();
    try {
        SQLite::Transaction transaction(conn, SQLite::TransactionBehavior::IMMEDIATE);
        SQLite::Statement insert(conn,
            "INSERT INTO restriction_events (timestamp, app_name, action_type, reason, "
            "enforcement_mode) VALUES (?, ?, ?, ?, ?)");
        insert.bind(1, _local_timestamp_str().toStdString());
        db_detail::bind_text(insert, 2, app_name);
        db_detail::bind_text(insert, 3, action_type);
        db_detail::bind_text(insert, 4, reason);
        db_detail::bind_text(insert, 5, enforcement_mode);
        insert.exec();
        transaction.commit();
        return true;
    } catch (const std::exception &e) {
        diag_line(QStringLiteral("Error logging restriction event: ") + error_text(e));
        note_failure(e);
        return false;
    }
}

std::vector<RestrictionEvent> Database::get_recent_restriction_events(int limit) const
{
    Connection conn = get_connection();
    try {
        SQLite::Statement query(conn,
            "SELECT timestamp, app_name, action_type, reason, enforcement_mode "
            "FROM restriction_events ORDER BY timestamp DESC LIMIT ?");
        query.bind(1, limit);
        std::vector<RestrictionEvent> events;
        while (query.executeStep()) {
            events.push_back({ db_detail::column_text(query.getColumn(0)), db_detail::column_text(query.getColumn(1)),
                db_detail::column_text(query.getColumn(2)), text_or_empty(query.getColumn(3)),
                text_or_empty(query.getColumn(4)) });
        }
        return events;
    } catch (const std::exception &e) {
        diag_line(QStringLiteral("Error loading restriction events: ") + error_text(e));
        return {};
    }
}

bool Database::set_app_category_override(const QString &app_name, const QString &category) const
{
    // "chrome" and "Google Chrome" address the same row.
    const QString display_name = AppIdentity::friendly_name(app_name);
    if (category.isEmpty())
        return false;
    Connection conn = get_connection();
    try {
        SQLite::Transaction transaction(conn, SQLite::TransactionBehavior::IMMEDIATE);
        SQLite::Statement upsert(conn,
            "INSERT INTO app_category_overrides (app_name, category, updated_at) VALUES (?, ?, ?) "
            "ON CONFLICT(app_name) DO UPDATE SET category = excluded.category, "
            "updated_at = excluded.updated_at");
        db_detail::bind_text(upsert, 1, display_name);
        db_detail::bind_text(upsert, 2, category);
        upsert.bind(3, _local_timestamp_str().toStdString());
        upsert.exec();
        transaction.commit();
        return true;
    } catch (const std::exception &e) {
        diag_line(QStringLiteral("Error saving category override: ") + error_text(e));
        note_failure(e);
        return false;
    }
}

QMap<QString, QString> Database::get_app_category_overrides() const
{
    Connection conn = get_connection();
    try {
        SQLite::Statement query(conn, "SELECT app_name, category FROM app_category_overrides");
        QMap<QString, QString> overrides;
        while (query.executeStep())
            overrides.insert(db_detail::column_text(query.getColumn(0)), db_detail::column_text(query.getColumn(1)));
        return overrides;
    } catch (const std::exception &e) {
        diag_line(QStringLiteral("Error loading category overrides: ") + error_text(e));
        return {};
    }
}

} // namespace norvellix
