#pragma once

// The X-Resource extension's record of which process made a window: the X server's own answer,
// which no client can forge (unlike _NET_WM_PID). Shared by the X11 backends.

#include "platform/linux/xcb_reply.h"

#include <xcb/res.h>
#include <xcb/xcb.h>

#include <cstdint>
#include <cstdlib>

namespace norvellix::xcb_util {

// Whether the server offers client PIDs (X-Resource 1.2 or later). Call after
// xcb_prefetch_extension_data(c, &xcb_res_id) so the extension query is already on its way.
inline bool has_client_pids(xcb_connection_t *c)
{
    const xcb_query_extension_reply_t *res = xcb_get_extension_data(c, &xcb_res_id);
    if (!res || !res->present)
        return false;
    XReply<xcb_res_query_version_reply_t> version(
        xcb_res_query_version_reply(c, xcb_res_query_version(c, 1, 2), nullptr));
    return version && (version->server_major > 1 || (version->server_major == 1 && version->server_minor >= 2));
}

namespace detail {
// The request takes one record naming the window's client and what is wanted of it (its local
// PID); the record's type is read off the request's own signature.
template <typename ClientQuery>
xcb_res_query_client_ids_cookie_t ask_client_ids(xcb_connection_t *c, xcb_window_t window,
    xcb_res_query_client_ids_cookie_t (*request)(xcb_connection_t *, uint32_t, const ClientQuery *))
{
    const ClientQuery query { window, XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID };
    return request(c, 1, &query);
}
} // namespace detail

// Asks for the PID of the client that made `window`; the answer is read with client_pid_reply.
inline xcb_res_query_client_ids_cookie_t request_client_pid(xcb_connection_t *c, xcb_window_t window)
{
    return detail::ask_client_ids(c, window, &xcb_res_query_client_ids);
}

// The PID in the server's record of the client that made a window; 0 when it has none.
inline std::int64_t client_pid_reply(xcb_connection_t *c, xcb_res_query_client_ids_cookie_t cookie)
{
    xcb_generic_error_t *error = nullptr;
    XReply<xcb_res_query_client_ids_reply_t> ids(xcb_res_query_client_ids_reply(c, cookie, &error));
    std::free(error);
    if (!ids)
        return 0;
    for (auto it = xcb_res_query_client_ids_ids_iterator(ids.get()); it.rem; xcb_res_client_id_value_next(&it)) {
        // The client id record starts with its id; the struct is standard layout.
        const xcb_res_client_id_spec_t &id = *reinterpret_cast<const xcb_res_client_id_spec_t *>(it.data);
        if ((id.mask & XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID) && xcb_res_client_id_value_value_length(it.data) >= 1)
            return *xcb_res_client_id_value_value(it.data);
    }
    return 0;
}

} // namespace norvellix::xcb_util
