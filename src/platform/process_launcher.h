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
    void start_detached(const QString &program, const QStringList &arguments) override;
};

} // namespace norvellix
