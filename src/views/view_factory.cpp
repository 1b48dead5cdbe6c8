#include "views/view_factory.h"

#include "views/analytics_data.h"
#include "views/analytics_view.h"
#include "views/app_lock_view_base.h"
#include "views/app_lock_view.h"
#include "views/dashboard_store.h"
#include "views/dashboard_view.h"
#include "views/focus_store.h"
#include "views/focus_view.h"
#include "views/settings_view.h"

namespace norvellix {

DefaultViewFactory::DefaultViewFactory(Database &database, Clock &clock, Dialogs &dialogs, SessionAutostart &autostart,
    Updater *updater, ProcessLauncher *process_launcher, MailSender *mail_sender)
    : database_(database)
    , clock_(clock)
    , dialogs_(dialogs)
    , autostart_(autostart)
    , updater_(updater)
    , process_launcher_(process_launcher)
    , mail_sender_(mail_sender)
{
}

std::unique_ptr<DashboardViewBase> DefaultViewFactory::create_dashboard_view()
{
    return std::make_unique<DashboardView>(std::make_shared<DatabaseDashboardStore>(database_), clock_);
}

std::unique_ptr<AnalyticsViewBase> DefaultViewFactory::create_analytics_view()
{
    return std::make_unique<AnalyticsView>(std::make_shared<AnalyticsData>(database_, clock_), clock_);
}

std::unique_ptr<FocusViewBase> DefaultViewFactory::create_focus_view(AppLockFacade *app_lock_system)
{
    return std::make_unique<FocusView>(
        app_lock_system, std::make_shared<DatabaseFocusStore>(database_), clock_, dialogs_);
}

std::unique_ptr<AppLockViewBase> DefaultViewFactory::create_app_lock_view(AppLockFacade *app_lock_system)
{
    return std::make_unique<AppLockView>(app_lock_system, database_, dialogs_);
}

std::unique_ptr<SettingsViewBase> DefaultViewFactory::create_settings_view()
{
    return std::make_unique<SettingsView>(
        SettingsServices { database_, dialogs_, autostart_, updater_, process_launcher_, mail_sender_ });
}

} // namespace norvellix
