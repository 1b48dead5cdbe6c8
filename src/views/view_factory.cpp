#include "views/view_factory.h"

#include "views/analytics_view_base.h"
#include "views/app_lock_view_base.h"
#include "views/app_lock_dialogs.h"
#include "views/app_lock_view.h"
#include "views/dashboard_view_base.h"
#include "views/focus_store.h"
#include "views/focus_view.h"
#include "views/settings_view_base.h"

#include <QLabel>
#include <QVBoxLayout>

namespace norvellix {

namespace {

// A centred label naming the page.
void add_placeholder_label(QWidget *page, const QString &name)
{
    auto *layout = new QVBoxLayout(page);
    auto *label = new QLabel(name, page);
    label->setAlignment(Qt::AlignCenter);
    layout->addWidget(label);
}

class PlaceholderDashboardView final : public DashboardViewBase {
public:
    PlaceholderDashboardView() { add_placeholder_label(this, QStringLiteral("Dashboard")); }
    void refresh() override { }
    void set_activity_monitor(ActivityMonitor *) override { }
    void show_assistant_response(const QString &, const ReplyData &) override { }
    void update_activity_display(const ActivityUpdate &) override { }
    void on_idle_started() override { }
    void on_idle_ended() override { }
};

class PlaceholderAnalyticsView final : public AnalyticsViewBase {
public:
    PlaceholderAnalyticsView() { add_placeholder_label(this, QStringLiteral("Analytics")); }
    void refresh() override { }
};

class PlaceholderSettingsView final : public SettingsViewBase {
public:
    PlaceholderSettingsView() { add_placeholder_label(this, QStringLiteral("Settings")); }
    void refresh() override { }
};

} // namespace

DefaultViewFactory::DefaultViewFactory(Database &database, Clock &clock, Dialogs &dialogs)
    : database_(database)
    , clock_(clock)
    , dialogs_(dialogs)
{
}

std::unique_ptr<DashboardViewBase> DefaultViewFactory::create_dashboard_view()
{
    return std::make_unique<PlaceholderDashboardView>();
}

std::unique_ptr<AnalyticsViewBase> DefaultViewFactory::create_analytics_view()
{
    return std::make_unique<PlaceholderAnalyticsView>();
}

std::unique_ptr<FocusViewBase> DefaultViewFactory::create_focus_view(AppLockFacade *app_lock_system)
{
    return std::make_unique<FocusView>(
        app_lock_system, std::make_shared<DatabaseFocusStore>(database_), clock_, dialogs_);
}

namespace {

// The app-lock tab's boxes and dialogs, kept alive as a child of the tab.
struct AppLockPromptsHolder final : QObject {
    AppLockPromptsHolder(Database &database, Dialogs &dialogs)
        : prompts(database, dialogs)
    {
    }
    QtAppLockPrompts prompts;
};

} // namespace

std::unique_ptr<AppLockViewBase> DefaultViewFactory::create_app_lock_view(AppLockFacade *app_lock_system)
{
    auto holder = std::make_unique<AppLockPromptsHolder>(database_, dialogs_);
    auto view = std::make_unique<AppLockView>(app_lock_system, database_, holder->prompts);
    holder.release()->setParent(view.get());
    return view;
}

std::unique_ptr<SettingsViewBase> DefaultViewFactory::create_settings_view()
{
    return std::make_unique<PlaceholderSettingsView>();
}

} // namespace norvellix
