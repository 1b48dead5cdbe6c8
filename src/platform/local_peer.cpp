#include "platform/local_peer.h"

#if defined(Q_OS_LINUX)
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace norvellix {

bool local_peer_is_this_user(qintptr socket_descriptor)
{
#if defined(Q_OS_LINUX)
    struct ucred credentials {};
    socklen_t length = sizeof credentials;
    if (socket_descriptor < 0
        || ::getsockopt(static_cast<int>(socket_descriptor), SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0
        || length != sizeof credentials)
        return false;
    return credentials.uid == ::geteuid();
#else
    Q_UNUSED(socket_descriptor);
    return false;
#endif
}

} // namespace norvellix
