#include "desktop_checks.h"

#include "core/app_lock.h"
#include "platform/linux/linux_platform.h"
#include "support/db_fixture.h"
#include "support/program_output.h"
#include "support/temp_data_dir.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSignalSpy>
#include <QTest>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

namespace norvellix::test {

QStringList rename_on_line(const QString &fifo)
{
    return { QStringLiteral("sh"), QStringLiteral("-c"),
        QStringLiteral("read line < \"$0\"; printf '\\033]2;Renamed\\007'; exec sleep 600"), fifo };
}

RecordedRun record_two_windows(const std::function<bool()> &switch_to_second, int first_ms)
{
    RecordedRun run;
    TempDataDir data;
    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.remove(QStringLiteral("DISPLAY"));
    program.setProcessEnvironment(environment);
    program.start(QStringLiteral(NORVELLIX_PROGRAM_PATH), { QStringLiteral("--minimized") });
    if (!program.waitForStarted()) {
        run.failure = QStringLiteral("the program did not start");
        return run;
    }
    if (!wait_for_line(program, run.output, "Activity monitoring started", 30000)) {
        run.failure = QStringLiteral("monitoring did not start");
        program.kill();
        program.waitForFinished(5000);
        return run;
    }
    QElapsedTimer timer;
    timer.start();
    QTest::qWait(first_ms);
    const bool switched = switch_to_second();
    run.seconds.push_back(timer.elapsed() / 1000);
    QTest::qWait(3000);
    if (QProcess::execute(QStringLiteral("kill"), { QStringLiteral("-TERM"), QString::number(program.processId()) })
        != 0)
        run.failure = QStringLiteral("SIGTERM could not be sent");
    run.seconds.push_back(timer.elapsed() / 1000 - run.seconds.front());
    if (!program.waitForFinished(15000)) {
        program.kill();
        program.waitForFinished(5000);
        run.failure = QStringLiteral("the program did not end after SIGTERM");
    }
    run.output += program.readAllStandardOutput();
    if (!switched)
        run.failure = QStringLiteral("the second window could not be brought to the front");
    else if (run.failure.isEmpty() && (program.exitStatus() != QProcess::NormalExit || program.exitCode() != 0))
        run.failure = QStringLiteral("the program ended with status %1").arg(program.exitCode());
    if (!run.failure.isEmpty())
        return run;

    SQLite::Database db((data.data_dir() + QStringLiteral("/norvellix.db")).toStdString(), SQLite::OPEN_READONLY);
    SQLite::Statement query(db, "SELECT app_name, duration FROM app_usage WHERE is_idle = 0 ORDER BY id");
    while (query.executeStep())
        run.rows.emplace_back(QString::fromStdString(query.getColumn(0).getString()), query.getColumn(1).getInt64());
    return run;
}

QString compare_rows(const RecordedRun &run, const QStringList &names)
{
    QStringList stored;
    bool same = run.rows.size() == static_cast<std::size_t>(names.size()) && run.seconds.size() == run.rows.size();
    for (std::size_t row = 0; row < run.rows.size(); ++row) {
        stored << QStringLiteral("%1 %2 s").arg(run.rows[row].first).arg(run.rows[row].second);
        if (!same)
            continue;
        same = run.rows[row].first == names[static_cast<qsizetype>(row)]
            && qAbs(run.rows[row].second - run.seconds[row]) <= 1;
    }
    if (same)
        return {};
    QStringList wanted;
    for (qsizetype row = 0; row < names.size(); ++row)
        wanted << QStringLiteral("%1 about %2 s")
                      .arg(names[row])
                      .arg(static_cast<std::size_t>(row) < run.seconds.size()
                              ? run.seconds[static_cast<std::size_t>(row)]
                              : std::int64_t { -1 });
    return QStringLiteral("stored: %1\nwanted: %2\noutput:\n%3")
        .arg(stored.join(QStringLiteral(", ")), wanted.join(QStringLiteral(", ")), QString::fromUtf8(run.output));
}

void expect_blocked_window_closed(QProcess *blocked, QProcess *other)
{
    DbFixture fixture;
    SystemClock clock;
    AppLockSystem system(make_linux_platform(), fixture.database(), clock);
    QVERIFY(system.add_blocked_app(QStringLiteral("Discord")));
    QSignalSpy signalled(&system, &AppLockFacade::app_blocked);
    system.start();
    QVERIFY(blocked->waitForFinished(10000));
    QTRY_COMPARE_WITH_TIMEOUT(signalled.count(), 1, 5000);
    QCOMPARE(signalled.at(0).at(0).toString(), QStringLiteral("Discord"));
    QCOMPARE(signalled.at(0).at(1).toString(), QStringLiteral("blocked"));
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

} // namespace norvellix::test
