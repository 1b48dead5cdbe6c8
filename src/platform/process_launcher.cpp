#include "platform/process_launcher.h"

#include "platform/platform.h"

#include <QDir>
#include <QProcess>
#include <QProcessEnvironment>

namespace norvellix {

void SystemProcessLauncher::start_detached(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    process.setWorkingDirectory(QDir::currentPath());
    // Removed at start already; a value put back since is not passed on either.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QString::fromLatin1(kFeedbackPasswordVariable));
    process.setProcessEnvironment(environment);
    if (!process.startDetached())
        throw PlatformError(process.errorString().toStdString());
}

} // namespace norvellix
