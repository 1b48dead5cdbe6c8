#pragma once

#include "base/clock.h"
#include "core/database/database_stats_types.h"
#include "core/database/system_stats.h"

#include <QDate>
#include <QMap>
#include <QString>
#include <QStringList>

#include <SQLiteCpp/Database.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace norvellix {

// A database failure that reaches the caller (the file cannot be opened, or the start-up failed).
class DatabaseError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

namespace db_detail {
struct OpenConnection;
class ConnectionKeeper;
} // namespace db_detail

// A handle on an open connection, used like SQLite::Database (statements and transactions take
// it as one). The connection closes when the last handle on it goes and nothing keeps it: a
// connection opened from a path is the handles' own; one from Database::get_connection() is the
// calling thread's kept connection.
class Connection {
public:
    // Opens a connection of its own, as SQLite::Database does.
    explicit Connection(const std::string &path, int flags = SQLite::OPEN_READONLY, int busy_timeout_ms = 0);
    explicit Connection(std::shared_ptr<db_detail::OpenConnection> open);

    SQLite::Database &database() const;
    operator SQLite::Database &() const { return database(); }

    int exec(const char *sql) const { return database().exec(sql); }
    int exec(const std::string &sql) const { return database().exec(sql); }
    SQLite::Column execAndGet(const std::string &sql) const { return database().execAndGet(sql); }
    std::int64_t getLastInsertRowid() const noexcept { return database().getLastInsertRowid(); }
    int getChanges() const noexcept { return database().getChanges(); }
    sqlite3 *getHandle() const noexcept { return database().getHandle(); }

    db_detail::OpenConnection &open() const { return *open_; }

private:
    std::shared_ptr<db_detail::OpenConnection> open_;
};

// One entry of a batch usage write. `app_name` and `duration` are required: a record without
// them fails the whole batch. A null or absent `timestamp` means the moment of writing.
struct UsageSessionRecord {
    std::optional<QString> app_name;
    std::optional<std::int64_t> duration;
    std::optional<QString> window_title;
    bool is_idle = false;
    std::optional<QString> timestamp;
};

// Error records of one type.
struct ErrorSummaryEntry {
    std::int64_t total = 0;
    std::int64_t recovered = 0;
    double recovery_rate = 0.0; // percent, not rounded
};
using ErrorSummary = QMap<QString, ErrorSummaryEntry>;

// Stored load samples of a window; every figure 0 when the window holds no sample.
struct StoredStatsSummary {
    double avg_cpu = 0.0;
    double max_cpu = 0.0;
    double avg_memory = 0.0;
    double max_memory = 0.0;
    double avg_processes = 0.0;
    std::int64_t sample_count = 0;
};

// One stored date of the load trend.
struct ResourceTrendRow {
    QString date;
    std::optional<double> avg_cpu;
    std::optional<double> avg_memory;
    std::optional<double> max_cpu;
};

struct DatabaseInfo {
    std::int64_t app_usage_count = 0;
    std::int64_t system_stats_count = 0;
    std::int64_t error_logs_count = 0;
    std::int64_t focus_sessions_count = 0;
    std::int64_t size_bytes = 0;
    std::optional<QString> oldest_record;
};

// Whether statistics over whole days read the daily totals that the database keeps beside
// app_usage (`Use`), or always the rows (`Ignore`: the reference they are compared with).
enum class DailyTotals { Use, Ignore };

// A usage write that finishes a row, or the checkpoint of a session still open (no line printed).
enum class UsageWrite { Final, Checkpoint };

// The usage database file. Any thread may call it: each thread gets a connection of its own,
// opened on its first call and kept until the thread ends or the Database is destroyed; a kept
// connection whose file was removed or replaced (another device or inode at the path) is
// replaced by a fresh open of the path. Operations throw DatabaseError when the file cannot be
// opened; after the open they print one diagnostic line and return their default on failure.
// The state it keeps: the connections, whether error records are complete, and whether SQLite
// has reported the file damaged (told once).
class Database {
public:
    // Creates or completes the schema, seeds the default settings, converts legacy usage stamps
    // and builds the daily usage totals when they are missing. Throws DatabaseError when the
    // schema cannot be created or SQLite reports the file damaged meanwhile; a failed start
    // removes the files it created itself (never a file that was there before).
    Database(const QString &db_path, Clock &clock, DailyTotals daily_totals = DailyTotals::Use);
    // Closes the kept connections of every thread (the last close folds the write-ahead log
    // into the file).
    ~Database();
    Database(const Database &) = delete;
    Database &operator=(const Database &) = delete;

    const QString db_path;

    // The calling thread's connection, with a 30 s busy time-out and foreign keys on; opened
    // afresh when the thread has none or the file at the path is no longer the one it was opened
    // on. Creates a missing file with mode 0600.
    Connection get_connection() const;

    // Start-up steps, run by the constructor.
    void init_database() const;
    void _ensure_all_columns_exist() const;
    void _migrate_legacy_utc_app_usage_timestamps() const;
    // Builds the daily totals and their triggers from the rows when they are missing or of
    // another version, in one transaction. False (after one line) when that failed: the
    // statistics then read the rows.
    bool _ensure_daily_totals() const;
    // True when statistics may read the daily totals on `conn`: they were built at start-up and
    // the triggers that keep them are still in place.
    bool _daily_totals_kept(Connection &conn) const;

    // Adds one column of the fixed table of expected columns when `table_name` lacks it. Uses
    // `conn` when given (and leaves it open), else a connection of its own. Any other
    // table or column is refused: it is reported as a failure and false is returned.
    bool _add_column_if_missing(const QString &table_name, const QString &column_name, const QString &column_type,
        Connection *conn = nullptr) const;

    // Settings store.
    std::optional<QString> get_setting(
        const QString &key, const std::optional<QString> &default_value = std::nullopt) const;
    bool set_setting(const QString &key, const QString &value) const;
    // The stored values of `keys` in one read, by key (none for a stored NULL); an absent key is
    // left out. Throws DatabaseError when the database cannot be opened or read.
    QMap<QString, std::optional<QString>> get_settings(const QStringList &keys) const;
    // The stored value, or none when the key is absent. Throws DatabaseError when the database
    // cannot be opened or read, for callers that must not take a failure for "not set".
    std::optional<QString> read_setting(const QString &key) const;
    // An absent, null or empty record stores the empty text.
    bool set_active_focus_session(const std::optional<nlohmann::ordered_json> &session_state = std::nullopt) const;
    // Always an object, empty when nothing usable is stored.
    nlohmann::ordered_json get_active_focus_session() const;

    // Usage writes. `timestamp`, when given, is stored unchanged in place of the moment of
    // writing (the monitor's day roll-over stamps a session on the day it belongs to).
    bool log_app_usage(const QString &app_name, const std::optional<QString> &window_title, std::int64_t duration,
        bool is_idle = false, bool is_buffered = false, const std::optional<QString> &timestamp = std::nullopt) const;
    bool log_app_usage_batch(const std::vector<UsageSessionRecord> &app_sessions) const;
    // log_app_usage on row `row_id` when given: the row is rewritten in place (a row that is gone
    // is written anew), so the monitor can store an open session and later finish the same row.
    // Returns the row's id, or nothing after a failure.
    std::optional<std::int64_t> save_app_usage(const std::optional<std::int64_t> &row_id, const QString &app_name,
        const std::optional<QString> &window_title, std::int64_t duration, bool is_idle, bool is_buffered,
        const std::optional<QString> &timestamp, UsageWrite kind) const;

    // Damage: SQLite reported the file corrupt or not a database. The listener is called once,
    // on the thread of the failing call, with the file's path; setting an empty listener waits
    // for a call in progress.
    void set_damage_listener(std::function<void(const QString &path)> listener);
    bool damage_seen() const { return damage_seen_.load(); }
    // Called with every failure a write catches; notices damage.
    void note_failure(const std::exception &error) const;

    // Load samples and error records. An absent or wholly empty sample writes nothing.
    void log_system_stats(const std::optional<SystemStatsSample> &stats_data) const;
    void log_error(const QString &error_type, const QString &error_message, const QString &context = QString(""),
        bool recovered = false) const;
    ErrorSummary get_error_summary(double hours = 24) const;
    // Empty after a failure.
    std::optional<StoredStatsSummary> get_system_stats_summary(int hours = 1) const;
    std::vector<ResourceTrendRow> get_resource_usage_trend(int days = 7) const;

    // Retention and info. Removes usage rows older than `days_to_keep` days, load samples older
    // than 7 days and error records older than 14 days, oldest first, in transactions of at most
    // kCleanupBatchRows rows each. A set `stop` ends it between two batches: the rows removed so
    // far stay removed and the next clean-up removes the rest. The number of usage rows removed;
    // 0 after a failure (the batches before it stay done).
    static constexpr int kCleanupBatchRows = 5000;
    std::int64_t cleanup_old_data(int days_to_keep = 30, const std::atomic<bool> *stop = nullptr) const;
    // Empty after a failure.
    std::optional<DatabaseInfo> get_database_info() const;

    // Time texts. Local time comes from the clock and the process's time zone (TZ).
    QString _date_str() const; // today, "%Y-%m-%d"
    static QString _date_str(const QString &date); // returned unchanged
    static QString _date_str(const QDate &date);
    static QString _date_str(WallTime date); // its local date
    static QString _date_str(const std::tm &date); // broken-down fields as they are
    QString _datetime_str_hours_ago(double hours) const; // whole hours, cut toward zero
    QString _datetime_str_days_ago(double days) const; // whole days, cut toward zero
    QString _local_timestamp_str() const; // now, "%Y-%m-%d %H:%M:%S.%f"
    static QString _local_timestamp_str(const QString &value); // returned unchanged
    static QString _local_timestamp_str(const QDate &value); // midnight, ".000000"
    static QString _local_timestamp_str(WallTime value);
    static QString _local_timestamp_str(const std::tm &value, int microseconds = 0);
    int _local_utc_offset_minutes() const; // east of UTC positive, rounded down

    // ---- Statistics and records ----
    // Today is the local date of the clock. Stored names are merged and categorised through
    // AppIdentity after the query; the SQL only filters, groups and sums.
    // Throws DatabaseError on any failure.
    TodayUsage get_today_usage(bool include_buffered = true) const;
    // Active seconds of a day: today when no date (or a null text) is given; a text is used as is.
    std::int64_t get_total_screen_time() const;
    std::int64_t get_total_screen_time(const QDate &date) const;
    std::int64_t get_total_screen_time(const QString &date) const;
    std::vector<TopAppEntry> get_top_apps_today(int limit = 5) const;
    double get_productive_ratio_today() const;
    // The hour (0 to 23) with the most unbuffered productive time; the earliest on a tie.
    std::optional<int> get_most_productive_hour_today() const;
    // Throws DatabaseError on any failure.
    CategoryDistribution get_app_category_distribution(bool include_buffered = true) const;
    QString categorize_app(const QString &app_name) const;
    // Seconds since the start of the open activity_sessions rows of `app_name`.
    std::int64_t get_current_session_duration(const QString &app_name) const;

    // Active hours per day, one decimal, oldest first: six days ago to today, and the seven days
    // before those.
    std::vector<double> get_weekly_usage_data(bool include_buffered = true) const;
    std::vector<double> get_last_week_data(bool include_buffered = true) const;
    // Today's unbuffered active time against the mean unbuffered active time of those of the
    // `days` whole calendar days before today that hold any; an average of 0 means none does.
    TrendComparison get_trend_comparison(int days = 7) const;

    // Usage of the local calendar days `first` to `last`, both included, idle time left out; at
    // most `limit` applications (named 'Idle' or 'Unknown' ones left out). Empty after a failure.
    PeriodUsage get_usage_between(const QDate &first, const QDate &last, int limit = 5) const;

    // The daily rhythm: the six parts of the day, "Early" to "Late"; together they hold each hour
    // once.
    static std::vector<TimeOfDayBlock> time_of_day_table();
    // Adds the active and productive seconds of the last `days` times 24 hours to `into`, by part
    // of the day, each usage row counted whole in the hour of its stamp. Sums as it reads: a
    // failure is thrown to the caller and leaves in `into` what was summed before it.
    void add_time_of_day_seconds(int days, TimeOfDaySeconds &into) const;

    // Patterns over rolling windows (the last N hours or N x 24 hours).
    std::vector<KnownApp> get_known_apps(int limit = 30) const;
    // The window is the exact `hours` back on the wall clock (1.5 means 90 minutes).
    RecentUsageSummary get_recent_usage_summary(double hours = 1, int limit = 5) const;
    std::vector<AppTransition> get_app_transition_pattern(int limit = 1, int days = 7) const;
    // Empty after a failure.
    std::optional<DaypartProductivity> get_daypart_productivity(int days = 7) const;
    int get_app_focus_score(const QString &app_name) const;

    // History over exact, case-sensitive lists of work applications.
    std::vector<double> get_productivity_trend(bool include_buffered = true) const;
    // Null when no day qualifies or the read fails.
    std::optional<double> get_average_daily_productivity(int days = 7) const;
    // "00:00" to "23:00": average row length in minutes (one decimal), 0.0 for an hour without
    // data; empty after a failure.
    QMap<QString, double> get_daily_pattern(int days = 7) const;

    // Focus sessions. Saving never throws: a failure is printed and nothing is stored.
    void save_focus_session(const FocusSessionRecord &session_data) const;
    TodayFocusSessions get_today_focus_sessions() const;
    FocusSessionsToday get_focus_sessions_today() const;
    // Newest first; a negative limit reads all.
    std::vector<FocusHistoryRow> get_recent_focus_history(int limit = 8) const;
    // Consecutive days with a completed session up to today, or up to yesterday while today
    // has none yet.
    int get_focus_streak() const;

    // App-lock rules and events, category overrides.
    std::vector<RestrictionRule> get_app_restrictions() const;
    bool log_restriction_event(const QString &app_name, const QString &action_type,
        const QString &reason = QString(QLatin1String("")),
        const QString &enforcement_mode = QStringLiteral("hard")) const;
    // Newest first; a negative limit reads all.
    std::vector<RestrictionEvent> get_recent_restriction_events(int limit = 20) const;
    bool set_app_category_override(const QString &app_name, const QString &category) const;
    QMap<QString, QString> get_app_category_overrides() const;

    // Usage export and deletion over a range of days, both ends inclusive. A bound is a QDate,
    // a QDateTime (its date) or a day text; a null, invalid or empty bound is not given.
    // The export writes CSV (UTF-8, CR LF) and returns the file's native path; it throws
    // DatabaseError on any failure.
    QString export_usage_data(const QString &output_path, const QVariant &start_date = QVariant(),
        const QVariant &end_date = QVariant(), bool redact_window_titles = true) const;
    // Returns the number of rows deleted; 0 after a failure.
    std::int64_t delete_usage_data(
        const QVariant &start_date = QVariant(), const QVariant &end_date = QVariant()) const;
    // ---- end of statistics and records ----

private:
    // A connection of its own with the pragmas every connection gets.
    std::shared_ptr<db_detail::OpenConnection> open_connection() const;

    Clock &clock_;
    std::shared_ptr<db_detail::ConnectionKeeper> keeper_;
    bool daily_totals_ = false; // set once by the constructor
    // Set once an error record was written: error_logs has its "recovered" column, so log_error
    // stops checking for it.
    mutable std::atomic<bool> error_logs_complete_ { false };
    mutable std::atomic<bool> damage_seen_ { false };
    mutable std::mutex damage_mutex_;
    mutable QString damage_text_;
    mutable bool damage_told_ = false;
    std::function<void(const QString &)> damage_listener_;
};

} // namespace norvellix
