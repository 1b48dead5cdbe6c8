#pragma once

#include "views/analytics_view_base.h"
#include "views/app_lock_view_base.h"
#include "views/dashboard_view_base.h"
#include "views/focus_view_base.h"
#include "views/settings_view_base.h"
#include "views/view_factory.h"

#include <QComboBox>
#include <QPointer>
#include <QSet>
#include <QStringList>
#include <QThread>

#include <memory>
#include <optional>

namespace norvellix::test {

struct ShellLog;

// Every fake view records into a ShellLog, entries "<view field> <action>": "dashboard_view
// construct", "analytics_view refresh", "app_lock_view set_app_lock_system", ... Scripted failures
// throw std::runtime_error.

class FakeDashboardView final : public DashboardViewBase {
    Q_OBJECT

public:
    explicit FakeDashboardView(std::shared_ptr<ShellLog> log);

    void refresh() override;
    void set_activity_monitor(ActivityMonitor *monitor) override;
    void show_assistant_response(const QString &response_text, const ReplyData &structured_data) override;
    void update_activity_display(const ActivityUpdate &update) override { updates.append(update.app_name); }
    void on_idle_started() override { ++idle_started; }
    void on_idle_ended() override { ++idle_ended; }
    void on_monitoring_state_changed(const QString &state) override { monitoring_states.append(state); }

    QString theme_at_construction;
    ActivityMonitor *activity_monitor = nullptr;
    QStringList updates; // app names of update_activity_display
    QList<QPair<QString, ReplyData>> responses;
    int idle_started = 0;
    int idle_ended = 0;
    QStringList monitoring_states; // of on_monitoring_state_changed, in order

private:
    std::shared_ptr<ShellLog> log_;
};

class FakeAnalyticsView final : public AnalyticsViewBase {
    Q_OBJECT

public:
    explicit FakeAnalyticsView(std::shared_ptr<ShellLog> log);
    void refresh() override;

    QString theme_at_construction;

private:
    std::shared_ptr<ShellLog> log_;
};

// A focus view with a real mode box holding the four mode labels, so a mode switch shows as a
// currentIndexChanged of the box.
class FakeFocusView final : public FocusViewBase {
    Q_OBJECT

public:
    FakeFocusView(std::shared_ptr<ShellLog> log, AppLockFacade *app_lock_system);

    void refresh() override;
    void set_app_lock_system(AppLockFacade *app_lock_system) override;
    QComboBox *mode_combo() const override { return combo_; }
    void start() override;
    bool has_open_session() const override { return open_session; }

    QString theme_at_construction;
    AppLockFacade *constructed_with = nullptr;
    AppLockFacade *app_lock_system = nullptr;
    int start_count = 0;
    int mode_switches = 0; // currentIndexChanged of the mode box
    bool open_session = false;
    // The mode selected at each start(), and the thread of the latest call.
    QList<int> started_modes;
    QThread *start_thread = nullptr;

private:
    std::shared_ptr<ShellLog> log_;
    QComboBox *combo_ = nullptr;
};

class FakeAppLockView final : public AppLockViewBase {
    Q_OBJECT

public:
    FakeAppLockView(std::shared_ptr<ShellLog> log, AppLockFacade *app_lock_system);

    void set_app_lock_system(AppLockFacade *app_lock_system) override;
    void refresh() override;

    QString theme_at_construction;
    AppLockFacade *constructed_with = nullptr;
    AppLockFacade *app_lock_system = nullptr;

private:
    std::shared_ptr<ShellLog> log_;
};

// A settings view whose save() slot emits settings_saved and theme_requested from inside itself,
// as the real save does, and then reads its own members again.
class FakeSettingsView final : public SettingsViewBase {
    Q_OBJECT

public:
    explicit FakeSettingsView(std::shared_ptr<ShellLog> log);

    void refresh() override;
    void set_tray_available(bool available) override { tray_available = available; }

    QString theme_at_construction;
    int saves_finished = 0;
    // The latest answer of the shell: whether the tray choices are offered.
    std::optional<bool> tray_available;

public Q_SLOTS:
    // Emits settings_saved with `payload`, then theme_requested with `theme_name` when it is
    // not empty.
    void save(const QString &theme_name, const QVariantMap &payload = {});

private:
    std::shared_ptr<ShellLog> log_;
};

// Builds fake views that record into one shared log. The views of the latest build are kept.
class FakeViewFactory final : public ViewFactory {
public:
    FakeViewFactory();
    explicit FakeViewFactory(std::shared_ptr<ShellLog> log);

    std::unique_ptr<DashboardViewBase> create_dashboard_view() override;
    std::unique_ptr<AnalyticsViewBase> create_analytics_view() override;
    std::unique_ptr<FocusViewBase> create_focus_view(AppLockFacade *app_lock_system) override;
    std::unique_ptr<AppLockViewBase> create_app_lock_view(AppLockFacade *app_lock_system) override;
    std::unique_ptr<SettingsViewBase> create_settings_view() override;

    std::shared_ptr<ShellLog> log;
    QPointer<FakeDashboardView> dashboard;
    QPointer<FakeAnalyticsView> analytics;
    QPointer<FakeFocusView> focus;
    QPointer<FakeAppLockView> app_lock;
    QPointer<FakeSettingsView> settings;
};

} // namespace norvellix::test
