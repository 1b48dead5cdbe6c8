#include "core/database/database.h"

#include "base/diag.h"
#include "base/numbers.h"
#include "core/database/database_detail.h"
#include "core/database/settings_keys.h"

#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>

#include <cmath>

namespace norvellix {

using namespace db_detail;

namespace {

QString empty_text()
{
    return QString(QLatin1String(""));
}

void bind_optional(SQLite::Statement &statement, int index, const std::optional<double> &value)
{
    if (value)
        statement.bind(index, *value);
    else
        statement.bind(index);
}

std::optional<double> optional_double(const SQLite::Column &column)
{
    if (column.isNull())
        return std::nullopt;
    return column.getDouble();
}

bool sample_is_empty(const SystemStatsSample &s)
{
    return s.timestamp.isNull() && !s.cpu_percent && s.cpu_percent_per_core.empty() && !s.memory_percent
        && !s.memory_available_gb && !s.disk_io && !s.network_io && !s.process_count;
}

// "-N hours" for SQLite's datetime('now', ?).
QString hours_modifier(double hours)
{
    const QString amount = (std::trunc(hours) == hours && std::fabs(hours) < 1e15)
        ? QString::number(static_cast<qint64>(hours))
        : repr_text(hours);
    return QStringLiteral("-") + amount + QStringLiteral(" hours");
}

const char *const kInsertUsage = "INSERT INTO app_usage (timestamp, app_name, window_title, duration, is_idle, "
                                 "is_buffered) VALUES (?, ?, ?, ?, ?, ?)";
const char *const kUpdateUsage = "UPDATE app_usage SET timestamp = ?, app_name = ?, window_title = ?, duration = ?, "
                                 "is_idle = ?, is_buffered = ? WHERE id = ?";
const char *const kInsertSample = "INSERT INTO system_stats (timestamp, cpu_percent, memory_percent, "
                                  "memory_available_gb, disk_read_mb, disk_write_mb, network_sent_mb, "
                                  "network_received_mb, process_count) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)";

} // namespace

// ---- Usage writes ----

bool Database::log_app_usage(const QString &app_name, const std::optional<QString> &window_title, std::int64_t duration,
    bool is_idle, bool is_buffered, const std::optional<QString> &timestamp) const
{
    return save_app_usage(
        std::nullopt, app_name, window_title, duration, is_idle, is_buffered, timestamp, UsageWrite::Final)
        .has_value();
}

std::optional<std::int64_t> Database::save_app_usage(const std::optional<std::int64_t> &row_id, const QString &app_name,
    const std::optional<QString> &window_title, std::int64_t duration, bool is_idle, bool is_buffered,
    const std::optional<QString> &timestamp, UsageWrite kind) const
{
    // The columns were completed at start-up; the write reads its setting on the same connection.
    Connection conn = get_connection();
    try {
        QString title = (window_title && !window_title->isEmpty()) ? *window_title : empty_text();
        const settings::SettingKey &redact = settings::privacy_redact_window_titles;
        if (settings::is_on(db_detail::read_setting(conn, redact.key(), redact.fallback())))
            title = empty_text();
        const QString stamp = (timestamp && !timestamp->isNull()) ? *timestamp : _local_timestamp_str();

        // The row's six columns, in the same order in the update and the insert.
        const auto bind_row = [&](SQLite::Statement &statement) {
            bind_text(statement, 1, stamp);
            bind_text(statement, 2, app_name);
            bind_text(statement, 3, title);
            statement.bind(4, static_cast<int64_t>(duration));
            statement.bind(5, is_idle ? 1 : 0);
            statement.bind(6, is_buffered ? 1 : 0);
        };
        SQLite::Transaction transaction(conn, SQLite::TransactionBehavior::IMMEDIATE);
        std::optional<std::int64_t> id;
        if (row_id) {
            // In place, so the triggers move the daily totals from the old figures to the new.
            ReusedStatement update(conn, kUpdateUsage);
            bind_row(*update);
            update->bind(7, static_cast<int64_t>(*row_id));
            if (update->exec() > 0)
                id = row_id;
        }
        // A row removed meanwhile (usage data deleted) is written anew.
        if (!id) {
            ReusedStatement insert(conn, kInsertUsage);
            bind_row(*insert);
            insert->exec();
            id = conn.getLastInsertRowid();
        }
        transaction.commit();
        if (kind == UsageWrite::Final && duration > 30)
            diag_line(QStringLiteral("Logged %1 for %2s").arg(app_name).arg(duration));
        return id;
    } catch (const std::exception &e) {
        diag_line(QStringLiteral("FAILED to log app usage: ") + error_text(e));
        note_failure(e);
        log_error(QStringLiteral("db_log_error"), error_text(e),
            QStringLiteral("App: %1, Duration: %2s").arg(app_name).arg(duration));
        return std::nullopt;
    }
}

bool Database::log_app_usage_batch(const std::vector<UsageSessionRecord> &app_sessions) const
{
    if (app_sessions.empty())
        return true;
    Connection conn = get_connection();
    try {
        for (std::size_t i = 0; i < app_sessions.size(); ++i) {
            if (!app_sessions[i].app_name)
                throw std::invalid_argument("record " + std::to_string(i) + " has no app_name");
            if (!app_sessions[i].duration)
                throw std::invalid_argument("record " + std::to_string(i) + " has no duration");
        }
        const QString now = _local_timestamp_str();

        SQLite::Transaction transaction(conn, SQLite::TransactionBehavior::IMMEDIATE);
        SQLite::Statement insert(conn, kInsertUsage);
        for (const UsageSessionRecord &record : app_sessions) {
            const bool stamped = record.timestamp && !record.timestamp->isNull();
            bind_text(insert, 1, stamped ? *record.timestamp : now);
            bind_text(insert, 2, *record.app_name);
            bind_text(insert, 3, record.window_title ? *record.window_title : empty_text());
            insert.bind(4, static_cast<int64_t>(*record.duration));
            insert.bind(5, record.is_idle ? 1 : 0);
            insert.bind(6, 1);
            insert.exec();
            insert.reset();
        }
        transaction.commit();
        diag_line(QStringLiteral("Flushed %1 buffered records to database").arg(app_sessions.size()));
        return true;
    } catch (const std::exception &e) {
        diag_line(QStringLiteral("FAILED to log batch app usage: ") + error_text(e));
        note_failure(e);
        return false;
    }
}

// ---- Load samples and error records ----

void Database::log_system_stats(const std::optional<SystemStatsSample> &stats_data) const
{
    if (!stats_data || sample_is_empty(*stats_data))
        return;
    const SystemStatsSample &s = *stats_data;
    Connection conn = get_connection();
    try {
        SQLite::Transaction transaction(conn, SQLite::TransactionBehavior::IMMEDIATE);
        ReusedStatement insert(conn, kInsertSample);
        bind_text(*insert, 1, s.timestamp);
        bind_optional(*insert, 2, s.cpu_percent);
        bind_optional(*insert, 3, s.memory_percent);
        bind_optional(*insert, 4, s.memory_available_gb);
        bind_optional(*insert, 5, s.disk_io ? std::optional<double>(s.disk_io->read_mb) : std::nullopt);
        bind_optional(*insert, 6, s.disk_io ? std::optional<double>(s.disk_io->write_mb) : std::nullopt);
        bind_optional(*insert, 7, s.network_io ? std::optional<double>(s.network_io->sent_mb) : std::nullopt);
        bind_optional(*insert, 8, s.network_io ? std::optional<double>(s.network_io->received_mb) : std::nullopt);
        if (s.process_count)
            insert->bind(9, static_cast<int64_t>(*s.process_count));
        else
            insert->bind(9);
        insert->exec();
        transaction.commit();
    } catch (const std::exception &e) {
        diag_line(QStringLiteral("Failed to log system stats: ") + error_text(e));
        note_failure(e);
    }
}

void Database::log_error(
    const QString &error_type, const QString &error_message, const QString &context, bool recovered) const
{
    Connection conn = get_connection();
    try {
        if (!error_logs_complete_.load(std::memory_order_relaxed)) {
            _add_column_if_missing(
                QStringLiteral("error_logs"), QStringLiteral("recovered"), QStringLiteral("INTEGER DEFAULT 0"), &conn);
        }
        SQLite::Transaction transaction(conn, SQLite::TransactionBehavior::IMMEDIATE);
        SQLite::Statement insert(
            conn, "INSERT INTO error_logs (error_type, error_message, context, recovered) VALUES (?, ?, ?, ?)");
        bind_text(insert, 1, error_type);
        bind_text(insert, 2, error_message);
        bind_text(insert, 3, context);
        insert.bind(4, recovered ? 1 : 0);
        insert.exec();
        transaction.commit();
        error_logs_complete_.store(true, std::memory_order_relaxed);
    } catch (const std::exception &e) {
        diag_line(QStringLiteral("FAILED to log error: ") + error_text(e));
        note_failure(e);
    }
}

ErrorSummary Database::get_error_summary(double hours) const
{
    Connection conn = get_connection();
    try {
        // Error records carry SQLite's UTC stamp, so the window is taken in UTC as well.
        SQLite::Statement query(conn,
            "SELECT error_type, COUNT(*), SUM(CASE WHEN recovered = 1 THEN 1 ELSE 0 END) "
            "FROM error_logs WHERE timestamp >= datetime('now', ?) GROUP BY error_type");
        query.bind(1, hours_modifier(hours).toStdString());
        ErrorSummary summary;
        while (query.executeStep()) {
            ErrorSummaryEntry entry;
            entry.total = query.getColumn(1).getInt64();
            entry.recovered = query.getColumn(2).getInt64();
            entry.recovery_rate = entry.total > 0
                ? static_cast<double>(entry.recovered) / static_cast<double>(entry.total) * 100.0
                : 0.0;
            summary.insert(column_text(query.getColumn(0)), entry);
        }
        return summary;
    } catch (const std::exception &e) {
        diag_line(QStringLiteral("Error getting error summary: ") + error_text(e));
        return {};
    }
}

std::optional<StoredStatsSummary> Database::get_system_stats_summary(int hours) const
{
    Connection conn = get_connection();
    try {
        SQLite::Statement query(conn,
            "SELECT AVG(cpu_percent), MAX(cpu_percent), AVG(memory_percent), "
            "MAX(memory_percent), AVG(process_count), COUNT(*) "
            "FROM system_stats WHERE timestamp >= ?");
        query.bind(1, _datetime_str_hours_ago(hours).toStdString());
        StoredStatsSummary summary;
        if (query.executeStep()) {
            // getDouble() of NULL is 0.
            summary.avg_cpu = query.getColumn(0).getDouble();
            summary.max_cpu = query.getColumn(1).getDouble();
            summary.avg_memory = query.getColumn(2).getDouble();
            summary.max_memory = query.getColumn(3).getDouble();
            summary.avg_processes = query.getColumn(4).getDouble();
            summary.sample_count = query.getColumn(5).getInt64();
        }
        return summary;
    } catch (const std::exception &e) {
        diag_line(QStringLiteral("Error getting system stats: ") + error_text(e));
        return std::nullopt;
    }
}

std::vector<ResourceTrendRow> Database::get_resource_usage_trend(int days) const
{
    Connection conn = get_connection();
    try {
        const QString start = _datetime_str_days_ago(days).left(10);
        SQLite::Statement query(conn,
            "SELECT date(timestamp), AVG(cpu_percent), AVG(memory_percent), "
            "MAX(cpu_percent) FROM system_stats WHERE timestamp >= ? "
            "GROUP BY date(timestamp) ORDER BY date(timestamp)");
        query.bind(1, start.toStdString());
        std::vector<ResourceTrendRow> rows;
        while (query.executeStep()) {
            rows.push_back({ column_text(query.getColumn(0)), optional_double(query.getColumn(1)),
                optional_double(query.getColumn(2)), optional_double(query.getColumn(3)) });
        }
        return rows;
    } catch (const std::exception &e) {
        diag_line(QStringLiteral("Error getting resource trend: ") + error_text(e));
        return {};
    }
}

// ---- Retention and info ----

std::int64_t Database::cleanup_old_data(int days_to_keep, const std::atomic<bool> *stop) const
{
    Connection conn = get_connection();
    try {
        struct Pass {
            const char *sql; // ?1 the limit, ?2 the batch size
            std::string limit;
            bool counted;
        };
        // Oldest first: usage through its timestamp index; load samples and error records are
        // only ever appended, so their row order is their time order. Error records are stamped
        // in UTC by SQLite.
        const Pass passes[] = {
            { "DELETE FROM app_usage WHERE id IN (SELECT id FROM app_usage WHERE timestamp < ?1 "
              "ORDER BY timestamp LIMIT ?2)",
                _datetime_str_days_ago(days_to_keep).toStdString(), true },
            { "DELETE FROM system_stats WHERE rowid IN (SELECT rowid FROM system_stats WHERE timestamp < ?1 "
              "ORDER BY rowid LIMIT ?2)",
                _datetime_str_days_ago(7).toStdString(), false },
            { "DELETE FROM error_logs WHERE rowid IN (SELECT rowid FROM error_logs "
              "WHERE timestamp < datetime('now', ?1) ORDER BY rowid LIMIT ?2)",
                "-14 days", false },
        };
        // Each batch is a short transaction of its own: the monitor's writes wait for one batch
        // at most, a stop is seen between batches, and the write-ahead log is checkpointed as it
        // goes instead of holding the whole clean-up.
        std::int64_t removed = 0;
        bool stopped = false;
        for (const Pass &pass : passes) {
            SQLite::Statement batch(conn, pass.sql);
            batch.bind(1, pass.limit);
            batch.bind(2, kCleanupBatchRows);
            for (;;) {
                if (stop && stop->load()) {
                    stopped = true;
                    break;
                }
                SQLite::Transaction transaction(conn, SQLite::TransactionBehavior::IMMEDIATE);
                const int changed = batch.exec();
                transaction.commit();
                batch.reset();
                if (pass.counted)
                    removed += changed;
                if (changed < kCleanupBatchRows)
                    break;
            }
            if (stopped)
                break;
        }
        if (stopped)
            diag_line(QStringLiteral("Clean-up stopped after %1 old records").arg(removed));
        else
            diag_line(QStringLiteral("Cleaned up %1 old records").arg(removed));
        return removed;
    } catch (const std::exception &e) {
        diag_line(QStringLiteral("Error cleaning up old data: ") + error_text(e));
        note_failure(e);
        return 0;
    }
}

std::optional<DatabaseInfo> Database::get_database_info() const
{
    Connection conn = get_connection();
    try {
        const auto count = [&conn](const char *sql) {
            SQLite::Statement query(conn, sql);
            query.executeStep();
            return query.getColumn(0).getInt64();
        };
        DatabaseInfo info;
        info.app_usage_count = count("SELECT COUNT(*) FROM app_usage");
        info.system_stats_count = count("SELECT COUNT(*) FROM system_stats");
        info.error_logs_count = count("SELECT COUNT(*) FROM error_logs");
        info.focus_sessions_count = count("SELECT COUNT(*) FROM focus_sessions");
        info.size_bytes = count("SELECT page_count * page_size FROM pragma_page_count(), pragma_page_size()");
        SQLite::Statement oldest(conn, "SELECT MIN(timestamp) FROM app_usage");
        if (oldest.executeStep())
            info.oldest_record = optional_text(oldest.getColumn(0));
        return info;
    } catch (const std::exception &e) {
        diag_line(QStringLiteral("Error getting database info: ") + error_text(e));
        return std::nullopt;
    }
}

} // namespace norvellix
