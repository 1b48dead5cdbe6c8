#pragma once

#include "base/clock.h"
#include "core/monitor_types.h"
#include "core/database/system_stats.h"
#include "platform/platform.h"

#include <QDate>
#include <QDateTime>
#include <QMetaType>
#include <QMutex>
#include <QObject>
#include <QRecursiveMutex>
#include <QString>
#include <QThread>

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <vector>

namespace norvellix {

class Config;
class Database;
class MonitorStore;

// The monitoring constants a worker works with, taken from the configuration when it is built.
struct MonitorSettings {
    int buffer_max_size = 10;
    int buffer_flush_threshold = 5;
    int min_duration_for_buffer = 2; // whole seconds
    bool buffer_enabled = true;
    bool system_stats_enabled = true;
    bool error_logging_enabled = true;

    static MonitorSettings from_config(const Config &config);
};

enum class MonitorErrorKind { MonitorErrors, DbErrors };

// The monitoring thread: once per poll interval it rolls the day over when the local date
// changed, follows idleness and the foreground application, records the sessions and idle
// periods that end, samples load every 10 s, offers the daily clean-up and writes a heartbeat
// every 30 s.
//
// Two locks keep a slow database away from the readers. The work lock (recursive) lets one
// caller at a time change and record the live state: a pass holds it for its work (never while
// it sleeps), pause() and resume() for their whole body, and so does every public recording
// call. The state lock guards the fields readers copy; it is held only to copy or change them,
// never across a database call, a platform call or a signal, so a write that waits on a busy
// database never holds up get_current_status() on the user-interface thread. What is to be
// written is copied out under the state lock, written without it and dropped from the state (or
// kept for a retry) under it again; the work lock keeps anyone else from changing the state in
// between. `running` and `is_paused` are atomic. run() is begin_run(), run_one_pass() while
// running, then finish_run(); tests call these directly and sleep through a TestClock.
class MonitorWorker : public QThread {
    Q_OBJECT

public:
    MonitorWorker(Platform platform, std::shared_ptr<MonitorStore> store, Clock &clock);
    MonitorWorker(
        Platform platform, std::shared_ptr<MonitorStore> store, Clock &clock, const MonitorSettings &settings);
    ~MonitorWorker() override;

    static constexpr int kStatsHistorySize = 60;
    static constexpr double kStatsPeriodSeconds = 10.0;
    static constexpr double kHeartbeatSeconds = 30.0;
    static constexpr double kCleanupPeriodSeconds = 86400.0;
    static constexpr int kCleanupDaysToKeep = 30;
    static constexpr double kPausedSleepSeconds = 1.0;
    // An open session or idle period is stored once it has run this long, then rewritten in
    // place at most this often, so an abnormal end loses at most this much of it.
    static constexpr double kCheckpointSeconds = 60.0;
    // Time between passes beyond the idle threshold or this many poll intervals, whichever is
    // smaller, was not spent at the desk (the program stopped, the machine slept).
    static constexpr int kGapPollIntervals = 30;

    // Raises POLL_INTERVAL to 0.1 s and IDLE_THRESHOLD to 5 s on the shared configuration.
    void _validate_config();

    // The loop.
    void begin_run();
    void run_one_pass();
    void finish_run();
    // Ends the loop after the pass in progress and cuts its sleep short. Any thread.
    void request_stop();
    bool running() const { return running_.load(); }
    bool is_paused() const { return paused_.load(); }

    // Any thread.
    void pause();
    void resume();

    // Samplers: they never throw; failures are recorded and give "Unknown" / 0.
    QString get_foreground_app();
    // Whether the user asked for window titles to be kept out of the database.
    bool titles_redacted();
    // The display name of a window, worked out again only when its process or title changes.
    QString identified_name(const QString &process_name, const QString &title);
    std::int64_t get_idle_seconds();
    void _rollover_day_if_needed();

    // Recording.
    void flush_active_app();
    void flush_idle();
    void _add_to_app_buffer(const QString &app_name, std::int64_t duration, bool is_idle = false);
    bool _safe_log_app_usage(const QString &app_name, const std::optional<QString> &window_title, std::int64_t duration,
        bool is_idle = false);
    void _add_to_recovery_buffer(
        const QString &app_name, const std::optional<QString> &window_title, std::int64_t duration, bool is_idle);
    void _flush_app_buffer();
    // Counts, stores, announces and prints one failure. Never throws.
    void _record_error(MonitorErrorKind kind, const QString &message);

    // Load and clean-up.
    std::optional<SystemStatsSample> get_system_stats();
    std::optional<LiveStatsSummary> get_system_stats_summary(double last_n_seconds = 30) const;
    void run_database_cleanup();

    // Copies of the live state, taken under the mutex.
    MonitorErrorStats get_error_report() const;
    MonitorPerformanceStats get_performance_stats() const;
    BufferInfo get_buffer_info() const;
    // "paused" alone, or "running" with the live figures (the thread test is the caller's).
    MonitorStatus live_status() const;
    std::optional<QString> current_app() const;
    std::optional<WallTime> last_switch_time() const;
    bool is_idle() const;
    std::optional<WallTime> idle_start_time() const;
    QDate current_day() const;
    WallTime last_db_cleanup_time() const;
    std::vector<BufferedSession> app_buffer() const;
    std::vector<SystemStatsSample> system_stats_history() const;
    const MonitorSettings &settings() const { return settings_; }

Q_SIGNALS:
    void activity_updated(const norvellix::ActivityUpdate &update);
    void idle_started();
    void idle_ended();
    void system_stats_updated(const norvellix::SystemStatsSample &sample);
    void day_changed(const QString &date);
    void buffer_flushed(int count);
    void error_occurred(const norvellix::MonitorErrorEvent &event);
    // The active window can no longer be seen on this desktop (`reason`, with the way to fix it),
    // or can be again (empty).
    void foreground_unseen_changed(const QString &reason);

protected:
    void run() override;

private:
    void rollover_day_if_needed(WallTime now);
    void idle_step(WallTime now);
    void application_step(WallTime now);
    void load_step(WallTime now);
    void heartbeat_step(WallTime now, MonoTime pass_start);
    // After a gap closes what was open at the end of the previous pass and starts afresh.
    void gap_step(WallTime now);
    void checkpoint_step(WallTime now);
    // Stores the open session's or idle period's figures so far; the row's id (the old one after
    // a failure).
    std::optional<std::int64_t> checkpoint(const std::optional<std::int64_t> &row_id, const QString &app_name,
        const std::optional<QString> &window_title, std::int64_t duration, bool is_idle);
    // `stamp` replaces the time of writing (sessions closed by the day roll-over).
    void close_app_session(WallTime at, const std::optional<WallTime> &stamp);
    void close_idle_period(WallTime at, const std::optional<WallTime> &stamp);
    // `row_id`: the session's checkpointed row, finished in place.
    bool write_session(const QString &app_name, const std::optional<QString> &window_title, std::int64_t duration,
        bool is_idle, const std::optional<WallTime> &stamp, const std::optional<std::int64_t> &row_id = std::nullopt);
    void queue_for_retry(const QString &app_name, const std::optional<QString> &window_title, std::int64_t duration,
        bool is_idle, const std::optional<WallTime> &stamp, const std::optional<std::int64_t> &row_id);
    // These three change the buffer: the caller holds the state lock.
    void append_to_buffer(BufferedSession entry);
    void replace_buffer(std::vector<BufferedSession> entries);
    void keep_unwritten(const std::vector<BufferedSession> &entries, const std::vector<bool> &done);

    Platform platform_;
    std::shared_ptr<MonitorStore> store_;
    Clock &clock_;
    const MonitorSettings settings_;

    std::atomic<bool> running_ { false };
    std::atomic<bool> paused_ { false };
    std::atomic<bool> stop_requested_ { false };

    // Taken before the state lock, never after it.
    QRecursiveMutex work_mutex_;
    // Fields below that readers see change under both locks; the holder of the work lock reads
    // them without the state lock. last_heartbeat_ and last_system_stats_time_ are the work
    // lock's alone.
    mutable QMutex state_mutex_;
    std::optional<QString> current_app_;
    std::optional<WallTime> last_switch_time_;
    bool is_idle_ = false;
    std::optional<WallTime> idle_start_time_;
    WallTime last_heartbeat_ {};
    WallTime last_system_stats_time_ {};
    WallTime last_db_cleanup_time_ {};
    QDate current_day_;
    MonitorErrorStats error_stats_;
    std::deque<SystemStatsSample> system_stats_history_;
    std::deque<BufferedSession> app_buffer_;
    MonitorPerformanceStats performance_stats_;

    // The work lock's alone: the foreground window last identified and its display name.
    struct IdentifiedWindow {
        QString process_name;
        QString title;
        QString display_name;
    };
    std::optional<IdentifiedWindow> last_identity_;
    // The work lock's alone: whether the last look at the foreground saw nothing because nothing
    // could be seen (a desktop that cannot show it, a compositor that is gone).
    bool foreground_unseen_ = false;
    // Under both locks: why the foreground cannot be seen; empty when it can.
    QString unseen_reason_;

    // The work lock's alone: the rows of the open session and idle period once checkpointed,
    // when they were last written, and when the previous pass ended its work.
    std::optional<std::int64_t> app_row_id_;
    std::optional<WallTime> app_checkpoint_time_;
    std::optional<std::int64_t> idle_row_id_;
    std::optional<WallTime> idle_checkpoint_time_;
    std::optional<WallTime> last_pass_end_;
    // Under both locks: the seconds of the open session already stored, and the session's start.
    struct StoredPart {
        WallTime session_start;
        std::int64_t seconds = 0;
    };
    std::optional<StoredPart> app_stored_;
};

// The monitor as the rest of the program sees it. Lives on the user-interface thread, starts a
// new worker for every start, re-emits the worker's signals on its own thread (listeners keep
// their connections across restarts) and reports the live status.
//
// pause(), resume(), get_current_status() and the diagnostic forwards may be called from any
// thread: they work on a counted reference to the worker taken under a short lock. A worker
// whose thread outlives the stop's bounded wait is kept until its thread has finished.
class ActivityMonitor : public QObject {
    Q_OBJECT

public:
    // Store and clock must outlive the monitor; its destructor waits for every worker.
    ActivityMonitor(Platform platform, std::shared_ptr<MonitorStore> store, Clock &clock, QObject *parent = nullptr);
    ActivityMonitor(Platform platform, const Database &database, Clock &clock, QObject *parent = nullptr);
    ~ActivityMonitor() override;

    static constexpr int kStopWaitMs = 5000;

    // Virtual so the shell's tests can stand in a monitor without a thread.
    virtual void start();
    virtual void stop();
    virtual void pause();
    virtual void resume();

    virtual MonitorStatus get_current_status() const;
    // Nothing without a worker; the summary only while the worker's thread runs.
    std::optional<LiveStatsSummary> get_system_stats_summary(double last_n_seconds = 30) const;
    std::optional<MonitorErrorStats> get_error_report() const;
    std::optional<MonitorPerformanceStats> get_performance_stats() const;
    std::optional<BufferInfo> get_buffer_info() const;

    // The current worker, or nothing before the first start and after a stop.
    virtual std::shared_ptr<MonitorWorker> worker() const;

Q_SIGNALS:
    void activity_updated(const norvellix::ActivityUpdate &update);
    void idle_started();
    void idle_ended();
    void system_stats_updated(const norvellix::SystemStatsSample &sample);
    void day_changed(const QString &date);
    void buffer_flushed(int count);
    void error_occurred(const norvellix::MonitorErrorEvent &event);
    void foreground_unseen_changed(const QString &reason);
    // After a start, stop, pause or resume: the status it left, "running", "stopped" or
    // "paused". Emitted on the caller's thread.
    void state_changed(const QString &state);

private:
    void forget_stopped_worker(MonitorWorker *worker);

    Platform platform_;
    std::shared_ptr<MonitorStore> store_;
    Clock &clock_;

    mutable QMutex worker_mutex_;
    std::shared_ptr<MonitorWorker> worker_;
    // Workers whose thread outlived the stop's wait, kept until they finish.
    std::vector<std::shared_ptr<MonitorWorker>> stopping_;
};

} // namespace norvellix
