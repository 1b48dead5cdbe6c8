#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>

namespace norvellix {

// The window that has the focus in a sway layout tree.
struct SwayFocusedWindow {
    std::int64_t pid = 0; // 0 when the tree gives none
    // The Wayland application ID, or for an X11 window its class; empty when it has neither.
    QString app_id;
    QString title;
};

// The focused window in the JSON text of sway's GET_TREE reply; nothing when no window has the
// focus (an empty workspace) or the text is not a tree. A focused workspace or output is no window.
std::optional<SwayFocusedWindow> sway_focused_window_in_tree(const QByteArray &tree_json);

// Asks sway over its IPC socket (the path in SWAYSOCK) for the layout tree and returns its focused
// window. Nothing when the socket cannot be reached or does not answer within `timeout_ms`.
std::optional<SwayFocusedWindow> sway_focused_window(const QByteArray &socket_path, int timeout_ms);

} // namespace norvellix
