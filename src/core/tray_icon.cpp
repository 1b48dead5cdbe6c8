#include "core/tray_icon.h"

#include "app/norvellix_app.h"

namespace norvellix {

NorvellixTrayIcon::NorvellixTrayIcon(NorvellixApp *app, QObject *parent)
    : QSystemTrayIcon(parent)
    , app_(app)
    , instance_manager(app ? app->instance_manager : nullptr)
{
}

void NorvellixTrayIcon::show_message(
    const QString &title, const QString &text, QSystemTrayIcon::MessageIcon icon, int milliseconds)
{
    showMessage(title, text, icon, milliseconds);
}

void NorvellixTrayIcon::hide_icon()
{
    hide();
}

} // namespace norvellix
