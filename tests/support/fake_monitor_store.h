#pragma once

#include "base/clock.h"
#include "core/monitor_store.h"

#include <QMap>
#include <QString>

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

namespace norvellix::test {

// A scripted MonitorStore. Each call takes the next queued outcome of its kind (or the kind's
// standing outcome): go through, return false (void calls do nothing, readers return their
// empty value), throw, stall for a while, or wait at a gate until the test opens it; a stall or
// a gate then ends as scripted (through by default). Writes that go through are kept as the
// rows a database would hold.
class FakeMonitorStore final : public MonitorStore {
public:
    enum class Call {
        log_app_usage,
        log_app_usage_batch,
        log_error,
        log_system_stats,
        get_error_summary,
        cleanup_old_data,
        get_database_info,
        get_setting,
        set_setting,
        save_app_usage,
    };
    static constexpr size_t kCallKinds = 10;

    struct Outcome {
        enum class Kind { Ok, ReturnFalse, Throw, Block, Hold };
        Kind kind = Kind::Ok;
        int block_ms = 0;
        QString message;
        Kind then = Kind::Ok; // how a stall or a gate ends: Ok, ReturnFalse or Throw

        static Outcome ok() { return {}; }
        static Outcome fail() { return { Kind::ReturnFalse, 0, {} }; }
        static Outcome raise(const QString &message = QStringLiteral("unable to open database file"))
        {
            return { Kind::Throw, 0, message };
        }
        static Outcome block(int ms) { return { Kind::Block, ms, {} }; }
        // Waits until open_gate(), for at most kGateTimeoutMs, then ends as `then`.
        static Outcome hold(Kind then = Kind::Ok, const QString &message = QStringLiteral("database is locked"))
        {
            return { Kind::Hold, 0, message, then };
        }
    };
    static constexpr int kGateTimeoutMs = 20000;

    // A usage row as the database would store it.
    struct Row {
        QString timestamp;
        QString app_name;
        QString window_title;
        std::int64_t duration = 0;
        bool is_idle = false;
        bool is_buffered = false;
    };

    // `clock` stamps single writes that carry no timestamp; without one they stay unstamped.
    explicit FakeMonitorStore(const Clock *clock = nullptr)
        : clock_(clock)
    {
    }

    void set_outcome(Call call, Outcome outcome);
    void queue_outcomes(Call call, std::vector<Outcome> outcomes);
    // Every call of every kind.
    void set_all_outcomes(Outcome outcome);

    void set_error_summary(ErrorSummary summary);
    void set_removed_count(std::int64_t removed);
    void set_database_info(std::optional<DatabaseInfo> info);
    void put_setting(const QString &key, const QString &value);
    std::optional<QString> setting(const QString &key) const;

    // Every call in order, whatever its outcome.
    std::vector<Call> calls() const;
    int call_count(Call call) const;
    std::vector<Row> rows() const;
    // The stored rows of one application, in writing order.
    std::vector<Row> rows_of(const QString &app_name) const;
    std::vector<std::vector<UsageSessionRecord>> batches() const;
    std::vector<std::pair<QString, QString>> errors() const;
    std::vector<SystemStatsSample> samples() const;
    std::vector<int> cleanup_days() const;
    // Called by each clean-up, before its outcome, with the stop flag it was given.
    void set_cleanup_hook(std::function<void(const std::atomic<bool> *stop)> hook);

    // The gate of hold() outcomes: true once a call waits there (false after `timeout_ms`).
    bool wait_until_held(int timeout_ms = 10000) const;
    // True while a call waits at the gate; a call that waited out its time-out no longer does.
    bool holding() const;
    // Lets every waiting and later held call through.
    void open_gate();

    bool log_app_usage(const QString &app_name, const std::optional<QString> &window_title, std::int64_t duration,
        bool is_idle, bool is_buffered, const std::optional<QString> &timestamp) override;
    bool log_app_usage_batch(const std::vector<UsageSessionRecord> &app_sessions) override;
    // Row ids are the rows' positions from 1; an id of a row that is not there writes a new one.
    std::optional<std::int64_t> save_app_usage(const std::optional<std::int64_t> &row_id, const QString &app_name,
        const std::optional<QString> &window_title, std::int64_t duration, bool is_idle, bool is_buffered,
        const std::optional<QString> &timestamp, UsageWrite kind) override;
    void log_error(const QString &error_type, const QString &error_message) override;
    void log_system_stats(const SystemStatsSample &sample) override;
    ErrorSummary get_error_summary(double hours) override;
    std::int64_t cleanup_old_data(int days_to_keep, const std::atomic<bool> *stop) override;
    std::optional<DatabaseInfo> get_database_info() override;
    std::optional<QString> get_setting(const QString &key) override;
    bool set_setting(const QString &key, const QString &value) override;

private:
    // Records the call, applies a throw, a stall or the gate; true when the call goes through.
    bool begin(Call call);
    bool end_as(const Outcome &outcome, Outcome::Kind kind);

    const Clock *clock_;
    mutable std::mutex mutex_;
    mutable std::condition_variable gate_changed_;
    int held_ = 0;
    bool gate_open_ = false;
    std::array<Outcome, kCallKinds> standing_ {};
    std::array<std::deque<Outcome>, kCallKinds> queued_ {};
    std::vector<Call> calls_;
    std::vector<Row> rows_;
    std::vector<std::vector<UsageSessionRecord>> batches_;
    std::vector<std::pair<QString, QString>> errors_;
    std::vector<SystemStatsSample> samples_;
    std::vector<int> cleanup_days_;
    std::function<void(const std::atomic<bool> *)> cleanup_hook_;
    ErrorSummary error_summary_;
    std::int64_t removed_ = 0;
    std::optional<DatabaseInfo> info_ = DatabaseInfo {};
    QMap<QString, QString> settings_;
};

} // namespace norvellix::test
