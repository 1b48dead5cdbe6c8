#include "support/fake_shell.h"

#include "app/norvellix_app.h"
#include "base/diag.h"

#include "platform/fake/fake_platform.h"
#include "support/fake_monitor_store.h"

namespace norvellix::test {

namespace {

Platform idle_platform()
{
    return make_fake_platform(std::make_shared<FakeDesktop>(), std::make_shared<FakeSystemLoad>());
}

} // namespace

FakeActivityMonitor::FakeActivityMonitor(Clock &clock, std::shared_ptr<ShellLog> log)
    : ActivityMonitor(idle_platform(), std::make_shared<FakeMonitorStore>(), clock)
    , log_(std::move(log))
    , idle_worker_(std::make_shared<MonitorWorker>(idle_platform(), std::make_shared<FakeMonitorStore>(), clock))
{
}

void FakeActivityMonitor::start()
{
    log_->record(QStringLiteral("monitor start"));
    status = QStringLiteral("running");
    worker_held = true;
    // As the real facade does; the shell no longer prints it a second time.
    diag_line(QStringLiteral("Activity monitoring started"));
    Q_EMIT state_changed(QStringLiteral("running"));
}

void FakeActivityMonitor::stop()
{
    log_->record(QStringLiteral("monitor stop"));
    status = QStringLiteral("stopped");
    worker_held = false;
    Q_EMIT state_changed(QStringLiteral("stopped"));
}

void FakeActivityMonitor::pause()
{
    log_->record(QStringLiteral("monitor pause"));
    status = QStringLiteral("paused");
    Q_EMIT state_changed(QStringLiteral("paused"));
}

void FakeActivityMonitor::resume()
{
    log_->record(QStringLiteral("monitor resume"));
    status = QStringLiteral("running");
    Q_EMIT state_changed(QStringLiteral("running"));
}

MonitorStatus FakeActivityMonitor::get_current_status() const
{
    if (status_fails)
        throw std::runtime_error("scripted status failure");
    if (scripted_status)
        return *scripted_status;
    MonitorStatus current;
    current.status = status;
    return current;
}

std::shared_ptr<MonitorWorker> FakeActivityMonitor::worker() const
{
    return worker_held ? idle_worker_ : nullptr;
}

void FakeAppLockFacade::start()
{
    log_->record(QStringLiteral("app_lock start"));
    worker_held = true;
    // As the real facade does.
    diag_line(QStringLiteral("App lock system started"));
}

void FakeAppLockFacade::stop()
{
    log_->record(QStringLiteral("app_lock stop"));
    worker_held = false;
}

bool FakeAppLockFacade::add_blocked_app(const QString &app_name)
{
    log_->record(QStringLiteral("app_lock add_blocked_app ") + app_name);
    return write_result;
}

bool FakeAppLockFacade::add_scheduled_block(
    const QString &app_name, const QString &schedule_start, const QString &schedule_end)
{
    log_->record(QStringLiteral("app_lock add_scheduled_block ") + app_name + QLatin1Char(' ') + schedule_start
        + QLatin1Char(' ') + schedule_end);
    return write_result;
}

bool FakeAppLockFacade::set_app_limit(const QString &app_name, std::optional<int> minutes)
{
    log_->record(QStringLiteral("app_lock set_app_limit ") + app_name + QLatin1Char(' ')
        + (minutes ? QString::number(*minutes) : QStringLiteral("-")));
    return write_result;
}

bool FakeAppLockFacade::remove_restriction(const QString &app_name)
{
    log_->record(QStringLiteral("app_lock remove_restriction ") + app_name);
    return write_result;
}

QStringList FakeAppLockFacade::get_blocked_apps()
{
    log_->record(QStringLiteral("app_lock get_blocked_apps"));
    return blocked_apps;
}

LimitedApps FakeAppLockFacade::get_limited_apps()
{
    log_->record(QStringLiteral("app_lock get_limited_apps"));
    return limited_apps;
}

bool FakeAppLockFacade::start_focus_blocks(const QStringList &labels)
{
    focus_block_calls.append(labels);
    log_->record(QStringLiteral("app_lock start_focus_blocks"));
    return focus_blocks_result;
}

void FakeAssistantFacade::update_preferences(const QVariantMap &changes)
{
    log_->record(QStringLiteral("assistant update_preferences"));
    preference_updates.append(changes);
}

RecordingTrayIcon::RecordingTrayIcon(TrayHost *app, std::shared_ptr<ShellLog> log)
    : NorvellixTrayIcon(app)
    , log_(std::move(log))
{
}

void RecordingTrayIcon::show_message(
    const QString &title, const QString &text, QSystemTrayIcon::MessageIcon icon, int milliseconds)
{
    log_->record(QStringLiteral("tray show_message ") + title);
    // Routed as the real icon routes it: into the window while the user works there.
    const bool in_window = shown_in_window(title, text, milliseconds);
    balloons.append({ title, text, icon, milliseconds, in_window });
}

void RecordingTrayIcon::hide_icon()
{
    log_->record(QStringLiteral("tray hide"));
}

FakeShellServiceFactory::FakeShellServiceFactory(Clock &clock, std::shared_ptr<ShellLog> log)
    : log(std::move(log))
    , clock_(clock)
{
}

std::unique_ptr<ActivityMonitor> FakeShellServiceFactory::create_monitor()
{
    log->record(QStringLiteral("create monitor"));
    auto created = std::make_unique<FakeActivityMonitor>(clock_, log);
    monitor = created.get();
    return created;
}

std::unique_ptr<AppLockFacade> FakeShellServiceFactory::create_app_lock()
{
    log->record(QStringLiteral("create app_lock"));
    auto created = std::make_unique<FakeAppLockFacade>(log);
    app_lock = created.get();
    return created;
}

std::unique_ptr<AssistantFacade> FakeShellServiceFactory::create_assistant(
    ActivityMonitor *monitor_arg, Database &database, QObject *host_app)
{
    log->record(QStringLiteral("create assistant"));
    assistant_arguments = AssistantArguments { monitor_arg, &database, host_app };
    if (assistant_maker)
        return assistant_maker(monitor_arg, database, host_app);
    auto created = std::make_unique<FakeAssistantFacade>(log);
    assistant = created.get();
    return created;
}

std::unique_ptr<NorvellixTrayIcon> FakeShellServiceFactory::create_tray_icon(TrayHost *app)
{
    log->record(QStringLiteral("create tray"));
    auto created = std::make_unique<RecordingTrayIcon>(app, log);
    created->available = trays_available;
    tray = created.get();
    return created;
}

void RecordingSplash::set_stage(const QString &text, std::optional<int> progress)
{
    log_->record(QStringLiteral("splash set_stage ") + text + QLatin1Char(' ')
        + (progress ? QString::number(*progress) : QStringLiteral("-")));
    if (on_stage)
        on_stage(text);
}

void RecordingSplash::finish(QWidget *main_window)
{
    finished_on = main_window;
    log_->record(QStringLiteral("splash finish ")
        + QString::fromLatin1(main_window ? main_window->metaObject()->className() : "nothing"));
    if (on_finish)
        on_finish(main_window);
}

} // namespace norvellix::test
