#pragma once

#include <QString>
#include <QStringList>

namespace norvellix {

// The environment variable that may hold the feedback mail password. The configuration reads it
// once at start and removes it from the environment; a started program never receives it.
inline constexpr char kFeedbackPasswordVariable[] = "NORVELLIX_FEEDBACK_SMTP_PASSWORD";

// Starts programs as new processes from an argument list, never through a command shell.
class ProcessLauncher {
public:
    virtual ~ProcessLauncher() = default;

    // Starts `program` with exactly `arguments`, in this process's working directory and
    // environment less kFeedbackPasswordVariable. Nothing waits for it, and it keeps running when this process ends.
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
