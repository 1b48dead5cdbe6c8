// Times the daily clean-up on a usage database of 1,500,000 rows over 300 days, of which the 30-day
// period keeps a tenth: how long a stop request waits for it at several moments, how far the
// write-ahead log grows and how much memory it takes. The reference is the former clean-up, one
// DELETE per table in a single transaction, measured in the same run on the same file.
// Goals: a stop is answered within 1 s at any moment; the write-ahead log stays at or below 16 MB.

#include "seeded_usage.h"

#include "core/database/database.h"
#include "support/db_fixture.h"
#include "support/process_memory.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <thread>

using namespace norvellix;
using namespace norvellix::bench;
using namespace norvellix::test;

namespace {

constexpr int kDaysToKeep = 30;

qint64 file_size(const QString &path)
{
    const QFileInfo info(path);
    return info.exists() ? info.size() : 0;
}

// The former clean-up: every old row of the three tables in one IMMEDIATE transaction.
std::int64_t single_transaction_cleanup(test::DbFixture &f)
{
    const Database &db = f.database();
    Connection conn = f.connect();
    conn.exec("PRAGMA busy_timeout = 30000");
    SQLite::Transaction transaction(conn, SQLite::TransactionBehavior::IMMEDIATE);
    SQLite::Statement usage(conn, "DELETE FROM app_usage WHERE timestamp < ?");
    usage.bind(1, db._datetime_str_days_ago(kDaysToKeep).toStdString());
    const std::int64_t removed = usage.exec();
    SQLite::Statement stats(conn, "DELETE FROM system_stats WHERE timestamp < ?");
    stats.bind(1, db._datetime_str_days_ago(7).toStdString());
    stats.exec();
    conn.exec("DELETE FROM error_logs WHERE timestamp < datetime('now', '-14 days')");
    transaction.commit();
    return removed;
}

struct Run {
    double total_ms = 0; // from the start to the end of the clean-up
    double stop_wait_ms = -1; // from the stop request to the end; -1 without a request
    qint64 wal_peak = 0; // bytes
    qint64 memory_growth_kb = -1;
    std::int64_t removed = 0;
};

// Runs `cleanup` on its own thread over a fresh copy of `master`, setting `stop` after
// `stop_after_ms` (never when negative), while this thread watches the size of the log.
Run run_on_copy(test::DbFixture &f, const QString &master, std::atomic<bool> &stop, double stop_after_ms,
    const std::function<std::int64_t()> &cleanup)
{
    f.close();
    const QString wal = f.db_path() + QStringLiteral("-wal");
    QFile::remove(wal);
    QFile::remove(f.db_path() + QStringLiteral("-shm"));
    QFile::remove(f.db_path());
    QFile::copy(master, f.db_path());
    f.open();
    stop.store(false);

    Run run;
    const bool memory = reset_peak_memory();
    const qint64 memory_start = status_kb("VmHWM");
    std::atomic<bool> done { false };
    const auto start = std::chrono::steady_clock::now();
    std::chrono::steady_clock::time_point asked;
    std::chrono::steady_clock::time_point finished;
    std::thread worker([&] {
        run.removed = cleanup();
        finished = std::chrono::steady_clock::now();
        done.store(true);
    });
    bool stop_sent = false;
    while (!done.load()) {
        run.wal_peak = std::max(run.wal_peak, file_size(wal));
        if (!stop_sent && stop_after_ms >= 0 && elapsed_ms(start) >= stop_after_ms) {
            asked = std::chrono::steady_clock::now();
            stop.store(true);
            stop_sent = true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    worker.join();
    const auto ms_between
        = [](auto from, auto to) { return std::chrono::duration<double, std::milli>(to - from).count(); };
    run.total_ms = ms_between(start, finished);
    run.wal_peak = std::max(run.wal_peak, file_size(wal));
    if (stop_sent)
        run.stop_wait_ms = ms_between(asked, finished);
    if (memory)
        run.memory_growth_kb = status_kb("VmHWM") - memory_start;
    return run;
}

QString mb(qint64 bytes)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.1f MB", static_cast<double>(bytes) / 1e6);
    return QString::fromLatin1(text);
}

void print(const char *text)
{
    std::printf("%s\n", text);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QuietDiag quiet;
    test::DbFixture f(true, kNow);
    print("Seeding 1,500,000 usage rows over 300 days...");
    seed_and_start(f, kLarge);
    const std::int64_t rows = f.count(QStringLiteral("app_usage"));
    f.close();
    f.connect().exec("PRAGMA wal_checkpoint(TRUNCATE)");
    const QString master = f.dir().path() + QStringLiteral("/master.db");
    QFile::copy(f.db_path(), master);
    f.open();
    const std::int64_t kept = f.count(QStringLiteral("app_usage"),
        QStringLiteral("timestamp >= '") + f.database()._datetime_str_days_ago(kDaysToKeep) + QStringLiteral("'"));
    std::printf("%lld rows, %lld past the %d-day period, file %s\n\n", static_cast<long long>(rows),
        static_cast<long long>(rows - kept), kDaysToKeep, qPrintable(mb(file_size(master))));

    std::atomic<bool> stop { false };
    const auto batched = [&f, &stop] { return f.database().cleanup_old_data(kDaysToKeep, &stop); };
    const auto reference = [&f] { return single_transaction_cleanup(f); };

    std::printf("%-44s %10s %12s %10s %12s\n", "whole clean-up", "time", "stop wait", "WAL peak", "memory peak");
    const auto row = [](const char *name, const Run &run) {
        char wait[32] = "-";
        if (run.stop_wait_ms >= 0)
            std::snprintf(wait, sizeof wait, "%.0f ms", run.stop_wait_ms);
        std::printf("%-44s %7.0f ms %12s %10s %9lld kB\n", name, run.total_ms, wait, qPrintable(mb(run.wal_peak)),
            static_cast<long long>(run.memory_growth_kb));
        std::fflush(stdout);
    };
    // The batches first: the memory the reference takes stays with the process afterwards.
    const Run new_full = run_on_copy(f, master, stop, -1, batched);
    const std::int64_t left = f.count(QStringLiteral("app_usage"));
    const Run old_full = run_on_copy(f, master, stop, -1, reference);
    row("reference: one transaction", old_full);
    row("batches of 5000 rows", new_full);
    std::printf("rows removed: reference %lld, batches %lld, left %lld (expected %lld)\n\n",
        static_cast<long long>(old_full.removed), static_cast<long long>(new_full.removed),
        static_cast<long long>(left), static_cast<long long>(kept));

    // A stop at several moments; the reference cannot stop, so it waits for the rest.
    std::printf("%-44s %10s %12s %10s\n", "stop request during the clean-up", "asked at", "stop wait", "WAL peak");
    double worst_wait = 0;
    qint64 worst_wal = new_full.wal_peak;
    const double full = new_full.total_ms;
    for (const double at : { 50.0, 500.0, 1500.0, full * 0.5, full * 0.9 }) {
        const Run stopped = run_on_copy(f, master, stop, at, batched);
        worst_wait = std::max(worst_wait, stopped.stop_wait_ms);
        worst_wal = std::max(worst_wal, stopped.wal_peak);
        if (stopped.stop_wait_ms < 0)
            std::printf("%-44s %7.0f ms %12s %10s\n", "batches (done before the request)", at, "-",
                qPrintable(mb(stopped.wal_peak)));
        else
            std::printf("%-44s %7.0f ms %9.0f ms %10s\n", "batches", at, stopped.stop_wait_ms,
                qPrintable(mb(stopped.wal_peak)));
        std::printf("%-44s %7.0f ms %9.0f ms %10s\n", "reference (no stop possible)", at,
            std::max(0.0, old_full.total_ms - at), qPrintable(mb(old_full.wal_peak)));
        std::fflush(stdout);
        if (at == 1500.0) {
            // The next clean-up removes the rest: the same rows in the end.
            const std::int64_t later = f.database().cleanup_old_data(kDaysToKeep);
            std::printf("%-44s removed %lld + %lld, left %lld (expected %lld)\n", "  resumed after the stop",
                static_cast<long long>(stopped.removed), static_cast<long long>(later),
                static_cast<long long>(f.count(QStringLiteral("app_usage"))), static_cast<long long>(kept));
        }
    }
    std::printf("\nworst stop wait %.0f ms (goal <= 1000 ms), worst WAL %s (goal <= 16 MB); reference: %.0f ms "
                "for the whole clean-up, WAL %s\n",
        worst_wait, qPrintable(mb(worst_wal)), old_full.total_ms, qPrintable(mb(old_full.wal_peak)));
    QFile::remove(master);
    return 0;
}
