// Times the dashboard's statistics and the known-apps list on two seeded usage databases, read
// through the daily totals and straight from the rows, plus the start-up build of the totals and
// what the triggers add to a usage write.
// Goals: one dashboard refresh <= 15 ms at 150,000 rows and <= 20 ms at 1,500,000 rows;
// get_known_apps(25) <= 20 ms at 1,500,000 rows; the build <= 3 s at 1,500,000 rows; a usage
// write with the triggers <= 1.5 times its time without them.

#include "seeded_usage.h"

#include "base/diag.h"
#include "base/numbers.h"
#include "core/database/database.h"
#include "support/db_fixture.h"

#include <SQLiteCpp/Statement.h>

#include <QCoreApplication>

#include <functional>

using namespace norvellix;
using namespace norvellix::bench;

namespace {

constexpr int kRuns = 40;

// One refresh of the dashboard's statistics, operation by operation.
struct Step {
    const char *name;
    std::function<QString(const Database &)> run; // the answer as text, to compare both paths
};

QString int_text(std::int64_t value)
{
    return QString::fromStdString(std::to_string(value));
}

const std::vector<Step> &refresh_steps()
{
    static const std::vector<Step> steps {
        { "get_today_usage",
            [](const Database &db) {
                const TodayUsage u = db.get_today_usage();
                return int_text(u.active_time) + QLatin1Char(' ') + int_text(u.idle_time) + QLatin1Char(' ')
                    + int_text(u.unique_apps);
            } },
        { "get_top_apps_today(5)",
            [](const Database &db) {
                QString text;
                for (const TopAppEntry &e : db.get_top_apps_today(5))
                    text += e.app_name + QLatin1Char('=') + int_text(e.total_duration) + QLatin1Char(' ');
                return text;
            } },
        { "get_productive_ratio_today", [](const Database &db) { return repr_text(db.get_productive_ratio_today()); } },
        { "get_most_productive_hour_today",
            [](const Database &db) { return int_text(db.get_most_productive_hour_today().value_or(-1)); } },
        { "get_app_category_distribution",
            [](const Database &db) {
                QString text;
                for (const auto &[name, percent] : db.get_app_category_distribution().entries)
                    text += name + QLatin1Char('=') + int_text(percent) + QLatin1Char(' ');
                return text;
            } },
        { "get_trend_comparison",
            [](const Database &db) {
                const TrendComparison t = db.get_trend_comparison();
                return int_text(t.today) + QLatin1Char(' ') + repr_text(t.average) + QLatin1Char(' ') + t.trend;
            } },
        { "get_focus_sessions_today",
            [](const Database &db) {
                const FocusSessionsToday s = db.get_focus_sessions_today();
                return int_text(s.total) + QLatin1Char(' ') + int_text(s.total_minutes);
            } },
        { "get_weekly_usage_data", [](const Database &db) { return float_list_text(db.get_weekly_usage_data()); } },
    };
    return steps;
}

QString known_apps_text(const std::vector<KnownApp> &apps)
{
    QString text;
    for (const KnownApp &a : apps)
        text += a.app_name + QLatin1Char('/') + a.raw_app_name + QLatin1Char('/') + a.window_title + QLatin1Char('=')
            + int_text(a.total_duration) + QLatin1Char(' ');
    return text;
}

struct RefreshTimes {
    Timings total;
    std::vector<Timings> steps;
    QStringList answers;
};

RefreshTimes time_refresh(const Database &db)
{
    const std::vector<Step> &steps = refresh_steps();
    RefreshTimes times;
    times.steps.resize(steps.size());
    QuietDiag quiet;
    for (const Step &step : steps) // warm the page cache
        times.answers << step.run(db);
    for (int run = 0; run < kRuns; ++run) {
        times.total.run([&] {
            for (size_t i = 0; i < steps.size(); ++i)
                times.steps[i].run([&] { steps[i].run(db); });
        });
    }
    return times;
}

Timings time_known_apps(const Database &db, QString *answer, int runs)
{
    Timings times;
    for (int run = 0; run < runs; ++run)
        times.run([&] { *answer = known_apps_text(db.get_known_apps(25)); });
    return times;
}

QString ms(double value)
{
    return fixed_text(value, 2);
}

QString ratio_text(double slow, double fast)
{
    return fast > 0 ? fixed_text(slow / fast, 1) + QLatin1Char('x') : QStringLiteral("-");
}

// Bytes of a table or index as SQLite stores them; -1 when the dbstat table is not available.
std::int64_t stored_bytes(const test::DbFixture &f, const char *name)
{
    try {
        Connection conn = f.connect();
        SQLite::Statement query(conn, "SELECT SUM(pgsize) FROM dbstat WHERE name = ?");
        query.bind(1, name);
        return query.executeStep() ? query.getColumn(0).getInt64() : -1;
    } catch (const std::exception &) {
        return -1;
    }
}

double timed_ms(const std::function<void()> &work)
{
    const auto start = std::chrono::steady_clock::now();
    work();
    return elapsed_ms(start);
}

// Usage writes with and without the triggers, alternating write by write so the machine's noise
// (above all the disk's sync) hits both alike.
void time_writes(test::DbFixture &f)
{
    const Database &db = f.database();
    std::vector<UsageSessionRecord> batch;
    for (int i = 0; i < 10; ++i)
        batch.push_back({ QStringLiteral("Slack"), 30 + i, QStringLiteral("General - document %1").arg(i), false,
            QStringLiteral("2025-06-30 17:59:%1.000000").arg(i, 2, 10, QLatin1Char('0')) });
    const auto one = [&db] { (void)db.log_app_usage(QStringLiteral("VS Code"), QStringLiteral("main.cpp"), 42); };
    const auto ten = [&db, &batch] { (void)db.log_app_usage_batch(batch); };

    // The triggers' own text, to put them back.
    std::vector<std::string> triggers;
    {
        Connection conn = f.connect();
        SQLite::Statement query(
            conn, "SELECT sql FROM sqlite_master WHERE type = 'trigger' AND tbl_name = 'app_usage'");
        while (query.executeStep())
            triggers.push_back(query.getColumn(0).getString());
    }
    const auto set_triggers = [&](bool on) {
        Connection conn = f.connect();
        if (on) {
            for (const std::string &sql : triggers)
                conn.exec(sql);
        } else {
            for (const char *name : { "usage_daily_insert", "usage_daily_delete", "usage_daily_update" })
                conn.exec(std::string("DROP TRIGGER IF EXISTS ") + name);
        }
    };

    std::vector<double> with_one, without_one, with_ten, without_ten;
    {
        QuietDiag quiet;
        for (int i = 0; i < 100; ++i) {
            set_triggers(false);
            without_one.push_back(timed_ms(one));
            without_ten.push_back(timed_ms(ten));
            set_triggers(true);
            with_one.push_back(timed_ms(one));
            with_ten.push_back(timed_ms(ten));
        }
    }
    const double w1 = percentile(with_one, 0.5), n1 = percentile(without_one, 0.5);
    const double w10 = percentile(with_ten, 0.5), n10 = percentile(without_ten, 0.5);
    diag_line(QStringLiteral("  log_app_usage (1 row):        %1 ms with triggers, %2 ms without: %3 (goal <= 1.5x)")
                  .arg(ms(w1), ms(n1), ratio_text(w1, n1)));
    diag_line(QStringLiteral("  log_app_usage_batch (10 rows): %1 ms with triggers, %2 ms without: %3 (goal <= 1.5x)")
                  .arg(ms(w10), ms(n10), ratio_text(w10, n10)));
}

void run_size(const SeedSize &size, double refresh_goal)
{
    diag_line(QStringLiteral("== %1 ==").arg(QString::fromLatin1(size.name)));
    test::DbFixture fixture(false, kNow);
    const Timings startup = seed_and_start(fixture, size);
    diag_line(
        QStringLiteral("start-up with the build of the totals: %1 ms, CPU %2 ms (goal <= 3000 ms at 1,500,000 rows)")
            .arg(ms(startup.median()), ms(startup.cpu_median())));
    const std::int64_t usage_rows = fixture.count(QStringLiteral("app_usage"));
    const std::int64_t total_rows = fixture.count(QStringLiteral("usage_daily"));
    diag_line(QStringLiteral("app_usage: %1 rows, %2 bytes (+ %3 bytes of its timestamp index)")
                  .arg(int_text(usage_rows), int_text(stored_bytes(fixture, "app_usage")),
                      int_text(stored_bytes(fixture, "idx_app_usage_timestamp"))));
    diag_line(
        QStringLiteral("usage_daily: %1 rows (%2 of app_usage), %3 bytes (+ %4 bytes of its index by application)")
            .arg(int_text(total_rows),
                fixed_text(100.0 * static_cast<double>(total_rows) / static_cast<double>(usage_rows), 1)
                    + QLatin1Char('%'),
                int_text(stored_bytes(fixture, "usage_daily")),
                int_text(stored_bytes(fixture, "idx_usage_daily_app"))));

    const Database &totals = fixture.database();
    Database rows(fixture.db_path(), fixture.clock(), DailyTotals::Ignore);

    const RefreshTimes fast = time_refresh(totals);
    const RefreshTimes slow = time_refresh(rows);
    diag_line(
        QStringLiteral("dashboard refresh over %1 runs, through the totals: median %2 ms (goal <= %3 ms), p95 %4 ms, "
                       "CPU %5 ms; from the rows: median %6 ms, CPU %7 ms; %8 faster")
            .arg(int_text(kRuns), ms(fast.total.median()), ms(refresh_goal), ms(fast.total.p95()),
                ms(fast.total.cpu_median()), ms(slow.total.median()), ms(slow.total.cpu_median()),
                ratio_text(slow.total.median(), fast.total.median())));
    const std::vector<Step> &steps = refresh_steps();
    for (size_t i = 0; i < steps.size(); ++i) {
        const Timings &a = fast.steps[i];
        const Timings &b = slow.steps[i];
        diag_line(QStringLiteral("  %1 %2 ms (CPU %3)   rows %4 ms (CPU %5)   %6%7")
                      .arg(QString::fromLatin1(steps[i].name), -32)
                      .arg(ms(a.median()), 6)
                      .arg(ms(a.cpu_median()), 6)
                      .arg(ms(b.median()), 6)
                      .arg(ms(b.cpu_median()), 6)
                      .arg(ratio_text(b.median(), a.median()), 6)
                      .arg(fast.answers[static_cast<qsizetype>(i)] == slow.answers[static_cast<qsizetype>(i)]
                              ? QString()
                              : QStringLiteral("   ANSWERS DIFFER")));
    }

    QString fast_apps, slow_apps;
    const Timings known_fast = time_known_apps(totals, &fast_apps, 20);
    const Timings known_slow = time_known_apps(rows, &slow_apps, 5);
    diag_line(
        QStringLiteral("get_known_apps(25), through the totals: median %1 ms (goal <= 20 ms at 1,500,000 rows), "
                       "p95 %2 ms, CPU %3 ms; from the rows: median %4 ms, CPU %5 ms; %6 faster%7")
            .arg(ms(known_fast.median()), ms(known_fast.p95()), ms(known_fast.cpu_median()), ms(known_slow.median()),
                ms(known_slow.cpu_median()), ratio_text(known_slow.median(), known_fast.median()),
                fast_apps == slow_apps ? QString() : QStringLiteral("   ANSWERS DIFFER")));

    time_writes(fixture);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    // "small" or "large" runs one size only.
    if (!args.contains(QStringLiteral("large")))
        run_size(kSmall, 15);
    if (!args.contains(QStringLiteral("small")))
        run_size(kLarge, 20);
    return 0;
}
