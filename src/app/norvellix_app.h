#pragma once

#include "core/assistant_facade.h"
#include "app/tray_icon.h"
#include "app/update_offer.h"
#include "core/updater.h"
#include "views/focus_view_base.h"
#include "views/settings_view_base.h"

#include <QList>
#include <QMainWindow>
#include <QPalette>
#include <QString>
#include <QSystemTrayIcon>

#include <functional>
#include <memory>
#include <optional>

class QCloseEvent;
class QHideEvent;
class QShowEvent;
class QTimer;

namespace norvellix {

class ActivityMonitor;
class AppLockFacade;
class AssistantFacade;
class Config;
class Database;
class Dialogs;
class InstanceManager;
class MainWindow;
class NorvellixTrayIcon;
class OnboardingDialogFactory;
class ProcessLauncher;
class ShellServiceFactory;

// What the application object works with. Everything must outlive it.
struct ShellContext {
    Database &database;
    ShellServiceFactory &services;
    Dialogs &dialogs;
    // Null gives the program's own: a release feed that finds nothing, the system's process
    // start and no welcome setup.
    Updater *updater = nullptr;
    ProcessLauncher *process_launcher = nullptr;
    OnboardingDialogFactory *onboarding_dialogs = nullptr;
    // Asked between the steps of the construction: true when a termination request came, which
    // ends the construction at that step (the caller then quits). Null: never.
    std::function<bool()> termination_pending {};
};

// The application object: the top-level window and the owner of every long-lived service
// (monitor, tray icon, app lock, assistant). The constructor builds the window and starts the
// services; quit_application is the orderly shut-down. Everything runs on the user-interface
// thread, and no exception leaves a slot, timer or event handler of this class.
class NorvellixApp : public QMainWindow, public TrayHost, public AppHandover {
    Q_OBJECT
    // The tray icon for those that know the application object only by its properties (the
    // assistant's actions show their fallback balloons there).
    Q_PROPERTY(QSystemTrayIcon *tray_icon READ tray_icon_object)

public:
    NorvellixApp(ShellContext context, bool start_minimized = false, InstanceManager *instance_manager = nullptr,
        bool delayed_services = true);
    // Runs the stop sequence unless it ran already, then destroys the services.
    ~NorvellixApp() override;

    // The window's content; replaced by every theme change.
    MainWindow *main_window = nullptr;
    // Services; each stays null while it could not be created.
    ActivityMonitor *activity_monitor = nullptr;
    NorvellixTrayIcon *tray_icon = nullptr;
    QSystemTrayIcon *tray_icon_object() const;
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
    // `greet`: the companion greets once started (not after a silent start).
    void setup_assistant(bool greet = true);

    // Start-up offer of a newer release: once per process, 1800 ms after this call, never for a
    // hidden start.
    void schedule_startup_update_check();
    void _run_startup_update_check();
    void _prompt_for_startup_update(const ReleaseInfo &release_info);
    void _notify_update_available_later(const QString &latest_version);
    // Without a record the one the start-up check stored; with neither nothing happens.
    void download_and_install_update(const std::optional<ReleaseInfo> &release_info = std::nullopt);
    static VersionKey _version_key(const std::optional<QString> &version_text);
    // The offer's state (the release found, the update folder).
    StartupUpdateOffer &update_offer() { return *update_offer_; }

    // Settings and welcome setup.
    // The one place stored preferences reach the running services, at start and after every
    // successful save: prints one line for each stored value replaced by its default and loads
    // the idle threshold into the configuration. The other preferences are read where they act.
    void apply_stored_preferences();
    bool _should_show_onboarding() const;
    // Turns the assistant on (a new controller unless one is held) or off (stopped, released).
    void _set_assistant_enabled(bool enabled);

    // Window and theme. apply_theme without a name applies the stored theme; it reports its own
    // failures. The rebuild builds a new window under the live palette on the same tab.
    void apply_theme(const std::optional<QString> &theme_name = std::nullopt);
    QPalette _build_palette() const;
    QString _build_app_stylesheet() const;
    void _rebuild_main_window();
    void _connect_main_window_signals();
    // Connects the shell to one built page and hands it what waited for it. Failures reach the
    // caller.
    void _wire_page(const QString &tab_name);

    // Wires the monitor to the current dashboard and the tray, and its day change (once per
    // monitor) to this.
    void _connect_monitor_to_views();
    // Resumes a paused monitor, else pauses it; for the tray.
    void toggle_monitoring_paused() override;

    // Visibility; hiding stops nothing.
    void show_main_window();
    void hide_to_tray();
    void toggle_main_window() override;
    // Whether a tray icon is shown by a tray host now; without one a hidden window could not be
    // brought back.
    bool tray_available() const;
    // While the window is hidden, the tray host is checked every `tray_watch_interval_ms`; when
    // a tray host that was there is gone, the window is shown again. Without a tray host seen
    // since it was hidden (a `--minimized` start on a desktop without a tray), the window shows
    // at the `tray_wait_checks`-th check, without taking the focus.
    void check_tray_presence();
    void watch_tray_while_hidden();
    QTimer *tray_watch_timer = nullptr;
    int tray_watch_interval_ms = 5000;
    int tray_wait_checks = 3;
    bool tray_seen_ = false;
    int tray_missing_checks_ = 0;

    // The rest of what the tray asks of its host.
    QWidget *tray_dialog_parent() override { return this; }
    // A minimised window is not in view: the tray offers to show it.
    bool main_window_visible() const override { return isVisible() && !isMinimized(); }
    QString monitoring_state() const override;
    QString foreground_unseen_reason() const override;
    void restart_monitoring_services() override;
    Database &usage_database() override { return database_; }
    InstanceManager *instance_guard() const override { return instance_manager; }
    bool show_note_in_window(const QString &title, const QString &text, int milliseconds) override;

    // Boolean settings, read at every use: on exactly when the stored text in lower case is
    // "true".
    bool _is_silent_startup() const;
    bool _notifications_enabled() const;
    bool _assistant_enabled() const;

    // Runs the stop sequence, has the instance guard remove the lock file, hides the tray icon
    // and ends the event loop; every event loop the start or a dialog runs ends with it. Asks
    // nothing: a termination request and the duplicate-instance watchdog quit this way.
    void quit_application() override;
    // A quit from the program's own controls (the tray's "Quit Norvellix", closing the window):
    // while a focus session is open it asks first, once, and a cancel keeps everything running.
    void request_quit() override;
    // Whether the event loop has been asked to end. A request made before the loop runs is
    // kept here; the entry point then does not enter the loop.
    bool quit_requested() const override { return quit_requested_; }
    // The settings tab's hand-over to a started installer: the stop sequence and the end of the
    // event loop, 250 ms from now (as after the start-up offer's installer).
    void quit_for_installer() override;
    // Replaces what ends the event loop (QCoreApplication::quit), for tests.
    void set_quit_function(std::function<void()> quit_function);
    // The stop sequence: the monitor (first, so it writes its open session), the assistant and
    // the app lock, each step guarded. It runs once: the quit, the installer hand-over, the end of
    // the event loop and the destructor all call it. Never throws.
    void stop_services();
    bool services_stopped() const { return services_stopped_; }

public Q_SLOTS:
    // For the settings view's theme request: applies the theme and rebuilds the window, even for
    // the theme in force.
    void change_theme(const QString &theme_name);

    // Host slots. Other threads (the assistant's actions) invoke them by name as queued calls;
    // names and parameter types are part of that contract.
    // Applies a saved settings record (also the welcome setup's): the assistant on or off and its
    // companion, a refresh of every view, and a balloon.
    void _handle_settings_saved(const QVariantMap &_payload);
    // Runs a new welcome-setup dialog modally, when this build has one.
    void show_onboarding();
    // The welcome setup's record: applied as saved settings, then the tab of the chosen goal.
    void _apply_onboarding_flow(const QVariantMap &payload);

    // Selects the tab of one of the five keys and shows the window; other texts change nothing.
    void open_tab(const QString &tab_name) override;
    // Opens the focus tab, selects the mode of that length (never the break) and starts it.
    void start_focus_session(int duration_minutes = 25) override;
    // The focus tab's open session: {"open": false}, or {"open": true, "break", "paused",
    // "seconds_left"}. The assistant's actions read it before they start a session or a break.
    Q_INVOKABLE QVariantMap focus_session_state() const;
    // A tray balloon now, whatever the notifications setting; dropped without a tray icon.
    void assistant_show_message(const QString &title, const QString &message, int timeout_ms = 3000);
    // The same balloon after `delay_ms` (negative counts as 0); kept in memory only.
    void assistant_schedule_message(int delay_ms, const QString &title, const QString &message);

protected:
    // Visible with minimize_to_tray_on_close on: asks whether to hide to the tray, quit (asking
    // again while a focus session is open) or keep the window. Otherwise quits.
    // Without a tray host: quits, asking first only while a focus session runs.
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private Q_SLOTS:
    void _handle_day_changed(const QString &iso_date);
    void _handle_focus_completed(const norvellix::FocusHistoryEntry &session_data);
    void _handle_assistant_response(const QString &response_text, const norvellix::ReplyData &structured_data);
    void _handle_assistant_status(const QString &status);
    void _handle_assistant_suggestion(const norvellix::AssistantSuggestion &suggestion);

private:
    // Offers the settings view's tray choices only while a tray host is there.
    void offer_tray_choices();
    // The settings hand-off itself; failures reach the caller.
    void apply_saved_settings(const QVariantMap &payload);
    // "Settings updated successfully.", with a tray icon and notifications on.
    void show_save_message();
    // The message of a save whose theme change rebuilds the window, once that is done.
    void show_pending_save_message();
    // The hand-over to a launched installer: the services stopped in the quit order, then the end
    // of the event loop (the lock file goes with the process).
    void stop_services_and_quit();
    bool setting_on(const char *key, const QString &default_value) const;
    // Asks before a quit that would end an open focus session; true when the quit may go on.
    // False without asking while one of the quit questions is on screen or the quit ran already.
    bool confirm_quit_during_focus();
    // A step of the construction may go on: no termination request has come.
    bool start_goes_on() const;
    // The shell's own event balloons: only with a tray icon and notifications on.
    void show_event_balloon(
        const QString &title, const QString &text, QSystemTrayIcon::MessageIcon icon, int milliseconds);
    // Tells of a damaged database while running, whatever the notification setting: the time
    // shown may no longer be saved.
    void show_database_damage(const QString &path);

    Database &database_;
    ShellServiceFactory &services_;
    Dialogs &dialogs_;
    std::function<void()> quit_function_;
    bool quit_requested_ = false;
    bool services_stopped_ = false;
    bool shown_before_ = false;
    // Hidden to the tray while maximised: shown maximised again.
    bool restore_maximized_ = false;
    // The close question or the focus question is on screen.
    bool quit_question_open_ = false;
    bool save_message_pending_ = false;
    std::function<bool()> termination_pending_;
    // The assistant offers no running test: remember that it was stopped.
    bool assistant_stopped_ = false;
    std::unique_ptr<Updater> own_updater_;
    Updater *updater_ = nullptr; // the context's or our own
    std::unique_ptr<ProcessLauncher> own_process_launcher_;
    std::unique_ptr<OnboardingDialogFactory> own_onboarding_dialogs_;
    OnboardingDialogFactory *onboarding_dialogs_ = nullptr;
    std::unique_ptr<StartupUpdateOffer> update_offer_;
    // The latest assistant reply that came before the dashboard was built.
    struct PendingReply {
        QString text;
        ReplyData data;
    };
    std::optional<PendingReply> pending_assistant_reply_;
};

} // namespace norvellix
