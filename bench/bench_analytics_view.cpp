// Times a change of the analytics tab's range to 30 days on the 150,000-row database: the data
// calls alone (the daily rhythm's included), the whole change with the real data, and the same
// change with given answers handed back at once, which leaves the widget work (summary, three
// charts, highlights, breakdown and the deferred deletions).
// Goals: at most 50 ms for the whole change with the real data, and at most 100 ms of widget work.

#include "seeded_usage.h"

#include "base/diag.h"
#include "base/numbers.h"
#include "support/fake_analytics_data.h"
#include "views/analytics_data.h"
#include "views/analytics_view.h"

#include <QApplication>
#include <QComboBox>
#include <QEvent>

#include <functional>
#include <memory>

using namespace norvellix;
using namespace norvellix::bench;

namespace {

constexpr int kDays = 30;
constexpr int kRuns = 30;
constexpr double kGoalMs = 100.0;
constexpr double kRealGoalMs = 50.0;

QString ms(double value)
{
    return fixed_text(value, 2);
}

// Median of `runs` changes from the 7-day range to the 30-day one, the way back untimed.
Timings time_range_change(AnalyticsView &view, int runs)
{
    Timings times;
    for (int run = 0; run < runs + 1; ++run) {
        view.range_combo()->setCurrentIndex(1);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        const auto change = [&] {
            view.range_combo()->setCurrentIndex(2);
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        };
        if (run == 0)
            change(); // warms caches and fonts
        else
            times.run(change);
    }
    return times;
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    diag_line(QStringLiteral("== %1 ==").arg(QString::fromLatin1(kSmall.name)));
    test::DbFixture fixture(false, kNow);
    {
        QuietDiag quiet;
        seed_and_start(fixture, kSmall);
    }
    auto data = std::make_shared<AnalyticsData>(fixture.database(), fixture.clock());

    // The data calls of one change, the daily rhythm's also on its own line.
    Timings calls;
    Timings blocks;
    const auto data_calls = [&](Timings *blocks_time) {
        data->_get_period_summary(kDays);
        data->_get_usage_series(kDays, 0);
        data->_get_usage_series(kDays, kDays);
        data->_get_productivity_trend_data(kDays);
        if (blocks_time)
            blocks_time->run([&] { data->_get_time_of_day_blocks(kDays); });
        else
            data->_get_time_of_day_blocks(kDays);
    };
    data_calls(nullptr); // warms the page cache
    for (int run = 0; run < kRuns; ++run)
        calls.run([&] { data_calls(&blocks); });

    // The same answers, handed back at once.
    auto given = std::make_shared<test::FakeAnalyticsData>(fixture.database(), fixture.clock());
    given->summary = data->_get_period_summary(kDays);
    given->current_series = data->_get_usage_series(kDays, 0);
    given->previous_series = data->_get_usage_series(kDays, kDays);
    given->trend = data->_get_productivity_trend_data(kDays);
    given->blocks = data->_get_time_of_day_blocks(kDays);

    Timings real_change;
    Timings widget_change;
    {
        AnalyticsView real_view(data, fixture.clock());
        real_view.resize(1280, 800);
        real_change = time_range_change(real_view, kRuns);
    }
    {
        AnalyticsView given_view(given, fixture.clock());
        given_view.resize(1280, 800);
        widget_change = time_range_change(given_view, kRuns);
    }

    diag_line(QStringLiteral("data calls of a 30-day change over %1 runs: median %2 ms, CPU %3 ms; of which "
                             "_get_time_of_day_blocks(30) median %4 ms, CPU %5 ms")
                  .arg(QString::number(kRuns), ms(calls.median()), ms(calls.cpu_median()), ms(blocks.median()),
                      ms(blocks.cpu_median())));
    diag_line(QStringLiteral("range change to 30 days, real data: median %1 ms (goal <= %2 ms), p95 %3 ms, CPU %4 ms")
                  .arg(ms(real_change.median()), ms(kRealGoalMs), ms(real_change.p95()), ms(real_change.cpu_median())));
    diag_line(
        QStringLiteral("range change to 30 days, given answers (widget work): median %1 ms (goal <= %2 ms), "
                       "p95 %3 ms, CPU %4 ms")
            .arg(ms(widget_change.median()), ms(kGoalMs), ms(widget_change.p95()), ms(widget_change.cpu_median())));
    return 0;
}
