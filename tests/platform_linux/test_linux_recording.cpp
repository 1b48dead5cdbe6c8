#include "core/monitor.h"
#include "core/monitor_store.h"
#include "platform/linux/linux_platform.h"
#include "support/db_fixture.h"
#include "support/diag_capture.h"
#include "support/temp_data_dir.h"
#include "support/test_main.h"
#include "support/xvfb_server.h"
#include "x_window_driver.h"

#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <SQLiteCpp/Statement.h>

using namespace norvellix;
using namespace norvellix::test;

namespace {

// A copy of x_test_client under the program's own name, so /proc/PID/exe names it.
struct Client {
    QString name;
    QString title;
    std::unique_ptr<QProcess> process = std::make_unique<QProcess>();
    std::uint32_t window = 0;
};

struct UsageRow {
    QString app_name;
    QString window_title;
    qint64 duration = 0;
    bool is_idle = false;
    bool is_buffered = false;
};

std::vector<UsageRow> usage_rows(const DbFixture &fixture)
{
    Connection conn = fixture.connect();
    SQLite::Statement query(conn,
        "SELECT app_name, COALESCE(window_title, '<null>'), duration, is_idle, is_buffered "
        "FROM app_usage ORDER BY id");
    std::vector<UsageRow> rows;
    while (query.executeStep()) {
        rows.push_back({ QString::fromStdString(query.getColumn(0).getString()),
            QString::fromStdString(query.getColumn(1).getString()), query.getColumn(2).getInt64(),
            query.getColumn(3).getInt() != 0, query.getColumn(4).getInt() != 0 });
    }
    return rows;
}

} // namespace

// The real backend end to end: real X clients under a private Xvfb, the test acting as the
// window manager, a real monitor on the real clock writing to a database in a temporary folder.
class TestLinuxRecording : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void records_switches_between_real_applications()
    {
        XvfbServer xvfb;
        QVERIFY2(xvfb.start(), qPrintable(xvfb.error()));
        DbFixture fixture;
        QTemporaryDir bin;
        std::vector<Client> clients;
        clients.push_back({ QStringLiteral("code"), QStringLiteral("Draft notes") });
        clients.push_back({ QStringLiteral("spotify"), QStringLiteral("Playlist") });
        clients.push_back({ QStringLiteral("slack"), QStringLiteral("General channel") });
        for (Client &client : clients) {
            const QString program = bin.filePath(client.name);
            QVERIFY2(QFile::copy(x_test_client_path(), program), qPrintable(x_test_client_path()));
            client.process->start(program, { client.title });
            QVERIFY(client.process->waitForStarted());
            QVERIFY(client.process->waitForReadyRead(10000));
            bool ok = false;
            client.window = client.process->readLine().trimmed().toUInt(&ok);
            QVERIFY(ok && client.window != 0);
        }
        XWindowDriver x;
        QVERIFY(x.connected());
        x.set_active_window(clients[0].window);

        fixture.config().POLL_INTERVAL = 1.0;
        SystemClock clock;
        DiagCapture diag;
        {
            ActivityMonitor monitor(make_linux_platform(), fixture.database(), clock);
            QSignalSpy updates(&monitor, &ActivityMonitor::activity_updated);
            QSignalSpy errors(&monitor, &ActivityMonitor::error_occurred);
            monitor.start();
            // Passes come once a second; switching half a second before a pass makes each
            // session about 4 s long.
            QTRY_COMPARE_WITH_TIMEOUT(updates.count(), 1, 10000);
            QTest::qWait(3500);
            x.set_active_window(clients[1].window);
            QTRY_COMPARE_WITH_TIMEOUT(updates.count(), 2, 5000);
            QTest::qWait(3500);
            x.set_active_window(clients[2].window);
            QTRY_COMPARE_WITH_TIMEOUT(updates.count(), 3, 5000);
            QTest::qWait(3000);
            monitor.stop();

            QStringList names;
            for (const QList<QVariant> &signal : updates)
                names << signal.at(0).value<ActivityUpdate>().app_name;
            QCOMPARE(names, (QStringList { "VS Code", "Spotify", "Slack" }));
            QVERIFY2(errors.isEmpty(), qPrintable(diag.lines().join(QLatin1Char('\n'))));
        }

        const std::vector<UsageRow> rows = usage_rows(fixture);
        QCOMPARE(rows.size(), size_t { 3 });
        const QStringList expected { "VS Code", "Spotify", "Slack" };
        for (size_t i = 0; i < rows.size(); ++i) {
            const UsageRow &row = rows[i];
            QCOMPARE(row.app_name, expected[static_cast<qsizetype>(i)]);
            QCOMPARE(row.window_title, QString()); // a session's title is never stored
            QVERIFY(!row.is_idle);
            QVERIFY(!row.is_buffered);
            const qint64 planned = i < 2 ? 4 : 3;
            QVERIFY2(qAbs(row.duration - planned) <= 1,
                qPrintable(row.app_name + QStringLiteral(": ") + QString::number(row.duration)));
        }
        QCOMPARE(fixture.count(QStringLiteral("error_logs")), std::int64_t { 0 });

        for (Client &client : clients) {
            client.process->write("quit\n");
            QVERIFY(client.process->waitForFinished(10000));
            QCOMPARE(client.process->exitStatus(), QProcess::NormalExit);
            QCOMPARE(client.process->exitCode(), 0);
        }
    }

    // A missing display is told once; every pass then records "Unknown" usage, not an error.
    void without_display_usage_is_unknown_and_no_error_is_recorded()
    {
        ScopedEnv no_display("DISPLAY", std::nullopt);
        DbFixture fixture;
        DiagCapture diag;
        MonitorWorker worker(
            make_linux_platform(), std::make_shared<DatabaseMonitorStore>(fixture.database()), fixture.clock());
        worker.begin_run();
        for (int pass = 0; pass < 10; ++pass)
            worker.run_one_pass();
        QCOMPARE(worker.current_app().value_or(QString()), QStringLiteral("Unknown"));
        worker.finish_run();

        QCOMPARE(worker.get_error_report().monitor_errors, std::int64_t { 0 });
        QCOMPARE(fixture.count(QStringLiteral("error_logs")), std::int64_t { 0 });
        QCOMPARE(
            fixture.count(QStringLiteral("app_usage"), QStringLiteral("app_name <> 'Unknown'")), std::int64_t { 0 });
        QCOMPARE(
            fixture.count(QStringLiteral("app_usage"), QStringLiteral("app_name = 'Unknown'")), std::int64_t { 1 });
        QCOMPARE(diag.lines().filter(QStringLiteral("No X display")).size(), 1);
    }
};

NORVELLIX_TEST_CLASS(TestLinuxRecording)

#include "test_linux_recording.moc"
