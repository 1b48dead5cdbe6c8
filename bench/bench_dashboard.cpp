// Times the dashboard's refresh pass on a realistic 30-day usage database (150,000 usage rows):
// the six statistics reads of one pass through the database store, a whole pass (figures, top
// applications and wellbeing panel, charts not due), and the same pass over figures held in
// memory. Goal: the pass adds at most 5 ms of widget work on top of the reads.

#include "seeded_usage.h"

#include "base/diag.h"
#include "base/numbers.h"
#include "support/db_fixture.h"
#include "views/dashboard_store.h"
#include "views/dashboard_view.h"

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>

#include <chrono>
#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <vector>

using namespace norvellix;
using namespace norvellix::bench;

namespace {

constexpr int kRuns = 40;

// The same figures as the database gave once, answered from memory, so a pass over it times the
// widget work alone.
class RecordedStore final : public DashboardStore {
public:
    explicit RecordedStore(DashboardStore &source)
        : today_(source.get_today_usage())
        , focus_(source.get_focus_sessions_today())
        , ratio_(source.get_productive_ratio_today())
        , trend_(source.get_trend_comparison(7))
        , top_(source.get_top_apps_today(5))
        , hour_(source.get_most_productive_hour_today())
        , weekly_(source.get_weekly_usage_data())
        , categories_(source.get_app_category_distribution())
        , companion_(source.get_companion_character())
    {
    }
    TodayUsage get_today_usage() override { return today_; }
    FocusSessionsToday get_focus_sessions_today() override { return focus_; }
    double get_productive_ratio_today() override { return ratio_; }
    TrendComparison get_trend_comparison(int) override { return trend_; }
    std::vector<TopAppEntry> get_top_apps_today(int) override { return top_; }
    std::optional<int> get_most_productive_hour_today() override { return hour_; }
    std::vector<double> get_weekly_usage_data() override { return weekly_; }
    CategoryDistribution get_app_category_distribution() override { return categories_; }
    QString get_companion_character() override { return companion_; }

private:
    TodayUsage today_;
    FocusSessionsToday focus_;
    double ratio_;
    TrendComparison trend_;
    std::vector<TopAppEntry> top_;
    std::optional<int> hour_;
    std::vector<double> weekly_;
    CategoryDistribution categories_;
    QString companion_;
};

// Wall times of `runs` passes of `view` (and their processor times into `cpu`).
std::vector<double> time_passes(DashboardView &view, int runs, std::vector<double> *cpu = nullptr);

double median(const std::vector<double> &values)
{
    return percentile(values, 0.5);
}

std::vector<double> time_passes(DashboardView &view, int runs, std::vector<double> *cpu)
{
    std::vector<double> passes;
    for (int run = 0; run < runs; ++run) {
        const std::clock_t cpu_start = std::clock();
        const auto start = std::chrono::steady_clock::now();
        view.update_all_stats(false);
        passes.push_back(elapsed_ms(start));
        if (cpu)
            cpu->push_back(1000.0 * double(std::clock() - cpu_start) / CLOCKS_PER_SEC);
        // What the event loop does between passes: show the new widgets, delete the old.
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    return passes;
}

QString ms_text(double ms)
{
    return fixed_text(ms, 2);
}

} // namespace

int main(int argc, char **argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    test::DbFixture fixture(true, kNow);
    seed(fixture, kSmall, kToday);
    diag_line(QStringLiteral("rows: %1 app_usage")
                  .arg(QString::fromStdString(std::to_string(fixture.count(QStringLiteral("app_usage"))))));

    auto store = std::make_shared<DatabaseDashboardStore>(fixture.database());
    std::vector<double> reads;
    std::vector<double> passes;
    std::vector<double> widget_passes;
    std::vector<double> widget_cpu;
    {
        QuietDiag quiet;
        DashboardView view(store, fixture.clock());
        DashboardView recorded_view(std::make_shared<RecordedStore>(*store), fixture.clock());
        for (DashboardView *v : { &view, &recorded_view }) {
            v->resize(1280, 900);
            v->show();
            // The forced first pass draws the charts; the clock then stands still, so no later
            // pass is due to rebuild them.
            v->refresh();
        }
        QCoreApplication::processEvents();
        for (int run = 0; run < kRuns; ++run) {
            const auto start = std::chrono::steady_clock::now();
            (void)store->get_today_usage();
            (void)store->get_focus_sessions_today();
            (void)store->get_productive_ratio_today();
            (void)store->get_trend_comparison(7);
            (void)store->get_top_apps_today(5);
            (void)store->get_most_productive_hour_today();
            reads.push_back(elapsed_ms(start));
        }
        passes = time_passes(view, kRuns);
        widget_passes = time_passes(recorded_view, kRuns, &widget_cpu);
    }
    diag_line(QStringLiteral("six statistics reads over %1 runs: median %2 ms").arg(kRuns).arg(ms_text(median(reads))));
    diag_line(QStringLiteral("full pass (update_all_stats, charts not due) over %1 runs: median %2 ms")
                  .arg(kRuns)
                  .arg(ms_text(median(passes))));
    diag_line(QStringLiteral("the same pass over figures held in memory (widget work alone): median %1 ms "
                             "(goal <= 5 ms), processor time %2 ms")
                  .arg(ms_text(median(widget_passes)), ms_text(median(widget_cpu))));
    return 0;
}
