#pragma once

#include <memory>

namespace norvellix {

class AppLockFacade;
class AnalyticsViewBase;
class Clock;
class Database;
class Dialogs;
class MailSender;
class ProcessLauncher;
class Updater;
class AppLockViewBase;
class DashboardViewBase;
class FocusViewBase;
class SessionAutostart;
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

// The program's views.
class DefaultViewFactory final : public ViewFactory {
public:
    // Everything given must outlive the factory and the views it builds. The settings tab's
    // release feed, installer start and mail sender may be null (see SettingsServices).
    DefaultViewFactory(Database &database, Clock &clock, Dialogs &dialogs, SessionAutostart &autostart,
        Updater *updater = nullptr, ProcessLauncher *process_launcher = nullptr, MailSender *mail_sender = nullptr);

    std::unique_ptr<DashboardViewBase> create_dashboard_view() override;
    std::unique_ptr<AnalyticsViewBase> create_analytics_view() override;
    std::unique_ptr<FocusViewBase> create_focus_view(AppLockFacade *app_lock_system) override;
    std::unique_ptr<AppLockViewBase> create_app_lock_view(AppLockFacade *app_lock_system) override;
    std::unique_ptr<SettingsViewBase> create_settings_view() override;

private:
    Database &database_;
    Clock &clock_;
    Dialogs &dialogs_;
    SessionAutostart &autostart_;
    Updater *updater_;
    ProcessLauncher *process_launcher_;
    MailSender *mail_sender_;
};

} // namespace norvellix
