#include "assistant/actions/assistant_actions.h"
#include "platform/linux/linux_app_launcher.h"
#include "platform/linux/pidfd_process_control.h"
#include "platform/linux/proc_processes.h"
#include "platform/linux/x11_desktop.h"
#include "platform/linux/x11_window_list.h"
#include "platform/linux/xdg_opener.h"
#include "platform/linux/xdg_trash.h"
#include "support/db_fixture.h"
#include "support/fake_assistant_store.h"
#include "support/fake_shell.h"
#include "support/temp_data_dir.h"
#include "support/temp_home.h"
#include "support/test_main.h"
#include "support/xvfb_server.h"
#include "x_client.h"
#include "x_window_driver.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QSet>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QTest>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <memory>

using namespace norvellix;
using namespace norvellix::test;

namespace {

const QString kYes = QStringLiteral("confirm_pending_action");

// The real /proc, but listing only the test's own children and the test itself, so no process
// of the developer's session is ever matched or signalled.
class ChildrenOnly final : public ProcessInfoSource {
public:
    bool available() const override { return real->available(); }
    std::optional<QString> process_name(std::int64_t pid) override { return real->process_name(pid); }
    std::int64_t current_pid() const override { return real->current_pid(); }
    ProcessRef look_up_process(std::int64_t pid) override { return real->look_up_process(pid); }
    QStringList process_command_line(const ProcessRef &process) override { return real->process_command_line(process); }
    bool process_is_running(const ProcessRef &process) override { return real->process_is_running(process); }
    std::optional<ProcessLineage> process_lineage(std::int64_t pid) override { return real->process_lineage(pid); }
    std::vector<std::int64_t> list_pids() override
    {
        std::vector<std::int64_t> pids;
        for (const std::int64_t pid : real->list_pids()) {
            if (allowed.contains(pid))
                pids.push_back(pid);
        }
        return pids;
    }
    QString executable(std::int64_t pid) override { return real->executable(pid); }
    std::optional<bool> shares_display(std::int64_t pid) override { return real->shares_display(pid); }

    std::shared_ptr<ProcProcesses> real = std::make_shared<ProcProcesses>();
    QSet<std::int64_t> allowed;
};

// A private display with openbox, running copies of the test client under application names,
// and an executor on the real Linux process, launch and foreground backends.
struct ProcessesRig {
    bool start()
    {
        if (!xvfb.start() || !xvfb.start_window_manager())
            return false;
        processes->allowed.insert(processes->current_pid());
        platform.processes = processes;
        platform.process_control = std::make_shared<PidfdProcessControl>(processes->real);
        platform.foreground = std::make_shared<X11Desktop>();
        platform.window_list = std::make_shared<X11WindowList>();
        platform.app_launcher = std::make_shared<LinuxAppLauncher>(std::make_shared<SystemProcessLauncher>());
        return true;
    }

    XClient &run(const QString &name, const QStringList &arguments = {})
    {
        clients.push_back(std::make_unique<XClient>());
        XClient &client = *clients.back();
        // The first argument is the window title; the name stands in when none is given.
        if (client.start(bin.path(), name, arguments.isEmpty() ? QStringList { name } : arguments))
            processes->allowed.insert(client.pid());
        // A program is this desktop's by its window here, which the window manager lists once it
        // manages it; a client shown on another display never is.
        // A window never listed fails the checks on what is offered, which name the client.
        if (!arguments.contains(QStringLiteral("--display")))
            static_cast<void>(QTest::qWaitFor([&] { return lists_window_of(client.pid()); }, 10000));
        return client;
    }

    bool lists_window_of(std::int64_t pid)
    {
        for (const DesktopWindow &window : platform.window_list->windows().value_or(std::vector<DesktopWindow>())) {
            if (window.pid == pid)
                return true;
        }
        return false;
    }

    void build() { executor = std::make_unique<AssistantActionExecutor>(&monitor, &store, nullptr, platform, clock); }

    ActionResult ask(const QString &action, const QString &app_name = {})
    {
        return executor->execute(action, { { QStringLiteral("app_name"), app_name } });
    }

    XvfbServer xvfb;
    DbFixture fixture; // the monitor reads the configuration
    TestClock clock { QStringLiteral("2025-06-03 14:07:09") };
    FakeActivityMonitor monitor { clock, std::make_shared<ShellLog>() };
    FakeAssistantStore store;
    QTemporaryDir bin;
    std::shared_ptr<ChildrenOnly> processes = std::make_shared<ChildrenOnly>();
    Platform platform;
    std::vector<std::unique_ptr<XClient>> clients;
    std::unique_ptr<AssistantActionExecutor> executor;
};

// Waits for the client to end and tells by which signal (0: it exited by itself or still runs).
int ended_by_signal(XClient &client)
{
    if (!client.process->waitForFinished(5000))
        return 0;
    return client.process->exitStatus() == QProcess::CrashExit ? client.process->exitCode() : 0;
}

// While it lives, this process's standard input is a pipe that nothing writes to, so a program
// started meanwhile inherits an input that never ends (the test client quits at its end).
struct OpenInput {
    OpenInput()
    {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0)
            return;
        read_end = fds[0];
        write_end = fds[1];
        saved = ::fcntl(0, F_DUPFD_CLOEXEC, 3);
        ok = saved >= 0 && ::dup2(read_end, 0) == 0;
    }
    ~OpenInput()
    {
        if (saved >= 0) {
            ::dup2(saved, 0);
            ::close(saved);
        }
        for (const int fd : { read_end, write_end }) {
            if (fd >= 0)
                ::close(fd);
        }
    }
    OpenInput(const OpenInput &) = delete;
    OpenInput &operator=(const OpenInput &) = delete;

    bool ok = false;
    int read_end = -1;
    int write_end = -1;
    int saved = -1;
};

} // namespace

// A script file made executable.
bool write_script(const QString &path, const QByteArray &text)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(text) != text.size())
        return false;
    file.close();
    return file.setPermissions(file.permissions() | QFileDevice::ExeOwner | QFileDevice::ReadOwner);
}

// While it lives, this process's standard error goes into a file, so a test can read what reached it.
struct CapturedError {
    CapturedError()
    {
        file.open();
        saved = ::fcntl(2, F_DUPFD_CLOEXEC, 3);
        ok = saved >= 0 && ::dup2(file.handle(), 2) == 2;
    }
    ~CapturedError()
    {
        if (saved >= 0) {
            ::dup2(saved, 2);
            ::close(saved);
        }
    }
    CapturedError(const CapturedError &) = delete;
    CapturedError &operator=(const CapturedError &) = delete;
    QByteArray text() const
    {
        QFile read(file.fileName());
        return read.open(QIODevice::ReadOnly) ? read.readAll() : QByteArray();
    }

    QTemporaryFile file;
    int saved = -1;
    bool ok = false;
};

// Listing, closing and launching applications with real processes under a private X server.
class TestAssistantProcessesX11 : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void lists_and_closes_real_processes()
    {
        ProcessesRig rig;
        QVERIFY2(rig.start(), qPrintable(rig.xvfb.error()));
        XClient &code1 = rig.run(QStringLiteral("code"));
        XClient &code2 = rig.run(QStringLiteral("code"));
        XClient &spotify = rig.run(QStringLiteral("spotify"));
        // Mentions spotify in its command line only (as its window title).
        XClient &slack = rig.run(QStringLiteral("slack"), { QStringLiteral("--spotify") });
        XClient &shell = rig.run(QStringLiteral("gnome-shell"));
        XClient &ours = rig.run(QStringLiteral("norvellix"));
        for (XClient *client : { &code1, &code2, &spotify, &slack, &shell, &ours })
            QVERIFY(client->running());
        // Busy processes without a window are no applications: a shell loop and a windowless copy.
        QProcess busy;
        busy.start(QStringLiteral("/bin/sh"), { QStringLiteral("-c"), QStringLiteral("while :; do :; done") });
        QVERIFY(busy.waitForStarted(10000));
        rig.processes->allowed.insert(busy.processId());
        const auto stop_busy = qScopeGuard([&busy] {
            busy.kill();
            busy.waitForFinished(5000);
        });
        // A program named code too, but one that opens no window (a copy of sleep).
        QVERIFY(QDir().mkpath(rig.bin.filePath(QStringLiteral("idle"))));
        const QString idle_code = rig.bin.filePath(QStringLiteral("idle/code"));
        QVERIFY(QFile::copy(QStringLiteral("/bin/sleep"), idle_code));
        QProcess windowless;
        windowless.start(idle_code, { QStringLiteral("600") });
        QVERIFY(windowless.waitForStarted(10000));
        rig.processes->allowed.insert(windowless.processId());
        const auto stop_windowless = qScopeGuard([&windowless] {
            windowless.kill();
            windowless.waitForFinished(5000);
        });
        rig.build();

        const ActionResult listing = rig.ask(QStringLiteral("list_running_apps"));
        QCOMPARE(listing.message, QStringLiteral("I can see these running apps: VS Code, Slack, Spotify."));
        const QVariantList apps = listing.data->value(QStringLiteral("apps")).toList();
        QCOMPARE(apps.size(), 3);
        QCOMPARE(apps.first().toMap().value(QStringLiteral("process_count")).toInt(), 2);

        QCOMPARE(rig.ask(QStringLiteral("close_app"), QStringLiteral("spotify")).message,
            QStringLiteral("I can do that. Say yes to confirm: Close 1 running process for spotify: spotify."));
        QCOMPARE(rig.ask(kYes).message, QStringLiteral("I asked to close 1 process for spotify."));
        QCOMPARE(ended_by_signal(spotify), SIGTERM);
        QVERIFY(slack.running());

        // The windowless copy is no program of this desktop: only those with a window here count.
        QCOMPARE(rig.ask(QStringLiteral("force_close_app"), QStringLiteral("code")).message,
            QStringLiteral(
                "I can do that. Say yes to confirm: Force close 2 running processes for code: code (2 processes)."));
        QCOMPARE(rig.ask(kYes).message, QStringLiteral("I force-closed 2 processes for code."));
        QCOMPARE(ended_by_signal(code1), SIGKILL);
        QCOMPARE(ended_by_signal(code2), SIGKILL);
        QCOMPARE(windowless.state(), QProcess::Running);

        QCOMPARE(rig.ask(QStringLiteral("close_app"), QStringLiteral("gnome shell")).message,
            QStringLiteral("I couldn't find a running app matching gnome shell."));
        QCOMPARE(rig.ask(QStringLiteral("close_app"), QStringLiteral("norvellix")).message,
            QStringLiteral("I couldn't find a running app matching norvellix."));
        QVERIFY(shell.running());
        QVERIFY(ours.running());
        QVERIFY(slack.running());
    }

    void processes_gone_before_yes()
    {
        ProcessesRig rig;
        QVERIFY2(rig.start(), qPrintable(rig.xvfb.error()));
        XClient &code1 = rig.run(QStringLiteral("code"));
        XClient &code2 = rig.run(QStringLiteral("code"));
        QVERIFY(code1.running() && code2.running());
        rig.build();
        QVERIFY(rig.ask(QStringLiteral("close_app"), QStringLiteral("vs code")).success);
        for (XClient *client : { &code1, &code2 }) {
            client->process->write("quit\n");
            QVERIFY(client->process->waitForFinished(5000));
        }
        QCOMPARE(rig.ask(kYes).message, QStringLiteral("I couldn't find any running process for vs code anymore."));
    }

    // A common name finds the running program through the launcher's table of programs.
    void closes_by_common_name_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QString>("request");
        QTest::newRow("the terminal") << "xterm"
                                      << "the terminal";
        QTest::newRow("the browser") << "firefox-esr"
                                     << "the browser";
        QTest::newRow("the file manager") << "nautilus"
                                          << "the file manager";
        QTest::newRow("calculator") << "gnome-calculator"
                                    << "calculator";
    }
    void closes_by_common_name()
    {
        QFETCH(QString, program);
        QFETCH(QString, request);
        ProcessesRig rig;
        QVERIFY2(rig.start(), qPrintable(rig.xvfb.error()));
        XClient &client = rig.run(program);
        QVERIFY(client.running());
        rig.build();
        QCOMPARE(rig.ask(QStringLiteral("close_app"), request).message,
            QStringLiteral("I can do that. Say yes to confirm: Close 1 running process for %1: %2.").arg(request, program));
        QCOMPARE(rig.ask(kYes).message, QStringLiteral("I asked to close 1 process for %1.").arg(request));
        QCOMPARE(ended_by_signal(client), SIGTERM);
    }

    // While the user types to the assistant, this program's own window is in front.
    void current_app_is_never_this_program()
    {
        ProcessesRig rig;
        QVERIFY2(rig.start(), qPrintable(rig.xvfb.error()));
        XClient &code = rig.run(QStringLiteral("code"));
        QVERIFY(code.running());
        MonitorStatus status;
        status.status = QStringLiteral("running");
        status.current_app = QStringLiteral("VS Code");
        rig.monitor.scripted_status = status;
        XWindowDriver x;
        QVERIFY(x.connected());
        QTRY_COMPARE_WITH_TIMEOUT(x.active_window(), code.window, 10000);
        const std::uint32_t own_window = x.create_window();
        x.set_active_window(own_window);
        const std::optional<ForegroundWindow> front = rig.platform.foreground->foreground();
        QVERIFY(front);
        QCOMPARE(front->pid, rig.processes->current_pid());
        rig.build();

        QCOMPARE(rig.ask(QStringLiteral("close_current_app")).message,
            QStringLiteral("I can't tell which app is currently active."));
        QVERIFY(!rig.executor->pending_action);
        QVERIFY(code.running());

        // With the client in front the same request names it.
        x.set_active_window(code.window);
        QCOMPARE(rig.ask(QStringLiteral("close_current_app")).message,
            QStringLiteral("I can do that. Say yes to confirm: Close 1 running process for VS Code: code."));
    }

    // The same user runs the same program on another display (another graphical session):
    // closing by name offers and ends only the copy on this desktop, named with its window title.
    void closes_only_this_desktops_programs()
    {
        XvfbServer other;
        QVERIFY2(other.start(), qPrintable(other.error()));
        QTemporaryDir other_bin;
        XClient elsewhere;
        QVERIFY(elsewhere.start(other_bin.path(), QStringLiteral("xcalc"), { QStringLiteral("Calculator") }));
        ProcessesRig rig;
        QVERIFY2(rig.start(), qPrintable(rig.xvfb.error()));
        QVERIFY(rig.xvfb.display() != other.display());
        rig.processes->allowed.insert(elsewhere.pid());
        XClient &here = rig.run(QStringLiteral("xcalc"), { QStringLiteral("Calculator") });
        QVERIFY(here.running());
        // Its environment names this display, but its window is on the other one.
        XClient &far = rig.run(
            QStringLiteral("xcalc"), { QStringLiteral("Far Calc"), QStringLiteral("--display"), other.display() });
        QVERIFY(far.running());
        // The window manager lists the window once it manages it.
        const auto listed = [&] {
            for (const DesktopWindow &window : rig.platform.window_list->windows().value_or(std::vector<DesktopWindow>())) {
                if (window.pid == here.pid())
                    return true;
            }
            return false;
        };
        QTRY_VERIFY_WITH_TIMEOUT(listed(), 10000);
        rig.build();

        QCOMPARE(rig.ask(QStringLiteral("close_app"), QStringLiteral("calculator")).message,
            QStringLiteral("I can do that. Say yes to confirm: Close 1 running process for calculator: "
                           "xcalc \"Calculator\"."));
        // A second copy started before the yes is not what the question named.
        XClient &second = rig.run(QStringLiteral("xcalc"), { QStringLiteral("Second Calc") });
        QVERIFY(second.running());
        QCOMPARE(rig.ask(kYes).message, QStringLiteral("I asked to close 1 process for calculator."));
        QCOMPARE(ended_by_signal(here), SIGTERM);
        QVERIFY(second.running());
        QVERIFY(far.running());
        QVERIFY(elsewhere.running());
        second.process->write("quit\n");
        QVERIFY(second.process->waitForFinished(5000));
        QCOMPARE(rig.ask(QStringLiteral("close_app"), QStringLiteral("calculator")).message,
            QStringLiteral("I couldn't find a running app matching calculator."));
    }

    // The desktop's opener decides what the reply says: opened; not opened, and why; a note
    // saved at its path but not opened. `opener` is the xdg-open script; empty: none installed.
    void desktop_opener_reports_what_happened_data()
    {
        QTest::addColumn<QByteArray>("opener");
        QTest::addColumn<QString>("action");
        QTest::addColumn<QVariantMap>("payload");
        QTest::addColumn<bool>("success");
        QTest::addColumn<QString>("reply"); // "~" stands for the home folder, "*" for the note's path
        const QByteArray refuses = "#!/bin/sh\necho 'xdg-open: no method available' >&2\nexit 3\n";
        const QByteArray opens = "#!/bin/sh\nexit 0\n";
        // As xdg-open does for a program it runs in its own place: still running when asked.
        const QByteArray keeps_running = "#!/bin/sh\nexec /bin/sleep 30\n";
        const QString why = QStringLiteral("no program on this desktop is set up to open it (xdg-open: no method available)");
        QTest::newRow("folder refused") << refuses << "open_downloads" << QVariantMap() << false
                                        << "I couldn't open your Downloads folder: " + why + ".";
        QTest::newRow("folder opened") << opens << "open_downloads" << QVariantMap() << true
                                       << "I opened your Downloads folder.";
        QTest::newRow("folder handed to a program that keeps going")
            << keeps_running << "open_documents" << QVariantMap() << true << "I opened your Documents folder.";
        QTest::newRow("address refused") << refuses << "open_website_alias" << QVariantMap { { "alias", "youtube" } }
                                         << false << "I couldn't open https://www.youtube.com: " + why + ".";
        QTest::newRow("address opened") << opens << "open_website" << QVariantMap { { "url", "wikipedia.org" } }
                                        << true << "I opened https://wikipedia.org in your browser.";
        QTest::newRow("no opener installed")
            << QByteArray() << "open_downloads" << QVariantMap() << false
            << "I couldn't open your Downloads folder: this desktop has no program to open files with (xdg-open is "
               "not installed).";
        QTest::newRow("note saved, not opened")
            << refuses << "create_note" << QVariantMap { { "content", "buy milk" } } << true
            << "I saved a note for you at *, but couldn't open it: " + why + ".";
        QTest::newRow("note saved and opened") << opens << "create_note" << QVariantMap { { "content", "buy milk" } }
                                               << true << "I saved a note for you in Norvellix Notes and opened it.";
    }
    void desktop_opener_reports_what_happened()
    {
        QFETCH(QByteArray, opener);
        QFETCH(QString, action);
        QFETCH(QVariantMap, payload);
        DbFixture fixture;
        TempHome home;
        QTemporaryDir bin;
        if (!opener.isEmpty())
            QVERIFY(write_script(bin.filePath(QStringLiteral("xdg-open")), opener));
        ScopedEnv path("PATH", bin.path());
        TestClock clock { QStringLiteral("2025-06-03 14:07:09") };
        FakeActivityMonitor monitor { clock, std::make_shared<ShellLog>() };
        FakeAssistantStore store;
        Platform platform;
        platform.opener = std::make_shared<XdgOpener>(std::make_shared<QtDesktopOpener>(), 500);
        AssistantActionExecutor executor(&monitor, &store, nullptr, platform, clock);

        const ActionResult result = executor.execute(action, payload);
        QFETCH(QString, reply);
        reply.replace(QLatin1Char('~'), home.home());
        if (result.data && result.data->contains(QStringLiteral("path")))
            reply.replace(QLatin1Char('*'), result.data->value(QStringLiteral("path")).toString());
        QCOMPARE(result.message, reply);
        QTEST(result.success, "success");
    }

    // A launched program's output goes nowhere near this program's, and the reply names it as its
    // menu entry does: by its own name, or through the link it was started by.
    void launched_programs_are_named_and_kept_quiet()
    {
        ProcessesRig rig;
        QVERIFY2(rig.start(), qPrintable(rig.xvfb.error()));
        TempHome home;
        ScopedEnv data_dirs("XDG_DATA_DIRS", home.at(QStringLiteral("no-system-entries")));
        QTemporaryDir bin;
        const QString marker = bin.filePath(QStringLiteral("started"));
        const QByteArray noisy = "#!/bin/sh\necho 'Warning: cannot load font' >&2\necho 'chatter'\n: > '"
            + QFile::encodeName(marker) + "'\n";
        QVERIFY(write_script(bin.filePath(QStringLiteral("gnome-calculator")), noisy));
        QVERIFY(write_script(bin.filePath(QStringLiteral("realterm")), noisy));
        QVERIFY(QFile::link(bin.filePath(QStringLiteral("realterm")), bin.filePath(QStringLiteral("x-terminal-emulator"))));
        TempHome::write(home.data_home() + QStringLiteral("/applications/org.example.Calculator.desktop"),
            "[Desktop Entry]\nType=Application\nName=Calculator Deluxe\nExec=gnome-calculator %U\n");
        TempHome::write(home.data_home() + QStringLiteral("/applications/realterm.desktop"),
            "[Desktop Entry]\nType=Application\nName=Real Term\nExec=realterm\n");
        TempHome::write(home.data_home() + QStringLiteral("/applications/realterm-server.desktop"),
            "[Desktop Entry]\nType=Application\nName=Real Term Server\nExec=realterm --server\n");
        ScopedEnv path("PATH", bin.path());

        rig.platform.app_launcher = std::make_shared<LinuxAppLauncher>(
            std::make_shared<SystemProcessLauncher>(SystemProcessLauncher::Output::discarded));
        rig.build();
        CapturedError captured;
        QVERIFY(captured.ok);
        QCOMPARE(rig.ask(QStringLiteral("launch_app"), QStringLiteral("calculator")).message,
            QStringLiteral("I opened Calculator Deluxe for you."));
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(marker), 10000);
        QVERIFY(QFile::remove(marker));
        QCOMPARE(rig.ask(QStringLiteral("launch_app"), QStringLiteral("terminal")).message,
            QStringLiteral("I opened Real Term for you."));
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(marker), 10000);
        const QByteArray written = captured.text();
        QVERIFY2(!written.contains("cannot load font") && !written.contains("chatter"), written.constData());
    }

    void launches_a_real_program()
    {
        ProcessesRig rig;
        QVERIFY2(rig.start(), qPrintable(rig.xvfb.error()));
        const QString program = rig.bin.filePath(QStringLiteral("gnome-calculator"));
        QVERIFY(QFile::copy(x_test_client_path(), program));
        ScopedEnv path("PATH", rig.bin.path());
        rig.build();

        OpenInput input;
        QVERIFY(input.ok);
        QCOMPARE(rig.ask(QStringLiteral("launch_app"), QStringLiteral("calculator")).message,
            QStringLiteral("I opened Gnome Calculator for you."));
        ProcProcesses proc;
        std::int64_t started = 0;
        const auto find = [&] {
            for (const std::int64_t pid : proc.list_pids()) {
                if (proc.executable(pid) == program)
                    started = pid;
            }
            return started != 0;
        };
        QTRY_VERIFY_WITH_TIMEOUT(find(), 10000);
        // look_up_process finds only this user's processes.
        const ProcessRef found = proc.look_up_process(started);
        QCOMPARE(found.pid, started);
        QCOMPARE(proc.process_name(started), std::optional<QString>(QStringLiteral("gnome-calculator")));
        ::kill(static_cast<pid_t>(started), SIGKILL);
    }
};

NORVELLIX_TEST_CLASS(TestAssistantProcessesX11)
#include "test_assistant_processes_x11.moc"
