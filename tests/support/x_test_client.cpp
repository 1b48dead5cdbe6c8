// A tiny X client for tests: opens a window titled by its first argument (_NET_WM_NAME and
// WM_NAME), prints the window id on one line, then reads commands from standard input:
//   activate  sets the root window's _NET_ACTIVE_WINDOW to this window, as a window manager would
//   quit      closes the window and exits with status 0 (so does the end of input)
//   sync      prints every event the server sent before it (see --print-keys), then "ok"
//   focus     gives this window the keyboard focus, as a click on it would
//   focused   answers "focused" while this window has the keyboard focus, else "elsewhere"
//             (instead of "ok")
// Every command is answered with a line "ok" once the X server has handled it.
// Options after the title:
//   --wm-delete        lists WM_DELETE_WINDOW in WM_PROTOCOLS and exits 0 when it arrives
//   --ignore-delete    lists WM_DELETE_WINDOW too, but only prints "delete" when it arrives
//   --ignore-term      ignores SIGTERM
//   --net-wm-pid N     sets _NET_WM_PID to N (any process ID, true or not)
//   --print-keys       prints "press N" or "release N" for each key event, N the keycode
//   --display NAME     opens its window on that display instead of DISPLAY's
// Losing the X connection (a window manager killing the client) ends it with status 2.

#include <xcb/xcb.h>

#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

xcb_atom_t atom(xcb_connection_t *c, const char *name)
{
    xcb_intern_atom_reply_t *reply
        = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
    const xcb_atom_t result = reply ? reply->atom : xcb_atom_t { XCB_ATOM_NONE };
    std::free(reply);
    return result;
}

// A round trip, so everything sent before has been handled by the server.
bool sync(xcb_connection_t *c)
{
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    return xcb_connection_has_error(c) == 0;
}

void answer(const char *text)
{
    std::fputs(text, stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv)
{
    const std::string title = argc > 1 ? argv[1] : "";
    bool wm_delete = false;
    bool ignore_delete = false;
    long net_wm_pid = -1;
    bool print_keys = false;
    const char *display_name = nullptr;
    for (int i = 2; i < argc; ++i) {
        const std::string option = argv[i];
        if (option == "--wm-delete") {
            wm_delete = true;
        } else if (option == "--ignore-delete") {
            wm_delete = true;
            ignore_delete = true;
        } else if (option == "--print-keys") {
            print_keys = true;
        } else if (option == "--ignore-term") {
            ::signal(SIGTERM, SIG_IGN);
        } else if (option == "--net-wm-pid" && i + 1 < argc) {
            net_wm_pid = std::strtol(argv[++i], nullptr, 10);
        } else if (option == "--display" && i + 1 < argc) {
            display_name = argv[++i];
        } else {
            std::fprintf(stderr, "x_test_client: unknown option %s\n", option.c_str());
            return 2;
        }
    }

    int screen_number = 0;
    xcb_connection_t *c = xcb_connect(display_name, &screen_number);
    if (xcb_connection_has_error(c)) {
        std::fputs("x_test_client: cannot open the display\n", stderr);
        return 2;
    }
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(c));
    for (int i = 0; i < screen_number && screens.rem; ++i)
        xcb_screen_next(&screens);
    const xcb_window_t root = screens.data->root;

    const xcb_window_t window = xcb_generate_id(c);
    const uint32_t key_events = print_keys ? XCB_EVENT_MASK_KEY_PRESS | XCB_EVENT_MASK_KEY_RELEASE : 0;
    xcb_create_window(c, XCB_COPY_FROM_PARENT, window, root, 0, 0, 200, 100, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
        screens.data->root_visual, XCB_CW_EVENT_MASK, &key_events);
    const auto length = static_cast<uint32_t>(title.size());
    xcb_change_property(
        c, XCB_PROP_MODE_REPLACE, window, atom(c, "_NET_WM_NAME"), atom(c, "UTF8_STRING"), 8, length, title.data());
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8, length, title.data());
    const xcb_atom_t wm_protocols = atom(c, "WM_PROTOCOLS");
    const xcb_atom_t wm_delete_window = atom(c, "WM_DELETE_WINDOW");
    if (wm_delete)
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, wm_protocols, XCB_ATOM_ATOM, 32, 1, &wm_delete_window);
    if (net_wm_pid >= 0) {
        const auto pid = static_cast<uint32_t>(net_wm_pid);
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, atom(c, "_NET_WM_PID"), XCB_ATOM_CARDINAL, 32, 1, &pid);
    }
    xcb_map_window(c, window);
    const xcb_atom_t active = atom(c, "_NET_ACTIVE_WINDOW");
    if (!sync(c))
        return 2;
    std::printf("%u\n", window);
    std::fflush(stdout);

    // Handles the events received so far; false when the window was closed for good.
    const auto handle_events = [&] {
        while (xcb_generic_event_t *event = xcb_poll_for_event(c)) {
            const uint8_t type = event->response_type & 0x7f;
            const bool is_delete = type == XCB_CLIENT_MESSAGE
                && reinterpret_cast<xcb_client_message_event_t *>(event)->type == wm_protocols
                && reinterpret_cast<xcb_client_message_event_t *>(event)->data.data32[0] == wm_delete_window;
            if (print_keys && (type == XCB_KEY_PRESS || type == XCB_KEY_RELEASE)) {
                std::printf("%s %u\n", type == XCB_KEY_PRESS ? "press" : "release",
                    static_cast<unsigned>(reinterpret_cast<xcb_key_press_event_t *>(event)->detail));
                std::fflush(stdout);
            }
            std::free(event);
            if (is_delete) {
                if (ignore_delete) {
                    answer("delete");
                } else if (wm_delete) {
                    xcb_destroy_window(c, window);
                    sync(c);
                    xcb_disconnect(c);
                    return false;
                }
            }
        }
        return true;
    };

    // Commands on standard input and events from the X server, whichever comes first.
    std::string pending;
    for (;;) {
        if (!handle_events())
            return 0;
        if (xcb_connection_has_error(c))
            return 2;
        pollfd fds[2] = { { 0, POLLIN, 0 }, { xcb_get_file_descriptor(c), POLLIN, 0 } };
        if (::poll(fds, 2, -1) < 0)
            continue;
        if (!(fds[0].revents & (POLLIN | POLLHUP)))
            continue;
        char buffer[256];
        const ssize_t n = ::read(0, buffer, sizeof buffer);
        if (n <= 0)
            break;
        pending.append(buffer, static_cast<size_t>(n));
        bool quit = false;
        for (size_t end; !quit && (end = pending.find('\n')) != std::string::npos;) {
            const std::string line = pending.substr(0, end);
            pending.erase(0, end + 1);
            if (line.rfind("activate", 0) == 0) {
                xcb_change_property(c, XCB_PROP_MODE_REPLACE, root, active, XCB_ATOM_WINDOW, 32, 1, &window);
                if (!sync(c))
                    return 2;
                answer("ok");
            } else if (line.rfind("sync", 0) == 0) {
                if (!sync(c))
                    return 2;
                if (!handle_events())
                    return 0;
                answer("ok");
            } else if (line.rfind("focused", 0) == 0) {
                xcb_get_input_focus_reply_t *focus
                    = xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr);
                if (!focus)
                    return 2;
                answer(focus->focus == window ? "focused" : "elsewhere");
                std::free(focus);
            } else if (line.rfind("focus", 0) == 0) {
                xcb_set_input_focus(c, XCB_INPUT_FOCUS_POINTER_ROOT, window, XCB_CURRENT_TIME);
                if (!sync(c))
                    return 2;
                answer("ok");
            } else if (line.rfind("quit", 0) == 0) {
                quit = true;
            }
        }
        if (quit)
            break;
    }
    xcb_destroy_window(c, window);
    const bool clean = sync(c);
    xcb_disconnect(c);
    answer("ok");
    return clean ? 0 : 2;
}
