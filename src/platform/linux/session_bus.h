#pragma once

#include <QDBusConnection>
#include <QString>

#include <cstdint>
#include <optional>

namespace norvellix {

// A private connection to the session bus named by DBUS_SESSION_BUS_ADDRESS as it is now (the
// bus library would keep the address it read first), else to the bus it finds itself. `name`
// tells the connection apart in this process; QDBusConnection::disconnectFromBus(name) ends it.
QDBusConnection connect_session_bus(const QString &name);

// Whether `service` has an owner on the session bus, asked over a short-lived connection.
bool session_bus_has(const QString &service);

// The connection that owns a bus name now, and its process (0 when the bus does not say).
struct BusNameOwner {
    QString unique_name;
    std::int64_t pid = 0;
};
std::optional<BusNameOwner> bus_name_owner(const QDBusConnection &bus, const QString &service);

// The process of the Wayland compositor named by WAYLAND_DISPLAY, from its socket's peer
// credentials; 0 when it cannot be reached.
std::int64_t wayland_compositor_pid();

// Whether `owner` is the compositor's own process, so that what comes from it (reports of the
// window in front) and what goes to it (close requests) are the desktop's. Any other owner's
// word is dropped: said in one line per owner.
bool owner_is_compositor(const BusNameOwner &owner, std::int64_t compositor_pid, const QString &service);

} // namespace norvellix
