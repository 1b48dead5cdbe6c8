#pragma once

#include <QString>
#include <QSystemTrayIcon>

namespace norvellix {

class InstanceManager;
class NorvellixApp;

// The notification-area icon of the application. Every balloon of the program goes through
// show_message and every hide through hide_icon, so tests can record them.
class NorvellixTrayIcon : public QSystemTrayIcon {
    Q_OBJECT

public:
    // Takes the application's instance guard over (may be null). Not shown yet.
    explicit NorvellixTrayIcon(NorvellixApp *app, QObject *parent = nullptr);

    virtual void show_message(
        const QString &title, const QString &text, QSystemTrayIcon::MessageIcon icon, int milliseconds);
    virtual void hide_icon();

    NorvellixApp *app_ = nullptr;
    InstanceManager *instance_manager = nullptr;
};

} // namespace norvellix
