#include "support/screenshot_child.h"

#include "support/xvfb_server.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QtGlobal>

namespace norvellix::test {

QString run_screenshot_child(
    const char *child_class, const char *shot_dir_variable, const QString &shot_dir, const QString &screen)
{
    XvfbServer xvfb;
    if (!xvfb.start({ QStringLiteral("-screen"), QStringLiteral("0"), screen }))
        return xvfb.error();
    if (!QDir().mkpath(shot_dir))
        return QStringLiteral("cannot create ") + shot_dir;
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    environment.insert(QStringLiteral("NORVELLIX_TEST_ONLY"), QString::fromLatin1(child_class));
    environment.insert(QString::fromLatin1(shot_dir_variable), shot_dir);
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(), {});
    if (!child.waitForFinished(110000))
        return QStringLiteral("the screenshot child did not finish");
    const QByteArray output = child.readAll();
    for (const QByteArray &line : output.split('\n')) {
        if (line.contains("screenshot: "))
            qInfo("%s", line.constData() + line.indexOf("screenshot: "));
    }
    if (child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0)
        return QString::fromLocal8Bit(output);
    return {};
}

} // namespace norvellix::test
