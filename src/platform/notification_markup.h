#pragma once

#include <QString>

class QDBusConnection;

namespace norvellix {

// Whether tray balloons reach a desktop notification server that reads their body as markup.
// Qt hands balloons unescaped to the freedesktop notification service when a StatusNotifier
// host runs; the server then renders markup when it announces "body-markup". Asks the session
// bus, each call waiting at most a second; false without a bus, host or server.
bool notification_body_is_markup();
// The same question asked on `bus`.
bool notification_body_is_markup(const QDBusConnection &bus);

// `text` with "&", "<" and ">" written as entities, so a markup-reading server shows it as is.
QString escape_notification_markup(const QString &text);

} // namespace norvellix
