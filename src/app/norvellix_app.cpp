#include "app/norvellix_app.h"

#include "app/app_lock_facade.h"
#include "app/assistant_facade.h"
#include "app/dialogs.h"
#include "app/shell_services.h"
#include "config.h"
#include "core/database.h"
#include "core/diag.h"
#include "core/instance_manager.h"
#include "core/monitor.h"
#include "core/settings_keys.h"
#include "core/tray_icon.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QFileInfo>
#include <QIcon>
#include <QLabel>
#include <QThread>
#include <QTimer>

#include <exception>
#include <utility>

namespace norvellix {

namespace {

// The text of the exception being handled; call inside a catch block only.
QString current_error_text()
{
    try {
        throw;
    } catch (const std::exception &error) {
        return QString::fromUtf8(error.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

// Runs one step; a failure prints `failure_prefix` and the error's text and goes no further.
template <typename Step> void guarded(const QString &failure_prefix, Step &&step)
{
    try {
        step();
    } catch (...) {
        diag_line(failure_prefix + current_error_text());
    }
}

} // namespace

NorvellixApp::NorvellixApp(
    ShellContext context, bool start_minimized, InstanceManager *instance_manager, bool delayed_services)
    : QMainWindow(nullptr)
    , start_minimized(start_minimized)
    , instance_manager(instance_manager)
    , delayed_services(delayed_services)
    , config_(context.config)
    , database_(context.database)
    , services_(context.services)
    , dialogs_(context.dialogs)
    // exit() rather than quit(): Qt 6's quit() first asks every window to close, and a window
    // that hides instead of closing would veto it. Before the loop runs, exit() would only make
    // the next nested loop return at once; the request is kept by quit_requested() instead.
    , quit_function_([] {
        if (QThread::currentThread()->loopLevel() > 0)
            QCoreApplication::exit(0);
    })
{
    // A constructor that throws runs no destructor: stop what was started before the members
    // (worker threads among them) are destroyed.
    try {
        setup_ui();
        setup_monitor();
        setup_tray();
        if (delayed_services)
            setup_services();
        else
            start_background_services(!_is_silent_startup());
        if (_assistant_enabled())
            setup_assistant();
    } catch (...) {
        stop_remaining_services();
        throw;
    }
}

NorvellixApp::~NorvellixApp()
{
    stop_remaining_services();
    // Destroyed in the quit order; the tray icon and the timers go with the window.
    delete activity_monitor;
    activity_monitor = nullptr;
    delete assistant;
    assistant = nullptr;
    delete app_lock_system;
    app_lock_system = nullptr;
}

void NorvellixApp::setup_ui()
{
    setWindowTitle(config_.APP_NAME + QStringLiteral(" v") + config_.APP_VERSION);
    setMinimumSize(1000, 600);
    const QString icon_path = config_.RESOURCES_DIR + QStringLiteral("/logo/norvellix.ico");
    if (QFileInfo::exists(icon_path))
        setWindowIcon(QIcon(icon_path));

    auto *placeholder = new QLabel(config_.APP_NAME, this);
    placeholder->setAlignment(Qt::AlignCenter);
    setCentralWidget(placeholder);

    if (start_minimized)
        hide();
    else
        showMaximized();
}

void NorvellixApp::setup_monitor()
{
    try {
        if (activity_monitor) {
            const QString status = activity_monitor->get_current_status().status;
            if (status == QLatin1String("running") || status == QLatin1String("paused") || activity_monitor->worker()) {
                diag_line(QStringLiteral("Activity monitoring already running"));
                return;
            }
        }
        std::unique_ptr<ActivityMonitor> created = services_.create_monitor();
        // A facade held before is stopped and has no worker: it is dropped with its connections.
        if (activity_monitor)
            activity_monitor->deleteLater();
        activity_monitor = created.release();
        activity_monitor->setParent(this);
        activity_monitor->start();
        diag_line(QStringLiteral("Activity monitoring started"));
    } catch (...) {
        const QString text = QStringLiteral("Could not start activity monitoring: ") + current_error_text();
        diag_line(text);
        dialogs_.warning(this, QStringLiteral("Monitoring Error"), text);
    }
}

void NorvellixApp::setup_tray()
{
    try {
        std::unique_ptr<NorvellixTrayIcon> created = services_.create_tray_icon(this);
        tray_icon = created.release();
        tray_icon->setParent(this);
        diag_line(QStringLiteral("System tray created"));
    } catch (...) {
        diag_line(QStringLiteral("Failed to create system tray: ") + current_error_text());
    }
}

void NorvellixApp::setup_services()
{
    QTimer::singleShot(1000, this, [this] { start_background_services(); });
}

void NorvellixApp::start_background_services(bool show_notification)
{
    try {
        if (!activity_monitor)
            setup_monitor();
        setup_app_lock();
        diag_line(QStringLiteral("Background services started"));
        if (tray_icon && show_notification && _notifications_enabled()) {
            tray_icon->show_message(QStringLiteral("Norvellix"),
                QStringLiteral("Digital wellbeing monitoring started in the background"), QSystemTrayIcon::Information,
                2000);
        }
    } catch (...) {
        diag_line(QStringLiteral("Failed to start background services: ") + current_error_text());
    }
}

void NorvellixApp::setup_app_lock()
{
    try {
        std::unique_ptr<AppLockFacade> created = services_.create_app_lock();
        app_lock_system = created.release();
        app_lock_system->setParent(this);
        app_lock_system->start();
        diag_line(QStringLiteral("App lock system started"));
    } catch (...) {
        diag_line(QStringLiteral("App lock system failed: ") + current_error_text());
    }
}

void NorvellixApp::setup_assistant()
{
    if (assistant)
        return;
    try {
        std::unique_ptr<AssistantFacade> created
            = services_.create_assistant(activity_monitor, database_, config_, this);
        assistant = created.release();
        assistant->setParent(this);
        assistant_stopped_ = false;
        assistant->start();
        diag_line(QStringLiteral("Smart assistant initialized"));
    } catch (...) {
        diag_line(QStringLiteral("Could not initialize assistant: ") + current_error_text());
    }
}

void NorvellixApp::schedule_startup_update_check()
{
    // No release source exists in this build: there is nothing to check at start.
}

bool NorvellixApp::setting_on(const char *key, const QString &default_value) const
{
    const std::optional<QString> value = database_.get_setting(QString::fromLatin1(key), default_value);
    return value && value->toLower() == QLatin1String("true");
}

bool NorvellixApp::_is_silent_startup() const
{
    return start_minimized && setting_on(settings::silent_startup.name, *settings::silent_startup.fallback());
}

bool NorvellixApp::_notifications_enabled() const
{
    return setting_on(settings::notifications_enabled.name, *settings::notifications_enabled.fallback());
}

bool NorvellixApp::_assistant_enabled() const
{
    const bool configured = config_.ASSISTANT_CONFIG.value(QStringLiteral("enabled"), true).toBool();
    return setting_on(settings::assistant_enabled.name, configured ? QStringLiteral("true") : QStringLiteral("false"));
}

void NorvellixApp::quit_application()
{
    diag_line(QStringLiteral("Shutting down Norvellix..."));
    guarded(QStringLiteral("Could not stop activity monitoring: "), [this] {
        if (activity_monitor)
            activity_monitor->stop();
    });
    guarded(QStringLiteral("Could not stop assistant: "), [this] {
        if (assistant) {
            assistant_stopped_ = true;
            assistant->stop();
        }
    });
    guarded(QStringLiteral("Could not stop app lock: "), [this] {
        if (app_lock_system)
            app_lock_system->stop();
    });
    if (instance_manager)
        instance_manager->remove_lock();
    guarded(QStringLiteral("Could not hide tray icon: "), [this] {
        if (tray_icon)
            tray_icon->hide_icon();
    });
    quit_requested_ = true;
    guarded(QStringLiteral("Could not end the event loop: "), [this] { quit_function_(); });
}

void NorvellixApp::set_quit_function(std::function<void()> quit_function)
{
    quit_function_ = std::move(quit_function);
}

void NorvellixApp::stop_remaining_services()
{
    guarded(QStringLiteral("Could not stop activity monitoring: "), [this] {
        if (activity_monitor && activity_monitor->worker())
            activity_monitor->stop();
    });
    guarded(QStringLiteral("Could not stop assistant: "), [this] {
        if (assistant && !assistant_stopped_) {
            assistant_stopped_ = true;
            assistant->stop();
        }
    });
    guarded(QStringLiteral("Could not stop app lock: "), [this] {
        if (app_lock_system && app_lock_system->has_worker())
            app_lock_system->stop();
    });
}

void NorvellixApp::closeEvent(QCloseEvent *event)
{
    if (quit_requested_) {
        event->accept();
        return;
    }
    // Closing the window ends the program.
    guarded(QStringLiteral("Error while closing the window: "), [this] { quit_application(); });
    event->accept();
}

} // namespace norvellix
