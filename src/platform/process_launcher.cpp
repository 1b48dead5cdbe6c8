#include "platform/process_launcher.h"

#include "platform/platform.h"

#include <QDir>
#include <QProcess>

namespace norvellix {

void SystemProcessLauncher::start_detached(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    process.setWorkingDirectory(QDir::currentPath());
    if (!process.startDetached())
        throw PlatformError(process.errorString().toStdString());
}

} // namespace norvellix
