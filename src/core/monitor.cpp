#include "core/monitor.h"

#include "base/diag.h"
#include "base/json_text.h"
#include "base/numbers.h"
#include "config.h"
#include "core/identity/app_identity.h"
#include "core/monitor_store.h"
#include "core/database/settings_keys.h"

#include <QMutexLocker>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <string>
#include <utility>

namespace norvellix {

namespace {

const QString kIdleApp = QStringLiteral("Idle");
const QString kIdleTitle = QStringLiteral("System Idle");
const QString kUnknownApp = QStringLiteral("Unknown");

QString int_text(std::int64_t value)
{
    return QString::fromStdString(std::to_string(value));
}

QString kind_text(MonitorErrorKind kind)
{
    return kind == MonitorErrorKind::DbErrors ? QStringLiteral("db_errors") : QStringLiteral("monitor_errors");
}

double seconds_between(WallTime from, WallTime to)
{
    return std::chrono::duration<double>(to - from).count();
}

double seconds_between(MonoTime from, MonoTime to)
{
    return std::chrono::duration<double>(to - from).count();
}

// Elapsed time with its fraction cut off (toward zero).
std::int64_t whole_seconds(WallTime from, WallTime to)
{
    return std::chrono::duration_cast<std::chrono::seconds>(to - from).count();
}

std::int64_t epoch_seconds(WallTime t)
{
    return std::chrono::floor<std::chrono::seconds>(t).time_since_epoch().count();
}

QDate local_date(WallTime t)
{
    const std::tm fields = local_tm(t);
    return QDate(fields.tm_year + 1900, fields.tm_mon + 1, fields.tm_mday);
}

QDateTime local_datetime(WallTime t)
{
    const auto millis = std::chrono::floor<std::chrono::milliseconds>(t).time_since_epoch().count();
    return QDateTime::fromMSecsSinceEpoch(millis, Qt::LocalTime);
}

QString stamp_text(WallTime t)
{
    return format_local(t, kStampFormat);
}

// The last microsecond of a local date: where a session cut by the day roll-over is stamped.
std::optional<WallTime> end_of_day(const QDate &date)
{
    WallTime t;
    if (!date.isValid() || !parse_local(date.toString(Qt::ISODate) + QStringLiteral(" 23:59:59.999999"), &t))
        return std::nullopt;
    return t;
}

QString render_error_summary(const ErrorSummary &summary)
{
    nlohmann::ordered_json json = nlohmann::ordered_json::object();
    for (auto it = summary.constBegin(); it != summary.constEnd(); ++it) {
        json[it.key().toStdString()] = {
            { "total", it.value().total },
            { "recovered", it.value().recovered },
            { "recovery_rate", it.value().recovery_rate },
        };
    }
    return json_text(json);
}

} // namespace

MonitorSettings MonitorSettings::from_config(const Config &config)
{
    MonitorSettings settings;
    settings.buffer_max_size = config.BUFFER_MAX_SIZE;
    settings.buffer_flush_threshold = config.BUFFER_FLUSH_THRESHOLD;
    settings.min_duration_for_buffer = config.MIN_DURATION_FOR_BUFFER;
    settings.buffer_enabled = config.BUFFER_ENABLED;
    settings.system_stats_enabled = config.SYSTEM_STATS_ENABLED;
    settings.error_logging_enabled = config.ERROR_LOGGING_ENABLED;
    return settings;
}

void register_monitor_types()
{
    static std::once_flag once;
    std::call_once(once, [] {
        qRegisterMetaType<ActivityUpdate>();
        qRegisterMetaType<MonitorErrorEvent>();
        qRegisterMetaType<SystemStatsSample>();
        qRegisterMetaType<BufferedSession>();
        qRegisterMetaType<LiveStatsSummary>();
        qRegisterMetaType<BufferInfo>();
        qRegisterMetaType<MonitorErrorStats>();
        qRegisterMetaType<MonitorPerformanceStats>();
        qRegisterMetaType<MonitorStatus>();
    });
}

// ---- State ----

MonitorWorker::MonitorWorker(Platform platform, std::shared_ptr<MonitorStore> store, Clock &clock)
    : MonitorWorker(std::move(platform), std::move(store), clock, MonitorSettings::from_config(config()))
{
}

MonitorWorker::MonitorWorker(
    Platform platform, std::shared_ptr<MonitorStore> store, Clock &clock, const MonitorSettings &settings)
    : QThread(nullptr)
    , platform_(std::move(platform))
    , store_(std::move(store))
    , clock_(clock)
    , settings_(settings)
    , current_day_(local_date(clock.now()))
{
    register_monitor_types();
    _validate_config();
}

MonitorWorker::~MonitorWorker() = default;

void MonitorWorker::_validate_config()
{
    if (config().POLL_INTERVAL.load() < 0.1) {
        diag_line(QStringLiteral("Poll interval too small, using 0.1s"));
        config().POLL_INTERVAL.store(0.1);
    }
    if (config().IDLE_THRESHOLD.load() < 5) {
        diag_line(QStringLiteral("Idle threshold too small, using 5s"));
        config().IDLE_THRESHOLD.store(5);
    }
}

// ---- The loop ----

void MonitorWorker::run()
{
    try {
        begin_run();
        while (running_.load())
            run_one_pass();
    } catch (const std::exception &error) {
        diag_line(QStringLiteral("Monitor loop ended by an error: ") + error_text(error));
    } catch (...) {
        diag_line(QStringLiteral("Monitor loop ended by an unknown error"));
    }
    try {
        finish_run();
    } catch (const std::exception &error) {
        diag_line(QStringLiteral("Monitor final steps failed: ") + error_text(error));
    } catch (...) {
        diag_line(QStringLiteral("Monitor final steps failed"));
    }
}

void MonitorWorker::begin_run()
{
    // A stop that came before the thread got here wins.
    running_.store(!stop_requested_.load());
    const WallTime now = clock_.now();
    QMutexLocker work(&work_mutex_);
    {
        QMutexLocker state(&state_mutex_);
        last_switch_time_ = now;
        last_db_cleanup_time_ = now;
    }

    // The clean-up time is kept across restarts, so the daily clean-up runs once a day even
    // when monitoring never runs for 24 hours in one go.
    const QString key = settings::last_db_cleanup_at.key();
    try {
        const std::optional<QString> stored = store_->get_setting(key);
        bool readable = false;
        const std::int64_t seconds = stored ? stored->trimmed().toLongLong(&readable) : 0;
        if (readable) {
            QMutexLocker state(&state_mutex_);
            last_db_cleanup_time_ = std::min(WallTime(std::chrono::seconds(seconds)), now);
        } else {
            store_->set_setting(key, int_text(epoch_seconds(now)));
        }
    } catch (const std::exception &error) {
        _record_error(MonitorErrorKind::DbErrors, QStringLiteral("Database cleanup failed: ") + error_text(error));
    } catch (...) {
        _record_error(MonitorErrorKind::DbErrors, QStringLiteral("Database cleanup failed: unknown error"));
    }
}

void MonitorWorker::request_stop()
{
    stop_requested_.store(true);
    running_.store(false);
    clock_.wake();
}

void MonitorWorker::run_one_pass()
{
    const MonoTime pass_start = clock_.monotonic();
    if (paused_.load()) {
        clock_.sleep_for(kPausedSleepSeconds);
        return;
    }
    const WallTime now = clock_.now();
    try {
        QMutexLocker work(&work_mutex_);
        // A pause that slipped in before the lock was taken leaves nothing to do.
        if (!paused_.load()) {
            gap_step(now);
            rollover_day_if_needed(now);
            idle_step(now);
            application_step(now);
            checkpoint_step(now);
            load_step(now);
            run_database_cleanup();
            heartbeat_step(now, pass_start);
            last_pass_end_ = clock_.now();
        }
    } catch (const std::exception &error) {
        _record_error(MonitorErrorKind::MonitorErrors, QStringLiteral("Main loop error: ") + error_text(error));
    } catch (...) {
        _record_error(MonitorErrorKind::MonitorErrors, QStringLiteral("Main loop error: unknown error"));
    }
    clock_.sleep_for(config().POLL_INTERVAL.load());

    const double loop_time = seconds_between(pass_start, clock_.monotonic());
    QMutexLocker work(&work_mutex_);
    QMutexLocker state(&state_mutex_);
    performance_stats_.loop_iterations += 1;
    double &average = performance_stats_.avg_loop_time;
    average = average == 0.0 ? loop_time : 0.9 * average + 0.1 * loop_time;
}

void MonitorWorker::gap_step(WallTime now)
{
    if (!last_pass_end_)
        return;
    const WallTime previous = *last_pass_end_;
    const double bound = std::min(
        static_cast<double>(config().IDLE_THRESHOLD.load()), kGapPollIntervals * config().POLL_INTERVAL.load());
    if (seconds_between(previous, now) <= bound)
        return;
    // Nobody can have been at the desk while no pass ran: what was open ends where the last pass
    // saw it, stamped then (the gap may cross midnight), and the gap is credited to nobody.
    diag_line(QStringLiteral("No pass for ") + int_text(whole_seconds(previous, now))
        + QStringLiteral("s (stopped or asleep): the gap is not counted"));
    close_app_session(previous, previous);
    close_idle_period(previous, previous);
    _flush_app_buffer();
    const bool was_idle = is_idle_;
    {
        QMutexLocker state(&state_mutex_);
        current_app_.reset();
        is_idle_ = false;
        idle_start_time_.reset();
        last_switch_time_ = now;
    }
    if (was_idle)
        emit idle_ended();
}

void MonitorWorker::checkpoint_step(WallTime now)
{
    const auto due = [now](std::int64_t duration, const std::optional<WallTime> &last_written) {
        return duration >= kCheckpointSeconds
            && (!last_written || seconds_between(*last_written, now) >= kCheckpointSeconds);
    };
    if (is_idle_) {
        if (!idle_start_time_ || *idle_start_time_ == WallTime {})
            return;
        const std::int64_t duration = whole_seconds(*idle_start_time_, now);
        if (!due(duration, idle_checkpoint_time_))
            return;
        idle_checkpoint_time_ = now;
        idle_row_id_ = checkpoint(idle_row_id_, kIdleApp, kIdleTitle, duration, true);
        return;
    }
    if (!current_app_ || current_app_->isEmpty() || !last_switch_time_ || *last_switch_time_ == WallTime {})
        return;
    const std::int64_t duration = whole_seconds(*last_switch_time_, now);
    // A session short enough for the buffer is never stored on its own.
    if (settings_.buffer_enabled && duration <= settings_.min_duration_for_buffer)
        return;
    if (!due(duration, app_checkpoint_time_))
        return;
    app_checkpoint_time_ = now;
    app_row_id_ = checkpoint(app_row_id_, *current_app_, std::nullopt, duration, false);
    if (app_row_id_) {
        QMutexLocker state(&state_mutex_);
        app_stored_ = StoredPart { *last_switch_time_, duration };
    }
}

std::optional<std::int64_t> MonitorWorker::checkpoint(const std::optional<std::int64_t> &row_id,
    const QString &app_name, const std::optional<QString> &window_title, std::int64_t duration, bool is_idle)
{
    // A failed checkpoint keeps the row it had: the session's end finishes that one, never a second.
    try {
        const std::optional<std::int64_t> id = store_->save_app_usage(
            row_id, app_name, window_title, duration, is_idle, false, std::nullopt, UsageWrite::Checkpoint);
        if (id)
            return id;
        QMutexLocker state(&state_mutex_);
        error_stats_.db_errors += 1;
    } catch (const std::exception &error) {
        _record_error(
            MonitorErrorKind::DbErrors, QStringLiteral("Checkpoint of the open session failed: ") + error_text(error));
    } catch (...) {
        _record_error(
            MonitorErrorKind::DbErrors, QStringLiteral("Checkpoint of the open session failed: unknown error"));
    }
    return row_id;
}

void MonitorWorker::idle_step(WallTime now)
{
    const bool idle_now = get_idle_seconds() >= config().IDLE_THRESHOLD.load();
    if (idle_now && !is_idle_) {
        {
            QMutexLocker state(&state_mutex_);
            is_idle_ = true;
        }
        close_app_session(now, std::nullopt);
        _flush_app_buffer();
        {
            QMutexLocker state(&state_mutex_);
            current_app_.reset();
            idle_start_time_ = now;
        }
        emit idle_started();
    } else if (!idle_now && is_idle_) {
        close_idle_period(now, std::nullopt);
        {
            QMutexLocker state(&state_mutex_);
            is_idle_ = false;
            idle_start_time_.reset();
            last_switch_time_ = now;
        }
        emit idle_ended();
    }
}

void MonitorWorker::application_step(WallTime now)
{
    if (is_idle_)
        return;
    const QString app_name = get_foreground_app();
    if (foreground_unseen_) {
        // A time when nothing could be seen (a compositor restarting, a desktop that hides the
        // window in front) or no window was in front is no use of anything: the open session
        // ends, none starts.
        if (current_app_) {
            close_app_session(now, std::nullopt);
            QMutexLocker state(&state_mutex_);
            current_app_.reset();
            last_switch_time_ = now;
        }
        return;
    }
    if (current_app_ && *current_app_ == app_name)
        return;
    // Until its row is written the closed session stays the current one for readers.
    close_app_session(now, std::nullopt);
    {
        QMutexLocker state(&state_mutex_);
        current_app_ = app_name;
        last_switch_time_ = now;
    }
    emit activity_updated(ActivityUpdate { app_name, local_datetime(clock_.now()), false });
}

void MonitorWorker::load_step(WallTime now)
{
    if (seconds_between(last_system_stats_time_, now) < kStatsPeriodSeconds)
        return;
    if (const std::optional<SystemStatsSample> sample = get_system_stats()) {
        emit system_stats_updated(*sample);
        // The minute's summary is worked out only on the whole minute that prints it.
        if (settings_.system_stats_enabled && epoch_seconds(now) % 60 == 0) {
            if (const std::optional<LiveStatsSummary> summary = get_system_stats_summary(60)) {
                diag_line(QStringLiteral("System stats - CPU: ") + fixed_text(summary->avg_cpu_percent, 1)
                    + QStringLiteral("%, Memory: ") + fixed_text(summary->avg_memory_percent, 1) + QStringLiteral("%"));
            }
        }
    }
    last_system_stats_time_ = now;
}

void MonitorWorker::heartbeat_step(WallTime now, MonoTime pass_start)
{
    if (seconds_between(last_heartbeat_, now) < kHeartbeatSeconds)
        return;
    last_heartbeat_ = now;
    {
        QMutexLocker state(&state_mutex_);
        performance_stats_.last_loop_time = seconds_between(pass_start, clock_.monotonic());
    }

    const ErrorSummary recent = store_->get_error_summary(1);

    QStringList parts { QStringLiteral("Monitor active — Idle=") + bool_text(is_idle_) };
    if (error_stats_.db_errors > 0)
        parts << QStringLiteral("DB Errors: ") + int_text(error_stats_.db_errors);
    if (error_stats_.recovered_errors > 0)
        parts << QStringLiteral("Recovered: ") + int_text(error_stats_.recovered_errors);
    if (!app_buffer_.empty())
        parts << QStringLiteral("Buffer: ") + int_text(static_cast<std::int64_t>(app_buffer_.size()));
    diag_line(parts.join(QStringLiteral(" | ")));

    if (!app_buffer_.empty())
        _flush_app_buffer();
    if (!recent.isEmpty())
        diag_line(QStringLiteral("Recent errors: ") + render_error_summary(recent));
}

void MonitorWorker::finish_run()
{
    QMutexLocker work(&work_mutex_);
    const WallTime now = clock_.now();
    close_app_session(now, std::nullopt);
    close_idle_period(now, std::nullopt);
    _flush_app_buffer();
    run_database_cleanup();

    diag_line(QStringLiteral("Final monitor stats:"));
    diag_line(QStringLiteral("  - DB Errors: ") + int_text(error_stats_.db_errors));
    diag_line(QStringLiteral("  - Monitor Errors: ") + int_text(error_stats_.monitor_errors));
    diag_line(QStringLiteral("  - Recovered Errors: ") + int_text(error_stats_.recovered_errors));
    diag_line(QStringLiteral("  - Buffer Flushes: ") + int_text(error_stats_.buffer_flushes));
    diag_line(QStringLiteral("  - Loop Iterations: ") + int_text(performance_stats_.loop_iterations));
    diag_line(
        QStringLiteral("  - Avg Loop Time: ") + fixed_text(performance_stats_.avg_loop_time, 3) + QStringLiteral("s"));
}

void MonitorWorker::_rollover_day_if_needed()
{
    QMutexLocker work(&work_mutex_);
    rollover_day_if_needed(clock_.now());
}

void MonitorWorker::rollover_day_if_needed(WallTime now)
{
    const QDate today = local_date(now);
    if (today == current_day_)
        return;
    const QDate previous = current_day_;
    // What ran up to midnight belongs to the day that ended. A clock set back has no such
    // moment in the past, so its rows keep the time of writing.
    const std::optional<WallTime> stamp = today > previous ? end_of_day(previous) : std::nullopt;
    close_app_session(now, stamp);
    close_idle_period(now, stamp);
    _flush_app_buffer();

    {
        QMutexLocker state(&state_mutex_);
        current_day_ = today;
        current_app_.reset();
        last_switch_time_ = now;
        idle_start_time_.reset();
        is_idle_ = false;
    }
    emit day_changed(today.toString(Qt::ISODate));
    diag_line(QStringLiteral("Day rollover: ") + previous.toString(Qt::ISODate) + QStringLiteral(" -> ")
        + today.toString(Qt::ISODate));
}

void MonitorWorker::pause()
{
    // Waits for a pass in progress, so the flush below sees the state that pass left.
    QMutexLocker work(&work_mutex_);
    if (paused_.load())
        return;
    const WallTime now = clock_.now();
    close_app_session(now, std::nullopt);
    close_idle_period(now, std::nullopt);
    _flush_app_buffer();
    {
        QMutexLocker state(&state_mutex_);
        current_app_.reset();
        idle_start_time_.reset();
        is_idle_ = false;
        paused_.store(true);
    }
    diag_line(QStringLiteral("Monitoring paused"));
}

void MonitorWorker::resume()
{
    QMutexLocker work(&work_mutex_);
    if (!paused_.load())
        return;
    // The paused time is no gap: the pause closed what was open.
    last_pass_end_.reset();
    {
        QMutexLocker state(&state_mutex_);
        last_switch_time_ = clock_.now();
        paused_.store(false);
    }
    diag_line(QStringLiteral("Monitoring resumed"));
}

// ---- Samplers ----

bool MonitorWorker::titles_redacted()
{
    // Asked only when a name would come from a title: a rare case, so no caching.
    try {
        return settings::is_on(store_->get_setting(settings::privacy_redact_window_titles.key()));
    } catch (...) {
        // Unknown: keep the title out, as redaction would.
        return true;
    }
}

QString MonitorWorker::get_foreground_app()
{
    QMutexLocker work(&work_mutex_);
    foreground_unseen_ = false;
    try {
        ForegroundWindowSource *windows = platform_.foreground.get();
        if (!windows || !windows->available())
            return kUnknownApp;
        const std::optional<ForegroundWindow> window = windows->foreground();
        const QString unseen = windows->unseen_reason();
        if (unseen != unseen_reason_) {
            {
                QMutexLocker state(&state_mutex_);
                unseen_reason_ = unseen;
            }
            diag_line(unseen.isEmpty() ? QStringLiteral("The active window can be seen again")
                                       : QStringLiteral("Can't see the active window: ") + unseen);
            emit foreground_unseen_changed(unseen);
        }
        if (!window || window->window_id == 0) {
            // No window in front (every window closed, a compositor that just restarted) is no
            // application in use: nothing is recorded for it.
            foreground_unseen_ = true;
            return kUnknownApp;
        }
        if (window->pid == 0) {
            // No process known for the window (a Wayland compositor that does not say, an X11
            // client without _NET_WM_PID): only its application class can name it.
            const QString window_class = windows->window_class(window->window_id);
            if (window_class.isEmpty())
                return kUnknownApp;
            return identified_name(window_class, window->title);
        }
        QString process_name = QStringLiteral("");
        ProcessInfoSource *processes = platform_.processes.get();
        if (processes && processes->available()) {
            if (const std::optional<QString> name = processes->process_name(window->pid))
                process_name = *name;
        }
        // A process that is gone, unreadable or on another host: the window's class names it,
        // as other trackers do; only without one does the title count.
        if (process_name.isEmpty())
            process_name = windows->window_class(window->window_id);
        if (process_name.isEmpty() && !window->title.isEmpty() && titles_redacted())
            return kUnknownApp;
        return identified_name(process_name, window->title);
    } catch (const std::exception &error) {
        foreground_unseen_ = true;
        _record_error(MonitorErrorKind::MonitorErrors, QStringLiteral("get_foreground_app: ") + error_text(error));
        return kUnknownApp;
    } catch (...) {
        foreground_unseen_ = true;
        _record_error(MonitorErrorKind::MonitorErrors, QStringLiteral("get_foreground_app: unknown error"));
        return kUnknownApp;
    }
}

QString MonitorWorker::identified_name(const QString &process_name, const QString &title)
{
    // The same window keeps its name from pass to pass: identified again only on a change.
    if (!last_identity_ || last_identity_->process_name != process_name || last_identity_->title != title)
        last_identity_ = IdentifiedWindow { process_name, title, AppIdentity::friendly_name(process_name, title) };
    return last_identity_->display_name;
}

std::int64_t MonitorWorker::get_idle_seconds()
{
    try {
        IdleTimeSource *idle = platform_.idle.get();
        if (!idle || !idle->available())
            return 0;
        const std::int64_t ms = idle->idle_ms();
        return ms >= 0 ? ms / 1000 : -((999 - ms) / 1000);
    } catch (const std::exception &error) {
        _record_error(MonitorErrorKind::MonitorErrors, QStringLiteral("get_idle_seconds: ") + error_text(error));
        return 0;
    } catch (...) {
        _record_error(MonitorErrorKind::MonitorErrors, QStringLiteral("get_idle_seconds: unknown error"));
        return 0;
    }
}

// ---- Recording ----

void MonitorWorker::flush_active_app()
{
    QMutexLocker work(&work_mutex_);
    close_app_session(clock_.now(), std::nullopt);
}

void MonitorWorker::flush_idle()
{
    QMutexLocker work(&work_mutex_);
    close_idle_period(clock_.now(), std::nullopt);
}

void MonitorWorker::close_app_session(WallTime at, const std::optional<WallTime> &stamp)
{
    // Whatever happens below, the next session starts without a row of its own.
    const std::optional<std::int64_t> row_id = std::exchange(app_row_id_, std::nullopt);
    app_checkpoint_time_.reset();
    if (!current_app_ || current_app_->isEmpty() || !last_switch_time_ || *last_switch_time_ == WallTime {})
        return;
    const std::int64_t duration = whole_seconds(*last_switch_time_, at);
    if (duration <= 1)
        return;
    const QString app_name = *current_app_;
    if (row_id) {
        // Finished in place; readers count the whole session as stored from now on.
        const bool written = write_session(app_name, std::nullopt, duration, false, stamp, row_id);
        QMutexLocker state(&state_mutex_);
        if (written)
            app_stored_ = StoredPart { *last_switch_time_, duration };
        return;
    }
    if (settings_.buffer_enabled && duration <= settings_.min_duration_for_buffer) {
        {
            QMutexLocker state(&state_mutex_);
            append_to_buffer(BufferedSession {
                app_name, std::nullopt, duration, false, stamp.value_or(at), false, false, std::nullopt });
        }
        if (static_cast<int>(app_buffer_.size()) >= settings_.buffer_flush_threshold)
            _flush_app_buffer();
        return;
    }
    // An application session's window title is never stored.
    write_session(app_name, std::nullopt, duration, false, stamp);
}

void MonitorWorker::close_idle_period(WallTime at, const std::optional<WallTime> &stamp)
{
    const std::optional<std::int64_t> row_id = std::exchange(idle_row_id_, std::nullopt);
    idle_checkpoint_time_.reset();
    if (!is_idle_ || !idle_start_time_ || *idle_start_time_ == WallTime {})
        return;
    const std::int64_t duration = whole_seconds(*idle_start_time_, at);
    if (duration > 1)
        write_session(kIdleApp, kIdleTitle, duration, true, stamp, row_id);
}

void MonitorWorker::_add_to_app_buffer(const QString &app_name, std::int64_t duration, bool is_idle)
{
    QMutexLocker work(&work_mutex_);
    {
        QMutexLocker state(&state_mutex_);
        append_to_buffer(
            BufferedSession { app_name, std::nullopt, duration, is_idle, clock_.now(), false, false, std::nullopt });
    }
    if (static_cast<int>(app_buffer_.size()) >= settings_.buffer_flush_threshold)
        _flush_app_buffer();
}

bool MonitorWorker::_safe_log_app_usage(
    const QString &app_name, const std::optional<QString> &window_title, std::int64_t duration, bool is_idle)
{
    QMutexLocker work(&work_mutex_);
    return write_session(app_name, window_title, duration, is_idle, std::nullopt);
}

bool MonitorWorker::write_session(const QString &app_name, const std::optional<QString> &window_title,
    std::int64_t duration, bool is_idle, const std::optional<WallTime> &stamp,
    const std::optional<std::int64_t> &row_id)
{
    const std::optional<QString> stamp_arg = stamp ? std::optional<QString>(stamp_text(*stamp)) : std::nullopt;
    bool written = false;
    try {
        written = row_id ? store_
                               ->save_app_usage(row_id, app_name, window_title, duration, is_idle, false, stamp_arg,
                                   UsageWrite::Final)
                               .has_value()
                         : store_->log_app_usage(app_name, window_title, duration, is_idle, false, stamp_arg);
    } catch (const std::exception &error) {
        _record_error(MonitorErrorKind::DbErrors, QStringLiteral("log_app_usage failed: ") + error_text(error));
        queue_for_retry(app_name, window_title, duration, is_idle, stamp, row_id);
        return false;
    } catch (...) {
        _record_error(MonitorErrorKind::DbErrors, QStringLiteral("log_app_usage failed: unknown error"));
        queue_for_retry(app_name, window_title, duration, is_idle, stamp, row_id);
        return false;
    }
    if (written)
        return true;
    // The database has recorded its own failure; the session is kept for a retry all the same.
    {
        QMutexLocker state(&state_mutex_);
        error_stats_.db_errors += 1;
    }
    queue_for_retry(app_name, window_title, duration, is_idle, stamp, row_id);
    return false;
}

void MonitorWorker::_add_to_recovery_buffer(
    const QString &app_name, const std::optional<QString> &window_title, std::int64_t duration, bool is_idle)
{
    QMutexLocker work(&work_mutex_);
    queue_for_retry(app_name, window_title, duration, is_idle, std::nullopt, std::nullopt);
}

void MonitorWorker::queue_for_retry(const QString &app_name, const std::optional<QString> &window_title,
    std::int64_t duration, bool is_idle, const std::optional<WallTime> &stamp,
    const std::optional<std::int64_t> &row_id)
{
    {
        QMutexLocker state(&state_mutex_);
        error_stats_.failed_logs += 1;
        append_to_buffer(BufferedSession {
            app_name, window_title, duration, is_idle, stamp.value_or(clock_.now()), true, stamp.has_value(), row_id });
    }
    diag_line(QStringLiteral("Buffered failed log for recovery: ") + app_name + QStringLiteral(" (")
        + int_text(duration) + QStringLiteral("s)"));
}

void MonitorWorker::append_to_buffer(BufferedSession entry)
{
    app_buffer_.push_back(std::move(entry));
    while (static_cast<int>(app_buffer_.size()) > std::max(settings_.buffer_max_size, 0))
        app_buffer_.pop_front();
}

void MonitorWorker::replace_buffer(std::vector<BufferedSession> entries)
{
    app_buffer_.clear();
    for (BufferedSession &entry : entries)
        append_to_buffer(std::move(entry));
}

void MonitorWorker::keep_unwritten(const std::vector<BufferedSession> &entries, const std::vector<bool> &done)
{
    std::vector<BufferedSession> unwritten;
    for (size_t i = 0; i < entries.size(); ++i) {
        if (!done[i])
            unwritten.push_back(entries[i]);
    }
    replace_buffer(std::move(unwritten));
}

void MonitorWorker::_flush_app_buffer()
{
    QMutexLocker work(&work_mutex_);
    if (app_buffer_.empty())
        return;

    // The entries stay in the buffer, where readers count them, until their rows are written;
    // the work lock keeps every other change out of the buffer meanwhile. An entry leaves the
    // working set as soon as its row is written, so whatever happens later in the flush never
    // writes it a second time.
    const std::vector<BufferedSession> entries(app_buffer_.begin(), app_buffer_.end());
    std::vector<bool> done(entries.size(), false);
    try {
        struct Group {
            QString app_name;
            bool is_idle;
            std::int64_t total;
            WallTime first_timestamp;
        };
        std::vector<size_t> regular;
        std::vector<size_t> recovery;
        std::vector<Group> groups;
        for (size_t i = 0; i < entries.size(); ++i) {
            const BufferedSession &entry = entries[i];
            if (entry.is_recovery) {
                recovery.push_back(i);
                continue;
            }
            regular.push_back(i);
            auto group = std::find_if(groups.begin(), groups.end(),
                [&](const Group &g) { return g.app_name == entry.app_name && g.is_idle == entry.is_idle; });
            if (group == groups.end())
                groups.push_back(Group { entry.app_name, entry.is_idle, entry.duration, entry.timestamp });
            else
                group->total += entry.duration;
        }

        std::vector<UsageSessionRecord> batch;
        for (const Group &group : groups) {
            if (group.total > 0)
                batch.push_back(UsageSessionRecord {
                    group.app_name, group.total, std::nullopt, group.is_idle, stamp_text(group.first_timestamp) });
        }
        bool regular_done = batch.empty(); // nothing worth writing: the entries are let go
        if (!batch.empty() && store_->log_app_usage_batch(batch)) {
            regular_done = true;
            diag_line(QStringLiteral("Flushed ") + int_text(static_cast<std::int64_t>(batch.size()))
                + QStringLiteral(" aggregated sessions from buffer"));
        }
        if (regular_done) {
            for (size_t i : regular)
                done[i] = true;
            if (!batch.empty())
                emit buffer_flushed(static_cast<int>(batch.size()));
        }

        std::int64_t recovered = 0;
        for (size_t i : recovery) {
            const BufferedSession &entry = entries[i];
            const std::optional<QString> stamp
                = entry.keeps_timestamp ? std::optional<QString>(stamp_text(entry.timestamp)) : std::nullopt;
            const bool written = entry.row_id
                ? store_
                      ->save_app_usage(entry.row_id, entry.app_name, entry.window_title, entry.duration, entry.is_idle,
                          true, stamp, UsageWrite::Final)
                      .has_value()
                : store_->log_app_usage(entry.app_name, entry.window_title, entry.duration, entry.is_idle, true, stamp);
            if (written) {
                done[i] = true;
                ++recovered;
            }
        }
        if (recovered > 0) {
            {
                QMutexLocker state(&state_mutex_);
                error_stats_.recovered_errors += recovered;
            }
            diag_line(QStringLiteral("Recovered ") + int_text(recovered) + QStringLiteral(" failed logs"));
        }

        std::vector<BufferedSession> failed;
        for (size_t i : regular) {
            if (!done[i])
                failed.push_back(entries[i]);
        }
        for (size_t i : recovery) {
            if (!done[i])
                failed.push_back(entries[i]);
        }
        QMutexLocker state(&state_mutex_);
        error_stats_.buffer_flushes += 1;
        replace_buffer(std::move(failed));
    } catch (const std::exception &error) {
        {
            QMutexLocker state(&state_mutex_);
            keep_unwritten(entries, done);
        }
        _record_error(MonitorErrorKind::DbErrors, QStringLiteral("Buffer flush failed: ") + error_text(error));
    } catch (...) {
        {
            QMutexLocker state(&state_mutex_);
            keep_unwritten(entries, done);
        }
        _record_error(MonitorErrorKind::DbErrors, QStringLiteral("Buffer flush failed: unknown error"));
    }
}

void MonitorWorker::_record_error(MonitorErrorKind kind, const QString &message)
{
    QMutexLocker work(&work_mutex_);
    const QString type = kind_text(kind);
    {
        QMutexLocker state(&state_mutex_);
        if (kind == MonitorErrorKind::DbErrors)
            error_stats_.db_errors += 1;
        else
            error_stats_.monitor_errors += 1;
        error_stats_.last_db_error = message;
    }
    if (settings_.error_logging_enabled) {
        try {
            store_->log_error(type, message);
        } catch (const std::exception &error) {
            diag_line(QStringLiteral("FAILED to log error: ") + error_text(error));
        } catch (...) {
            diag_line(QStringLiteral("FAILED to log error: unknown error"));
        }
    }
    emit error_occurred(MonitorErrorEvent { type, message, local_datetime(clock_.now()) });
    diag_line(type + QStringLiteral(": ") + message);
}

// ---- Load sampling and clean-up ----

std::optional<SystemStatsSample> MonitorWorker::get_system_stats()
{
    QMutexLocker work(&work_mutex_);
    try {
        SystemLoadSource *load = platform_.load.get();
        if (!load || !load->available())
            return std::nullopt;
        const LoadReading reading = load->read();
        SystemStatsSample sample;
        sample.timestamp = stamp_text(clock_.now());
        sample.cpu_percent = reading.cpu_percent;
        sample.cpu_percent_per_core = reading.cpu_percent_per_core;
        sample.memory_percent = reading.memory_percent;
        sample.memory_available_gb = static_cast<double>(reading.memory_available_bytes) / 1073741824.0;
        if (reading.disk) {
            sample.disk_io = DiskIoStats { static_cast<double>(reading.disk->read_bytes) / 1048576.0,
                static_cast<double>(reading.disk->write_bytes) / 1048576.0,
                static_cast<std::int64_t>(reading.disk->read_count),
                static_cast<std::int64_t>(reading.disk->write_count) };
        }
        if (reading.network) {
            sample.network_io = NetworkIoStats { static_cast<double>(reading.network->bytes_sent) / 1048576.0,
                static_cast<double>(reading.network->bytes_received) / 1048576.0,
                static_cast<std::int64_t>(reading.network->packets_sent),
                static_cast<std::int64_t>(reading.network->packets_received) };
        }
        sample.process_count = reading.process_count;

        {
            QMutexLocker state(&state_mutex_);
            system_stats_history_.push_back(sample);
            while (system_stats_history_.size() > static_cast<size_t>(kStatsHistorySize))
                system_stats_history_.pop_front();
        }
        if (settings_.system_stats_enabled)
            store_->log_system_stats(sample);
        return sample;
    } catch (const std::exception &error) {
        _record_error(MonitorErrorKind::MonitorErrors, QStringLiteral("get_system_stats: ") + error_text(error));
        return std::nullopt;
    } catch (...) {
        _record_error(MonitorErrorKind::MonitorErrors, QStringLiteral("get_system_stats: unknown error"));
        return std::nullopt;
    }
}

std::optional<LiveStatsSummary> MonitorWorker::get_system_stats_summary(double last_n_seconds) const
{
    QMutexLocker state(&state_mutex_);
    if (system_stats_history_.empty())
        return std::nullopt;
    const WallTime now = clock_.now();
    LiveStatsSummary summary;
    double cpu_sum = 0.0;
    double memory_sum = 0.0;
    for (const SystemStatsSample &sample : system_stats_history_) {
        WallTime taken;
        const double age = parse_local(sample.timestamp, &taken) ? seconds_between(taken, now) : 0.0;
        if (age > last_n_seconds)
            continue;
        const double cpu = sample.cpu_percent.value_or(0.0);
        const double memory = sample.memory_percent.value_or(0.0);
        cpu_sum += cpu;
        memory_sum += memory;
        summary.max_cpu_percent = summary.sample_count == 0 ? cpu : std::max(summary.max_cpu_percent, cpu);
        summary.max_memory_percent = summary.sample_count == 0 ? memory : std::max(summary.max_memory_percent, memory);
        summary.sample_count += 1;
        summary.timestamp = sample.timestamp;
    }
    if (summary.sample_count == 0)
        return std::nullopt;
    summary.avg_cpu_percent = cpu_sum / summary.sample_count;
    summary.avg_memory_percent = memory_sum / summary.sample_count;
    return summary;
}

void MonitorWorker::run_database_cleanup()
{
    QMutexLocker work(&work_mutex_);
    const WallTime now = clock_.now();
    if (seconds_between(last_db_cleanup_time_, now) < kCleanupPeriodSeconds)
        return;
    try {
        // A stop ends the clean-up between two batches; it is not recorded as done, so the
        // next run finishes it.
        const std::int64_t removed = store_->cleanup_old_data(kCleanupDaysToKeep, &stop_requested_);
        if (stop_requested_.load())
            return;
        if (removed > 0)
            diag_line(QStringLiteral("Database cleanup removed ") + int_text(removed) + QStringLiteral(" old records"));
        const std::optional<DatabaseInfo> info = store_->get_database_info();
        diag_line(QStringLiteral("Database info: ") + int_text(info ? info->app_usage_count : 0)
            + QStringLiteral(" app usage records"));
        {
            QMutexLocker state(&state_mutex_);
            last_db_cleanup_time_ = now;
        }
        store_->set_setting(settings::last_db_cleanup_at.key(), int_text(epoch_seconds(now)));
    } catch (const std::exception &error) {
        _record_error(MonitorErrorKind::DbErrors, QStringLiteral("Database cleanup failed: ") + error_text(error));
    } catch (...) {
        _record_error(MonitorErrorKind::DbErrors, QStringLiteral("Database cleanup failed: unknown error"));
    }
}

// ---- Readers ----

MonitorErrorStats MonitorWorker::get_error_report() const
{
    QMutexLocker state(&state_mutex_);
    return error_stats_;
}

MonitorPerformanceStats MonitorWorker::get_performance_stats() const
{
    QMutexLocker state(&state_mutex_);
    return performance_stats_;
}

BufferInfo MonitorWorker::get_buffer_info() const
{
    QMutexLocker state(&state_mutex_);
    return BufferInfo { static_cast<int>(app_buffer_.size()), settings_.buffer_max_size,
        settings_.buffer_flush_threshold, settings_.min_duration_for_buffer };
}

MonitorStatus MonitorWorker::live_status() const
{
    MonitorStatus status;
    if (paused_.load()) {
        status.status = QStringLiteral("paused");
        return status;
    }
    QMutexLocker state(&state_mutex_);
    status.status = QStringLiteral("running");
    status.is_idle = is_idle_;
    status.current_app = current_app_;
    if (current_app_ && !current_app_->isEmpty() && last_switch_time_ && *last_switch_time_ != WallTime {}
        && !is_idle_) {
        // The part already checkpointed is in the database's figures.
        const std::int64_t stored
            = app_stored_ && app_stored_->session_start == *last_switch_time_ ? app_stored_->seconds : 0;
        status.current_session_seconds
            = std::max<std::int64_t>(0, whole_seconds(*last_switch_time_, clock_.now()) - stored);
    }
    for (const BufferedSession &entry : app_buffer_) {
        if (!entry.is_idle)
            status.buffered_active_seconds += std::max<std::int64_t>(0, entry.duration);
    }
    status.buffer_size = static_cast<int>(app_buffer_.size());
    status.error_count = error_stats_.db_errors + error_stats_.monitor_errors;
    status.unseen_reason = unseen_reason_;
    return status;
}

std::optional<QString> MonitorWorker::current_app() const
{
    QMutexLocker state(&state_mutex_);
    return current_app_;
}

std::optional<WallTime> MonitorWorker::last_switch_time() const
{
    QMutexLocker state(&state_mutex_);
    return last_switch_time_;
}

bool MonitorWorker::is_idle() const
{
    QMutexLocker state(&state_mutex_);
    return is_idle_;
}

std::optional<WallTime> MonitorWorker::idle_start_time() const
{
    QMutexLocker state(&state_mutex_);
    return idle_start_time_;
}

QDate MonitorWorker::current_day() const
{
    QMutexLocker state(&state_mutex_);
    return current_day_;
}

WallTime MonitorWorker::last_db_cleanup_time() const
{
    QMutexLocker state(&state_mutex_);
    return last_db_cleanup_time_;
}

std::vector<BufferedSession> MonitorWorker::app_buffer() const
{
    QMutexLocker state(&state_mutex_);
    return { app_buffer_.begin(), app_buffer_.end() };
}

std::vector<SystemStatsSample> MonitorWorker::system_stats_history() const
{
    QMutexLocker state(&state_mutex_);
    return { system_stats_history_.begin(), system_stats_history_.end() };
}

} // namespace norvellix
