#include "support/xvfb_server.h"

#include <QDeadlineTimer>
#include <QProcess>
#include <QStandardPaths>

namespace norvellix::test {

namespace {

constexpr int kStartTimeoutMs = 15000;

} // namespace

XvfbServer::XvfbServer() = default;

XvfbServer::~XvfbServer()
{
    stop();
    display_env_.reset();
}

bool XvfbServer::start(const QStringList &extra_args)
{
    extra_args_ = extra_args;
    return launch(std::nullopt);
}

bool XvfbServer::restart()
{
    stop();
    return launch(display_number_);
}

bool XvfbServer::launch(std::optional<int> display_number)
{
    const QString program = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    if (program.isEmpty()) {
        error_ = QStringLiteral("Xvfb is not installed; scripts/install-deps installs it (package xvfb)");
        return false;
    }
    QStringList args;
    if (display_number)
        args << QStringLiteral(":%1").arg(*display_number);
    // The display number arrives on standard output once the server accepts connections.
    args << QStringLiteral("-displayfd") << QStringLiteral("1") << QStringLiteral("-nolisten") << QStringLiteral("tcp")
         << QStringLiteral("-screen") << QStringLiteral("0") << QStringLiteral("1280x800x24") << extra_args_;
    process_ = std::make_unique<QProcess>();
    process_->start(program, args);
    if (!process_->waitForStarted(kStartTimeoutMs)) {
        error_ = QStringLiteral("Xvfb did not start: ") + process_->errorString();
        return false;
    }
    const QDeadlineTimer deadline(kStartTimeoutMs);
    QByteArray output;
    while (!output.contains('\n')) {
        const qint64 remaining = deadline.remainingTime();
        if (process_->state() != QProcess::Running || remaining <= 0) {
            error_ = QStringLiteral("Xvfb gave no display number: ")
                + QString::fromLocal8Bit(process_->readAllStandardError()).trimmed();
            stop();
            return false;
        }
        process_->waitForReadyRead(static_cast<int>(remaining));
        output += process_->readAllStandardOutput();
    }
    bool ok = false;
    const int number = output.left(output.indexOf('\n')).trimmed().toInt(&ok);
    if (!ok) {
        error_ = QStringLiteral("Xvfb printed no display number: ") + QString::fromLocal8Bit(output);
        stop();
        return false;
    }
    display_number_ = number;
    display_ = QStringLiteral(":%1").arg(number);
    if (!display_env_)
        display_env_.emplace("DISPLAY", display_);
    else
        qputenv("DISPLAY", display_.toLocal8Bit());
    return true;
}

void XvfbServer::stop()
{
    if (!process_)
        return;
    if (process_->state() != QProcess::NotRunning) {
        process_->terminate();
        if (!process_->waitForFinished(5000)) {
            process_->kill();
            process_->waitForFinished(5000);
        }
    }
    process_.reset();
}

QString x_test_client_path()
{
#ifdef NORVELLIX_X_TEST_CLIENT
    return QStringLiteral(NORVELLIX_X_TEST_CLIENT);
#else
    return {};
#endif
}

} // namespace norvellix::test
