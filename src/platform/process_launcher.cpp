#include "platform/process_launcher.h"

#include "platform/platform.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>

namespace norvellix {

bool keep_session_bus_from_autolaunching()
{
    if (!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        return false;
    // The per-user bus, which the bus library tries before it launches one.
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QFileInfo::exists(runtime + QStringLiteral("/bus")))
        return false;
    qputenv("DBUS_SESSION_BUS_ADDRESS", kNoSessionBusAddress);
    return true;
}

QProcessEnvironment started_program_environment()
{
    // Removed at start already; a value put back since is not passed on either.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QString::fromLatin1(kFeedbackPasswordVariable));
    // A started program looks for the session bus as it would have without this one.
    const QString bus = QStringLiteral("DBUS_SESSION_BUS_ADDRESS");
    if (environment.value(bus) == QLatin1String(kNoSessionBusAddress))
        environment.remove(bus);
    return environment;
}

void SystemProcessLauncher::start_detached(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    process.setWorkingDirectory(QDir::currentPath());
    process.setProcessEnvironment(started_program_environment());
    if (output_ == Output::discarded) {
        process.setStandardOutputFile(QProcess::nullDevice());
        process.setStandardErrorFile(QProcess::nullDevice());
    }
    if (!process.startDetached())
        throw PlatformError(process.errorString().toStdString());
}

} // namespace norvellix
