#pragma once

#include "base/clock.h"
#include "core/app_lock_facade.h"
#include "platform/platform.h"

#include <QHash>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QThread>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

namespace norvellix {

class Database;

// The enforcement thread. Every one or two seconds it names the foreground application and
// tests it against a temporary block (focus session), a full block inside its time window and
// a reached daily limit, in that order; a rule applies when it names the identified application
// or the window's own process (rule_names). When one applies it closes the application (hard mode)
// or minimises its window (soft mode), writes a restriction_events row and emits app_blocked.
//
// The object lives on the thread that built it, which also calls the rule operations (reload,
// temporary blocks, lists); run() emits on the worker thread. `rules_lock` guards the five
// rule containers and is held only for the container operation itself. run() is begin_run(),
// run_one_pass() and a sleep of the seconds it returns while running, then finish_run(); tests
// call these directly on a TestClock. While no rule and no temporary block is held, run() skips
// the pass (which asks the X server for the foreground window) and sleeps kSteadySleepSeconds.
class AppLockWorker : public QThread {
    Q_OBJECT

public:
    static constexpr double kSwitchSleepSeconds = 1.0;
    static constexpr double kSteadySleepSeconds = 2.0;
    static constexpr double kCloseGraceSeconds = 0.3;
    static constexpr int kExitWaitMs = 2000;
    static constexpr int kStopWaitMs = 3000;
    static constexpr double kLimitQueryPeriodSeconds = 5.0;
    static constexpr double kFailedTerminationPauseSeconds = 60.0;

    // The foreground application as the worker acts on it.
    struct Foreground {
        QString app_name; // display name
        std::uint64_t window_id = 0;
        std::int64_t pid = 0;
        QString process_name;
        // False when the PID is only the window's own claim (see ForegroundWindow).
        bool pid_from_server = true;
    };

    // How a termination ended: the process ended (by the close request, the signals, or before
    // anything was sent), or it still runs.
    enum class Termination { ended, failed };

    // Loads the rules at once, on the constructing thread.
    AppLockWorker(Platform platform, Database &database, Clock &clock, QObject *parent = nullptr);
    ~AppLockWorker() override;

    // Rules. A rule whose stored name has no letter or digit, or is identified as "Unknown", is
    // not loaded, and such a name is never held back: it would name every window whose program
    // cannot be told.
    void load_restrictions();
    // Clears full blocks, limits, windows and limit-query times (not the temporary blocks).
    void clear_restrictions();
    void add_temporary_block(const QString &app_name, const std::optional<WallTime> &expires_at = std::nullopt);
    void clear_temporary_blocks();

    // Tests of one pass.
    std::optional<Foreground> get_foreground_app();
    // The names under which a rule applies to the foreground: the application it is identified
    // as, then its own process by executable name and by window class (WM_CLASS), each as a
    // display name and each once. So a rule on a program holds whatever its window's title says.
    // A name without a letter or digit, and "Unknown", is never among them: no rule targets it.
    QStringList rule_names(const Foreground &app);
    bool is_schedule_active(const QString &app_name);
    bool is_temporarily_blocked(const QString &app_name);
    bool check_time_limit(const QString &app_name);
    QString enforcement_mode();
    void enforce_app(const Foreground &app, const QString &reason);
    bool minimize_app(std::uint64_t window_id);
    Termination terminate_app(std::int64_t pid, std::uint64_t window_id);
    // For a window whose process cannot be confirmed: asks it to close, then ends its own display
    // client where the display can; no process is signalled.
    Termination end_window(const Foreground &app);

    // The loop.
    void launch(); // marks the loop running, then starts the thread
    void begin_run();
    // One pass; returns the seconds to sleep before the next.
    double run_one_pass();
    // Whether any block, limit or temporary block is held, so a pass has something to act on.
    bool has_rules() const;
    void finish_run();
    // Ends the loop after the pass in progress, cuts its sleeps short and waits for the thread
    // at most kStopWaitMs. Returns whether the thread has finished.
    bool stop();
    bool running() const { return running_.load(); }
    // Emits enforcement_limit_changed when what the app lock can do on this desktop differs from
    // what was last said (the first call always says it). Called after every pass or idle wait.
    void follow_enforcement_limit();

    // Copies taken under the lock.
    QStringList blocked_and_temporary_apps() const; // sorted, each name once
    LimitedApps limited_apps() const; // whole minutes, in first-load order
    QSet<QString> blocked_apps() const;
    std::vector<std::pair<QString, std::int64_t>> app_limits() const; // seconds
    QHash<QString, std::pair<QString, QString>> scheduled_apps() const;
    QHash<QString, std::optional<WallTime>> temporary_blocks() const;
    int limit_check_count() const; // entries in the limit-query times
    std::optional<QString> last_app() const;

Q_SIGNALS:
    void app_blocked(const QString &app_name, const QString &action_type);
    // See AppLockFacade::enforcement_limit().
    void enforcement_limit_changed(const QString &limit);

protected:
    void run() override;

private:
    bool skip_protected(const Foreground &app);
    // Whether the platform confirms that the window's PID is the process that shows it.
    bool process_confirmed(const Foreground &app);
    bool pausing_after_failure(std::int64_t pid);

    Platform platform_;
    Database &database_;
    Clock &clock_;

    std::atomic<bool> running_ { false };
    std::atomic<bool> stop_requested_ { false };

    mutable std::mutex rules_lock;
    QSet<QString> blocked_apps_;
    std::vector<std::pair<QString, std::int64_t>> app_limits_; // seconds, in first-load order
    QHash<QString, std::pair<QString, QString>> scheduled_apps_;
    QHash<QString, std::optional<WallTime>> temporary_blocks_;
    QHash<QString, MonoTime> last_limit_check_;

    // Used by the worker thread alone (last_app_ is also read by tests after the loop).
    mutable std::mutex last_app_mutex_;
    std::optional<QString> last_app_;
    QSet<std::int64_t> reported_protected_;
    std::optional<QString> told_limit_;
    QHash<std::int64_t, MonoTime> failed_terminations_;
};

// The app lock's facade and rule store on the user-interface thread. Rules live in the table
// app_restrictions; the running worker holds the working copy, reloaded after every write.
// A worker whose thread outlives the stop's wait is kept, still connected, until its thread
// has finished; destroying the system waits for every worker.
class AppLockSystem final : public AppLockFacade {
    Q_OBJECT

public:
    // Everything given must outlive the system.
    AppLockSystem(Platform platform, Database &database, Clock &clock, QObject *parent = nullptr);
    ~AppLockSystem() override;

    void start() override;
    void stop() override;
    bool has_worker() const override { return worker_ != nullptr; }
    bool worker_running() const override;

    bool add_blocked_app(const QString &app_name) override;
    bool add_scheduled_block(
        const QString &app_name, const QString &schedule_start, const QString &schedule_end) override;
    bool set_app_limit(const QString &app_name, std::optional<int> minutes) override;
    bool remove_restriction(const QString &app_name) override;
    void refresh_restrictions() override;

    QStringList get_blocked_apps() override;
    LimitedApps get_limited_apps() override;
    bool start_focus_blocks(const QStringList &labels) override;
    void clear_focus_blocks() override;
    // Set, and said once each time it changes, while the platform sees no processes behind the
    // session's windows.
    QString enforcement_limit() const override { return enforcement_limit_; }

    // The sentence for what the app lock cannot do on the desktop `windows` shows now; empty when
    // it can act.
    static QString enforcement_limit_of(const ForegroundWindowSource *windows);

    // The current worker, or null before the first start and after a stop.
    AppLockWorker *worker() const { return worker_; }
    // Stopped workers whose thread has not finished yet.
    int retiring_workers() const;

    // The application name a focus-view label stands for: the label without a trailing
    // " (N min cap)", trimmed.
    static QString focus_label_name(const QString &label);

private:
    // Stores one rule change. A change that adds a rule (`adds_rule`) is refused for a name no rule
    // can target (see AppLockWorker::load_restrictions).
    template <typename Write>
    bool write_rule(const QString &failure_text, const QString &app_name, Write write, bool adds_rule = true);
    void forget_retired(AppLockWorker *worker);
    void set_enforcement_limit(const QString &limit);

    Platform platform_;
    Database &database_;
    Clock &clock_;
    AppLockWorker *worker_ = nullptr;
    std::vector<QPointer<AppLockWorker>> retiring_;
    QString enforcement_limit_;
};

} // namespace norvellix
