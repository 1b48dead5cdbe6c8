#include "app/tray_icon.h"

#include "app/dialogs.h"
#include "assistant/companion/program_logo.h"
#include "base/diag.h"
#include "config.h"
#include "core/database/database.h"
#include "core/instance_manager.h"
#include "platform/notification_markup.h"

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QPixmap>
#include <QTimer>

#include <charconv>
#include <exception>
#include <stdexcept>

namespace norvellix {

namespace {

// Runs a menu action; a failure ends it there (the label refresh after it is skipped).
template <typename Action> void forward(Action &&action)
{
    run_guarded(QStringLiteral("Tray action failed: "), std::forward<Action>(action));
}

// "{hours}h {minutes}m" of whole active minutes.
QString hours_and_minutes(std::int64_t active_seconds)
{
    const std::int64_t active_minutes = active_seconds / 60;
    return QString::number(active_minutes / 60) + QStringLiteral("h ") + QString::number(active_minutes % 60)
        + QLatin1Char('m');
}

} // namespace

NorvellixTrayIcon::NorvellixTrayIcon(TrayHost *host, QObject *parent)
    : QSystemTrayIcon(parent)
    , host_(host)
    , instance_manager(host ? host->instance_guard() : nullptr)
{
    setup_tray();
}

NorvellixTrayIcon::~NorvellixTrayIcon() = default;

bool NorvellixTrayIcon::tray_available() const
{
    return QSystemTrayIcon::isSystemTrayAvailable();
}

QIcon NorvellixTrayIcon::load_icon(const QString &resources_dir, const QString &fallback_color)
{
    const QIcon logo = program_logo(resources_dir);
    if (!logo.isNull())
        return logo;
    QPixmap square(16, 16);
    square.fill(QColor(fallback_color));
    return QIcon(square);
}

void NorvellixTrayIcon::setup_tray()
{
    setIcon(load_icon(config().RESOURCES_DIR, config().COLORS.value(QStringLiteral("primary"))));
    setToolTip(QStringLiteral("Norvellix - Monitoring your digital wellbeing"));

    menu = std::make_unique<QMenu>();
    connect(menu.get(), &QMenu::aboutToShow, this, &NorvellixTrayIcon::refresh_menu_state);

    auto add_action = [this](const QString &text, auto &&target) {
        auto *action = new QAction(text, this);
        connect(action, &QAction::triggered, this, target);
        menu->addAction(action);
        return action;
    };
    show_action = add_action(QStringLiteral("Show Dashboard"), [this] { toggle_window(); });
    dashboard_action = add_action(QStringLiteral("Open Dashboard"), [this] { open_tab(QStringLiteral("dashboard")); });
    analytics_action = add_action(QStringLiteral("Open Analytics"), [this] { open_tab(QStringLiteral("analytics")); });
    focus_action = add_action(QStringLiteral("Open Focus"), [this] { open_tab(QStringLiteral("focus")); });
    start_focus_action = add_action(QStringLiteral("Start 25m Focus Session"), [this] { start_focus_session(); });
    menu->addSeparator();
    pause_action = add_action(QStringLiteral("Pause Monitoring"), [this] { toggle_monitoring(); });
    stats_action = add_action(QStringLiteral("Today's Stats"), [this] { show_quick_stats(); });
    instance_action = add_action(QStringLiteral("Instance Status"), [this] { show_instance_status(); });
    menu->addSeparator();
    restart_action = add_action(QStringLiteral("Restart Monitoring"), [this] { restart_monitoring(); });
    menu->addSeparator();
    quit_action = add_action(QStringLiteral("Quit Norvellix"), [this] { request_quit(); });

    setContextMenu(menu.get());
    connect(this, &QSystemTrayIcon::activated, this, &NorvellixTrayIcon::on_tray_activated);

    // Shown for every start; a desktop without a tray host (GNOME without its extension, a bare
    // X server) simply shows nothing.
    show();

    update_timer = std::make_unique<QTimer>();
    connect(update_timer.get(), &QTimer::timeout, this, &NorvellixTrayIcon::update_tray_tooltip);
    update_timer->start(30000);

    safety_timer = std::make_unique<QTimer>();
    connect(safety_timer.get(), &QTimer::timeout, this, &NorvellixTrayIcon::check_for_multiple_instances);
    safety_timer->start(60000);
}

void NorvellixTrayIcon::show_message(
    const QString &title, const QString &text, QSystemTrayIcon::MessageIcon icon, int milliseconds)
{
    if (shown_in_window(title, text, milliseconds))
        return;
    if (!body_is_markup_)
        body_is_markup_ = notification_body_is_markup();
    showMessage(title, *body_is_markup_ ? escape_notification_markup(text) : text, icon, milliseconds);
}

bool NorvellixTrayIcon::shown_in_window(const QString &title, const QString &text, int milliseconds)
{
    return host_ && host_->show_note_in_window(title, text, milliseconds);
}

void NorvellixTrayIcon::hide_icon()
{
    hide();
}

void NorvellixTrayIcon::on_tray_activated(QSystemTrayIcon::ActivationReason reason)
{
    if (reason == QSystemTrayIcon::DoubleClick)
        toggle_window();
}

void NorvellixTrayIcon::toggle_window()
{
    if (!host_)
        return;
    forward([this] {
        host_->toggle_main_window();
        refresh_menu_state();
    });
}

void NorvellixTrayIcon::open_tab(const QString &tab_name)
{
    if (!host_)
        return;
    forward([this, &tab_name] {
        host_->open_tab(tab_name);
        refresh_menu_state();
    });
}

void NorvellixTrayIcon::start_focus_session()
{
    if (!host_)
        return;
    forward([this] {
        host_->start_focus_session(25);
        refresh_menu_state();
    });
}

void NorvellixTrayIcon::toggle_monitoring()
{
    if (!host_)
        return;
    forward([this] {
        host_->toggle_monitoring_paused();
        refresh_menu_state();
    });
}

void NorvellixTrayIcon::refresh_menu_state()
{
    if (!host_)
        return;
    forward([this] {
        show_action->setText(
            host_->main_window_visible() ? QStringLiteral("Hide Window") : QStringLiteral("Show Dashboard"));
        const QString status = host_->monitoring_state();
        pause_action->setText(status == QLatin1String("paused") ? QStringLiteral("Resume Monitoring")
                                                                : QStringLiteral("Pause Monitoring"));
    });
}

void NorvellixTrayIcon::show_quick_stats()
{
    if (!host_)
        return;
    try {
        const TodayUsage usage = host_->usage_database().get_today_usage();
        const QString text = QStringLiteral("Today's Usage: ") + hours_and_minutes(usage.active_time)
            + QStringLiteral("\nApps used: ") + QString::number(usage.unique_apps);
        show_message(QStringLiteral("Norvellix Stats"), text, QSystemTrayIcon::Information, 3000);
    } catch (...) {
        diag_line(QStringLiteral("Error showing stats: ") + current_error_text());
    }
}

void NorvellixTrayIcon::request_quit()
{
    if (!host_)
        return;
    forward([this] { host_->request_quit(); });
}

void NorvellixTrayIcon::quit_application()
{
    if (!host_)
        return;
    forward([this] { host_->quit_application(); });
}

std::int64_t NorvellixTrayIcon::current_pid() const
{
    // The guard records the process ID with its first lock, which the start-up writes.
    if (instance_manager && instance_manager->pid)
        return *instance_manager->pid;
    return QCoreApplication::applicationPid();
}

void NorvellixTrayIcon::show_instance_status()
{
    if (!instance_manager)
        return;
    try {
        const bool other_instance = instance_manager->is_already_running();
        const QString text = QStringList {
            other_instance ? QStringLiteral("Instance check failed") : QStringLiteral("Single instance (normal)"),
            QStringLiteral("Current PID: ") + QString::number(current_pid()),
            QStringLiteral("Lock file: ") + QDir::toNativeSeparators(QFileInfo(instance_manager->lock_file).absoluteFilePath()),
        }.join(QLatin1Char('\n'));
        QtDialogs real_dialogs;
        Dialogs &boxes = dialogs ? *dialogs : real_dialogs;
        boxes.information(host_ ? host_->tray_dialog_parent() : nullptr, QStringLiteral("Instance Status"), text);
    } catch (...) {
        diag_line(QStringLiteral("Error showing instance status: ") + current_error_text());
    }
}

void NorvellixTrayIcon::restart_monitoring()
{
    if (!host_)
        return;
    try {
        host_->restart_monitoring_services();
        show_message(QStringLiteral("Norvellix"), QStringLiteral("Monitoring services restarted"),
            QSystemTrayIcon::Information, 2000);
    } catch (...) {
        diag_line(QStringLiteral("Error restarting monitoring: ") + current_error_text());
    }
}

void NorvellixTrayIcon::update_tray_tooltip()
{
    try {
        if (!host_)
            throw std::runtime_error("no host");
        const TodayUsage usage = host_->usage_database().get_today_usage();
        QString state = QStringLiteral("running");
        const QString status = host_->monitoring_state();
        if (!status.isEmpty())
            state = status;
        QString tip = QStringLiteral("Norvellix - ") + hours_and_minutes(usage.active_time) + QStringLiteral(" today (")
            + state + QLatin1Char(')');
        if (const QString unseen = host_->foreground_unseen_reason(); !unseen.isEmpty())
            tip += QStringLiteral("\nCan't see the active window: ") + unseen;
        setToolTip(tip);
    } catch (...) {
        setToolTip(QStringLiteral("Norvellix - Monitoring active"));
    }
}

void NorvellixTrayIcon::check_for_multiple_instances()
{
    // Failures are dropped: the next pass comes a minute later.
    try {
        if (!instance_manager)
            return;
        if (!instance_manager->verify_lock()) {
            diag_line(QStringLiteral("Lock file missing or invalid, recreating..."));
            instance_manager->create_lock();
        }
        if (!instance_manager->is_already_running())
            return;
        const std::int64_t lock_pid = instance_manager->lock_pid();
        const std::int64_t our_pid = current_pid();
        if (lock_pid == our_pid)
            return;
        diag_line(QStringLiteral("MULTIPLE INSTANCES DETECTED! Lock PID: ") + QString::number(lock_pid)
            + QStringLiteral(", Our PID: ") + QString::number(our_pid));
        show_message(QStringLiteral("Norvellix - Multiple Instances"),
            QStringLiteral("Another Norvellix instance detected. This instance will close."), QSystemTrayIcon::Warning,
            5000);
        QTimer::singleShot(instance_quit_delay_ms, this, &NorvellixTrayIcon::quit_application);
    } catch (...) {
    }
}

} // namespace norvellix
