// Times one dashboard refresh's statistics on a realistic 30-day usage database.
// Goal: one refresh <= 20 ms at 150,000 usage rows (median and p95 printed).

#include "base/diag.h"
#include "base/numbers.h"
#include "core/database.h"
#include "support/db_fixture.h"
#include "usage_history_seed.h"

#include <QCoreApplication>
#include <QDate>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

using namespace norvellix;

namespace {

constexpr int kRuns = 40;

// Nobody needs the series' closing lines during the runs.
class QuietDiag final : public DiagReceiver {
public:
    void line(const QString &) override { }
};

double percentile(std::vector<double> values, double p)
{
    std::sort(values.begin(), values.end());
    const double rank = p * static_cast<double>(values.size() - 1);
    const size_t low = static_cast<size_t>(rank);
    const size_t high = std::min(low + 1, values.size() - 1);
    return values[low] + (values[high] - values[low]) * (rank - static_cast<double>(low));
}

// One refresh of the dashboard's statistics, operation by operation.
struct Step {
    const char *name;
    void (*run)(const Database &db);
};
const Step kRefresh[] = {
    { "get_today_usage", [](const Database &db) { (void)db.get_today_usage(); } },
    { "get_top_apps_today(5)", [](const Database &db) { (void)db.get_top_apps_today(5); } },
    { "get_productive_ratio_today", [](const Database &db) { (void)db.get_productive_ratio_today(); } },
    { "get_most_productive_hour_today", [](const Database &db) { (void)db.get_most_productive_hour_today(); } },
    { "get_app_category_distribution", [](const Database &db) { (void)db.get_app_category_distribution(); } },
    { "get_trend_comparison", [](const Database &db) { (void)db.get_trend_comparison(); } },
    { "get_focus_sessions_today", [](const Database &db) { (void)db.get_focus_sessions_today(); } },
    { "get_weekly_usage_data", [](const Database &db) { (void)db.get_weekly_usage_data(); } },
};
constexpr size_t kSteps = sizeof(kRefresh) / sizeof(kRefresh[0]);

QString ms_text(double ms)
{
    return fixed_text(ms, 2);
}

QString count_text(std::int64_t value)
{
    return QString::fromStdString(std::to_string(value));
}

double elapsed_ms(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - since).count();
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QDate today(2025, 6, 30);
    test::DbFixture fixture(true, QStringLiteral("2025-06-30 18:00:00"));
    bench::seed_usage_history(fixture, today);
    const Database &db = fixture.database();

    diag_line(QStringLiteral("rows: %1 app_usage, %2 focus_sessions")
                  .arg(count_text(fixture.count(QStringLiteral("app_usage"))),
                      count_text(fixture.count(QStringLiteral("focus_sessions")))));

    std::vector<double> refresh;
    std::vector<std::vector<double>> steps(kSteps);
    {
        QuietDiag quiet;
        DiagReceiver *previous = exchange_diag_receiver(&quiet);
        for (const Step &step : kRefresh) // warm the page cache
            step.run(db);
        for (int run = 0; run < kRuns; ++run) {
            const auto start = std::chrono::steady_clock::now();
            for (size_t i = 0; i < kSteps; ++i) {
                const auto step_start = std::chrono::steady_clock::now();
                kRefresh[i].run(db);
                steps[i].push_back(elapsed_ms(step_start));
            }
            refresh.push_back(elapsed_ms(start));
        }
        exchange_diag_receiver(previous);
    }
    diag_line(QStringLiteral("dashboard refresh over %1 runs: median %2 ms, p95 %3 ms (goal <= 20 ms)")
                  .arg(count_text(kRuns), ms_text(percentile(refresh, 0.5)), ms_text(percentile(refresh, 0.95))));
    for (size_t i = 0; i < kSteps; ++i) {
        diag_line(QStringLiteral("  %1 median %2 ms")
                      .arg(QString::fromLatin1(kRefresh[i].name), -32)
                      .arg(ms_text(percentile(steps[i], 0.5)), 6));
    }

    std::vector<double> known;
    std::vector<KnownApp> apps;
    for (int run = 0; run < 10; ++run) {
        const auto start = std::chrono::steady_clock::now();
        apps = db.get_known_apps(25);
        known.push_back(elapsed_ms(start));
    }
    diag_line(QStringLiteral("get_known_apps(25): %1 apps, median %2 ms, p95 %3 ms")
                  .arg(count_text(static_cast<std::int64_t>(apps.size())), ms_text(percentile(known, 0.5)),
                      ms_text(percentile(known, 0.95))));
    for (const KnownApp &a : apps) {
        diag_line(QStringLiteral("  %1 %2 %3 s  (%4 / %5)")
                      .arg(a.app_name, -22)
                      .arg(a.category, -14)
                      .arg(count_text(a.total_duration), 8)
                      .arg(a.raw_app_name, a.window_title));
    }
    return 0;
}
