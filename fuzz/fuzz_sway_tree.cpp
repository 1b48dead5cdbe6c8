// sway's reply to GET_TREE as the Wayland backend reads it: the input is served on a socket of
// the target's own as the whole reply (the i3 IPC header: magic, payload length and message type
// in the machine's byte order, then the JSON payload), and read as the JSON text of a tree by
// itself. A well-framed reply gives what its payload gives alone.

#include "fuzz_support.h"

#include "platform/linux/sway_ipc.h"

#include <cstring>
#include <thread>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

using namespace norvellix;

namespace {

constexpr char kMagic[] = { 'i', '3', '-', 'i', 'p', 'c' };
constexpr std::size_t kHeaderSize = sizeof kMagic + 8;
constexpr std::uint32_t kGetTree = 4;

// A listening socket in the scratch folder standing in for sway's.
struct FakeSway {
    FakeSway()
    {
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        if (path.size() >= static_cast<qsizetype>(sizeof address.sun_path))
            std::abort();
        std::memcpy(address.sun_path, path.constData(), static_cast<std::size_t>(path.size()));
        ::unlink(path.constData());
        listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (listener < 0 || ::bind(listener, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0
            || ::listen(listener, 4) != 0)
            std::abort();
    }

    // Takes one connection, reads the request and answers `reply`, then hangs up.
    void answer(const QByteArray &reply) const
    {
        const int peer = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (peer < 0)
            return;
        char request[kHeaderSize];
        std::size_t got = 0;
        pollfd entry { peer, POLLIN, 0 };
        while (got < sizeof request && ::poll(&entry, 1, 2000) > 0) {
            const ssize_t n = ::recv(peer, request + got, sizeof request - got, 0);
            if (n <= 0)
                break;
            got += static_cast<std::size_t>(n);
        }
        std::size_t sent = 0;
        while (sent < static_cast<std::size_t>(reply.size())) {
            const ssize_t n = ::send(peer, reply.constData() + sent, static_cast<std::size_t>(reply.size()) - sent,
                MSG_NOSIGNAL);
            if (n <= 0)
                break; // the reader gave up
            sent += static_cast<std::size_t>(n);
        }
        ::close(peer);
    }

    const QByteArray path = QFile::encodeName(fuzz::scratch_folder() + QStringLiteral("/sway.sock"));
    int listener = -1;
};

bool same(const std::optional<SwayFocusedWindow> &a, const std::optional<SwayFocusedWindow> &b)
{
    if (a.has_value() != b.has_value())
        return false;
    return !a || (a->pid == b->pid && a->app_id == b->app_id && a->title == b->title);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    static const FakeSway sway;
    const QByteArray input(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));

    const std::optional<SwayFocusedWindow> alone = sway_focused_window_in_tree(input);
    (void)alone;

    std::thread server([&input] { sway.answer(input); });
    const std::optional<SwayFocusedWindow> framed = sway_focused_window(sway.path, 2000);
    server.join();

    std::uint32_t length = 0;
    std::uint32_t type = 0;
    if (size >= kHeaderSize && std::memcmp(data, kMagic, sizeof kMagic) == 0) {
        std::memcpy(&length, data + sizeof kMagic, sizeof length);
        std::memcpy(&type, data + sizeof kMagic + sizeof length, sizeof type);
        if (type == kGetTree && length <= size - kHeaderSize)
            FUZZ_CHECK(same(framed, sway_focused_window_in_tree(input.mid(kHeaderSize, length))));
        else
            FUZZ_CHECK(!framed);
    } else {
        FUZZ_CHECK(!framed);
    }
    return 0;
}
