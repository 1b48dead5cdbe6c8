// A tiny X client for tests: opens a window titled by its first argument (_NET_WM_NAME and
// WM_NAME), prints the window id on one line, then reads commands from standard input:
//   activate  sets the root window's _NET_ACTIVE_WINDOW to this window, as a window manager would
//   quit      closes the window and exits with status 0 (so does the end of input)
// Every command is answered with a line "ok" once the X server has handled it.

#include <xcb/xcb.h>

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
    int screen_number = 0;
    xcb_connection_t *c = xcb_connect(nullptr, &screen_number);
    if (xcb_connection_has_error(c)) {
        std::fputs("x_test_client: cannot open the display\n", stderr);
        return 2;
    }
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(c));
    for (int i = 0; i < screen_number && screens.rem; ++i)
        xcb_screen_next(&screens);
    const xcb_window_t root = screens.data->root;

    const xcb_window_t window = xcb_generate_id(c);
    xcb_create_window(c, XCB_COPY_FROM_PARENT, window, root, 0, 0, 200, 100, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
        screens.data->root_visual, 0, nullptr);
    const auto length = static_cast<uint32_t>(title.size());
    xcb_change_property(
        c, XCB_PROP_MODE_REPLACE, window, atom(c, "_NET_WM_NAME"), atom(c, "UTF8_STRING"), 8, length, title.data());
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8, length, title.data());
    xcb_map_window(c, window);
    const xcb_atom_t active = atom(c, "_NET_ACTIVE_WINDOW");
    if (!sync(c))
        return 2;
    std::printf("%u\n", window);
    std::fflush(stdout);

    char line[256];
    while (std::fgets(line, sizeof line, stdin)) {
        if (std::strncmp(line, "activate", 8) == 0) {
            xcb_change_property(c, XCB_PROP_MODE_REPLACE, root, active, XCB_ATOM_WINDOW, 32, 1, &window);
            if (!sync(c))
                return 2;
            answer("ok");
        } else if (std::strncmp(line, "quit", 4) == 0) {
            break;
        }
    }
    xcb_destroy_window(c, window);
    const bool clean = sync(c);
    xcb_disconnect(c);
    answer("ok");
    return clean ? 0 : 2;
}
