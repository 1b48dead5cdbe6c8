#pragma once

// Small helpers shared by the X11 backends: owned replies and atom look-ups.

#include <xcb/xcb.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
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

} // namespace norvellix::xcb_util
