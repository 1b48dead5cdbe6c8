#include "platform/linux/x11_desktop.h"

#include "base/diag.h"
#include "platform/linux/x11_properties.h"
#include "platform/linux/x_resource.h"
#include "platform/linux/xcb_reply.h"

#include <xcb/screensaver.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <optional>
#include <string>

#include <sys/socket.h>

namespace norvellix {

namespace {

// Titles are read up to 4 KiB (the length is counted in 32-bit units).
constexpr std::uint32_t kTitleWords = 1024;

using xcb_util::intern;
using xcb_util::intern_reply;
using xcb_util::property_reply;
using xcb_util::XReply;
using xcb_util::client_pid_reply;
using xcb_util::has_client_pids;
using xcb_util::request_client_pid;
using xcb_util::property_text;

std::uint32_t property_cardinal(const xcb_get_property_reply_t *reply)
{
    const std::span<const std::uint32_t> words = xcb_util::property_words(reply);
    return words.empty() ? 0 : words.front();
}

// The process at the other end of the connection's socket: the X server, or the process that
// opened the display's socket for it (a compositor that starts Xwayland). 0 when the connection
// is not a local socket (a display over TCP).
std::int64_t peer_pid(xcb_connection_t *c)
{
    const int fd = xcb_get_file_descriptor(c);
    ucred credentials {};
    socklen_t length = sizeof credentials;
    if (fd < 0 || ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0 || length != sizeof credentials)
        return 0;
    return credentials.pid > 0 ? credentials.pid : 0;
}

} // namespace

struct X11Desktop::Session : xcb_util::XConnection {
    xcb_atom_t net_active_window = XCB_ATOM_NONE;
    xcb_atom_t net_wm_pid = XCB_ATOM_NONE;
    xcb_atom_t net_wm_name = XCB_ATOM_NONE;
    xcb_atom_t utf8_string = XCB_ATOM_NONE;
    xcb_atom_t net_supporting_wm_check = XCB_ATOM_NONE;
    std::int64_t server_pid = 0; // from the socket; 0 when unknown
    // The window manager's check window and the PID of its owner, asked again when the check
    // window changes (a new window manager).
    xcb_window_t wm_check_window = XCB_WINDOW_NONE;
    std::int64_t wm_pid = 0;
    bool has_x_resource = false; // version 1.2 or later: client PIDs
    bool has_screensaver = false;
    // The active-window request that went out with the last idle-time query, for the
    // foreground read that follows it; answered by the same round trip.
    std::optional<xcb_get_property_cookie_t> active_ahead;

    xcb_get_property_cookie_t request_active_window() const
    {
        return xcb_get_property(connection, 0, root, net_active_window, XCB_ATOM_WINDOW, 0, 1);
    }
    // The request sent ahead, or a new one.
    xcb_get_property_cookie_t take_active_window_request()
    {
        if (!active_ahead)
            return request_active_window();
        const xcb_get_property_cookie_t cookie = *active_ahead;
        active_ahead.reset();
        return cookie;
    }
    // A reply sent ahead that nobody read: the server's answer is dropped unread.
    void forget_active_window_request()
    {
        if (active_ahead)
            xcb_discard_reply(connection, active_ahead->sequence);
        active_ahead.reset();
    }

    xcb_get_property_cookie_t request_wm_check() const
    {
        return xcb_get_property(connection, 0, root, net_supporting_wm_check, XCB_ATOM_WINDOW, 0, 1);
    }

    // The PID of the window manager whose check window is `check`: the server's record of the
    // window's owner, else its _NET_WM_PID. Kept until the check window changes.
    std::int64_t window_manager_pid(xcb_window_t check, bool use_x_resource)
    {
        if (check == wm_check_window)
            return wm_pid;
        wm_check_window = check;
        wm_pid = 0;
        if (check == XCB_WINDOW_NONE)
            return 0;
        const bool ask_server = use_x_resource && has_x_resource;
        xcb_res_query_client_ids_cookie_t ids_cookie {};
        if (ask_server)
            ids_cookie = request_client_pid(connection, check);
        const xcb_get_property_cookie_t pid_cookie
            = xcb_get_property(connection, 0, check, net_wm_pid, XCB_ATOM_CARDINAL, 0, 1);
        const std::int64_t owner = ask_server ? client_pid_reply(connection, ids_cookie) : 0;
        bool vanished = false;
        const XReply<xcb_get_property_reply_t> claimed = property_reply(connection, pid_cookie, vanished);
        if (vanished) {
            wm_check_window = XCB_WINDOW_NONE; // asked again next time
            return 0;
        }
        wm_pid = owner != 0 ? owner : static_cast<std::int64_t>(property_cardinal(claimed.get()));
        return wm_pid;
    }

    // Connects and asks everything that stays fixed for the connection's life. Nothing on failure.
    static std::unique_ptr<Session> open(const QByteArray &display)
    {
        auto s = std::make_unique<Session>();
        if (!s->connect(display.constData()))
            return nullptr;
        xcb_connection_t *c = s->connection;

        xcb_prefetch_extension_data(c, &xcb_res_id);
        xcb_prefetch_extension_data(c, &xcb_screensaver_id);
        const xcb_intern_atom_cookie_t active = intern(c, "_NET_ACTIVE_WINDOW");
        const xcb_intern_atom_cookie_t pid = intern(c, "_NET_WM_PID");
        const xcb_intern_atom_cookie_t name = intern(c, "_NET_WM_NAME");
        const xcb_intern_atom_cookie_t utf8 = intern(c, "UTF8_STRING");
        const xcb_intern_atom_cookie_t wm_check = intern(c, "_NET_SUPPORTING_WM_CHECK");
        s->net_active_window = intern_reply(c, active);
        s->net_wm_pid = intern_reply(c, pid);
        s->net_wm_name = intern_reply(c, name);
        s->utf8_string = intern_reply(c, utf8);
        s->net_supporting_wm_check = intern_reply(c, wm_check);
        s->server_pid = peer_pid(c);

        s->has_x_resource = has_client_pids(c);
        const xcb_query_extension_reply_t *saver = xcb_get_extension_data(c, &xcb_screensaver_id);
        if (saver && saver->present) {
            XReply<xcb_screensaver_query_version_reply_t> version(
                xcb_screensaver_query_version_reply(c, xcb_screensaver_query_version(c, 1, 1), nullptr));
            s->has_screensaver = version != nullptr;
        }
        if (xcb_connection_has_error(c) || s->net_active_window == XCB_ATOM_NONE)
            return nullptr;
        return s;
    }
};

X11Desktop::X11Desktop(X11DesktopOptions options)
    : options_(options)
    , display_name_(qgetenv("DISPLAY"))
{
    if (display_name_.isEmpty()) {
        diag_line(QStringLiteral("No X display: foreground window and idle time are not available"));
        return;
    }
    session_ = Session::open(display_name_);
    if (!session_) {
        diag_line(QStringLiteral("X display %1 cannot be opened: foreground window and idle time are not available")
                      .arg(QString::fromLocal8Bit(display_name_)));
        return;
    }
    display_usable_ = true;
    note_extensions();
}

X11Desktop::~X11Desktop() = default;

bool X11Desktop::foreground_available() const
{
    return display_usable_;
}

bool X11Desktop::idle_available() const
{
    return options_.idle_wanted && display_usable_ && screensaver_present_;
}

void X11Desktop::note_extensions()
{
    screensaver_present_ = session_->has_screensaver;
    if (options_.idle_wanted && !screensaver_present_ && !screensaver_reported_) {
        screensaver_reported_ = true;
        diag_line(QStringLiteral("The X display has no screen-saver extension: idle time is not available"));
    }
    if (options_.use_x_resource && !session_->has_x_resource && !x_resource_reported_) {
        x_resource_reported_ = true;
        diag_line(QStringLiteral("The X display has no X-Resource 1.2 extension: window PIDs come from _NET_WM_PID, "
                                 "which names applications but never a process to end"));
    }
}

X11Desktop::Session &X11Desktop::session()
{
    if (session_)
        return *session_;
    // The one reconnect this call may try.
    session_ = Session::open(display_name_);
    if (!session_)
        throw PlatformError("cannot reconnect to X display " + display_name_.toStdString());
    note_extensions();
    return *session_;
}

void X11Desktop::drop_session(const char *what)
{
    session_.reset();
    throw PlatformError(std::string(what) + ": lost the connection to X display " + display_name_.toStdString());
}

std::optional<ForegroundWindow> X11Desktop::foreground()
{
    if (!display_usable_)
        return std::nullopt;
    Session &s = session();
    xcb_connection_t *c = s.connection;

    bool vanished = false;
    const XReply<xcb_get_property_reply_t> active = property_reply(c, s.take_active_window_request(), vanished);
    if (xcb_connection_has_error(c))
        drop_session("reading the active window");
    const xcb_window_t window = property_cardinal(active.get());
    if (window == XCB_WINDOW_NONE)
        return std::nullopt;

    // The root window is the desktop itself, never an application.
    if (window == s.root)
        return std::nullopt;

    // All reads of the window go out together: one round trip.
    const bool ask_server = options_.use_x_resource && s.has_x_resource;
    xcb_res_query_client_ids_cookie_t ids_cookie {};
    if (ask_server)
        ids_cookie = request_client_pid(c, window);
    const xcb_get_property_cookie_t net_name_cookie
        = xcb_get_property(c, 0, window, s.net_wm_name, s.utf8_string, 0, kTitleWords);
    const xcb_get_property_cookie_t name_cookie
        = xcb_get_property(c, 0, window, XCB_ATOM_WM_NAME, XCB_GET_PROPERTY_TYPE_ANY, 0, kTitleWords);
    const xcb_get_property_cookie_t pid_cookie = xcb_get_property(c, 0, window, s.net_wm_pid, XCB_ATOM_CARDINAL, 0, 1);
    const xcb_get_property_cookie_t wm_check_cookie = s.request_wm_check();

    const std::int64_t owner_pid = ask_server ? client_pid_reply(c, ids_cookie) : 0;
    const XReply<xcb_get_property_reply_t> net_name = property_reply(c, net_name_cookie, vanished);
    const XReply<xcb_get_property_reply_t> name = property_reply(c, name_cookie, vanished);
    const XReply<xcb_get_property_reply_t> pid = property_reply(c, pid_cookie, vanished);
    bool root_vanished = false;
    const XReply<xcb_get_property_reply_t> wm_check = property_reply(c, wm_check_cookie, root_vanished);
    if (xcb_connection_has_error(c))
        drop_session("reading the active window's properties");
    // Destroyed after _NET_ACTIVE_WINDOW named it: there is no foreground window to report.
    if (vanished)
        return std::nullopt;

    ForegroundWindow result;
    result.window_id = window;
    result.pid = owner_pid != 0 ? owner_pid : static_cast<std::int64_t>(property_cardinal(pid.get()));
    result.pid_from_server = owner_pid != 0;
    // A window of the server itself (one no client made) or of the window manager is part of the
    // desktop, not an application.
    if (result.pid != 0) {
        if (result.pid == s.server_pid)
            return std::nullopt;
        const std::int64_t wm_pid = s.window_manager_pid(property_cardinal(wm_check.get()), options_.use_x_resource);
        if (xcb_connection_has_error(c))
            drop_session("reading the window manager's process");
        if (result.pid == wm_pid)
            return std::nullopt;
    }
    result.title = property_text(net_name.get(), s.utf8_string);
    if (result.title.isEmpty())
        result.title = property_text(name.get(), s.utf8_string);
    return result;
}

QString X11Desktop::window_class(std::uint64_t window_id)
{
    if (!display_usable_ || window_id == 0)
        return {};
    Session &s = session();
    xcb_connection_t *c = s.connection;
    bool vanished = false;
    const XReply<xcb_get_property_reply_t> reply = property_reply(c,
        xcb_get_property(c, 0, static_cast<xcb_window_t>(window_id), XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 0, 64),
        vanished);
    if (xcb_connection_has_error(c))
        drop_session("reading a window's class");
    // Two NUL-terminated Latin-1 strings: the instance, then the class.
    return xcb_util::class_in_wm_class(property_text(reply.get(), s.utf8_string));
}

std::vector<std::int64_t> X11Desktop::display_core_pids()
{
    if (!display_usable_)
        return {};
    Session &s = session();
    xcb_connection_t *c = s.connection;
    bool vanished = false;
    const XReply<xcb_get_property_reply_t> check = property_reply(c, s.request_wm_check(), vanished);
    const std::int64_t wm_pid = s.window_manager_pid(property_cardinal(check.get()), options_.use_x_resource);
    if (xcb_connection_has_error(c))
        drop_session("reading the window manager's process");
    std::vector<std::int64_t> pids;
    for (const std::int64_t pid : { s.server_pid, wm_pid }) {
        if (pid > 0)
            pids.push_back(pid);
    }
    return pids;
}

std::int64_t X11Desktop::idle_ms()
{
    if (!idle_available())
        return 0;
    Session &s = session();
    if (!s.has_screensaver)
        return 0; // a reconnect found the extension gone; reported by note_extensions
    xcb_connection_t *c = s.connection;
    // A pass asks for the idle time and then for the foreground window: both requests go out
    // together, so the two answers take one round trip.
    s.forget_active_window_request();
    const xcb_screensaver_query_info_cookie_t info_cookie = xcb_screensaver_query_info(c, s.root);
    s.active_ahead = s.request_active_window();
    xcb_generic_error_t *error = nullptr;
    XReply<xcb_screensaver_query_info_reply_t> info(xcb_screensaver_query_info_reply(c, info_cookie, &error));
    std::free(error);
    if (xcb_connection_has_error(c))
        drop_session("reading the idle time");
    if (!info)
        throw PlatformError("the X server refused the idle-time query");
    return info->ms_since_user_input;
}

} // namespace norvellix
