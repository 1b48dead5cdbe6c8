#include "platform/linux/display_check.h"

#include <QByteArray>
#include <QList>

#include <QGuiApplication>

#include <xcb/xcb.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

namespace norvellix {

namespace {

// The value of a Qt option given as "-name value", "--name value" or "-name=value"; empty when
// it is not given.
QByteArray qt_option(int argc, char **argv, const QByteArray &name)
{
    QByteArray value;
    for (int i = 1; i < argc; ++i) {
        QByteArray argument(argv[i]);
        if (argument.startsWith("--"))
            argument.remove(0, 1);
        if (argument == "-" + name && i + 1 < argc)
            value = argv[++i];
        else if (argument.startsWith("-" + name + "="))
            value = argument.mid(name.size() + 2);
    }
    return value;
}

// Whether Qt would try X11 only: its default here, or a choice that names nothing else.
bool x11_platform(int argc, char **argv)
{
    QByteArray chosen = qt_option(argc, argv, "platform");
    if (chosen.isEmpty())
        chosen = qgetenv("QT_QPA_PLATFORM");
    if (chosen.trimmed().isEmpty())
        return true;
    // Qt tries a list such as "wayland;xcb" in order; anything besides X11 in it is its to try.
    for (const QByteArray &entry : chosen.split(';')) {
        const QByteArray name = entry.trimmed().split(':').front();
        if (!name.isEmpty() && name != "xcb")
            return false;
    }
    return true;
}

bool wayland_session()
{
    return !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") || qgetenv("XDG_SESSION_TYPE") == "wayland";
}

} // namespace

QString display_unavailable_reason(int argc, char **argv)
{
    if (!x11_platform(argc, argv))
        return {};
    QByteArray display = qt_option(argc, argv, "display");
    if (display.isEmpty())
        display = qgetenv("DISPLAY");
    // The program is an X11 client; a Wayland session gives it an X display through XWayland.
    if (display.isEmpty()) {
        if (wayland_session())
            return QStringLiteral("this Wayland session has no X display (DISPLAY is not set): install the "
                                  "xwayland package");
        return QStringLiteral("no display (neither DISPLAY nor WAYLAND_DISPLAY is set)");
    }
    xcb_connection_t *connection = xcb_connect(display.constData(), nullptr);
    const bool opened = xcb_connection_has_error(connection) == 0;
    xcb_disconnect(connection);
    if (opened)
        return {};
    return QStringLiteral("cannot open the X display %1").arg(QString::fromLocal8Bit(display));
}

void adopt_display_option(int argc, char **argv)
{
    const QByteArray display = qt_option(argc, argv, "display");
    if (!display.isEmpty())
        qputenv("DISPLAY", display);
}

bool qt_x11_connection_broken()
{
    auto *application = qobject_cast<QGuiApplication *>(QCoreApplication::instance());
    if (!application)
        return false;
    auto *x11 = application->nativeInterface<QNativeInterface::QX11Application>();
    return x11 && x11->connection() && xcb_connection_has_error(x11->connection()) != 0;
}

bool x_display_returns(int timeout_ms)
{
    const QByteArray display = qgetenv("DISPLAY");
    if (display.isEmpty())
        return false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
        xcb_connection_t *connection = xcb_connect(display.constData(), nullptr);
        const bool opened = xcb_connection_has_error(connection) == 0;
        xcb_disconnect(connection);
        if (opened)
            return true;
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
    }
}

QString restart_process(const QStringList &arguments)
{
    if (arguments.isEmpty())
        return QStringLiteral("no program name");
    std::vector<std::string> texts;
    for (const QString &argument : arguments)
        texts.push_back(argument.toLocal8Bit().toStdString());
    std::vector<char *> pointers;
    for (std::string &text : texts)
        pointers.push_back(text.data());
    pointers.push_back(nullptr);
    std::fflush(nullptr);
    ::execv("/proc/self/exe", pointers.data());
    return QString::fromLocal8Bit(std::strerror(errno));
}

} // namespace norvellix
