#pragma once

#include "platform/platform.h"

#include <QByteArray>

#include <memory>

namespace norvellix {

namespace detail {

// ForegroundWindowSource and IdleTimeSource both declare available(). These two bases let one
// object answer each of them separately: the screen-saver extension can be missing while
// windows can still be read.
class X11ForegroundSide : public ForegroundWindowSource {
public:
    bool available() const final { return foreground_available(); }
    virtual bool foreground_available() const = 0;
};

class X11IdleSide : public IdleTimeSource {
public:
    bool available() const final { return idle_available(); }
    virtual bool idle_available() const = 0;
};

} // namespace detail

struct X11DesktopOptions {
    // Ask the X server which process owns a window (X-Resource) before falling back to the
    // window's own _NET_WM_PID, which any client can set to anything.
    bool use_x_resource = true;
    // The display is XWayland on a native Wayland session: the user's native windows are not
    // seen (sees_window_processes() is false).
    bool wayland_session = false;
    // On such a session: why the native windows are not seen, with the way to fix it.
    QString unseen_reason {};
    // Whether idle time is taken from this display. Off where it comes from elsewhere (Mutter's
    // idle monitor): a display without the screen-saver extension is then no news to report.
    bool idle_wanted = true;
};

// The foreground window and the idle time of the X display named by DISPLAY, over one xcb
// connection. A display that is missing for good (no DISPLAY, a display that cannot be opened,
// no screen-saver extension) is reported once with a diagnostic line and then answers "no
// window" and 0; a connection lost later makes each call throw PlatformError after at most one
// reconnect. idle_ms() also sends the request for the active window, which the next
// foreground() reads (one round trip for both); a next idle_ms() drops it unread. The root
// window, a window the server itself holds and a window of the window manager are no
// foreground window. Used from one thread at a time.
class X11Desktop final : public detail::X11ForegroundSide, public detail::X11IdleSide {
public:
    explicit X11Desktop(X11DesktopOptions options = {});
    ~X11Desktop() override;
    X11Desktop(const X11Desktop &) = delete;
    X11Desktop &operator=(const X11Desktop &) = delete;

    bool foreground_available() const override;
    bool idle_available() const override;
    std::optional<ForegroundWindow> foreground() override;
    QString window_class(std::uint64_t window_id) override;
    // The X server's PID from the connection's socket (SO_PEERCRED) and the owner of the window
    // manager's _NET_SUPPORTING_WM_CHECK window.
    std::vector<std::int64_t> display_core_pids() override;
    std::int64_t idle_ms() override;
    bool sees_window_processes() const override { return !options_.wayland_session; }
    QString unseen_reason() const override { return options_.unseen_reason; }

private:
    struct Session;

    Session &session();
    [[noreturn]] void drop_session(const char *what);
    void note_extensions();

    X11DesktopOptions options_;
    QByteArray display_name_;
    std::unique_ptr<Session> session_;
    bool display_usable_ = false;
    bool screensaver_present_ = false;
    bool screensaver_reported_ = false;
    bool x_resource_reported_ = false;
};

} // namespace norvellix
