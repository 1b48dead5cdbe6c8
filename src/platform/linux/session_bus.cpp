#include "platform/linux/session_bus.h"

#include "base/diag.h"

#include <QDBusConnectionInterface>
#include <QDBusReply>
#include <QFile>
#include <QMutex>
#include <QSet>

#include <atomic>
#include <cstring>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace norvellix {

QDBusConnection connect_session_bus(const QString &name)
{
    const QString address = qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS");
    if (address.isEmpty())
        return QDBusConnection::connectToBus(QDBusConnection::SessionBus, name);
    return QDBusConnection::connectToBus(address, name);
}

bool session_bus_has(const QString &service)
{
    static std::atomic<int> probes { 0 };
    const QString name = QStringLiteral("norvellix-bus-probe-%1").arg(probes.fetch_add(1));
    bool found = false;
    {
        const QDBusConnection bus = connect_session_bus(name);
        found = bus.isConnected() && bus.interface()->isServiceRegistered(service).value();
    }
    QDBusConnection::disconnectFromBus(name);
    return found;
}

std::optional<BusNameOwner> bus_name_owner(const QDBusConnection &bus, const QString &service)
{
    const QDBusReply<QString> owner = bus.interface()->serviceOwner(service);
    if (!owner.isValid() || owner.value().isEmpty())
        return std::nullopt;
    BusNameOwner result { owner.value(), 0 };
    // Asked of the owner's unique name: the well-known one may change hands in between.
    const QDBusReply<uint> pid = bus.interface()->servicePid(result.unique_name);
    if (pid.isValid())
        result.pid = pid.value();
    return result;
}

std::int64_t wayland_compositor_pid()
{
    QByteArray path = qgetenv("WAYLAND_DISPLAY");
    if (path.isEmpty())
        return 0;
    if (!path.startsWith('/')) {
        const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
        if (runtime.isEmpty())
            return 0;
        path = runtime + '/' + path;
    }
    sockaddr_un address {};
    if (static_cast<std::size_t>(path.size()) >= sizeof address.sun_path)
        return 0;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.constData(), static_cast<std::size_t>(path.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return 0;
    std::int64_t pid = 0;
    if (::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0) {
        ucred credentials {};
        socklen_t length = sizeof credentials;
        if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &length) == 0 && length == sizeof credentials)
            pid = credentials.pid > 0 ? credentials.pid : 0;
    }
    ::close(fd);
    return pid;
}

bool owner_is_compositor(const BusNameOwner &owner, std::int64_t compositor_pid, const QString &service)
{
    if (compositor_pid > 0 && owner.pid == compositor_pid)
        return true;
    static QMutex mutex;
    static QSet<QString> told;
    QMutexLocker lock(&mutex);
    if (!told.contains(owner.unique_name)) {
        told.insert(owner.unique_name);
        const QString executable = QFile::symLinkTarget(QStringLiteral("/proc/%1/exe").arg(owner.pid));
        diag_line(QStringLiteral("Dropped what %1 says: its owner (process %2, %3) is not the compositor")
                      .arg(service, QString::number(owner.pid),
                          executable.isEmpty() ? QStringLiteral("executable unknown") : executable));
    }
    return false;
}

} // namespace norvellix
