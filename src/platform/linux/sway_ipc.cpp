#include "platform/linux/sway_ipc.h"

#include "base/json_text.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cerrno>
#include <chrono>
#include <cstring>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace norvellix {

namespace {

// The i3 IPC framing sway speaks: the magic, then the payload length and the message type, both
// 32-bit in the machine's byte order.
constexpr char kMagic[] = { 'i', '3', '-', 'i', 'p', 'c' };
constexpr std::size_t kHeaderSize = sizeof kMagic + 2 * sizeof(std::uint32_t);
constexpr std::uint32_t kGetTree = 4;
// A layout tree is a few kilobytes per window; anything near this is not a reply to trust.
constexpr std::uint32_t kMaxReply = 64u * 1024u * 1024u;

std::optional<SwayFocusedWindow> find_focused(const QJsonObject &node)
{
    if (node.value(QLatin1String("focused")).toBool() && node.contains(QLatin1String("pid"))) {
        SwayFocusedWindow window;
        window.pid = node.value(QLatin1String("pid")).toInteger();
        window.app_id = node.value(QLatin1String("app_id")).toString();
        if (window.app_id.isEmpty()) {
            window.app_id
                = node.value(QLatin1String("window_properties")).toObject().value(QLatin1String("class")).toString();
        }
        window.title = node.value(QLatin1String("name")).toString();
        return window;
    }
    for (const char *key : { "nodes", "floating_nodes" }) {
        for (const QJsonValue child : node.value(QLatin1String(key)).toArray()) {
            if (std::optional<SwayFocusedWindow> found = find_focused(child.toObject()))
                return found;
        }
    }
    return std::nullopt;
}

class Socket {
public:
    explicit Socket(int fd)
        : fd_(fd)
    {
    }
    ~Socket()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    Socket(const Socket &) = delete;
    Socket &operator=(const Socket &) = delete;
    int fd() const { return fd_; }

private:
    int fd_;
};

using Deadline = std::chrono::steady_clock::time_point;

int remaining_ms(Deadline deadline)
{
    const auto left
        = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

bool wait_for(int fd, short events, Deadline deadline)
{
    pollfd entry { fd, events, 0 };
    for (;;) {
        const int ready = ::poll(&entry, 1, remaining_ms(deadline));
        if (ready > 0)
            return true;
        if (ready == 0 || errno != EINTR)
            return false;
    }
}

bool send_all(int fd, const char *data, std::size_t size, Deadline deadline)
{
    while (size > 0) {
        if (!wait_for(fd, POLLOUT, deadline))
            return false;
        const ssize_t sent = ::send(fd, data, size, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (sent < 0) {
            if (errno == EINTR || errno == EAGAIN)
                continue;
            return false;
        }
        data += sent;
        size -= static_cast<std::size_t>(sent);
    }
    return true;
}

bool receive_all(int fd, char *data, std::size_t size, Deadline deadline)
{
    while (size > 0) {
        if (!wait_for(fd, POLLIN, deadline))
            return false;
        const ssize_t got = ::recv(fd, data, size, MSG_DONTWAIT);
        if (got == 0)
            return false;
        if (got < 0) {
            if (errno == EINTR || errno == EAGAIN)
                continue;
            return false;
        }
        data += got;
        size -= static_cast<std::size_t>(got);
    }
    return true;
}

} // namespace

std::optional<SwayFocusedWindow> sway_focused_window_in_tree(const QByteArray &tree_json)
{
    // Each level of containers takes two levels of JSON (the node and its "nodes" list); 256 is
    // far beyond any real layout and keeps the walk below shallow.
    const JsonLimits limits { kMaxReply, 256 };
    if (check_json_limits(std::string_view(tree_json.constData(), static_cast<std::size_t>(tree_json.size())), limits)
        != JsonReadFailure::none)
        return std::nullopt;
    const QJsonDocument document = QJsonDocument::fromJson(tree_json);
    if (!document.isObject())
        return std::nullopt;
    return find_focused(document.object());
}

std::optional<SwayFocusedWindow> sway_focused_window(const QByteArray &socket_path, int timeout_ms)
{
    sockaddr_un address {};
    if (socket_path.isEmpty() || static_cast<std::size_t>(socket_path.size()) >= sizeof address.sun_path)
        return std::nullopt;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, socket_path.constData(), static_cast<std::size_t>(socket_path.size()));
    const Socket socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (socket.fd() < 0 || ::connect(socket.fd(), reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0)
        return std::nullopt;
    const Deadline deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);

    char header[kHeaderSize];
    const std::uint32_t no_payload = 0;
    std::memcpy(header, kMagic, sizeof kMagic);
    std::memcpy(header + sizeof kMagic, &no_payload, sizeof no_payload);
    std::memcpy(header + sizeof kMagic + sizeof no_payload, &kGetTree, sizeof kGetTree);
    if (!send_all(socket.fd(), header, sizeof header, deadline))
        return std::nullopt;
    // Events are never subscribed to here, so the one reply is the tree.
    if (!receive_all(socket.fd(), header, sizeof header, deadline) || std::memcmp(header, kMagic, sizeof kMagic) != 0)
        return std::nullopt;
    std::uint32_t length = 0;
    std::uint32_t type = 0;
    std::memcpy(&length, header + sizeof kMagic, sizeof length);
    std::memcpy(&type, header + sizeof kMagic + sizeof length, sizeof type);
    if (type != kGetTree || length > kMaxReply)
        return std::nullopt;
    QByteArray payload(static_cast<qsizetype>(length), Qt::Uninitialized);
    if (!receive_all(socket.fd(), payload.data(), length, deadline))
        return std::nullopt;
    return sway_focused_window_in_tree(payload);
}

} // namespace norvellix
