#include "support/xvfb_server.h"

#include <QDeadlineTimer>
#include <QProcess>
#include <QRandomGenerator>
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
// Whether a window manager manages windows mapped now: a probe window is mapped and must get
// its WM_STATE within `wait_ms`. openbox names itself on the root before it handles map
// requests, and a window mapped in between is never managed, so the name alone is not enough.
bool window_manager_manages(const QString &display, int wait_ms)
{
    xcb_connection_t *c = xcb_connect(display.toLocal8Bit().constData(), nullptr);
    bool managed = false;
    if (!xcb_connection_has_error(c)) {
        const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
        const char *name = "WM_STATE";
        xcb_intern_atom_reply_t *atom
            = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
        const xcb_atom_t wm_state = atom ? atom->atom : xcb_atom_t { XCB_ATOM_NONE };
        std::free(atom);
        const xcb_window_t probe = xcb_generate_id(c);
        xcb_create_window(c, XCB_COPY_FROM_PARENT, probe, screen->root, 0, 0, 10, 10, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
            screen->root_visual, 0, nullptr);
        xcb_map_window(c, probe);
        const QDeadlineTimer deadline(wait_ms);
        while (!managed && !deadline.hasExpired() && !xcb_connection_has_error(c)) {
            xcb_get_property_reply_t *property
                = xcb_get_property_reply(c, xcb_get_property(c, 0, probe, wm_state, wm_state, 0, 2), nullptr);
            managed = property && property->type == wm_state && xcb_get_property_value_length(property) >= 4;
            std::free(property);
            if (!managed)
                QThread::msleep(20);
        }
        xcb_destroy_window(c, probe);
        std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    }
    xcb_disconnect(c);
    return managed;
}

// True once some client owns the compositing manager selection of screen 0.
bool compositor_runs(const QString &display)
{
    xcb_connection_t *c = xcb_connect(display.toLocal8Bit().constData(), nullptr);
    bool owned = false;
    if (!xcb_connection_has_error(c)) {
        const char *name = "_NET_WM_CM_S0";
        xcb_intern_atom_reply_t *atom
            = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
        if (atom) {
            xcb_get_selection_owner_reply_t *owner
                = xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, atom->atom), nullptr);
            owned = owner && owner->owner != XCB_WINDOW_NONE;
            std::free(owner);
        }
        std::free(atom);
    }
    xcb_disconnect(c);
    return owned;
}
#endif

} // namespace

XvfbServer::XvfbServer() = default;

XvfbServer::~XvfbServer()
{
    stop();
    display_env_.reset();
    wayland_env_.reset();
}

bool XvfbServer::start(const QStringList &extra_args)
{
    extra_args_ = extra_args;
    // A number far above the ones people and scripts pick by hand (:0, :1, :99), so a client
    // or window manager started elsewhere for such a display never lands on this server. A
    // number in use makes Xvfb stop at once; another one is tried.
    for (int attempt = 0; attempt < 20; ++attempt) {
        if (launch(static_cast<int>(QRandomGenerator::global()->bounded(300, 9000))))
            return true;
    }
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
    if (!wayland_env_)
        wayland_env_.emplace("WAYLAND_DISPLAY", std::nullopt);
    if (!display_env_)
        display_env_.emplace("DISPLAY", display_);
    else
        qputenv("DISPLAY", display_.toLocal8Bit());
    return true;
}

bool XvfbServer::start_window_manager()
{
#ifdef NORVELLIX_X_TEST_CLIENT
    return start_display_client(window_manager_, QStringLiteral("openbox"), { QStringLiteral("--sm-disable") },
        QStringLiteral("manage"), [this] { return window_manager_manages(display_, 500); });
#else
    error_ = QStringLiteral("built without xcb");
    return false;
#endif
}

bool XvfbServer::start_compositor()
{
#ifdef NORVELLIX_X_TEST_CLIENT
    return start_display_client(compositor_, QStringLiteral("xcompmgr"), {}, QStringLiteral("composite"),
        [this] { return compositor_runs(display_); });
#else
    error_ = QStringLiteral("built without xcb");
    return false;
#endif
}

// Starts `name` on this display and waits until `took_over` says it has taken its role
// (managing or compositing the screen), or it ends, or the start time-out passes.
bool XvfbServer::start_display_client(std::unique_ptr<QProcess> &slot, const QString &name,
    const QStringList &arguments, const QString &role, const std::function<bool()> &took_over)
{
    const QString program = QStandardPaths::findExecutable(name);
    if (program.isEmpty()) {
        error_ = name + QStringLiteral(" is not installed; scripts/install-deps installs it");
        return false;
    }
    if (!process_) {
        error_ = QStringLiteral("no X server to ") + role;
        return false;
    }
    slot = std::make_unique<QProcess>();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), display_);
    slot->setProcessEnvironment(environment);
    slot->start(program, arguments);
    if (!slot->waitForStarted(kStartTimeoutMs)) {
        error_ = name + QStringLiteral(" did not start: ") + slot->errorString();
        return false;
    }
    const QDeadlineTimer deadline(kStartTimeoutMs);
    while (!took_over()) {
        if (slot->state() != QProcess::Running || deadline.hasExpired()) {
            error_ = name + QStringLiteral(" did not take over the display: ")
                + QString::fromLocal8Bit(slot->readAllStandardError()).trimmed();
            return false;
        }
        QThread::msleep(20);
    }
    return true;
}

void XvfbServer::stop()
{
    for (std::unique_ptr<QProcess> *helper : { &compositor_, &window_manager_ }) {
        if (!*helper)
            continue;
        QProcess &running = **helper;
        if (running.state() != QProcess::NotRunning) {
            running.terminate();
            if (!running.waitForFinished(5000)) {
                running.kill();
                running.waitForFinished(5000);
            }
        }
        helper->reset();
    }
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

std::int64_t XvfbServer::server_pid() const
{
    return process_ ? process_->processId() : 0;
}

std::int64_t XvfbServer::window_manager_pid() const
{
    return window_manager_ ? window_manager_->processId() : 0;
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
