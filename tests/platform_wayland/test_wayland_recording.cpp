#include "headless_sway.h"

#include "core/monitor.h"
#include "platform/linux/linux_platform.h"
#include "support/db_fixture.h"
#include "support/diag_capture.h"
#include "support/test_main.h"

#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <SQLiteCpp/Statement.h>

using namespace norvellix;
using namespace norvellix::test;

// The program's recording end to end on a native Wayland session: native terminals under
// headless sway, copied under the names of known applications so their processes name them, a
// real monitor on the real clock writing to a database in a temporary folder.
class TestWaylandRecording : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void records_switches_between_native_windows()
    {
        HeadlessSway sway;
        if (!sway.start())
            QSKIP(qPrintable(QStringLiteral("headless sway cannot run here: ") + sway.error()));
        QTemporaryDir bin;
        struct Client {
            QString name;
            QString title;
        };
        const std::vector<Client> clients { { "code", "Draft notes" }, { "spotify", "Playlist" } };
        for (const Client &client : clients) {
            const QString program = bin.filePath(client.name);
            QVERIFY(QFile::copy(HeadlessSway::terminal_program(), program));
            QVERIFY(sway.start_terminal(client.name, client.title, program));
        }
        QVERIFY(sway.command(QStringLiteral("[app_id=code] focus")));

        DbFixture fixture;
        fixture.config().POLL_INTERVAL = 1.0;
        SystemClock clock;
        DiagCapture diag;
        {
            ActivityMonitor monitor(make_linux_platform(), fixture.database(), clock);
            QSignalSpy updates(&monitor, &ActivityMonitor::activity_updated);
            QSignalSpy errors(&monitor, &ActivityMonitor::error_occurred);
            monitor.start();
            QTRY_COMPARE_WITH_TIMEOUT(updates.count(), 1, 10000);
            QTest::qWait(3500);
            QVERIFY(sway.command(QStringLiteral("[app_id=spotify] focus")));
            QTRY_COMPARE_WITH_TIMEOUT(updates.count(), 2, 5000);
            QTest::qWait(3000);
            monitor.stop();

            QStringList names;
            for (const QList<QVariant> &signal : updates)
                names << signal.at(0).value<ActivityUpdate>().app_name;
            QCOMPARE(names, (QStringList { "VS Code", "Spotify" }));
            QVERIFY2(errors.isEmpty(), qPrintable(diag.lines().join(QLatin1Char('\n'))));
        }

        Connection conn = fixture.connect();
        SQLite::Statement query(conn, "SELECT app_name, duration, is_idle FROM app_usage ORDER BY id");
        const QStringList expected { "VS Code", "Spotify" };
        const std::vector<qint64> planned { 4, 3 };
        int row = 0;
        while (query.executeStep()) {
            QVERIFY(row < expected.size());
            const QString name = QString::fromStdString(query.getColumn(0).getString());
            const qint64 duration = query.getColumn(1).getInt64();
            QCOMPARE(name, expected[row]);
            QVERIFY2(qAbs(duration - planned[static_cast<size_t>(row)]) <= 1,
                qPrintable(name + QStringLiteral(": ") + QString::number(duration)));
            QCOMPARE(query.getColumn(2).getInt(), 0);
            ++row;
        }
        QCOMPARE(row, 2);
        QCOMPARE(fixture.count(QStringLiteral("error_logs")), std::int64_t { 0 });
    }
};

NORVELLIX_TEST_CLASS(TestWaylandRecording)

#include "test_wayland_recording.moc"
