#pragma once

#include "app/shell_services.h"
#include "app/splash_screen.h"
#include "app/tray_icon.h"
#include "core/app_lock_facade.h"
#include "core/assistant_facade.h"
#include "core/instance_manager.h"
#include "core/monitor.h"
#include "support/fake_views.h"

#include <QList>
#include <QPointer>
#include <QSet>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

namespace norvellix::test {

// One call log shared by every fake of a shell test, so the order across services shows.
// Entries read "<object> <action>", e.g. "create monitor", "monitor start", "tray hide".
struct ShellLog {
    QStringList calls;
    // Entries whose action throws std::runtime_error after being recorded.
    QSet<QString> failures;
    // Runs after each entry is recorded (a test stops a scripted start at one of its steps).
    std::function<void(const QString &)> on_record;

    void record(const QString &entry)
    {
        calls.append(entry);
        if (on_record)
            on_record(entry);
        if (failures.contains(entry))
            throw std::runtime_error(("scripted failure: " + entry).toStdString());
    }
    int count(const QString &entry) const { return static_cast<int>(calls.count(entry)); }
};

// A monitor facade that starts no thread: start() marks it "running" with a worker held (a
// worker object that never runs), stop() "stopped" without one; each of the four announces its
// state as the real facade does. Tests may set both fields.
// get_current_status() reports `status` alone, or `scripted_status` when set (its own status
// included), and throws std::runtime_error("scripted status failure") while `status_fails`.
class FakeActivityMonitor final : public ActivityMonitor {
    Q_OBJECT

public:
    FakeActivityMonitor(Clock &clock, std::shared_ptr<ShellLog> log);

    void start() override;
    void stop() override;
    void pause() override;
    void resume() override;
    MonitorStatus get_current_status() const override;
    std::shared_ptr<MonitorWorker> worker() const override;

    QString status = QStringLiteral("stopped");
    bool worker_held = false;
    std::optional<MonitorStatus> scripted_status;
    bool status_fails = false;

private:
    std::shared_ptr<ShellLog> log_;
    std::shared_ptr<MonitorWorker> idle_worker_;
};

// Records "app_lock <operation>" for each call; the lists and the answer to a block request
// come from the public fields, and the labels of each request are kept unchanged.
class FakeAppLockFacade final : public AppLockFacade {
    Q_OBJECT

public:
    explicit FakeAppLockFacade(std::shared_ptr<ShellLog> log = std::make_shared<ShellLog>())
        : log_(std::move(log))
    {
    }

    // Every call is recorded as "app_lock <operation>", with its arguments after a blank where
    // it has any ("app_lock add_blocked_app Discord", "app_lock start_focus_blocks").
    void start() override;
    void stop() override;
    bool has_worker() const override { return worker_held; }
    bool worker_running() const override
    {
        if (on_worker_running)
            on_worker_running();
        return worker_held;
    }
    bool add_blocked_app(const QString &app_name) override;
    bool add_scheduled_block(
        const QString &app_name, const QString &schedule_start, const QString &schedule_end) override;
    bool set_app_limit(const QString &app_name, std::optional<int> minutes) override;
    bool remove_restriction(const QString &app_name) override;
    void refresh_restrictions() override { log_->record(QStringLiteral("app_lock refresh_restrictions")); }
    QStringList get_blocked_apps() override;
    LimitedApps get_limited_apps() override;
    bool start_focus_blocks(const QStringList &labels) override;
    void clear_focus_blocks() override { log_->record(QStringLiteral("app_lock clear_focus_blocks")); }
    QString enforcement_limit() const override { return limit; }

    std::shared_ptr<ShellLog> log() const { return log_; }

    bool worker_held = false;
    // Runs whenever the worker state is asked for.
    std::function<void()> on_worker_running;
    // Scripted answers.
    QStringList blocked_apps;
    LimitedApps limited_apps;
    bool write_result = true;
    bool focus_blocks_result = true;
    QString limit;
    // The label lists start_focus_blocks was given, in order.
    QList<QStringList> focus_block_calls;

private:
    std::shared_ptr<ShellLog> log_;
};

class FakeAssistantFacade final : public AssistantFacade {
    Q_OBJECT

public:
    explicit FakeAssistantFacade(std::shared_ptr<ShellLog> log)
        : log_(std::move(log))
    {
    }

    void start() override { log_->record(QStringLiteral("assistant start")); }
    void stop() override { log_->record(QStringLiteral("assistant stop")); }
    void update_preferences(const QVariantMap &changes) override;
    void set_greeting(bool greet) override { greets = greet; }

    QList<QVariantMap> preference_updates;
    bool greets = true;

private:
    std::shared_ptr<ShellLog> log_;
};

// A tray icon that records its balloons and its hiding instead of showing them, with a scripted
// tray host.
class RecordingTrayIcon final : public NorvellixTrayIcon {
    Q_OBJECT

public:
    struct Balloon {
        QString title;
        QString text;
        QSystemTrayIcon::MessageIcon icon = QSystemTrayIcon::NoIcon;
        int milliseconds = 0;
        // Shown in the application window instead of a balloon.
        bool in_window = false;
    };

    RecordingTrayIcon(TrayHost *app, std::shared_ptr<ShellLog> log);

    void show_message(
        const QString &title, const QString &text, QSystemTrayIcon::MessageIcon icon, int milliseconds) override;
    void hide_icon() override;
    bool tray_available() const override { return available; }

    QList<Balloon> balloons;
    // What tray_available() answers: a tray host is there.
    bool available = true;

private:
    std::shared_ptr<ShellLog> log_;
};

// Builds the fakes above; creation fails for the log entries "create monitor", "create app_lock",
// "create assistant" and "create tray" when they are among the log's failures.
class FakeShellServiceFactory final : public ShellServiceFactory {
public:
    FakeShellServiceFactory(Clock &clock, std::shared_ptr<ShellLog> log = std::make_shared<ShellLog>());

    std::unique_ptr<ActivityMonitor> create_monitor() override;
    std::unique_ptr<AppLockFacade> create_app_lock() override;
    std::unique_ptr<AssistantFacade> create_assistant(
        ActivityMonitor *monitor, Database &database, QObject *host_app) override;
    std::unique_ptr<NorvellixTrayIcon> create_tray_icon(TrayHost *app) override;
    ViewFactory &view_factory() override { return other_views ? *other_views : views; }

    std::shared_ptr<ShellLog> log;
    // The views record into a log of their own, so the services' order reads as before.
    FakeViewFactory views;
    // When set, the windows are built by this factory instead of `views`.
    ViewFactory *other_views = nullptr;
    // The objects made last (null once destroyed).
    QPointer<FakeActivityMonitor> monitor;
    QPointer<FakeAppLockFacade> app_lock;
    QPointer<FakeAssistantFacade> assistant;
    QPointer<RecordingTrayIcon> tray;
    // What the trays made from now on answer to tray_available().
    bool trays_available = true;
    // When set, makes the assistant in place of a FakeAssistantFacade (a real controller).
    std::function<std::unique_ptr<AssistantFacade>(ActivityMonitor *, Database &, QObject *)> assistant_maker;

    // What the assistant was built with.
    struct AssistantArguments {
        ActivityMonitor *monitor = nullptr;
        Database *database = nullptr;
        QObject *host_app = nullptr;
    };
    std::optional<AssistantArguments> assistant_arguments;

private:
    Clock &clock_;
};

// A splash that records its stages as "splash set_stage <text> <progress>", "splash show",
// "splash finish <class of the window>", "splash close".
class RecordingSplash final : public StartupSplash {
public:
    explicit RecordingSplash(std::shared_ptr<ShellLog> log)
        : log_(std::move(log))
    {
    }

    void set_stage(const QString &text, std::optional<int> progress = std::nullopt) override;
    void show() override { log_->record(QStringLiteral("splash show")); }
    void finish(QWidget *main_window) override;
    void close() override { log_->record(QStringLiteral("splash close")); }

    QWidget *finished_on = nullptr;
    // Runs after each recorded stage, with its text.
    std::function<void(const QString &)> on_stage;
    // Runs inside finish(), where the real splash lets events run until the window has painted.
    std::function<void(QWidget *)> on_finish;

private:
    std::shared_ptr<ShellLog> log_;
};

// The real guard, with its lock removal also written to the log.
class LoggingInstanceManager final : public InstanceManager {
public:
    LoggingInstanceManager(ProcessInfoSource &processes, std::shared_ptr<ShellLog> log)
        : InstanceManager(processes)
        , log_(std::move(log))
    {
    }
    void remove_lock() override
    {
        log_->record(QStringLiteral("remove_lock"));
        InstanceManager::remove_lock();
    }

private:
    std::shared_ptr<ShellLog> log_;
};

} // namespace norvellix::test
