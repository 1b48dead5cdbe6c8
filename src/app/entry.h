#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace norvellix {

class Config;
class Database;
class Dialogs;
class InstanceManager;
class NorvellixApp;
class OnboardingDialogFactory;
class ProcessInfoSource;
class ShellServiceFactory;
class StartupSplash;
class Updater;

// What the entry point works with besides the command line. Everything must outlive the call.
struct ShellEnvironment {
    Database &database;
    ShellServiceFactory &services;
    Dialogs &dialogs;
    ProcessInfoSource &processes;
    // Builds the splash screen of a manual start.
    std::function<std::unique_ptr<StartupSplash>()> make_splash;
    // Called with the application object just before the event loop would start (tests).
    std::function<void(NorvellixApp &)> before_event_loop;
    // The release feed; null means a build that never finds a release.
    Updater *updater = nullptr;
    // The instance lock, when the caller took it already; otherwise run_shell takes its own.
    InstanceManager *guard = nullptr;
    // The welcome setup; null: none.
    OnboardingDialogFactory *onboarding_dialogs = nullptr;
};

// The answer to a command line that ends the program before it starts: its exit code and the
// texts for standard output and standard error.
struct CommandLineAnswer {
    int exit_code = 0;
    QString output;
    QString error;
};

// Answers --help (-h) and --version (-v) with 0 and refuses an unknown option or a missing value
// with 2; nothing when the program should start. `--minimized` (-m) and the Qt application's own
// options pass. Needs no Qt application and no display. `arguments` starts with the program.
std::optional<CommandLineAnswer> answer_command_line(const QStringList &arguments);

// True when an argument after the program is exactly "--minimized" or "-m".
bool has_start_minimized_flag(int argc, char **argv);

// The start-up after configuration and database exist: single-instance check and lock, the Qt
// application (an existing one is reused), splash, application object, event loop and the
// clean-up after it. Termination requests are caught from its first step to the end of the
// process. Returns the exit code: the event loop's result, 0 for a second instance or a
// termination request before the application object was built, 1 when a start-up step fails.
// Every exit removes the lock that was taken. `argc` must outlive the call.
int run_shell(int &argc, char **argv, const ShellEnvironment &environment);

// Takes the instance lock: nothing when it is ours, else the exit code of the refused start
// (0 after the box of a second start, 1 when the lock cannot be made at all).
std::optional<int> take_instance_lock(InstanceManager &guard, int &argc, char **argv, Dialogs &dialogs);

// The box of a start whose database cannot be opened (plain text, the file's path, the error);
// shown only where a display may exist, and not after a termination request, which also closes
// a box that shows.
void show_database_failure(int &argc, char **argv, Dialogs &dialogs, const QString &path, const QString &error);

// The information box of a second start, closed by a termination request too; returns the exit
// code 0.
int show_already_running_message(int &argc, char **argv, Dialogs &dialogs);

// The program: builds the configuration and the database (a failure there ends the program
// with 1), then runs the shell with the real services.
int norvellix_main(int argc, char **argv);

} // namespace norvellix
