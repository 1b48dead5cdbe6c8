#include "desktop_checks.h"
#include "headless_desktops.h"

#include "base/clock.h"
#include "core/app_lock.h"
#include "core/monitor.h"
#include "platform/linux/gnome_desktop.h"
#include "platform/linux/linux_platform.h"
#include "platform/linux/x11_desktop.h"
#include "support/db_fixture.h"
#include "support/diag_capture.h"
#include "support/test_main.h"

#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QElapsedTimer>
#include <QFile>
#include <QLocalServer>
#include <QProcess>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

using namespace norvellix;
using namespace norvellix::test;

namespace {

bool call_extensions(HeadlessGnomeShell &shell, const QString &method)
{
    QDBusMessage message = QDBusMessage::createMethodCall(QStringLiteral("org.gnome.Shell"),
        QStringLiteral("/org/gnome/Shell"), QStringLiteral("org.gnome.Shell.Extensions"), method);
    message.setArguments({ QLatin1String(kGnomeExtensionUuid) });
    return shell.bus().call(message, QDBus::Block, 5000).type() == QDBusMessage::ReplyMessage;
}

// Switches the extension off, or on until it answers: GNOME Shell 43 now and then leaves an
// extension it was asked to enable loaded but not enabled; it is then switched off and on again.
bool set_extension(HeadlessGnomeShell &shell, bool enabled)
{
    if (!enabled)
        return call_extensions(shell, QStringLiteral("DisableExtension"));
    const auto answers = [&shell] {
        return shell.bus()
                   .call(QDBusMessage::createMethodCall(QStringLiteral("org.gnome.Shell"),
                             QStringLiteral("/org/norvellix/Foreground"), QStringLiteral("org.norvellix.Foreground"),
                             QStringLiteral("GetFocus")),
                       QDBus::Block, 2000)
                   .type()
            == QDBusMessage::ReplyMessage;
    };
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (attempt > 0)
            call_extensions(shell, QStringLiteral("DisableExtension"));
        if (!call_extensions(shell, QStringLiteral("EnableExtension")))
            return false;
        // It must stay on: GNOME Shell may still act on an earlier switch.
        if (QTest::qWaitFor(answers, 4000) && (QTest::qWait(1500), answers()))
            return true;
    }
    return false;
}

// Sets GNOME Shell's switch for all extensions.
bool set_user_extensions(HeadlessGnomeShell &shell, bool enabled)
{
    QDBusMessage message = QDBusMessage::createMethodCall(QStringLiteral("org.gnome.Shell"),
        QStringLiteral("/org/gnome/Shell"), QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Set"));
    message.setArguments({ QStringLiteral("org.gnome.Shell.Extensions"), QStringLiteral("UserExtensionsEnabled"),
        QVariant::fromValue(QDBusVariant(enabled)) });
    return shell.bus().call(message, QDBus::Block, 5000).type() == QDBusMessage::ReplyMessage;
}

} // namespace

// An idle monitor of anyone's: it answers an hour of idle time.
class StandInIdleMonitor : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.gnome.Mutter.IdleMonitor")

public Q_SLOTS:
    qulonglong GetIdletime() { return 3600000; }
};

// The GNOME route against a private headless GNOME Shell with the program's extension and native
// terminals; one shell serves the class, the last test ends it.
class TestWaylandGnome : public QObject {
    Q_OBJECT

    std::unique_ptr<HeadlessGnomeShell> shell_;

private Q_SLOTS:
    void initTestCase()
    {
        shell_ = std::make_unique<HeadlessGnomeShell>();
        if (!shell_->start())
            QSKIP(qPrintable(QStringLiteral("headless GNOME Shell cannot run here: ") + shell_->error()));
    }
    void cleanupTestCase() { shell_.reset(); }

    void platform_chooses_the_extension_and_tells_it_once()
    {
        DiagCapture diag;
        const Platform platform = make_linux_platform();
        const Platform again = make_linux_platform();
        expect_platform_of<GnomeDesktop>(platform, shell_->pid());
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(platform.foreground, std::dynamic_pointer_cast<ForegroundWindowSource>(platform.idle));
        QCOMPARE(diag.lines().filter(QStringLiteral("Foreground")),
            QStringList { QStringLiteral(
                "Foreground from the Norvellix GNOME Shell extension, idle from Mutter's idle monitor") });
    }

    // Only the Norvellix program is answered: another process of the same user reads no window
    // and closes none.
    void another_process_is_refused_and_closes_nothing()
    {
        const std::shared_ptr<GnomeDesktop> desktop = GnomeDesktop::open();
        QVERIFY(desktop);
        QProcess *window = shell_->start_terminal(QStringLiteral("victim"), QStringLiteral("Victim"));
        QVERIFY(window);
        QTRY_COMPARE_WITH_TIMEOUT(seen(*desktop).app_id, QStringLiteral("victim"), 10000);
        const std::uint64_t window_id = desktop->foreground()->window_id;
        const auto gdbus = [this](const QString &method, const QStringList &arguments) {
            QProcess client;
            QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
            environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), shell_->bus_address());
            client.setProcessEnvironment(environment);
            client.start(QStringLiteral("gdbus"), QStringList { QStringLiteral("call"), QStringLiteral("--session"),
                QStringLiteral("--dest"), QStringLiteral("org.gnome.Shell"), QStringLiteral("--object-path"),
                QStringLiteral("/org/norvellix/Foreground"), QStringLiteral("--method"),
                QStringLiteral("org.norvellix.Foreground.") + method } + arguments);
            client.waitForFinished(10000);
            return std::pair { client.exitCode(), QString::fromUtf8(client.readAllStandardError()) };
        };
        if (QStandardPaths::findExecutable(QStringLiteral("gdbus")).isEmpty())
            QSKIP("gdbus is not installed");
        for (const auto &[method, arguments] : { std::pair { QStringLiteral("GetFocus"), QStringList() },
                 std::pair { QStringLiteral("Close"), QStringList { QString::number(window_id) } },
                 std::pair { QStringLiteral("Minimize"), QStringList { QString::number(window_id) } } }) {
            const auto [code, error] = gdbus(method, arguments);
            QVERIFY2(code != 0 && error.contains(QStringLiteral("AccessDenied")), qPrintable(method + QLatin1Char(' ') + error));
        }
        QTest::qWait(500);
        QCOMPARE(window->state(), QProcess::Running);
        QCOMPARE(seen(*desktop).app_id, QStringLiteral("victim"));
        window->kill();
        window->waitForFinished(5000);
    }

    void foreground_follows_the_focus()
    {
        const std::shared_ptr<GnomeDesktop> desktop = GnomeDesktop::open();
        QVERIFY(desktop);
        QProcess *alpha = shell_->start_terminal(QStringLiteral("alpha"), QStringLiteral("First window"));
        QVERIFY(alpha);
        QTRY_COMPARE_WITH_TIMEOUT(seen(*desktop).app_id, QStringLiteral("alpha"), 10000);
        QTemporaryDir pipes;
        const QString rename = pipes.filePath(QStringLiteral("rename"));
        QCOMPARE(::mkfifo(QFile::encodeName(rename).constData(), 0600), 0);
        QProcess *beta = shell_->start_terminal(QStringLiteral("beta"), QStringLiteral("Second window"), {},
            rename_on_line(rename));
        QVERIFY(beta);
        QTRY_COMPARE_WITH_TIMEOUT(seen(*desktop).app_id, QStringLiteral("beta"), 10000);

        QCOMPARE(seen(*desktop).title, QStringLiteral("Second window"));
        QCOMPARE(seen(*desktop).pid, std::int64_t { beta->processId() });
        QFile pipe(rename);
        QVERIFY(pipe.open(QIODevice::WriteOnly));
        QVERIFY(pipe.write("go\n") == 3);
        pipe.close();
        QTRY_COMPARE(seen(*desktop).title, QStringLiteral("Renamed"));
        // A closed window hands the focus back.
        beta->kill();
        QVERIFY(beta->waitForFinished(5000));
        QTRY_COMPARE(seen(*desktop).app_id, QStringLiteral("alpha"));
        QCOMPARE(seen(*desktop).title, QStringLiteral("First window"));
        QCOMPARE(seen(*desktop).pid, std::int64_t { alpha->processId() });

        alpha->kill();
        QVERIFY(alpha->waitForFinished(5000));
        QTRY_VERIFY(!desktop->foreground());
    }

    void idle_time_grows_and_input_resets_it()
    {
        const std::shared_ptr<GnomeDesktop> desktop = GnomeDesktop::open();
        QVERIFY(desktop);
        QVERIFY(desktop->idle_available());
        QVERIFY(shell_->simulate_input());
        const std::int64_t after_input = desktop->idle_ms();
        QVERIFY2(after_input < 1000, qPrintable(QString::number(after_input)));
        QTRY_VERIFY_WITH_TIMEOUT(desktop->idle_ms() >= 1500, 5000);
        QVERIFY(shell_->simulate_input());
        QVERIFY(desktop->idle_ms() < 1000);
    }

    void the_app_lock_closes_a_blocked_native_application()
    {
        QTemporaryDir bin;
        const QString program = bin.filePath(QStringLiteral("discord"));
        QVERIFY(QFile::copy(shell_->terminal_program(), program));
        QProcess *other = nullptr;
        QProcess *discord = nullptr;
        {
            const std::shared_ptr<GnomeDesktop> desktop = GnomeDesktop::open();
            QVERIFY(desktop);
            // One window after the other, so the blocked one is surely the last to take focus.
            other = shell_->start_terminal(QStringLiteral("notes"), QStringLiteral("Notes"));
            QVERIFY(other);
            QTRY_COMPARE_WITH_TIMEOUT(seen(*desktop).app_id, QStringLiteral("notes"), 10000);
            discord = shell_->start_terminal(QStringLiteral("discord"), QStringLiteral("general"), program);
            QVERIFY(discord);
            QTRY_COMPARE_WITH_TIMEOUT(seen(*desktop).app_id, QStringLiteral("discord"), 10000);
            QVERIFY(!desktop->request_close(987654));
        }

        expect_blocked_window_closed(discord, other);
        other->kill();
        other->waitForFinished(5000);
    }

    void the_program_records_native_windows()
    {
        QTemporaryDir bin;
        std::vector<QProcess *> clients;
        const std::shared_ptr<GnomeDesktop> desktop = GnomeDesktop::open();
        QVERIFY(desktop);
        const QString code = bin.filePath(QStringLiteral("code"));
        const QString spotify = bin.filePath(QStringLiteral("spotify"));
        QVERIFY(QFile::copy(shell_->terminal_program(), code));
        QVERIFY(QFile::copy(shell_->terminal_program(), spotify));
        clients.push_back(shell_->start_terminal(QStringLiteral("code"), QStringLiteral("Window of code"), code));
        QVERIFY(clients.back());
        QTRY_COMPARE_WITH_TIMEOUT(seen(*desktop).app_id, QStringLiteral("code"), 10000);

        // The new window takes the focus: the switch is when it is seen in front.
        const RecordedRun run = record_two_windows(
            [&] {
                clients.push_back(
                    shell_->start_terminal(QStringLiteral("spotify"), QStringLiteral("Window of spotify"), spotify));
                return clients.back()
                    && QTest::qWaitFor([&] { return seen(*desktop).app_id == QStringLiteral("spotify"); }, 10000);
            },
            3000);
        QVERIFY2(run.failure.isEmpty(), qPrintable(run.failure + QLatin1Char('\n') + QString::fromUtf8(run.output)));
        QCOMPARE(run.output.count("Foreground"), 1);
        QCOMPARE(
            run.output.count("Foreground from the Norvellix GNOME Shell extension, idle from Mutter's idle monitor\n"),
            1);
        const QString differences = compare_rows(run, { QStringLiteral("VS Code"), QStringLiteral("Spotify") });
        QVERIFY2(differences.isEmpty(), qPrintable(differences));
        for (QProcess *client : clients) {
            if (client)
                client->kill();
        }
    }

    // GNOME Shell's bus name held by a process that is not the compositor: nothing it says is
    // taken, one line says so, and no request goes to it. Here the compositor is made another
    // one (WAYLAND_DISPLAY names a socket this test serves), so the real shell is the stranger.
    void a_name_owner_that_is_not_the_compositor_is_not_trusted()
    {
        QProcess *window = shell_->start_terminal(QStringLiteral("kept"), QStringLiteral("Kept"));
        QVERIFY(window);
        std::uint64_t window_id = 0;
        {
            const std::shared_ptr<GnomeDesktop> desktop = GnomeDesktop::open();
            QVERIFY(desktop);
            QTRY_COMPARE_WITH_TIMEOUT(seen(*desktop).app_id, QStringLiteral("kept"), 10000);
            window_id = desktop->foreground()->window_id;
        }
        QTemporaryDir runtime;
        QLocalServer stand_in;
        QVERIFY(stand_in.listen(runtime.filePath(QStringLiteral("wayland-stand-in"))));
        const ScopedEnv display("WAYLAND_DISPLAY", stand_in.fullServerName());
        DiagCapture diag;
        const std::shared_ptr<GnomeDesktop> desktop = GnomeDesktop::open();
        QVERIFY(desktop);
        QVERIFY(!desktop->foreground());
        QCOMPARE(desktop->unseen_reason(),
            QStringLiteral("GNOME Shell's bus name is held by a program that is not GNOME Shell"));
        QVERIFY(!desktop->request_close(window_id));
        QVERIFY(!desktop->foreground());
        const QStringList dropped = diag.lines().filter(QStringLiteral("Dropped what org.gnome.Shell says"));
        QCOMPARE(dropped.size(), 1);
        QVERIFY2(dropped.front().contains(QStringLiteral("is not the compositor")), qPrintable(dropped.front()));
        QTest::qWait(500);
        QCOMPARE(window->state(), QProcess::Running);
        window->kill();
        window->waitForFinished(5000);
    }

    // Any client may take Mutter's idle monitor name over (Mutter allows it). What such a holder
    // says is dropped with one line, and the user counts as active; once Mutter has its name back,
    // its idle time is read again.
    void an_idle_monitor_that_is_not_the_compositor_is_not_trusted()
    {
        const QString service = QStringLiteral("org.gnome.Mutter.IdleMonitor");
        const QString connection_name = QStringLiteral("stand-in-idle-monitor");
        StandInIdleMonitor stand_in;
        {
            QDBusConnection bus = QDBusConnection::connectToBus(shell_->bus_address(), connection_name);
            QVERIFY(bus.registerObject(
                QStringLiteral("/org/gnome/Mutter/IdleMonitor/Core"), &stand_in, QDBusConnection::ExportAllSlots));
            const QDBusReply<QDBusConnectionInterface::RegisterServiceReply> taken = bus.interface()->registerService(
                service, QDBusConnectionInterface::ReplaceExistingService, QDBusConnectionInterface::AllowReplacement);
            QVERIFY2(taken.isValid() && taken.value() == QDBusConnectionInterface::ServiceRegistered,
                qPrintable(taken.error().message()));
        }
        const auto release = qScopeGuard([&] { QDBusConnection::disconnectFromBus(connection_name); });
        DiagCapture diag;
        {
            const std::shared_ptr<GnomeDesktop> desktop = GnomeDesktop::open();
            QVERIFY(desktop);
            QVERIFY(desktop->idle_available());
            QCOMPARE(desktop->idle_ms(), std::int64_t { 0 });
            QCOMPARE(desktop->idle_ms(), std::int64_t { 0 });
            const QStringList dropped = diag.lines().filter(QStringLiteral("Dropped what %1 says").arg(service));
            QCOMPARE(dropped.size(), 1);
            QVERIFY2(dropped.front().contains(QStringLiteral("is not the compositor")), qPrintable(dropped.front()));
        }
        QDBusConnection::disconnectFromBus(connection_name);
        const std::shared_ptr<GnomeDesktop> desktop = GnomeDesktop::open();
        QVERIFY(desktop);
        QVERIFY(shell_->simulate_input());
        QTRY_VERIFY_WITH_TIMEOUT(desktop->idle_ms() >= 1000, 5000);
        QVERIFY(desktop->idle_ms() < 600000);
    }

    // The two that switch the extension off come last: GNOME Shell may act on a switch late.

    // Extensions switched off as a whole: the hint says so with the step that fixes it, and the
    // app lock's sentence follows the route while the program runs, off and back on.
    void user_extensions_switched_off_are_told_and_followed()
    {
        const auto enable_again = qScopeGuard([this] {
            set_user_extensions(*shell_, true);
            set_extension(*shell_, true);
        });
        const std::shared_ptr<GnomeDesktop> desktop = GnomeDesktop::open();
        QVERIFY(desktop);
        DbFixture fixture;
        SystemClock clock;
        AppLockSystem lock(make_linux_platform(), fixture.database(), clock);
        QCOMPARE(lock.enforcement_limit(), QString());
        QSignalSpy changed(&lock, &AppLockFacade::enforcement_limit_changed);
        lock.start();
        const auto stop = qScopeGuard([&lock] { lock.stop(); });

        QVERIFY(set_user_extensions(*shell_, false));
        // The Shell in this headless session reads its setting back as it was before the switch
        // (the extension still goes off), so the hint may be the one for the extension alone; the
        // hints for each state are checked against the Shell's reports in TestGnomeExtensionHints.
        const QString off = QStringLiteral("GNOME Shell's extensions are switched off as a whole, so the Norvellix "
                                           "GNOME Shell extension does not run; switch them on in the Extensions app, "
                                           "or with: gsettings set org.gnome.shell disable-user-extensions false");
        const QString extension_off = QStringLiteral("the Norvellix GNOME Shell extension is off; turn it on with: "
                                                     "gnome-extensions enable norvellix-foreground@quastrel.com");
        QTRY_VERIFY_WITH_TIMEOUT(
            (desktop->foreground(), desktop->unseen_reason() == off || desktop->unseen_reason() == extension_off), 10000);
        QVERIFY(!desktop->sees_window_processes());
        QTRY_VERIFY_WITH_TIMEOUT(
            lock.enforcement_limit() == QStringLiteral("The app lock cannot enforce restrictions on this session: ") + off
                || lock.enforcement_limit()
                    == QStringLiteral("The app lock cannot enforce restrictions on this session: ") + extension_off,
            6000);

        QVERIFY(set_user_extensions(*shell_, true));
        QVERIFY(set_extension(*shell_, true));
        QTRY_VERIFY_WITH_TIMEOUT((desktop->foreground(), desktop->sees_window_processes()), 10000);
        QTRY_COMPARE_WITH_TIMEOUT(lock.enforcement_limit(), QString(), 6000);
        QVERIFY(changed.count() >= 2);
    }

    // Switched off and on while a desktop object lives: it follows within a pass, says what is
    // missing and how to fix it, and tells each switch once. The monitor's status carries it.
    void the_route_follows_the_extension_switched_off_and_on()
    {
        const auto enable_again = qScopeGuard([this] { set_extension(*shell_, true); });
        QProcess *window = shell_->start_terminal(QStringLiteral("notes"), QStringLiteral("Notes"));
        QVERIFY(window);
        DbFixture fixture;
        SystemClock clock;
        ActivityMonitor monitor(make_linux_platform(), fixture.database(), clock);
        QSignalSpy unseen(&monitor, &ActivityMonitor::foreground_unseen_changed);
        monitor.start();
        const auto stop = qScopeGuard([&monitor] { monitor.stop(); });
        const auto in_front = [&monitor] { return monitor.get_current_status().current_app.value_or(QString()); };
        QTRY_VERIFY_WITH_TIMEOUT(!in_front().isEmpty() && in_front() != QLatin1String("Unknown"), 10000);
        const QString app = in_front();
        DiagCapture diag;

        QVERIFY(set_extension(*shell_, false));
        const QString off = QStringLiteral("the Norvellix GNOME Shell extension is off; turn it on with: "
                                           "gnome-extensions enable norvellix-foreground@quastrel.com");
        QTRY_COMPARE_WITH_TIMEOUT(unseen.count(), 1, 5000);
        QCOMPARE(unseen.at(0).at(0).toString(), off);
        QCOMPARE(monitor.get_current_status().unseen_reason, off);
        // Nothing is in use while nothing can be seen.
        QCOMPARE(monitor.get_current_status().current_app, std::optional<QString>());

        QVERIFY(set_extension(*shell_, true));
        QTRY_VERIFY_WITH_TIMEOUT(unseen.count() >= 2 && unseen.last().at(0).toString().isEmpty(), 5000);
        QCOMPARE(monitor.get_current_status().unseen_reason, QString());
        QTRY_COMPARE_WITH_TIMEOUT(in_front(), app, 5000);
        // One line per switch (GNOME Shell may need the extension switched on twice).
        const QStringList lines = diag.lines().filter(QStringLiteral("Foreground"));
        QCOMPARE(lines.size(), unseen.count());
        QCOMPARE(lines.front(), QStringLiteral("Foreground cannot be seen (%1), idle from Mutter's idle monitor").arg(off));
        QCOMPARE(lines.back(),
            QStringLiteral("Foreground from the Norvellix GNOME Shell extension, idle from Mutter's idle monitor"));
        window->kill();
        window->waitForFinished(5000);
    }

    // The program started while the extension was off (as at login, before the user enables it)
    // stores nothing for the time it saw nothing, and records the window in front within a pass
    // once the extension is on.
    void the_program_follows_the_extension_switched_on_after_it_started()
    {
        QTemporaryDir bin;
        const QString code = bin.filePath(QStringLiteral("code"));
        QVERIFY(QFile::copy(shell_->terminal_program(), code));
        QProcess *window = shell_->start_terminal(QStringLiteral("code"), QStringLiteral("Window of code"), code);
        QVERIFY(window);
        {
            const std::shared_ptr<GnomeDesktop> desktop = GnomeDesktop::open();
            QVERIFY(desktop);
            QTRY_COMPARE_WITH_TIMEOUT(seen(*desktop).app_id, QStringLiteral("code"), 10000);
        }
        QVERIFY(set_extension(*shell_, false));
        const auto enable_again = qScopeGuard([this] { set_extension(*shell_, true); });
        // How long the switch took: the program may see the window from the moment the extension
        // is on, before this test's own look confirms it.
        qint64 switching_ms = 0;
        RecordedRun run = record_two_windows(
            [this, &switching_ms] {
                QElapsedTimer switching;
                switching.start();
                const auto taken = qScopeGuard([&] { switching_ms = switching.elapsed(); });
                if (!set_extension(*shell_, true))
                    return false;
                const std::shared_ptr<GnomeDesktop> desktop = GnomeDesktop::open();
                return desktop
                    && QTest::qWaitFor([&] { return seen(*desktop).app_id == QStringLiteral("code"); }, 5000);
            },
            2500);
        QVERIFY2(run.failure.isEmpty(), qPrintable(run.failure + QLatin1Char('\n') + QString::fromUtf8(run.output)));
        const qsizetype off = run.output.indexOf("Foreground cannot be seen (the Norvellix GNOME Shell extension is off");
        QVERIFY2(off >= 0, run.output.constData());
        QVERIFY(run.output.indexOf("Can't see the active window: the Norvellix GNOME Shell extension is off") >= 0);
        QVERIFY2(run.output.lastIndexOf("Foreground from the Norvellix GNOME Shell extension")
                > run.output.lastIndexOf("Foreground cannot be seen"),
            run.output.constData());
        // The time before it is no use of anything: only the window seen afterwards is stored, from
        // some moment of the switch on.
        run.seconds.erase(run.seconds.begin());
        const QString stored = compare_rows(run, { QStringLiteral("VS Code") });
        QVERIFY2(run.rows.size() == 1 && run.rows.front().first == QLatin1String("VS Code"), qPrintable(stored));
        const std::int64_t seen_after = run.seconds.front();
        const std::int64_t seen_during = (switching_ms + 999) / 1000;
        QVERIFY2(run.rows.front().second >= seen_after - 1 && run.rows.front().second <= seen_after + seen_during + 1,
            qPrintable(stored + QStringLiteral("\nswitching took %1 ms").arg(switching_ms)));
        window->kill();
        window->waitForFinished(5000);
    }

    // Last, since it ends the class's shell.
    void a_lost_compositor_is_an_error()
    {
        const std::shared_ptr<GnomeDesktop> desktop = GnomeDesktop::open();
        QVERIFY(desktop);
        QVERIFY_THROWS_NO_EXCEPTION(desktop->foreground());
        shell_->kill_compositor();
        QVERIFY_THROWS_EXCEPTION(PlatformError, desktop->foreground());
        QVERIFY_THROWS_EXCEPTION(PlatformError, desktop->idle_ms());
    }
};

NORVELLIX_TEST_CLASS(TestWaylandGnome)

#include "test_wayland_gnome.moc"
