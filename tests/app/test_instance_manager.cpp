#include "config.h"
#include "core/instance_channel.h"
#include "core/instance_manager.h"
#include "platform/fake/fake_process_info.h"
#include "support/diag_capture.h"
#include "support/temp_data_dir.h"
#include "support/test_main.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QSignalSpy>
#include <QScopeGuard>
#include <QTest>

#include <future>
#include <memory>
#include <optional>

#include <csignal>
#include <sys/resource.h>

using namespace norvellix;
using namespace norvellix::test;

Q_DECLARE_METATYPE(std::optional<QByteArray>)

namespace {

constexpr std::int64_t kOwnPid = 4000;

// A data directory, a configuration and a process table: this process is 4000, 5000 a running
// instance, and a few other processes around it.
struct GuardFixture {
    TempDataDir dir;
    std::unique_ptr<Config> configuration;
    FakeProcessInfo processes;

    GuardFixture()
    {
        configuration = std::make_unique<Config>();
        set_config(configuration.get());
        processes.set_current_pid(kOwnPid);
        using State = FakeProcessInfo::State;
        processes.add_process(kOwnPid, { { "/usr/bin/norvellix" }, State::running, 7, "norvellix" });
        processes.add_process(5000, { { "/opt/Quastrel/NORVELLIX", "--minimized" }, State::running, 11, "NORVELLIX" });
        processes.add_process(5001, { { "/usr/bin/bash", "-l" }, State::running, 12, "bash" });
        processes.add_process(5002, { {}, State::zombie, 13, "norvellix" });
        processes.add_process(5003, { { "/usr/bin/norvellix" }, State::other_user, 14, "norvellix" });
        processes.add_process(5005, { { "/usr/bin/norvellix" }, State::denied, 15, "norvellix" });
        processes.add_process(5006, { { "/usr/bin/norvellix" }, State::failing, 16, "norvellix" });
    }
    ~GuardFixture() { set_config(nullptr); }

    QString lock_path() const { return configuration->DATA_DIR + QStringLiteral("/norvellix.lock"); }
};

void write_file(const QString &path, const QByteArray &content)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(content), content.size());
}

std::optional<QByteArray> read_file(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.readAll();
}

// While it lives, a write that would make a file longer than `bytes` fails with EFBIG instead of
// ending the process, as a write on a full disk fails with ENOSPC.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        struct sigaction ignore { };
        ignore.sa_handler = SIG_IGN;
        ::sigaction(SIGXFSZ, &ignore, &previous_action_);
        ::getrlimit(RLIMIT_FSIZE, &previous_limit_);
        struct rlimit limit = previous_limit_;
        limit.rlim_cur = bytes;
        active_ = ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
    }
    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &previous_limit_);
        ::sigaction(SIGXFSZ, &previous_action_, nullptr);
    }
    FileSizeLimit(const FileSizeLimit &) = delete;
    FileSizeLimit &operator=(const FileSizeLimit &) = delete;
    bool active() const { return active_; }

private:
    struct rlimit previous_limit_ { };
    struct sigaction previous_action_ { };
    bool active_ = false;
};

} // namespace

class TestInstanceManager : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void lock_states_data()
    {
        QTest::addColumn<std::optional<QByteArray>>("content");
        QTest::addColumn<bool>("running");
        QTest::addColumn<bool>("kept_by_check");
        QTest::addColumn<bool>("verified");
        QTest::addColumn<QString>("removal_line");
        QTest::addColumn<bool>("kept_by_removal");

        const QString other = QStringLiteral("Not removing lock file - contains different PID: ");
        const QString no_id = QStringLiteral("Error removing instance lock: the lock file holds no process ID");
        const QString invalid
            = QStringLiteral("Error removing instance lock: the lock file holds an invalid process ID: ");
        const std::optional<QByteArray> absent;
        QTest::newRow("absent") << absent << false << false << false << QString() << false;
        QTest::newRow("own") << std::optional<QByteArray>("4000") << false << true << true
                             << QStringLiteral("Instance lock removed") << false;
        QTest::newRow("own, white space around") << std::optional<QByteArray>(" \t4000\r\n") << false << true << true
                                                 << QStringLiteral("Instance lock removed") << false;
        QTest::newRow("live instance") << std::optional<QByteArray>("5000") << true << true << false << other + "5000"
                                       << true;
        QTest::newRow("live instance, line end")
            << std::optional<QByteArray>("  5000\n") << true << true << false << other + "5000" << true;
        QTest::newRow("other program") << std::optional<QByteArray>("5001") << false << false << false << other + "5001"
                                       << true;
        QTest::newRow("dead") << std::optional<QByteArray>("5004") << false << false << false << other + "5004" << true;
        QTest::newRow("zombie") << std::optional<QByteArray>("5002") << false << false << false << other + "5002"
                                << true;
        QTest::newRow("other user") << std::optional<QByteArray>("5003") << false << false << false << other + "5003"
                                    << true;
        QTest::newRow("access denied") << std::optional<QByteArray>("5005") << false << false << false << other + "5005"
                                       << true;
        QTest::newRow("system error") << std::optional<QByteArray>("5006") << false << false << false << other + "5006"
                                      << true;
        QTest::newRow("empty") << std::optional<QByteArray>("") << false << false << false << no_id << true;
        QTest::newRow("letters") << std::optional<QByteArray>("abc") << false << false << false << no_id << true;
        QTest::newRow("two numbers") << std::optional<QByteArray>("4000 5000") << false << false << false << no_id
                                     << true;
        QTest::newRow("beyond 64 bits") << std::optional<QByteArray>("99999999999999999999") << false << false << false
                                        << no_id << true;
        QTest::newRow("negative") << std::optional<QByteArray>("-1") << false << false << false << invalid + "-1"
                                  << true;
        QTest::newRow("zero") << std::optional<QByteArray>("0") << false << false << false << invalid + "0" << true;
    }

    void lock_states()
    {
        QFETCH(std::optional<QByteArray>, content);
        QFETCH(bool, running);
        QFETCH(bool, kept_by_check);
        QFETCH(bool, verified);
        QFETCH(QString, removal_line);
        QFETCH(bool, kept_by_removal);

        GuardFixture fixture;
        InstanceManager guard(fixture.processes);
        auto prepare = [&] {
            QFile::remove(fixture.lock_path());
            if (content)
                write_file(fixture.lock_path(), *content);
        };
        const std::optional<QByteArray> original = content;
        DiagCapture diag;

        prepare();
        QCOMPARE(guard.is_already_running(), running);
        QCOMPARE(read_file(fixture.lock_path()), kept_by_check ? original : std::nullopt);
        // Values <= 0 never reach the process facility.
        QCOMPARE(fixture.processes.invalid_look_ups(), 0);

        prepare();
        QCOMPARE(guard.verify_lock(), verified);
        QCOMPARE(read_file(fixture.lock_path()), original);

        prepare();
        guard.remove_lock();
        QCOMPARE(read_file(fixture.lock_path()), kept_by_removal ? original : std::nullopt);
        QCOMPARE(diag.lines(), removal_line.isNull() ? QStringList() : QStringList { removal_line });
        QVERIFY(!guard.pid);
    }

    void create_lock_writes_bare_digits_over_any_content()
    {
        GuardFixture fixture;
        InstanceManager guard(fixture.processes);
        write_file(fixture.lock_path(), "5000\nsomething longer that was there before");
        DiagCapture diag;
        QVERIFY(guard.create_lock());
        QCOMPARE(read_file(fixture.lock_path()), std::optional<QByteArray>("4000"));
        QCOMPARE(guard.pid, std::optional<std::int64_t>(kOwnPid));
        QCOMPARE(diag.lines(), QStringList { "Instance lock created: PID 4000" });
        QVERIFY(guard.verify_lock());
        QVERIFY(!guard.is_already_running());
    }

    void create_lock_recreates_a_missing_data_directory()
    {
        GuardFixture fixture;
        InstanceManager guard(fixture.processes);
        QVERIFY(QDir(fixture.configuration->DATA_DIR).removeRecursively());
        QVERIFY(guard.create_lock());
        QCOMPARE(read_file(fixture.lock_path()), std::optional<QByteArray>("4000"));
        const QFile::Permissions permissions = QFileInfo(fixture.configuration->DATA_DIR).permissions();
        QVERIFY(!(permissions & (QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther)));
    }

    void create_lock_failure_is_reported_and_keeps_the_pid()
    {
        GuardFixture fixture;
        InstanceManager guard(fixture.processes);
        // A regular file where the data directory should be: fails for every user.
        QVERIFY(QDir(fixture.configuration->DATA_DIR).removeRecursively());
        write_file(fixture.configuration->DATA_DIR, "not a folder");
        DiagCapture diag;
        QVERIFY(!guard.create_lock());
        QCOMPARE(guard.pid, std::optional<std::int64_t>(kOwnPid));
        QCOMPARE(diag.lines().size(), 1);
        QVERIFY2(diag.lines().at(0).startsWith("Could not create instance lock: ")
                && diag.lines().at(0).size() > QStringLiteral("Could not create instance lock: ").size(),
            qPrintable(diag.lines().at(0)));
        QVERIFY(!guard.verify_lock());
    }

    void a_lock_that_cannot_be_read_or_deleted_never_fails_the_check()
    {
        GuardFixture fixture;
        InstanceManager guard(fixture.processes);
        QVERIFY(QDir().mkdir(fixture.lock_path()));
        DiagCapture diag;
        QVERIFY(!guard.is_already_running());
        QVERIFY(QFileInfo(fixture.lock_path()).isDir());
        QVERIFY(!guard.verify_lock());
        guard.remove_lock();
        QVERIFY(QFileInfo(fixture.lock_path()).isDir());
        QCOMPARE(diag.lines().size(), 1);
        QVERIFY(diag.lines().at(0).startsWith("Error removing instance lock: "));
        // Writing our own lock over a folder fails with its line.
        QVERIFY(!guard.create_lock());
        QVERIFY(diag.lines().at(1).startsWith("Could not create instance lock: "));
    }

    // An entry nobody can open as the lock (another user's 0600 file, left by a start as root;
    // a link; a socket) is replaced when the data folder is the user's own, never otherwise.
    void an_unusable_lock_file_is_replaced_in_the_user_s_own_folder_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<bool>("private_folder");
        QTest::newRow("unreadable file") << "unreadable" << true;
        QTest::newRow("symbolic link") << "link" << true;
        QTest::newRow("socket") << "socket" << true;
        QTest::newRow("link in a folder others may write") << "link" << false;
    }

    void an_unusable_lock_file_is_replaced_in_the_user_s_own_folder()
    {
        QFETCH(QString, entry);
        QFETCH(bool, private_folder);
        GuardFixture fixture;
        const QString target = fixture.dir.path() + QStringLiteral("/elsewhere.txt");
        write_file(target, "5000");
        QLocalServer socket;
        if (entry == QLatin1String("unreadable")) {
            write_file(fixture.lock_path(), "5000");
            QVERIFY(QFile::setPermissions(fixture.lock_path(), QFileDevice::Permissions()));
            if (QFile(fixture.lock_path()).open(QIODevice::ReadWrite))
                QSKIP("this user opens every file");
        } else if (entry == QLatin1String("link")) {
            QVERIFY(QFile::link(target, fixture.lock_path()));
        } else {
            socket.setSocketOptions(QLocalServer::UserAccessOption);
            QVERIFY(socket.listen(fixture.lock_path()));
        }
        const QFileDevice::Permissions folder_mode = QFileInfo(fixture.configuration->DATA_DIR).permissions();
        if (!private_folder)
            QVERIFY(QFile::setPermissions(fixture.configuration->DATA_DIR, folder_mode | QFileDevice::WriteOther));
        const auto restore = qScopeGuard([&] {
            QFile::setPermissions(fixture.configuration->DATA_DIR, folder_mode);
            QFile::setPermissions(fixture.lock_path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        });

        InstanceManager guard(fixture.processes);
        DiagCapture diag;
        QCOMPARE(guard.create_lock(), private_folder);
        QCOMPARE(read_file(target), std::optional<QByteArray>("5000"));
        if (private_folder) {
            QVERIFY(!QFileInfo(fixture.lock_path()).isSymLink());
            QCOMPARE(read_file(fixture.lock_path()), std::optional<QByteArray>("4000"));
            QVERIFY(diag.lines().value(0).startsWith("Replacing an instance lock file that could not be opened: "));
            QCOMPARE(diag.lines().value(1), QStringLiteral("Instance lock created: PID 4000"));
        } else {
            QCOMPARE(QFileInfo(fixture.lock_path()).isSymLink(), true);
            QVERIFY(diag.lines().value(0).startsWith("Could not create instance lock: "));
        }
    }

    // A start whose write of the process ID fails (a full disk) holds the lock on an empty file.
    // Every way out removes the file the start made, for the start itself (acquire_lock) and for
    // the tray's check that takes the lock again (create_lock); a later start then finds none.
    void a_lock_whose_write_failed_is_still_removed_data()
    {
        QTest::addColumn<bool>("through_create_lock");
        QTest::newRow("start") << false;
        QTest::newRow("tray's check") << true;
    }
    void a_lock_whose_write_failed_is_still_removed()
    {
        QFETCH(bool, through_create_lock);
        GuardFixture fixture;
        InstanceManager guard(fixture.processes);
        DiagCapture diag;
        {
            const FileSizeLimit no_room(0);
            QVERIFY(no_room.active());
            if (through_create_lock)
                QVERIFY(!guard.create_lock());
            else
                QCOMPARE(guard.acquire_lock(), InstanceManager::Acquired::acquired);
        }
        QCOMPARE(read_file(fixture.lock_path()), std::optional<QByteArray>(""));
        QCOMPARE(diag.lines().size(), 1);
        QVERIFY2(diag.lines().at(0).startsWith("Could not create instance lock: "), qPrintable(diag.lines().at(0)));
        QVERIFY(!guard.verify_lock());

        guard.remove_lock();
        QVERIFY(!QFileInfo::exists(fixture.lock_path()));
        QCOMPARE(diag.lines().mid(1), QStringList { "Instance lock removed" });

        InstanceManager later(fixture.processes);
        QVERIFY(!later.is_already_running());
        QVERIFY(later.create_lock());
        QCOMPARE(read_file(fixture.lock_path()), std::optional<QByteArray>("4000"));
    }

    // A lock this process holds is removed whatever text was put in the file meanwhile.
    void a_held_lock_is_removed_whatever_it_holds()
    {
        GuardFixture fixture;
        InstanceManager guard(fixture.processes);
        QCOMPARE(guard.acquire_lock(), InstanceManager::Acquired::acquired);
        write_file(fixture.lock_path(), "5000");
        DiagCapture diag;
        guard.remove_lock();
        QVERIFY(!QFileInfo::exists(fixture.lock_path()));
        QCOMPARE(diag.lines(), QStringList { "Instance lock removed" });
    }

    void removing_twice_is_silent_the_second_time()
    {
        GuardFixture fixture;
        InstanceManager guard(fixture.processes);
        QVERIFY(guard.create_lock());
        DiagCapture diag;
        guard.remove_lock();
        guard.remove_lock();
        QCOMPARE(diag.lines(), QStringList { "Instance lock removed" });
        QVERIFY(!QFileInfo::exists(fixture.lock_path()));
    }

    // The lock, not the file's content, decides who runs: while one guard holds it every other
    // start is refused, and the next start takes it once it is released.
    void only_one_guard_holds_the_lock_at_a_time()
    {
        GuardFixture fixture;
        FakeProcessInfo other_processes;
        other_processes.set_current_pid(5000);
        InstanceManager first(fixture.processes);
        InstanceManager second(other_processes);
        QCOMPARE(first.acquire_lock(), InstanceManager::Acquired::acquired);
        QCOMPARE(second.acquire_lock(), InstanceManager::Acquired::running_elsewhere);
        QCOMPARE(read_file(fixture.lock_path()), std::optional<QByteArray>("4000"));

        // Someone deletes the file: the holder makes it anew and still keeps the newcomer out.
        QVERIFY(QFile::remove(fixture.lock_path()));
        QVERIFY(!first.verify_lock());
        QVERIFY(first.create_lock());
        QCOMPARE(second.acquire_lock(), InstanceManager::Acquired::running_elsewhere);

        first.remove_lock();
        QVERIFY(!QFileInfo::exists(fixture.lock_path()));
        QCOMPARE(second.acquire_lock(), InstanceManager::Acquired::acquired);
        QCOMPARE(read_file(fixture.lock_path()), std::optional<QByteArray>("5000"));
        QCOMPARE(first.acquire_lock(), InstanceManager::Acquired::running_elsewhere);
    }

    void another_name_changes_only_the_file_name()
    {
        GuardFixture fixture;
        const QStringList before
            = QDir(fixture.configuration->DATA_DIR).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
        InstanceManager guard(fixture.processes, QStringLiteral("Foo"));
        QCOMPARE(guard.app_name, QStringLiteral("Foo"));
        QCOMPARE(guard.lock_file, fixture.configuration->DATA_DIR + QStringLiteral("/foo.lock"));
        QCOMPARE(QDir(fixture.configuration->DATA_DIR).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), before);
        write_file(guard.lock_file, "5000");
        QVERIFY(guard.is_already_running());
        QVERIFY(!QFileInfo::exists(fixture.lock_path()));
    }

    void recognising_an_instance_data()
    {
        QTest::addColumn<QStringList>("command_line");
        QTest::addColumn<bool>("recognised");
        QTest::newRow("capitals and a flag") << QStringList { "/opt/Quastrel/NorVellix", "--minimized" } << true;
        QTest::newRow("name in a later argument") << QStringList { "python3", "/home/u/norvellix/main.py" } << true;
        QTest::newRow("joined with blanks") << QStringList { "/usr/bin/nor", "vellix" } << false;
        QTest::newRow("other program") << QStringList { "/usr/bin/vim", "notes.txt" } << false;
        QTest::newRow("no arguments") << QStringList {} << false;
    }

    void recognising_an_instance()
    {
        QFETCH(QStringList, command_line);
        QFETCH(bool, recognised);
        GuardFixture fixture;
        fixture.processes.add_process(6000, { command_line, FakeProcessInfo::State::running, 21, "x" });
        InstanceManager guard(fixture.processes);
        QCOMPARE(guard.is_norvellix_process(6000), recognised);
    }

    void a_process_that_ends_or_is_replaced_after_the_look_up_is_no_instance()
    {
        GuardFixture fixture;
        InstanceManager guard(fixture.processes);
        const FakeProcessInfo::Process instance { { "/usr/bin/norvellix" }, FakeProcessInfo::State::running, 30,
            "norvellix" };

        fixture.processes.add_process(6001, instance);
        fixture.processes.replace_after_look_up(6001, std::nullopt);
        QVERIFY(!guard.is_norvellix_process(6001));

        // The ID handed to a new process that happens to look the same.
        fixture.processes.add_process(6002, instance);
        FakeProcessInfo::Process reused = instance;
        reused.start_time = 31;
        fixture.processes.replace_after_look_up(6002, reused);
        QVERIFY(!guard.is_norvellix_process(6002));
        QVERIFY(guard.is_norvellix_process(6002));
    }

    void failures_of_the_facility()
    {
        GuardFixture fixture;
        InstanceManager guard(fixture.processes);
        QVERIFY(!guard.is_norvellix_process(5002)); // zombie
        QVERIFY(!guard.is_norvellix_process(5003)); // other user
        QVERIFY(!guard.is_norvellix_process(5004)); // no such process
        QVERIFY(!guard.is_norvellix_process(5005)); // access denied
        QVERIFY_THROWS_EXCEPTION(PlatformError, guard.is_norvellix_process(5006));
        QVERIFY_THROWS_EXCEPTION(ProcessLookupError, guard.is_norvellix_process(0));
        QVERIFY_THROWS_EXCEPTION(ProcessLookupError, guard.is_norvellix_process(-1));
        QCOMPARE(fixture.processes.invalid_look_ups(), 0);
    }
};

// The running instance's channel for later starts.
class TestInstanceChannel : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void a_later_start_asks_for_the_window()
    {
        GuardFixture fixture;
        InstanceManager guard(fixture.processes);
        QVERIFY(QDir().mkpath(fixture.configuration->DATA_DIR));
        QCOMPARE(QFileInfo(guard.channel_file).dir().absolutePath(), QDir(fixture.configuration->DATA_DIR).absolutePath());
        // Nobody listens yet: the later start shows its box instead.
        QVERIFY(!InstanceChannel::request_show(guard.channel_file, 1000));

        // A socket file left by an instance that crashed is replaced.
        write_file(guard.channel_file, "stale");
        InstanceChannel channel(guard.channel_file);
        QString error;
        QVERIFY2(channel.listen(&error), qPrintable(error));
        QSignalSpy shown(&channel, &InstanceChannel::show_requested);
        // The later start blocks while it waits; the running instance answers from its loop.
        std::future<bool> answer
            = std::async(std::launch::async, [path = guard.channel_file] { return InstanceChannel::request_show(path); });
        QTRY_COMPARE(shown.count(), 1);
        QVERIFY(answer.get());
        QCOMPARE(shown.count(), 1);
    }

    void anything_but_the_request_is_dropped()
    {
        GuardFixture fixture;
        InstanceManager guard(fixture.processes);
        QVERIFY(QDir().mkpath(fixture.configuration->DATA_DIR));
        InstanceChannel channel(guard.channel_file);
        QVERIFY(channel.listen());
        QSignalSpy shown(&channel, &InstanceChannel::show_requested);
        QLocalSocket socket;
        socket.connectToServer(guard.channel_file);
        QVERIFY(socket.waitForConnected(2000));
        socket.write("quit\n");
        QVERIFY(socket.waitForBytesWritten(2000));
        QTRY_COMPARE(socket.state(), QLocalSocket::UnconnectedState);
        QCOMPARE(shown.count(), 0);
    }

    // A data folder others can write to might hold anyone's socket: nothing listens or asks.
    void a_folder_others_can_write_to_is_not_used()
    {
        GuardFixture fixture;
        InstanceManager guard(fixture.processes);
        QVERIFY(QDir().mkpath(fixture.configuration->DATA_DIR));
        QVERIFY(QFile::setPermissions(fixture.configuration->DATA_DIR,
            QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner | QFileDevice::ReadOther
                | QFileDevice::WriteOther | QFileDevice::ExeOther));
        InstanceChannel channel(guard.channel_file);
        QString error;
        QVERIFY(!channel.listen(&error));
        QVERIFY(!error.isEmpty());
        QVERIFY(!QFileInfo::exists(guard.channel_file));
        QLocalServer other;
        QVERIFY(other.listen(guard.channel_file));
        QVERIFY(!InstanceChannel::request_show(guard.channel_file, 1000));
    }
};

NORVELLIX_TEST_CLASS(TestInstanceManager)
NORVELLIX_TEST_CLASS(TestInstanceChannel)

#include "test_instance_manager.moc"
