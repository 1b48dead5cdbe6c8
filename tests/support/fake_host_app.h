#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QSystemTrayIcon>
#include <QThread>
#include <QVariantList>

namespace norvellix::test {

// One call that reached a host slot or a tray: its name, arguments and the thread it ran on.
struct HostCall {
    QString name;
    QVariantList args;
    QThread *thread = nullptr;
};

// A host application with exactly the four slots the assistant's actions invoke by name.
class FakeHostApp final : public QObject {
    Q_OBJECT

public:
    QList<HostCall> calls;

public Q_SLOTS:
    void open_tab(const QString &tab_name);
    void start_focus_session(int duration_minutes);
    void assistant_show_message(const QString &title, const QString &message, int timeout_ms);
    void assistant_schedule_message(int delay_ms, const QString &title, const QString &message);
};

// A plain tray icon with the program tray's invokable balloon, recording each balloon and the
// thread it came on.
class BalloonTray final : public QSystemTrayIcon {
    Q_OBJECT

public:
    QList<HostCall> balloons;

    Q_INVOKABLE void show_message(
        const QString &title, const QString &text, QSystemTrayIcon::MessageIcon icon, int milliseconds);
};

// A host without the slots that holds only a tray icon (null for none).
class TrayOnlyHostApp final : public QObject {
    Q_OBJECT
    Q_PROPERTY(QSystemTrayIcon *tray_icon READ tray_icon)

public:
    explicit TrayOnlyHostApp(QSystemTrayIcon *tray = nullptr)
        : tray_(tray)
    {
    }
    QSystemTrayIcon *tray_icon() const { return tray_; }

private:
    QSystemTrayIcon *tray_;
};

} // namespace norvellix::test
