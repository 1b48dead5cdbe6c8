#include "core/database/database.h"

#include "base/diag.h"
#include "base/json_text.h"
#include "core/database/database_detail.h"
#include "core/database/settings_keys.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <SQLiteCpp/Exception.h>
#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>
#include <sqlite3.h>

#include <array>
#include <cmath>
#include <cstdio>

namespace norvellix {

namespace {

// Moves a local broken-down time by `seconds` on the wall clock, as if no zone changes existed.
std::tm shift_naive(const std::tm &local, long long seconds)
{
    std::tm fields = local;
    const std::time_t naive = timegm(&fields) + static_cast<std::time_t>(seconds);
    std::tm out {};
    gmtime_r(&naive, &out);
    return out;
}

long long whole(double value)
{
    return static_cast<long long>(std::trunc(value));
}

// SQLite only ever opens the file afterwards; creating it first is the one way to choose its mode.
// Its -wal and -shm files take the same mode from it.
void create_private_file(const QString &path)
{
    if (QFileInfo::exists(path) || path.isEmpty() || path.startsWith(QLatin1Char(':')))
        return;
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly, QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        file.close();
}

bool reports_damage(const std::exception &error)
{
    const auto *sqlite_error = dynamic_cast<const SQLite::Exception *>(&error);
    if (!sqlite_error)
        return false;
    const int code = sqlite_error->getErrorCode() & 0xff;
    return code == SQLITE_CORRUPT || code == SQLITE_NOTADB;
}

// The database file and SQLite's companions beside it, in that order.
std::array<QString, 4> database_files(const QString &path)
{
    return { path, path + QStringLiteral("-wal"), path + QStringLiteral("-shm"), path + QStringLiteral("-journal") };
}

// After a failed start, removes what the start itself created: all of it when the database file
// is new (nothing of the user's is in it), else only a new -shm beside no new -wal (the index
// SQLite rebuilds; a -wal may hold committed pages and is kept).
void remove_created_files(const QString &path, const std::array<bool, 4> &existed)
{
    if (path.isEmpty() || path.startsWith(QLatin1Char(':')))
        return;
    const std::array<QString, 4> files = database_files(path);
    const bool new_database = !existed[0];
    for (std::size_t i = files.size(); i-- > 0;) {
        if (existed[i] || !QFileInfo::exists(files[i]))
            continue;
        const bool wal_left = i == 2 && !existed[1] && QFileInfo::exists(files[1]);
        if (new_database || (i == 2 && !wal_left))
            QFile::remove(files[i]);
    }
}

} // namespace

namespace db_detail {

QString column_text(const SQLite::Column &column)
{
    if (column.isNull())
        return QString();
    QString text = QString::fromUtf8(column.getText(), column.getBytes());
    if (text.isNull())
        text = QString(QLatin1String("")); // SQLite's empty text is not null
    return text;
}

std::optional<QString> optional_text(const SQLite::Column &column)
{
    if (column.isNull())
        return std::nullopt;
    return column_text(column);
}

const char *const kSettingSql = "SELECT value FROM settings WHERE key = ?";

std::optional<QString> read_setting(Connection &conn, const QString &key, const std::optional<QString> &default_value)
{
    try {
        ReusedStatement query(conn, kSettingSql);
        query->bind(1, key.toStdString());
        if (query->executeStep())
            return optional_text(query->getColumn(0));
        return default_value;
    } catch (const std::exception &e) {
        diag_line(QStringLiteral("Error getting setting ") + key + QStringLiteral(": ") + error_text(e));
        return default_value;
    }
}

void bind_text(SQLite::Statement &statement, int index, const QString &text)
{
    if (text.isNull())
        statement.bind(index);
    else
        statement.bind(index, text.toStdString());
}

const std::vector<TableSchema> &table_schemas()
{
    static const std::vector<TableSchema> tables {
        { "app_usage", true,
            { { "id", "INTEGER PRIMARY KEY AUTOINCREMENT" }, { "timestamp", "DATETIME DEFAULT CURRENT_TIMESTAMP" },
                { "app_name", "TEXT NOT NULL" }, { "window_title", "TEXT" }, { "duration", "INTEGER NOT NULL" },
                { "is_idle", "INTEGER DEFAULT 0" }, { "is_buffered", "INTEGER DEFAULT 0" } } },
        { "system_stats", false,
            { { "id", "INTEGER PRIMARY KEY AUTOINCREMENT" }, { "timestamp", "DATETIME DEFAULT CURRENT_TIMESTAMP" },
                { "cpu_percent", "REAL" }, { "memory_percent", "REAL" }, { "memory_available_gb", "REAL" },
                { "disk_read_mb", "REAL" }, { "disk_write_mb", "REAL" }, { "network_sent_mb", "REAL" },
                { "network_received_mb", "REAL" }, { "process_count", "INTEGER" } } },
        { "error_logs", true,
            { { "id", "INTEGER PRIMARY KEY AUTOINCREMENT" }, { "timestamp", "DATETIME DEFAULT CURRENT_TIMESTAMP" },
                { "error_type", "TEXT" }, { "error_message", "TEXT" }, { "context", "TEXT" },
                { "recovered", "INTEGER DEFAULT 0" } } },
        { "activity_sessions", true,
            { { "id", "INTEGER PRIMARY KEY AUTOINCREMENT" }, { "app_name", "TEXT" },
                { "start_time", "DATETIME NOT NULL" }, { "end_time", "DATETIME" }, { "duration", "INTEGER" },
                { "total_duration", "INTEGER" }, { "idle_time", "INTEGER DEFAULT 0" } } },
        { "app_restrictions", true,
            { { "id", "INTEGER PRIMARY KEY AUTOINCREMENT" }, { "app_name", "TEXT NOT NULL UNIQUE" },
                { "is_blocked", "INTEGER DEFAULT 0" }, { "daily_limit", "INTEGER DEFAULT 0" }, { "category", "TEXT" },
                { "schedule_start", "TIME" }, { "schedule_end", "TIME" } } },
        { "restriction_events", true,
            { { "id", "INTEGER PRIMARY KEY AUTOINCREMENT" }, { "timestamp", "DATETIME DEFAULT CURRENT_TIMESTAMP" },
                { "app_name", "TEXT NOT NULL" }, { "action_type", "TEXT NOT NULL" }, { "reason", "TEXT" },
                { "enforcement_mode", "TEXT" } } },
        { "app_category_overrides", true,
            { { "app_name", "TEXT PRIMARY KEY" }, { "category", "TEXT NOT NULL" },
                { "updated_at", "DATETIME DEFAULT CURRENT_TIMESTAMP" } } },
        { "focus_sessions", true,
            { { "id", "INTEGER PRIMARY KEY AUTOINCREMENT" }, { "start_time", "DATETIME NOT NULL" },
                { "end_time", "DATETIME" }, { "duration", "INTEGER" }, { "apps_blocked", "TEXT" },
                { "completed", "INTEGER DEFAULT 0" }, { "session_goal", "TEXT" }, { "session_notes", "TEXT" },
                { "reflection", "TEXT" }, { "session_mode", "TEXT" } } },
        { "settings", false, { { "key", "TEXT PRIMARY KEY" }, { "value", "TEXT" } } },
    };
    return tables;
}

std::string create_table_sql(const TableSchema &table)
{
    std::string sql = "CREATE TABLE IF NOT EXISTS ";
    sql += table.name;
    sql += " (";
    for (std::size_t i = 0; i < table.columns.size(); ++i) {
        if (i > 0)
            sql += ", ";
        sql += table.columns[i].name;
        sql += ' ';
        sql += table.columns[i].declaration;
    }
    sql += ')';
    return sql;
}

} // namespace db_detail

using namespace db_detail;

namespace {

const ColumnSchema *expected_column(const QString &table_name, const QString &column_name, TableSchema const **table)
{
    for (const TableSchema &candidate : table_schemas()) {
        if (!candidate.completed || table_name != QLatin1String(candidate.name))
            continue;
        for (const ColumnSchema &column : candidate.columns) {
            if (column_name == QLatin1String(column.name)) {
                *table = &candidate;
                return &column;
            }
        }
    }
    return nullptr;
}

QStringList present_columns(Connection &conn, const char *table_name)
{
    QStringList names;
    SQLite::Statement query(conn, "SELECT name FROM pragma_table_info(?)");
    query.bind(1, table_name);
    while (query.executeStep())
        names.append(column_text(query.getColumn(0)));
    return names;
}

std::string add_column_sql(const TableSchema &table, const ColumnSchema &column)
{
    return std::string("ALTER TABLE ") + table.name + " ADD COLUMN " + column.name + " " + column.declaration;
}

} // namespace

Database::Database(const QString &path, Clock &clock, DailyTotals daily_totals)
    : db_path(path)
    , clock_(clock)
    , keeper_(std::make_shared<ConnectionKeeper>())
{
    std::array<bool, 4> existed {};
    const std::array<QString, 4> files = database_files(path);
    for (std::size_t i = 0; i < files.size(); ++i)
        existed[i] = QFileInfo::exists(files[i]);
    try {
        init_database();
        _ensure_all_columns_exist();
        _migrate_legacy_utc_app_usage_timestamps();
        daily_totals_ = daily_totals == DailyTotals::Use && _ensure_daily_totals();
        if (damage_seen_.load())
            throw DatabaseError("the database file is damaged: " + damage_text_.toStdString());
    } catch (...) {
        keeper_->close_all();
        remove_created_files(path, existed);
        throw;
    }
}

Database::~Database()
{
    keeper_->close_all();
}

void Database::set_damage_listener(std::function<void(const QString &path)> listener)
{
    std::lock_guard<std::mutex> lock(damage_mutex_);
    damage_listener_ = std::move(listener);
    // Damage found before anyone listened is told to the first listener.
    if (damage_listener_ && damage_seen_.load() && !damage_told_) {
        damage_told_ = true;
        damage_listener_(db_path);
    }
}

void Database::note_failure(const std::exception &error) const
{
    if (!reports_damage(error))
        return;
    std::lock_guard<std::mutex> lock(damage_mutex_);
    if (damage_seen_.load())
        return;
    // The next call on this thread opens the file afresh, as before the damage was met.
    keeper_->drop();
    damage_seen_.store(true);
    damage_text_ = error_text(error);
    diag_line(QStringLiteral("Database file is damaged (left untouched): ") + QDir::toNativeSeparators(db_path)
        + QStringLiteral(": ") + damage_text_);
    if (damage_listener_) {
        damage_told_ = true;
        damage_listener_(db_path);
    }
}

std::shared_ptr<OpenConnection> Database::open_connection() const
{
    try {
        create_private_file(db_path);
        // Taken before the open: a file replaced in between is noticed by the next call.
        const std::optional<FileIdentity> file = file_identity(db_path);
        // One thread uses a connection at a time, so SQLite's own locking of each call is left out.
        auto open = std::make_shared<OpenConnection>(
            db_path.toStdString(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE | SQLite::OPEN_NOMUTEX, 30000);
        open->db.exec("PRAGMA busy_timeout = 30000");
        open->db.exec("PRAGMA foreign_keys = ON");
        open->file = file;
        return open;
    } catch (const std::exception &e) {
        throw DatabaseError(e.what());
    }
}

Connection Database::get_connection() const
{
    if (std::shared_ptr<OpenConnection> kept = keeper_->find()) {
        // Only the keeper and `kept` hold it: a transaction still open is one a failure left.
        const bool left_open = kept.use_count() == 2 && sqlite3_get_autocommit(kept->db.getHandle()) == 0;
        const bool same_file = kept->file && kept->file == file_identity(db_path);
        if (!left_open && same_file)
            return Connection(std::move(kept));
        kept.reset();
        // The file was removed or replaced: every thread's connection to the old one goes first,
        // so that the last of them folds the old log into the old file and removes it before the
        // path is opened again.
        if (same_file)
            keeper_->drop();
        else
            keeper_->close_all();
    }
    std::shared_ptr<OpenConnection> open = open_connection();
    // Shared with the keeper: a connection replaced while a caller still uses it closes when
    // that caller is done. A path that names no file (SQLite's special names) is never kept.
    if (open->file)
        keeper_->keep(open);
    return Connection(std::move(open));
}

void Database::init_database() const
{
    try {
        {
            // A connection of its own: synchronous = NORMAL stays with the start-up steps.
            Connection conn(open_connection());
            conn.exec("PRAGMA journal_mode = WAL");
            conn.exec("PRAGMA synchronous = NORMAL");
            for (const TableSchema &table : table_schemas())
                conn.exec(create_table_sql(table));
            // Every range statistic on usage reads through this index.
            conn.exec("CREATE INDEX IF NOT EXISTS idx_app_usage_timestamp ON app_usage(timestamp)");

            SQLite::Transaction transaction(conn, SQLite::TransactionBehavior::IMMEDIATE);
            SQLite::Statement insert(conn, "INSERT OR IGNORE INTO settings (key, value) VALUES (?, ?)");
            for (const settings::SettingKey *setting : settings::default_settings) {
                insert.bind(1, setting->name);
                insert.bind(2, setting->seeded);
                insert.exec();
                insert.reset();
            }
            transaction.commit();
        }
        diag_line(QStringLiteral("Database initialized at: ") + QFileInfo(db_path).absoluteFilePath());
    } catch (const DatabaseError &) {
        throw;
    } catch (const std::exception &e) {
        note_failure(e);
        throw DatabaseError(e.what());
    }
}

void Database::_ensure_all_columns_exist() const
{
    Connection conn = get_connection();
    try {
        for (const TableSchema &table : table_schemas()) {
            if (!table.completed)
                continue;
            SQLite::Statement lookup(conn, "SELECT name FROM sqlite_master WHERE type = 'table' AND name = ?");
            lookup.bind(1, table.name);
            if (!lookup.executeStep()) {
                diag_line(QStringLiteral("Table '%1' doesn't exist yet").arg(QLatin1String(table.name)));
                continue;
            }
            const QStringList present = present_columns(conn, table.name);
            for (const ColumnSchema &column : table.columns) {
                if (present.contains(QLatin1String(column.name)))
                    continue;
                const QString table_name = QLatin1String(table.name);
                const QString column_name = QLatin1String(column.name);
                diag_line(QStringLiteral("Adding missing column '%1' to table '%2'").arg(column_name, table_name));
                try {
                    // Outside a transaction the ALTER takes effect at once.
                    conn.exec(add_column_sql(table, column));
                    diag_line(QStringLiteral("Added column '%1' to '%2'").arg(column_name, table_name));
                } catch (const std::exception &e) {
                    diag_line(QStringLiteral("Failed to add column '%1' to '%2': ").arg(column_name, table_name)
                        + error_text(e));
                }
            }
        }
    } catch (const std::exception &e) {
        diag_line(QStringLiteral("Error ensuring columns exist: ") + error_text(e));
        note_failure(e);
    }
}

bool Database::_add_column_if_missing(
    const QString &table_name, const QString &column_name, const QString &column_type, Connection *conn) const
{
    std::optional<Connection> own;
    if (!conn) {
        own.emplace(get_connection());
        conn = &*own;
    }
    try {
        // Names reach SQL only from the fixed schema, never from the arguments.
        const TableSchema *table = nullptr;
        const ColumnSchema *column = expected_column(table_name, column_name, &table);
        if (!column || column_type != QLatin1String(column->declaration))
            throw std::invalid_argument("not an expected column of the schema");
        if (present_columns(*conn, table->name).contains(column_name))
            return false;
        diag_line(QStringLiteral("Adding column '%1' to '%2'").arg(column_name, table_name));
        conn->exec(add_column_sql(*table, *column));
        diag_line(QStringLiteral("Column '%1' added to '%2'").arg(column_name, table_name));
        return true;
    } catch (const std::exception &e) {
        diag_line(QStringLiteral("Failed to add column '%1' to '%2': ").arg(column_name, table_name) + error_text(e));
        return false;
    }
}

void Database::_migrate_legacy_utc_app_usage_timestamps() const
{
    const settings::SettingKey &flag = settings::app_usage_timestamps_localized_v1;
    const std::optional<QString> done = get_setting(flag.key(), flag.fallback());
    if (done == QStringLiteral("true"))
        return;
    const int offset = _local_utc_offset_minutes();
    if (offset == 0) {
        set_setting(flag.key(), QStringLiteral("true"));
        return;
    }

    Connection conn = get_connection();
    try {
        std::int64_t count = 0;
        {
            // The count, the shift and the flag commit together, so rows are never shifted twice.
            SQLite::Transaction transaction(conn, SQLite::TransactionBehavior::IMMEDIATE);
            SQLite::Statement recheck(conn, "SELECT value FROM settings WHERE key = ?");
            recheck.bind(1, flag.name);
            if (recheck.executeStep() && column_text(recheck.getColumn(0)) == QStringLiteral("true"))
                return; // another start converted meanwhile
            recheck.reset();

            const char *legacy = " WHERE length(timestamp) = 19 AND instr(timestamp, '.') = 0";
            SQLite::Statement counter(conn, std::string("SELECT COUNT(*) FROM app_usage") + legacy);
            counter.executeStep();
            count = counter.getColumn(0).getInt64();
            if (count > 0) {
                char modifier[32];
                std::snprintf(modifier, sizeof modifier, "%+d minutes", offset);
                SQLite::Statement update(
                    conn, std::string("UPDATE app_usage SET timestamp = datetime(timestamp, ?)") + legacy);
                update.bind(1, modifier);
                update.exec();
            }
            SQLite::Statement mark(conn,
                "INSERT INTO settings (key, value) VALUES (?, 'true') "
                "ON CONFLICT(key) DO UPDATE SET value = excluded.value");
            mark.bind(1, flag.name);
            mark.exec();
            transaction.commit();
        }
        if (count > 0)
            diag_line(QStringLiteral("Localized %1 legacy app_usage timestamps by %2 minutes").arg(count).arg(offset));
    } catch (const std::exception &e) {
        diag_line(QStringLiteral("Failed to localize legacy app_usage timestamps: ") + error_text(e));
        note_failure(e);
    }
}

// ---- Settings store ----

std::optional<QString> Database::get_setting(const QString &key, const std::optional<QString> &default_value) const
{
    Connection conn = get_connection();
    return db_detail::read_setting(conn, key, default_value);
}

std::optional<QString> Database::read_setting(const QString &key) const
{
    Connection conn = get_connection();
    try {
        ReusedStatement query(conn, kSettingSql);
        query->bind(1, key.toStdString());
        if (query->executeStep())
            return optional_text(query->getColumn(0));
        return std::nullopt;
    } catch (const std::exception &e) {
        throw DatabaseError(
            (QStringLiteral("Error reading setting ") + key + QStringLiteral(": ") + error_text(e)).toStdString());
    }
}

QMap<QString, std::optional<QString>> Database::get_settings(const QStringList &keys) const
{
    QMap<QString, std::optional<QString>> values;
    if (keys.isEmpty())
        return values;
    Connection conn = get_connection();
    try {
        std::string sql = "SELECT key, value FROM settings WHERE key IN (?";
        for (qsizetype i = 1; i < keys.size(); ++i)
            sql += ", ?";
        SQLite::Statement query(conn, sql + ")");
        for (qsizetype i = 0; i < keys.size(); ++i)
            query.bind(static_cast<int>(i) + 1, keys[i].toStdString());
        while (query.executeStep())
            values.insert(column_text(query.getColumn(0)), optional_text(query.getColumn(1)));
        return values;
    } catch (const std::exception &e) {
        throw DatabaseError(e.what());
    }
}

bool Database::set_setting(const QString &key, const QString &value) const
{
    Connection conn = get_connection();
    try {
        SQLite::Transaction transaction(conn, SQLite::TransactionBehavior::IMMEDIATE);
        SQLite::Statement upsert(conn,
            "INSERT INTO settings (key, value) VALUES (?, ?) "
            "ON CONFLICT(key) DO UPDATE SET value = excluded.value");
        upsert.bind(1, key.toStdString());
        upsert.bind(2, value.toStdString());
        upsert.exec();
        transaction.commit();
        return true;
    } catch (const std::exception &e) {
        diag_line(QStringLiteral("Error saving setting ") + key + QStringLiteral(": ") + error_text(e));
        note_failure(e);
        return false;
    }
}

bool Database::set_active_focus_session(const std::optional<nlohmann::ordered_json> &session_state) const
{
    const QString key = settings::active_focus_session.key();
    if (!session_state || session_state->is_null() || session_state->empty())
        return set_setting(key, QString(QLatin1String("")));
    return set_setting(key, json_text(*session_state));
}

nlohmann::ordered_json Database::get_active_focus_session() const
{
    const std::optional<QString> text = get_setting(settings::active_focus_session.key(), QString(QLatin1String("")));
    if (!text || text->isEmpty())
        return nlohmann::ordered_json::object();
    JsonRead read = read_json_text(text->toStdString());
    if (read.over_limits())
        diag_line(over_limits_line(settings::active_focus_session.key(), read.failure));
    if (!read.value.is_object())
        return nlohmann::ordered_json::object();
    return std::move(read.value);
}

// ---- Time texts ----

QString Database::_date_str() const
{
    return clock_.date_text();
}

QString Database::_date_str(const QString &date)
{
    return date;
}

QString Database::_date_str(const QDate &date)
{
    std::tm fields {};
    fields.tm_year = date.year() - 1900;
    fields.tm_mon = date.month() - 1;
    fields.tm_mday = date.day();
    return format_tm(fields, kDateFormat);
}

QString Database::_date_str(WallTime date)
{
    return format_local(date, kDateFormat);
}

QString Database::_date_str(const std::tm &date)
{
    return format_tm(date, kDateFormat);
}

QString Database::_datetime_str_hours_ago(double hours) const
{
    return format_tm(shift_naive(clock_.local_now(), -whole(hours) * 3600), kDateTimeFormat);
}

QString Database::_datetime_str_days_ago(double days) const
{
    return format_tm(shift_naive(clock_.local_now(), -whole(days) * 86400), kDateTimeFormat);
}

QString Database::_local_timestamp_str() const
{
    return clock_.stamp_text();
}

QString Database::_local_timestamp_str(const QString &value)
{
    return value;
}

QString Database::_local_timestamp_str(const QDate &value)
{
    std::tm fields {};
    fields.tm_year = value.year() - 1900;
    fields.tm_mon = value.month() - 1;
    fields.tm_mday = value.day();
    return format_tm(fields, kStampFormat);
}

QString Database::_local_timestamp_str(WallTime value)
{
    return format_local(value, kStampFormat);
}

QString Database::_local_timestamp_str(const std::tm &value, int microseconds)
{
    return format_tm(value, kStampFormat, microseconds);
}

int Database::_local_utc_offset_minutes() const
{
    const long seconds = clock_.local_now().tm_gmtoff;
    return static_cast<int>(std::floor(static_cast<double>(seconds) / 60.0));
}

} // namespace norvellix
