#include "platform/linux/display_clients.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QRegularExpression>

#include <array>
#include <cerrno>
#include <cstring>
#include <optional>

#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <linux/sock_diag.h>
#include <linux/unix_diag.h>
#include <sys/socket.h>
#include <unistd.h>

namespace norvellix {

namespace {

// The kernel's Unix sockets: each socket's bound name (an accepted connection carries its
// listener's) and the socket at its other end.
struct UnixSockets {
    QHash<quint32, QString> names;
    QHash<quint32, quint32> peers;
};

void read_attributes(const unix_diag_msg *message, int length, UnixSockets &sockets)
{
    auto *attribute = reinterpret_cast<const rtattr *>(message + 1);
    int left = length - static_cast<int>(NLMSG_ALIGN(sizeof *message));
    for (; RTA_OK(attribute, left); attribute = RTA_NEXT(attribute, left)) {
        const auto *data = static_cast<const char *>(RTA_DATA(attribute));
        const int size = static_cast<int>(RTA_PAYLOAD(attribute));
        if (attribute->rta_type == UNIX_DIAG_NAME && size > 0) {
            // An abstract name starts with a zero byte; it is written "@name".
            const QByteArray raw(data, size);
            sockets.names.insert(message->udiag_ino,
                raw.startsWith('\0') ? QLatin1Char('@') + QString::fromLocal8Bit(raw.mid(1))
                                     : QString::fromLocal8Bit(raw.constData()));
        } else if (attribute->rta_type == UNIX_DIAG_PEER && size >= static_cast<int>(sizeof(quint32))) {
            quint32 peer = 0;
            std::memcpy(&peer, data, sizeof peer);
            sockets.peers.insert(message->udiag_ino, peer);
        }
    }
}

// Nothing when the table cannot be read.
std::optional<UnixSockets> unix_sockets()
{
    const int fd = ::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG);
    if (fd < 0)
        return std::nullopt;
    struct {
        nlmsghdr header;
        unix_diag_req request;
    } query {};
    query.header.nlmsg_len = sizeof query;
    query.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
    query.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
    query.request.sdiag_family = AF_UNIX;
    query.request.udiag_states = ~0U;
    query.request.udiag_show = UDIAG_SHOW_NAME | UDIAG_SHOW_PEER;
    sockaddr_nl kernel {};
    kernel.nl_family = AF_NETLINK;
    if (::sendto(fd, &query, sizeof query, 0, reinterpret_cast<const sockaddr *>(&kernel), sizeof kernel)
        != static_cast<ssize_t>(sizeof query)) {
        ::close(fd);
        return std::nullopt;
    }
    UnixSockets sockets;
    alignas(nlmsghdr) std::array<char, 32768> buffer;
    for (;;) {
        const ssize_t received = ::recv(fd, buffer.data(), buffer.size(), 0);
        if (received < 0 && errno == EINTR)
            continue;
        if (received <= 0) {
            ::close(fd);
            return std::nullopt;
        }
        const auto total = static_cast<std::size_t>(received);
        for (std::size_t offset = 0; offset + sizeof(nlmsghdr) <= total;) {
            const auto *header = reinterpret_cast<const nlmsghdr *>(buffer.data() + offset);
            if (header->nlmsg_len < sizeof(nlmsghdr) || header->nlmsg_len > total - offset)
                break;
            offset += NLMSG_ALIGN(header->nlmsg_len);
            if (header->nlmsg_type == NLMSG_DONE) {
                ::close(fd);
                return sockets;
            }
            if (header->nlmsg_type == NLMSG_ERROR) {
                ::close(fd);
                return std::nullopt;
            }
            if (header->nlmsg_type != SOCK_DIAG_BY_FAMILY)
                continue;
            const auto *message = static_cast<const unix_diag_msg *>(NLMSG_DATA(header));
            read_attributes(message, static_cast<int>(header->nlmsg_len - NLMSG_LENGTH(0)), sockets);
        }
    }
}

} // namespace

QStringList display_socket_names()
{
    QStringList names;
    const QString wayland = qEnvironmentVariable("WAYLAND_DISPLAY");
    if (!wayland.isEmpty()) {
        if (wayland.startsWith(QLatin1Char('/')))
            names << wayland;
        else if (const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR"); !runtime.isEmpty())
            names << runtime + QLatin1Char('/') + wayland;
    }
    // ":N" or ":N.S" is a local X server's socket N, by path and as an abstract name.
    static const QRegularExpression local_x(QStringLiteral("^(?:unix)?:(\\d+)(?:\\.\\d+)?$"));
    const QRegularExpressionMatch x = local_x.match(qEnvironmentVariable("DISPLAY"));
    if (x.hasMatch()) {
        const QString path = QStringLiteral("/tmp/.X11-unix/X") + x.captured(1);
        names << path << QLatin1Char('@') + path;
    }
    return names;
}

bool process_connects_to(std::int64_t pid, const QStringList &names)
{
    if (pid <= 0 || names.isEmpty())
        return false;
    // The process's sockets first: a process that is gone or not readable ends the question.
    const QString fds = QStringLiteral("/proc/%1/fd").arg(pid);
    const QStringList entries = QDir(fds).entryList(QDir::Files | QDir::System | QDir::NoDotAndDotDot);
    static const QRegularExpression socket_link(QStringLiteral("^socket:\\[(\\d+)\\]$"));
    QList<quint32> held;
    for (const QString &entry : entries) {
        const QByteArray target = QFile::encodeName(fds + QLatin1Char('/') + entry);
        std::array<char, 64> link {};
        const ssize_t length = ::readlink(target.constData(), link.data(), link.size() - 1);
        if (length <= 0)
            continue;
        const QRegularExpressionMatch match = socket_link.match(QString::fromLatin1(link.data(), length));
        if (match.hasMatch())
            held.append(match.captured(1).toUInt());
    }
    if (held.isEmpty())
        return false;
    const std::optional<UnixSockets> sockets = unix_sockets();
    if (!sockets)
        return false;
    for (const quint32 inode : held) {
        const auto peer = sockets->peers.constFind(inode);
        if (peer != sockets->peers.constEnd() && names.contains(sockets->names.value(*peer)))
            return true;
    }
    return false;
}

} // namespace norvellix
