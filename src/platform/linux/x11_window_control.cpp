#include "platform/linux/x11_window_control.h"

#include "platform/linux/xcb_reply.h"

#include <xcb/shape.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

namespace norvellix {

namespace {

constexpr std::uint32_t kIconicState = 3;
constexpr std::uint32_t kSourcePager = 2; // a tool acting for the user
// _NET_SUPPORTED and WM_PROTOCOLS are read up to this many atoms.
constexpr std::uint32_t kMaxAtoms = 4096;

using xcb_util::XReply;
using xcb_util::intern;
using xcb_util::intern_reply;

// Whether the ATOM-list property in `reply` holds `wanted`.
bool atom_list_holds(const XReply<xcb_get_property_reply_t> &reply, xcb_atom_t wanted)
{
    if (!reply || reply->type != XCB_ATOM_ATOM || wanted == XCB_ATOM_NONE)
        return false;
    const std::span<const std::uint32_t> atoms = xcb_util::property_words(reply.get());
    return std::ranges::find(atoms, wanted) != atoms.end();
}

xcb_get_property_cookie_t atom_list_request(xcb_connection_t *c, xcb_window_t window, xcb_atom_t property)
{
    return xcb_get_property(c, 0, window, property, XCB_ATOM_ATOM, 0, kMaxAtoms);
}

// Whether the ATOM-list property `property` of `window` holds `wanted`.
bool atom_list_holds(xcb_connection_t *c, xcb_window_t window, xcb_atom_t property, xcb_atom_t wanted)
{
    if (property == XCB_ATOM_NONE || wanted == XCB_ATOM_NONE)
        return false;
    bool vanished = false;
    return atom_list_holds(xcb_util::property_reply(c, atom_list_request(c, window, property), vanished), wanted);
}

} // namespace

struct X11WindowControl::Session : xcb_util::XConnection {
    xcb_atom_t wm_change_state = XCB_ATOM_NONE;
    xcb_atom_t wm_protocols = XCB_ATOM_NONE;
    xcb_atom_t wm_delete_window = XCB_ATOM_NONE;
    xcb_atom_t net_supported = XCB_ATOM_NONE;
    xcb_atom_t net_close_window = XCB_ATOM_NONE;
    xcb_atom_t net_active_window = XCB_ATOM_NONE;
    xcb_atom_t net_wm_state = XCB_ATOM_NONE;
    xcb_atom_t net_wm_state_fullscreen = XCB_ATOM_NONE;
    bool has_shape = false;
    // The active window found by the last full-screen check.
    xcb_window_t last_active = XCB_WINDOW_NONE;

    static std::unique_ptr<Session> open(const QByteArray &display)
    {
        if (display.isEmpty())
            return nullptr;
        auto s = std::make_unique<Session>();
        if (!s->connect(display.constData()))
            return nullptr;
        xcb_connection_t *c = s->connection;
        const xcb_intern_atom_cookie_t change_state = intern(c, "WM_CHANGE_STATE");
        const xcb_intern_atom_cookie_t protocols = intern(c, "WM_PROTOCOLS");
        const xcb_intern_atom_cookie_t delete_window = intern(c, "WM_DELETE_WINDOW");
        const xcb_intern_atom_cookie_t supported = intern(c, "_NET_SUPPORTED");
        const xcb_intern_atom_cookie_t close_window = intern(c, "_NET_CLOSE_WINDOW");
        const xcb_intern_atom_cookie_t active_window = intern(c, "_NET_ACTIVE_WINDOW");
        const xcb_intern_atom_cookie_t wm_state = intern(c, "_NET_WM_STATE");
        const xcb_intern_atom_cookie_t fullscreen = intern(c, "_NET_WM_STATE_FULLSCREEN");
        s->wm_change_state = intern_reply(c, change_state);
        s->wm_protocols = intern_reply(c, protocols);
        s->wm_delete_window = intern_reply(c, delete_window);
        s->net_supported = intern_reply(c, supported);
        s->net_close_window = intern_reply(c, close_window);
        s->net_active_window = intern_reply(c, active_window);
        s->net_wm_state = intern_reply(c, wm_state);
        s->net_wm_state_fullscreen = intern_reply(c, fullscreen);
        // Input shapes need version 1.1 of the extension.
        const xcb_query_extension_reply_t *shape = xcb_get_extension_data(c, &xcb_shape_id);
        if (shape && shape->present) {
            const XReply<xcb_shape_query_version_reply_t> version(
                xcb_shape_query_version_reply(c, xcb_shape_query_version(c), nullptr));
            s->has_shape = version
                && (version->major_version > 1 || (version->major_version == 1 && version->minor_version >= 1));
        }
        if (xcb_connection_has_error(c) || s->wm_change_state == XCB_ATOM_NONE)
            return nullptr;
        return s;
    }

    // Sends a 32-bit client message about `window` to `destination`; true when the server took it.
    bool send(xcb_window_t destination, std::uint32_t event_mask, xcb_window_t window, xcb_atom_t type,
        std::initializer_list<std::uint32_t> data)
    {
        xcb_client_message_event_t event;
        std::memset(&event, 0, sizeof event);
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 32;
        event.window = window;
        event.type = type;
        int i = 0;
        for (std::uint32_t value : data)
            event.data.data32[i++] = value;
        xcb_generic_error_t *error = xcb_request_check(connection,
            xcb_send_event_checked(connection, 0, destination, event_mask, reinterpret_cast<const char *>(&event)));
        const bool sent = error == nullptr;
        std::free(error);
        return sent && !xcb_connection_has_error(connection);
    }
};

X11WindowControl::X11WindowControl()
    : display_name_(qgetenv("DISPLAY"))
{
}

X11WindowControl::~X11WindowControl() = default;

X11WindowControl::Session *X11WindowControl::session()
{
    if (session_ && xcb_connection_has_error(session_->connection))
        session_.reset();
    if (!session_)
        session_ = Session::open(display_name_);
    return session_.get();
}

bool X11WindowControl::minimize(std::uint64_t window_id)
{
    std::lock_guard lock(mutex_);
    Session *s = session();
    if (!s || window_id == 0)
        return false;
    return s->send(s->root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
        static_cast<xcb_window_t>(window_id), s->wm_change_state, { kIconicState });
}

bool X11WindowControl::request_close(std::uint64_t window_id)
{
    std::lock_guard lock(mutex_);
    Session *s = session();
    if (!s || window_id == 0)
        return false;
    const auto window = static_cast<xcb_window_t>(window_id);
    xcb_connection_t *c = s->connection;
    if (atom_list_holds(c, s->root, s->net_supported, s->net_close_window)) {
        return s->send(s->root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY, window,
            s->net_close_window, { XCB_CURRENT_TIME, kSourcePager });
    }
    if (atom_list_holds(c, window, s->wm_protocols, s->wm_delete_window))
        return s->send(
            window, XCB_EVENT_MASK_NO_EVENT, window, s->wm_protocols, { s->wm_delete_window, XCB_CURRENT_TIME });
    return false;
}

bool X11WindowControl::end_client(std::uint64_t window_id)
{
    std::lock_guard lock(mutex_);
    Session *s = session();
    if (!s || window_id == 0 || window_id == s->root)
        return false;
    xcb_connection_t *c = s->connection;
    xcb_generic_error_t *error
        = xcb_request_check(c, xcb_kill_client_checked(c, static_cast<std::uint32_t>(window_id)));
    const bool done = error == nullptr;
    std::free(error);
    return done && !xcb_connection_has_error(c);
}

bool X11WindowControl::set_input_region(std::uint64_t window_id, const std::vector<QRect> &rects)
{
    std::lock_guard lock(mutex_);
    Session *s = session();
    if (!s || !s->has_shape || window_id == 0)
        return false;
    std::vector<xcb_rectangle_t> shape;
    shape.reserve(rects.size());
    for (const QRect &rect : rects) {
        if (rect.isEmpty())
            continue;
        shape.push_back({ static_cast<std::int16_t>(rect.x()), static_cast<std::int16_t>(rect.y()),
            static_cast<std::uint16_t>(rect.width()), static_cast<std::uint16_t>(rect.height()) });
    }
    xcb_connection_t *c = s->connection;
    xcb_generic_error_t *error = xcb_request_check(c,
        xcb_shape_rectangles_checked(c, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_INPUT, XCB_CLIP_ORDERING_UNSORTED,
            static_cast<xcb_window_t>(window_id), 0, 0, static_cast<std::uint32_t>(shape.size()), shape.data()));
    const bool done = error == nullptr;
    std::free(error);
    return done && !xcb_connection_has_error(c);
}

// Asked every wander tick: the state of the window found active last time is requested together
// with the active window, so while that window stays active (nearly always) the answer costs one
// round trip instead of two.
bool X11WindowControl::active_window_full_screen()
{
    std::lock_guard lock(mutex_);
    Session *s = session();
    if (!s || s->net_active_window == XCB_ATOM_NONE)
        return false;
    xcb_connection_t *c = s->connection;
    const xcb_get_property_cookie_t active_cookie
        = xcb_get_property(c, 0, s->root, s->net_active_window, XCB_ATOM_WINDOW, 0, 1);
    const xcb_window_t guessed = s->net_wm_state == XCB_ATOM_NONE ? xcb_window_t { XCB_WINDOW_NONE } : s->last_active;
    std::optional<xcb_get_property_cookie_t> guessed_state;
    if (guessed != XCB_WINDOW_NONE)
        guessed_state = atom_list_request(c, guessed, s->net_wm_state);
    bool vanished = false;
    const XReply<xcb_get_property_reply_t> active = xcb_util::property_reply(c, active_cookie, vanished);
    // Every reply is collected, also one that is not needed: xcb keeps it otherwise.
    const XReply<xcb_get_property_reply_t> state
        = guessed_state ? xcb_util::property_reply(c, *guessed_state, vanished) : nullptr;
    s->last_active = XCB_WINDOW_NONE;
    if (!active || active->type != XCB_ATOM_WINDOW)
        return false;
    const std::span<const std::uint32_t> windows = xcb_util::property_words(active.get());
    if (windows.empty() || windows.front() == XCB_WINDOW_NONE)
        return false;
    s->last_active = windows.front();
    if (s->last_active == guessed)
        return atom_list_holds(state, s->net_wm_state_fullscreen);
    return atom_list_holds(c, s->last_active, s->net_wm_state, s->net_wm_state_fullscreen);
}

} // namespace norvellix
