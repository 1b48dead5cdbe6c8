#pragma once

#include <QIcon>
#include <QString>
#include <QSystemTrayIcon>

#include <cstdint>
#include <memory>
#include <optional>

class QAction;
class QMenu;
class QTimer;
class QWidget;

namespace norvellix {

class Database;
class Dialogs;
class InstanceManager;

// What the tray icon asks of the application it serves. The application object implements it;
// the tray never reaches into the application's members.
class TrayHost {
public:
    virtual ~TrayHost() = default;

    // The window the tray's boxes belong to.
    virtual QWidget *tray_dialog_parent() = 0;
    virtual bool main_window_visible() const = 0;
    virtual void toggle_main_window() = 0;
    virtual void open_tab(const QString &tab_name) = 0;
    virtual void start_focus_session(int duration_minutes) = 0;
    virtual void toggle_monitoring_paused() = 0;
    // "running", "paused" or "stopped"; empty without a monitor.
    virtual QString monitoring_state() const = 0;
    // Why the active window cannot be seen on this desktop, with the way to fix it; empty when it
    // can (or without a monitor).
    virtual QString foreground_unseen_reason() const { return {}; }
    // Stops and starts the monitor and the app lock again.
    virtual void restart_monitoring_services() = 0;
    // Quits at once, asking nothing (the duplicate-instance watchdog).
    virtual void quit_application() = 0;
    // The user's "Quit Norvellix": the host may ask first.
    virtual void request_quit() { quit_application(); }
    virtual Database &usage_database() = 0;
    // The single-instance guard of this process; null when it has none.
    virtual InstanceManager *instance_guard() const = 0;
    // Shows a message in the application window when the user is working in it, where a balloon
    // would float over its controls; false when the window is not the one in use.
    virtual bool show_note_in_window(const QString &title, const QString &text, int milliseconds)
    {
        Q_UNUSED(title);
        Q_UNUSED(text);
        Q_UNUSED(milliseconds);
        return false;
    }
};

// The notification-area icon of the application: a context menu that forwards to its host, a double-click that shows or hides the window, a tooltip with today's
// screen time refreshed every 30 s and a duplicate-instance watchdog every 60 s. Every balloon
// of the program goes through show_message and every hide through hide_icon, so tests can
// record them. No exception leaves a slot of this class.
class NorvellixTrayIcon : public QSystemTrayIcon {
    Q_OBJECT

public:
    // Takes the host's instance guard (may be null) and builds the tray with setup_tray. `host`
    // may be null only in tests that use the balloons alone.
    explicit NorvellixTrayIcon(TrayHost *host, QObject *parent = nullptr);
    ~NorvellixTrayIcon() override;

    // Shows a balloon; the body is escaped when the notification server would read it as markup.
    // While the user works in the application window the message goes into the window instead
    // (the host's show_note_in_window). Invokable by name, so the assistant's actions can queue
    // a balloon from their thread.
    Q_INVOKABLE virtual void show_message(
        const QString &title, const QString &text, QSystemTrayIcon::MessageIcon icon, int milliseconds);
    virtual void hide_icon();
    // Whether the host took the message into its window; show_message's first step.
    bool shown_in_window(const QString &title, const QString &text, int milliseconds);
    // Whether a tray host shows the icon now (one may come and go while the program runs).
    virtual bool tray_available() const;

    // "logo/norvellix.ico", then "logo/norvellix.png" in `resources_dir`, whichever first gives
    // an image; else a plain 16 x 16 square of `fallback_color`.
    static QIcon load_icon(const QString &resources_dir, const QString &fallback_color);

    TrayHost *host_ = nullptr;
    InstanceManager *instance_manager = nullptr;
    // The boxes of "Instance Status"; the real ones when null.
    Dialogs *dialogs = nullptr;

    std::unique_ptr<QMenu> menu;
    QAction *show_action = nullptr;
    QAction *dashboard_action = nullptr;
    QAction *analytics_action = nullptr;
    QAction *focus_action = nullptr;
    QAction *start_focus_action = nullptr;
    QAction *pause_action = nullptr;
    QAction *stats_action = nullptr;
    QAction *instance_action = nullptr;
    QAction *restart_action = nullptr;
    QAction *quit_action = nullptr;
    std::unique_ptr<QTimer> update_timer; // tooltip, every 30000 ms
    std::unique_ptr<QTimer> safety_timer; // duplicate-instance watchdog, every 60000 ms
    // From the watchdog's finding of another instance to this instance's quit.
    int instance_quit_delay_ms = 3000;

public Q_SLOTS:
    void setup_tray();
    void on_tray_activated(QSystemTrayIcon::ActivationReason reason);
    void toggle_window();
    void open_tab(const QString &tab_name);
    void start_focus_session();
    void toggle_monitoring();
    // "Hide Window" while the application window is visible, else "Show Dashboard"; "Resume
    // Monitoring" while monitoring is paused, else "Pause Monitoring".
    void refresh_menu_state();
    void show_quick_stats();
    // The menu's "Quit Norvellix": the host's request_quit, which may ask first.
    void request_quit();
    // The watchdog's quit: the host's quit_application, without a question.
    void quit_application();
    void show_instance_status();
    void restart_monitoring();
    void update_tray_tooltip();
    void check_for_multiple_instances();

private:
    std::int64_t current_pid() const;

    // Whether the notification server reads balloon bodies as markup; asked once.
    std::optional<bool> body_is_markup_;
};

} // namespace norvellix
