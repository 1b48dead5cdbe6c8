#pragma once

#include "support/temp_data_dir.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

class QProcess;

namespace norvellix::test {

// A private Xvfb for one test. start() picks a free, high, random display number, so parallel
// test runs never collide and programs started by hand for the usual numbers never reach it,
// and points DISPLAY at it (and unsets WAYLAND_DISPLAY, so a test run from a Wayland desktop
// still tests X11) until the server object is destroyed,
// which also ends the server. Use as QVERIFY2(xvfb.start(), qPrintable(xvfb.error())).
class XvfbServer {
public:
    XvfbServer();
    ~XvfbServer();
    XvfbServer(const XvfbServer &) = delete;
    XvfbServer &operator=(const XvfbServer &) = delete;

    // `extra_args` go after the standard ones, e.g. {"-extension", "MIT-SCREEN-SAVER"}.
    bool start(const QStringList &extra_args = {});
    // Starts openbox on the running server and waits until it manages newly mapped windows. Window managers iconify
    // windows and forward close requests, which a bare server does not.
    bool start_window_manager();
    // Starts xcompmgr on the running server and waits until it owns the compositing selection, so
    // translucent windows show what lies behind them instead of black.
    bool start_compositor();
    // Ends the server now, as if the display went away; DISPLAY keeps its value.
    void stop();
    // Starts the server again on the same display number with the same arguments.
    bool restart();

    QString display() const { return display_; } // ":N"
    // The server's and the window manager's process IDs; 0 when not running.
    std::int64_t server_pid() const;
    std::int64_t window_manager_pid() const;
    QString error() const { return error_; }

private:
    bool launch(std::optional<int> display_number);
    bool start_display_client(std::unique_ptr<QProcess> &slot, const QString &name, const QStringList &arguments,
        const QString &role, const std::function<bool()> &took_over);

    std::unique_ptr<QProcess> process_;
    std::unique_ptr<QProcess> window_manager_;
    std::unique_ptr<QProcess> compositor_;
    std::optional<ScopedEnv> display_env_;
    std::optional<ScopedEnv> wayland_env_;
    QStringList extra_args_;
    QString display_;
    int display_number_ = -1;
    QString error_;
};

// The x_test_client program: opens a window titled by its first argument, prints the window id
// and answers the commands "activate" (sets the root's _NET_ACTIVE_WINDOW to its window, as a
// window manager would) and "quit" on standard input, each with a line "ok". Its options
// (--wm-delete, --ignore-delete, --ignore-term, --net-wm-pid N) are described in its source.
QString x_test_client_path();

} // namespace norvellix::test
