#include "platform/linux/proc_processes.h"
#include "platform/linux/proc_system_load.h"
#include "support/test_main.h"
#include "support/xvfb_server.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace norvellix;
using namespace norvellix::test;

namespace {

QString fixture(const QString &name)
{
    return qEnvironmentVariable("NORVELLIX_TEST_DATA") + QLatin1Char('/') + name;
}

void write_file(const QString &path, const QByteArray &content)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    QVERIFY2(file.open(QIODevice::WriteOnly | QIODevice::Truncate), qPrintable(path));
    file.write(content);
}

} // namespace

class TestLinuxProc : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(QFileInfo(fixture(QStringLiteral("proc_a"))).isDir(),
            "NORVELLIX_TEST_DATA must name the tests/data folder (CTest sets it)");
    }

    void process_name_from_fixture_data()
    {
        QTest::addColumn<QString>("root");
        QTest::addColumn<qint64>("pid");
        QTest::addColumn<QString>("expected"); // null: no name
        QTest::newRow("exe target without \" (deleted)\"") << "proc_a" << qint64 { 42 } << "old-editor";
        QTest::newRow("comm when exe cannot be read") << "proc_comm_only" << qint64 { 4242 } << "kworker/u8:2";
        QTest::newRow("comm when exe is a memory file") << "proc_memfd" << qint64 { 77 } << "runc";
        QTest::newRow("no such process") << "proc_comm_only" << qint64 { 4243 } << QString();
        QTest::newRow("pid 0") << "proc_a" << qint64 { 0 } << QString();
    }
    void process_name_from_fixture()
    {
        QFETCH(QString, root);
        QFETCH(qint64, pid);
        QFETCH(QString, expected);
        ProcProcesses processes(fixture(root));
        QVERIFY(processes.available());
        const std::optional<QString> name = processes.process_name(pid);
        if (expected.isNull())
            QVERIFY2(!name, qPrintable(name.value_or(QString())));
        else
            QCOMPARE(name.value_or(QStringLiteral("<none>")), expected);
    }

    // comm would say "a-very-long-app" (15 characters); the exe link keeps the whole name, also
    // once the file is gone.
    void running_process_keeps_its_full_name()
    {
        XvfbServer xvfb;
        QVERIFY2(xvfb.start(), qPrintable(xvfb.error()));
        QTemporaryDir dir;
        const QString copy = dir.filePath(QStringLiteral("a-very-long-app-name"));
        QVERIFY2(QFile::copy(x_test_client_path(), copy), qPrintable(x_test_client_path()));
        QProcess client;
        client.start(copy, { QStringLiteral("long name") });
        QVERIFY(client.waitForStarted());
        QVERIFY(client.waitForReadyRead(10000));
        const qint64 pid = client.processId();

        ProcProcesses processes;
        QCOMPARE(processes.process_name(pid).value_or(QString()), QStringLiteral("a-very-long-app-name"));
        QVERIFY(QFile::remove(copy));
        QCOMPARE(processes.process_name(pid).value_or(QString()), QStringLiteral("a-very-long-app-name"));

        client.write("quit\n");
        QVERIFY(client.waitForFinished(10000));
        QCOMPARE(client.exitCode(), 0);
        QVERIFY(!processes.process_name(pid));
    }

    void process_name_of_missing_pid_is_nothing()
    {
        ProcProcesses processes;
        QVERIFY(!processes.process_name(999999999));
        QVERIFY(!processes.process_name(-5));
    }

    // The first reading averages since boot, the next one covers the time between the two.
    void processor_load_is_difference_to_previous_reading()
    {
        QTemporaryDir root;
        const QString proc = root.filePath(QStringLiteral("proc"));
        QVERIFY(QFile::link(fixture(QStringLiteral("proc_a/proc")), proc));
        ProcSystemLoad load(root.path());

        LoadReading reading = load.read();
        QCOMPARE(reading.cpu_percent, 20.0);
        QCOMPARE(reading.cpu_percent_per_core, (std::vector<double> { 30.0, 10.0 }));

        QVERIFY(QFile::remove(proc));
        QVERIFY(QFile::link(fixture(QStringLiteral("proc_b/proc")), proc));
        reading = load.read();
        QCOMPARE(reading.cpu_percent, 25.0);
        QCOMPARE(reading.cpu_percent_per_core, (std::vector<double> { 40.0, 10.0 }));

        reading = load.read();
        QCOMPARE(reading.cpu_percent, 0.0);
        QCOMPARE(reading.cpu_percent_per_core, (std::vector<double> { 0.0, 0.0 }));
    }

    void processor_fields_data()
    {
        QTest::addColumn<QByteArray>("cpu_line");
        QTest::addColumn<double>("expected");
        // user nice system idle iowait irq softirq steal guest guest_nice
        QTest::newRow("irq, softirq and steal are busy; guest is inside user")
            << QByteArray("cpu  10 10 10 50 10 5 3 2 7 1") << 40.0;
        QTest::newRow("iowait is not busy") << QByteArray("cpu  0 0 0 0 100 0 0 0 0 0") << 0.0;
        QTest::newRow("short line of an old kernel") << QByteArray("cpu  30 0 20 50") << 50.0;
        QTest::newRow("all zero") << QByteArray("cpu  0 0 0 0 0 0 0 0 0 0") << 0.0;
    }
    void processor_fields()
    {
        QFETCH(QByteArray, cpu_line);
        QFETCH(double, expected);
        QTemporaryDir root;
        write_file(root.filePath(QStringLiteral("proc/stat")), cpu_line + "\nintr 1 0\n");
        QVERIFY(
            QFile::copy(fixture(QStringLiteral("proc_a/proc/meminfo")), root.filePath(QStringLiteral("proc/meminfo"))));
        ProcSystemLoad load(root.path());
        const LoadReading reading = load.read();
        QCOMPARE(reading.cpu_percent, expected);
        QVERIFY(reading.cpu_percent_per_core.empty());
    }

    void memory_disks_network_and_processes_from_fixture()
    {
        ProcSystemLoad load(fixture(QStringLiteral("proc_a")));
        QVERIFY(load.available());
        const LoadReading reading = load.read();
        QCOMPARE(reading.memory_percent, 75.0);
        QCOMPARE(reading.memory_available_bytes, std::uint64_t { 4096000000 });

        // loop0, sda and nvme0n1; the partitions sda1, sda2 and nvme0n1p1 are not counted again.
        QVERIFY(reading.disk);
        QCOMPARE(reading.disk->read_count, std::uint64_t { 50 + 1000 + 2000 });
        QCOMPARE(reading.disk->write_count, std::uint64_t { 0 + 400 + 600 });
        QCOMPARE(reading.disk->read_bytes, std::uint64_t { (400 + 204800 + 409600) * 512ULL });
        QCOMPARE(reading.disk->write_bytes, std::uint64_t { (0 + 81920 + 163840) * 512ULL });

        // lo and eth0.
        QVERIFY(reading.network);
        QCOMPARE(reading.network->bytes_received, std::uint64_t { 1000 + 2097152 });
        QCOMPARE(reading.network->packets_received, std::uint64_t { 10 + 2000 });
        QCOMPARE(reading.network->bytes_sent, std::uint64_t { 1000 + 1048576 });
        QCOMPARE(reading.network->packets_sent, std::uint64_t { 10 + 1500 });

        // 1, 42 and 4242; not self, sys or net.
        QCOMPARE(reading.process_count, std::int64_t { 3 });
    }

    // The whole disks are known from the last listing of /sys/block until the devices change.
    void a_disk_plugged_in_or_removed_between_readings_is_counted_from_then_on()
    {
        QTemporaryDir root;
        write_file(root.filePath(QStringLiteral("proc/stat")), "cpu  1 0 1 8 0 0 0 0 0 0\n");
        write_file(root.filePath(QStringLiteral("proc/meminfo")), "MemTotal: 1000 kB\nMemAvailable: 500 kB\n");
        const QByteArray sda("   8       0 sda 100 0 800 0 10 0 80 0 0 0 0\n");
        const QByteArray sda1("   8       1 sda1 60 0 480 0 6 0 48 0 0 0 0\n");
        const QByteArray sdb("   8      16 sdb 7 0 56 0 3 0 24 0 0 0 0\n");
        const auto set_devices = [&root](const QByteArray &stats, const QStringList &disks) {
            write_file(root.filePath(QStringLiteral("proc/diskstats")), stats);
            QDir(root.filePath(QStringLiteral("sys"))).removeRecursively();
            for (const QString &disk : disks)
                QVERIFY(QDir().mkpath(root.filePath(QStringLiteral("sys/block/") + disk)));
        };
        ProcSystemLoad load(root.path());

        set_devices(sda + sda1, { QStringLiteral("sda") });
        std::optional<DiskTotals> disk = load.read().disk;
        QVERIFY(disk);
        QCOMPARE(disk->read_count, std::uint64_t { 100 });

        set_devices(sda + sda1 + sdb, { QStringLiteral("sda"), QStringLiteral("sdb") });
        disk = load.read().disk;
        QVERIFY(disk);
        QCOMPARE(disk->read_count, std::uint64_t { 100 + 7 });
        QCOMPARE(disk->write_bytes, std::uint64_t { (80 + 24) * 512ULL });

        set_devices(sdb, { QStringLiteral("sdb") });
        disk = load.read().disk;
        QVERIFY(disk);
        QCOMPARE(disk->read_count, std::uint64_t { 7 });
    }

    // The process entries are counted again whenever the kernel made or ended a task since the
    // last count, and on every reading when its counters cannot be read.
    void process_count_follows_tasks_made_and_ended()
    {
        QTemporaryDir root;
        write_file(root.filePath(QStringLiteral("proc/meminfo")), "MemTotal: 1000 kB\nMemAvailable: 500 kB\n");
        const auto set_counters = [&root](int made, int alive) {
            write_file(root.filePath(QStringLiteral("proc/stat")),
                "cpu  1 0 1 8 0 0 0 0 0 0\nprocesses " + QByteArray::number(made) + "\n");
            write_file(root.filePath(QStringLiteral("proc/loadavg")),
                "0.10 0.20 0.30 1/" + QByteArray::number(alive) + " 4242\n");
        };
        const auto add_process
            = [&root](const QString &pid) { QVERIFY(QDir().mkpath(root.filePath(QStringLiteral("proc/") + pid))); };
        const auto remove_process = [&root](const QString &pid) {
            QVERIFY(QDir(root.filePath(QStringLiteral("proc/") + pid)).removeRecursively());
        };
        ProcSystemLoad load(root.path());
        add_process(QStringLiteral("1"));
        add_process(QStringLiteral("2"));
        set_counters(100, 50);
        QCOMPARE(load.read().process_count, std::int64_t { 2 });

        add_process(QStringLiteral("3"));
        set_counters(101, 51);
        QCOMPARE(load.read().process_count, std::int64_t { 3 });

        remove_process(QStringLiteral("2"));
        set_counters(101, 50);
        QCOMPARE(load.read().process_count, std::int64_t { 2 });

        // One made and one ended: as many alive as before.
        remove_process(QStringLiteral("3"));
        add_process(QStringLiteral("4"));
        add_process(QStringLiteral("5"));
        set_counters(102, 50);
        QCOMPARE(load.read().process_count, std::int64_t { 3 });

        QVERIFY(QFile::remove(root.filePath(QStringLiteral("proc/loadavg"))));
        remove_process(QStringLiteral("5"));
        QCOMPARE(load.read().process_count, std::int64_t { 2 });
    }

    void missing_disk_and_network_files_leave_them_out()
    {
        ProcSystemLoad load(fixture(QStringLiteral("proc_no_disk")));
        const LoadReading reading = load.read();
        QVERIFY(!reading.disk);
        QVERIFY(!reading.network);
        QCOMPARE(reading.cpu_percent, 20.0);
        QCOMPARE(reading.memory_percent, 75.0);
        QCOMPARE(reading.process_count, std::int64_t { 1 });
    }

    void missing_processor_or_memory_figures_throw_data()
    {
        QTest::addColumn<QByteArray>("stat"); // null: no file
        QTest::addColumn<QByteArray>("meminfo"); // null: no file
        const QByteArray stat("cpu  1 0 1 8 0 0 0 0 0 0\n");
        const QByteArray meminfo("MemTotal: 1000 kB\nMemAvailable: 500 kB\n");
        QTest::newRow("no stat") << QByteArray() << meminfo;
        QTest::newRow("stat without processor line") << QByteArray("intr 1 0\n") << meminfo;
        QTest::newRow("garbled processor line") << QByteArray("cpu  1 x 1 8\n") << meminfo;
        QTest::newRow("no meminfo") << stat << QByteArray();
        QTest::newRow("meminfo without MemAvailable") << stat << QByteArray("MemTotal: 1000 kB\n");
    }
    void missing_processor_or_memory_figures_throw()
    {
        QFETCH(QByteArray, stat);
        QFETCH(QByteArray, meminfo);
        QTemporaryDir root;
        QDir(root.path()).mkpath(QStringLiteral("proc"));
        if (!stat.isNull())
            write_file(root.filePath(QStringLiteral("proc/stat")), stat);
        if (!meminfo.isNull())
            write_file(root.filePath(QStringLiteral("proc/meminfo")), meminfo);
        ProcSystemLoad load(root.path());
        QVERIFY_THROWS_EXCEPTION(PlatformError, load.read());
    }

    void real_proc_reading_is_plausible()
    {
        ProcSystemLoad load;
        QVERIFY(load.available());
        for (int i = 0; i < 2; ++i) {
            const LoadReading reading = load.read();
            QVERIFY(reading.cpu_percent >= 0.0 && reading.cpu_percent <= 100.0);
            QVERIFY(!reading.cpu_percent_per_core.empty());
            for (double core : reading.cpu_percent_per_core)
                QVERIFY(core >= 0.0 && core <= 100.0);
            QVERIFY(reading.memory_percent >= 0.0 && reading.memory_percent <= 100.0);
            QVERIFY(reading.memory_available_bytes > 0);
            QVERIFY(reading.process_count > 0);
        }
    }
};

NORVELLIX_TEST_CLASS(TestLinuxProc)

#include "test_linux_proc.moc"
