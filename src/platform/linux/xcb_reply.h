#pragma once

// Small helpers shared by the X11 backends: owned replies, atom look-ups, the connection with
// its screen's root window, and property reads.

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <span>
#include <string>

namespace norvellix::xcb_util {

struct FreeDeleter {
    void operator()(void *p) const { std::free(p); }
};
// A reply xcb allocated; freed when it goes out of scope.
template <typename T> using XReply = std::unique_ptr<T, FreeDeleter>;

inline xcb_atom_t intern_reply(xcb_connection_t *c, xcb_intern_atom_cookie_t cookie)
{
    XReply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(c, cookie, nullptr));
    return reply ? reply->atom : xcb_atom_t { XCB_ATOM_NONE };
}

inline xcb_intern_atom_cookie_t intern(xcb_connection_t *c, const char *name)
{
    return xcb_intern_atom(c, 0, static_cast<std::uint16_t>(std::char_traits<char>::length(name)), name);
}

// A connection to an X display and the root window of the screen it names; disconnected when
// destroyed.
struct XConnection {
    xcb_connection_t *connection = nullptr;
    xcb_window_t root = XCB_WINDOW_NONE;

    XConnection() = default;
    XConnection(const XConnection &) = delete;
    XConnection &operator=(const XConnection &) = delete;
    ~XConnection()
    {
        if (connection)
            xcb_disconnect(connection);
    }

    // Connects to `display` and finds the root window; false when either fails.
    bool connect(const char *display)
    {
        int screen_number = 0;
        connection = xcb_connect(display, &screen_number);
        if (xcb_connection_has_error(connection))
            return false;
        xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
        for (int i = 0; screens.rem && i < screen_number; ++i)
            xcb_screen_next(&screens);
        if (!screens.rem)
            return false;
        root = screens.data->root;
        return true;
    }
};

// A property reply, or nothing when the property is absent or the request failed. `vanished`
// is set when the window no longer exists.
inline XReply<xcb_get_property_reply_t> property_reply(
    xcb_connection_t *c, xcb_get_property_cookie_t cookie, bool &vanished)
{
    xcb_generic_error_t *error = nullptr;
    XReply<xcb_get_property_reply_t> reply(xcb_get_property_reply(c, cookie, &error));
    if (error) {
        if (error->error_code == XCB_WINDOW)
            vanished = true;
        std::free(error);
        return nullptr;
    }
    if (reply && reply->type == XCB_ATOM_NONE)
        return nullptr;
    return reply;
}

// The bytes of a property's value. The reply states the value's length apart from its own, and
// xcb takes both from the server unchecked: the value is read no further than the reply reaches.
inline std::span<const char> property_bytes(const xcb_get_property_reply_t *reply)
{
    if (!reply)
        return {};
    const std::uint64_t stated = std::uint64_t { reply->value_len } * (reply->format / 8u);
    const std::uint64_t held = std::uint64_t { reply->length } * 4u;
    return { static_cast<const char *>(xcb_get_property_value(reply)), static_cast<std::size_t>(std::min(stated, held)) };
}

// The 32-bit items of a property (CARDINAL, WINDOW, ATOM lists); empty for another format.
inline std::span<const std::uint32_t> property_words(const xcb_get_property_reply_t *reply)
{
    if (!reply || reply->format != 32)
        return {};
    return { static_cast<const std::uint32_t *>(xcb_get_property_value(reply)), property_bytes(reply).size() / 4 };
}

} // namespace norvellix::xcb_util
