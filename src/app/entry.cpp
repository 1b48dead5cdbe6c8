#include "app/entry.h"

#include "assistant/assistant_controller.h"
#include "app/dialogs.h"
#include "app/norvellix_app.h"
#include "app/shell_services.h"
#include "app/splash_screen.h"
#include "base/clock.h"
#include "base/diag.h"
#include "config.h"
#include "core/database/database.h"
#include "core/http_client.h"
#include "core/instance_channel.h"
#include "core/instance_manager.h"
#include "core/database/settings_keys.h"
#include "core/updater.h"
#include "platform/platform.h"
#include "platform/process_launcher.h"
#include "platform/quit_signals.h"
#include "platform/type_name.h"
#include "views/onboarding_view.h"

#if defined(__linux__)
#include "platform/linux/display_check.h"
#include "platform/linux/linux_platform.h"
#include "platform/linux/proc_system_load.h"
#else
#error "Norvellix has no platform backend for this system yet"
#endif

#include <QApplication>
#include <QByteArray>
#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>
#include <QScopeGuard>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <functional>
#include <optional>
#include <typeinfo>

namespace norvellix {

namespace {

void write_text(std::FILE *stream, const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    std::fwrite(utf8.constData(), 1, static_cast<size_t>(utf8.size()), stream);
    std::fflush(stream);
}

// Error reports that are not diagnostic lines go to standard error.
void report_to_stderr(const QString &text)
{
    write_text(stderr, text + QLatin1Char('\n'));
}

// Options the Qt application reads itself (QGuiApplication, QApplication, the X11 backend), with
// a value and without one. They are accepted here and left to it, so a session manager's
// "-session" or a user's "-style" still start the program.
constexpr const char *kQtValueOptions[]
    = { "platform", "platformpluginpath", "platformtheme", "plugin", "qmljsdebugger", "qwindowgeometry", "qwindowicon",
          "qwindowtitle", "session", "display", "geometry", "name", "title", "style", "stylesheet" };
constexpr const char *kQtFlagOptions[] = { "reverse", "widgetcount", "nograb", "dograb", "sync" };

// "Type: text" of the exception being handled; call inside a catch block only.
QString current_error_report(QString *text)
{
    try {
        throw;
    } catch (const std::exception &error) {
        *text = QString::fromUtf8(error.what());
        return readable_type_name(typeid(error)) + QStringLiteral(": ") + *text;
    } catch (...) {
        *text = QStringLiteral("unknown error");
        return QStringLiteral("unknown exception");
    }
}

// On a Wayland session with an X server at hand the program runs as an X11 client, which gives
// it the foreground window and idle time. An explicit choice of platform is kept.
void prefer_x11_on_wayland()
{
    if (qEnvironmentVariableIsSet("QT_QPA_PLATFORM") || qEnvironmentVariableIsEmpty("DISPLAY"))
        return;
    const bool wayland = qgetenv("XDG_SESSION_TYPE") == "wayland" || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
    if (wayland)
        qputenv("QT_QPA_PLATFORM", "xcb");
}

// The existing Qt application, or a new one that the caller owns.
std::unique_ptr<QApplication> ensure_qt_application(int &argc, char **argv)
{
    if (QCoreApplication::instance())
        return nullptr;
    prefer_x11_on_wayland();
    return std::make_unique<QApplication>(argc, argv);
}

void configure_qt_application(const Config &config)
{
    QApplication::setStyle(QStringLiteral("Fusion"));
    QCoreApplication::setApplicationName(config.APP_NAME);
    QCoreApplication::setApplicationVersion(config.APP_VERSION);
    QCoreApplication::setOrganizationName(config.ORGANIZATION);
    QGuiApplication::setQuitOnLastWindowClosed(false);
    QGuiApplication::setDesktopFileName(QStringLiteral("norvellix"));
}

// What an exit() from inside the event loop must still stop. Qt's X11 backend ends the process
// with exit() when the display connection breaks (a logout that takes the X server down before
// its SIGHUP arrives); handlers registered with std::atexit still run then, on this thread and
// before any object of run_shell is destroyed.
// How long the exit waits for an assistant engine that its stop already let go.
constexpr int kAbandonedEngineWaitMs = 250;

NorvellixApp *g_running_app = nullptr;
InstanceManager *g_running_guard = nullptr;
// The program's arguments as it was started, for a start again after a lost display.
QStringList g_program_arguments;
// When this run's event loop was about to start.
std::chrono::steady_clock::time_point g_run_started;

// On a Wayland session the X server is XWayland, which a compositor restart takes down and brings
// back; Qt's X11 backend then ends the program. Rather than stop recording for the rest of the
// session, the program starts again in the tray once the display is back, after the usual stop
// sequence has stored everything. Qt's Wayland backend would survive such a restart, but a native
// Wayland client on GNOME or KWin can neither place the companion at its screen corner nor keep it
// above other windows, and the media keys go through XTest.
constexpr int kDisplayReturnWaitMs = 30000;
// A display lost this soon after a start is not started again: no loop of failing starts.
constexpr std::chrono::seconds kMinimumRunBeforeRestart { 5 };

void start_again_after_lost_display()
{
    if (std::chrono::steady_clock::now() - g_run_started < kMinimumRunBeforeRestart) {
        diag_line(QStringLiteral("The X display was lost soon after the start: Norvellix does not start again"));
        return;
    }
    diag_line(QStringLiteral("The X display was lost (the Wayland compositor restarted); waiting for it to return"));
    if (!x_display_returns(kDisplayReturnWaitMs)) {
        diag_line(QStringLiteral("The X display did not return: Norvellix ends"));
        return;
    }
    QStringList arguments = g_program_arguments;
    if (!arguments.contains(QLatin1String("--minimized")))
        arguments.append(QStringLiteral("--minimized"));
    diag_line(QStringLiteral("Starting Norvellix again"));
    const QString failure = restart_process(arguments);
    diag_line(QStringLiteral("Norvellix cannot start again: ") + failure);
}

void stop_on_unexpected_exit()
{
    const bool display_lost = g_running_app && !g_running_app->services_stopped()
        && !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") && qt_x11_connection_broken();
    if (g_running_app && !g_running_app->services_stopped()) {
        diag_line(QStringLiteral("Exiting without a quit request: stopping services"));
        g_running_app->stop_services();
    }
    if (g_running_guard)
        g_running_guard->remove_lock();
    g_running_app = nullptr;
    g_running_guard = nullptr;
    if (display_lost)
        start_again_after_lost_display();
}

// Registers the exit handler once per process and points it at this run's objects.
void guard_against_unexpected_exit(NorvellixApp *app, InstanceManager *guard)
{
    static const bool registered = std::atexit(stop_on_unexpected_exit) == 0;
    if (!registered)
        return;
    g_running_app = app;
    g_running_guard = guard;
    g_run_started = std::chrono::steady_clock::now();
}

// Prints the answer to a command line that ends the program and returns its exit code.
std::optional<int> answer_command_line_request(int argc, char **argv)
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    const std::optional<CommandLineAnswer> answer = answer_command_line(arguments);
    if (!answer)
        return std::nullopt;
    write_text(stdout, answer->output);
    write_text(stderr, answer->error);
    return answer->exit_code;
}

// Shows a box that waits for a click, outside the application's event loop, so that a termination
// request closes it as the click would: the caller's clean-up then runs. After a request that came
// already, nobody waits for the box.
void show_box_until_quit(const std::function<void()> &show)
{
    if (take_pending_quit_signal() != 0)
        return;
    std::unique_ptr<QuitSignalWatcher> quit_signals;
    try {
        quit_signals = std::make_unique<QuitSignalWatcher>();
        QObject::connect(quit_signals.get(), &QuitSignalWatcher::quit_requested, [] { QCoreApplication::exit(0); });
    } catch (const PlatformError &error) {
        diag_line(QStringLiteral("Termination signals are not handled: ") + QString::fromUtf8(error.what()));
    }
    show();
}

bool splash_wanted(const ShellEnvironment &environment, bool start_minimized)
{
    if (start_minimized)
        return false;
    const std::optional<QString> value = environment.database.get_setting(
        settings::show_splash_on_manual_launch.key(), settings::show_splash_on_manual_launch.fallback());
    return settings::is_on(value);
}

} // namespace

std::optional<CommandLineAnswer> answer_command_line(const QStringList &arguments)
{
    QCommandLineParser parser;
    // "-platform xcb" is one option, as the Qt application reads it, not seven short ones.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    // Not addHelpOption(): its "--help-all" would need a Qt application for Qt's own options.
    const QCommandLineOption help(
        { QStringLiteral("h"), QStringLiteral("help") }, QStringLiteral("Displays help on commandline options."));
    parser.addOption(help);
    const QCommandLineOption version = parser.addVersionOption();
    parser.addOption(QCommandLineOption(
        { QStringLiteral("m"), QStringLiteral("minimized") }, QStringLiteral("Start hidden in the system tray.")));
    for (const char *name : kQtValueOptions) {
        QCommandLineOption option(QString::fromLatin1(name), QString(), QStringLiteral("value"));
        option.setFlags(QCommandLineOption::HiddenFromHelp);
        parser.addOption(option);
    }
    for (const char *name : kQtFlagOptions) {
        QCommandLineOption option(QString::fromLatin1(name));
        option.setFlags(QCommandLineOption::HiddenFromHelp);
        parser.addOption(option);
    }

    const QString program = arguments.isEmpty() ? QStringLiteral("norvellix") : QFileInfo(arguments.first()).fileName();
    if (!parser.parse(arguments)) {
        return CommandLineAnswer { 2, QString(),
            program + QStringLiteral(": ") + parser.errorText() + QStringLiteral("\nTry '") + program
                + QStringLiteral(" --help' for more information.\n") };
    }
    if (parser.isSet(help)) {
        // The usage line names the program as it was called, by its file name; the parser
        // writes a placeholder there without a Qt application and the full path with one.
        QString text = parser.helpText();
        const QString usage = QStringLiteral("Usage: ");
        const qsizetype name_end = text.indexOf(QStringLiteral(" [options]"));
        if (text.startsWith(usage) && name_end > usage.size())
            text.replace(usage.size(), name_end - usage.size(), program);
        return CommandLineAnswer { 0, text, QString() };
    }
    if (parser.isSet(version)) {
        return CommandLineAnswer { 0,
            QString::fromLatin1(kAppName) + QLatin1Char(' ') + QString::fromLatin1(kAppVersion) + QLatin1Char('\n'),
            QString() };
    }
    return std::nullopt;
}

bool has_start_minimized_flag(int argc, char **argv)
{
    for (int i = 1; i < argc; ++i) {
        const QByteArray argument(argv[i]);
        if (argument == "--minimized" || argument == "-m")
            return true;
    }
    return false;
}

void show_database_failure(int &argc, char **argv, Dialogs &dialogs, const QString &path, const QString &error)
{
    // A box needs a display; without one the line on standard error is all there is.
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")
        && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        return;
    const std::unique_ptr<QApplication> owned = ensure_qt_application(argc, argv);
    show_box_until_quit([&] {
        dialogs.warning(nullptr, QStringLiteral("Norvellix Database Error"),
            QStringLiteral("Norvellix could not open its usage database:\n") + QDir::toNativeSeparators(path)
                + QStringLiteral("\n\n") + error + QStringLiteral("\n\nThe file was left untouched."));
    });
}

int show_already_running_message(int &argc, char **argv, Dialogs &dialogs)
{
    const std::unique_ptr<QApplication> owned = ensure_qt_application(argc, argv);
    show_box_until_quit([&] {
        dialogs.information(nullptr, QStringLiteral("Norvellix Already Running"),
            QStringLiteral("Norvellix is already running in the background.\n\n"
                           "Check your system tray for the Norvellix icon."));
    });
    return 0;
}

std::optional<int> take_instance_lock(InstanceManager &guard, int &argc, char **argv, Dialogs &dialogs)
{
    // The lock alone decides: a start that cannot take it is a second start, and one that
    // cannot make or lock the file at all does not run unguarded.
    switch (guard.acquire_lock()) {
    case InstanceManager::Acquired::acquired:
        return std::nullopt;
    case InstanceManager::Acquired::running_elsewhere:
        diag_line(QStringLiteral("Norvellix is already running!"));
        // A start the user asked for brings the running window forward; on a desktop without a
        // tray that is the only way to it. The box is left for a start it could not reach.
        if (!has_start_minimized_flag(argc, argv)) {
            const std::unique_ptr<QApplication> owned = ensure_qt_application(argc, argv);
            if (InstanceChannel::request_show(guard.channel_file)) {
                diag_line(QStringLiteral("The running instance shows its window"));
                return 0;
            }
            return show_already_running_message(argc, argv, dialogs);
        }
        return show_already_running_message(argc, argv, dialogs);
    case InstanceManager::Acquired::failed:
        break;
    }
    diag_line(QStringLiteral("Norvellix will not start without its instance lock"));
    report_to_stderr(QStringLiteral("Norvellix could not start: the instance lock ") + guard.lock_file
        + QStringLiteral(" cannot be created or locked"));
    return 1;
}

int run_shell(int &argc, char **argv, const ShellEnvironment &environment)
{
    // Declared in the order they must outlive each other: the guard serves the final lock
    // removal, the Qt application everything built on it.
    std::unique_ptr<InstanceManager> own_guard;
    InstanceManager *guard = environment.guard;
    std::unique_ptr<QApplication> owned_qt;
    std::unique_ptr<NorvellixApp> app;
    std::unique_ptr<InstanceChannel> channel;
    std::unique_ptr<QuitSignalWatcher> quit_signals;
    // A termination request came before the application object was there to quit.
    bool quit_signal_before_app = false;
    int exit_code = 0;
    try {
        const bool start_minimized = has_start_minimized_flag(argc, argv);
        // Before anything that a termination request must not interrupt half-way: from here on a
        // request waits for the watcher below.
        try {
            install_quit_signal_handlers();
        } catch (const PlatformError &error) {
            diag_line(QStringLiteral("Termination signals are not handled: ") + QString::fromUtf8(error.what()));
        }
        if (!guard) {
            own_guard = std::make_unique<InstanceManager>(environment.processes);
            guard = own_guard.get();
            if (const std::optional<int> refused = take_instance_lock(*guard, argc, argv, environment.dialogs))
                return *refused;
        }

        owned_qt = ensure_qt_application(argc, argv);
        configure_qt_application(config());

        // Termination requests run the orderly shut-down. One that came already ends the start
        // here. One that comes while the start lets events run (the splash, the wait for the
        // window's first paint, a dialog) ends that wait at once and every later one before it
        // begins; the start then stops at its next step. Between the steps the pipe is read as
        // well, so a request during work that runs no events is seen there too.
        if (take_pending_quit_signal() != 0) {
            diag_line(QStringLiteral("Start-up ended by a termination request"));
            guard->remove_lock();
            return 0;
        }
        const auto termination_pending = [&quit_signal_before_app] {
            if (!quit_signal_before_app && take_pending_quit_signal() != 0)
                quit_signal_before_app = true;
            return quit_signal_before_app;
        };
        try {
            quit_signals = std::make_unique<QuitSignalWatcher>();
            QObject::connect(quit_signals.get(), &QuitSignalWatcher::quit_requested, [&app, &quit_signal_before_app] {
                if (app && !app->quit_requested()) {
                    app->quit_application();
                    return;
                }
                // Before the application object exists, or again after its quit: whatever loop
                // runs now (a wait of the start, a dialog that opened since) ends.
                if (!app)
                    quit_signal_before_app = true;
                QCoreApplication::exit(0);
            });
        } catch (const PlatformError &error) {
            diag_line(QStringLiteral("Termination signals are not handled: ") + QString::fromUtf8(error.what()));
        }

        std::unique_ptr<StartupSplash> splash;
        if (splash_wanted(environment, start_minimized) && environment.make_splash) {
            splash = environment.make_splash();
            splash->set_stage(QStringLiteral("Preparing your digital wellbeing workspace..."), 12);
            splash->show();
            splash->set_stage(QStringLiteral("Building the interface..."), 42);
        }
        if (termination_pending()) {
            diag_line(QStringLiteral("Start-up ended by a termination request"));
            if (splash)
                splash->close();
            splash.reset();
            guard->remove_lock();
            return 0;
        }

        ShellContext context { environment.database, environment.services, environment.dialogs };
        context.updater = environment.updater;
        context.onboarding_dialogs = environment.onboarding_dialogs;
        context.termination_pending = termination_pending;
        app = std::make_unique<NorvellixApp>(context, start_minimized, guard, false);
        guard_against_unexpected_exit(app.get(), guard);
        if (termination_pending() && !app->quit_requested())
            app->quit_application();
        if (!app->quit_requested()) {
            app->schedule_startup_update_check();
            channel = std::make_unique<InstanceChannel>(guard->channel_file);
            QString channel_error;
            if (channel->listen(&channel_error)) {
                QObject::connect(channel.get(), &InstanceChannel::show_requested, app.get(), [&app] {
                    diag_line(QStringLiteral("Another start asked for the window"));
                    app->show_main_window();
                });
            } else {
                diag_line(QStringLiteral("Later starts cannot reach this instance: ") + channel_error);
            }
        }

        if (splash) {
            // After a quit the splash goes at once: no stage waits for a window that is closing.
            if (!app->quit_requested()) {
                splash->set_stage(QStringLiteral("Connecting background services..."), 78);
                QCoreApplication::processEvents();
            }
            if (!app->quit_requested()) {
                splash->set_stage(QStringLiteral("Ready."), 100);
                splash->finish(app.get());
            }
            splash->close();
            splash.reset();
        }

        if (termination_pending() && !app->quit_requested())
            app->quit_application();
        if (environment.before_event_loop)
            environment.before_event_loop(*app);
        // A quit asked for before the loop runs would be lost by QCoreApplication::quit.
        if (!app->quit_requested())
            exit_code = QCoreApplication::exec();
    } catch (...) {
        QString text;
        const QString report = current_error_report(&text);
        diag_line(QStringLiteral("Application failed to start: ") + text);
        report_to_stderr(report);
        guard_against_unexpected_exit(nullptr, nullptr);
        channel.reset();
        app.reset();
        if (guard)
            guard->remove_lock();
        return 1;
    }

    // However the loop ended, no worker thread may outlive its owner: the stop sequence runs
    // (unless the quit ran it), the services are destroyed, then the lock is released.
    channel.reset();
    app->stop_services();
    if (!AssistantController::wait_for_released_engines(kAbandonedEngineWaitMs)) {
        // An assistant action that does not end (a desktop that never answers) holds its worker
        // past the stop deadline. The usage is written by now; rather than wait for it, or destroy
        // what the worker may still touch, the process ends here and the system releases the rest.
        diag_line(QStringLiteral("The assistant is still busy with an action: Norvellix exits without waiting for it"));
        guard_against_unexpected_exit(nullptr, nullptr);
        guard->remove_lock();
        std::fflush(nullptr);
        std::quick_exit(exit_code);
    }
    guard_against_unexpected_exit(nullptr, nullptr);
    app.reset();
    // An assistant engine handed over by a controller released through the event loop.
    AssistantController::wait_for_released_engines();
    guard->remove_lock();
    return exit_code;
}

int norvellix_main(int argc, char **argv)
{
    // First of all, before any work that takes time (the display check opens a connection): a
    // termination request during the start-up ends it with the status of a quit, and must not
    // leave the lock behind or end a database write half-way. A failure is told once the
    // diagnostics can be read.
    std::optional<QString> no_quit_signals;
    try {
        install_quit_signal_handlers();
    } catch (const PlatformError &error) {
        no_quit_signals = QString::fromUtf8(error.what());
    }
    // Diagnostic output is best effort: a closed pipe must not end the program.
    ignore_broken_pipes();
    for (int i = 0; i < argc; ++i)
        g_program_arguments.append(QString::fromLocal8Bit(argv[i]));
    // Before anything is built: a question about the program opens no file and takes no lock.
    if (const std::optional<int> answered = answer_command_line_request(argc, argv))
        return *answered;
    // Without a display Qt would abort the process later: say what is missing before any file or
    // lock is made.
    if (const QString missing = display_unavailable_reason(argc, argv); !missing.isEmpty()) {
        report_to_stderr(QStringLiteral("Norvellix could not start: ") + missing);
        return 1;
    }
    adopt_display_option(argc, argv);
    // Before anything connects to the session bus: a desktop without one gets no bus daemon
    // launched for the program that outlives it.
    keep_session_bus_from_autolaunching();
    // A request that came by now ends the start before a file or the lock is made.
    if (take_pending_quit_signal() != 0) {
        diag_line(QStringLiteral("Start-up ended by a termination request"));
        return 0;
    }
    // Ends with the process: libcurl, when a transfer loaded it, is released after every thread.
    std::optional<HttpLibraryScope> http_library;
    std::unique_ptr<Config> configuration;
    SystemClock clock;
    Platform platform;
    try {
        http_library.emplace();
        configuration = std::make_unique<Config>();
        set_config(configuration.get());
        platform = make_linux_platform();
    } catch (...) {
        QString text;
        report_to_stderr(QStringLiteral("Norvellix could not start: ") + current_error_report(&text));
        set_config(nullptr);
        return 1;
    }
    const auto clear_config = qScopeGuard([] { set_config(nullptr); });
    if (no_quit_signals)
        diag_line(QStringLiteral("Termination signals are not handled: ") + *no_quit_signals);

    // The lock comes before the database: a second start opens no file of the first, and two
    // starts never set up one database together.
    QtDialogs dialogs;
    InstanceManager guard(*platform.processes);
    if (const std::optional<int> refused = take_instance_lock(guard, argc, argv, dialogs))
        return *refused;
    // A request that came while a step ran ends the start after it, as an orderly quit.
    const auto quit_asked = [&guard] {
        if (take_pending_quit_signal() == 0)
            return false;
        diag_line(QStringLiteral("Start-up ended by a termination request"));
        guard.remove_lock();
        return true;
    };
    if (quit_asked())
        return 0;

    std::unique_ptr<Database> database;
    try {
        database = std::make_unique<Database>(configuration->DB_PATH, clock);
    } catch (...) {
        QString text;
        report_to_stderr(QStringLiteral("Norvellix could not start: ") + current_error_report(&text));
        show_database_failure(argc, argv, dialogs, configuration->DB_PATH, text);
        guard.remove_lock();
        return 1;
    }
    if (quit_asked())
        return 0;

    CurlHttpClient http_client;
    ReleaseUpdater updater(http_client, UpdaterSettings::from_config(*configuration));
    // The assistant's own load source, read once now so its first profile covers the time since
    // the start rather than since boot.
    ProcSystemLoad assistant_load;
    try {
        assistant_load.read();
    } catch (...) {
        // The assistant then judges the load by the stored samples.
    }
    ProductionShellServices services(*database, clock, platform, dialogs, &updater, &assistant_load);
    DefaultOnboardingDialogs onboarding({ *database, clock, dialogs });
    ShellEnvironment environment { *database, services, dialogs, *platform.processes,
        [] { return std::make_unique<NorvellixSplashScreen>(); }, {}, &updater, &guard, &onboarding };
    return run_shell(argc, argv, environment);
}

} // namespace norvellix
