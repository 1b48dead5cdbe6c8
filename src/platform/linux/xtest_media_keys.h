#pragma once

#include "platform/platform.h"

#include <QByteArray>

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>

namespace norvellix {

// Media keys sent as synthetic key presses through the XTEST extension, over an xcb connection
// of its own to the display named by DISPLAY, opened at the first press and opened again after
// it was lost. Each virtual-key code stands for its XF86Audio keysym; the key sent is the first
// keycode the keyboard mapping gives that keysym. Only X clients see these keys: under Wayland
// they reach X applications alone.
class XTestMediaKeys final : public MediaKeys {
public:
    XTestMediaKeys();
    ~XTestMediaKeys() override;
    XTestMediaKeys(const XTestMediaKeys &) = delete;
    XTestMediaKeys &operator=(const XTestMediaKeys &) = delete;

    void press(int virtual_key) override;

    // The XF86Audio keysym a media virtual-key code stands for; nothing for any other code.
    static std::optional<std::uint32_t> keysym_for(int virtual_key);

private:
    struct Session;

    Session &session();

    std::mutex mutex_;
    QByteArray display_name_;
    std::unique_ptr<Session> session_;
};

} // namespace norvellix
