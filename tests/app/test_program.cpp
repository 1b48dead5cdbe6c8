#include "support/program_output.h"
#include "support/temp_data_dir.h"
#include "support/test_main.h"
#include "support/xvfb_server.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include <vector>

using namespace norvellix::test;

namespace {

QProcessEnvironment program_environment()
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    return environment;
}

struct UsageRow {
    QString app_name;
    qint64 duration = 0;
};

std::vector<UsageRow> usage_rows(const QString &db_path, const QString &app_name)
{
    SQLite::Database db(db_path.toStdString(), SQLite::OPEN_READONLY);
    SQLite::Statement query(db, "SELECT app_name, duration FROM app_usage WHERE app_name = ? ORDER BY id");
    query.bind(1, app_name.toStdString());
    std::vector<UsageRow> rows;
    while (query.executeStep())
        rows.push_back({ QString::fromStdString(query.getColumn(0).getString()), query.getColumn(1).getInt64() });
    return rows;
}

// A client window named "code" (VS Code) made the active window of the current display.
struct ActiveCodeWindow {
    QTemporaryDir bin;
    QProcess client;

    bool start()
    {
        const QString client_path = bin.filePath(QStringLiteral("code"));
        if (!QFile::copy(x_test_client_path(), client_path))
            return false;
        client.start(client_path, { QStringLiteral("notes.txt") });
        if (!client.waitForStarted() || !client.waitForReadyRead(10000))
            return false;
        client.readLine();
        client.write("activate\n");
        QByteArray seen;
        return wait_for_line(client, seen, "ok", 10000);
    }
    ~ActiveCodeWindow()
    {
        client.kill();
        client.waitForFinished(5000);
    }
};

void send_signal(const QProcess &program, const char *name)
{
    QProcess::execute(
        QStringLiteral("kill"), { QStringLiteral("-") + QLatin1String(name), QString::number(program.processId()) });
}

} // namespace

// The real program, started as a separate process.
class TestProgram : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void uncreatable_data_dir_fails_with_one_line()
    {
        TempDataDir data;
        QFile blocker(data.path() + QStringLiteral("/file"));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        ScopedEnv appdata("APPDATA", data.path() + QStringLiteral("/file"));
        QProcess program;
        program.setProcessEnvironment(program_environment());
        program.start(QStringLiteral(NORVELLIX_PROGRAM_PATH), {});
        QVERIFY(program.waitForFinished(30000));
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 1);
        const QByteArray out = program.readAllStandardOutput() + program.readAllStandardError();
        QCOMPARE(out.count('\n'), 1);
        QVERIFY2(out.startsWith("Norvellix could not start: "), out.constData());
    }

    // Questions about the program are answered without a display, a data folder or a lock.
    void command_line_questions_end_before_the_start_data()
    {
        QTest::addColumn<QString>("argument");
        QTest::addColumn<int>("exit_code");
        QTest::addColumn<QByteArray>("output_start");
        QTest::addColumn<QByteArray>("error_start");
        QTest::newRow("--help") << QStringLiteral("--help") << 0 << QByteArray("Usage: norvellix [options]\n")
                                << QByteArray();
        QTest::newRow("--version") << QStringLiteral("--version") << 0 << QByteArray("Norvellix ") << QByteArray();
        QTest::newRow("unknown option") << QStringLiteral("--no-such-option") << 2 << QByteArray()
                                        << QByteArray("norvellix: Unknown option 'no-such-option'.\n");
    }
    void command_line_questions_end_before_the_start()
    {
        QFETCH(QString, argument);
        QFETCH(QByteArray, output_start);
        QFETCH(QByteArray, error_start);
        TempDataDir data;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const char *name : { "DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM" })
            environment.remove(QString::fromLatin1(name));
        QProcess program;
        program.setProcessEnvironment(environment);
        program.start(QStringLiteral(NORVELLIX_PROGRAM_PATH), { argument });
        QVERIFY(program.waitForFinished(30000));
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QTEST(program.exitCode(), "exit_code");
        const QByteArray output = program.readAllStandardOutput();
        const QByteArray errors = program.readAllStandardError();
        QVERIFY2(output.startsWith(output_start) && (!output_start.isEmpty() || output.isEmpty()), output.constData());
        QVERIFY2(errors.startsWith(error_start) && (!error_start.isEmpty() || errors.isEmpty()), errors.constData());
        // No database and no lock file: not even the data folder was made.
        QVERIFY(!QFileInfo::exists(data.data_dir()));
    }

    // Without a display the start ends at once with one line that says what is missing: no
    // data folder, database or lock is made, and Qt never gets to abort the process.
    void a_missing_display_ends_the_start_with_one_line_data()
    {
        QTest::addColumn<QStringList>("environment");
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QByteArray>("reason");
        QTest::newRow("no display at all")
            << QStringList {} << QStringList {} << QByteArray("no display (neither DISPLAY nor WAYLAND_DISPLAY is set)");
        QTest::newRow("Wayland without XWayland")
            << QStringList { "WAYLAND_DISPLAY=wayland-1" } << QStringList {}
            << QByteArray("this Wayland session has no X display (DISPLAY is not set): install the xwayland package");
        QTest::newRow("Wayland session type only")
            << QStringList { "XDG_SESSION_TYPE=wayland" } << QStringList {}
            << QByteArray("this Wayland session has no X display (DISPLAY is not set): install the xwayland package");
        QTest::newRow("X display that is not there")
            << QStringList { "DISPLAY=:1019" } << QStringList {} << QByteArray("cannot open the X display :1019");
        QTest::newRow("X11 chosen explicitly")
            << QStringList { "QT_QPA_PLATFORM=xcb" } << QStringList {}
            << QByteArray("no display (neither DISPLAY nor WAYLAND_DISPLAY is set)");
        QTest::newRow("display named on the command line")
            << QStringList { "DISPLAY=:0" } << QStringList { "-display", ":1018" }
            << QByteArray("cannot open the X display :1018");
    }
    void a_missing_display_ends_the_start_with_one_line()
    {
        QFETCH(QStringList, environment);
        QFETCH(QStringList, arguments);
        QFETCH(QByteArray, reason);
        TempDataDir data;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char *name : { "DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "XDG_SESSION_TYPE" })
            env.remove(QString::fromLatin1(name));
        for (const QString &entry : environment)
            env.insert(entry.section(QLatin1Char('='), 0, 0), entry.section(QLatin1Char('='), 1));
        QProcess program;
        program.setProcessEnvironment(env);
        program.start(QStringLiteral(NORVELLIX_PROGRAM_PATH), arguments);
        QVERIFY(program.waitForFinished(30000));
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 1);
        QCOMPARE(program.readAllStandardError(), "Norvellix could not start: " + reason + "\n");
        QCOMPARE(program.readAllStandardOutput(), QByteArray());
        QVERIFY(!QFileInfo::exists(data.data_dir()));
    }

    // A file that is not a database stops the start with a line and a box; the file is left
    // exactly as it was.
    void a_damaged_database_is_reported_and_left_untouched()
    {
        TempDataDir data;
        QVERIFY(QDir().mkpath(data.data_dir()));
        const QString db_path = data.data_dir() + QStringLiteral("/norvellix.db");
        const QByteArray garbage = QByteArray("this is not a database, just some words. ").repeated(200);
        QFile file(db_path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(garbage);
        file.close();
        QProcess program;
        program.setProcessEnvironment(program_environment());
        program.start(QStringLiteral(NORVELLIX_PROGRAM_PATH), {});
        QVERIFY(program.waitForStarted());
        QElapsedTimer waited;
        waited.start();
        QByteArray errors;
        while (!errors.contains('\n') && waited.elapsed() < 30000 && program.state() == QProcess::Running) {
            program.waitForReadyRead(500);
            errors += program.readAllStandardError();
        }
        QVERIFY2(errors.startsWith("Norvellix could not start: "), errors.constData());
        // The box waits for the user; the program does not go on to record.
        QTest::qWait(500);
        QVERIFY(!program.readAllStandardOutput().contains("Activity monitoring started"));
        program.kill();
        program.waitForFinished(5000);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), garbage);
    }

    // A termination request at any moment of the start, also while the box about a damaged
    // database waits for a click, ends the program in order and removes its lock.
    void a_termination_request_during_the_start_removes_the_lock_data()
    {
        QTest::addColumn<bool>("damaged_database");
        QTest::addColumn<int>("exit_code");
        QTest::newRow("just after the lock is taken") << false << 0;
        QTest::newRow("while the database box shows") << true << 1;
    }

    void a_termination_request_during_the_start_removes_the_lock()
    {
        QFETCH(bool, damaged_database);
        QFETCH(int, exit_code);
        TempDataDir data;
        QVERIFY(QDir().mkpath(data.data_dir()));
        if (damaged_database) {
            QFile file(data.data_dir() + QStringLiteral("/norvellix.db"));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(QByteArray("this is not a database, just some words. ").repeated(200));
        }
        QProcess program;
        program.setProcessEnvironment(program_environment());
        program.start(QStringLiteral(NORVELLIX_PROGRAM_PATH), { QStringLiteral("--minimized") });
        QVERIFY(program.waitForStarted());
        QByteArray output;
        if (damaged_database) {
            QElapsedTimer waited;
            waited.start();
            while (!output.contains('\n') && waited.elapsed() < 30000 && program.state() == QProcess::Running) {
                program.waitForReadyRead(500);
                output += program.readAllStandardError();
            }
            QVERIFY2(output.startsWith("Norvellix could not start: "), output.constData());
        } else {
            QVERIFY2(wait_for_line(program, output,
                         "Instance lock created: PID " + QByteArray::number(program.processId()), 30000),
                output.constData());
        }
        send_signal(program, "TERM");
        QVERIFY(program.waitForFinished(30000));
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), exit_code);
        QVERIFY(!QFileInfo::exists(data.data_dir() + QStringLiteral("/norvellix.lock")));
    }

    // Records the active application under a private X server and shuts down cleanly on each
    // termination request, writing the open session and removing its lock; a second start meanwhile
    // only says that the program runs.
    void termination_requests_shut_down_cleanly_data()
    {
        QTest::addColumn<QString>("signal_name");
        QTest::newRow("SIGTERM") << QStringLiteral("TERM");
        QTest::newRow("SIGINT") << QStringLiteral("INT");
        QTest::newRow("SIGHUP") << QStringLiteral("HUP");
        QTest::newRow("SIGUSR1") << QStringLiteral("USR1");
    }

    void termination_requests_shut_down_cleanly()
    {
        QFETCH(QString, signal_name);
        XvfbServer xvfb;
        QVERIFY2(xvfb.start(), qPrintable(xvfb.error()));
        TempDataDir data;
        const QString lock_path = data.data_dir() + QStringLiteral("/norvellix.lock");

        // A window of "code" (VS Code) is the active one for the whole run.
        QTemporaryDir bin;
        const QString client_path = bin.filePath(QStringLiteral("code"));
        QVERIFY(QFile::copy(x_test_client_path(), client_path));
        QProcess client;
        client.start(client_path, { QStringLiteral("notes.txt") });
        QVERIFY(client.waitForStarted());
        QByteArray client_output;
        QVERIFY(client.waitForReadyRead(10000));
        client.readLine();
        client.write("activate\n");
        QVERIFY(wait_for_line(client, client_output, "ok", 10000));

        QProcess program;
        program.setProcessEnvironment(program_environment());
        program.start(QStringLiteral(NORVELLIX_PROGRAM_PATH), { QStringLiteral("--minimized") });
        QVERIFY(program.waitForStarted());
        QByteArray output;
        QVERIFY2(wait_for_line(program, output, "Activity monitoring started", 30000), output.constData());
        QElapsedTimer running;
        running.start();
        QCOMPARE(QFile(lock_path).size(), QByteArray::number(program.processId()).size());
        QFile lock(lock_path);
        QVERIFY(lock.open(QIODevice::ReadOnly));
        QCOMPARE(lock.readAll(), QByteArray::number(program.processId()));
        lock.close();

        // A second start finds the first; its box would wait for a click, so it is ended.
        QProcess second;
        second.setProcessEnvironment(program_environment());
        second.start(QStringLiteral(NORVELLIX_PROGRAM_PATH), {});
        QByteArray second_output;
        QVERIFY2(
            wait_for_line(second, second_output, "Norvellix is already running!", 30000), second_output.constData());
        second.kill();
        QVERIFY(second.waitForFinished(10000));
        QVERIFY(lock.open(QIODevice::ReadOnly));
        QCOMPARE(lock.readAll(), QByteArray::number(program.processId()));
        lock.close();

        // The session is still open: nothing of it is stored yet.
        QTest::qWait(4000);
        QVERIFY(usage_rows(data.data_dir() + QStringLiteral("/norvellix.db"), QStringLiteral("VS Code")).empty());

        QCOMPARE(QProcess::execute(QStringLiteral("kill"),
                     { QStringLiteral("-") + signal_name, QString::number(program.processId()) }),
            0);
        const qint64 run_seconds = running.elapsed() / 1000;
        QVERIFY(program.waitForFinished(15000));
        output += program.readAllStandardOutput();
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 0);
        const qsizetype shutting_down = output.indexOf("Shutting down Norvellix...\n");
        QVERIFY2(shutting_down >= 0, output.constData());
        QVERIFY2(output.indexOf("Instance lock removed\n") > shutting_down, output.constData());
        QCOMPARE(output.count("Shutting down Norvellix...\n"), 1);
        QVERIFY(!QFileInfo::exists(lock_path));

        const std::vector<UsageRow> rows
            = usage_rows(data.data_dir() + QStringLiteral("/norvellix.db"), QStringLiteral("VS Code"));
        QCOMPARE(rows.size(), size_t { 1 });
        QVERIFY2(rows[0].duration >= run_seconds - 1 && rows[0].duration <= run_seconds + 2,
            qPrintable(QStringLiteral("%1 s stored for about %2 s").arg(rows[0].duration).arg(run_seconds)));

        client.write("quit\n");
        QVERIFY(client.waitForFinished(10000));
    }

    // When the X server goes away, Qt ends the process with exit(); the open session is still
    // written and the lock removed.
    void a_lost_display_still_saves_the_session()
    {
        XvfbServer xvfb;
        QVERIFY2(xvfb.start(), qPrintable(xvfb.error()));
        TempDataDir data;
        ActiveCodeWindow window;
        QVERIFY(window.start());
        QProcess program;
        QProcessEnvironment environment = program_environment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        program.setProcessEnvironment(environment);
        program.start(QStringLiteral(NORVELLIX_PROGRAM_PATH), { QStringLiteral("--minimized") });
        QByteArray output;
        QVERIFY2(wait_for_line(program, output, "Background services started", 30000), output.constData());
        QElapsedTimer running;
        running.start();
        QTest::qWait(4000);
        xvfb.stop();
        const qint64 run_seconds = running.elapsed() / 1000;
        QVERIFY(program.waitForFinished(20000));
        output += program.readAllStandardOutput();
        QVERIFY2(output.contains("Exiting without a quit request: stopping services\n"), output.constData());
        QVERIFY2(output.contains("Instance lock removed\n"), output.constData());
        QVERIFY(!QFileInfo::exists(data.data_dir() + QStringLiteral("/norvellix.lock")));
        const std::vector<UsageRow> rows
            = usage_rows(data.data_dir() + QStringLiteral("/norvellix.db"), QStringLiteral("VS Code"));
        QCOMPARE(rows.size(), size_t { 1 });
        QVERIFY2(rows[0].duration >= run_seconds - 2,
            qPrintable(QStringLiteral("%1 s stored for about %2 s").arg(rows[0].duration).arg(run_seconds)));
    }

    // "-display" names the display (DISPLAY names none here): the window, the monitor and the app
    // lock all use it, so the window in front is recorded under its own name.
    void the_display_option_is_used_by_the_monitor()
    {
        XvfbServer xvfb;
        QVERIFY2(xvfb.start(), qPrintable(xvfb.error()));
        TempDataDir data;
        ActiveCodeWindow window;
        QVERIFY(window.start());
        QProcess program;
        QProcessEnvironment environment = program_environment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        environment.remove(QStringLiteral("DISPLAY"));
        program.setProcessEnvironment(environment);
        program.start(QStringLiteral(NORVELLIX_PROGRAM_PATH),
            { QStringLiteral("--minimized"), QStringLiteral("-display"), xvfb.display() });
        QByteArray output;
        QVERIFY2(wait_for_line(program, output, "Background services started", 30000), output.constData());
        QElapsedTimer running;
        running.start();
        QTest::qWait(3000);
        send_signal(program, "TERM");
        const qint64 run_seconds = running.elapsed() / 1000;
        QVERIFY(program.waitForFinished(20000));
        output += program.readAllStandardOutput();
        QVERIFY2(!output.contains("No X display"), output.constData());
        const QString db = data.data_dir() + QStringLiteral("/norvellix.db");
        QCOMPARE(usage_rows(db, QStringLiteral("Unknown")).size(), size_t { 0 });
        const std::vector<UsageRow> rows = usage_rows(db, QStringLiteral("VS Code"));
        QCOMPARE(rows.size(), size_t { 1 });
        QVERIFY2(rows[0].duration >= run_seconds - 2,
            qPrintable(QStringLiteral("%1 s stored for about %2 s").arg(rows[0].duration).arg(run_seconds)));
    }

    // On a Wayland session the X display is XWayland, which a compositor restart takes down and
    // brings back: the program stores what it saw, starts again in the tray once the display is
    // back, and goes on recording.
    void on_a_wayland_session_a_lost_display_starts_the_program_again()
    {
        XvfbServer xvfb;
        QVERIFY2(xvfb.start(), qPrintable(xvfb.error()));
        TempDataDir data;
        auto window = std::make_unique<ActiveCodeWindow>();
        QVERIFY(window->start());
        QProcess program;
        QProcessEnvironment environment = program_environment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        environment.insert(QStringLiteral("WAYLAND_DISPLAY"), QStringLiteral("wayland-gone"));
        program.setProcessEnvironment(environment);
        program.start(QStringLiteral(NORVELLIX_PROGRAM_PATH), { QStringLiteral("--minimized") });
        QByteArray output;
        QVERIFY2(wait_for_line(program, output, "Background services started", 30000), output.constData());
        // A display lost right after a start is not followed by another start.
        QTest::qWait(6000);
        xvfb.stop();
        QVERIFY2(wait_for_line(program, output, "The X display was lost (the Wayland compositor restarted); waiting for it to return", 60000),
            output.constData());
        QVERIFY2(xvfb.restart(), qPrintable(xvfb.error()));
        window = std::make_unique<ActiveCodeWindow>();
        QVERIFY(window->start());
        QVERIFY2(wait_for_line(program, output, "Starting Norvellix again", 40000), output.constData());
        const qsizetype restarted = output.size();
        QVERIFY2(wait_for_line(program, output, "Background services started", 30000), output.constData());
        QTest::qWait(3000);
        send_signal(program, "TERM");
        QVERIFY(program.waitForFinished(15000));
        output += program.readAllStandardOutput();
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 0);
        QCOMPARE(output.count("Exiting without a quit request: stopping services\n"), 1);
        QVERIFY2(output.indexOf("Instance lock removed\n", restarted) > 0, output.constData());
        QVERIFY(!QFileInfo::exists(data.data_dir() + QStringLiteral("/norvellix.lock")));
        // The window's time before and after; the time without a display is no use.
        const std::vector<UsageRow> rows
            = usage_rows(data.data_dir() + QStringLiteral("/norvellix.db"), QStringLiteral("VS Code"));
        QCOMPARE(rows.size(), size_t { 2 });
    }

    // Diagnostic lines into a pipe whose reader went away neither end nor disturb the program.
    void a_closed_output_pipe_changes_nothing()
    {
        XvfbServer xvfb;
        QVERIFY2(xvfb.start(), qPrintable(xvfb.error()));
        TempDataDir data;
        ActiveCodeWindow window;
        QVERIFY(window.start());
        QProcess program;
        program.setProcessEnvironment(program_environment());
        program.start(QStringLiteral(NORVELLIX_PROGRAM_PATH), { QStringLiteral("--minimized") });
        QByteArray output;
        QVERIFY2(wait_for_line(program, output, "Background services started", 30000), output.constData());
        program.closeReadChannel(QProcess::StandardOutput);
        QTest::qWait(3000);
        QCOMPARE(program.state(), QProcess::Running);
        send_signal(program, "TERM");
        QVERIFY(program.waitForFinished(15000));
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 0);
        QVERIFY(!QFileInfo::exists(data.data_dir() + QStringLiteral("/norvellix.lock")));
        QCOMPARE(usage_rows(data.data_dir() + QStringLiteral("/norvellix.db"), QStringLiteral("VS Code")).size(),
            size_t { 1 });
    }

    // Two starts at the same moment: exactly one runs, every time.
    void simultaneous_starts_give_one_instance()
    {
        XvfbServer xvfb;
        QVERIFY2(xvfb.start(), qPrintable(xvfb.error()));
        TempDataDir data;
        for (int pair = 0; pair < 20; ++pair) {
            QProcess first;
            QProcess second;
            for (QProcess *program : { &first, &second })
                program->setProcessEnvironment(program_environment());
            first.start(QStringLiteral(NORVELLIX_PROGRAM_PATH), { QStringLiteral("--minimized") });
            second.start(QStringLiteral(NORVELLIX_PROGRAM_PATH), { QStringLiteral("--minimized") });
            int running = 0;
            int refused = 0;
            for (QProcess *program : { &first, &second }) {
                QByteArray seen;
                // Each start ends in exactly one of these lines; the refused one's box waits.
                while (!seen.contains("Background services started\n")
                    && !seen.contains("Norvellix is already running!\n")) {
                    QVERIFY2(program->state() != QProcess::NotRunning || program->canReadLine(), seen.constData());
                    if (!program->canReadLine())
                        program->waitForReadyRead(1000);
                    while (program->canReadLine())
                        seen += program->readLine();
                }
                if (seen.contains("Norvellix is already running!\n"))
                    ++refused;
                else
                    ++running;
                QVERIFY(!seen.contains("Could not create instance lock"));
            }
            QCOMPARE(running, 1);
            QCOMPARE(refused, 1);
            // A termination request ends either start, also the one whose box waits for a click.
            for (QProcess *program : { &first, &second }) {
                send_signal(*program, "TERM");
                const bool ended = program->waitForFinished(15000);
                if (!ended)
                    program->kill();
                program->waitForFinished(5000);
                QVERIFY(ended);
                QCOMPARE(program->exitStatus(), QProcess::NormalExit);
                QCOMPARE(program->exitCode(), 0);
            }
        }
    }

    // On a desktop without a tray a hidden start shows its window after the checks for a tray
    // host, but leaves the keyboard to the window the user works in; starting the program again
    // brings its window forward.
    void a_minimized_start_without_a_tray_shows_its_window_without_taking_the_focus()
    {
        XvfbServer xvfb;
        QVERIFY2(xvfb.start(), qPrintable(xvfb.error()));
        QVERIFY2(xvfb.start_window_manager(), qPrintable(xvfb.error()));
        TempDataDir data;
        QProcess client;
        client.start(x_test_client_path(), { QStringLiteral("notes.txt") });
        QVERIFY(client.waitForStarted());
        QVERIFY(client.waitForReadyRead(10000));
        client.readLine();
        const auto client_focused = [&client] {
            client.write("focused\n");
            while (!client.canReadLine()) {
                if (!client.waitForReadyRead(5000))
                    return false;
            }
            return client.readLine().trimmed() == "focused";
        };
        // The user clicks into the window once the window manager has mapped it.
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                QByteArray answer;
                client.write("focus\n");
                return wait_for_line(client, answer, "ok", 5000) && client_focused();
            }(),
            10000);

        QProcessEnvironment environment = program_environment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        QProcess program;
        program.setProcessEnvironment(environment);
        program.start(QStringLiteral(NORVELLIX_PROGRAM_PATH), { QStringLiteral("--minimized") });
        QByteArray output;
        QVERIFY2(wait_for_line(program, output, "Background services started", 30000), output.constData());
        // Through the companion's entrance and greeting, the checks for a tray host and the show
        // of the window at the third of them, 15 s after the start.
        QElapsedTimer watched;
        watched.start();
        while (watched.elapsed() < 18000) {
            QVERIFY2(client_focused(), "the hidden start took the keyboard focus");
            QTest::qWait(250);
        }
        output += program.readAllStandardOutput();
        QVERIFY2(output.contains("No system tray: showing the window\n"), output.constData());
        QVERIFY2(!output.contains("System tray is gone"), output.constData());

        // A start from the menu finds the running one, which shows its window; it ends at once.
        QProcess second;
        second.setProcessEnvironment(environment);
        second.start(QStringLiteral(NORVELLIX_PROGRAM_PATH), {});
        QVERIFY(second.waitForFinished(30000));
        const QByteArray second_output = second.readAllStandardOutput();
        QCOMPARE(second.exitStatus(), QProcess::NormalExit);
        QCOMPARE(second.exitCode(), 0);
        QVERIFY2(second_output.contains("Norvellix is already running!\n"), second_output.constData());
        QVERIFY2(second_output.contains("The running instance shows its window\n"), second_output.constData());
        QVERIFY2(wait_for_line(program, output, "Another start asked for the window", 10000), output.constData());
        QTRY_VERIFY_WITH_TIMEOUT(!client_focused(), 10000);

        send_signal(program, "TERM");
        QVERIFY(program.waitForFinished(15000));
        QCOMPARE(program.exitCode(), 0);
        QVERIFY(!QFileInfo::exists(data.data_dir() + QStringLiteral("/norvellix.socket")));
        client.write("quit\n");
        QVERIFY(client.waitForFinished(10000));
    }

    // A folder where the lock file belongs refuses the start with exit 1 instead of running
    // unguarded; a live unrelated process whose PID the lock file names does not block it.
    void the_lock_alone_decides_whether_the_program_starts()
    {
        XvfbServer xvfb;
        QVERIFY2(xvfb.start(), qPrintable(xvfb.error()));
        TempDataDir data;
        const QString lock_path = data.data_dir() + QStringLiteral("/norvellix.lock");
        QVERIFY(QDir().mkpath(lock_path));
        QProcess refused;
        refused.setProcessEnvironment(program_environment());
        refused.start(QStringLiteral(NORVELLIX_PROGRAM_PATH), { QStringLiteral("--minimized") });
        QVERIFY(refused.waitForFinished(30000));
        QCOMPARE(refused.exitCode(), 1);
        const QByteArray refused_output = refused.readAllStandardOutput();
        QVERIFY2(!refused_output.contains("Activity monitoring started"), refused_output.constData());
        QVERIFY(QDir().rmdir(lock_path));

        QTemporaryDir bin;
        const QString probe_path = bin.filePath(QStringLiteral("norvellix-probe.db"));
        QVERIFY(QFile::copy(QStringLiteral("/bin/sleep"), probe_path));
        QProcess probe;
        probe.start(probe_path, { QStringLiteral("60") });
        QVERIFY(probe.waitForStarted());
        QFile lock(lock_path);
        QVERIFY(lock.open(QIODevice::WriteOnly));
        lock.write(QByteArray::number(probe.processId()));
        lock.close();
        QProcess program;
        program.setProcessEnvironment(program_environment());
        program.start(QStringLiteral(NORVELLIX_PROGRAM_PATH), { QStringLiteral("--minimized") });
        QByteArray output;
        QVERIFY2(wait_for_line(program, output, "Background services started", 30000), output.constData());
        send_signal(program, "TERM");
        QVERIFY(program.waitForFinished(15000));
        QCOMPARE(program.exitCode(), 0);
        probe.kill();
        probe.waitForFinished(5000);
    }
};

NORVELLIX_TEST_CLASS(TestProgram)

#include "test_program.moc"
