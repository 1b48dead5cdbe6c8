#pragma once

#include <QtGlobal>

namespace norvellix {

// Whether the process at the other end of a connected local (Unix domain) socket runs as this
// user, by the kernel's record of the peer (SO_PEERCRED). False when it cannot be told.
bool local_peer_is_this_user(qintptr socket_descriptor);

} // namespace norvellix
