#pragma once

#include "assistant/assistant_parts.h"
#include "core/mail_sender.h"
#include "platform/platform.h"
#include "platform/process_launcher.h"
#include "views/view_factory.h"

#include <memory>

class QObject;

namespace norvellix {

class ActivityMonitor;
class AppLockFacade;
class AssistantFacade;
class Clock;
class Config;
class Database;
class Updater;
class Dialogs;
class TrayHost;
class NorvellixTrayIcon;

// Creates the long-lived services of the application object, so tests can hand in fakes. Each
// call builds a new object; a failure to build it is an exception.
class ShellServiceFactory {
public:
    virtual ~ShellServiceFactory() = default;

    virtual std::unique_ptr<ActivityMonitor> create_monitor() = 0;
    virtual std::unique_ptr<AppLockFacade> create_app_lock() = 0;
    // `monitor` may be null; `host_app` is the object whose host slots the assistant invokes.
    virtual std::unique_ptr<AssistantFacade> create_assistant(
        ActivityMonitor *monitor, Database &database, QObject *host_app)
        = 0;
    virtual std::unique_ptr<NorvellixTrayIcon> create_tray_icon(TrayHost *app) = 0;
    // Builds the views of every main window; lives as long as the factory.
    virtual ViewFactory &view_factory() = 0;
};

// The program's services: the real activity monitor on the given platform, the real app lock
// on a Linux platform of its own and the assistant controller with the program's parts.
class ProductionShellServices final : public ShellServiceFactory {
public:
    // Everything given must outlive the factory and what it creates. The platform must hold
    // every facility.
    // `updater` (may be null) serves the settings tab's update card, which starts installers
    // and sends feedback mail through the factory's own launcher and mail sender.
    // The mail sender's settings are read from config() when the factory is built.
    // `assistant_load` (may be null) is the assistant's own load source, shared by every
    // controller: each profile covers the time since the previous one.
    ProductionShellServices(Database &database, Clock &clock, Platform platform, Dialogs &dialogs,
        Updater *updater = nullptr, SystemLoadSource *assistant_load = nullptr);

    std::unique_ptr<ActivityMonitor> create_monitor() override;
    std::unique_ptr<AppLockFacade> create_app_lock() override;
    std::unique_ptr<AssistantFacade> create_assistant(
        ActivityMonitor *monitor, Database &database, QObject *host_app) override;
    std::unique_ptr<NorvellixTrayIcon> create_tray_icon(TrayHost *app) override;
    ViewFactory &view_factory() override { return views_; }

private:
    Database &database_;
    Clock &clock_;
    Platform platform_;
    SystemProcessLauncher process_launcher_;
    CurlSmtpSender mail_sender_;
    DefaultViewFactory views_;
    ProductionAssistantParts assistant_parts_;
};

} // namespace norvellix
