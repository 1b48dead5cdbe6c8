#pragma once

#include <QString>
#include <QStringList>

namespace norvellix {

// Starts programs as new processes from an argument list, never through a command shell.
class ProcessLauncher {
public:
    virtual ~ProcessLauncher() = default;

    // Starts `program` with exactly `arguments`, in this process's working directory and
    // environment. Nothing waits for it, and it keeps running when this process ends. Throws
    // PlatformError with the reason when it cannot be started.
    virtual void start_detached(const QString &program, const QStringList &arguments) = 0;
};

class SystemProcessLauncher final : public ProcessLauncher {
public:
    void start_detached(const QString &program, const QStringList &arguments) override;
};

} // namespace norvellix
