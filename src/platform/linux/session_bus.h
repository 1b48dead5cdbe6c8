#pragma once

#include <QDBusConnection>
#include <QString>

namespace norvellix {

// A private connection to the session bus named by DBUS_SESSION_BUS_ADDRESS as it is now (the
// bus library would keep the address it read first), else to the bus it finds itself. `name`
// tells the connection apart in this process; QDBusConnection::disconnectFromBus(name) ends it.
QDBusConnection connect_session_bus(const QString &name);

// Whether `service` has an owner on the session bus, asked over a short-lived connection.
bool session_bus_has(const QString &service);

} // namespace norvellix
