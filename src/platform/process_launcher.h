#pragma once

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

namespace norvellix {

// The environment variable that may hold the feedback mail password. The configuration reads it
// once at start and removes it from the environment; a started program never receives it.
inline constexpr char kFeedbackPasswordVariable[] = "NORVELLIX_FEEDBACK_SMTP_PASSWORD";

// The session bus address this program gives itself on a desktop without a session bus, so that
// no connection of its own launches a bus daemon (see keep_session_bus_from_autolaunching); a
// started program never receives it.
inline constexpr char kNoSessionBusAddress[] = "disabled:";

// On a desktop without a session bus (DBUS_SESSION_BUS_ADDRESS unset or empty, no "bus" socket in
// XDG_RUNTIME_DIR) the bus library's first connection would launch a bus daemon of its own for
// the display, which outlives the program. Called at start, before anything connects: sets the
// address to kNoSessionBusAddress there, so that every connection fails at once instead.
// True when it set the address.
bool keep_session_bus_from_autolaunching();

// This process's environment as a program it starts gets it: less kFeedbackPasswordVariable, and
// less DBUS_SESSION_BUS_ADDRESS when that is kNoSessionBusAddress.
QProcessEnvironment started_program_environment();

// Starts programs as new processes from an argument list, never through a command shell.
class ProcessLauncher {
public:
    virtual ~ProcessLauncher() = default;

    // Starts `program` with exactly `arguments`, in this process's working directory and
    // started_program_environment(). Nothing waits for it, and it keeps running when this process ends.
    // Throws PlatformError with the reason when it cannot be started.
    virtual void start_detached(const QString &program, const QStringList &arguments) = 0;
};

class SystemProcessLauncher final : public ProcessLauncher {
public:
    // Where a started program's standard output and error go: this program's own (an installer
    // whose messages belong with ours), or the null device (applications the assistant opens for
    // the user, whose warnings are none of this program's business).
    enum class Output { inherited, discarded };

    explicit SystemProcessLauncher(Output output = Output::inherited)
        : output_(output)
    {
    }
    void start_detached(const QString &program, const QStringList &arguments) override;

private:
    Output output_;
};

} // namespace norvellix
