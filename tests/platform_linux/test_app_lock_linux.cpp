#include "core/app_lock.h"
#include "core/database/settings_keys.h"
#include "platform/linux/linux_platform.h"
#include "platform/linux/proc_processes.h"
#include "platform/linux/x11_desktop.h"
#include "support/db_fixture.h"
#include "support/diag_capture.h"
#include "support/test_main.h"
#include "support/xvfb_server.h"
#include "x_client.h"
#include "x_window_driver.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <SQLiteCpp/Statement.h>

#include <signal.h>

using namespace norvellix;
using namespace norvellix::test;

namespace {

QStringList event_rows(const DbFixture &fixture)
{
    Connection conn = fixture.connect();
    SQLite::Statement query(
        conn, "SELECT app_name, action_type, reason, enforcement_mode FROM restriction_events ORDER BY id");
    QStringList rows;
    while (query.executeStep()) {
        QStringList fields;
        for (int i = 0; i < 4; ++i)
            fields << QString::fromStdString(query.getColumn(i).getString());
        rows << fields.join(QLatin1Char('|'));
    }
    return rows;
}

// A private display with openbox, a database with the rule "Discord" and a real app lock on the
// Linux platform and the real clock.
struct LinuxAppLockRig {
    bool start(const QStringList &server_arguments = {})
    {
        if (!xvfb.start(server_arguments) || !xvfb.start_window_manager())
            return false;
        system = std::make_unique<AppLockSystem>(make_linux_platform(), fixture.database(), clock);
        return system->add_blocked_app(QStringLiteral("Discord"));
    }

    XvfbServer xvfb;
    DbFixture fixture;
    SystemClock clock;
    QTemporaryDir bin;
    std::unique_ptr<AppLockSystem> system;
};

} // namespace

class TestAppLockLinux : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void closes_a_blocked_application()
    {
        LinuxAppLockRig rig;
        QVERIFY2(rig.start(), qPrintable(rig.xvfb.error()));
        XClient discord;
        QVERIFY(discord.start(
            rig.bin.path(), QStringLiteral("discord"), { QStringLiteral("general"), QStringLiteral("--wm-delete") }));
        XWindowDriver x;
        QTRY_COMPARE_WITH_TIMEOUT(x.active_window(), discord.window, 10000);
        QSignalSpy blocked(rig.system.get(), &AppLockFacade::app_blocked);
        QThread *signal_thread = nullptr;
        connect(rig.system.get(), &AppLockFacade::app_blocked, this, [&] { signal_thread = QThread::currentThread(); });
        QElapsedTimer timer;
        timer.start();
        rig.system->start();
        QVERIFY(discord.process->waitForFinished(10000));
        QVERIFY2(timer.elapsed() < 4000, qPrintable(QString::number(timer.elapsed())));
        QCOMPARE(discord.process->exitCode(), 0);
        QTRY_COMPARE_WITH_TIMEOUT(blocked.count(), 1, 5000);
        QCOMPARE(blocked.at(0).at(0).toString(), QStringLiteral("Discord"));
        QCOMPARE(blocked.at(0).at(1).toString(), QStringLiteral("blocked"));
        QCOMPARE(signal_thread, QThread::currentThread());
        QCOMPARE(event_rows(rig.fixture), QStringList { QStringLiteral("Discord|blocked|blocked|hard") });
        rig.system->stop();
    }

    void soft_mode_minimises()
    {
        LinuxAppLockRig rig;
        QVERIFY2(rig.start(), qPrintable(rig.xvfb.error()));
        rig.fixture.database().set_setting(settings::app_lock_enforcement_mode.key(), QStringLiteral("soft"));
        XClient discord;
        QVERIFY(discord.start(
            rig.bin.path(), QStringLiteral("discord"), { QStringLiteral("general"), QStringLiteral("--wm-delete") }));
        XWindowDriver x;
        QTRY_COMPARE_WITH_TIMEOUT(x.active_window(), discord.window, 10000);
        QSignalSpy blocked(rig.system.get(), &AppLockFacade::app_blocked);
        rig.system->start();
        QTRY_VERIFY_WITH_TIMEOUT(blocked.count() >= 1, 10000);
        QCOMPARE(blocked.at(0).at(1).toString(), QStringLiteral("soft_blocked"));
        QTRY_COMPARE_WITH_TIMEOUT(x.wm_state(discord.window).value_or(0), 3u, 5000);
        rig.system->stop();
        QVERIFY(discord.running());
        QCOMPARE(event_rows(rig.fixture).value(0), QStringLiteral("Discord|soft_blocked|blocked|soft"));
    }

    // A client deaf to the close request and to SIGTERM is killed 0.3 s + 2 s after the request.
    void kills_a_client_that_ignores_close_and_terminate()
    {
        LinuxAppLockRig rig;
        QVERIFY2(rig.start(), qPrintable(rig.xvfb.error()));
        XClient discord;
        QVERIFY(discord.start(rig.bin.path(), QStringLiteral("discord"),
            { QStringLiteral("general"), QStringLiteral("--ignore-delete"), QStringLiteral("--ignore-term") }));
        XWindowDriver x;
        QTRY_COMPARE_WITH_TIMEOUT(x.active_window(), discord.window, 10000);
        rig.system->start();
        QVERIFY(discord.process->waitForReadyRead(10000));
        QCOMPARE(discord.process->readLine().trimmed(), QByteArray("delete"));
        QElapsedTimer timer;
        timer.start();
        QVERIFY(discord.process->waitForFinished(10000));
        QVERIFY2(timer.elapsed() >= 2200, qPrintable(QString::number(timer.elapsed())));
        QCOMPARE(discord.process->exitStatus(), QProcess::CrashExit); // SIGKILL
        QTRY_COMPARE_WITH_TIMEOUT(
            event_rows(rig.fixture), QStringList { QStringLiteral("Discord|blocked|blocked|hard") }, 5000);
        rig.system->stop();
    }

    // The window claims another client's PID; the X server's record names the true owner, so the
    // signals reach the blocked client and the bystander keeps running.
    void signals_reach_the_window_owner_not_the_claimed_pid()
    {
        LinuxAppLockRig rig;
        QVERIFY2(rig.start(), qPrintable(rig.xvfb.error()));
        XClient bystander;
        QVERIFY(bystander.start(rig.bin.path(), QStringLiteral("notes"), { QStringLiteral("Draft") }));
        XClient discord;
        QVERIFY(discord.start(rig.bin.path(), QStringLiteral("discord"),
            { QStringLiteral("general"), QStringLiteral("--ignore-delete"), QStringLiteral("--net-wm-pid"),
                QString::number(bystander.pid()) }));
        XWindowDriver x;
        QTRY_COMPARE_WITH_TIMEOUT(x.active_window(), discord.window, 10000);
        rig.system->start();
        QVERIFY(discord.process->waitForFinished(10000));
        QCOMPARE(discord.process->exitStatus(), QProcess::CrashExit); // SIGTERM
        rig.system->stop();
        QVERIFY(bystander.running());
        QCOMPARE(event_rows(rig.fixture), QStringList { QStringLiteral("Discord|blocked|blocked|hard") });
    }

    // A server without X-Resource: a window whose _NET_WM_PID names a windowless bash of the
    // user, and a rule "bash". Nothing ties the window to that bash, so the bash is left alone;
    // the window's own client (its X connection) is ended instead.
    void without_x_resource_the_window_client_is_ended_not_the_claimed_process()
    {
        LinuxAppLockRig rig;
        QVERIFY2(
            rig.start({ QStringLiteral("-extension"), QStringLiteral("X-Resource") }), qPrintable(rig.xvfb.error()));
        QVERIFY(rig.system->add_blocked_app(QStringLiteral("bash")));
        QProcess bash;
        bash.start(QStringLiteral("bash"), { QStringLiteral("-c"), QStringLiteral("read line") });
        QVERIFY(bash.waitForStarted(5000));
        XClient liar;
        QVERIFY(liar.start(rig.bin.path(), QStringLiteral("notes"),
            { QStringLiteral("Fake shell"), QStringLiteral("--ignore-delete"), QStringLiteral("--ignore-term"),
                QStringLiteral("--net-wm-pid"), QString::number(bash.processId()) }));
        XWindowDriver x;
        QTRY_COMPARE_WITH_TIMEOUT(x.active_window(), liar.window, 10000);
        DiagCapture diag;
        rig.system->start();
        // The client loses its connection: x_test_client then ends with status 2.
        QVERIFY(liar.process->waitForFinished(10000));
        QCOMPARE(liar.process->exitStatus(), QProcess::NormalExit);
        QCOMPARE(liar.process->exitCode(), 2);
        QTRY_COMPARE_WITH_TIMEOUT(event_rows(rig.fixture).size(), 1, 5000);
        rig.system->stop();
        QCOMPARE(bash.state(), QProcess::Running);
        QVERIFY2(!diag.lines().filter(QStringLiteral("without ending a process")).isEmpty(),
            qPrintable(diag.lines().join(QLatin1Char('\n'))));
        bash.kill();
        bash.waitForFinished(5000);
    }

    // Rules on the X server's and the window manager's process names and on this test's own:
    // with the root window active, then a client whose _NET_WM_PID claims the server, then one
    // that claims the window manager, nothing is ended, whether or not the server's record of a
    // window's owner is asked.
    void never_ends_the_display_server_or_window_manager()
    {
        LinuxAppLockRig rig;
        QVERIFY2(rig.start(), qPrintable(rig.xvfb.error()));
        const QString own_name = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
        for (const QString &name : { QStringLiteral("Xvfb"), QStringLiteral("openbox"), own_name })
            QVERIFY(rig.system->add_blocked_app(name));
        const std::int64_t server = rig.xvfb.server_pid();
        const std::int64_t window_manager = rig.xvfb.window_manager_pid();
        XWindowDriver x;
        for (const bool use_x_resource : { true, false }) {
            Platform platform = make_linux_platform();
            platform.foreground = std::make_shared<X11Desktop>(X11DesktopOptions { use_x_resource });
            AppLockWorker worker(platform, rig.fixture.database(), rig.clock);
            const auto passes = [&worker] {
                for (int pass = 0; pass < 2; ++pass)
                    worker.run_one_pass();
            };
            x.set_active_window(x.root_window());
            QVERIFY(!worker.get_foreground_app());
            passes();
            for (const std::int64_t claimed : { server, window_manager }) {
                XClient client;
                QVERIFY(client.start(rig.bin.path(), QStringLiteral("claimant"),
                    { QStringLiteral("Draft"), QStringLiteral("--net-wm-pid"), QString::number(claimed) }));
                QTRY_COMPARE_WITH_TIMEOUT(x.active_window(), client.window, 10000);
                passes();
                QVERIFY(client.running());
            }
        }
        QVERIFY(rig.xvfb.server_pid() == server && server != 0);
        QVERIFY(rig.xvfb.window_manager_pid() == window_manager && window_manager != 0);
        QVERIFY(::kill(static_cast<pid_t>(server), 0) == 0);
        QVERIFY(::kill(static_cast<pid_t>(window_manager), 0) == 0);
        QVERIFY(event_rows(rig.fixture).isEmpty());
    }

    // The display's core processes come from the connection and the window manager's check
    // window, and are protected whatever their names, with the processes that started them.
    void display_core_processes_are_protected()
    {
        XvfbServer xvfb;
        QVERIFY2(xvfb.start() && xvfb.start_window_manager(), qPrintable(xvfb.error()));
        X11Desktop desktop;
        const std::vector<std::int64_t> core = desktop.display_core_pids();
        QCOMPARE(core, (std::vector<std::int64_t> { xvfb.server_pid(), xvfb.window_manager_pid() }));
        ProcProcesses processes;
        QVERIFY(is_protected_process(processes, xvfb.server_pid(), core));
        QVERIFY(is_protected_process(processes, xvfb.window_manager_pid(), core));
        // This test started both, so its parent is in their line too, whatever its name.
        const std::optional<ProcessLineage> own = processes.process_lineage(QCoreApplication::applicationPid());
        QVERIFY(own);
        if (own->session_id != QCoreApplication::applicationPid() && own->parent_pid > 1)
            QVERIFY(is_protected_process(processes, own->parent_pid, core));
    }

    // Without a display the worker sees no foreground and acts on nothing.
    void without_display_nothing_is_enforced()
    {
        ScopedEnv no_display("DISPLAY", std::nullopt);
        DbFixture fixture;
        SystemClock clock;
        DiagCapture diag;
        AppLockSystem system(make_linux_platform(), fixture.database(), clock);
        QVERIFY(system.add_blocked_app(QStringLiteral("Discord")));
        system.start();
        QTest::qWait(1500);
        QVERIFY(system.worker_running());
        system.stop();
        QCOMPARE(fixture.count(QStringLiteral("restriction_events")), std::int64_t { 0 });
    }
};

NORVELLIX_TEST_CLASS(TestAppLockLinux)

#include "test_app_lock_linux.moc"
