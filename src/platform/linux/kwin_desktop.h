#pragma once

#include "platform/linux/wayland_desktop.h"

#include <QString>

#include <memory>
#include <mutex>

class QThread;

namespace norvellix {

// The foreground window, idle time and window requests of a KDE Plasma Wayland session. KWin
// lists its windows to no other client, so a small KWin script of this program's own, loaded over
// D-Bus, reports the active window (resource class, caption, process ID) to an object on a
// private session-bus connection whenever it or its caption changes. KWin is addressed by the
// unique bus name of the compositor's own process (checked against the Wayland connection's peer),
// and only reports from that connection that carry the secret made for each load of the script
// are taken (any client may load a script of its own into KWin); a name held by anyone else is not
// trusted. A process a report names is ended only once it is found to be a client of the
// compositor. When
// the reports go quiet, KWin is asked every few seconds whether the script is still loaded, and a
// script another client unloaded is loaded again. Close and minimise requests are one-shot scripts. Idle time comes
// from the compositor's idle notification (WaylandDesktop without toplevels), which also tells
// when the compositor is gone: then every call throws PlatformError. The script is unloaded when
// the object goes; its fixed name makes a load after a crash replace the old one.
// One object serves the whole process (a second open() while it lives returns it). Safe to call
// from several threads.
class KWinDesktop final : public detail::WaylandForegroundSide, public detail::WaylandIdleSide, public WindowControl {
public:
    // Whether this looks like KWin's Wayland session: WAYLAND_DISPLAY set and XDG_CURRENT_DESKTOP
    // naming KDE, or KWin on the session bus.
    static bool is_session();
    // Connects to the compositor and checks that KWin is on the session bus; nothing when either
    // cannot be reached. The script is loaded at the first question about the foreground (a
    // failure then throws PlatformError).
    static std::shared_ptr<KWinDesktop> open(WaylandDesktopOptions options = {});
    ~KWinDesktop() override;
    KWinDesktop(const KWinDesktop &) = delete;
    KWinDesktop &operator=(const KWinDesktop &) = delete;

    // The line that tells where the foreground and idle time come from.
    QString route_line() const;

    bool foreground_available() const override { return true; }
    QString unseen_reason() const override;
    // Not while KWin's name is missing or held by another program.
    bool sees_window_processes() const override { return unseen_reason().isEmpty(); }
    bool idle_available() const override { return wayland_->idle_available(); }
    std::optional<ForegroundWindow> foreground() override;
    // The window's resource class (on Wayland its application ID).
    QString window_class(std::uint64_t window_id) override;
    // The compositor's process, from the Wayland connection.
    std::vector<std::int64_t> display_core_pids() override { return wayland_->display_core_pids(); }
    std::int64_t idle_ms() override { return wayland_->idle_ms(); }
    // Whether the reported process holds a connection to the compositor or its X server.
    bool confirm_process(const ForegroundWindow &window) override;

    bool minimize(std::uint64_t window_id) override;
    bool request_close(std::uint64_t window_id) override;

    struct State;

private:
    KWinDesktop() = default;
    // The bus connection, the receiver and the script, made at the first call.
    State &started();
    bool load_script();
    // Loads the script again when KWin no longer has it; asked at most every few seconds.
    void check_script_loaded(State &s);
    // Runs a one-shot script on the window with this KWin ID; true when KWin took it.
    bool run_on_window(std::uint64_t window_id, const char *statement);

    std::shared_ptr<WaylandDesktop> wayland_;
    std::mutex start_mutex_;
    std::unique_ptr<QThread> receiver_thread_;
    std::unique_ptr<State> state_;
};

} // namespace norvellix
