#pragma once

#include "platform/platform.h"

#include <QByteArray>
#include <QString>

#include <chrono>
#include <map>
#include <memory>
#include <mutex>

namespace norvellix {

namespace detail {

// As for the X11 desktop: one object answers ForegroundWindowSource and IdleTimeSource, whose
// available() the compositor may answer differently (windows listed, no idle protocol).
class WaylandForegroundSide : public ForegroundWindowSource {
public:
    bool available() const final { return foreground_available(); }
    virtual bool foreground_available() const = 0;
};

class WaylandIdleSide : public IdleTimeSource {
public:
    bool available() const final { return idle_available(); }
    virtual bool idle_available() const = 0;
};

} // namespace detail

struct WaylandDesktopOptions {
    // The time-out of the compositor's idle notification. Idle time reads 0 until the
    // notification fires, then this step plus the time since; a short step keeps that close to
    // the true idle time whatever threshold the caller applies.
    std::chrono::milliseconds idle_step { 1000 };
    // How long one exchange with the compositor (or with sway's IPC) may take.
    int reply_timeout_ms = 2000;
    // Whether the compositor must list its toplevels. Off for a compositor whose windows come
    // from elsewhere (KWin's script), where this object serves idle time and the compositor's
    // process only, and never names a foreground window.
    bool toplevels_required = true;
};

// The foreground window, idle time and window requests of a native Wayland session, from a
// compositor that offers the wlroots foreign-toplevel protocol (sway, phoc, labwc, wayfire, ...):
// each toplevel's application ID, title and activated state; the activated one is the
// foreground. The protocol carries no process ID: under sway (SWAYSOCK set) it comes from the
// IPC's focused window, elsewhere it stays 0. Idle time from ext_idle_notifier_v1, else
// org_kde_kwin_idle. Window IDs are this object's own numbers, never reused.
// A connection lost after the start makes each call throw PlatformError after at most one
// reconnect. Safe to call from several threads.
class WaylandDesktop final : public detail::WaylandForegroundSide,
                             public detail::WaylandIdleSide,
                             public WindowControl,
                             public DesktopWindowList {
public:
    // Connects to the compositor named by WAYLAND_DISPLAY; nothing when it is not set, cannot be
    // reached or (when they are required) lists no toplevels to other clients.
    static std::shared_ptr<WaylandDesktop> open(WaylandDesktopOptions options = {});
    ~WaylandDesktop() override;
    WaylandDesktop(const WaylandDesktop &) = delete;
    WaylandDesktop &operator=(const WaylandDesktop &) = delete;

    // What the foreground and idle time come from, e.g. "wlroots foreign-toplevel, sway IPC and
    // org_kde_kwin_idle".
    QString route() const;
    // The idle protocol in use ("ext_idle_notifier_v1", "org_kde_kwin_idle"); empty without one.
    QString idle_protocol() const { return idle_protocol_; }

    bool foreground_available() const override { return true; }
    bool idle_available() const override;
    std::optional<ForegroundWindow> foreground() override;
    // The window's application ID.
    QString window_class(std::uint64_t window_id) override;
    // The compositor's process, from the connection's socket.
    std::vector<std::int64_t> display_core_pids() override;
    // Only with sway's IPC: elsewhere the protocol gives no process.
    bool sees_window_processes() const override { return !sway_socket_.isEmpty(); }
    std::int64_t idle_ms() override;

    // The toplevels with their application IDs; a process ID only where sway's IPC gave one.
    std::optional<std::vector<DesktopWindow>> windows() override;

    bool minimize(std::uint64_t window_id) override;
    bool request_close(std::uint64_t window_id) override;

    // Reads what the compositor sent up to now; throws PlatformError when it is gone.
    void check_connection();

    struct Session;

private:
    explicit WaylandDesktop(WaylandDesktopOptions options);
    Session &session();
    [[noreturn]] void drop_session(const char *what);
    // Reads everything the compositor sent up to now.
    void catch_up(Session &s);

    WaylandDesktopOptions options_;
    QByteArray display_name_;
    QByteArray sway_socket_;
    mutable std::mutex mutex_;
    std::unique_ptr<Session> session_;
    bool has_idle_ = false;
    QString idle_protocol_;
};

} // namespace norvellix
