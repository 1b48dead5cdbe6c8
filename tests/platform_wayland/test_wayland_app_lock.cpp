#include "desktop_checks.h"
#include "headless_sway.h"

#include "support/test_main.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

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

        expect_blocked_window_closed(discord, other);
    }
};

NORVELLIX_TEST_CLASS(TestWaylandAppLock)

#include "test_wayland_app_lock.moc"
