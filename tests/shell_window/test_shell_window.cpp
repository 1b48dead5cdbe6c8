#include "app/main_window.h"
#include "app/norvellix_app.h"
#include "app/theme.h"
#include "config.h"
#include "core/database/database.h"
#include "support/db_fixture.h"
#include "support/diag_capture.h"
#include "support/fake_dialogs.h"
#include "support/fake_shell.h"
#include "support/fake_views.h"
#include "support/shell_fixture.h"
#include "support/test_main.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QPointer>
#include <QStyle>
#include <QTabWidget>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <climits>
#include <memory>

using namespace norvellix;
using namespace norvellix::test;

namespace {

ActivityUpdate update_for(const QString &app_name)
{
    ActivityUpdate update;
    update.app_name = app_name;
    return update;
}

} // namespace

class TestShellTheme : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void stored_theme_is_live_before_the_window_is_built_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("live");
        QTest::newRow("light") << "light"
                               << "light";
        QTest::newRow("Light") << "Light"
                               << "light";
        QTest::newRow("dark") << "dark"
                              << "dark";
        QTest::newRow("unknown") << "sepia"
                                 << "dark";
        QTest::newRow("empty") << ""
                               << "dark";
    }
    void stored_theme_is_live_before_the_window_is_built()
    {
        QFETCH(QString, stored);
        QFETCH(QString, live);
        ShellFixture fixture;
        fixture.set("theme", stored);
        NorvellixApp &app = fixture.start();

        Config &cfg = fixture.db.config();
        QCOMPARE(cfg.CURRENT_THEME, live);
        QCOMPARE(cfg.COLORS, cfg.THEMES.value(live));
        QCOMPARE(fixture.db.database().get_setting(QStringLiteral("theme")), std::optional<QString>(live));
        QCOMPARE(fixture.views().dashboard->theme_at_construction, live);
        QCOMPARE(fixture.views().settings->theme_at_construction, live);
        QCOMPARE(app.styleSheet(), build_app_stylesheet(cfg.COLORS));
        QCOMPARE(app.main_window->styleSheet(), app.main_window->_global_stylesheet());
        QCOMPARE(QApplication::style()->name().toLower(), QStringLiteral("fusion"));
        QCOMPARE(QApplication::palette().color(QPalette::Window), QColor(cfg.COLORS["dark"]));
        QCOMPARE(QApplication::palette().color(QPalette::Highlight), QColor(cfg.COLORS["primary"]));
    }

    void window_is_the_central_widget_and_titled()
    {
        ShellFixture fixture;
        NorvellixApp &app = fixture.start();
        QVERIFY(app.main_window);
        QCOMPARE(app.centralWidget(), app.main_window);
        QCOMPARE(app.windowTitle(), QStringLiteral("Norvellix v2.1.2"));
        QVERIFY(app.isVisible());
        QVERIFY(app.windowState() & Qt::WindowMaximized);
    }

    void minimised_start_applies_the_theme_and_stays_hidden()
    {
        ShellFixture fixture;
        fixture.set("theme", QStringLiteral("LIGHT"));
        NorvellixApp &app = fixture.start(true);
        QVERIFY(!app.isVisible());
        QCOMPARE(fixture.db.config().CURRENT_THEME, QStringLiteral("light"));
        QCOMPARE(fixture.db.database().get_setting(QStringLiteral("theme")), std::optional<QString>("light"));
    }

    void failed_theme_step_skips_the_rest()
    {
        ShellFixture fixture;
        NorvellixApp &app = fixture.start();
        const QString sheet = app.styleSheet();
        const QColor window = QApplication::palette().color(QPalette::Window);
        QVERIFY(QDir(fixture.db.config().DATA_DIR).removeRecursively()); // the database can no longer open
        DiagCapture diag;
        app.apply_theme(QStringLiteral("light"));
        QCOMPARE(diag.lines().size(), 1);
        QVERIFY(diag.lines().first().startsWith(QStringLiteral("Theme loading failed: ")));
        QCOMPARE(app.styleSheet(), sheet);
        QCOMPARE(QApplication::palette().color(QPalette::Window), window);
    }
};

class TestShellRebuild : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void save_from_settings_tab_reopens_on_it()
    {
        ShellFixture fixture;
        NorvellixApp &app = fixture.start();
        app.main_window->tabs->setCurrentIndex(4);
        QPointer<MainWindow> old_window = app.main_window;
        QPointer<FakeSettingsView> old_settings = fixture.views().settings;

        old_settings->save(QStringLiteral("light"));

        // The save ran to its end inside the old window, which lives until the event loop runs.
        QCOMPARE(old_settings->saves_finished, 1);
        QVERIFY(old_window);
        QVERIFY(app.main_window != old_window.data());
        QCOMPARE(app.centralWidget(), app.main_window);
        QCOMPARE(app.main_window->tabs->currentIndex(), 4);
        QCOMPARE(fixture.views().dashboard->theme_at_construction, QStringLiteral("light"));
        QCOMPARE(fixture.db.database().get_setting(QStringLiteral("theme")), std::optional<QString>("light"));
        QCOMPARE(app.styleSheet(), build_app_stylesheet(fixture.db.config().COLORS));
        QVERIFY(!old_window->isVisible());

        ShellFixture::delete_old_windows();
        QVERIFY(old_window.isNull());
        QVERIFY(old_settings.isNull());
    }

    void rebuilt_window_gets_the_services()
    {
        ShellFixture fixture;
        NorvellixApp &app = fixture.start();
        QPointer<FakeDashboardView> old_dashboard = fixture.views().dashboard;
        app.change_theme(QStringLiteral("dark")); // the theme in force still rebuilds
        FakeViewFactory &views = fixture.views();
        QVERIFY(views.dashboard != old_dashboard);
        QCOMPARE(views.focus->constructed_with, app.app_lock_system);
        QCOMPARE(views.app_lock->app_lock_system, app.app_lock_system);
        QCOMPARE(views.dashboard->activity_monitor, app.activity_monitor);

        // Only the new dashboard hears the monitor, also before the old window is deleted.
        Q_EMIT fixture.services.monitor->activity_updated(update_for(QStringLiteral("VS Code")));
        Q_EMIT fixture.services.monitor->idle_started();
        QCOMPARE(views.dashboard->updates, QStringList { "VS Code" });
        QCOMPARE(views.dashboard->idle_started, 1);
        QVERIFY(old_dashboard);
        QVERIFY(old_dashboard->updates.isEmpty());
        QCOMPARE(old_dashboard->idle_started, 0);

        // Completed sessions and theme requests of the new views reach the application.
        views.log->calls.clear();
        Q_EMIT views.focus->focus_completed(FocusHistoryEntry {});
        QCOMPARE(views.log->count(QStringLiteral("settings_view refresh")), 1);
        QPointer<MainWindow> second = app.main_window;
        views.settings->save(QStringLiteral("light"));
        QVERIFY(app.main_window != second.data());
    }

    void day_change_is_handled_once_after_rebuilds()
    {
        ShellFixture fixture;
        NorvellixApp &app = fixture.start();
        for (const char *theme : { "light", "dark", "light" })
            app.change_theme(QString::fromLatin1(theme));
        ShellFixture::delete_old_windows();
        fixture.views().log->calls.clear();
        fixture.services.tray->balloons.clear();

        Q_EMIT fixture.services.monitor->day_changed(QStringLiteral("2025-01-02"));

        QCOMPARE(fixture.views().log->calls,
            QStringList({ "dashboard_view refresh", "analytics_view refresh", "focus_view refresh",
                "app_lock_view refresh", "settings_view refresh" }));
        const auto balloons = fixture.balloons(QStringLiteral("New Day Started"));
        QCOMPARE(balloons.size(), 1);
        QCOMPARE(balloons[0].text, QStringLiteral("Norvellix started a fresh tracking day for 2025-01-02."));
        QCOMPARE(balloons[0].icon, QSystemTrayIcon::Information);
        QCOMPARE(balloons[0].milliseconds, 2500);
    }

    void open_focus_session_loses_its_blocks_data()
    {
        QTest::addColumn<bool>("open_session");
        QTest::addColumn<int>("clears");
        QTest::newRow("session open") << true << 1;
        QTest::newRow("no session") << false << 0;
    }
    void open_focus_session_loses_its_blocks()
    {
        QFETCH(bool, open_session);
        QFETCH(int, clears);
        ShellFixture fixture;
        NorvellixApp &app = fixture.start();
        fixture.views().focus->open_session = open_session;
        app.change_theme(QStringLiteral("light"));
        QCOMPARE(fixture.log->count(QStringLiteral("app_lock clear_focus_blocks")), clears);
        QVERIFY(!fixture.views().focus->has_open_session());
    }

    void failed_rebuild_keeps_the_old_window()
    {
        ShellFixture fixture;
        NorvellixApp &app = fixture.start();
        MainWindow *old_window = app.main_window;
        fixture.views().log->failures.insert(QStringLiteral("focus_view construct"));
        DiagCapture diag;
        app.change_theme(QStringLiteral("light"));
        QCOMPARE(app.main_window, old_window);
        QCOMPARE(app.centralWidget(), old_window);
        QVERIFY(diag.contains(QStringLiteral("scripted failure: focus_view construct")));
    }
};

class TestShellHookUp : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void monitor_and_app_lock_reach_the_first_views()
    {
        ShellFixture fixture;
        NorvellixApp &app = fixture.start_lazy();
        FakeViewFactory &views = fixture.views();
        QCOMPARE(views.dashboard->activity_monitor, app.activity_monitor);
        // Pages built after the app lock started are built with it.
        fixture.build_all_pages();
        QCOMPARE(views.focus->constructed_with, app.app_lock_system);
        QCOMPARE(views.focus->app_lock_system, app.app_lock_system);
        QCOMPARE(views.app_lock->app_lock_system, app.app_lock_system);
        QCOMPARE(app.main_window->app_lock_system, app.app_lock_system);
        Q_EMIT fixture.services.monitor->activity_updated(update_for(QStringLiteral("Slack")));
        Q_EMIT fixture.services.monitor->idle_started();
        Q_EMIT fixture.services.monitor->idle_ended();
        QCOMPARE(views.dashboard->updates, QStringList { "Slack" });
        QCOMPARE(views.dashboard->idle_started, 1);
        QCOMPARE(views.dashboard->idle_ended, 1);
    }

    void setting_up_a_held_monitor_again_data()
    {
        QTest::addColumn<QString>("status");
        QTest::addColumn<bool>("worker");
        QTest::addColumn<bool>("replaced");
        QTest::newRow("running") << "running" << true << false;
        QTest::newRow("paused") << "paused" << true << false;
        QTest::newRow("stopped with worker") << "stopped" << true << false;
        QTest::newRow("stopped") << "stopped" << false << true;
    }
    void setting_up_a_held_monitor_again()
    {
        QFETCH(QString, status);
        QFETCH(bool, worker);
        QFETCH(bool, replaced);
        ShellFixture fixture;
        NorvellixApp &app = fixture.start();
        QPointer<FakeActivityMonitor> first = fixture.services.monitor;
        first->status = status;
        first->worker_held = worker;
        fixture.log->calls.clear();
        DiagCapture diag;
        app.setup_monitor();
        QCOMPARE(fixture.log->count(QStringLiteral("create monitor")), replaced ? 1 : 0);
        QCOMPARE(diag.contains(QStringLiteral("Activity monitoring already running")), !replaced);
        FakeActivityMonitor *held = qobject_cast<FakeActivityMonitor *>(app.activity_monitor);
        QCOMPARE(held == first.data(), !replaced);
        QCOMPARE(fixture.views().dashboard->activity_monitor, app.activity_monitor);

        // Whatever happened, one day change is handled once.
        fixture.views().log->calls.clear();
        Q_EMIT held->day_changed(QStringLiteral("2025-01-02"));
        QCOMPARE(fixture.views().log->count(QStringLiteral("dashboard_view refresh")), 1);
        Q_EMIT held->activity_updated(update_for(QStringLiteral("Code")));
        QCOMPARE(fixture.views().dashboard->updates.size(), 1);
    }

    void pause_toggle_follows_the_monitor_data()
    {
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("call");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("icon");
        QTest::newRow("paused") << "paused"
                                << "monitor resume"
                                << "Activity monitoring resumed." << int(QSystemTrayIcon::Information);
        QTest::newRow("running") << "running"
                                 << "monitor pause"
                                 << "Activity monitoring paused." << int(QSystemTrayIcon::Warning);
        QTest::newRow("stopped") << "stopped"
                                 << "monitor pause"
                                 << "Activity monitoring paused." << int(QSystemTrayIcon::Warning);
    }
    void pause_toggle_follows_the_monitor()
    {
        QFETCH(QString, status);
        QFETCH(QString, call);
        QFETCH(QString, text);
        QFETCH(int, icon);
        ShellFixture fixture;
        NorvellixApp &app = fixture.start();
        fixture.services.monitor->status = status;
        fixture.log->calls.clear();
        fixture.services.tray->balloons.clear();
        app.toggle_monitoring_paused();
        QCOMPARE(fixture.log->calls, QStringList({ call, "tray show_message Norvellix" }));
        const auto balloon = fixture.services.tray->balloons.value(0);
        QCOMPARE(balloon.text, text);
        QCOMPARE(int(balloon.icon), icon);
        QCOMPARE(balloon.milliseconds, 2000);
    }

    void pause_toggle_without_monitor_does_nothing()
    {
        ShellFixture fixture;
        fixture.log->failures.insert(QStringLiteral("create monitor"));
        NorvellixApp &app = fixture.start();
        QVERIFY(!app.activity_monitor);
        fixture.log->calls.clear();
        app.toggle_monitoring_paused();
        QVERIFY(fixture.log->calls.isEmpty());
    }

    void handlers_refresh_without_balloon_data()
    {
        QTest::addColumn<bool>("notifications");
        QTest::addColumn<bool>("tray");
        QTest::newRow("notifications off") << false << true;
        QTest::newRow("no tray") << true << false;
    }
    void handlers_refresh_without_balloon()
    {
        QFETCH(bool, notifications);
        QFETCH(bool, tray);
        ShellFixture fixture;
        fixture.set("notifications_enabled", notifications ? QStringLiteral("true") : QStringLiteral("false"));
        if (!tray)
            fixture.log->failures.insert(QStringLiteral("create tray"));
        fixture.start();
        fixture.log->calls.clear();
        fixture.views().log->calls.clear();
        Q_EMIT fixture.services.monitor->day_changed(QStringLiteral("2025-01-02"));
        Q_EMIT fixture.views().focus->focus_completed(FocusHistoryEntry {});
        QCOMPARE(fixture.views().log->count(QStringLiteral("settings_view refresh")), 2);
        QVERIFY(fixture.log->calls.isEmpty());
    }

    void failing_refresh_ends_handler_before_balloon()
    {
        ShellFixture fixture;
        fixture.start();
        fixture.services.tray->balloons.clear();
        fixture.views().log->failures.insert(QStringLiteral("analytics_view refresh"));
        DiagCapture diag;
        Q_EMIT fixture.services.monitor->day_changed(QStringLiteral("2025-01-02"));
        Q_EMIT fixture.views().focus->focus_completed(FocusHistoryEntry {});
        QVERIFY(fixture.services.tray->balloons.isEmpty());
        QCOMPARE(diag.lines(),
            QStringList({ "Error handling day change: scripted failure: analytics_view refresh",
                "Error handling completed focus session: scripted failure: analytics_view refresh" }));
    }

    void completed_focus_session_refreshes_then_announces()
    {
        ShellFixture fixture;
        fixture.start();
        fixture.views().log->calls.clear();
        fixture.services.tray->balloons.clear();
        FocusHistoryEntry entry;
        entry.goal = QStringLiteral("Write");
        Q_EMIT fixture.views().focus->focus_completed(entry);
        QCOMPARE(fixture.views().log->calls.size(), 5);
        const auto balloons = fixture.balloons(QStringLiteral("Focus Session Complete"));
        QCOMPARE(balloons.size(), 1);
        QCOMPARE(balloons[0].text, QStringLiteral("Your focus session was saved and the dashboard has been updated."));
        QCOMPARE(balloons[0].icon, QSystemTrayIcon::Information);
        QCOMPARE(balloons[0].milliseconds, 3000);
    }
};

class TestHostSlots : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void slots_run_on_the_ui_thread_when_invoked_by_name()
    {
        ShellFixture fixture;
        NorvellixApp &app = fixture.start(true);
        fixture.services.tray->balloons.clear();
        QList<bool> invoked;
        std::unique_ptr<QThread> worker(QThread::create([&app, &invoked] {
            QObject *host = &app;
            invoked << QMetaObject::invokeMethod(
                host, "open_tab", Qt::QueuedConnection, Q_ARG(QString, QStringLiteral("app_lock")));
            invoked << QMetaObject::invokeMethod(host, "start_focus_session", Qt::QueuedConnection, Q_ARG(int, 45));
            invoked << QMetaObject::invokeMethod(host, "assistant_show_message", Qt::QueuedConnection,
                Q_ARG(QString, QStringLiteral("Hydrate")), Q_ARG(QString, QStringLiteral("Drink water")),
                Q_ARG(int, 1500));
            invoked << QMetaObject::invokeMethod(host, "assistant_schedule_message", Qt::QueuedConnection,
                Q_ARG(int, 0), Q_ARG(QString, QStringLiteral("Break")), Q_ARG(QString, QStringLiteral("Stand up")));
        }));
        worker->start();
        QVERIFY(worker->wait(5000));
        QCOMPARE(invoked, QList<bool>({ true, true, true, true }));
        QVERIFY(!app.isVisible()); // nothing ran on the worker
        QTRY_COMPARE(fixture.services.tray->balloons.size(), 2);

        FakeFocusView *focus = fixture.views().focus;
        QCOMPARE(focus->start_count, 1);
        QCOMPARE(focus->start_thread, QThread::currentThread());
        QCOMPARE(focus->mode_combo()->currentIndex(), 1);
        QCOMPARE(app.main_window->tabs->currentWidget(), focus);
        QVERIFY(app.isVisible());
        const auto &balloons = fixture.services.tray->balloons;
        QCOMPARE(balloons[0].title, QStringLiteral("Hydrate"));
        QCOMPARE(balloons[0].text, QStringLiteral("Drink water"));
        QCOMPARE(balloons[0].icon, QSystemTrayIcon::Information);
        QCOMPARE(balloons[0].milliseconds, 1500);
        QCOMPARE(balloons[1].title, QStringLiteral("Break"));
        QCOMPARE(balloons[1].milliseconds, 3000);
        QTRY_VERIFY(app._assistant_timers.isEmpty());
    }

    void open_tab_takes_the_exact_keys_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<int>("expected"); // -1: nothing changes
        QTest::newRow("dashboard") << "dashboard" << 0;
        QTest::newRow("analytics") << "analytics" << 1;
        QTest::newRow("focus") << "focus" << 2;
        QTest::newRow("app_lock") << "app_lock" << 3;
        QTest::newRow("settings") << "settings" << 4;
        QTest::newRow("unknown") << "reports" << -1;
        QTest::newRow("title case") << "Dashboard" << -1;
        QTest::newRow("field name") << "dashboard_view" << -1;
        QTest::newRow("object name") << "main-window" << -1;
        QTest::newRow("empty") << "" << -1;
    }
    void open_tab_takes_the_exact_keys()
    {
        QFETCH(QString, key);
        QFETCH(int, expected);
        ShellFixture fixture;
        NorvellixApp &app = fixture.start(true);
        app.main_window->tabs->setCurrentIndex(1);
        app.open_tab(key);
        QCOMPARE(app.main_window->tabs->currentIndex(), expected < 0 ? 1 : expected);
        QCOMPARE(app.isVisible(), expected >= 0);
    }

    void start_focus_session_picks_a_mode_data()
    {
        QTest::addColumn<int>("minutes");
        QTest::addColumn<int>("selected_before");
        QTest::addColumn<int>("selected_after");
        QTest::addColumn<int>("mode_switches");
        QTest::newRow("25") << 25 << 2 << 0 << 1;
        QTest::newRow("45") << 45 << 0 << 1 << 1;
        QTest::newRow("60") << 60 << 0 << 2 << 1;
        QTest::newRow("already selected") << 45 << 1 << 1 << 0;
        QTest::newRow("15 is never the break") << 15 << 1 << 1 << 0;
        QTest::newRow("30 matches nothing") << 30 << 2 << 2 << 0;
        QTest::newRow("huge") << INT_MAX << 0 << 0 << 0;
        QTest::newRow("negative") << -25 << 1 << 1 << 0;
    }
    void start_focus_session_picks_a_mode()
    {
        QFETCH(int, minutes);
        QFETCH(int, selected_before);
        QFETCH(int, selected_after);
        QFETCH(int, mode_switches);
        ShellFixture fixture;
        NorvellixApp &app = fixture.start(true);
        FakeFocusView *focus = fixture.views().focus;
        focus->mode_combo()->setCurrentIndex(selected_before);
        focus->mode_switches = 0;
        app.start_focus_session(minutes);
        QCOMPARE(focus->mode_combo()->currentIndex(), selected_after);
        QCOMPARE(focus->mode_switches, mode_switches);
        QCOMPARE(focus->started_modes, QList<int> { selected_after });
        QCOMPARE(app.main_window->tabs->currentWidget(), focus);
        QVERIFY(app.isVisible());
    }

    void start_focus_session_defaults_to_the_sprint()
    {
        ShellFixture fixture;
        NorvellixApp &app = fixture.start(true);
        fixture.views().focus->mode_combo()->setCurrentIndex(2);
        QVERIFY(QMetaObject::invokeMethod(&app, "start_focus_session"));
        QCOMPARE(fixture.views().focus->mode_combo()->currentIndex(), 0);
    }

    void scheduled_message_line_and_timer_data()
    {
        QTest::addColumn<int>("delay");
        QTest::addColumn<int>("interval");
        QTest::addColumn<QString>("line");
        QTest::newRow("negative") << -5000 << 0 << "Assistant timer scheduled in 0s for: Stretch";
        QTest::newRow("just under two seconds") << 1999 << 1999 << "Assistant timer scheduled in 1s for: Stretch";
        QTest::newRow("a minute") << 60000 << 60000 << "Assistant timer scheduled in 60s for: Stretch";
    }
    void scheduled_message_line_and_timer()
    {
        QFETCH(int, delay);
        QFETCH(int, interval);
        QFETCH(QString, line);
        ShellFixture fixture;
        NorvellixApp &app = fixture.start();
        DiagCapture diag;
        app.assistant_schedule_message(delay, QStringLiteral("Stretch"), QStringLiteral("Time to move"));
        QCOMPARE(diag.lines(), QStringList { line });
        QCOMPARE(app._assistant_timers.size(), 1);
        QTimer *timer = app._assistant_timers.first();
        QCOMPARE(timer->parent(), &app);
        QVERIFY(timer->isSingleShot());
        QVERIFY(timer->isActive());
        QCOMPARE(timer->interval(), interval);
    }

    void scheduled_messages_fire_and_remove_only_their_timer()
    {
        ShellFixture fixture;
        NorvellixApp &app = fixture.start();
        fixture.services.tray->balloons.clear();
        app.assistant_schedule_message(-5000, QStringLiteral("First"), QStringLiteral("one"));
        app.assistant_schedule_message(60000, QStringLiteral("Second"), QStringLiteral("two"));
        QPointer<QTimer> second = app._assistant_timers.at(1);
        QTRY_COMPARE(fixture.services.tray->balloons.size(), 1);
        QCOMPARE(app._assistant_timers, QList<QTimer *> { second.data() });
        const auto balloon = fixture.services.tray->balloons.first();
        QCOMPARE(balloon.title, QStringLiteral("First"));
        QCOMPARE(balloon.text, QStringLiteral("one"));
        QCOMPARE(balloon.milliseconds, 3000);

        // A rebuild leaves pending messages alone.
        app.change_theme(QStringLiteral("light"));
        second->setInterval(0);
        second->start();
        QTRY_COMPARE(fixture.services.tray->balloons.size(), 2);
        QCOMPARE(fixture.services.tray->balloons.last().title, QStringLiteral("Second"));
        QVERIFY(app._assistant_timers.isEmpty());
        QTRY_VERIFY(second.isNull());
    }

    void messages_without_tray_are_dropped()
    {
        ShellFixture fixture;
        fixture.log->failures.insert(QStringLiteral("create tray"));
        NorvellixApp &app = fixture.start();
        app.assistant_show_message(QStringLiteral("T"), QStringLiteral("M"));
        app.assistant_schedule_message(0, QStringLiteral("T"), QStringLiteral("M"));
        QTRY_VERIFY(app._assistant_timers.isEmpty());
    }

    void assistant_messages_ignore_the_notifications_setting()
    {
        ShellFixture fixture;
        fixture.set("notifications_enabled", QStringLiteral("false"));
        NorvellixApp &app = fixture.start();
        app.assistant_show_message(QStringLiteral("T"), QStringLiteral("<b>M</b>"));
        QCOMPARE(fixture.services.tray->balloons.size(), 1);
        QCOMPARE(fixture.services.tray->balloons[0].text, QStringLiteral("<b>M</b>"));
        QCOMPARE(fixture.services.tray->balloons[0].milliseconds, 3000);
    }
};

class TestWindowClose : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void toggle_hides_and_shows()
    {
        ShellFixture fixture;
        NorvellixApp &app = fixture.start();
        QVERIFY(app.isVisible());
        app.toggle_main_window();
        QVERIFY(!app.isVisible());
        app.toggle_main_window();
        QVERIFY(app.isVisible());
        // A minimised window is brought back, not hidden.
        app.showMinimized();
        QVERIFY(app.isVisible());
        QVERIFY(!app.main_window_visible());
        app.toggle_main_window();
        QVERIFY(app.isVisible());
        QVERIFY(!app.isMinimized());
        QVERIFY(app.main_window_visible());
        QVERIFY(fixture.log->calls.count(QStringLiteral("quit")) == 0);
    }

    // The window manager forgets a hidden window's maximised state; the window is shown as it was
    // hidden all the same.
    void a_window_hidden_as_it_was_is_shown_so_data()
    {
        QTest::addColumn<bool>("maximized");
        QTest::addColumn<bool>("minimized");
        QTest::newRow("maximised") << true << false;
        QTest::newRow("normal") << false << false;
        QTest::newRow("maximised, then minimised") << true << true;
    }
    void a_window_hidden_as_it_was_is_shown_so()
    {
        QFETCH(bool, maximized);
        QFETCH(bool, minimized);
        ShellFixture fixture;
        NorvellixApp &app = fixture.start();
        QVERIFY(app.isMaximized());
        if (!maximized)
            app.showNormal();
        if (minimized)
            app.showMinimized();
        app.hide_to_tray();
        QVERIFY(!app.isVisible());
        app.setWindowState(Qt::WindowNoState);
        app.show_main_window();
        QVERIFY(app.isVisible());
        QVERIFY(!app.isMinimized());
        QCOMPARE(app.isMaximized(), maximized);
    }

    void close_asks_or_quits_data()
    {
        QTest::addColumn<QString>("setting"); // "absent" for no row
        QTest::addColumn<bool>("visible");
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("asked");
        QTest::addColumn<bool>("visible_after");
        QTest::addColumn<bool>("quit");

        const int yes = QMessageBox::Yes;
        const int cancel = QMessageBox::Cancel;
        QTest::newRow("true, yes") << "true" << true << yes << true << false << false;
        QTest::newRow("true, cancel") << "true" << true << cancel << true << true << false;
        QTest::newRow("TRUE, yes") << "TRUE" << true << yes << true << false << false;
        QTest::newRow("absent, yes") << "absent" << true << yes << true << false << false;
        QTest::newRow("false") << "false" << true << yes << false << true << true;
        QTest::newRow("padded true") << " true" << true << yes << false << true << true;
        QTest::newRow("yes text") << "yes" << true << yes << false << true << true;
        QTest::newRow("hidden, true") << "true" << false << yes << false << false << true;
        QTest::newRow("hidden, false") << "false" << false << yes << false << false << true;
    }
    void close_asks_or_quits()
    {
        QFETCH(QString, setting);
        QFETCH(bool, visible);
        QFETCH(int, answer);
        QFETCH(bool, asked);
        QFETCH(bool, visible_after);
        QFETCH(bool, quit);
        ShellFixture fixture;
        if (setting == QLatin1String("absent"))
            fixture.unset("minimize_to_tray_on_close");
        else
            fixture.set("minimize_to_tray_on_close", setting);
        NorvellixApp &app = fixture.start(!visible);
        fixture.dialogs.answers.push_back(static_cast<QMessageBox::StandardButton>(answer));
        fixture.log->calls.clear();

        QCloseEvent event;
        QCoreApplication::sendEvent(&app, &event);

        QCOMPARE(fixture.dialogs.shown.size(), asked ? 1 : 0);
        if (asked) {
            const MessageBoxRequest &box = fixture.dialogs.shown.first();
            QCOMPARE(box.icon, QMessageBox::Question);
            QCOMPARE(box.parent, &app);
            QCOMPARE(box.title, QStringLiteral("Norvellix"));
            QCOMPARE(box.text,
                QStringLiteral("Norvellix will continue running in the background.\n\n"
                               "To quit completely, choose \"Quit Norvellix\" here or in the system tray.\n\n"
                               "Minimize to tray instead?"));
            QCOMPARE(box.buttons, QMessageBox::Yes | QMessageBox::Close | QMessageBox::Cancel);
            QCOMPARE(box.default_button, QMessageBox::Yes);
            const QList<std::pair<QMessageBox::StandardButton, QString>> labels {
                { QMessageBox::Yes, QStringLiteral("Minimize to Tray") },
                { QMessageBox::Close, QStringLiteral("Quit Norvellix") } };
            QCOMPARE(box.button_texts, labels);
        }
        QCOMPARE(app.isVisible(), visible_after);
        QCOMPARE(fixture.log->count(QStringLiteral("quit")), quit ? 1 : 0);
        QCOMPARE(fixture.log->count(QStringLiteral("monitor stop")), quit ? 1 : 0);
        QCOMPARE(event.isAccepted(), quit);
    }

    // The close question's "Quit Norvellix" quits, asking first while a focus session is open.
    void close_question_offers_quit_data()
    {
        QTest::addColumn<bool>("focus_open");
        QTest::addColumn<int>("second_answer");
        QTest::addColumn<int>("boxes");
        QTest::addColumn<bool>("quit");
        const int yes = QMessageBox::Yes;
        const int cancel = QMessageBox::Cancel;
        QTest::newRow("no session") << false << yes << 1 << true;
        QTest::newRow("session, quit anyway") << true << yes << 2 << true;
        QTest::newRow("session, keep it") << true << cancel << 2 << false;
    }
    void close_question_offers_quit()
    {
        QFETCH(bool, focus_open);
        QFETCH(int, second_answer);
        QFETCH(int, boxes);
        QFETCH(bool, quit);
        ShellFixture fixture;
        fixture.set("minimize_to_tray_on_close", QStringLiteral("true"));
        NorvellixApp &app = fixture.start();
        fixture.views().focus->open_session = focus_open;
        fixture.dialogs.answers
            = { QMessageBox::Close, static_cast<QMessageBox::StandardButton>(second_answer) };
        fixture.log->calls.clear();

        QCloseEvent event;
        QCoreApplication::sendEvent(&app, &event);

        QCOMPARE(fixture.dialogs.shown.size(), boxes);
        if (boxes == 2)
            QVERIFY(fixture.dialogs.shown.at(1).text.startsWith(QStringLiteral("A focus session is running.")));
        QCOMPARE(fixture.log->count(QStringLiteral("quit")), quit ? 1 : 0);
        QCOMPARE(fixture.log->count(QStringLiteral("monitor stop")), quit ? 1 : 0);
        QCOMPARE(event.isAccepted(), quit);
        QVERIFY(app.isVisible());
    }

    void close_without_a_tray_quits_data()
    {
        QTest::addColumn<QString>("setting");
        QTest::addColumn<bool>("focus_open");
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("asked");
        QTest::addColumn<bool>("quit");
        const int yes = QMessageBox::Yes;
        const int cancel = QMessageBox::Cancel;
        QTest::newRow("tray choice on") << "true" << false << yes << false << true;
        QTest::newRow("tray choice off") << "false" << false << yes << false << true;
        QTest::newRow("focus session, yes") << "true" << true << yes << true << true;
        QTest::newRow("focus session, cancel") << "true" << true << cancel << true << false;
    }
    void close_without_a_tray_quits()
    {
        QFETCH(QString, setting);
        QFETCH(bool, focus_open);
        QFETCH(int, answer);
        QFETCH(bool, asked);
        QFETCH(bool, quit);
        ShellFixture fixture;
        fixture.set("minimize_to_tray_on_close", setting);
        NorvellixApp &app = fixture.start();
        fixture.services.tray->available = false;
        fixture.views().focus->open_session = focus_open;
        fixture.dialogs.answers.push_back(static_cast<QMessageBox::StandardButton>(answer));
        fixture.log->calls.clear();

        QCloseEvent event;
        QCoreApplication::sendEvent(&app, &event);

        QCOMPARE(fixture.dialogs.shown.size(), asked ? 1 : 0);
        if (asked) {
            const MessageBoxRequest &box = fixture.dialogs.shown.first();
            QCOMPARE(box.text,
                QStringLiteral("A focus session is running. Quitting Norvellix ends it.\n\nQuit Norvellix now?"));
            QCOMPARE(box.buttons, QMessageBox::Yes | QMessageBox::Cancel);
            QCOMPARE(box.default_button, QMessageBox::Cancel);
        }
        QCOMPARE(fixture.log->count(QStringLiteral("quit")), quit ? 1 : 0);
        QCOMPARE(fixture.log->count(QStringLiteral("monitor stop")), quit ? 1 : 0);
        QCOMPARE(event.isAccepted(), quit);
        if (!quit)
            QVERIFY(app.isVisible());
    }

    // Every close that would quit asks first while a focus session is open, once.
    void a_close_that_quits_asks_during_a_session_data()
    {
        QTest::addColumn<QString>("setting");
        QTest::addColumn<bool>("visible");
        QTest::addColumn<int>("answer");
        const int yes = QMessageBox::Yes;
        const int cancel = QMessageBox::Cancel;
        QTest::newRow("tray choice off, yes") << "false" << true << yes;
        QTest::newRow("tray choice off, cancel") << "false" << true << cancel;
        QTest::newRow("hidden, yes") << "true" << false << yes;
        QTest::newRow("hidden, cancel") << "true" << false << cancel;
    }
    void a_close_that_quits_asks_during_a_session()
    {
        QFETCH(QString, setting);
        QFETCH(bool, visible);
        QFETCH(int, answer);
        const bool quit = answer == QMessageBox::Yes;
        ShellFixture fixture;
        fixture.set("minimize_to_tray_on_close", setting);
        NorvellixApp &app = fixture.start(!visible);
        fixture.views().focus->open_session = true;
        fixture.dialogs.answers.push_back(static_cast<QMessageBox::StandardButton>(answer));
        fixture.log->calls.clear();

        QCloseEvent event;
        QCoreApplication::sendEvent(&app, &event);

        QCOMPARE(fixture.dialogs.shown.size(), 1);
        QVERIFY(fixture.dialogs.shown.first().text.startsWith(QStringLiteral("A focus session is running.")));
        QCOMPARE(fixture.log->count(QStringLiteral("quit")), quit ? 1 : 0);
        QCOMPARE(fixture.log->count(QStringLiteral("monitor stop")), quit ? 1 : 0);
        QCOMPARE(event.isAccepted(), quit);
        QCOMPARE(app.isVisible(), visible);
    }

    void a_hidden_window_comes_back_when_the_tray_goes_data()
    {
        QTest::addColumn<bool>("start_hidden");
        QTest::newRow("hidden to the tray") << false;
        QTest::newRow("started minimized") << true;
    }
    void a_hidden_window_comes_back_when_the_tray_goes()
    {
        QFETCH(bool, start_hidden);
        ShellFixture fixture;
        NorvellixApp &app = fixture.start(start_hidden);
        if (!start_hidden)
            app.hide_to_tray();
        QVERIFY(!app.isVisible());
        QVERIFY(app.tray_watch_timer && app.tray_watch_timer->isActive());
        app.check_tray_presence();
        QVERIFY(!app.isVisible());

        fixture.services.tray->available = false;
        app.tray_watch_timer->start(10);
        QTRY_VERIFY(app.isVisible());
        QVERIFY(!app.tray_watch_timer->isActive());
        QCOMPARE(fixture.log->count(QStringLiteral("quit")), 0);
    }

    // A hidden start on a desktop without a tray (GNOME, a bare window manager) shows the window
    // once the tray has had its checks to appear, without taking the focus: nothing else could
    // bring it up there. A panel that comes within the wait keeps it hidden, and brings it back
    // when it goes again.
    void a_minimized_start_without_a_tray_shows_the_window_after_a_wait()
    {
        ShellFixture fixture;
        fixture.services.trays_available = false;
        NorvellixApp &app = fixture.start(true);
        QVERIFY(app.tray_watch_timer && app.tray_watch_timer->isActive());
        app.tray_watch_timer->stop();
        DiagCapture diag;
        for (int check = 1; check < app.tray_wait_checks; ++check)
            app.check_tray_presence();
        QVERIFY(!app.isVisible());
        app.check_tray_presence();
        QVERIFY(app.isVisible());
        QVERIFY(app.windowState() & Qt::WindowMaximized);
        QVERIFY(!app.testAttribute(Qt::WA_ShowWithoutActivating));
        QVERIFY(!app.tray_watch_timer->isActive());
        QVERIFY(diag.contains(QStringLiteral("No system tray: showing the window")));
        QCOMPARE(fixture.log->count(QStringLiteral("quit")), 0);

        // Hidden again while no tray is there: it comes back after the same wait.
        app.hide();
        QVERIFY(app.tray_watch_timer->isActive());
        app.tray_watch_timer->stop();
        for (int check = 1; check < app.tray_wait_checks; ++check)
            app.check_tray_presence();
        QVERIFY(!app.isVisible());
        app.check_tray_presence();
        QVERIFY(app.isVisible());
    }

    void a_tray_that_comes_late_keeps_a_minimized_start_hidden()
    {
        ShellFixture fixture;
        fixture.services.trays_available = false;
        NorvellixApp &app = fixture.start(true);
        app.tray_watch_timer->stop();
        DiagCapture diag;
        // The panel comes up within the wait: the window stays hidden; when it goes, the window
        // shows.
        fixture.services.tray->available = true;
        for (int check = 0; check < 3 * app.tray_wait_checks; ++check)
            app.check_tray_presence();
        QVERIFY(!app.isVisible());
        fixture.services.tray->available = false;
        app.check_tray_presence();
        QVERIFY(app.isVisible());
        QVERIFY(diag.contains(QStringLiteral("System tray is gone: showing the window again")));
        QVERIFY(!diag.contains(QStringLiteral("No system tray: showing the window")));
        QVERIFY(app.windowState() & Qt::WindowMaximized);
    }

    void tray_choices_are_offered_only_with_a_tray()
    {
        ShellFixture fixture;
        NorvellixApp &app = fixture.start();
        QCOMPARE(fixture.views().settings->tray_available, std::optional<bool>(true));

        fixture.services.tray->available = false;
        app.hide_to_tray();
        app.show_main_window();
        QCOMPARE(fixture.views().settings->tray_available, std::optional<bool>(false));
        // A rebuilt window is told as well.
        app.change_theme(QStringLiteral("light"));
        QCOMPARE(fixture.views().settings->tray_available, std::optional<bool>(false));
    }
};

NORVELLIX_TEST_CLASS(TestShellTheme)
NORVELLIX_TEST_CLASS(TestShellRebuild)
NORVELLIX_TEST_CLASS(TestShellHookUp)
NORVELLIX_TEST_CLASS(TestHostSlots)
NORVELLIX_TEST_CLASS(TestWindowClose)

#include "test_shell_window.moc"
