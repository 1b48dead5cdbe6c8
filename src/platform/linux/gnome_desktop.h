#pragma once

#include "platform/linux/wayland_desktop.h"
#include "platform/linux/window_reports.h"

#include <QString>

#include <memory>

namespace norvellix {

// The foreground window, idle time and window requests of a GNOME Shell Wayland session. GNOME
// shows the focused window to no other program; the program's own Shell extension exposes it
// (application ID, title, process ID, window ID) and takes close and minimise requests on the
// session bus. Calls go to the unique bus name of GNOME Shell's own process, checked to be the
// compositor (the Wayland socket's peer) before anything it says is taken, and again when that
// name goes. Each look at the foreground also tells whether the extension answers: it follows the
// extension being switched on or off while it runs (one line each time), and while it is off the
// foreground comes from X11 where an X display exists (XWayland's own windows only), and
// unseen_reason() says what is missing and how to fix it. Idle time comes from Mutter's idle
// monitor. A Shell or bus that is gone makes the calls throw PlatformError. Safe to call from
// several threads.
class GnomeDesktop final : public detail::WaylandForegroundSide, public detail::WaylandIdleSide, public WindowControl {
public:
    // Whether this looks like GNOME Shell's Wayland session: WAYLAND_DISPLAY set and
    // XDG_CURRENT_DESKTOP naming GNOME, or GNOME Shell on the session bus.
    static bool is_session();
    // Connects to the session bus and asks the extension once; nothing when the bus or the Shell
    // cannot be reached, with the reason in `why_not`. An extension that is off gives an object
    // that waits for it.
    static std::shared_ptr<GnomeDesktop> open(QString *why_not = nullptr);
    ~GnomeDesktop() override;
    GnomeDesktop(const GnomeDesktop &) = delete;
    GnomeDesktop &operator=(const GnomeDesktop &) = delete;

    // The line that tells where the foreground and idle time come from.
    QString route_line() const;

    bool foreground_available() const override { return true; }
    bool sees_window_processes() const override;
    QString unseen_reason() const override;
    bool idle_available() const override { return has_idle_; }
    std::optional<ForegroundWindow> foreground() override;
    // The window's application ID (else its WM_CLASS), as last seen in front.
    QString window_class(std::uint64_t window_id) override;
    // GNOME Shell's process: it is the compositor.
    std::vector<std::int64_t> display_core_pids() override;
    std::int64_t idle_ms() override;

    bool minimize(std::uint64_t window_id) override;
    bool request_close(std::uint64_t window_id) override;

    struct State;

private:
    GnomeDesktop() = default;

    // Asks the extension for the window in front and follows its state.
    std::optional<ForegroundWindow> look();

    std::unique_ptr<State> state_;
    bool has_idle_ = false;
};

} // namespace norvellix
