#include "headless_desktops.h"

#include "core/app_lock.h"
#include "platform/linux/gnome_desktop.h"
#include "platform/linux/linux_platform.h"
#include "platform/linux/x11_desktop.h"
#include "support/db_fixture.h"
#include "support/diag_capture.h"
#include "support/program_output.h"
#include "support/temp_data_dir.h"
#include "support/test_main.h"

#include <QDBusMessage>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include <sys/stat.h>

using namespace norvellix;
using namespace norvellix::test;

namespace {

struct Seen {
    QString app_id;
    QString title;
    std::int64_t pid = 0;
};

Seen seen(GnomeDesktop &desktop)
{
    const std::optional<ForegroundWindow> window = desktop.foreground();
    if (!window)
        return {};
    return { desktop.window_class(window->window_id), window->title, window->pid };
}

bool set_extension(HeadlessGnomeShell &shell, bool enabled)
{
    QDBusMessage message = QDBusMessage::createMethodCall(QStringLiteral("org.gnome.Shell"),
        QStringLiteral("/org/gnome/Shell"), QStringLiteral("org.gnome.Shell.Extensions"),
        enabled ? QStringLiteral("EnableExtension") : QStringLiteral("DisableExtension"));
    message.setArguments({ QLatin1String(kGnomeExtensionUuid) });
    return shell.bus().call(message, QDBus::Block, 5000).type() == QDBusMessage::ReplyMessage;
}

} // namespace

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
        QVERIFY(dynamic_cast<GnomeDesktop *>(platform.foreground.get()));
        QCOMPARE(platform.foreground, std::dynamic_pointer_cast<ForegroundWindowSource>(platform.idle));
        QVERIFY(platform.idle->available());
        QVERIFY(platform.foreground->sees_window_processes());
        QVERIFY(dynamic_cast<GnomeDesktop *>(platform.window_control.get()));
        QCOMPARE(platform.foreground->display_core_pids(), std::vector<std::int64_t> { shell_->pid() });
        QCOMPARE(diag.lines().filter(QStringLiteral("Foreground")),
            QStringList { QStringLiteral(
                "Foreground from the Norvellix GNOME Shell extension, idle from Mutter's idle monitor") });
    }

    // Without the extension the program stays with XWayland and says how to enable it; the
    // user's GNOME settings are never written by the program.
    void without_the_extension_xwayland_stays_and_the_line_says_how_to_enable_it()
    {
        QVERIFY(set_extension(*shell_, false));
        const auto enable_again = qScopeGuard([this] { set_extension(*shell_, true); });
        QString why;
        QTRY_VERIFY(!GnomeDesktop::open(&why));
        QCOMPARE(why,
            QStringLiteral("the Norvellix GNOME Shell extension is not enabled; enable it with: gnome-extensions "
                           "enable norvellix-foreground@quastrel.com"));
        DiagCapture diag;
        const Platform platform = make_linux_platform();
        QVERIFY(dynamic_cast<X11Desktop *>(platform.foreground.get()));
        QCOMPARE(diag.lines().filter(QStringLiteral("Foreground")),
            QStringList { QStringLiteral("Foreground and idle from X11 (%1)").arg(why) });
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
            { QStringLiteral("sh"), QStringLiteral("-c"),
                QStringLiteral("read line < \"$0\"; printf '\\033]2;Renamed\\007'; exec sleep 600"), rename });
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

        DbFixture fixture;
        SystemClock clock;
        AppLockSystem system(make_linux_platform(), fixture.database(), clock);
        QVERIFY(system.add_blocked_app(QStringLiteral("Discord")));
        QSignalSpy blocked(&system, &AppLockFacade::app_blocked);
        system.start();
        QVERIFY(discord->waitForFinished(10000));
        QTRY_COMPARE_WITH_TIMEOUT(blocked.count(), 1, 5000);
        QCOMPARE(blocked.at(0).at(0).toString(), QStringLiteral("Discord"));
        system.stop();
        QCOMPARE(other->state(), QProcess::Running);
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

        TempDataDir data;
        QProcess program;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        program.setProcessEnvironment(environment);
        program.start(QStringLiteral(NORVELLIX_PROGRAM_PATH), { QStringLiteral("--minimized") });
        QVERIFY(program.waitForStarted());
        QByteArray output;
        QVERIFY2(wait_for_line(program, output, "Activity monitoring started", 30000), output.constData());
        QElapsedTimer timer;
        timer.start();
        QTest::qWait(3000);
        // The new window takes the focus: the switch is when it is seen in front.
        clients.push_back(
            shell_->start_terminal(QStringLiteral("spotify"), QStringLiteral("Window of spotify"), spotify));
        QVERIFY(clients.back());
        QTRY_COMPARE_WITH_TIMEOUT(seen(*desktop).app_id, QStringLiteral("spotify"), 10000);
        const qint64 first_seconds = timer.elapsed() / 1000;
        QTest::qWait(3000);
        QCOMPARE(QProcess::execute(
                     QStringLiteral("kill"), { QStringLiteral("-TERM"), QString::number(program.processId()) }),
            0);
        const qint64 second_seconds = timer.elapsed() / 1000 - first_seconds;
        QVERIFY(program.waitForFinished(15000));
        output += program.readAllStandardOutput();
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 0);
        QCOMPARE(output.count("Foreground"), 1);
        QCOMPARE(
            output.count("Foreground from the Norvellix GNOME Shell extension, idle from Mutter's idle monitor\n"), 1);

        SQLite::Database db((data.data_dir() + QStringLiteral("/norvellix.db")).toStdString(), SQLite::OPEN_READONLY);
        SQLite::Statement query(db, "SELECT app_name, duration FROM app_usage WHERE is_idle = 0 ORDER BY id");
        const std::vector<std::pair<QString, qint64>> expected { { "VS Code", first_seconds },
            { "Spotify", second_seconds } };
        size_t row = 0;
        while (query.executeStep()) {
            QVERIFY2(row < expected.size(), output.constData());
            const QString name = QString::fromStdString(query.getColumn(0).getString());
            const qint64 duration = query.getColumn(1).getInt64();
            QCOMPARE(name, expected[row].first);
            QVERIFY2(qAbs(duration - expected[row].second) <= 1,
                qPrintable(QStringLiteral("%1: %2 s stored for about %3 s")
                               .arg(name)
                               .arg(duration)
                               .arg(expected[row].second)));
            ++row;
        }
        QCOMPARE(row, expected.size());
        for (QProcess *client : clients)
            client->kill();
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
