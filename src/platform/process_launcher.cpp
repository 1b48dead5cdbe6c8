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
    if (output_ == Output::discarded) {
        process.setStandardOutputFile(QProcess::nullDevice());
        process.setStandardErrorFile(QProcess::nullDevice());
    }
    if (!process.startDetached())
        throw PlatformError(process.errorString().toStdString());
}

} // namespace norvellix
