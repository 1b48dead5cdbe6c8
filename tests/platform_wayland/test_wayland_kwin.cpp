#include "desktop_checks.h"
#include "headless_desktops.h"

#include "core/app_lock.h"
#include "core/monitor.h"
#include "core/monitor_store.h"
#include "platform/linux/kwin_desktop.h"
#include "platform/linux/linux_platform.h"
#include "support/db_fixture.h"
#include "support/diag_capture.h"
#include "support/test_main.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

using namespace norvellix;
using namespace norvellix::test;

// The KDE Plasma route against a private headless KWin with native terminals; one KWin serves
// the class, the last test ends it.
class TestWaylandKWin : public QObject {
    Q_OBJECT

    std::unique_ptr<HeadlessKWin> kwin_;

private Q_SLOTS:
    void initTestCase()
    {
        kwin_ = std::make_unique<HeadlessKWin>();
        if (!kwin_->start())
            QSKIP(qPrintable(QStringLiteral("headless KWin cannot run here: ") + kwin_->error()));
    }
    void cleanupTestCase() { kwin_.reset(); }

    void platform_chooses_the_kwin_script_and_tells_it_once()
    {
        DiagCapture diag;
        {
            const Platform platform = make_linux_platform();
            const Platform again = make_linux_platform();
            expect_platform_of<KWinDesktop>(platform, kwin_->pid());
            if (QTest::currentTestFailed())
                return;
            QCOMPARE(platform.foreground, std::dynamic_pointer_cast<ForegroundWindowSource>(again.foreground));
            // The script is loaded at the first question.
            QVERIFY(!kwin_->script_loaded(QStringLiteral("norvellix-foreground")));
            QVERIFY_THROWS_NO_EXCEPTION(platform.foreground->foreground());
            QVERIFY(kwin_->script_loaded(QStringLiteral("norvellix-foreground")));
        }
        QCOMPARE(diag.lines().filter(QStringLiteral("Foreground")),
            QStringList { QStringLiteral("Foreground from the KWin script, idle from ext-idle-notify") });
        // Unloaded with the last user.
        QVERIFY(!kwin_->script_loaded(QStringLiteral("norvellix-foreground")));
    }

    // weston-terminal names every window alike: the windows are told apart by title and process.
    void foreground_follows_the_focus()
    {
        const std::shared_ptr<KWinDesktop> desktop = KWinDesktop::open();
        QVERIFY(desktop);
        const QString terminal = QStringLiteral("org.freedesktop.weston.wayland-terminal");
        QProcess *alpha = kwin_->start_terminal({}, QStringLiteral("First window"));
        QVERIFY(alpha);
        QTRY_COMPARE_WITH_TIMEOUT(seen(*desktop).title, QStringLiteral("First window"), 10000);
        // This one renames its window when a line reaches it through a pipe.
        QTemporaryDir pipes;
        const QString rename = pipes.filePath(QStringLiteral("rename"));
        QCOMPARE(::mkfifo(QFile::encodeName(rename).constData(), 0600), 0);
        QProcess *beta = kwin_->start_terminal({}, QStringLiteral("Second window"), {},
            rename_on_line(rename));
        QVERIFY(beta);
        QTRY_COMPARE_WITH_TIMEOUT(seen(*desktop).title, QStringLiteral("Second window"), 10000);

        struct Step {
            QString title;
            std::int64_t pid;
        };
        const std::vector<Step> steps { { "First window", alpha->processId() },
            { "Second window", beta->processId() } };
        for (const Step &step : steps) {
            QVERIFY(kwin_->activate(step.title));
            QTRY_COMPARE(seen(*desktop).title, step.title);
            const Seen now = seen(*desktop);
            QCOMPARE(now.app_id, terminal);
            QCOMPARE(now.pid, step.pid);
        }
        // A title the application changes later is reported too.
        QFile pipe(rename);
        QVERIFY(pipe.open(QIODevice::WriteOnly));
        QVERIFY(pipe.write("go\n") == 3);
        pipe.close();
        QTRY_COMPARE(seen(*desktop).title, QStringLiteral("Renamed"));

        // Reports from anyone but KWin are refused and change nothing.
        const QStringList names = kwin_->bus().interface()->registeredServiceNames().value();
        for (const QString &name : names) {
            QDBusMessage forged = QDBusMessage::createMethodCall(name, QStringLiteral("/org/norvellix/KWinForeground"),
                QStringLiteral("org.norvellix.KWinForeground"), QStringLiteral("Active"));
            forged.setArguments({ QStringLiteral("forged"), QStringLiteral("Forged"), 1,
                QStringLiteral("{00000000-0000-0000-0000-000000000001}") });
            kwin_->bus().call(forged, QDBus::Block, 2000);
        }
        QCOMPARE(seen(*desktop).title, QStringLiteral("Renamed"));

        // With every window gone the desktop has no foreground window.
        for (QProcess *client : { alpha, beta }) {
            client->kill();
            QVERIFY(client->waitForFinished(5000));
        }
        QTRY_VERIFY(!desktop->foreground());
    }

    void idle_time_starts_after_the_step_and_input_resets_it()
    {
        WaylandDesktopOptions options;
        options.idle_step = std::chrono::milliseconds(2000);
        const std::shared_ptr<KWinDesktop> desktop = KWinDesktop::open(options);
        QVERIFY(desktop);
        QVERIFY(desktop->idle_available());
        QVERIFY(kwin_->simulate_input());
        QCOMPARE(desktop->idle_ms(), std::int64_t { 0 });
        QTRY_VERIFY_WITH_TIMEOUT(desktop->idle_ms() >= 2000, 6000);
        const std::int64_t idle = desktop->idle_ms();
        QVERIFY2(idle < 4000, qPrintable(QString::number(idle)));
        QVERIFY(kwin_->simulate_input());
        QTRY_COMPARE(desktop->idle_ms(), std::int64_t { 0 });
    }

    // Another client unloads the program's script: noticed once the reports go quiet, loaded
    // again (one line), and the next switch is seen right.
    void a_script_unloaded_by_another_client_is_loaded_again()
    {
        const std::shared_ptr<KWinDesktop> desktop = KWinDesktop::open();
        QVERIFY(desktop);
        DiagCapture diag;
        std::vector<QProcess *> clients;
        for (const QString &title : { QStringLiteral("Left"), QStringLiteral("Right") }) {
            clients.push_back(kwin_->start_terminal({}, title));
            QVERIFY(clients.back());
            QTRY_COMPARE_WITH_TIMEOUT(seen(*desktop).title, title, 10000);
        }
        const QDBusMessage unloaded = kwin_->bus().call(
            QDBusMessage::createMethodCall(QStringLiteral("org.kde.KWin"), QStringLiteral("/Scripting"),
                QStringLiteral("org.kde.kwin.Scripting"), QStringLiteral("unloadScript"))
                << QStringLiteral("norvellix-foreground"),
            QDBus::Block, 5000);
        QVERIFY(unloaded.arguments().value(0).toBool());
        QVERIFY(!kwin_->script_loaded(QStringLiteral("norvellix-foreground")));
        QVERIFY(kwin_->activate(QStringLiteral("Left")));
        QTRY_COMPARE_WITH_TIMEOUT(seen(*desktop).title, QStringLiteral("Left"), 10000);
        QVERIFY(kwin_->script_loaded(QStringLiteral("norvellix-foreground")));
        QVERIFY(kwin_->activate(QStringLiteral("Right")));
        QTRY_COMPARE(seen(*desktop).title, QStringLiteral("Right"));
        QCOMPARE(diag.lines().filter(QStringLiteral("foreground script")).size(), 1);
        for (QProcess *client : clients) {
            client->kill();
            client->waitForFinished(5000);
        }
    }

    // Any client may load a KWin script, and its calls come from KWin's own bus name. One that
    // reports a made-up "Spotify" in front, naming a windowless process of the user, is refused
    // (one line): what is seen stays the real window, and the app lock, with Spotify blocked,
    // ends nothing. Only a client of the compositor is confirmed as a window's process.
    void a_foreign_script_reports_nothing_and_ends_nothing()
    {
        const std::shared_ptr<KWinDesktop> desktop = KWinDesktop::open();
        QVERIFY(desktop);
        QProcess *window = kwin_->start_terminal({}, QStringLiteral("Real window"));
        QVERIFY(window);
        QTRY_COMPARE_WITH_TIMEOUT(seen(*desktop).title, QStringLiteral("Real window"), 10000);
        QProcess bystander;
        bystander.start(QStringLiteral("sleep"), { QStringLiteral("600") });
        QVERIFY(bystander.waitForStarted(5000));
        QVERIFY(desktop->confirm_process(ForegroundWindow { 1, window->processId(), {} }));
        QVERIFY(!desktop->confirm_process(ForegroundWindow { 1, bystander.processId(), {} }));

        DbFixture fixture;
        SystemClock clock;
        AppLockSystem lock(make_linux_platform(), fixture.database(), clock);
        QVERIFY(lock.add_blocked_app(QStringLiteral("Spotify")));
        lock.start();
        DiagCapture diag;
        // Every connection on the bus is called, the program's receiver among them: as the
        // receiver expected it before, and with a guessed secret.
        QString source;
        for (const QString &name : kwin_->bus().interface()->registeredServiceNames().value()) {
            if (!name.startsWith(QLatin1Char(':')))
                continue;
            const QString call = QStringLiteral("callDBus(\"%1\", \"/org/norvellix/KWinForeground\", "
                                                "\"org.norvellix.KWinForeground\", \"Active\", %2\"spotify\", "
                                                "\"Fake Spotify\", %3, \"{00000000-0000-0000-0000-00000000abcd}\");\n");
            for (const QString &secret : { QString(), QStringLiteral("\"%1\", ").arg(QString(64, QLatin1Char('0'))) })
                source += call.arg(name, secret, QString::number(bystander.processId()));
        }
        QVERIFY(kwin_->run_script(QStringLiteral("foreign"), source));
        QTRY_COMPARE_WITH_TIMEOUT(diag.lines().filter(QStringLiteral("not this program's")).size(), 1, 10000);
        // Time for a pass of the app lock, which would act on a report it believed.
        QTest::qWait(2500);
        QCOMPARE(seen(*desktop).title, QStringLiteral("Real window"));
        lock.stop();
        QCOMPARE(bystander.state(), QProcess::Running);
        QCOMPARE(fixture.count(QStringLiteral("restriction_events")), std::int64_t { 0 });
        bystander.kill();
        bystander.waitForFinished(5000);
        window->kill();
        window->waitForFinished(5000);
    }

    // A blocked native window is closed through KWin and its process ended; another is left.
    void the_app_lock_closes_a_blocked_native_application()
    {
        QTemporaryDir bin;
        const QString program = bin.filePath(QStringLiteral("discord"));
        QVERIFY(QFile::copy(kwin_->terminal_program(), program));
        QProcess *other = nullptr;
        QProcess *discord = nullptr;
        {
            const std::shared_ptr<KWinDesktop> desktop = KWinDesktop::open();
            QVERIFY(desktop);
            // One window after the other, so the blocked one is surely the last to take focus.
            other = kwin_->start_terminal({}, QStringLiteral("Notes"));
            QVERIFY(other);
            QTRY_COMPARE_WITH_TIMEOUT(seen(*desktop).title, QStringLiteral("Notes"), 10000);
            discord = kwin_->start_terminal({}, QStringLiteral("general"), program);
            QVERIFY(discord);
            QTRY_COMPARE_WITH_TIMEOUT(seen(*desktop).title, QStringLiteral("general"), 10000);
            // A window it never saw asks nothing of anyone.
            QVERIFY(!desktop->request_close(987654));
        }

        expect_blocked_window_closed(discord, other);
        other->kill();
        other->waitForFinished(5000);
    }

    // The program itself, as a user starts it on a Plasma session: one route line, each native
    // window's time to the second, and its script gone from KWin once it has quit.
    void the_program_records_native_windows()
    {
        QTemporaryDir bin;
        std::vector<QProcess *> clients;
        {
            const std::shared_ptr<KWinDesktop> desktop = KWinDesktop::open();
            QVERIFY(desktop);
            for (const QString &name : { QStringLiteral("code"), QStringLiteral("spotify") }) {
                const QString program = bin.filePath(name);
                QVERIFY(QFile::copy(kwin_->terminal_program(), program));
                clients.push_back(kwin_->start_terminal({}, QStringLiteral("Window of ") + name, program));
                QVERIFY(clients.back());
                QTRY_COMPARE_WITH_TIMEOUT(seen(*desktop).title, QStringLiteral("Window of ") + name, 10000);
            }
            QVERIFY(kwin_->activate(QStringLiteral("Window of code")));
            QTRY_COMPARE(seen(*desktop).title, QStringLiteral("Window of code"));
        }

        const RecordedRun run
            = record_two_windows([this] { return kwin_->activate(QStringLiteral("Window of spotify")); }, 3500);
        QVERIFY2(run.failure.isEmpty(), qPrintable(run.failure + QLatin1Char('\n') + QString::fromUtf8(run.output)));
        QCOMPARE(run.output.count("Foreground"), 1);
        QCOMPARE(run.output.count("Foreground from the KWin script, idle from ext-idle-notify\n"), 1);
        QVERIFY(!kwin_->script_loaded(QStringLiteral("norvellix-foreground")));
        const QString differences = compare_rows(run, { QStringLiteral("VS Code"), QStringLiteral("Spotify") });
        QVERIFY2(differences.isEmpty(), qPrintable(differences));
        for (QProcess *client : clients)
            client->kill();
    }

    // KWin's name missing from the bus the program uses: the window in front is unseen, said in
    // one line, and no pass fails or logs anything more.
    void without_kwins_name_nothing_is_logged_pass_after_pass()
    {
        const std::shared_ptr<KWinDesktop> desktop = KWinDesktop::open();
        QVERIFY(desktop);
        QProcess other_bus;
        other_bus.start(QStringLiteral("dbus-daemon"),
            { QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1") });
        QVERIFY(other_bus.waitForStarted(5000) && other_bus.waitForReadyRead(5000));
        const auto end_bus = qScopeGuard([&other_bus] {
            other_bus.kill();
            other_bus.waitForFinished(5000);
        });
        const ScopedEnv bus("DBUS_SESSION_BUS_ADDRESS", QString::fromUtf8(other_bus.readLine().trimmed()));
        DbFixture fixture;
        Platform platform;
        platform.foreground = desktop;
        platform.idle = desktop;
        platform.window_control = desktop;
        DiagCapture diag;
        MonitorWorker worker(platform, std::make_shared<DatabaseMonitorStore>(fixture.database()), fixture.clock());
        worker.begin_run();
        for (int pass = 0; pass < 5; ++pass)
            worker.run_one_pass();
        worker.finish_run();
        QCOMPARE(worker.get_error_report().monitor_errors, std::int64_t { 0 });
        QCOMPARE(diag.lines().filter(QStringLiteral("Can't see the active window")),
            QStringList { QStringLiteral("Can't see the active window: KWin is not on the session bus (nobody owns "
                                         "org.kde.KWin), so the window in front cannot be asked for") });
        QCOMPARE(fixture.count(QStringLiteral("app_usage"), QStringLiteral("is_idle = 0")), std::int64_t { 0 });
        QVERIFY(!desktop->sees_window_processes());
    }

    // Last, since it ends the class's KWin: the next call fails, it does not hang or crash.
    void a_lost_compositor_is_an_error()
    {
        const std::shared_ptr<KWinDesktop> desktop = KWinDesktop::open();
        QVERIFY(desktop);
        QVERIFY_THROWS_NO_EXCEPTION(desktop->foreground());
        kwin_->kill_compositor();
        QVERIFY_THROWS_EXCEPTION(PlatformError, desktop->foreground());
        QVERIFY_THROWS_EXCEPTION(PlatformError, desktop->idle_ms());
    }
};

NORVELLIX_TEST_CLASS(TestWaylandKWin)

#include "test_wayland_kwin.moc"
