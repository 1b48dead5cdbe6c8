#include "platform/linux/session_bus.h"

#include <QDBusConnectionInterface>

#include <atomic>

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

} // namespace norvellix
