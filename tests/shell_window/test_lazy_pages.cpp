#include "app/main_window.h"
#include "app/norvellix_app.h"
#include "support/db_fixture.h"
#include "support/diag_capture.h"
#include "support/fake_dashboard_store.h"
#include "support/fake_shell.h"
#include "support/fake_views.h"
#include "support/shell_fixture.h"
#include "support/test_main.h"
#include "views/dashboard_view.h"

#include <QApplication>
#include <QPointer>
#include <QSignalSpy>
#include <QStyle>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include <memory>

using namespace norvellix;
using namespace norvellix::test;

namespace {

int constructs(const ShellLog &log)
{
    int count = 0;
    for (const QString &call : log.calls)
        count += call.endsWith(QLatin1String(" construct")) ? 1 : 0;
    return count;
}

// The fake views, except a real dashboard over a counting store.
class RealDashboardFactory final : public ViewFactory {
public:
    RealDashboardFactory(FakeViewFactory &fakes, Clock &clock)
        : fakes_(fakes)
        , clock_(clock)
    {
    }
    std::unique_ptr<DashboardViewBase> create_dashboard_view() override
    {
        auto view = std::make_unique<DashboardView>(store, clock_);
        dashboard = view.get();
        return view;
    }
    std::unique_ptr<AnalyticsViewBase> create_analytics_view() override { return fakes_.create_analytics_view(); }
    std::unique_ptr<FocusViewBase> create_focus_view(AppLockFacade *facade) override
    {
        return fakes_.create_focus_view(facade);
    }
    std::unique_ptr<AppLockViewBase> create_app_lock_view(AppLockFacade *facade) override
    {
        return fakes_.create_app_lock_view(facade);
    }
    std::unique_ptr<SettingsViewBase> create_settings_view() override { return fakes_.create_settings_view(); }

    std::shared_ptr<FakeDashboardStore> store = std::make_shared<FakeDashboardStore>();
    QPointer<DashboardView> dashboard;

private:
    FakeViewFactory &fakes_;
    Clock &clock_;
};

} // namespace

class TestLazyPages : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void only_the_shown_page_is_built_data()
    {
        QTest::addColumn<bool>("minimized");
        QTest::addColumn<QStringList>("built");
        QTest::newRow("manual start") << false << QStringList { "dashboard" };
        QTest::newRow("minimised start") << true << QStringList {};
    }
    void only_the_shown_page_is_built()
    {
        QFETCH(bool, minimized);
        QFETCH(QStringList, built);
        ShellFixture fixture;
        NorvellixApp &app = fixture.start_lazy(minimized);
        QCOMPARE(app.main_window->built_pages(), built);
        QCOMPARE(constructs(*fixture.views().log), built.size());

        // Every tab has its label and icon from the start.
        const QStringList titles { "DASHBOARD", "ANALYTICS", "FOCUS", "APP LOCK", "SETTINGS" };
        const QList<QStyle::StandardPixmap> icons { QStyle::SP_ComputerIcon, QStyle::SP_FileDialogDetailedView,
            QStyle::SP_MediaPlay, QStyle::SP_MessageBoxWarning, QStyle::SP_FileDialogContentsView };
        QCOMPARE(app.main_window->tabs->count(), 5);
        for (int i = 0; i < 5; ++i) {
            QCOMPARE(app.main_window->tabs->tabText(i), titles[i]);
            QCOMPARE(app.main_window->tabs->tabIcon(i).cacheKey() != 0, true);
            QCOMPARE(app.main_window->tabs->tabIcon(i).pixmap(16).toImage(),
                MainWindow::_tab_icon(QApplication::style(), icons[i]).pixmap(16).toImage());
        }

        // Showing the window builds the current page; a tab is built when first shown, once.
        app.show_main_window();
        QCOMPARE(app.main_window->built_pages(), QStringList { "dashboard" });
        app.main_window->tabs->setCurrentIndex(3);
        QCOMPARE(app.main_window->built_pages(), QStringList({ "dashboard", "app_lock" }));
        QCOMPARE(app.main_window->tabs->currentWidget(), app.main_window->app_lock_view);
        QCOMPARE(app.main_window->tabs->tabText(3), QStringLiteral("APP LOCK"));
        app.main_window->tabs->setCurrentIndex(0);
        app.main_window->tabs->setCurrentIndex(3);
        QCOMPARE(fixture.views().log->count(QStringLiteral("app_lock_view construct")), 1);
        QCOMPARE(fixture.views().log->count(QStringLiteral("dashboard_view construct")), 1);
    }

    void a_hidden_window_builds_no_page_for_a_tab_change()
    {
        ShellFixture fixture;
        NorvellixApp &app = fixture.start_lazy(true);
        app.main_window->tabs->setCurrentIndex(2);
        QCOMPARE(app.main_window->built_pages(), QStringList {});
        app.show_main_window();
        QCOMPARE(app.main_window->built_pages(), QStringList { "focus" });
        QCOMPARE(app.main_window->tabs->currentWidget(), app.main_window->focus_view);
    }

    void a_page_that_fails_to_build_keeps_its_placeholder()
    {
        ShellFixture fixture;
        NorvellixApp &app = fixture.start_lazy();
        app.show_main_window();
        fixture.views().log->failures.insert(QStringLiteral("analytics_view construct"));
        DiagCapture diag;
        app.main_window->tabs->setCurrentIndex(1);
        QCOMPARE(diag.lines(), QStringList { "Could not build the page: scripted failure: analytics_view construct" });
        QCOMPARE(app.main_window->built_pages(), QStringList { "dashboard" });
        QCOMPARE(app.main_window->tabs->tabText(1), QStringLiteral("ANALYTICS"));
        // Built once it can be.
        fixture.views().log->failures.clear();
        app.main_window->tabs->setCurrentIndex(0);
        app.main_window->tabs->setCurrentIndex(1);
        QCOMPARE(app.main_window->tabs->currentWidget(), app.main_window->analytics_view);
    }

    // ---- Each hook the shell wires to a page, before and after the page exists ----

    void theme_rebuild_builds_only_the_pages_that_exist()
    {
        ShellFixture fixture;
        NorvellixApp &app = fixture.start_lazy();
        app.change_theme(QStringLiteral("light"));
        ShellFixture::delete_old_windows();
        QCOMPARE(app.main_window->built_pages(), QStringList { "dashboard" });
        QCOMPARE(fixture.views().log->count(QStringLiteral("analytics_view construct")), 0);

        app.main_window->ensure_page(QStringLiteral("settings"));
        app.change_theme(QStringLiteral("dark"));
        ShellFixture::delete_old_windows();
        QCOMPARE(app.main_window->built_pages(), QStringList({ "dashboard", "settings" }));
        QCOMPARE(fixture.views().log->count(QStringLiteral("settings_view construct")), 2);
        // The rebuilt settings page is wired: its save reaches the shell.
        fixture.services.views.settings->save(QString(), { { QStringLiteral("assistant_enabled"), false } });
        QCOMPARE(fixture.views().log->count(QStringLiteral("settings_view refresh")), 1);
    }

    void tray_focus_start_builds_the_focus_page()
    {
        ShellFixture fixture;
        NorvellixApp &app = fixture.start_lazy(true);
        app.start_focus_session(45);
        QVERIFY(app.main_window->focus_view);
        QCOMPARE(fixture.views().focus->started_modes, QList<int> { 1 });
        QCOMPARE(app.main_window->tabs->currentWidget(), app.main_window->focus_view);
        QVERIFY(app.isVisible());
        // Its completion is wired like that of a page built at start.
        Q_EMIT fixture.views().focus->focus_completed({});
        QCOMPARE(fixture.views().log->count(QStringLiteral("focus_view refresh")), 1);
    }

    void app_lock_reaches_pages_built_before_and_after_it()
    {
        ShellFixture fixture;
        NorvellixApp &app = fixture.start_lazy(true);
        QVERIFY(app.app_lock_system);
        // No page yet: the hand-over is kept by the window and given at construction.
        QCOMPARE(fixture.views().log->count(QStringLiteral("focus_view set_app_lock_system")), 0);
        QCOMPARE(app.main_window->app_lock_system, app.app_lock_system);
        app.open_tab(QStringLiteral("app_lock"));
        QCOMPARE(fixture.views().app_lock->constructed_with, app.app_lock_system);
        app.main_window->set_app_lock_system(app.app_lock_system);
        QCOMPARE(fixture.views().app_lock->app_lock_system, app.app_lock_system);
        QCOMPARE(fixture.views().log->count(QStringLiteral("focus_view set_app_lock_system")), 0);
    }

    void assistant_reply_waits_for_the_dashboard()
    {
        ShellFixture fixture;
        NorvellixApp &app = fixture.start_lazy(true);
        QVERIFY(QMetaObject::invokeMethod(&app, "_handle_assistant_response", Q_ARG(QString, QStringLiteral("first")),
            Q_ARG(norvellix::ReplyData, ReplyData {})));
        QVERIFY(QMetaObject::invokeMethod(&app, "_handle_assistant_response", Q_ARG(QString, QStringLiteral("latest")),
            Q_ARG(norvellix::ReplyData, ReplyData {})));
        QVERIFY(!app.main_window->dashboard_view);
        app.show_main_window();
        QCOMPARE(fixture.views().dashboard->responses.size(), 1);
        QCOMPARE(fixture.views().dashboard->responses.at(0).first, QStringLiteral("latest"));
        // Once it exists a reply goes straight to it, and the kept one is not given again.
        QVERIFY(QMetaObject::invokeMethod(&app, "_handle_assistant_response", Q_ARG(QString, QStringLiteral("next")),
            Q_ARG(norvellix::ReplyData, ReplyData {})));
        QCOMPARE(fixture.views().dashboard->responses.size(), 2);
        app.change_theme(QStringLiteral("dark"));
        QCOMPARE(fixture.views().dashboard->responses.size(), 0);
    }

    void monitor_reaches_a_dashboard_built_later()
    {
        ShellFixture fixture;
        NorvellixApp &app = fixture.start_lazy(true);
        // Nobody listens yet; nothing breaks.
        Q_EMIT fixture.services.monitor->activity_updated({});
        app.show_main_window();
        QCOMPARE(fixture.views().dashboard->activity_monitor, app.activity_monitor);
        ActivityUpdate update;
        update.app_name = QStringLiteral("Slack");
        Q_EMIT fixture.services.monitor->activity_updated(update);
        Q_EMIT fixture.services.monitor->idle_started();
        QCOMPARE(fixture.views().dashboard->updates, QStringList { "Slack" });
        QCOMPARE(fixture.views().dashboard->idle_started, 1);
    }

    void refreshes_reach_only_built_pages()
    {
        ShellFixture fixture;
        NorvellixApp &app = fixture.start_lazy(true);
        fixture.services.monitor->day_changed(QStringLiteral("2025-06-04"));
        QVERIFY(QMetaObject::invokeMethod(&app, "_handle_settings_saved", Q_ARG(QVariantMap, {})));
        QCOMPARE(fixture.views().log->calls, QStringList {});
        app.show_main_window();
        Q_EMIT fixture.services.monitor->day_changed(QStringLiteral("2025-06-05"));
        QCOMPARE(fixture.views().log->count(QStringLiteral("dashboard_view construct")), 1);
        QCOMPARE(fixture.views().log->count(QStringLiteral("dashboard_view refresh")), 1);
        QCOMPARE(fixture.views().log->calls.filter(QStringLiteral(" refresh")).size(), 1);
    }

    void welcome_goal_and_settings_hooks_build_their_pages()
    {
        ShellFixture fixture;
        NorvellixApp &app = fixture.start_lazy();
        app._apply_onboarding_flow({ { QStringLiteral("onboarding_primary_goal"), QStringLiteral("distraction") } });
        QCOMPARE(app.main_window->tabs->currentWidget(), app.main_window->app_lock_view);
        QVERIFY(app.main_window->app_lock_view);

        app.open_tab(QStringLiteral("settings"));
        QCOMPARE(fixture.views().settings->app_handover(), &app);
        fixture.services.views.settings->save(QStringLiteral("light"));
        ShellFixture::delete_old_windows();
        QCOMPARE(app.main_window->built_pages(), QStringList({ "dashboard", "app_lock", "settings" }));
        QCOMPARE(app.main_window->tabs->currentIndex(), 4);
    }

    // ---- No work for a hidden window ----

    void hidden_window_timers_read_nothing_and_catch_up_once_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("hidden to the tray") << "hide";
        QTest::newRow("minimised") << "minimise";
        QTest::newRow("another tab in front") << "tab";
    }
    void hidden_window_timers_read_nothing_and_catch_up_once()
    {
        QFETCH(QString, how);
        ShellFixture fixture;
        RealDashboardFactory views(fixture.views(), fixture.db.clock());
        fixture.services.other_views = &views;
        NorvellixApp &app = fixture.start_lazy();
        QVERIFY(views.dashboard);
        QTRY_VERIFY(views.dashboard->_data_loaded);
        const qsizetype one_pass = views.store->calls.size();
        QVERIFY(one_pass > 0);
        views.store->calls.clear();

        if (how == QLatin1String("hide"))
            app.hide_to_tray();
        else if (how == QLatin1String("minimise"))
            app.showMinimized();
        else
            app.main_window->tabs->setCurrentIndex(1);
        QVERIFY(!views.dashboard->on_screen());
        for (int i = 0; i < 3; ++i) {
            QVERIFY(QMetaObject::invokeMethod(views.dashboard->stats_timer, "timeout"));
            QVERIFY(QMetaObject::invokeMethod(views.dashboard->chart_timer, "timeout"));
        }
        QCOMPARE(views.store->calls, QStringList {});

        if (how == QLatin1String("tab"))
            app.main_window->tabs->setCurrentIndex(0);
        else
            app.show_main_window();
        QVERIFY(views.dashboard->on_screen());
        // One pass through the timers' own path: the charts, then the figures.
        for (const char *read : { "get_weekly_usage_data", "get_app_category_distribution", "get_today_usage" })
            QVERIFY2(views.store->calls.contains(QLatin1String(read)), read);
        QCOMPARE(views.store->count(QStringLiteral("get_today_usage")), 1);
        QCOMPARE(views.store->count(QStringLiteral("get_weekly_usage_data")), 1);
        views.store->calls.clear();
        // Nothing was skipped since: showing again reads nothing more.
        app.show_main_window();
        QCOMPARE(views.store->calls, QStringList {});
    }

    void page_built_while_hidden_loads_when_shown()
    {
        ShellFixture fixture;
        RealDashboardFactory views(fixture.views(), fixture.db.clock());
        fixture.services.other_views = &views;
        NorvellixApp &app = fixture.start_lazy();
        QTRY_VERIFY(views.dashboard && views.dashboard->_data_loaded);
        app.hide_to_tray();
        // A rebuild while hidden: the new dashboard's first load waits for the window.
        app.change_theme(QStringLiteral("light"));
        ShellFixture::delete_old_windows();
        views.store->calls.clear();
        QTest::qWait(1000);
        QVERIFY(!views.dashboard->_data_loaded);
        QCOMPARE(views.store->calls, QStringList {});
        app.show_main_window();
        QVERIFY(views.dashboard->_data_loaded);
        QCOMPARE(views.store->count(QStringLiteral("get_today_usage")), 1);
    }
};

NORVELLIX_TEST_CLASS(TestLazyPages)

#include "test_lazy_pages.moc"
