#include "support/fake_views.h"

#include "config.h"
#include "support/fake_shell.h"

#include <QVBoxLayout>

namespace norvellix::test {

namespace {

QString live_theme()
{
    return config().CURRENT_THEME;
}

} // namespace

FakeDashboardView::FakeDashboardView(std::shared_ptr<ShellLog> log)
    : theme_at_construction(live_theme())
    , log_(std::move(log))
{
    log_->record(QStringLiteral("dashboard_view construct"));
}

void FakeDashboardView::refresh()
{
    log_->record(QStringLiteral("dashboard_view refresh"));
}

void FakeDashboardView::set_activity_monitor(ActivityMonitor *monitor)
{
    activity_monitor = monitor;
    log_->record(QStringLiteral("dashboard_view set_activity_monitor"));
}

void FakeDashboardView::show_assistant_response(const QString &response_text, const ReplyData &structured_data)
{
    responses.append({ response_text, structured_data });
}

FakeAnalyticsView::FakeAnalyticsView(std::shared_ptr<ShellLog> log)
    : theme_at_construction(live_theme())
    , log_(std::move(log))
{
    log_->record(QStringLiteral("analytics_view construct"));
}

void FakeAnalyticsView::refresh()
{
    log_->record(QStringLiteral("analytics_view refresh"));
}

FakeFocusView::FakeFocusView(std::shared_ptr<ShellLog> log, AppLockFacade *app_lock_system)
    : theme_at_construction(live_theme())
    , constructed_with(app_lock_system)
    , app_lock_system(app_lock_system)
    , log_(std::move(log))
{
    log_->record(QStringLiteral("focus_view construct"));
    auto *layout = new QVBoxLayout(this);
    combo_ = new QComboBox(this);
    for (const FocusMode &mode : MODES)
        combo_->addItem(mode.label.toString());
    layout->addWidget(combo_);
    connect(combo_, &QComboBox::currentIndexChanged, this, [this] { ++mode_switches; });
}

void FakeFocusView::refresh()
{
    log_->record(QStringLiteral("focus_view refresh"));
}

void FakeFocusView::set_app_lock_system(AppLockFacade *app_lock_system)
{
    log_->record(QStringLiteral("focus_view set_app_lock_system"));
    this->app_lock_system = app_lock_system;
}

void FakeFocusView::start()
{
    ++start_count;
    started_modes.append(combo_->currentIndex());
    start_thread = QThread::currentThread();
    open_session = true;
    Q_EMIT focus_started();
}

FakeAppLockView::FakeAppLockView(std::shared_ptr<ShellLog> log, AppLockFacade *app_lock_system)
    : theme_at_construction(live_theme())
    , constructed_with(app_lock_system)
    , app_lock_system(app_lock_system)
    , log_(std::move(log))
{
    log_->record(QStringLiteral("app_lock_view construct"));
}

void FakeAppLockView::set_app_lock_system(AppLockFacade *app_lock_system)
{
    log_->record(QStringLiteral("app_lock_view set_app_lock_system"));
    this->app_lock_system = app_lock_system;
}

void FakeAppLockView::refresh()
{
    log_->record(QStringLiteral("app_lock_view refresh"));
}

FakeSettingsView::FakeSettingsView(std::shared_ptr<ShellLog> log)
    : theme_at_construction(live_theme())
    , log_(std::move(log))
{
    log_->record(QStringLiteral("settings_view construct"));
}

void FakeSettingsView::refresh()
{
    log_->record(QStringLiteral("settings_view refresh"));
}

void FakeSettingsView::save(const QString &theme_name, const QVariantMap &payload)
{
    Q_EMIT settings_saved(payload);
    if (!theme_name.isEmpty())
        Q_EMIT theme_requested(theme_name);
    // The save goes on after the handlers returned, as the real one does.
    ++saves_finished;
    log_->calls.append(QStringLiteral("settings_view save finished"));
}

FakeViewFactory::FakeViewFactory()
    : FakeViewFactory(std::make_shared<ShellLog>())
{
}

FakeViewFactory::FakeViewFactory(std::shared_ptr<ShellLog> log)
    : log(std::move(log))
{
}

std::unique_ptr<DashboardViewBase> FakeViewFactory::create_dashboard_view()
{
    auto view = std::make_unique<FakeDashboardView>(log);
    dashboard = view.get();
    return view;
}

std::unique_ptr<AnalyticsViewBase> FakeViewFactory::create_analytics_view()
{
    auto view = std::make_unique<FakeAnalyticsView>(log);
    analytics = view.get();
    return view;
}

std::unique_ptr<FocusViewBase> FakeViewFactory::create_focus_view(AppLockFacade *app_lock_system)
{
    auto view = std::make_unique<FakeFocusView>(log, app_lock_system);
    focus = view.get();
    return view;
}

std::unique_ptr<AppLockViewBase> FakeViewFactory::create_app_lock_view(AppLockFacade *app_lock_system)
{
    auto view = std::make_unique<FakeAppLockView>(log, app_lock_system);
    app_lock = view.get();
    return view;
}

std::unique_ptr<SettingsViewBase> FakeViewFactory::create_settings_view()
{
    auto view = std::make_unique<FakeSettingsView>(log);
    settings = view.get();
    return view;
}

} // namespace norvellix::test
