#pragma once

#include <memory>

namespace norvellix {

class AppLockFacade;
class AnalyticsViewBase;
class Clock;
class Database;
class AppLockViewBase;
class DashboardViewBase;
class FocusViewBase;
class SettingsViewBase;

// Creates the five pages of the main window. Each view is built without a parent and does its
// own start-up work in its constructor; a failure reaches the caller.
class ViewFactory {
public:
    virtual ~ViewFactory() = default;

    virtual std::unique_ptr<DashboardViewBase> create_dashboard_view() = 0;
    virtual std::unique_ptr<AnalyticsViewBase> create_analytics_view() = 0;
    virtual std::unique_ptr<FocusViewBase> create_focus_view(AppLockFacade *app_lock_system) = 0;
    virtual std::unique_ptr<AppLockViewBase> create_app_lock_view(AppLockFacade *app_lock_system) = 0;
    virtual std::unique_ptr<SettingsViewBase> create_settings_view() = 0;
};

// The program's views. A view that is not available yet is a plain page naming it.
class DefaultViewFactory final : public ViewFactory {
public:
    // The database and the clock must outlive the factory and every view it builds.
    DefaultViewFactory(Database &database, Clock &clock);

    std::unique_ptr<DashboardViewBase> create_dashboard_view() override;
    std::unique_ptr<AnalyticsViewBase> create_analytics_view() override;
    std::unique_ptr<FocusViewBase> create_focus_view(AppLockFacade *app_lock_system) override;
    std::unique_ptr<AppLockViewBase> create_app_lock_view(AppLockFacade *app_lock_system) override;
    std::unique_ptr<SettingsViewBase> create_settings_view() override;

private:
    Database &database_;
    Clock &clock_;
};

} // namespace norvellix
