#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>

namespace norvellix::test {

// The test's own connection to the X display named by DISPLAY: makes windows, sets their
// properties, plays the window manager (root _NET_ACTIVE_WINDOW) and sends fake input. Every
// call waits until the server has handled it.
class XWindowDriver {
public:
    XWindowDriver();
    ~XWindowDriver();
    XWindowDriver(const XWindowDriver &) = delete;
    XWindowDriver &operator=(const XWindowDriver &) = delete;

    bool connected() const;

    std::uint32_t root_window() const;
    std::uint32_t create_window();
    void destroy_window(std::uint32_t window);
    void set_net_wm_name(std::uint32_t window, const QString &title); // UTF8_STRING
    void set_wm_name(std::uint32_t window, const QByteArray &latin1); // STRING
    void set_net_wm_pid(std::uint32_t window, std::uint32_t pid);
    void set_wm_class(std::uint32_t window, const QByteArray &instance_nul_class); // STRING
    void set_active_window(std::uint32_t window); // 0 is a valid value: "no window"
    void remove_active_window(); // deletes the root property
    void fake_motion(); // an XTest pointer motion

    // What a window manager did: the root's _NET_ACTIVE_WINDOW (0 when none), a window's
    // WM_STATE (1 normal, 3 iconic; nothing when unset) and whether it is mapped and viewable.
    std::uint32_t active_window();
    std::optional<std::uint32_t> wm_state(std::uint32_t window);
    bool viewable(std::uint32_t window);

private:
    struct State;
    std::unique_ptr<State> state_;
};

} // namespace norvellix::test
