#pragma once

#include "core/database/database.h"

#include <QString>

#include <atomic>
#include <cstdint>
#include <optional>
#include <vector>

namespace norvellix {

// The database calls the activity monitor makes, and nothing more, so the monitor can be driven
// against a store that fails, throws or stalls on purpose. Every call may throw when the
// database cannot be opened; the monitor catches and records that.
class MonitorStore {
public:
    virtual ~MonitorStore() = default;

    // `timestamp`, when given, is stored in place of the moment of writing.
    virtual bool log_app_usage(const QString &app_name, const std::optional<QString> &window_title,
        std::int64_t duration, bool is_idle, bool is_buffered, const std::optional<QString> &timestamp)
        = 0;
    virtual bool log_app_usage_batch(const std::vector<UsageSessionRecord> &app_sessions) = 0;
    // log_app_usage on row `row_id` when given, rewritten in place; the row's id, or nothing
    // after a failure. A checkpoint stores a session still open.
    virtual std::optional<std::int64_t> save_app_usage(const std::optional<std::int64_t> &row_id,
        const QString &app_name, const std::optional<QString> &window_title, std::int64_t duration, bool is_idle,
        bool is_buffered, const std::optional<QString> &timestamp, UsageWrite kind)
        = 0;
    virtual void log_error(const QString &error_type, const QString &error_message) = 0;
    virtual void log_system_stats(const SystemStatsSample &sample) = 0;
    virtual ErrorSummary get_error_summary(double hours) = 0;
    // Number of usage rows removed; a set `stop` ends the clean-up early (see Database).
    virtual std::int64_t cleanup_old_data(int days_to_keep, const std::atomic<bool> *stop) = 0;
    // Nothing after a failure the database handled itself.
    virtual std::optional<DatabaseInfo> get_database_info() = 0;
    virtual std::optional<QString> get_setting(const QString &key) = 0;
    virtual bool set_setting(const QString &key, const QString &value) = 0;
};

// The monitor's calls on the program's database.
class DatabaseMonitorStore final : public MonitorStore {
public:
    explicit DatabaseMonitorStore(const Database &database)
        : db_(database)
    {
    }

    bool log_app_usage(const QString &app_name, const std::optional<QString> &window_title, std::int64_t duration,
        bool is_idle, bool is_buffered, const std::optional<QString> &timestamp) override
    {
        return db_.log_app_usage(app_name, window_title, duration, is_idle, is_buffered, timestamp);
    }
    bool log_app_usage_batch(const std::vector<UsageSessionRecord> &app_sessions) override
    {
        return db_.log_app_usage_batch(app_sessions);
    }
    std::optional<std::int64_t> save_app_usage(const std::optional<std::int64_t> &row_id, const QString &app_name,
        const std::optional<QString> &window_title, std::int64_t duration, bool is_idle, bool is_buffered,
        const std::optional<QString> &timestamp, UsageWrite kind) override
    {
        return db_.save_app_usage(row_id, app_name, window_title, duration, is_idle, is_buffered, timestamp, kind);
    }
    void log_error(const QString &error_type, const QString &error_message) override
    {
        db_.log_error(error_type, error_message);
    }
    void log_system_stats(const SystemStatsSample &sample) override { db_.log_system_stats(sample); }
    ErrorSummary get_error_summary(double hours) override { return db_.get_error_summary(hours); }
    std::int64_t cleanup_old_data(int days_to_keep, const std::atomic<bool> *stop) override
    {
        return db_.cleanup_old_data(days_to_keep, stop);
    }
    std::optional<DatabaseInfo> get_database_info() override { return db_.get_database_info(); }
    std::optional<QString> get_setting(const QString &key) override { return db_.get_setting(key); }
    bool set_setting(const QString &key, const QString &value) override { return db_.set_setting(key, value); }

private:
    const Database &db_;
};

} // namespace norvellix
