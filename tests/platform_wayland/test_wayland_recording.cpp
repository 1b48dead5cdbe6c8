#include "desktop_checks.h"
#include "headless_sway.h"

#include "core/monitor.h"
#include "platform/linux/linux_platform.h"
#include "support/db_fixture.h"
#include "support/diag_capture.h"
#include "support/test_main.h"

#include <QElapsedTimer>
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
        std::vector<qint64> planned;
        {
            ActivityMonitor monitor(make_linux_platform(), fixture.database(), clock);
            QSignalSpy updates(&monitor, &ActivityMonitor::activity_updated);
            QSignalSpy errors(&monitor, &ActivityMonitor::error_occurred);
            monitor.start();
            // Each session is timed from the pass that began it, as the monitor times it.
            QTRY_COMPARE_WITH_TIMEOUT(updates.count(), 1, 10000);
            QElapsedTimer session;
            session.start();
            QTest::qWait(3500);
            QVERIFY(sway.command(QStringLiteral("[app_id=spotify] focus")));
            QTRY_COMPARE_WITH_TIMEOUT(updates.count(), 2, 5000);
            planned.push_back(qRound(session.restart() / 1000.0));
            QTest::qWait(3000);
            monitor.stop();
            planned.push_back(qRound(session.elapsed() / 1000.0));

            QStringList names;
            for (const QList<QVariant> &signal : updates)
                names << signal.at(0).value<ActivityUpdate>().app_name;
            QCOMPARE(names, (QStringList { "VS Code", "Spotify" }));
            QVERIFY2(errors.isEmpty(), qPrintable(diag.lines().join(QLatin1Char('\n'))));
        }

        Connection conn = fixture.connect();
        SQLite::Statement query(conn, "SELECT app_name, duration, is_idle FROM app_usage ORDER BY id");
        const QStringList expected { "VS Code", "Spotify" };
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

    // The program itself, as a user starts it on a sway session: it says where the foreground
    // comes from and stores each native window's time to the second.
    void the_program_records_native_windows()
    {
        HeadlessSway sway;
        if (!sway.start())
            QSKIP(qPrintable(QStringLiteral("headless sway cannot run here: ") + sway.error()));
        QTemporaryDir bin;
        for (const QString &name : { QStringLiteral("code"), QStringLiteral("spotify") }) {
            const QString program = bin.filePath(name);
            QVERIFY(QFile::copy(HeadlessSway::terminal_program(), program));
            QVERIFY(sway.start_terminal(name, QStringLiteral("Window of ") + name, program));
        }
        QVERIFY(sway.command(QStringLiteral("[app_id=code] focus")));

        const RecordedRun run
            = record_two_windows([&] { return sway.command(QStringLiteral("[app_id=spotify] focus")); }, 3500);
        QVERIFY2(run.failure.isEmpty(), qPrintable(run.failure + QLatin1Char('\n') + QString::fromUtf8(run.output)));
        QCOMPARE(run.output.count(
                     "Foreground and idle from wlroots foreign-toplevel, sway IPC and org_kde_kwin_idle\n"),
            1);
        const QString differences = compare_rows(run, { QStringLiteral("VS Code"), QStringLiteral("Spotify") });
        QVERIFY2(differences.isEmpty(), qPrintable(differences));
    }
};

NORVELLIX_TEST_CLASS(TestWaylandRecording)

#include "test_wayland_recording.moc"
