#include "desktop_checks.h"
#include "headless_desktops.h"

#include "platform/linux/gnome_desktop.h"
#include "platform/linux/linux_platform.h"
#include "platform/linux/x11_desktop.h"
#include "support/diag_capture.h"
#include "support/test_main.h"

#include <QDBusMessage>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>


#include <sys/stat.h>

using namespace norvellix;
using namespace norvellix::test;

namespace {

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
        expect_platform_of<GnomeDesktop>(platform, shell_->pid());
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(platform.foreground, std::dynamic_pointer_cast<ForegroundWindowSource>(platform.idle));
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
