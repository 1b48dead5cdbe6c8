#include "app/shell_services.h"

#include "assistant/assistant_controller.h"
#include "assistant/memory/assistant_store.h"
#include "app/tray_icon.h"
#include "config.h"
#include "core/app_lock.h"
#include "core/assistant_facade.h"
#include "core/monitor.h"
#include "platform/linux/linux_platform.h"

#include <utility>

namespace norvellix {

ProductionShellServices::ProductionShellServices(Database &database, Clock &clock, Platform platform, Dialogs &dialogs,
    Updater *updater, SystemLoadSource *assistant_load)
    : database_(database)
    , clock_(clock)
    , platform_(std::move(platform))
    , mail_sender_(SmtpSettings::from_config(config()))
    , views_(database, clock, dialogs, *platform_.autostart, updater, &process_launcher_, &mail_sender_)
    , assistant_parts_(clock, assistant_load, platform_)
{
}

std::unique_ptr<ActivityMonitor> ProductionShellServices::create_monitor()
{
    return std::make_unique<ActivityMonitor>(platform_, database_, clock_);
}

std::unique_ptr<AppLockFacade> ProductionShellServices::create_app_lock()
{
    // A platform of its own: the worker's X connection is used on the worker's thread alone.
    return std::make_unique<AppLockSystem>(make_linux_platform(), database_, clock_);
}

std::unique_ptr<AssistantFacade> ProductionShellServices::create_assistant(
    ActivityMonitor *monitor, Database &database, QObject *host_app)
{
    return std::make_unique<AssistantController>(
        monitor, std::make_shared<DatabaseAssistantStore>(database), nullptr, host_app, &assistant_parts_);
}

std::unique_ptr<NorvellixTrayIcon> ProductionShellServices::create_tray_icon(TrayHost *app)
{
    return std::make_unique<NorvellixTrayIcon>(app);
}

} // namespace norvellix
