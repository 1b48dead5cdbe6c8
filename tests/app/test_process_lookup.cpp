#include "config.h"
#include "core/instance_manager.h"
#include "platform/linux/proc_process_lookup.h"
#include "platform/linux/proc_processes.h"
#include "support/temp_data_dir.h"
#include "support/test_main.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <chrono>
#include <functional>
#include <memory>
#include <thread>

using namespace norvellix;
using namespace norvellix::test;

namespace {

// Polls a condition about another process (nothing in this process signals its changes) until
// it holds or `timeout_ms` have passed. Plain polling keeps it independent of event-loop state
// that earlier tests in this executable may leave behind.
bool poll_until(const std::function<bool()> &condition, int timeout_ms)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

// One process of a fixture /proc tree.
struct FixtureProcess {
    QByteArray name = "norvellix";
    char state = 'S';
    quint64 start_time = 4242;
    uint uid = ProcProcessLookup::current_real_uid();
    QByteArray cmdline = QByteArray("/usr/bin/norvellix\0--minimized\0", 31);
};

void write_entry(const QString &path, const QByteArray &content)
{
    QFile file(path);
    QVERIFY2(file.open(QIODevice::WriteOnly | QIODevice::Truncate), qPrintable(path));
    QCOMPARE(file.write(content), content.size());
}

void write_process(const QString &root, qint64 pid, const FixtureProcess &process)
{
    const QString dir = root + QLatin1Char('/') + QString::number(pid);
    QVERIFY(QDir().mkpath(dir));
    const QByteArray id = QByteArray::number(pid);
    // Fields 4 to 21, then the start time (field 22), then a few more.
    write_entry(dir + QStringLiteral("/stat"),
        id + " (" + process.name + ") " + process.state + " 1 1 1 0 -1 4194304 10 0 0 0 5 3 0 0 20 0 1 0 "
            + QByteArray::number(process.start_time) + " 1000000 100 18446744073709551615\n");
    const QByteArray uid = QByteArray::number(process.uid);
    write_entry(dir + QStringLiteral("/status"),
        "Name:\t" + process.name + "\nUmask:\t0022\nState:\tS (sleeping)\nTgid:\t" + id + "\nPid:\t" + id
            + "\nPPid:\t1\nUid:\t" + uid + '\t' + uid + '\t' + uid + '\t' + uid + "\nGid:\t0\t0\t0\t0\n");
    write_entry(dir + QStringLiteral("/cmdline"), process.cmdline);
}

// The failure a look-up reports, or nothing when it finds the process.
std::optional<ProcessLookupFailure> look_up_failure(const ProcProcessLookup &lookup, qint64 pid)
{
    try {
        lookup.look_up(pid);
        return std::nullopt;
    } catch (const ProcessLookupError &error) {
        return error.failure();
    }
}

} // namespace

Q_DECLARE_METATYPE(FixtureProcess)
Q_DECLARE_METATYPE(std::optional<ProcessLookupFailure>)

class TestProcessLookup : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void look_up_data()
    {
        QTest::addColumn<FixtureProcess>("process");
        QTest::addColumn<std::optional<ProcessLookupFailure>>("failure");
        const std::optional<ProcessLookupFailure> found;
        FixtureProcess normal;
        QTest::newRow("running") << normal << found;
        FixtureProcess zombie;
        zombie.state = 'Z';
        QTest::newRow("zombie") << zombie << std::optional<ProcessLookupFailure>(ProcessLookupFailure::zombie);
        FixtureProcess dead;
        dead.state = 'X';
        QTest::newRow("dead entry") << dead << std::optional<ProcessLookupFailure>(ProcessLookupFailure::zombie);
        FixtureProcess other_user;
        other_user.uid = ProcProcessLookup::current_real_uid() + 1;
        QTest::newRow("other user") << other_user
                                    << std::optional<ProcessLookupFailure>(ProcessLookupFailure::access_denied);
        FixtureProcess odd_name;
        odd_name.name = "a) Z (b) 9 9";
        QTest::newRow("blanks and parentheses in the name") << odd_name << found;
    }

    void look_up()
    {
        QFETCH(FixtureProcess, process);
        QFETCH(std::optional<ProcessLookupFailure>, failure);
        QTemporaryDir proc;
        write_process(proc.path(), 321, process);
        const ProcProcessLookup lookup(proc.path());
        QCOMPARE(look_up_failure(lookup, 321), failure);
        if (failure)
            return;
        const ProcessRef found = lookup.look_up(321);
        QCOMPARE(found.pid, 321);
        QCOMPARE(found.start_time, process.start_time);
        QCOMPARE(lookup.command_line(found), (QStringList { "/usr/bin/norvellix", "--minimized" }));
        QVERIFY(lookup.is_running(found));
    }

    void missing_and_invalid_ids()
    {
        QTemporaryDir proc;
        const ProcProcessLookup lookup(proc.path());
        QCOMPARE(look_up_failure(lookup, 77), std::optional(ProcessLookupFailure::no_such_process));
        for (const qint64 pid : { qint64(0), qint64(-1), qint64(1) << 40 })
            QCOMPARE(look_up_failure(lookup, pid), std::optional(ProcessLookupFailure::invalid_pid));
        QVERIFY(!lookup.is_running({ -1, 0 }));
    }

    void a_changed_start_time_is_another_process()
    {
        QTemporaryDir proc;
        FixtureProcess process;
        write_process(proc.path(), 400, process);
        const ProcProcessLookup lookup(proc.path());
        const ProcessRef found = lookup.look_up(400);
        process.start_time += 1;
        write_process(proc.path(), 400, process);
        QVERIFY(!lookup.is_running(found));
        QCOMPARE(look_up_failure(lookup, 400), std::nullopt);
        try {
            lookup.command_line(found);
            QFAIL("the command line of an ended process was read");
        } catch (const ProcessLookupError &error) {
            QCOMPARE(error.failure(), ProcessLookupFailure::no_such_process);
        }
        // Became a zombie since the look-up.
        const ProcessRef again = lookup.look_up(400);
        process.state = 'Z';
        write_process(proc.path(), 400, process);
        QVERIFY(!lookup.is_running(again));
    }

    void command_lines()
    {
        QTemporaryDir proc;
        FixtureProcess kernel_thread;
        kernel_thread.cmdline.clear();
        write_process(proc.path(), 2, kernel_thread);
        FixtureProcess retitled; // rewrote its arguments into one text without a final NUL
        retitled.cmdline = "norvellix: worker idle";
        write_process(proc.path(), 3, retitled);
        const ProcProcessLookup lookup(proc.path());
        QCOMPARE(lookup.command_line(lookup.look_up(2)), QStringList());
        QCOMPARE(lookup.command_line(lookup.look_up(3)), QStringList { "norvellix: worker idle" });
    }

    void unexpected_files_are_system_errors()
    {
        QTemporaryDir proc;
        write_process(proc.path(), 500, FixtureProcess());
        write_entry(proc.path() + QStringLiteral("/500/stat"), "500 (norvellix S 1");
        write_process(proc.path(), 501, FixtureProcess());
        write_entry(proc.path() + QStringLiteral("/501/status"), "Name:\tnorvellix\n");
        const ProcProcessLookup lookup(proc.path());
        for (const qint64 pid : { 500, 501 }) {
            try {
                lookup.look_up(pid);
                QFAIL("a malformed entry was accepted");
            } catch (const ProcessLookupError &) {
                QFAIL("a malformed entry was reported as a look-up failure");
            } catch (const PlatformError &) {
            }
        }
    }

    void an_unreadable_command_line_is_access_denied()
    {
        QTemporaryDir proc;
        write_process(proc.path(), 600, FixtureProcess());
        const QString cmdline = proc.path() + QStringLiteral("/600/cmdline");
        QVERIFY(QFile::setPermissions(cmdline, QFile::Permissions()));
        QFile probe(cmdline);
        if (probe.open(QIODevice::ReadOnly))
            QSKIP("this user reads files without read permission");
        const ProcProcessLookup lookup(proc.path());
        try {
            lookup.command_line(lookup.look_up(600));
            QFAIL("an unreadable command line was read");
        } catch (const ProcessLookupError &error) {
            QCOMPARE(error.failure(), ProcessLookupFailure::access_denied);
        }
    }

    void this_process_through_the_real_proc()
    {
        const ProcProcessLookup lookup;
        QCOMPARE(ProcProcessLookup::current_pid(), QCoreApplication::applicationPid());
        const ProcessRef self = lookup.look_up(ProcProcessLookup::current_pid());
        QVERIFY(lookup.is_running(self));
        QCOMPARE(lookup.command_line(self).value(0), QCoreApplication::arguments().value(0));
    }

    // A real child under a name holding the product's name: recognised while it runs, no
    // instance once killed (a zombie while its parent does not reap it), then no process at all.
    void a_real_child_through_its_life()
    {
        TempDataDir data;
        Config configuration;
        set_config(&configuration);
        const auto reset = qScopeGuard([] { set_config(nullptr); });

        QTemporaryDir bin;
        const QString sleep = QStandardPaths::findExecutable(QStringLiteral("sleep"));
        QVERIFY(!sleep.isEmpty());
        const QString probe = bin.filePath(QStringLiteral("norvellix-probe"));
        QVERIFY(QFile::link(sleep, probe));

        // The shell starts the child, then becomes a "sleep", which never reaps it.
        QProcess parent;
        parent.start(QStringLiteral("/bin/sh"),
            { QStringLiteral("-c"), QStringLiteral("\"$0\" 300 & echo $!; exec \"$0\" 300"), probe });
        QVERIFY(parent.waitForStarted());
        while (!parent.canReadLine())
            QVERIFY(parent.waitForReadyRead(10000));
        bool ok = false;
        const qint64 child = parent.readLine().trimmed().toLongLong(&ok);
        QVERIFY(ok && child > 0);
        auto kill_child = [child] {
            return QProcess::execute(QStringLiteral("kill"), { QStringLiteral("-9"), QString::number(child) });
        };
        // Should a check fail while the child runs, it must not outlive the test.
        bool killed = false;
        const auto end_child = qScopeGuard([&] {
            if (!killed)
                kill_child();
        });

        ProcProcesses processes;
        InstanceManager guard(processes);
        // The child is first a copy of the shell and only then runs the probe; while the exec is
        // under way its command line may read empty. Wait until the probe itself runs.
        const QByteArray probe_command = QFile::encodeName(probe) + '\0';
        QVERIFY(poll_until([&] {
            QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(child));
            return cmdline.open(QIODevice::ReadOnly) && cmdline.readAll().startsWith(probe_command);
        }, 20000));
        QVERIFY(poll_until([&] { return guard.is_norvellix_process(child); }, 20000));
        QFile lock(guard.lock_file);
        QVERIFY(lock.open(QIODevice::WriteOnly));
        lock.write(QByteArray::number(child));
        lock.close();
        QVERIFY(guard.is_already_running());
        QVERIFY(lock.exists());

        QCOMPARE(kill_child(), 0);
        killed = true;
        const ProcProcessLookup lookup;
        QVERIFY(poll_until([&] { return look_up_failure(lookup, child) == ProcessLookupFailure::zombie; }, 20000));
        QVERIFY(!guard.is_norvellix_process(child));
        QVERIFY(!guard.is_already_running());
        QVERIFY(!lock.exists());

        // Without its parent the child is reaped by whatever adopts orphans.
        parent.kill();
        QVERIFY(parent.waitForFinished(10000));
        poll_until([&] { return look_up_failure(lookup, child) != ProcessLookupFailure::zombie; }, 10000);
        if (look_up_failure(lookup, child) == ProcessLookupFailure::zombie)
            QSKIP("nothing reaps orphaned processes in this environment");
        QCOMPARE(look_up_failure(lookup, child), std::optional(ProcessLookupFailure::no_such_process));
        QVERIFY(!guard.is_norvellix_process(child));
    }
};

NORVELLIX_TEST_CLASS(TestProcessLookup)

#include "test_process_lookup.moc"
