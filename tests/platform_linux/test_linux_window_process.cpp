#include "platform/fake/fake_process_info.h"
#include "platform/linux/pidfd_process_control.h"
#include "platform/linux/proc_processes.h"
#include "platform/linux/x11_window_control.h"
#include "support/test_main.h"
#include "support/xvfb_server.h"
#include "x_client.h"
#include "x_window_driver.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

using namespace norvellix;
using namespace norvellix::test;

// Window requests to real clients, with openbox as the window manager and without one.
class TestLinuxWindowControl : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void minimize_iconifies_under_a_window_manager()
    {
        XvfbServer xvfb;
        QVERIFY2(xvfb.start(), qPrintable(xvfb.error()));
        QVERIFY2(xvfb.start_window_manager(), qPrintable(xvfb.error()));
        QTemporaryDir bin;
        XClient client;
        QVERIFY(client.start(bin.path(), QStringLiteral("notes"), { QStringLiteral("Draft") }));
        XWindowDriver x;
        QTRY_COMPARE_WITH_TIMEOUT(x.active_window(), client.window, 10000);
        QTRY_COMPARE_WITH_TIMEOUT(x.wm_state(client.window).value_or(0), 1u, 10000);

        X11WindowControl control;
        QVERIFY(control.minimize(client.window));
        QTRY_COMPARE_WITH_TIMEOUT(x.wm_state(client.window).value_or(0), 3u, 10000);
        QVERIFY(!x.viewable(client.window));
        QTest::qWait(200);
        QVERIFY(client.running());
    }

    void close_request_under_a_window_manager_data()
    {
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<int>("exit_code");
        // The window manager passes the request on as WM_DELETE_WINDOW.
        QTest::newRow("accepts WM_DELETE_WINDOW") << QStringList { "--wm-delete" } << 0;
        // openbox ends the connection of a client that cannot be asked.
        QTest::newRow("without WM_DELETE_WINDOW") << QStringList {} << 2;
    }
    void close_request_under_a_window_manager()
    {
        QFETCH(QStringList, options);
        QFETCH(int, exit_code);
        XvfbServer xvfb;
        QVERIFY2(xvfb.start(), qPrintable(xvfb.error()));
        QVERIFY2(xvfb.start_window_manager(), qPrintable(xvfb.error()));
        QTemporaryDir bin;
        XClient client;
        QVERIFY(client.start(bin.path(), QStringLiteral("notes"), QStringList { QStringLiteral("Draft") } + options));
        XWindowDriver x;
        QTRY_COMPARE_WITH_TIMEOUT(x.wm_state(client.window).value_or(0), 1u, 10000);

        X11WindowControl control;
        QVERIFY(control.request_close(client.window));
        QVERIFY(client.process->waitForFinished(10000));
        QCOMPARE(client.process->exitStatus(), QProcess::NormalExit);
        QCOMPARE(client.process->exitCode(), exit_code);
    }

    // A bare server: the request goes straight to a window that accepts WM_DELETE_WINDOW; a
    // window that does not gets nothing.
    void close_request_without_a_window_manager()
    {
        XvfbServer xvfb;
        QVERIFY2(xvfb.start(), qPrintable(xvfb.error()));
        QTemporaryDir bin;
        XClient polite;
        QVERIFY(polite.start(
            bin.path(), QStringLiteral("notes"), { QStringLiteral("Draft"), QStringLiteral("--wm-delete") }));
        XClient plain;
        QVERIFY(plain.start(bin.path(), QStringLiteral("notes"), { QStringLiteral("Other") }));

        X11WindowControl control;
        QVERIFY(control.request_close(polite.window));
        QVERIFY(polite.process->waitForFinished(10000));
        QCOMPARE(polite.process->exitStatus(), QProcess::NormalExit);
        QCOMPARE(polite.process->exitCode(), 0);
        QVERIFY(!control.request_close(plain.window));
        QTest::qWait(200);
        QVERIFY(plain.running());
    }

    void without_display_nothing_is_sent()
    {
        ScopedEnv no_display("DISPLAY", std::nullopt);
        X11WindowControl control;
        QVERIFY(!control.minimize(0x400001));
        QVERIFY(!control.request_close(0x400001));
    }
};

// Ending the test's own children, through pidfd and through the /proc identity.
class TestLinuxProcessControl : public QObject {
    Q_OBJECT

private:
    static PidfdProcessControl control(bool use_pidfd)
    {
        return PidfdProcessControl(std::make_shared<ProcProcesses>(), PidfdProcessControlOptions { use_pidfd });
    }
    static void modes()
    {
        QTest::addColumn<bool>("use_pidfd");
        QTest::newRow("pidfd") << true;
        QTest::newRow("proc identity") << false;
    }

private Q_SLOTS:
    void terminate_ends_a_child_data() { modes(); }
    void terminate_ends_a_child()
    {
        QFETCH(bool, use_pidfd);
        QProcess child;
        child.start(QStringLiteral("sleep"), { QStringLiteral("30") });
        QVERIFY(child.waitForStarted());
        PidfdProcessControl processes = control(use_pidfd);
        OpenedProcess opened = processes.open(child.processId());
        QCOMPARE(opened.result, ProcessControlResult::done);
        QCOMPARE(opened.handle->pid(), child.processId());
        QCOMPARE(opened.handle->terminate(), ProcessControlResult::done);
        QCOMPARE(opened.handle->wait_for_exit(5000), ProcessExitWait::exited);
        QVERIFY(child.waitForFinished(5000));
        QCOMPARE(child.exitStatus(), QProcess::CrashExit);
    }

    void child_ignoring_term_is_killed_after_the_wait_data() { modes(); }
    void child_ignoring_term_is_killed_after_the_wait()
    {
        QFETCH(bool, use_pidfd);
        QProcess child;
        child.start(QStringLiteral("sh"), { QStringLiteral("-c"), QStringLiteral("trap '' TERM; exec sleep 30") });
        QVERIFY(child.waitForStarted());
        // SIGTERM is ignored once the shell has handed over to sleep.
        ProcProcesses names;
        QTRY_COMPARE_WITH_TIMEOUT(
            names.process_name(child.processId()).value_or(QString()), QStringLiteral("sleep"), 5000);
        PidfdProcessControl processes = control(use_pidfd);
        OpenedProcess opened = processes.open(child.processId());
        QCOMPARE(opened.result, ProcessControlResult::done);
        QCOMPARE(opened.handle->terminate(), ProcessControlResult::done);
        QElapsedTimer timer;
        timer.start();
        QCOMPARE(opened.handle->wait_for_exit(2000), ProcessExitWait::timed_out);
        QVERIFY2(timer.elapsed() >= 1900, qPrintable(QString::number(timer.elapsed())));
        QVERIFY(child.state() == QProcess::Running);
        QCOMPARE(opened.handle->kill(), ProcessControlResult::done);
        QCOMPARE(opened.handle->wait_for_exit(5000), ProcessExitWait::exited);
        QVERIFY(child.waitForFinished(5000));
    }

    // Once the child has been reaped its handle reaches nothing, even if the ID comes back.
    void handle_of_a_reaped_child_is_gone_data() { modes(); }
    void handle_of_a_reaped_child_is_gone()
    {
        QFETCH(bool, use_pidfd);
        QProcess child;
        child.start(QStringLiteral("sleep"), { QStringLiteral("30") });
        QVERIFY(child.waitForStarted());
        PidfdProcessControl processes = control(use_pidfd);
        OpenedProcess opened = processes.open(child.processId());
        QCOMPARE(opened.result, ProcessControlResult::done);
        child.kill();
        QVERIFY(child.waitForFinished(5000));
        QCOMPARE(opened.handle->terminate(), ProcessControlResult::gone);
        QCOMPARE(opened.handle->kill(), ProcessControlResult::gone);
        QCOMPARE(opened.handle->wait_for_exit(100), ProcessExitWait::exited);
    }

    void vanished_pid_is_gone_data() { modes(); }
    void vanished_pid_is_gone()
    {
        QFETCH(bool, use_pidfd);
        QProcess child;
        child.start(QStringLiteral("true"), {});
        QVERIFY(child.waitForStarted());
        const qint64 pid = child.processId();
        QVERIFY(child.waitForFinished(5000));
        PidfdProcessControl processes = control(use_pidfd);
        QCOMPARE(processes.open(pid).result, ProcessControlResult::gone);
        QCOMPARE(processes.open(0).result, ProcessControlResult::gone);
        QCOMPARE(processes.open(-5).result, ProcessControlResult::gone);
    }
};

// The one rule of which processes are never acted on.
class TestProcessPolicy : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void policy_on_a_scripted_process_table_data()
    {
        QTest::addColumn<std::int64_t>("pid");
        QTest::addColumn<int>("state"); // -1: not in the table
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("protected_process");
        const int running = int(FakeProcessInfo::State::running);
        QTest::newRow("ordinary") << std::int64_t { 42 } << running << "discord" << false;
        QTest::newRow("PID 0") << std::int64_t { 0 } << -1 << "" << true;
        QTest::newRow("PID 1") << std::int64_t { 1 } << running << "bash" << true;
        QTest::newRow("negative") << std::int64_t { -3 } << -1 << "" << true;
        QTest::newRow("this program") << std::int64_t { 4000 } << running << "norvellix" << true;
        QTest::newRow("another user's") << std::int64_t { 42 } << int(FakeProcessInfo::State::other_user) << "discord"
                                        << true;
        QTest::newRow("access denied") << std::int64_t { 42 } << int(FakeProcessInfo::State::denied) << "discord"
                                       << true;
        QTest::newRow("look-up fails") << std::int64_t { 42 } << int(FakeProcessInfo::State::failing) << "discord"
                                       << true;
        QTest::newRow("ended") << std::int64_t { 42 } << int(FakeProcessInfo::State::zombie) << "discord" << false;
        QTest::newRow("not there") << std::int64_t { 42 } << -1 << "" << false;
        QTest::newRow("X server") << std::int64_t { 42 } << running << "Xorg" << true;
        for (const char *server : { "Xvfb", "Xvnc", "Xephyr", "Xtigervnc" })
            QTest::newRow(server) << std::int64_t { 42 } << running << server << true;
        QTest::newRow("shell") << std::int64_t { 42 } << running << "gnome-shell" << true;
        QTest::newRow("plasma") << std::int64_t { 42 } << running << "plasmashell" << true;
        QTest::newRow("window manager") << std::int64_t { 42 } << running << "openbox" << true;
        QTest::newRow("message bus") << std::int64_t { 42 } << running << "dbus-daemon" << true;
        QTest::newRow("exact names only") << std::int64_t { 42 } << running << "Openbox" << false;
        QTest::newRow("no prefix match") << std::int64_t { 42 } << running << "systemd-helper" << false;
    }
    void policy_on_a_scripted_process_table()
    {
        QFETCH(std::int64_t, pid);
        QFETCH(int, state);
        QFETCH(QString, name);
        QFETCH(bool, protected_process);
        FakeProcessInfo processes;
        processes.set_current_pid(4000);
        if (state >= 0) {
            FakeProcessInfo::Process process;
            process.name = name;
            process.state = static_cast<FakeProcessInfo::State>(state);
            processes.add_process(pid, process);
        }
        QCOMPARE(is_protected_process(processes, pid), protected_process);
    }

    // The same rule over a /proc tree: owners from "status", names from "comm", the program's
    // own ID from the system.
    void policy_on_a_proc_tree()
    {
        QTemporaryDir root;
        const auto add = [&](std::int64_t pid, const QString &name, char state, uint uid) {
            const QString dir = root.filePath(QStringLiteral("proc/%1").arg(pid));
            QDir().mkpath(dir);
            const auto write = [&](const char *entry, const QString &text) {
                QFile file(dir + QLatin1Char('/') + QLatin1String(entry));
                QVERIFY(file.open(QIODevice::WriteOnly));
                file.write(text.toUtf8());
            };
            write("stat",
                QStringLiteral("%1 (%2) %3 1 1 1 0 -1 0 0 0 0 0 0 0 0 0 20 0 1 0 12345 0 0\n")
                    .arg(pid)
                    .arg(name)
                    .arg(QLatin1Char(state)));
            write("status", QStringLiteral("Name:\t%1\nUid:\t%2\t%2\t%2\t%2\n").arg(name).arg(uid));
            write("comm", name + QLatin1Char('\n'));
        };
        const uint me = ::getuid();
        add(1, QStringLiteral("systemd"), 'S', me);
        add(4242, QStringLiteral("gnome-shell"), 'S', me);
        add(4343, QStringLiteral("discord"), 'S', me);
        add(4444, QStringLiteral("discord"), 'S', me + 1);
        add(4545, QStringLiteral("discord"), 'Z', me);
        add(QCoreApplication::applicationPid(), QStringLiteral("norvellix"), 'S', me);
        ProcProcesses processes(root.path());
        QVERIFY(is_protected_process(processes, 1));
        QVERIFY(is_protected_process(processes, 4242));
        QVERIFY(!is_protected_process(processes, 4343));
        QVERIFY(is_protected_process(processes, 4444));
        QVERIFY(!is_protected_process(processes, 4545));
        QVERIFY(!is_protected_process(processes, 4646)); // not there
        QVERIFY(is_protected_process(processes, QCoreApplication::applicationPid()));
    }
};

NORVELLIX_TEST_CLASS(TestLinuxWindowControl)
NORVELLIX_TEST_CLASS(TestLinuxProcessControl)
NORVELLIX_TEST_CLASS(TestProcessPolicy)

#include "test_linux_window_process.moc"
