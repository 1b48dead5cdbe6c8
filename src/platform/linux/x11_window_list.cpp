#include "platform/linux/x11_window_list.h"

#include "platform/linux/x11_properties.h"
#include "platform/linux/x_resource.h"
#include "platform/linux/xcb_reply.h"

#include <xcb/xcb.h>

#include <cstdlib>

namespace norvellix {

namespace {

using xcb_util::intern;
using xcb_util::intern_reply;
using xcb_util::property_reply;
using xcb_util::XReply;

// More windows than any desktop shows; the list is read up to this many.
constexpr std::uint32_t kMaxWindows = 4096;
// A title is read up to this many 32-bit words.
constexpr std::uint32_t kTitleWords = 256;

struct WindowAsk {
    xcb_window_t window = XCB_WINDOW_NONE;
    std::optional<xcb_res_query_client_ids_cookie_t> ids;
    xcb_get_property_cookie_t pid {};
    xcb_get_property_cookie_t wm_class {};
    xcb_get_property_cookie_t net_name {};
    xcb_get_property_cookie_t name {};
};

} // namespace

X11WindowList::X11WindowList()
    : display_name_(qgetenv("DISPLAY"))
{
}

std::optional<std::vector<DesktopWindow>> X11WindowList::windows()
{
    if (display_name_.isEmpty())
        return std::nullopt;
    xcb_util::XConnection x;
    if (!x.connect(display_name_.constData()))
        return std::nullopt;
    xcb_connection_t *c = x.connection;
    xcb_prefetch_extension_data(c, &xcb_res_id);
    const xcb_atom_t client_list = intern_reply(c, intern(c, "_NET_CLIENT_LIST"));
    const xcb_atom_t net_wm_pid = intern_reply(c, intern(c, "_NET_WM_PID"));
    const xcb_atom_t net_wm_name = intern_reply(c, intern(c, "_NET_WM_NAME"));
    const xcb_atom_t utf8_string = intern_reply(c, intern(c, "UTF8_STRING"));
    const bool has_x_resource = xcb_util::has_client_pids(c);
    bool vanished = false;
    const XReply<xcb_get_property_reply_t> list = property_reply(
        c, xcb_get_property(c, 0, x.root, client_list, XCB_ATOM_WINDOW, 0, kMaxWindows), vanished);
    // Without a window manager that keeps the list, the desktop cannot say which windows are
    // applications.
    if (!list || xcb_connection_has_error(c))
        return std::nullopt;

    // Every question goes out before the first answer is read: one round trip for the lot.
    std::vector<WindowAsk> asks;
    for (const std::uint32_t window : xcb_util::property_words(list.get())) {
        WindowAsk ask;
        ask.window = window;
        if (has_x_resource)
            ask.ids = xcb_util::request_client_pid(c, window);
        ask.pid = xcb_get_property(c, 0, window, net_wm_pid, XCB_ATOM_CARDINAL, 0, 1);
        ask.wm_class = xcb_get_property(c, 0, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 0, 64);
        ask.net_name = xcb_get_property(c, 0, window, net_wm_name, utf8_string, 0, kTitleWords);
        ask.name = xcb_get_property(c, 0, window, XCB_ATOM_WM_NAME, XCB_GET_PROPERTY_TYPE_ANY, 0, kTitleWords);
        asks.push_back(ask);
    }
    std::vector<DesktopWindow> windows;
    for (const WindowAsk &ask : asks) {
        const std::int64_t owner = ask.ids ? xcb_util::client_pid_reply(c, *ask.ids) : 0;
        bool gone = false;
        const XReply<xcb_get_property_reply_t> claimed = property_reply(c, ask.pid, gone);
        const XReply<xcb_get_property_reply_t> wm_class = property_reply(c, ask.wm_class, gone);
        const XReply<xcb_get_property_reply_t> net_name = property_reply(c, ask.net_name, gone);
        const XReply<xcb_get_property_reply_t> name = property_reply(c, ask.name, gone);
        if (gone)
            continue; // closed while the list was read
        DesktopWindow window;
        const std::span<const std::uint32_t> words = xcb_util::property_words(claimed.get());
        // The server's record first: any client can write any number into _NET_WM_PID.
        window.pid = owner != 0 ? owner : (words.empty() ? 0 : static_cast<std::int64_t>(words.front()));
        window.window_class = xcb_util::class_of(wm_class.get());
        window.title = xcb_util::property_text(net_name.get(), utf8_string);
        if (window.title.isEmpty())
            window.title = xcb_util::property_text(name.get(), utf8_string);
        windows.push_back(window);
    }
    if (xcb_connection_has_error(c))
        return std::nullopt;
    return windows;
}

} // namespace norvellix
