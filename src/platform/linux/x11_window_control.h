#pragma once

#include "platform/platform.h"

#include <QByteArray>

#include <memory>
#include <mutex>

namespace norvellix {

// Window requests over an xcb connection of its own to the display named by DISPLAY, opened
// at the first request and opened again after it was lost. Both requests need a window
// manager: a bare X server neither iconifies windows nor forwards close requests.
class X11WindowControl final : public WindowControl {
public:
    X11WindowControl();
    ~X11WindowControl() override;
    X11WindowControl(const X11WindowControl &) = delete;
    X11WindowControl &operator=(const X11WindowControl &) = delete;

    // WM_CHANGE_STATE to IconicState, sent to the root as XIconifyWindow does.
    bool minimize(std::uint64_t window_id) override;
    // _NET_CLOSE_WINDOW to the root when the window manager supports it; else WM_DELETE_WINDOW
    // straight to a window that lists it in WM_PROTOCOLS; else nothing (false).
    bool request_close(std::uint64_t window_id) override;
    // The window's input shape (SHAPE extension), which leaves its drawing as it is.
    bool set_input_region(std::uint64_t window_id, const std::vector<QRect> &rects) override;
    // _NET_WM_STATE_FULLSCREEN in the _NET_WM_STATE of the root's _NET_ACTIVE_WINDOW.
    bool active_window_full_screen() override;
    // KillClient on the window: the server closes the connection that made it. Never the root.
    bool end_client(std::uint64_t window_id) override;

private:
    struct Session;

    Session *session();

    std::mutex mutex_;
    QByteArray display_name_;
    std::unique_ptr<Session> session_;
};

} // namespace norvellix
