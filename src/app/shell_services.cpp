#include "app/shell_services.h"

#include "core/app_lock_facade.h"
#include "core/assistant_facade.h"
#include "core/monitor.h"
#include "app/tray_icon.h"

#include <utility>

namespace norvellix {

namespace {

class DormantAppLock final : public AppLockFacade {
public:
    void start() override { }
    void stop() override { }
    bool has_worker() const override { return false; }
    void clear_focus_blocks() override { }
};

class DormantAssistant final : public AssistantFacade {
public:
    void start() override { }
    void stop() override { }
    void update_preferences(const QVariantMap &) override { }
};

} // namespace

ProductionShellServices::ProductionShellServices(Config &config, Database &database, Clock &clock, Platform platform)
    : config_(config)
    , database_(database)
    , clock_(clock)
    , platform_(std::move(platform))
    , views_(database, clock)
{
}

std::unique_ptr<ActivityMonitor> ProductionShellServices::create_monitor()
{
    return std::make_unique<ActivityMonitor>(config_, platform_, database_, clock_);
}

std::unique_ptr<AppLockFacade> ProductionShellServices::create_app_lock()
{
    return std::make_unique<DormantAppLock>();
}

std::unique_ptr<AssistantFacade> ProductionShellServices::create_assistant(
    ActivityMonitor *, Database &, QObject *)
{
    return std::make_unique<DormantAssistant>();
}

std::unique_ptr<NorvellixTrayIcon> ProductionShellServices::create_tray_icon(TrayHost *app)
{
    return std::make_unique<NorvellixTrayIcon>(app);
}

} // namespace norvellix
