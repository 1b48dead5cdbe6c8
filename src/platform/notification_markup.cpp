#include "platform/notification_markup.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDBusVariant>
#include <QStringList>
#include <QVariant>

namespace norvellix {

namespace {

constexpr int kTimeoutMs = 1000;

// One blocking call with a short time-out; an invalid reply when the service is absent.
QDBusMessage call(const QDBusConnection &bus, const QString &service, const QString &path, const QString &interface,
    const QString &method, const QVariantList &arguments = {})
{
    QDBusMessage message = QDBusMessage::createMethodCall(service, path, interface, method);
    message.setArguments(arguments);
    return bus.call(message, QDBus::Block, kTimeoutMs);
}

bool status_notifier_host_registered(const QDBusConnection &bus)
{
    const QDBusReply<QDBusVariant> reply
        = call(bus, QStringLiteral("org.kde.StatusNotifierWatcher"), QStringLiteral("/StatusNotifierWatcher"),
            QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"),
            { QStringLiteral("org.kde.StatusNotifierWatcher"), QStringLiteral("IsStatusNotifierHostRegistered") });
    return reply.isValid() && reply.value().variant().toBool();
}

bool server_renders_body_markup(const QDBusConnection &bus)
{
    const QDBusReply<QStringList> reply
        = call(bus, QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("/org/freedesktop/Notifications"),
            QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("GetCapabilities"));
    return reply.isValid() && reply.value().contains(QStringLiteral("body-markup"));
}

} // namespace

bool notification_body_is_markup()
{
    return notification_body_is_markup(QDBusConnection::sessionBus());
}

bool notification_body_is_markup(const QDBusConnection &bus)
{
    if (!bus.isConnected())
        return false;
    return status_notifier_host_registered(bus) && server_renders_body_markup(bus);
}

QString escape_notification_markup(const QString &text)
{
    QString escaped;
    escaped.reserve(text.size());
    for (const QChar character : text) {
        if (character == QLatin1Char('&'))
            escaped += QLatin1String("&amp;");
        else if (character == QLatin1Char('<'))
            escaped += QLatin1String("&lt;");
        else if (character == QLatin1Char('>'))
            escaped += QLatin1String("&gt;");
        else
            escaped += character;
    }
    return escaped;
}

} // namespace norvellix
