#include "core/app_lock.h"
#include "core/settings_keys.h"
#include "platform/linux/linux_platform.h"
#include "support/db_fixture.h"
#include "support/diag_capture.h"
#include "support/test_main.h"
#include "support/xvfb_server.h"
#include "x_client.h"
#include "x_window_driver.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <SQLiteCpp/Statement.h>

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
    bool start()
    {
        if (!xvfb.start() || !xvfb.start_window_manager())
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
