#pragma once

#include <QList>
#include <QMainWindow>
#include <QString>

#include <functional>

class QCloseEvent;
class QTimer;

namespace norvellix {

class ActivityMonitor;
class AppLockFacade;
class AssistantFacade;
class Config;
class Database;
class Dialogs;
class InstanceManager;
class NorvellixTrayIcon;
class ShellServiceFactory;

// What the application object works with. Everything must outlive it.
struct ShellContext {
    Config &config;
    Database &database;
    ShellServiceFactory &services;
    Dialogs &dialogs;
};

// The application object: the top-level window and the owner of every long-lived service
// (monitor, tray icon, app lock, assistant). The constructor builds the window and starts the
// services; quit_application is the orderly shut-down. Everything runs on the user-interface
// thread, and no exception leaves a slot, timer or event handler of this class.
class NorvellixApp : public QMainWindow {
    Q_OBJECT

public:
    NorvellixApp(ShellContext context, bool start_minimized = false, InstanceManager *instance_manager = nullptr,
        bool delayed_services = true);
    // Stops whatever still runs (monitor first, so it writes its open session) before the
    // services are destroyed.
    ~NorvellixApp() override;

    // Services; each stays null while it could not be created.
    ActivityMonitor *activity_monitor = nullptr;
    NorvellixTrayIcon *tray_icon = nullptr;
    AppLockFacade *app_lock_system = nullptr;
    QList<QTimer *> _assistant_timers;
    AssistantFacade *assistant = nullptr;
    bool _startup_update_prompted = false;
    const bool start_minimized;
    InstanceManager *const instance_manager;
    const bool delayed_services;

    // Start-up steps.
    void setup_ui();
    void setup_monitor();
    void setup_tray();
    void setup_services();
    void start_background_services(bool show_notification = true);
    void setup_app_lock();
    void setup_assistant();
    void schedule_startup_update_check();

    // Boolean settings, read at every use: on exactly when the stored text in lower case is
    // "true".
    bool _is_silent_startup() const;
    bool _notifications_enabled() const;
    bool _assistant_enabled() const;

    // Stops the monitor, the assistant and the app lock (each step guarded, in this order),
    // removes the lock file, hides the tray icon and ends the event loop.
    void quit_application();
    // Whether the event loop has been asked to end. A request made before the loop runs is
    // kept here; the entry point then does not enter the loop.
    bool quit_requested() const { return quit_requested_; }
    // Replaces what ends the event loop (QCoreApplication::quit), for tests.
    void set_quit_function(std::function<void()> quit_function);
    // Stops, in the quit order, the services that still run; for an end that bypassed
    // quit_application. Never throws.
    void stop_remaining_services();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    bool setting_on(const char *key, const QString &default_value) const;

    Config &config_;
    Database &database_;
    ShellServiceFactory &services_;
    Dialogs &dialogs_;
    std::function<void()> quit_function_;
    bool quit_requested_ = false;
    // The assistant offers no running test: remember that it was stopped.
    bool assistant_stopped_ = false;
};

} // namespace norvellix
