#include "headless_sway.h"

#include "core/app_lock.h"
#include "core/database/settings_keys.h"
#include "platform/linux/linux_platform.h"
#include "support/db_fixture.h"
#include "support/test_main.h"

#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <SQLiteCpp/Statement.h>

using namespace norvellix;
using namespace norvellix::test;

// The app lock on a native Wayland session: a blocked native window under headless sway is
// closed through the compositor and its process ended.
class TestWaylandAppLock : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void closes_a_blocked_native_application()
    {
        HeadlessSway sway;
        if (!sway.start())
            QSKIP(qPrintable(QStringLiteral("headless sway cannot run here: ") + sway.error()));
        QTemporaryDir bin;
        const QString program = bin.filePath(QStringLiteral("discord"));
        QVERIFY(QFile::copy(HeadlessSway::terminal_program(), program));
        QProcess *discord = sway.start_terminal(QStringLiteral("discord"), QStringLiteral("general"), program);
        QVERIFY(discord);
        QProcess *other = sway.start_terminal(QStringLiteral("notes"), QStringLiteral("Notes"));
        QVERIFY(other);
        QVERIFY(sway.command(QStringLiteral("[app_id=discord] focus")));

        DbFixture fixture;
        SystemClock clock;
        AppLockSystem system(make_linux_platform(), fixture.database(), clock);
        QVERIFY(system.add_blocked_app(QStringLiteral("Discord")));
        QSignalSpy blocked(&system, &AppLockFacade::app_blocked);
        system.start();
        QVERIFY(discord->waitForFinished(10000));
        QTRY_COMPARE_WITH_TIMEOUT(blocked.count(), 1, 5000);
        QCOMPARE(blocked.at(0).at(0).toString(), QStringLiteral("Discord"));
        QCOMPARE(blocked.at(0).at(1).toString(), QStringLiteral("blocked"));
        system.stop();
        // Another application is left alone.
        QCOMPARE(other->state(), QProcess::Running);

        Connection conn = fixture.connect();
        SQLite::Statement query(conn, "SELECT app_name, action_type FROM restriction_events ORDER BY id");
        QVERIFY(query.executeStep());
        QCOMPARE(QString::fromStdString(query.getColumn(0).getString()), QStringLiteral("Discord"));
        QCOMPARE(QString::fromStdString(query.getColumn(1).getString()), QStringLiteral("blocked"));
        QVERIFY(!query.executeStep());
    }
};

NORVELLIX_TEST_CLASS(TestWaylandAppLock)

#include "test_wayland_app_lock.moc"
