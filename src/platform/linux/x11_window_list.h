#pragma once

#include "platform/platform.h"

#include <QByteArray>

namespace norvellix {

// The window manager's client list (_NET_CLIENT_LIST) of the X display named by DISPLAY, each
// window with the PID the X server records for the client that made it (X-Resource), else its
// _NET_WM_PID, its WM_CLASS and its title (_NET_WM_NAME, else WM_NAME). Each call uses a connection of its own, so any thread may ask.
class X11WindowList final : public DesktopWindowList {
public:
    X11WindowList();
    std::optional<std::vector<DesktopWindow>> windows() override;

private:
    QByteArray display_name_;
};

} // namespace norvellix
