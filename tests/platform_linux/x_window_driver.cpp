#include "x_window_driver.h"

#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <cstdlib>
#include <cstring>

namespace norvellix::test {

struct XWindowDriver::State {
    xcb_connection_t *c = nullptr;
    xcb_screen_t *screen = nullptr;
    int motion = 0;

    ~State()
    {
        if (c)
            xcb_disconnect(c);
    }

    xcb_atom_t atom(const char *name) const
    {
        xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(
            c, xcb_intern_atom(c, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr);
        const xcb_atom_t result = reply ? reply->atom : xcb_atom_t { XCB_ATOM_NONE };
        std::free(reply);
        return result;
    }

    void sync() const { std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr)); }
};

XWindowDriver::XWindowDriver()
    : state_(std::make_unique<State>())
{
    int screen_number = 0;
    state_->c = xcb_connect(nullptr, &screen_number);
    if (xcb_connection_has_error(state_->c))
        return;
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(state_->c));
    for (int i = 0; i < screen_number && screens.rem; ++i)
        xcb_screen_next(&screens);
    state_->screen = screens.data;
}

XWindowDriver::~XWindowDriver() = default;

std::uint32_t XWindowDriver::root_window() const
{
    return state_->screen ? state_->screen->root : 0;
}

bool XWindowDriver::connected() const
{
    return state_->screen && !xcb_connection_has_error(state_->c);
}

std::uint32_t XWindowDriver::create_window()
{
    const xcb_window_t window = xcb_generate_id(state_->c);
    xcb_create_window(state_->c, XCB_COPY_FROM_PARENT, window, state_->screen->root, 0, 0, 100, 100, 0,
        XCB_WINDOW_CLASS_INPUT_OUTPUT, state_->screen->root_visual, 0, nullptr);
    state_->sync();
    return window;
}

void XWindowDriver::destroy_window(std::uint32_t window)
{
    xcb_destroy_window(state_->c, window);
    state_->sync();
}

void XWindowDriver::set_net_wm_name(std::uint32_t window, const QString &title)
{
    const QByteArray utf8 = title.toUtf8();
    xcb_change_property(state_->c, XCB_PROP_MODE_REPLACE, window, state_->atom("_NET_WM_NAME"),
        state_->atom("UTF8_STRING"), 8, static_cast<std::uint32_t>(utf8.size()), utf8.constData());
    state_->sync();
}

void XWindowDriver::set_wm_name(std::uint32_t window, const QByteArray &latin1)
{
    xcb_change_property(state_->c, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
        static_cast<std::uint32_t>(latin1.size()), latin1.constData());
    state_->sync();
}

void XWindowDriver::set_wm_class(std::uint32_t window, const QByteArray &instance_nul_class)
{
    xcb_change_property(state_->c, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8,
        static_cast<std::uint32_t>(instance_nul_class.size()), instance_nul_class.constData());
    state_->sync();
}

void XWindowDriver::set_net_wm_pid(std::uint32_t window, std::uint32_t pid)
{
    xcb_change_property(
        state_->c, XCB_PROP_MODE_REPLACE, window, state_->atom("_NET_WM_PID"), XCB_ATOM_CARDINAL, 32, 1, &pid);
    state_->sync();
}

void XWindowDriver::set_active_window(std::uint32_t window)
{
    xcb_change_property(state_->c, XCB_PROP_MODE_REPLACE, state_->screen->root, state_->atom("_NET_ACTIVE_WINDOW"),
        XCB_ATOM_WINDOW, 32, 1, &window);
    state_->sync();
}

void XWindowDriver::remove_active_window()
{
    xcb_delete_property(state_->c, state_->screen->root, state_->atom("_NET_ACTIVE_WINDOW"));
    state_->sync();
}

void XWindowDriver::fake_motion()
{
    // Alternate between two points so every call really moves the pointer.
    const std::int16_t position = (++state_->motion % 2) ? 10 : 20;
    xcb_test_fake_input(state_->c, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, state_->screen->root, position, position, 0);
    state_->sync();
}

std::uint32_t XWindowDriver::active_window()
{
    xcb_get_property_reply_t *reply = xcb_get_property_reply(state_->c,
        xcb_get_property(state_->c, 0, state_->screen->root, state_->atom("_NET_ACTIVE_WINDOW"), XCB_ATOM_WINDOW, 0, 1),
        nullptr);
    std::uint32_t window = 0;
    if (reply && reply->format == 32 && xcb_get_property_value_length(reply) >= 4)
        window = *static_cast<const std::uint32_t *>(xcb_get_property_value(reply));
    std::free(reply);
    return window;
}

std::optional<std::uint32_t> XWindowDriver::wm_state(std::uint32_t window)
{
    const xcb_atom_t wm_state = state_->atom("WM_STATE");
    xcb_get_property_reply_t *reply
        = xcb_get_property_reply(state_->c, xcb_get_property(state_->c, 0, window, wm_state, wm_state, 0, 2), nullptr);
    std::optional<std::uint32_t> result;
    if (reply && reply->format == 32 && xcb_get_property_value_length(reply) >= 4)
        result = *static_cast<const std::uint32_t *>(xcb_get_property_value(reply));
    std::free(reply);
    return result;
}

bool XWindowDriver::viewable(std::uint32_t window)
{
    xcb_get_window_attributes_reply_t *reply
        = xcb_get_window_attributes_reply(state_->c, xcb_get_window_attributes(state_->c, window), nullptr);
    const bool result = reply && reply->map_state == XCB_MAP_STATE_VIEWABLE;
    std::free(reply);
    return result;
}

} // namespace norvellix::test
