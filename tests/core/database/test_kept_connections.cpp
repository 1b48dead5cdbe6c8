#include "core/database/database.h"
#include "support/db_fixture.h"
#include "support/diag_capture.h"
#include "support/test_main.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

#include <atomic>
#include <cstdio>
#include <latch>
#include <memory>
#include <thread>

using namespace norvellix;
using namespace norvellix::test;

namespace {

// Descriptors of this process open on the write-ahead log of the database at `path`: one per open
// connection (SQLite may hold on to a closed connection's descriptor of the database file itself).
int open_connections(const QString &path)
{
    const QString target = QFileInfo(path + QStringLiteral("-wal")).canonicalFilePath();
    int count = 0;
    const QDir fds(QStringLiteral("/proc/self/fd"));
    for (const QString &fd : fds.entryList(QDir::Files | QDir::System | QDir::NoDotAndDotDot)) {
        if (QFileInfo(fds.filePath(fd)).symLinkTarget() == target)
            ++count;
    }
    return count;
}

void remove_database_files(const QString &path)
{
    for (const char *suffix : { "", "-wal", "-shm" })
        QFile::remove(path + QLatin1String(suffix));
}

} // namespace

// Each thread keeps one connection; a kept connection never outlives the file it was opened on.
class TestKeptConnections : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The next call after the file was removed or replaced opens what the path names now: a new
    // empty file, or the file moved in its place, as a fresh connection per call would.
    void the_path_is_opened_again_after_the_file_changed_data()
    {
        QTest::addColumn<bool>("replace");
        QTest::addColumn<std::optional<QString>>("theme");
        QTest::newRow("removed") << false << std::optional<QString>(u"fallback"_qs);
        QTest::newRow("replaced") << true << std::optional<QString>(u"light"_qs);
    }
    void the_path_is_opened_again_after_the_file_changed()
    {
        QFETCH(bool, replace);
        QFETCH(std::optional<QString>, theme);
        DbFixture f;
        Database &db = f.database();
        QVERIFY(db.log_app_usage(u"A"_qs, u""_qs, 5));
        QCOMPARE(db.get_setting(u"theme"_qs, u"fallback"_qs), std::optional<QString>(u"dark"_qs));

        const QString other = f.dir().path() + QStringLiteral("/other.db");
        if (replace) {
            Database moved(other, f.clock());
            QVERIFY(moved.set_setting(u"theme"_qs, u"light"_qs));
        }
        remove_database_files(f.db_path());
        if (replace)
            QCOMPARE(std::rename(QFile::encodeName(other).constData(), QFile::encodeName(f.db_path()).constData()), 0);

        DiagCapture capture;
        QCOMPARE(db.get_setting(u"theme"_qs, u"fallback"_qs), theme);
        QVERIFY(QFileInfo::exists(f.db_path()));
        if (replace) {
            // The moved file takes writes, and its log is its own.
            QVERIFY(db.log_app_usage(u"B"_qs, u""_qs, 5));
            QCOMPARE(f.scalar(u"SELECT group_concat(app_name) FROM app_usage"_qs).toString(), u"B"_qs);
            QVERIFY(capture.lines().isEmpty());
        } else {
            // A new empty file, as the open of a missing path always made.
            QCOMPARE(f.scalar(u"SELECT COUNT(*) FROM sqlite_master"_qs).toLongLong(), 0);
        }
    }

    // A file replaced by one that cannot be opened fails the next call, as a fresh open would.
    void a_path_that_no_longer_opens_fails_the_next_call()
    {
        DbFixture f;
        QVERIFY(f.database().set_setting(u"theme"_qs, u"light"_qs));
        remove_database_files(f.db_path());
        QVERIFY(QDir().mkpath(f.db_path()));
        QVERIFY_THROWS_EXCEPTION(DatabaseError, f.database().get_setting(u"theme"_qs));
    }

    // Two threads use their own connections at the same time; each closes when its thread ends.
    void each_thread_keeps_its_own_connection_until_it_ends()
    {
        DbFixture f;
        f.clock().set_local(u"2025-03-01 10:00:00"_qs);
        QVERIFY(f.database().get_setting(u"theme"_qs));
        const int before = open_connections(f.db_path());
        QCOMPARE(before, 1); // this thread's

        std::latch both_busy(2);
        std::latch release(1);
        std::atomic<int> failures { 0 };
        std::atomic<int> while_busy { 0 };
        const auto worker = [&](const QString &app) {
            for (int i = 0; i < 200; ++i) {
                try {
                    if (!f.database().log_app_usage(app, u"t"_qs, 3) || !f.database().get_setting(u"theme"_qs))
                        ++failures;
                } catch (const std::exception &) {
                    ++failures;
                }
            }
            both_busy.count_down();
            release.wait();
        };
        std::thread first(worker, u"A"_qs);
        std::thread second(worker, u"B"_qs);
        both_busy.wait();
        while_busy = open_connections(f.db_path());
        release.count_down();
        first.join();
        second.join();

        QCOMPARE(failures.load(), 0);
        QCOMPARE(while_busy.load(), before + 2);
        QCOMPARE(open_connections(f.db_path()), before);
        QCOMPARE(f.count(u"app_usage"_qs, u"app_name = 'A'"_qs), 200);
        QCOMPARE(f.count(u"app_usage"_qs, u"app_name = 'B'"_qs), 200);
    }

    // Destroying the Database closes every thread's connection, and the last close folds the
    // log into the file.
    void the_database_closes_every_connection()
    {
        DbFixture f;
        std::latch kept(1);
        std::latch done(1);
        std::thread worker([&] {
            f.database().log_app_usage(u"A"_qs, u""_qs, 5);
            kept.count_down();
            done.wait();
        });
        kept.wait();
        QCOMPARE(open_connections(f.db_path()), 2);
        f.close();
        QCOMPARE(open_connections(f.db_path()), 0);
        QVERIFY(!QFileInfo::exists(f.db_path() + QStringLiteral("-wal")));
        done.count_down();
        worker.join();
    }
};

NORVELLIX_TEST_CLASS(TestKeptConnections)

#include "test_kept_connections.moc"
