#pragma once

// The records the activity monitor reports, kept apart from the worker so that readers of its
// status need neither the thread nor the platform layer.

#include "base/clock.h"
#include "core/database/system_stats.h"

#include <QDateTime>
#include <QMetaType>
#include <QString>

#include <cstdint>
#include <optional>

namespace norvellix {

// A switch of the foreground application.
struct ActivityUpdate {
    QString app_name;
    QDateTime timestamp; // local time of the switch
    bool is_idle = false;
};

// One failure the monitor recorded. `type` is "monitor_errors" or "db_errors".
struct MonitorErrorEvent {
    QString type;
    QString message;
    QDateTime timestamp; // local time of the recording
};

// One entry of the short-session buffer: a session of up to a few seconds waiting to be
// aggregated, or a session whose direct write failed and waits for a retry.
struct BufferedSession {
    QString app_name;
    std::optional<QString> window_title; // retry entries only
    std::int64_t duration = 0; // whole seconds
    bool is_idle = false;
    WallTime timestamp; // when the entry was made, i.e. when the session ended
    bool is_recovery = false;
    // A retry entry whose row must carry `timestamp` rather than the time of the retry (a session
    // closed by the day roll-over belongs to the day it ended in).
    bool keeps_timestamp = false;
    // A retry entry of a session that was checkpointed: the retry finishes this row in place.
    std::optional<std::int64_t> row_id;
};

// The recent load samples within a window of seconds.
struct LiveStatsSummary {
    double avg_cpu_percent = 0.0;
    double avg_memory_percent = 0.0;
    double max_cpu_percent = 0.0;
    double max_memory_percent = 0.0;
    int sample_count = 0;
    QString timestamp; // of the newest sample in the window
};

struct BufferInfo {
    int current_size = 0;
    int max_size = 0;
    int flush_threshold = 0;
    int min_duration = 0;
};

struct MonitorErrorStats {
    std::int64_t db_errors = 0;
    std::optional<QString> last_db_error; // the message of the last recorded error, of either type
    std::int64_t monitor_errors = 0;
    std::int64_t recovered_errors = 0; // failed writes written later by a retry
    std::int64_t buffer_flushes = 0;
    std::int64_t failed_logs = 0; // sessions queued for a retry
};

struct MonitorPerformanceStats {
    std::int64_t loop_iterations = 0; // passes of the loop, paused ones included
    double avg_loop_time = 0.0; // seconds, whole passes including their sleep
    double last_loop_time = 0.0; // seconds, the work of the last heartbeat pass
};

// The monitor's live state. Only `status` is meaningful unless it is "running".
struct MonitorStatus {
    QString status = QStringLiteral("stopped"); // "stopped", "paused" or "running"
    bool is_idle = false;
    std::optional<QString> current_app;
    std::int64_t current_session_seconds = 0; // of the open session, not yet stored
    std::int64_t buffered_active_seconds = 0; // of application use waiting in the buffer
    int buffer_size = 0;
    std::int64_t error_count = 0;
    // Why the active window cannot be seen on this desktop, with the way to fix it; empty when
    // it can.
    QString unseen_reason {};
};

// Registers the monitor's records for queued signals; safe to call repeatedly.
void register_monitor_types();

} // namespace norvellix

Q_DECLARE_METATYPE(norvellix::ActivityUpdate)
Q_DECLARE_METATYPE(norvellix::MonitorErrorEvent)
Q_DECLARE_METATYPE(norvellix::BufferedSession)
Q_DECLARE_METATYPE(norvellix::LiveStatsSummary)
Q_DECLARE_METATYPE(norvellix::BufferInfo)
Q_DECLARE_METATYPE(norvellix::MonitorErrorStats)
Q_DECLARE_METATYPE(norvellix::MonitorPerformanceStats)
Q_DECLARE_METATYPE(norvellix::MonitorStatus)
