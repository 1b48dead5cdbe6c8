#include "app/norvellix_app.h"

#include "assistant/assistant_controller.h"
#include "assistant/companion/buddy_widget.h"
#include "app/dialogs.h"
#include "app/main_window.h"
#include "app/shell_services.h"
#include "app/splash_screen.h"
#include "app/theme.h"
#include "app/tray_icon.h"
#include "base/diag.h"
#include "base/numbers.h"
#include "config.h"
#include "core/app_lock_facade.h"
#include "core/assistant_facade.h"
#include "core/database/database.h"
#include "core/instance_manager.h"
#include "core/monitor.h"
#include "core/database/settings_keys.h"
#include "core/stored_preferences.h"
#include "platform/process_launcher.h"
#include "views/dashboard_view_base.h"
#include "views/onboarding_dialog_base.h"
#include "views/settings_view_base.h"
#include "views/view_factory.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QHideEvent>
#include <QIcon>
#include <QScopeGuard>
#include <QShowEvent>
#include <QTabWidget>
#include <QTimer>

#include <algorithm>
#include <exception>
#include <utility>

namespace norvellix {

namespace {

// How long the first paint of the window may hold the start of the services back (a busy machine,
// a window manager that is slow to map it), never for good.
constexpr int kFirstPaintWaitMs = 5000;

void set_program_icon(QWidget *window)
{
    const QString icon_path = config().RESOURCES_DIR + QStringLiteral("/logo/norvellix.ico");
    if (QFileInfo::exists(icon_path))
        window->setWindowIcon(QIcon(icon_path));
}

// The first `count` characters (code points) of `text`; a surrogate pair is never split.
QString first_characters(const QString &text, int count)
{
    qsizetype end = 0;
    for (int taken = 0; taken < count && end < text.size(); ++taken) {
        const bool pair = text.at(end).isHighSurrogate() && end + 1 < text.size() && text.at(end + 1).isLowSurrogate();
        end += pair ? 2 : 1;
    }
    return text.left(end);
}

} // namespace

NorvellixApp::NorvellixApp(
    ShellContext context, bool start_minimized, InstanceManager *instance_manager, bool delayed_services)
    : QMainWindow(nullptr)
    , start_minimized(start_minimized)
    , instance_manager(instance_manager)
    , delayed_services(delayed_services)
    , database_(context.database)
    , services_(context.services)
    , dialogs_(context.dialogs)
    // exit() rather than quit(): Qt 6's quit() first asks every window to close, and a window
    // that hides instead of closing would veto it. exit() also ends every nested loop that runs
    // (a dialog, the wait for a first paint) and makes each one started after it return at once,
    // so nothing of the start, such as the welcome setup, can hold a quit up. A quit asked for
    // before the main loop runs is kept by quit_requested(): the entry point then skips the loop.
    , quit_function_([] { QCoreApplication::exit(0); })
    , termination_pending_(std::move(context.termination_pending))
{
    Updater *updater = context.updater;
    if (!updater) {
        own_updater_ = std::make_unique<NoReleaseUpdater>();
        updater = own_updater_.get();
    }
    updater_ = updater;
    ProcessLauncher *process_launcher = context.process_launcher;
    if (!process_launcher) {
        own_process_launcher_ = std::make_unique<SystemProcessLauncher>();
        process_launcher = own_process_launcher_.get();
    }
    onboarding_dialogs_ = context.onboarding_dialogs;
    if (!onboarding_dialogs_) {
        own_onboarding_dialogs_ = std::make_unique<NoOnboardingDialogs>();
        onboarding_dialogs_ = own_onboarding_dialogs_.get();
    }
    UpdateOfferHost update_host;
    update_host.window = this;
    update_host.tray_icon = [this] { return tray_icon; };
    update_host.notifications_enabled = [this] { return _notifications_enabled(); };
    update_host.quit_requested = [this] { return quit_requested_; };
    update_host.stop_services_and_quit = [this] { stop_services_and_quit(); };
    update_offer_ = std::make_unique<StartupUpdateOffer>(
        std::move(update_host), dialogs_, *updater, *process_launcher, config().APP_VERSION);

    // Damage any writer finds (the monitor's thread among them) is told on this thread, once.
    database_.set_damage_listener([this](const QString &path) {
        QMetaObject::invokeMethod(this, [this, path] { show_database_damage(path); }, Qt::QueuedConnection);
    });

    // A constructor that throws runs no destructor: stop what was started before the members
    // (worker threads among them) are destroyed.
    // A termination request ends the construction at the next step; what was started until
    // then is stopped by the quit that follows.
    try {
        apply_stored_preferences();
        setup_ui();
        // The frame is shown and painted first, as quickly as a bare window's, and the current
        // page is built into it right after; only then do the services start, so the window never
        // stands unpainted while they do.
        if (!start_minimized) {
            showMaximized();
            wait_for_first_paint(this, kFirstPaintWaitMs);
            if (!start_goes_on())
                return;
            main_window->build_page_on_show = true;
            main_window->ensure_page(MainWindow::page_keys().value(main_window->tabs->currentIndex()));
            set_program_icon(this);
        }
        if (!start_goes_on())
            return;
        setup_monitor();
        setup_tray();
        if (!start_goes_on())
            return;
        if (delayed_services)
            setup_services();
        else
            start_background_services(start_minimized && !_is_silent_startup());
        if (!start_goes_on())
            return;
        // A silent start does not greet either.
        if (_assistant_enabled())
            setup_assistant(!_is_silent_startup());
        // Armed last, so the wait for the first paint above never runs it half-way through the
        // start.
        if (_should_show_onboarding() && start_goes_on())
            QTimer::singleShot(250, this, &NorvellixApp::show_onboarding);
    } catch (...) {
        database_.set_damage_listener({});
        stop_services();
        throw;
    }
}

NorvellixApp::~NorvellixApp()
{
    database_.set_damage_listener({});
    stop_services();
    // The assistant goes first: an engine still at work is waited for here, while the monitor
    // and the database it reads are still there. The tray icon and the timers go with the window.
    delete assistant;
    assistant = nullptr;
    AssistantController::wait_for_released_engines();
    delete activity_monitor;
    activity_monitor = nullptr;
    delete app_lock_system;
    app_lock_system = nullptr;
}

void NorvellixApp::setup_ui()
{
    setWindowTitle(config().APP_NAME + QStringLiteral(" v") + config().APP_VERSION);
    setMinimumSize(1000, 600);
    // Reading the icon loads an image plugin: a manual start does that once its window is on
    // the screen (see the constructor).
    if (start_minimized)
        set_program_icon(this);

    // The views read the palette only while they build their widgets, so the stored theme is made
    // live before the first window is built.
    apply_theme();
    // No page yet: a hidden start builds the current one when the window is first shown, a
    // manual start once the window's frame has painted (see the constructor).
    main_window = new MainWindow(services_.view_factory(), app_lock_system, QStringList {});
    if (!start_minimized)
        main_window->build_page_on_show = false;
    setCentralWidget(main_window);
    _connect_main_window_signals();

    if (start_minimized)
        hide();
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
        // The facade prints "Activity monitoring started" itself.
        activity_monitor->start();
        _connect_monitor_to_views();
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
        tray_icon->dialogs = &dialogs_;
        // Without a tray host (GNOME without its extension, a bare X server) the icon is not seen.
        diag_line(QSystemTrayIcon::isSystemTrayAvailable()
                ? QStringLiteral("System tray created")
                : QStringLiteral("No system tray available: the tray icon is not shown"));
        _connect_monitor_to_views();
    } catch (...) {
        diag_line(QStringLiteral("Failed to create system tray: ") + current_error_text());
    }
    // The window was built before the tray; a start without a window needs the watch as well.
    run_guarded(QStringLiteral("Could not update the tray choices: "), [this] { offer_tray_choices(); });
    if (!isVisible())
        watch_tray_while_hidden();
}

void NorvellixApp::setup_services()
{
    // The balloon tells only a start that shows no window; the window says it all otherwise.
    QTimer::singleShot(1000, this, [this] { start_background_services(start_minimized && !_is_silent_startup()); });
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
        // The facade's start() prints "App lock system started" itself.
        if (main_window)
            main_window->set_app_lock_system(app_lock_system);
    } catch (...) {
        diag_line(QStringLiteral("App lock system failed: ") + current_error_text());
    }
}

void NorvellixApp::setup_assistant(bool greet)
{
    if (assistant)
        return;
    try {
        std::unique_ptr<AssistantFacade> created
            = services_.create_assistant(activity_monitor, database_, this);
        assistant = created.release();
        assistant->setParent(this);
        assistant_stopped_ = false;
        connect(assistant, &AssistantFacade::response_ready, this, &NorvellixApp::_handle_assistant_response);
        connect(assistant, &AssistantFacade::status_changed, this, &NorvellixApp::_handle_assistant_status);
        connect(assistant, &AssistantFacade::proactive_suggestion, this, &NorvellixApp::_handle_assistant_suggestion);
        assistant->set_greeting(greet);
        assistant->start();
        diag_line(QStringLiteral("Smart assistant initialized"));
    } catch (...) {
        diag_line(QStringLiteral("Could not initialize assistant: ") + current_error_text());
    }
}

void NorvellixApp::_set_assistant_enabled(bool enabled)
{
    if (enabled) {
        setup_assistant();
        return;
    }
    if (!assistant)
        return;
    // A failed stop keeps the controller held, so the shut-down tries again.
    assistant->stop();
    AssistantFacade *stopped = assistant;
    assistant = nullptr;
    assistant_stopped_ = true;
    // Released through the event loop, never while it may still be emitting; its worker is the
    // facade's to wait for.
    stopped->deleteLater();
}

void NorvellixApp::_handle_assistant_response(const QString &response_text, const ReplyData &structured_data)
{
    try {
        if (main_window && main_window->dashboard_view)
            main_window->dashboard_view->show_assistant_response(response_text, structured_data);
        else
            pending_assistant_reply_ = PendingReply { response_text, structured_data };
    } catch (...) {
        diag_line(QStringLiteral("Could not show assistant response: ") + current_error_text());
    }
}

void NorvellixApp::_handle_assistant_status(const QString &)
{
    // The shell shows none of the assistant's status texts.
}

void NorvellixApp::_handle_assistant_suggestion(const AssistantSuggestion &suggestion)
{
    try {
        if (tray_icon) {
            tray_icon->show_message(QStringLiteral("Norvellix Suggestion"), first_characters(suggestion.message, 100),
                QSystemTrayIcon::Warning, 5000);
        }
    } catch (...) {
        diag_line(QStringLiteral("Could not show assistant suggestion: ") + current_error_text());
    }
}

// ---- Settings and welcome setup ----

void NorvellixApp::apply_stored_preferences()
{
    const StoredPreferences preferences
        = read_stored_preferences(database_, config(), BuddyWidget::available_characters());
    for (const PreferenceFallback &fallback : preferences.fallbacks)
        diag_line(fallback_line(fallback));
    apply_to_config(preferences, config());
}

void NorvellixApp::apply_saved_settings(const QVariantMap &payload)
{
    apply_stored_preferences();
    if (payload.contains(QStringLiteral("assistant_enabled")))
        _set_assistant_enabled(payload.value(QStringLiteral("assistant_enabled")).toBool());
    if (assistant) {
        QVariantMap assistant_updates;
        if (payload.contains(QStringLiteral("assistant_character")))
            assistant_updates.insert(
                QStringLiteral("assistant_character"), payload.value(QStringLiteral("assistant_character")));
        if (!assistant_updates.isEmpty())
            assistant->update_preferences(assistant_updates);
    }
    if (main_window)
        main_window->refresh_all();
    // A save that changes the theme rebuilds the window right after this handler: the message
    // goes to the rebuilt window, where it stays its whole time however long the rebuild took.
    // Should no rebuild come, the event loop shows it.
    const QString theme = payload.value(QStringLiteral("theme")).toString();
    if (!theme.isEmpty() && theme.toLower() != config().CURRENT_THEME) {
        save_message_pending_ = true;
        QTimer::singleShot(0, this, [this] { show_pending_save_message(); });
        return;
    }
    show_save_message();
}

void NorvellixApp::show_save_message()
{
    if (tray_icon && _notifications_enabled()) {
        tray_icon->show_message(QStringLiteral("Norvellix"), QStringLiteral("Settings updated successfully."),
            QSystemTrayIcon::Information, 1800);
    }
}

void NorvellixApp::show_pending_save_message()
{
    if (std::exchange(save_message_pending_, false))
        run_guarded(QStringLiteral("Could not apply saved settings: "), [this] { show_save_message(); });
}

void NorvellixApp::_handle_settings_saved(const QVariantMap &_payload)
{
    try {
        apply_saved_settings(_payload);
    } catch (...) {
        diag_line(QStringLiteral("Could not apply saved settings: ") + current_error_text());
    }
}

bool NorvellixApp::_should_show_onboarding() const
{
    if (start_minimized)
        return false;
    return !setting_on(settings::onboarding_completed.name, *settings::onboarding_completed.fallback());
}

void NorvellixApp::show_onboarding()
{
    // A quit asked for before the timer fired (at the start, say) leaves the setup for next time.
    if (quit_requested_)
        return;
    try {
        const std::unique_ptr<OnboardingDialogBase> dialog = onboarding_dialogs_->create_onboarding_dialog(this);
        if (!dialog)
            return;
        dialog->set_tray_available(tray_available());
        connect(dialog.get(), &OnboardingDialogBase::onboarding_completed, this, &NorvellixApp::_apply_onboarding_flow);
        dialog->exec();
    } catch (...) {
        diag_line(QStringLiteral("Could not show the welcome setup: ") + current_error_text());
    }
}

void NorvellixApp::_apply_onboarding_flow(const QVariantMap &payload)
{
    try {
        apply_saved_settings(payload);
        const QString goal
            = payload.value(QStringLiteral("onboarding_primary_goal"), QStringLiteral("focus")).toString();
        QString tab = QStringLiteral("dashboard");
        if (goal == QLatin1String("focus"))
            tab = QStringLiteral("focus");
        else if (goal == QLatin1String("distraction"))
            tab = QStringLiteral("app_lock");
        if (main_window)
            main_window->set_active_tab(tab);
    } catch (...) {
        diag_line(QStringLiteral("Could not apply the welcome setup: ") + current_error_text());
    }
}

// ---- Start-up update offer ----

void NorvellixApp::schedule_startup_update_check()
{
    if (start_minimized || _startup_update_prompted)
        return;
    _startup_update_prompted = true;
    QTimer::singleShot(1800, this, [this] { _run_startup_update_check(); });
}

void NorvellixApp::_run_startup_update_check()
{
    if (quit_requested_)
        return;
    update_offer_->_run_startup_update_check();
}

void NorvellixApp::_prompt_for_startup_update(const ReleaseInfo &release_info)
{
    update_offer_->_prompt_for_startup_update(release_info);
}

void NorvellixApp::_notify_update_available_later(const QString &latest_version)
{
    update_offer_->_notify_update_available_later(latest_version);
}

void NorvellixApp::download_and_install_update(const std::optional<ReleaseInfo> &release_info)
{
    update_offer_->download_and_install_update(release_info);
}

VersionKey NorvellixApp::_version_key(const std::optional<QString> &version_text)
{
    return version_key(version_text);
}

void NorvellixApp::quit_for_installer()
{
    update_offer_->quit_for_installer();
}

void NorvellixApp::stop_services_and_quit()
{
    stop_services();
    quit_requested_ = true;
    run_guarded(QStringLiteral("Could not end the event loop: "), [this] { quit_function_(); });
}

bool NorvellixApp::start_goes_on() const
{
    return !termination_pending_ || !termination_pending_();
}

bool NorvellixApp::setting_on(const char *key, const QString &default_value) const
{
    const std::optional<QString> value = database_.get_setting(QString::fromLatin1(key), default_value);
    return settings::is_on(value);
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
    const bool configured = config().ASSISTANT_CONFIG.value(QStringLiteral("enabled"), true).toBool();
    return setting_on(settings::assistant_enabled.name, configured ? QStringLiteral("true") : QStringLiteral("false"));
}

void NorvellixApp::quit_application()
{
    diag_line(QStringLiteral("Shutting down Norvellix..."));
    stop_services();
    if (instance_manager)
        instance_manager->remove_lock();
    run_guarded(QStringLiteral("Could not hide tray icon: "), [this] {
        if (tray_icon)
            tray_icon->hide_icon();
    });
    quit_requested_ = true;
    run_guarded(QStringLiteral("Could not end the event loop: "), [this] { quit_function_(); });
}

void NorvellixApp::set_quit_function(std::function<void()> quit_function)
{
    quit_function_ = std::move(quit_function);
}

void NorvellixApp::stop_services()
{
    if (services_stopped_)
        return;
    services_stopped_ = true;
    // A download in progress lets events run, so a quit can come in the middle of it: the
    // transfer ends instead of running on.
    run_guarded(QStringLiteral("Could not stop the update transfer: "), [this] {
        if (updater_)
            updater_->stop_transfers();
    });
    run_guarded(QStringLiteral("Could not stop activity monitoring: "), [this] {
        if (activity_monitor) {
            // The window and the tray are not brought up to date on the way out.
            disconnect(activity_monitor, &ActivityMonitor::state_changed, nullptr, nullptr);
            activity_monitor->stop();
        }
    });
    run_guarded(QStringLiteral("Could not stop assistant: "), [this] {
        if (assistant && !assistant_stopped_) {
            assistant_stopped_ = true;
            assistant->stop();
        }
    });
    run_guarded(QStringLiteral("Could not stop app lock: "), [this] {
        if (app_lock_system)
            app_lock_system->stop();
    });
}

QString NorvellixApp::monitoring_state() const
{
    return activity_monitor ? activity_monitor->get_current_status().status : QString();
}

QString NorvellixApp::foreground_unseen_reason() const
{
    return activity_monitor ? activity_monitor->get_current_status().unseen_reason : QString();
}

void NorvellixApp::restart_monitoring_services()
{
    if (activity_monitor) {
        activity_monitor->stop();
        activity_monitor->start();
    }
    if (app_lock_system) {
        app_lock_system->stop();
        app_lock_system->start();
    }
}

// ---- Window and theme ----

void NorvellixApp::apply_theme(const std::optional<QString> &theme_name)
{
    try {
        const QString name = theme_name
            ? *theme_name
            : database_.get_setting(QString::fromLatin1(settings::theme.name), QStringLiteral("dark"))
                  .value_or(QStringLiteral("dark"));
        config().set_theme(name);
        database_.set_setting(QString::fromLatin1(settings::theme.name), config().CURRENT_THEME);
        if (qobject_cast<QApplication *>(QCoreApplication::instance())) {
            QApplication::setStyle(QStringLiteral("Fusion"));
            QApplication::setPalette(_build_palette());
        }
        // On this window only: it reaches the views and their dialogs, not other top-level windows.
        setStyleSheet(_build_app_stylesheet());
    } catch (...) {
        diag_line(QStringLiteral("Theme loading failed: ") + current_error_text());
    }
}

QPalette NorvellixApp::_build_palette() const
{
    return build_palette(config().COLORS);
}

QString NorvellixApp::_build_app_stylesheet() const
{
    return build_app_stylesheet(config().COLORS);
}

void NorvellixApp::change_theme(const QString &theme_name)
{
    try {
        apply_theme(theme_name);
        _rebuild_main_window();
    } catch (...) {
        diag_line(QStringLiteral("Could not rebuild the window: ") + current_error_text());
    }
    show_pending_save_message();
}

void NorvellixApp::_rebuild_main_window()
{
    MainWindow *old_window = main_window;
    const int remembered_tab = old_window && old_window->tabs ? old_window->tabs->currentIndex() : 0;

    // Only the pages that exist are built again; the others are built when first shown.
    auto *new_window = new MainWindow(services_.view_factory(), app_lock_system,
        old_window ? std::optional<QStringList>(old_window->built_pages()) : std::nullopt);

    // An open focus session moves to the new focus page as it stands, with what it holds back.
    std::optional<OpenFocusSession> open_session;
    if (old_window && old_window->focus_view && old_window->focus_view->has_open_session()) {
        open_session = old_window->focus_view->hand_over_session();
        // A session that cannot move ends here: nothing would release what it holds back.
        if (!open_session && app_lock_system)
            app_lock_system->clear_focus_blocks();
    }

    if (old_window) {
        if (activity_monitor && old_window->dashboard_view)
            disconnect(activity_monitor, nullptr, old_window->dashboard_view, nullptr);
        disconnect(old_window, &MainWindow::page_created, this, nullptr);
        // This may run inside the save of the old window's own settings view: the old window
        // must outlive that call, so it is only taken out (hidden, still owned by this window
        // in case the event loop never runs again) and deleted by the event loop.
        takeCentralWidget();
        old_window->setParent(this);
    }
    main_window = new_window;
    setCentralWidget(new_window);

    _connect_main_window_signals();
    apply_theme(config().CURRENT_THEME);
    if (activity_monitor)
        _connect_monitor_to_views();
    if (app_lock_system)
        main_window->set_app_lock_system(app_lock_system);
    if (open_session) {
        FocusViewBase *focus = main_window->focus_view;
        if ((!focus || !focus->take_over_session(*open_session)) && app_lock_system)
            app_lock_system->clear_focus_blocks();
    }
    if (main_window->tabs)
        main_window->tabs->setCurrentIndex(std::max(0, std::min(remembered_tab, main_window->tabs->count() - 1)));
    if (old_window) {
        main_window->carry_note_from(*old_window);
        old_window->deleteLater();
    }
}

void NorvellixApp::_connect_main_window_signals()
{
    if (!main_window)
        return;
    for (const QString &tab_name : main_window->built_pages())
        _wire_page(tab_name);
    // Pages built later are wired as they come.
    connect(main_window, &MainWindow::page_created, this, [this](const QString &tab_name) {
        try {
            _wire_page(tab_name);
        } catch (...) {
            diag_line(QStringLiteral("Could not connect the page: ") + current_error_text());
        }
    });
}

void NorvellixApp::_wire_page(const QString &tab_name)
{
    if (!main_window)
        return;
    if (tab_name == QLatin1String("dashboard")) {
        _connect_monitor_to_views();
        // A reply that came while the dashboard did not exist is shown now.
        if (pending_assistant_reply_ && main_window->dashboard_view) {
            const PendingReply reply = *std::exchange(pending_assistant_reply_, std::nullopt);
            main_window->dashboard_view->show_assistant_response(reply.text, reply.data);
        }
    } else if (tab_name == QLatin1String("focus")) {
        if (FocusViewBase *focus = main_window->focus_view)
            connect(focus, &FocusViewBase::focus_completed, this, &NorvellixApp::_handle_focus_completed,
                Qt::UniqueConnection);
    } else if (tab_name == QLatin1String("settings")) {
        if (SettingsViewBase *settings_view = main_window->settings_view) {
            connect(settings_view, &SettingsViewBase::theme_requested, this, &NorvellixApp::change_theme,
                Qt::UniqueConnection);
            connect(settings_view, &SettingsViewBase::settings_saved, this, &NorvellixApp::_handle_settings_saved,
                Qt::UniqueConnection);
            connect(settings_view, &SettingsViewBase::onboarding_requested, this, &NorvellixApp::show_onboarding,
                Qt::UniqueConnection);
            settings_view->set_app_handover(this);
            settings_view->set_tray_available(tray_available());
        }
    }
}

// ---- Monitor and app lock hook-up ----

void NorvellixApp::_connect_monitor_to_views()
{
    if (!activity_monitor)
        return;
    if (main_window && main_window->dashboard_view) {
        DashboardViewBase *dashboard = main_window->dashboard_view;
        dashboard->set_activity_monitor(activity_monitor);
        connect(activity_monitor, &ActivityMonitor::activity_updated, dashboard,
            &DashboardViewBase::update_activity_display, Qt::UniqueConnection);
        connect(activity_monitor, &ActivityMonitor::idle_started, dashboard, &DashboardViewBase::on_idle_started,
            Qt::UniqueConnection);
        connect(activity_monitor, &ActivityMonitor::idle_ended, dashboard, &DashboardViewBase::on_idle_ended,
            Qt::UniqueConnection);
        connect(activity_monitor, &ActivityMonitor::state_changed, dashboard,
            &DashboardViewBase::on_monitoring_state_changed, Qt::UniqueConnection);
        connect(activity_monitor, &ActivityMonitor::foreground_unseen_changed, dashboard,
            &DashboardViewBase::on_foreground_unseen_changed, Qt::UniqueConnection);
    }
    // A pause, resume or restart shows in the tooltip and the menu at once, whoever asked for it.
    if (tray_icon) {
        connect(activity_monitor, &ActivityMonitor::state_changed, tray_icon, &NorvellixTrayIcon::update_tray_tooltip,
            Qt::UniqueConnection);
        connect(activity_monitor, &ActivityMonitor::foreground_unseen_changed, tray_icon,
            &NorvellixTrayIcon::update_tray_tooltip, Qt::UniqueConnection);
        connect(activity_monitor, &ActivityMonitor::state_changed, tray_icon, &NorvellixTrayIcon::refresh_menu_state,
            Qt::UniqueConnection);
    }
    // Once per facade however many windows are built, so a new day is handled once.
    connect(activity_monitor, &ActivityMonitor::day_changed, this, &NorvellixApp::_handle_day_changed,
        Qt::UniqueConnection);
}

void NorvellixApp::_handle_day_changed(const QString &iso_date)
{
    try {
        if (main_window)
            main_window->refresh_all();
        show_event_balloon(QStringLiteral("New Day Started"),
            QStringLiteral("Norvellix started a fresh tracking day for ") + iso_date + QStringLiteral("."),
            QSystemTrayIcon::Information, 2500);
    } catch (...) {
        diag_line(QStringLiteral("Error handling day change: ") + current_error_text());
    }
}

void NorvellixApp::_handle_focus_completed(const FocusHistoryEntry &)
{
    try {
        if (main_window)
            main_window->refresh_all();
        show_event_balloon(QStringLiteral("Focus Session Complete"),
            QStringLiteral("Your focus session was saved and the dashboard has been updated."),
            QSystemTrayIcon::Information, 3000);
    } catch (...) {
        diag_line(QStringLiteral("Error handling completed focus session: ") + current_error_text());
    }
}

void NorvellixApp::toggle_monitoring_paused()
{
    if (!activity_monitor)
        return;
    // Decided from the monitor's own state at the moment of the click.
    if (activity_monitor->get_current_status().status == QLatin1String("paused")) {
        activity_monitor->resume();
        show_event_balloon(QStringLiteral("Norvellix"), QStringLiteral("Activity monitoring resumed."),
            QSystemTrayIcon::Information, 2000);
    } else {
        activity_monitor->pause();
        show_event_balloon(
            QStringLiteral("Norvellix"), QStringLiteral("Activity monitoring paused."), QSystemTrayIcon::Warning, 2000);
    }
}

void NorvellixApp::show_event_balloon(
    const QString &title, const QString &text, QSystemTrayIcon::MessageIcon icon, int milliseconds)
{
    if (tray_icon && _notifications_enabled())
        tray_icon->show_message(title, text, icon, milliseconds);
}

void NorvellixApp::show_database_damage(const QString &path)
{
    if (!tray_icon)
        return;
    tray_icon->show_message(QStringLiteral("Norvellix Database Error"),
        QStringLiteral("The usage database is damaged, so new activity may not be saved:\n")
            + QDir::toNativeSeparators(path) + QStringLiteral("\nThe file was left untouched."),
        QSystemTrayIcon::Critical, 10000);
}

// ---- Host slots ----

void NorvellixApp::open_tab(const QString &tab_name)
{
    try {
        // The key comes from outside (the assistant): only the five known keys name a view.
        QWidget *view = main_window ? main_window->ensure_page(tab_name) : nullptr;
        if (!view)
            return;
        main_window->tabs->setCurrentWidget(view);
        show_main_window();
    } catch (...) {
        diag_line(QStringLiteral("Could not open tab: ") + current_error_text());
    }
}

void NorvellixApp::start_focus_session(int duration_minutes)
{
    try {
        if (!main_window || !main_window->ensure_page(QStringLiteral("focus")))
            return;
        FocusViewBase *focus = main_window->focus_view;
        main_window->tabs->setCurrentWidget(focus);
        const qint64 target_seconds = static_cast<qint64>(duration_minutes) * 60;
        for (std::size_t i = 0; i < FocusViewBase::MODES.size(); ++i) {
            const FocusMode &mode = FocusViewBase::MODES[i];
            if (mode.seconds != target_seconds || mode.key == u"reset")
                continue;
            // Selecting another mode switches the view to it; the selected one is left alone so
            // a running session goes on.
            QComboBox *combo = focus->mode_combo();
            if (combo && combo->currentIndex() != static_cast<int>(i))
                combo->setCurrentIndex(static_cast<int>(i));
            break;
        }
        focus->start();
        show_main_window();
    } catch (...) {
        diag_line(QStringLiteral("Could not start focus session: ") + current_error_text());
    }
}

QVariantMap NorvellixApp::focus_session_state() const
{
    const FocusViewBase *focus = main_window ? main_window->focus_view : nullptr;
    if (!focus || !focus->has_open_session())
        return { { QStringLiteral("open"), false } };
    const QComboBox *combo = focus->mode_combo();
    const int index = combo ? combo->currentIndex() : -1;
    const bool is_break = index >= 0 && index < static_cast<int>(FocusViewBase::MODES.size())
        && FocusViewBase::MODES[static_cast<std::size_t>(index)].key == u"reset";
    return { { QStringLiteral("open"), true }, { QStringLiteral("break"), is_break },
        { QStringLiteral("paused"), !focus->counting_down() }, { QStringLiteral("seconds_left"), focus->seconds_left() } };
}

void NorvellixApp::assistant_show_message(const QString &title, const QString &message, int timeout_ms)
{
    try {
        if (tray_icon)
            tray_icon->show_message(title, message, QSystemTrayIcon::Information, timeout_ms);
    } catch (...) {
        diag_line(QStringLiteral("Could not show assistant message: ") + current_error_text());
    }
}

void NorvellixApp::assistant_schedule_message(int delay_ms, const QString &title, const QString &message)
{
    try {
        const int delay = std::max(0, delay_ms);
        auto *timer = new QTimer(this);
        timer->setSingleShot(true);
        connect(timer, &QTimer::timeout, this, [this, timer, title, message] {
            assistant_show_message(title, message, 3000);
            _assistant_timers.removeOne(timer);
            timer->deleteLater();
        });
        _assistant_timers.append(timer);
        timer->start(delay);
        diag_line(QStringLiteral("Assistant timer scheduled in ") + fixed_text(delay / 1000, 0)
            + QStringLiteral("s for: ") + title);
    } catch (...) {
        diag_line(QStringLiteral("Could not schedule assistant message: ") + current_error_text());
    }
}

// ---- Visibility and close ----

void NorvellixApp::show_main_window()
{
    // The first show opens the window maximised, after a hidden start as at a manual one; a
    // window hidden while maximised comes back maximised (the window manager forgets it).
    if (!isVisible()) {
        if (!shown_before_ || restore_maximized_)
            showMaximized();
        else
            show();
    }
    // Out of the taskbar in the size it had.
    if (isMinimized())
        setWindowState(windowState() & ~Qt::WindowMinimized);
    raise();
    activateWindow();
}

void NorvellixApp::hide_to_tray()
{
    if (isVisible())
        restore_maximized_ = windowState().testFlag(Qt::WindowMaximized);
    hide();
}

void NorvellixApp::toggle_main_window()
{
    // A minimised window is brought back, as the tray's "Show Dashboard" then says.
    if (main_window_visible())
        hide_to_tray();
    else
        show_main_window();
}

QSystemTrayIcon *NorvellixApp::tray_icon_object() const
{
    return tray_icon;
}

bool NorvellixApp::show_note_in_window(const QString &title, const QString &text, int milliseconds)
{
    if (!main_window || !isVisible() || isMinimized())
        return false;
    // In use: this window or one of its dialogs has the keyboard.
    bool in_use = false;
    for (const QWidget *window = QApplication::activeWindow(); window && !in_use; window = window->parentWidget())
        in_use = window == this;
    if (!in_use)
        return false;
    const bool own_title = title.isEmpty() || title == QLatin1String("Norvellix");
    main_window->show_note(own_title ? text : title + QStringLiteral(": ") + text, milliseconds);
    return true;
}

bool NorvellixApp::tray_available() const
{
    return tray_icon && tray_icon->tray_available();
}

void NorvellixApp::check_tray_presence()
{
    try {
        if (isVisible() || quit_requested_) {
            tray_watch_timer->stop();
            return;
        }
        if (tray_available()) {
            tray_seen_ = true;
            return;
        }
        // No tray since the window was hidden (a start at login before the panel is up, or a
        // desktop without a panel): once the tray has had its checks to appear, the window
        // shows, since nothing else could bring it up. It does not take the keyboard from what
        // the user is doing.
        if (!tray_seen_) {
            if (++tray_missing_checks_ < tray_wait_checks)
                return;
            tray_watch_timer->stop();
            diag_line(QStringLiteral("No system tray: showing the window"));
            setAttribute(Qt::WA_ShowWithoutActivating);
            if (shown_before_)
                show();
            else
                showMaximized();
            setAttribute(Qt::WA_ShowWithoutActivating, false);
            return;
        }
        tray_seen_ = false;
        diag_line(QStringLiteral("System tray is gone: showing the window again"));
        show_main_window();
    } catch (...) {
        diag_line(QStringLiteral("Could not check the system tray: ") + current_error_text());
    }
}

void NorvellixApp::offer_tray_choices()
{
    if (main_window && main_window->settings_view)
        main_window->settings_view->set_tray_available(tray_available());
}

void NorvellixApp::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    shown_before_ = true;
    try {
        if (tray_watch_timer)
            tray_watch_timer->stop();
        offer_tray_choices();
    } catch (...) {
        diag_line(QStringLiteral("Could not update the tray choices: ") + current_error_text());
    }
}

void NorvellixApp::hideEvent(QHideEvent *event)
{
    QMainWindow::hideEvent(event);
    watch_tray_while_hidden();
}

void NorvellixApp::watch_tray_while_hidden()
{
    // Minimising sends a hide event too; the window then stays visible and the first check stops
    // the timer.
    if (!tray_watch_timer) {
        tray_watch_timer = new QTimer(this);
        connect(tray_watch_timer, &QTimer::timeout, this, &NorvellixApp::check_tray_presence);
    }
    tray_seen_ = tray_available();
    tray_missing_checks_ = 0;
    tray_watch_timer->start(tray_watch_interval_ms);
}

bool NorvellixApp::confirm_quit_during_focus()
{
    if (quit_requested_ || quit_question_open_)
        return false;
    FocusViewBase *focus = main_window ? main_window->focus_view : nullptr;
    if (!focus || !focus->has_open_session())
        return true;
    quit_question_open_ = true;
    const auto answered = qScopeGuard([this] { quit_question_open_ = false; });
    MessageBoxRequest question;
    question.icon = QMessageBox::Question;
    question.parent = this;
    question.title = QStringLiteral("Norvellix");
    question.text = QStringLiteral("A focus session is running. Quitting Norvellix ends it.\n\n"
                                   "Quit Norvellix now?");
    question.buttons = QMessageBox::Yes | QMessageBox::Cancel;
    question.default_button = QMessageBox::Cancel;
    const QMessageBox::StandardButton answer = dialogs_.message_box(question);
    // A termination request while the question was open has quit already.
    return answer == QMessageBox::Yes && !quit_requested_;
}

void NorvellixApp::request_quit()
{
    if (confirm_quit_during_focus())
        quit_application();
}

void NorvellixApp::closeEvent(QCloseEvent *event)
{
    if (quit_requested_) {
        event->accept();
        return;
    }
    // The question is on screen already: this close is the same request.
    if (quit_question_open_) {
        event->ignore();
        return;
    }
    try {
        if (!tray_available()) {
            // Hidden, the window could not be brought back: closing it quits.
            if (!confirm_quit_during_focus()) {
                event->ignore();
                return;
            }
            quit_application();
            event->accept();
            return;
        }
        const bool minimize_to_tray = setting_on(settings::minimize_to_tray_on_close.name, QStringLiteral("true"));
        if (isVisible() && minimize_to_tray) {
            MessageBoxRequest question;
            question.icon = QMessageBox::Question;
            question.parent = this;
            question.title = QStringLiteral("Norvellix");
            question.text = QStringLiteral("Norvellix will continue running in the background.\n\n"
                                           "To quit completely, choose \"Quit Norvellix\" here or in the system tray.\n\n"
                                           "Minimize to tray instead?");
            // Quitting is offered here as well, under the tray entry's name.
            question.buttons = QMessageBox::Yes | QMessageBox::Close | QMessageBox::Cancel;
            question.button_texts = { { QMessageBox::Yes, QStringLiteral("Minimize to Tray") },
                { QMessageBox::Close, QStringLiteral("Quit Norvellix") } };
            question.default_button = QMessageBox::Yes;
            quit_question_open_ = true;
            QMessageBox::StandardButton answer = QMessageBox::Cancel;
            {
                const auto answered = qScopeGuard([this] { quit_question_open_ = false; });
                answer = dialogs_.message_box(question);
            }
            if (quit_requested_) {
                event->accept();
                return;
            }
            if (answer == QMessageBox::Close && confirm_quit_during_focus()) {
                quit_application();
                event->accept();
                return;
            }
            if (answer == QMessageBox::Yes)
                hide_to_tray();
            event->ignore();
            return;
        }
        if (!confirm_quit_during_focus()) {
            event->ignore();
            return;
        }
        quit_application();
        event->accept();
    } catch (...) {
        // The window stays; the tray's quit entry still ends the program.
        diag_line(QStringLiteral("Error while closing the window: ") + current_error_text());
        event->ignore();
    }
}

} // namespace norvellix
