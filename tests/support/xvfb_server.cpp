#include "support/xvfb_server.h"

#include <QDeadlineTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>

#ifdef NORVELLIX_X_TEST_CLIENT
#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#endif

namespace norvellix::test {

namespace {

constexpr int kStartTimeoutMs = 15000;

#ifdef NORVELLIX_X_TEST_CLIENT
// Whether the root window of `display` carries _NET_SUPPORTING_WM_CHECK.
bool window_manager_running(const QString &display)
{
    xcb_connection_t *c = xcb_connect(display.toLocal8Bit().constData(), nullptr);
    bool found = false;
    if (!xcb_connection_has_error(c)) {
        const char *name = "_NET_SUPPORTING_WM_CHECK";
        xcb_intern_atom_reply_t *atom
            = xcb_intern_atom_reply(c, xcb_intern_atom(c, 1, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
        if (atom && atom->atom != XCB_ATOM_NONE) {
            const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
            xcb_get_property_reply_t *property = xcb_get_property_reply(
                c, xcb_get_property(c, 0, root, atom->atom, XCB_ATOM_WINDOW, 0, 1), nullptr);
            found = property && property->type == XCB_ATOM_WINDOW && xcb_get_property_value_length(property) == 4;
            std::free(property);
        }
        std::free(atom);
    }
    xcb_disconnect(c);
    return found;
}
#endif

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

bool XvfbServer::start_window_manager()
{
#ifdef NORVELLIX_X_TEST_CLIENT
    const QString program = QStandardPaths::findExecutable(QStringLiteral("openbox"));
    if (program.isEmpty()) {
        error_ = QStringLiteral("openbox is not installed; scripts/install-deps installs it");
        return false;
    }
    if (!process_) {
        error_ = QStringLiteral("no X server to manage");
        return false;
    }
    window_manager_ = std::make_unique<QProcess>();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), display_);
    window_manager_->setProcessEnvironment(environment);
    window_manager_->start(program, { QStringLiteral("--sm-disable") });
    if (!window_manager_->waitForStarted(kStartTimeoutMs)) {
        error_ = QStringLiteral("openbox did not start: ") + window_manager_->errorString();
        return false;
    }
    const QDeadlineTimer deadline(kStartTimeoutMs);
    while (!window_manager_running(display_)) {
        if (window_manager_->state() != QProcess::Running || deadline.hasExpired()) {
            error_ = QStringLiteral("openbox did not take over the display: ")
                + QString::fromLocal8Bit(window_manager_->readAllStandardError()).trimmed();
            return false;
        }
        QThread::msleep(20);
    }
    return true;
#else
    error_ = QStringLiteral("built without xcb");
    return false;
#endif
}

void XvfbServer::stop()
{
    if (window_manager_) {
        if (window_manager_->state() != QProcess::NotRunning) {
            window_manager_->terminate();
            if (!window_manager_->waitForFinished(5000)) {
                window_manager_->kill();
                window_manager_->waitForFinished(5000);
            }
        }
        window_manager_.reset();
    }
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
