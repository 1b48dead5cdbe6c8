#include "app/main_window.h"
#include "app/norvellix_app.h"
#include "core/database/database.h"
#include "platform/fake/fake_process_info.h"
#include "support/db_fixture.h"
#include "views/dashboard_view_base.h"
#include "support/diag_capture.h"
#include "support/fake_dialogs.h"
#include "support/fake_shell.h"
#include "support/test_main.h"

#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>

#include <SQLiteCpp/Exception.h>
#include <sqlite3.h>

#include <thread>

#include <memory>

using namespace norvellix;
using namespace norvellix::test;

Q_DECLARE_METATYPE(std::optional<QString>)

namespace {

const QString kStartupBalloon = QStringLiteral("tray show_message Norvellix");

// An application object over fake services, a real guard on a fake process table and a
// database in a private folder. The event loop's end is recorded as "quit".
struct AppFixture {
    DbFixture db;
    std::shared_ptr<ShellLog> log = std::make_shared<ShellLog>();
    FakeShellServiceFactory services { db.clock(), log };
    FakeDialogs dialogs;
    FakeProcessInfo processes;
    LoggingInstanceManager guard { processes, log };

    AppFixture() { guard.create_lock(); }

    void set(const char *key, const QString &value)
    {
        QVERIFY(db.database().set_setting(QString::fromLatin1(key), value));
    }
    void unset(const char *key)
    {
        db.exec(QStringLiteral("DELETE FROM settings WHERE key = '%1'").arg(QLatin1String(key)));
    }

    std::unique_ptr<NorvellixApp> build(bool minimized = false, bool delayed = false, bool with_guard = true)
    {
        return build_with(db.database(), minimized, delayed, with_guard);
    }
    std::unique_ptr<NorvellixApp> build_with(Database &database, bool minimized, bool delayed, bool with_guard)
    {
        auto app = std::make_unique<NorvellixApp>(
            ShellContext { database, services, dialogs }, minimized, with_guard ? &guard : nullptr, delayed);
        app->set_quit_function([log = log] { log->record(QStringLiteral("quit")); });
        return app;
    }
};

} // namespace

class TestNorvellixApp : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void construction_and_quit_run_in_their_fixed_order()
    {
        AppFixture fixture;
        // A hidden start that is not silent: the one that announces itself with a balloon.
        fixture.set("silent_startup", QStringLiteral("false"));
        DiagCapture diag;
        std::unique_ptr<NorvellixApp> app = fixture.build(true);
        QCOMPARE(fixture.log->calls,
            (QStringList { "create monitor", "monitor start", "create tray", "create app_lock", "app_lock start",
                kStartupBalloon, "create assistant", "assistant start" }));
        QCOMPARE(diag.lines(),
            (QStringList { "Activity monitoring started",
                // One line, and a true one: no "created" for an icon nobody can see.
                QSystemTrayIcon::isSystemTrayAvailable()
                    ? QStringLiteral("System tray created")
                    : QStringLiteral("No system tray available: the tray icon is not shown"),
                "App lock system started", "Background services started", "Smart assistant initialized" }));
        QCOMPARE(app->activity_monitor, fixture.services.monitor.data());
        QCOMPARE(app->tray_icon, fixture.services.tray.data());
        // What the assistant's actions find by name for their fallback balloon.
        QCOMPARE(app->property("tray_icon").value<QObject *>(), fixture.services.tray.data());
        QVERIFY(app->tray_icon->metaObject()->indexOfMethod(
                    "show_message(QString,QString,QSystemTrayIcon::MessageIcon,int)")
            >= 0);
        QCOMPARE(app->app_lock_system, fixture.services.app_lock.data());
        QCOMPARE(app->assistant, fixture.services.assistant.data());
        QCOMPARE(app->instance_manager, &fixture.guard);
        QCOMPARE(fixture.services.tray->instance_manager, &fixture.guard);
        QVERIFY(fixture.services.assistant_arguments);
        QCOMPARE(fixture.services.assistant_arguments->monitor, app->activity_monitor);
        QCOMPARE(fixture.services.assistant_arguments->database, &fixture.db.database());
        QCOMPARE(fixture.services.assistant_arguments->host_app, app.get());
        const RecordingTrayIcon::Balloon balloon = fixture.services.tray->balloons.value(0);
        QCOMPARE(balloon.title, QStringLiteral("Norvellix"));
        QCOMPARE(balloon.text, QStringLiteral("Digital wellbeing monitoring started in the background"));
        QCOMPARE(balloon.icon, QSystemTrayIcon::Information);
        QCOMPARE(balloon.milliseconds, 2000);

        fixture.log->calls.clear();
        diag.clear();
        QVERIFY(!app->quit_requested());
        app->quit_application();
        QCOMPARE(fixture.log->calls,
            (QStringList { "monitor stop", "assistant stop", "app_lock stop", "remove_lock", "tray hide", "quit" }));
        QCOMPARE(diag.lines(), (QStringList { "Shutting down Norvellix...", "Instance lock removed" }));
        QVERIFY(app->quit_requested());
        QVERIFY(!QFileInfo::exists(fixture.guard.lock_file));

        // Nothing is stopped twice when the object goes.
        fixture.log->calls.clear();
        QPointer<FakeActivityMonitor> monitor = fixture.services.monitor;
        app.reset();
        QVERIFY(fixture.log->calls.isEmpty());
        QVERIFY(monitor.isNull());
    }

    // A manual start shows the window's frame first, builds the current page into it right
    // after, and only then starts the services, so neither holds the window back.
    void window_is_shown_before_its_page_and_the_services()
    {
        AppFixture fixture;
        struct ShowRecorder : QObject {
            std::shared_ptr<ShellLog> log;
            bool eventFilter(QObject *watched, QEvent *event) override
            {
                if (event->type() == QEvent::Show && qobject_cast<NorvellixApp *>(watched))
                    log->record(QStringLiteral("window shown"));
                if (event->type() == QEvent::Show && qobject_cast<DashboardViewBase *>(watched))
                    log->record(QStringLiteral("page shown"));
                return false;
            }
        } recorder;
        recorder.log = fixture.log;
        qApp->installEventFilter(&recorder);
        std::unique_ptr<NorvellixApp> app = fixture.build();
        qApp->removeEventFilter(&recorder);
        QVERIFY(app->isVisible());
        QVERIFY(app->main_window->dashboard_view);
        const QStringList &calls = fixture.log->calls;
        QCOMPARE(calls.count(QStringLiteral("window shown")), 1);
        QCOMPARE(calls.value(0), QStringLiteral("window shown"));
        QCOMPARE(calls.value(1), QStringLiteral("page shown"));
        const qsizetype page = calls.indexOf(QStringLiteral("page shown"));
        for (const char *service : { "monitor start", "app_lock start", "assistant start" }) {
            const qsizetype at = calls.indexOf(QLatin1String(service));
            QVERIFY2(at > page, service);
        }
    }

    // Damage a writer finds on any thread becomes one balloon on the tray, notifications on or
    // off; the app listens no longer once it is gone.
    void damage_while_running_is_told_once_in_a_balloon()
    {
        AppFixture fixture;
        fixture.set("notifications_enabled", QStringLiteral("false"));
        std::unique_ptr<NorvellixApp> app = fixture.build();
        const SQLite::Exception damage("database disk image is malformed", SQLITE_CORRUPT);
        std::thread writer([&] { fixture.db.database().note_failure(damage); });
        writer.join();
        fixture.db.database().note_failure(SQLite::Exception("file is not a database", SQLITE_NOTADB));
        const auto damage_balloons = [&] {
            QList<RecordingTrayIcon::Balloon> found;
            for (const RecordingTrayIcon::Balloon &balloon : fixture.services.tray->balloons) {
                if (balloon.title == QStringLiteral("Norvellix Database Error"))
                    found << balloon;
            }
            return found;
        };
        QTRY_COMPARE(damage_balloons().size(), 1);
        QCoreApplication::processEvents();
        QCOMPARE(damage_balloons().size(), 1);
        const RecordingTrayIcon::Balloon balloon = damage_balloons().value(0);
        QVERIFY(balloon.text.contains(QDir::toNativeSeparators(fixture.db.db_path())));
        QVERIFY(balloon.text.contains(QStringLiteral("The file was left untouched.")));
        QCOMPARE(balloon.icon, QSystemTrayIcon::Critical);
    }

    void window_set_up()
    {
        AppFixture fixture;
        QTemporaryDir resources;
        fixture.db.config().RESOURCES_DIR = resources.path();
        const std::unique_ptr<NorvellixApp> plain = fixture.build();
        QCOMPARE(plain->windowTitle(), QStringLiteral("Norvellix v2.1.2"));
        QCOMPARE(plain->minimumSize(), QSize(1000, 600));
        QVERIFY(plain->windowIcon().isNull());
        QVERIFY(plain->isVisible());
        QVERIFY(plain->windowState() & Qt::WindowMaximized);

        QVERIFY(QDir().mkpath(resources.filePath(QStringLiteral("logo"))));
        QImage image(16, 16, QImage::Format_ARGB32);
        image.fill(Qt::red);
        QVERIFY(image.save(resources.filePath(QStringLiteral("logo/norvellix.ico")), "PNG"));
        const std::unique_ptr<NorvellixApp> shown = fixture.build();
        QVERIFY(!shown->windowIcon().isNull());
        const std::unique_ptr<NorvellixApp> hidden = fixture.build(true);
        QVERIFY(!hidden->windowIcon().isNull());
        QVERIFY(!hidden->isVisible());
        // Its first show opens it maximised, as a manual start does.
        hidden->show_main_window();
        QVERIFY(hidden->isVisible());
        QVERIFY(hidden->windowState() & Qt::WindowMaximized);
    }

    void startup_balloon_data()
    {
        QTest::addColumn<bool>("minimized");
        QTest::addColumn<QString>("silent_startup");
        QTest::addColumn<QString>("notifications");
        QTest::addColumn<bool>("with_tray");
        QTest::addColumn<bool>("balloon");
        QTest::addColumn<bool>("greeting");
        // A manual start opens the window, which tells all the balloon would.
        QTest::newRow("manual") << false << "true"
                                << "true" << true << false << true;
        QTest::newRow("manual, not silent") << false << "false"
                                            << "true" << true << false << true;
        QTest::newRow("manual, no tray") << false << "true"
                                         << "true" << false << false << true;
        QTest::newRow("minimized, silent") << true << "true"
                                           << "true" << true << false << false;
        QTest::newRow("minimized, silent in capitals") << true << "TRUE"
                                                       << "true" << true << false << false;
        QTest::newRow("minimized, not silent") << true << "false"
                                               << "true" << true << true << true;
        QTest::newRow("minimized, padded text is not silent") << true << " true"
                                                              << "true" << true << true << true;
        QTest::newRow("minimized, not silent, notifications off") << true << "false"
                                                                  << "false" << true << false << true;
        QTest::newRow("minimized, not silent, no tray") << true << "false"
                                                        << "true" << false << false << true;
    }

    void startup_balloon()
    {
        QFETCH(bool, minimized);
        QFETCH(QString, silent_startup);
        QFETCH(QString, notifications);
        QFETCH(bool, with_tray);
        QFETCH(bool, balloon);
        QFETCH(bool, greeting);
        AppFixture fixture;
        fixture.set("silent_startup", silent_startup);
        fixture.set("notifications_enabled", notifications);
        if (!with_tray)
            fixture.log->failures.insert(QStringLiteral("create tray"));
        DiagCapture diag;
        const std::unique_ptr<NorvellixApp> app = fixture.build(minimized);
        QCOMPARE(fixture.log->count(kStartupBalloon), balloon ? 1 : 0);
        QVERIFY(fixture.services.assistant);
        QCOMPARE(fixture.services.assistant->greets, greeting);
        QCOMPARE(fixture.log->count(QStringLiteral("app_lock start")), 1);
        QVERIFY(diag.contains(QStringLiteral("Background services started")));
        if (!with_tray) {
            QVERIFY(!app->tray_icon);
            QVERIFY(diag.contains(QStringLiteral("Failed to create system tray: scripted failure: create tray")));
        }
    }

    void delayed_services_start_a_second_later_and_announce_a_hidden_start()
    {
        AppFixture fixture;
        fixture.set("silent_startup", QStringLiteral("false"));
        const std::unique_ptr<NorvellixApp> app = fixture.build(true, true);
        QCOMPARE(fixture.log->calls,
            (QStringList { "create monitor", "monitor start", "create tray", "create assistant", "assistant start" }));
        QVERIFY(!app->app_lock_system);
        QTRY_COMPARE_WITH_TIMEOUT(fixture.log->count(kStartupBalloon), 1, 5000);
        QCOMPARE(fixture.log->calls.mid(5), (QStringList { "create app_lock", "app_lock start", kStartupBalloon }));
    }

    void a_monitor_that_cannot_be_created_is_tried_again()
    {
        AppFixture fixture;
        fixture.log->failures.insert(QStringLiteral("create monitor"));
        DiagCapture diag;
        const std::unique_ptr<NorvellixApp> app = fixture.build();
        QVERIFY(!app->activity_monitor);
        QCOMPARE(fixture.log->count(QStringLiteral("create monitor")), 2);
        const QString text = QStringLiteral("Could not start activity monitoring: scripted failure: create monitor");
        QCOMPARE(fixture.dialogs.shown.size(), 2);
        for (const MessageBoxRequest &box : std::as_const(fixture.dialogs.shown)) {
            QCOMPARE(box.icon, QMessageBox::Warning);
            QCOMPARE(box.parent, app.get());
            QCOMPARE(box.title, QStringLiteral("Monitoring Error"));
            QCOMPARE(box.text, text);
        }
        QCOMPARE(diag.lines().count(text), 2);
        QCOMPARE(fixture.log->count(QStringLiteral("app_lock start")), 1);
    }

    void a_monitor_that_fails_to_start_is_kept_and_not_retried()
    {
        AppFixture fixture;
        fixture.log->failures.insert(QStringLiteral("monitor start"));
        const std::unique_ptr<NorvellixApp> app = fixture.build();
        QCOMPARE(app->activity_monitor, fixture.services.monitor.data());
        QCOMPARE(fixture.log->count(QStringLiteral("create monitor")), 1);
        QCOMPARE(fixture.dialogs.shown.size(), 1);
        QCOMPARE(fixture.dialogs.shown.at(0).text,
            QStringLiteral("Could not start activity monitoring: scripted failure: monitor start"));
        QCOMPARE(fixture.log->count(QStringLiteral("app_lock start")), 1);
    }

    void setting_up_the_monitor_again_data()
    {
        QTest::addColumn<QString>("status");
        QTest::addColumn<bool>("worker");
        QTest::addColumn<bool>("replaced");
        QTest::newRow("running") << "running" << true << false;
        QTest::newRow("paused") << "paused" << true << false;
        QTest::newRow("stopped, worker held") << "stopped" << true << false;
        QTest::newRow("stopped, no worker") << "stopped" << false << true;
    }

    void setting_up_the_monitor_again()
    {
        QFETCH(QString, status);
        QFETCH(bool, worker);
        QFETCH(bool, replaced);
        AppFixture fixture;
        const std::unique_ptr<NorvellixApp> app = fixture.build();
        QPointer<FakeActivityMonitor> first = fixture.services.monitor;
        first->status = status;
        first->worker_held = worker;
        DiagCapture diag;
        app->setup_monitor();
        QCOMPARE(fixture.log->count(QStringLiteral("create monitor")), replaced ? 2 : 1);
        QCOMPARE(app->activity_monitor != first.data(), replaced);
        QCOMPARE(diag.lines(),
            replaced ? QStringList { "Activity monitoring started" }
                     : QStringList { "Activity monitoring already running" });
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(first.isNull(), replaced);
    }

    void quit_goes_on_past_failures_and_missing_members()
    {
        AppFixture fixture;
        fixture.log->failures
            = { QStringLiteral("create tray"), QStringLiteral("create app_lock"), QStringLiteral("monitor stop") };
        fixture.set("assistant_enabled", QStringLiteral("false"));
        DiagCapture diag;
        const std::unique_ptr<NorvellixApp> app = fixture.build();
        QVERIFY(diag.contains(QStringLiteral("App lock system failed: scripted failure: create app_lock")));
        QVERIFY(!app->tray_icon && !app->app_lock_system && !app->assistant);
        fixture.log->calls.clear();
        diag.clear();
        app->quit_application();
        QCOMPARE(fixture.log->calls, (QStringList { "monitor stop", "remove_lock", "quit" }));
        QCOMPARE(diag.lines(),
            (QStringList { "Shutting down Norvellix...",
                "Could not stop activity monitoring: scripted failure: monitor stop", "Instance lock removed" }));
        QVERIFY(app->quit_requested());
    }

    void without_a_guard_no_lock_is_removed()
    {
        AppFixture fixture;
        const std::unique_ptr<NorvellixApp> app = fixture.build(false, false, false);
        app->quit_application();
        QCOMPARE(fixture.log->count(QStringLiteral("remove_lock")), 0);
        QVERIFY(QFileInfo::exists(fixture.guard.lock_file));
    }

    void services_still_running_are_stopped_before_they_are_destroyed()
    {
        AppFixture fixture;
        std::unique_ptr<NorvellixApp> app = fixture.build();
        fixture.log->calls.clear();
        app->stop_services();
        QCOMPARE(fixture.log->calls, (QStringList { "monitor stop", "assistant stop", "app_lock stop" }));
        fixture.log->calls.clear();
        app.reset();
        QVERIFY(fixture.log->calls.isEmpty());
    }

    // The quit, the installer hand-over, the end of the loop and the destructor share one stop
    // sequence, and the lock is removed once.
    void the_stop_sequence_runs_once_whoever_asks()
    {
        AppFixture fixture;
        std::unique_ptr<NorvellixApp> app = fixture.build();
        fixture.log->calls.clear();
        DiagCapture diag;
        app->quit_application();
        app->stop_services();
        fixture.guard.remove_lock();
        app.reset();
        QCOMPARE(fixture.log->count(QStringLiteral("monitor stop")), 1);
        QCOMPARE(fixture.log->count(QStringLiteral("assistant stop")), 1);
        QCOMPARE(fixture.log->count(QStringLiteral("app_lock stop")), 1);
        QCOMPARE(diag.lines().count(QStringLiteral("Instance lock removed")), 1);
    }

    void a_failing_constructor_stops_what_it_started()
    {
        AppFixture fixture;
        std::unique_ptr<Database> broken = fixture.db.unopenable_database();
        DiagCapture diag;
        QVERIFY_THROWS_EXCEPTION(DatabaseError, fixture.build_with(*broken, true, false, true));
        QCOMPARE(
            fixture.log->calls, (QStringList { "create monitor", "monitor start", "create tray", "monitor stop" }));
        QVERIFY(fixture.services.monitor.isNull());
    }

    void boolean_settings_data()
    {
        QTest::addColumn<std::optional<QString>>("stored");
        QTest::addColumn<bool>("on");
        QTest::newRow("true") << std::optional<QString>("true") << true;
        QTest::newRow("True") << std::optional<QString>("True") << true;
        QTest::newRow("TRUE") << std::optional<QString>("TRUE") << true;
        QTest::newRow("padded") << std::optional<QString>(" true") << false;
        QTest::newRow("one") << std::optional<QString>("1") << false;
        QTest::newRow("yes") << std::optional<QString>("yes") << false;
        QTest::newRow("false") << std::optional<QString>("false") << false;
        QTest::newRow("absent") << std::optional<QString>() << true;
    }

    void boolean_settings()
    {
        QFETCH(std::optional<QString>, stored);
        QFETCH(bool, on);
        AppFixture fixture;
        const std::unique_ptr<NorvellixApp> manual = fixture.build();
        const std::unique_ptr<NorvellixApp> minimized = fixture.build(true);
        // Read at every use: the objects were built before the value changed.
        for (const char *key : { "notifications_enabled", "silent_startup", "assistant_enabled" }) {
            if (stored)
                fixture.set(key, *stored);
            else
                fixture.unset(key);
        }
        QCOMPARE(manual->_notifications_enabled(), on);
        QCOMPARE(minimized->_is_silent_startup(), on);
        QVERIFY(!manual->_is_silent_startup());
        QCOMPARE(manual->_assistant_enabled(), on);
    }

    void the_assistant_default_follows_the_configuration()
    {
        AppFixture fixture;
        fixture.unset("assistant_enabled");
        fixture.db.config().ASSISTANT_CONFIG.insert(QStringLiteral("enabled"), false);
        const std::unique_ptr<NorvellixApp> app = fixture.build();
        QVERIFY(!app->_assistant_enabled());
        QVERIFY(!app->assistant);
        QCOMPARE(fixture.log->count(QStringLiteral("create assistant")), 0);
        fixture.db.config().ASSISTANT_CONFIG.remove(QStringLiteral("enabled"));
        QVERIFY(app->_assistant_enabled());
    }

    void assistant_failures()
    {
        AppFixture fixture;
        fixture.log->failures.insert(QStringLiteral("create assistant"));
        DiagCapture diag;
        const std::unique_ptr<NorvellixApp> app = fixture.build();
        QVERIFY(!app->assistant);
        QVERIFY(diag.contains(QStringLiteral("Could not initialize assistant: scripted failure: create assistant")));
        // Created but failing to start: kept, and never a second one.
        fixture.log->failures = { QStringLiteral("assistant start") };
        app->setup_assistant();
        QCOMPARE(app->assistant, fixture.services.assistant.data());
        QVERIFY(app->assistant);
        app->setup_assistant();
        QCOMPARE(fixture.log->count(QStringLiteral("create assistant")), 2);
    }

    void closing_the_window_without_hiding_to_tray_quits()
    {
        AppFixture fixture;
        fixture.set("minimize_to_tray_on_close", QStringLiteral("false"));
        const std::unique_ptr<NorvellixApp> app = fixture.build();
        QCloseEvent event;
        QCoreApplication::sendEvent(app.get(), &event);
        QVERIFY(event.isAccepted());
        QVERIFY(app->quit_requested());
        QCOMPARE(fixture.log->calls.last(), QStringLiteral("quit"));
    }
};

NORVELLIX_TEST_CLASS(TestNorvellixApp)

#include "test_norvellix_app.moc"
