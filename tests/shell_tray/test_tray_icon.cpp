#include "app/main_window.h"
#include "core/instance_manager.h"
#include "app/tray_icon.h"
#include "platform/notification_markup.h"
#include "shell_tray_fixture.h"
#include "support/diag_capture.h"
#include "support/test_main.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QMenu>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>

using namespace norvellix;
using namespace norvellix::test;

Q_DECLARE_METATYPE(QSystemTrayIcon::ActivationReason)

namespace {

// Runs a timer's slot now, as its expiry would.
void fire(QTimer &timer)
{
    QVERIFY(QMetaObject::invokeMethod(&timer, "timeout", Qt::DirectConnection));
}

FakeProcessInfo::Process instance_process(const QStringList &command_line)
{
    FakeProcessInfo::Process process;
    process.command_line = command_line;
    return process;
}

QColor icon_color(const QIcon &icon)
{
    return icon.pixmap(16, 16).toImage().pixelColor(8, 8);
}

void write_file(const QString &path, const QByteArray &content)
{
    QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(content);
}

void write_image(const QString &path, const QColor &color, const char *format)
{
    QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
    QImage image(32, 32, QImage::Format_ARGB32);
    image.fill(color);
    QVERIFY(image.save(path, format));
}

QStringList menu_texts(const QMenu &menu)
{
    QStringList texts;
    for (const QAction *action : menu.actions())
        texts.append(action->isSeparator() ? QStringLiteral("-") : action->text());
    return texts;
}

// Usage rows of today (the fixture's clock reads 2025-01-01 12:00) worth `seconds` over `apps`
// applications.
// `apps` applications with `seconds` between them, and idle time, which is no application.
void store_usage(DbFixture &db, qint64 seconds, int apps)
{
    for (int index = 0; index < apps; ++index) {
        const qint64 share = index == 0 ? seconds - (apps - 1) : 1;
        db.insert_usage(
            QStringLiteral("2025-01-01 09:00:00.000000"), QStringLiteral("Tool %1").arg(index), QString(), share);
    }
    db.insert_usage(
        QStringLiteral("2025-01-01 12:00:00.000000"), QStringLiteral("Idle"), QStringLiteral("System Idle"), 600, true);
}

// A guard whose lock writes always fail, as with a read-only lock file.
class StuckInstanceManager final : public InstanceManager {
public:
    using InstanceManager::InstanceManager;
    bool create_lock() override
    {
        pid = 4000;
        return false;
    }
};

} // namespace

class TestTrayIcon : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void icon_comes_from_the_first_usable_file_data()
    {
        QTest::addColumn<QString>("ico"); // "", "broken" or a colour
        QTest::addColumn<QString>("png");
        QTest::addColumn<QString>("expected");
        QTest::newRow("neither file") << ""
                                      << ""
                                      << "#4f8bff";
        QTest::newRow("broken ico, good png") << "broken"
                                              << "#00ff00"
                                              << "#00ff00";
        QTest::newRow("both good") << "#ff0000"
                                   << "#00ff00"
                                   << "#ff0000";
        QTest::newRow("only png") << ""
                                  << "#00ff00"
                                  << "#00ff00";
        QTest::newRow("both broken") << "broken"
                                     << "broken"
                                     << "#4f8bff";
    }
    void icon_comes_from_the_first_usable_file()
    {
        QFETCH(QString, ico);
        QFETCH(QString, png);
        QFETCH(QString, expected);
        QTemporaryDir resources;
        for (const auto &[name, image_spec, format] : { std::tuple { QStringLiteral("norvellix.ico"), ico, "ICO" },
                 std::tuple { QStringLiteral("norvellix.png"), png, "PNG" } }) {
            const QString path = resources.filePath(QStringLiteral("logo/") + name);
            if (image_spec == QLatin1String("broken"))
                write_file(path, "not an image");
            else if (!image_spec.isEmpty())
                write_image(path, QColor(image_spec), format);
        }
        const QIcon icon = NorvellixTrayIcon::load_icon(resources.path(), QStringLiteral("#4F8BFF"));
        QCOMPARE(icon_color(icon), QColor(expected));
        if (expected == QLatin1String("#4f8bff"))
            QCOMPARE(icon.availableSizes(), (QList<QSize> { QSize(16, 16) }));
    }

    void drawn_icon_takes_the_theme_of_the_start()
    {
        ShellTrayFixture fixture;
        fixture.set("theme", QStringLiteral("light"));
        fixture.start();
        QCOMPARE(icon_color(fixture.tray().icon()), QColor(QStringLiteral("#2563EB")));
        fixture.app->change_theme(QStringLiteral("dark"));
        QCOMPARE(icon_color(fixture.tray().icon()), QColor(QStringLiteral("#2563EB")));
    }

    void built_with_menu_tooltip_and_idle_timers()
    {
        ShellTrayFixture fixture;
        DiagCapture diag;
        fixture.start();
        RecordingTrayIcon &tray = fixture.tray();
        QVERIFY(tray.isVisible());
        QCOMPARE(tray.toolTip(), QStringLiteral("Norvellix - Monitoring your digital wellbeing"));
        QCOMPARE(tray.contextMenu(), tray.menu.get());
        QCOMPARE(menu_texts(*tray.menu),
            (QStringList { "Show Dashboard", "Open Dashboard", "Open Analytics", "Open Focus",
                "Start 25m Focus Session", "-", "Pause Monitoring", "Today's Stats", "Instance Status", "-",
                "Restart Monitoring", "-", "Quit Norvellix" }));
        for (const QAction *action : tray.menu->actions()) {
            QVERIFY(action->isEnabled());
            QVERIFY(!action->isCheckable());
            QVERIFY(action->icon().isNull());
            QVERIFY(action->shortcut().isEmpty());
        }
        QVERIFY(!tray.menu->defaultAction());
        QCOMPARE(tray.update_timer->interval(), 30000);
        QCOMPARE(tray.safety_timer->interval(), 60000);
        QVERIFY(tray.update_timer->isActive() && !tray.update_timer->isSingleShot());
        QVERIFY(tray.safety_timer->isActive() && !tray.safety_timer->isSingleShot());
        QCOMPARE(tray.instance_quit_delay_ms, 3000);
        // Neither ran at once: the lock was never checked and the tooltip is the first one.
        QVERIFY(!diag.contains(QStringLiteral("Lock file")));
        QCoreApplication::processEvents();
        QCOMPARE(tray.toolTip(), QStringLiteral("Norvellix - Monitoring your digital wellbeing"));
    }

    void labels_follow_window_and_monitor_data()
    {
        QTest::addColumn<bool>("visible");
        QTest::addColumn<QString>("status"); // "" : no monitor
        QTest::addColumn<QString>("show_text");
        QTest::addColumn<QString>("pause_text");
        for (const bool visible : { true, false }) {
            const QString show = visible ? QStringLiteral("Hide Window") : QStringLiteral("Show Dashboard");
            for (const QString status : { "paused", "running", "stopped", "" }) {
                const QString name = (visible ? QStringLiteral("visible, ") : QStringLiteral("hidden, "))
                    + (status.isEmpty() ? QStringLiteral("no monitor") : status);
                QTest::newRow(qPrintable(name))
                    << visible << status << show
                    << (status == QLatin1String("paused") ? "Resume Monitoring" : "Pause Monitoring");
            }
        }
    }
    void labels_follow_window_and_monitor()
    {
        QFETCH(bool, visible);
        QFETCH(QString, status);
        QFETCH(QString, show_text);
        QFETCH(QString, pause_text);
        ShellTrayFixture fixture;
        if (status.isEmpty())
            fixture.log->failures.insert(QStringLiteral("create monitor"));
        fixture.start(!visible);
        if (!status.isEmpty())
            fixture.services.monitor->status = status;
        else
            QVERIFY(!fixture.app->activity_monitor);
        RecordingTrayIcon &tray = fixture.tray();
        QCOMPARE(tray.show_action->text(), QStringLiteral("Show Dashboard"));
        QCOMPARE(tray.pause_action->text(), QStringLiteral("Pause Monitoring"));
        Q_EMIT tray.menu->aboutToShow();
        QCOMPARE(tray.show_action->text(), show_text);
        QCOMPARE(tray.pause_action->text(), pause_text);
    }

    // A minimised window is out of view: the menu offers to show it, and its entry does.
    void a_minimised_window_is_offered_to_be_shown()
    {
        ShellTrayFixture fixture;
        NorvellixApp &app = fixture.start();
        RecordingTrayIcon &tray = fixture.tray();
        app.showMinimized();
        QVERIFY(app.isMinimized());
        Q_EMIT tray.menu->aboutToShow();
        QCOMPARE(tray.show_action->text(), QStringLiteral("Show Dashboard"));
        tray.show_action->trigger();
        QVERIFY(app.isVisible());
        QVERIFY(!app.isMinimized());
        QCOMPARE(tray.show_action->text(), QStringLiteral("Hide Window"));
    }

    void only_a_double_click_toggles_the_window_data()
    {
        QTest::addColumn<QSystemTrayIcon::ActivationReason>("reason");
        QTest::addColumn<bool>("toggles");
        QTest::newRow("double click") << QSystemTrayIcon::DoubleClick << true;
        QTest::newRow("single click") << QSystemTrayIcon::Trigger << false;
        QTest::newRow("middle click") << QSystemTrayIcon::MiddleClick << false;
        QTest::newRow("context") << QSystemTrayIcon::Context << false;
        QTest::newRow("unknown") << QSystemTrayIcon::Unknown << false;
    }
    void only_a_double_click_toggles_the_window()
    {
        QFETCH(QSystemTrayIcon::ActivationReason, reason);
        QFETCH(bool, toggles);
        ShellTrayFixture fixture;
        NorvellixApp &app = fixture.start();
        QVERIFY(app.isVisible());
        Q_EMIT fixture.tray().activated(reason);
        QCOMPARE(app.isVisible(), !toggles);
        Q_EMIT fixture.tray().activated(reason);
        QVERIFY(app.isVisible());
        QCOMPARE(fixture.tray().show_action->text(),
            toggles ? QStringLiteral("Hide Window") : QStringLiteral("Show Dashboard"));
    }

    void entries_forward_to_the_application()
    {
        ShellTrayFixture fixture;
        NorvellixApp &app = fixture.start(true);
        RecordingTrayIcon &tray = fixture.tray();
        FakeViewFactory &views = fixture.services.views;

        tray.analytics_action->trigger();
        QVERIFY(app.isVisible());
        QCOMPARE(app.main_window->tabs->currentIndex(), 1);
        QCOMPARE(tray.show_action->text(), QStringLiteral("Hide Window"));
        tray.dashboard_action->trigger();
        QCOMPARE(app.main_window->tabs->currentIndex(), 0);
        tray.focus_action->trigger();
        QCOMPARE(app.main_window->tabs->currentIndex(), 2);

        views.focus->mode_combo()->setCurrentIndex(2);
        tray.start_focus_action->trigger();
        QCOMPARE(views.focus->start_count, 1);
        QCOMPARE(views.focus->mode_combo()->currentIndex(), 0); // 25 minutes

        fixture.log->calls.clear();
        tray.pause_action->trigger();
        QCOMPARE(tray.pause_action->text(), QStringLiteral("Resume Monitoring"));
        tray.pause_action->trigger();
        QCOMPARE(tray.pause_action->text(), QStringLiteral("Pause Monitoring"));
        QCOMPARE(
            fixture.log->calls.filter(QStringLiteral("monitor ")), (QStringList { "monitor pause", "monitor resume" }));

        tray.show_action->trigger();
        QVERIFY(!app.isVisible());
        QCOMPARE(tray.show_action->text(), QStringLiteral("Show Dashboard"));

        // The session started above is open: the quit asks first.
        fixture.log->calls.clear();
        fixture.dialogs.answers = { QMessageBox::Yes };
        tray.quit_action->trigger();
        QCOMPARE(fixture.dialogs.shown.size(), 1);
        QVERIFY(fixture.dialogs.shown.first().text.startsWith(QStringLiteral("A focus session is running.")));
        QCOMPARE(fixture.log->calls.filter(QStringLiteral("monitor stop")).size(), 1);
        QCOMPARE(fixture.log->calls.last(), QStringLiteral("quit"));
        QVERIFY(app.quit_requested());
    }

    // A pause, resume or restart shows in the tooltip, the menu and on the dashboard at once,
    // not at the tooltip's next refresh; so does a pause from another thread (the assistant's).
    void monitor_state_shows_at_once_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("state");
        QTest::addColumn<QString>("menu");
        QTest::newRow("pause from the tray") << "pause"
                                             << "paused"
                                             << "Resume Monitoring";
        QTest::newRow("resume from the tray") << "resume"
                                              << "running"
                                              << "Pause Monitoring";
        QTest::newRow("restart from the tray") << "restart"
                                               << "running"
                                               << "Pause Monitoring";
        QTest::newRow("pause from another thread") << "thread"
                                                   << "paused"
                                                   << "Resume Monitoring";
    }
    void monitor_state_shows_at_once()
    {
        QFETCH(QString, how);
        QFETCH(QString, state);
        QFETCH(QString, menu);
        ShellTrayFixture fixture;
        fixture.set("notifications_enabled", QStringLiteral("false"));
        NorvellixApp &app = fixture.start();
        RecordingTrayIcon &tray = fixture.tray();
        FakeActivityMonitor &monitor = *fixture.services.monitor;
        store_usage(fixture.db, 7500, 1);
        if (how != QLatin1String("pause") && how != QLatin1String("thread"))
            app.toggle_monitoring_paused();
        const QString tooltip = QStringLiteral("Norvellix - 2h 5m today (") + state + QLatin1Char(')');
        if (how == QLatin1String("thread")) {
            std::unique_ptr<QThread> thread(QThread::create([&monitor] { monitor.pause(); }));
            thread->start();
            QVERIFY(thread->wait(10000));
            QTRY_COMPARE(tray.toolTip(), tooltip);
        } else {
            (how == QLatin1String("restart") ? tray.restart_action : tray.pause_action)->trigger();
            QCOMPARE(tray.toolTip(), tooltip);
        }
        QCOMPARE(tray.pause_action->text(), menu);
        QCOMPARE(fixture.services.views.dashboard->monitoring_states.last(), state);
    }

    void failing_forward_skips_the_refresh()
    {
        ShellTrayFixture fixture;
        NorvellixApp &app = fixture.start();
        fixture.services.monitor->status = QStringLiteral("running");
        fixture.log->failures.insert(QStringLiteral("monitor pause"));
        DiagCapture diag;
        QVERIFY(app.isVisible());
        fixture.tray().pause_action->trigger();
        // The refresh would have said "Hide Window": it did not run after the failed call.
        QCOMPARE(fixture.tray().show_action->text(), QStringLiteral("Show Dashboard"));
        fixture.log->failures.clear();
        fixture.tray().pause_action->trigger();
        QCOMPARE(fixture.tray().show_action->text(), QStringLiteral("Hide Window"));
        QCOMPARE(fixture.tray().pause_action->text(), QStringLiteral("Resume Monitoring"));
    }

    void totals_in_balloon_and_tooltip_data()
    {
        QTest::addColumn<qint64>("seconds");
        QTest::addColumn<int>("apps");
        QTest::addColumn<QString>("status"); // "" : no monitor
        QTest::addColumn<QString>("stats");
        QTest::addColumn<QString>("tooltip");
        QTest::newRow("nothing stored") << qint64(0) << 0 << "running"
                                        << "Today's Usage: 0h 0m\nApps used: 0"
                                        << "Norvellix - 0h 0m today (running)";
        QTest::newRow("59 s") << qint64(59) << 1 << "running"
                              << "Today's Usage: 0h 0m\nApps used: 1"
                              << "Norvellix - 0h 0m today (running)";
        QTest::newRow("one hour") << qint64(3600) << 2 << "paused"
                                  << "Today's Usage: 1h 0m\nApps used: 2"
                                  << "Norvellix - 1h 0m today (paused)";
        QTest::newRow("3725 s, 7 apps") << qint64(3725) << 7 << "stopped"
                                        << "Today's Usage: 1h 2m\nApps used: 7"
                                        << "Norvellix - 1h 2m today (stopped)";
        QTest::newRow("7500 s, no monitor") << qint64(7500) << 3 << ""
                                            << "Today's Usage: 2h 5m\nApps used: 3"
                                            << "Norvellix - 2h 5m today (running)";
    }
    void totals_in_balloon_and_tooltip()
    {
        QFETCH(qint64, seconds);
        QFETCH(int, apps);
        QFETCH(QString, status);
        QFETCH(QString, stats);
        QFETCH(QString, tooltip);
        ShellTrayFixture fixture;
        fixture.set("notifications_enabled", QStringLiteral("false"));
        if (status.isEmpty())
            fixture.log->failures.insert(QStringLiteral("create monitor"));
        fixture.start();
        if (!status.isEmpty())
            fixture.services.monitor->status = status;
        store_usage(fixture.db, seconds, apps);

        fixture.tray().stats_action->trigger();
        const QList<RecordingTrayIcon::Balloon> shown = fixture.balloons(QStringLiteral("Norvellix Stats"));
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown.first().text, stats);
        QCOMPARE(shown.first().icon, QSystemTrayIcon::Information);
        QCOMPARE(shown.first().milliseconds, 3000);

        fire(*fixture.tray().update_timer);
        QCOMPARE(fixture.tray().toolTip(), tooltip);
    }

    void unreadable_database_gives_a_line_and_the_plain_tooltip()
    {
        ShellTrayFixture fixture;
        fixture.start();
        fixture.db.exec(QStringLiteral("ALTER TABLE app_usage RENAME TO app_usage_gone"));
        DiagCapture diag;
        fixture.tray().stats_action->trigger();
        QVERIFY(fixture.balloons(QStringLiteral("Norvellix Stats")).isEmpty());
        QCOMPARE(diag.lines().size(), 1);
        QVERIFY(diag.lines().first().startsWith(QStringLiteral("Error showing stats: ")));
        diag.clear();
        fire(*fixture.tray().update_timer);
        QCOMPARE(fixture.tray().toolTip(), QStringLiteral("Norvellix - Monitoring active"));
        QVERIFY(diag.lines().isEmpty());
    }

    void watchdog_keeps_the_lock_data()
    {
        QTest::addColumn<QString>("lock"); // "absent" or the file's content
        QTest::addColumn<bool>("stuck"); // the lock cannot be rewritten
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QString>("lock_after"); // "absent" or the content
        QTest::addColumn<bool>("quits");
        const QString recreating = QStringLiteral("Lock file missing or invalid, recreating...");
        QTest::newRow("ours") << "4000" << false << QStringList() << "4000" << false;
        QTest::newRow("absent") << "absent" << false << QStringList { recreating } << "4000" << false;
        QTest::newRow("unreadable") << "garbage" << false << QStringList { recreating } << "4000" << false;
        QTest::newRow("stale") << "777" << false << QStringList { recreating } << "4000" << false;
        QTest::newRow("other instance") << "5000" << false << QStringList { recreating } << "4000" << false;
        QTest::newRow("other instance, stuck")
            << "5000" << true
            << QStringList { recreating, QStringLiteral("MULTIPLE INSTANCES DETECTED! Lock PID: 5000, Our PID: 4000") }
            << "5000" << true;
        QTest::newRow("stale, stuck") << "777" << true << QStringList { recreating } << "absent" << false;
    }
    void watchdog_keeps_the_lock()
    {
        QFETCH(QString, lock);
        QFETCH(bool, stuck);
        QFETCH(QStringList, lines);
        QFETCH(QString, lock_after);
        QFETCH(bool, quits);
        ShellTrayFixture fixture;
        fixture.processes.add_process(
            5000, instance_process({ QStringLiteral("/opt/Norvellix/norvellix"), QStringLiteral("-m") }));
        StuckInstanceManager stuck_guard(fixture.processes);
        fixture.start();
        RecordingTrayIcon &tray = fixture.tray();
        if (stuck)
            tray.instance_manager = &stuck_guard;
        const QString lock_file = tray.instance_manager->lock_file;
        if (lock == QLatin1String("absent"))
            QFile::remove(lock_file);
        else
            write_file(lock_file, lock.toLatin1());
        tray.instance_quit_delay_ms = 50;
        fixture.log->calls.clear();
        DiagCapture diag;

        fire(*tray.safety_timer);

        QStringList seen = diag.lines();
        seen.removeAll(QStringLiteral("Instance lock created: PID 4000"));
        QCOMPARE(seen, lines);
        QFile file(lock_file);
        if (lock_after == QLatin1String("absent")) {
            QVERIFY(!file.exists());
        } else {
            QVERIFY(file.open(QIODevice::ReadOnly));
            QCOMPARE(QString::fromLatin1(file.readAll()), lock_after);
        }
        const QList<RecordingTrayIcon::Balloon> warned
            = fixture.balloons(QStringLiteral("Norvellix - Multiple Instances"));
        QCOMPARE(warned.size(), quits ? 1 : 0);
        if (quits) {
            QCOMPARE(
                warned.first().text, QStringLiteral("Another Norvellix instance detected. This instance will close."));
            QCOMPARE(warned.first().icon, QSystemTrayIcon::Warning);
            QCOMPARE(warned.first().milliseconds, 5000);
            QVERIFY(!fixture.log->calls.contains(QStringLiteral("quit")));
            QTRY_VERIFY(fixture.log->calls.contains(QStringLiteral("quit")));
            QVERIFY(fixture.log->calls.contains(QStringLiteral("monitor stop")));
        } else {
            QTest::qWait(100);
            QVERIFY(!fixture.log->calls.contains(QStringLiteral("quit")));
        }
    }

    void watchdog_with_a_read_only_lock_file()
    {
        ShellTrayFixture fixture;
        fixture.processes.add_process(5000, instance_process({ QStringLiteral("norvellix") }));
        fixture.start();
        const QString lock_file = fixture.guard.lock_file;
        write_file(lock_file, "5000");
        QVERIFY(
            QFile::setPermissions(lock_file, QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther));
        QFile probe(lock_file);
        if (probe.open(QIODevice::WriteOnly | QIODevice::Append)) {
            probe.close();
            QFile::setPermissions(lock_file, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
            QSKIP("this process may write a read-only file (root)");
        }
        fixture.tray().instance_quit_delay_ms = 50;
        fire(*fixture.tray().safety_timer);
        QCOMPARE(fixture.balloons(QStringLiteral("Norvellix - Multiple Instances")).size(), 1);
        QTRY_VERIFY(fixture.log->calls.contains(QStringLiteral("quit")));
        QFile::setPermissions(lock_file, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }

    void watchdog_without_a_guard_does_nothing()
    {
        ShellTrayFixture fixture;
        fixture.start(false, false);
        QVERIFY(!fixture.tray().instance_manager);
        QFile::remove(fixture.guard.lock_file);
        DiagCapture diag;
        fire(*fixture.tray().safety_timer);
        fixture.tray().instance_action->trigger();
        QVERIFY(diag.lines().isEmpty());
        QVERIFY(fixture.dialogs.shown.isEmpty());
        QVERIFY(!QFileInfo::exists(fixture.guard.lock_file));
    }

    void instance_status_reports_the_guard_data()
    {
        QTest::addColumn<QString>("lock");
        QTest::addColumn<QString>("status");
        QTest::addColumn<bool>("lock_kept");
        QTest::newRow("normal") << "4000"
                                << "Single instance (normal)" << true;
        QTest::newRow("stale") << "777"
                               << "Single instance (normal)" << false;
        QTest::newRow("other instance") << "5000"
                                        << "Instance check failed" << true;
    }
    void instance_status_reports_the_guard()
    {
        QFETCH(QString, lock);
        QFETCH(QString, status);
        QFETCH(bool, lock_kept);
        ShellTrayFixture fixture;
        fixture.processes.add_process(5000, instance_process({ QStringLiteral("norvellix") }));
        NorvellixApp &app = fixture.start(true);
        write_file(fixture.guard.lock_file, lock.toLatin1());

        fixture.tray().instance_action->trigger();

        QCOMPARE(fixture.dialogs.shown.size(), 1);
        const MessageBoxRequest &box = fixture.dialogs.shown.first();
        QCOMPARE(box.parent, &app);
        QCOMPARE(box.icon, QMessageBox::Information);
        QCOMPARE(box.title, QStringLiteral("Instance Status"));
        QCOMPARE(box.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
        QCOMPARE(box.text,
            status + QStringLiteral("\nCurrent PID: 4000\nLock file: ")
                + QFileInfo(fixture.guard.lock_file).absoluteFilePath());
        QCOMPARE(QFileInfo::exists(fixture.guard.lock_file), lock_kept);
        if (lock_kept) {
            QFile file(fixture.guard.lock_file);
            QVERIFY(file.open(QIODevice::ReadOnly));
            QCOMPARE(QString::fromLatin1(file.readAll()), lock);
        }
    }

    void restart_stops_and_starts_both_services()
    {
        ShellTrayFixture fixture;
        fixture.set("notifications_enabled", QStringLiteral("false"));
        NorvellixApp &app = fixture.start();
        app.toggle_monitoring_paused();
        fixture.log->calls.clear();

        fixture.tray().restart_action->trigger();

        QCOMPARE(fixture.log->calls,
            (QStringList {
                "monitor stop", "monitor start", "app_lock stop", "app_lock start", "tray show_message Norvellix" }));
        const RecordingTrayIcon::Balloon balloon = fixture.tray().balloons.last();
        QCOMPARE(balloon.text, QStringLiteral("Monitoring services restarted"));
        QCOMPARE(balloon.icon, QSystemTrayIcon::Information);
        QCOMPARE(balloon.milliseconds, 2000);
        Q_EMIT fixture.tray().menu->aboutToShow();
        QCOMPARE(fixture.tray().pause_action->text(), QStringLiteral("Pause Monitoring"));
    }

    void restart_failure_skips_the_rest()
    {
        ShellTrayFixture fixture;
        fixture.start();
        fixture.log->failures.insert(QStringLiteral("monitor start"));
        fixture.log->calls.clear();
        DiagCapture diag;
        fixture.tray().restart_action->trigger();
        QCOMPARE(fixture.log->calls, (QStringList { "monitor stop", "monitor start" }));
        QCOMPARE(diag.lines(),
            QStringList { QStringLiteral("Error restarting monitoring: scripted failure: monitor start") });
        QCOMPARE(fixture.services.monitor->status, QStringLiteral("stopped"));
    }

    void restart_without_services_still_reports()
    {
        ShellTrayFixture fixture;
        fixture.log->failures = { QStringLiteral("create monitor"), QStringLiteral("create app_lock") };
        fixture.start();
        fixture.log->calls.clear();
        fixture.tray().restart_action->trigger();
        QCOMPARE(fixture.log->calls, QStringList { QStringLiteral("tray show_message Norvellix") });
    }

    void markup_is_escaped_once()
    {
        QCOMPARE(escape_notification_markup(QStringLiteral("<b>Tom & Jerry</b> &amp;")),
            QStringLiteral("&lt;b&gt;Tom &amp; Jerry&lt;/b&gt; &amp;amp;"));
        QCOMPARE(escape_notification_markup(QStringLiteral("plain \"text\" 'here'")),
            QStringLiteral("plain \"text\" 'here'"));
    }
};

NORVELLIX_TEST_CLASS(TestTrayIcon)
#include "test_tray_icon.moc"
