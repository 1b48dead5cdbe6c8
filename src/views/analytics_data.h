#pragma once

// The figures of the analytics tab, computed without widgets: the summary of the last 1, 7 or
// 30 calendar days (today so far included), the hours of each calendar day of a run of days, and the productive share of each
// day. The tab owns one and delegates to it; tests and the benchmark use it alone.

#include "core/database/database_stats_types.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace norvellix {

class Clock;
class Database;

// The window against the previous window of the same length.
struct PeriodComparison {
    std::int64_t today = 0; // the window's seconds, whatever its length
    std::int64_t average = 0; // the previous window's exact seconds; 0 when it holds no usage
    double comparison = 0.0; // percent change, not rounded; 0 when `average` is 0
    QString trend = QStringLiteral("stable"); // "up", "down" or "stable"
};

// Category name and whole percent, largest share first.
using CategoryShares = std::vector<std::pair<QString, int>>;

struct PeriodSummary {
    std::int64_t total_seconds = 0; // non-idle seconds of the window
    double productive_ratio = 0.0; // not rounded; 0 without usage
    std::int64_t focus_total = 0;
    std::int64_t focus_completed = 0;
    std::int64_t focus_total_seconds = 0;
    std::optional<int> best_hour; // the local hour with the most productive seconds
    CategoryShares categories;
    std::vector<TopAppEntry> top_apps; // at most 5, largest first
    PeriodComparison comparison;
    QStringList insights; // at most 4 sentences
};

// The focus sessions of a window: their count, the completed ones, their summed seconds.
struct FocusRow {
    std::int64_t sessions = 0;
    std::int64_t completed = 0;
    std::int64_t seconds = 0;
};

// Hours of each day, oldest first.
struct UsageSeries {
    QStringList labels;
    std::vector<double> values;
};

// Productive share of each day in whole percent, oldest first.
struct ProductivityTrend {
    QStringList labels;
    std::vector<int> scores;
};

// Average minutes per day of the range in each part of the day, in the order of the parts,
// rounded to one decimal.
struct TimeOfDayBlocks {
    QStringList labels;
    std::vector<double> active_values;
    std::vector<double> productive_values;
};

// The data operations are virtual so that a view can be shown given answers.
class AnalyticsData {
public:
    AnalyticsData(const Database &db, const Clock &clock);
    virtual ~AnalyticsData() = default;
    AnalyticsData(const AnalyticsData &) = delete;
    AnalyticsData &operator=(const AnalyticsData &) = delete;

    // The `days` local calendar days that end today (today so far), against the `days` calendar
    // days before them. Never fails: a failure prints its line and gives a default summary.
    virtual PeriodSummary _get_period_summary(int days) const;
    // The `days` local calendar days that end `offset_days` days before today. Never fails: a
    // failure prints its line and gives "D1".."Dn" with zeros.
    virtual UsageSeries _get_usage_series(int days, int offset_days = 0) const;
    // The `days` local calendar days that end today. Never fails, as the usage series.
    virtual ProductivityTrend _get_productivity_trend_data(int days) const;
    // Active and productive time of the `days` calendar days that end today by part of the day, each
    // usage row counted whole in the hour of its stamp, divided by the range's minutes
    // (max(days, 1) x 60). Never fails: a failure prints its line and keeps the totals gathered
    // before it.
    virtual TimeOfDayBlocks _get_time_of_day_blocks(int days) const;

    // The six parts of the day, "Early" to "Late"; together they hold each hour once.
    static std::vector<TimeOfDayBlock> _time_of_day_table();

    // `category_totals` in first-met order; the shares of `total_seconds`, largest first.
    static CategoryShares _normalize_category_percentages(
        const std::vector<std::pair<QString, std::int64_t>> &category_totals, std::int64_t total_seconds);
    // `days` has no effect on the sentences. An empty previous window is said to be one.
    static QStringList _build_insights(int days, std::int64_t total_seconds, std::int64_t productive_seconds,
        const FocusRow &focus_row, const CategoryShares &categories, const std::vector<TopAppEntry> &top_apps,
        const PeriodComparison &comparison);
    static QString _format_hour(std::optional<int> hour);
    static QString _describe_trend(const PeriodComparison &comparison);
    static QString _range_label(int days);
    // The period comparison's title: "Today vs Yesterday", "Weekly Comparison", "30-Day Comparison".
    static QString _comparison_title(int days);
    // The comparison's day labels: the current window's, each with the previous window's day
    // beside it where the two are different weekdays ("Fri vs Thu"); dates beyond a week stay the
    // current window's, the legend naming both runs of days.
    static QStringList _comparison_labels(const UsageSeries &current, const UsageSeries &previous, int days);
    // The days a run of `days` calendar days ending `offset_days` days before today covers:
    // "Jun 10", or "Jun 04 to Jun 10".
    QString _period_dates(int days, int offset_days) const;
    // The range's name with the days it covers where the name alone does not say them: "Today",
    // "Last 7 Days (Jun 04 to Jun 10)"; for the run before it (`offset_days` = `days`)
    // "Yesterday" or "Previous 7 Days (May 28 to Jun 03)".
    QString _period_label(int days, int offset_days = 0) const;

    // The statements this class runs on app_usage (the rows of a window or of a run of days,
    // before any totals), for the check that each reads through the timestamp index.
    static QStringList _statements_on_usage();

private:
    const Database &db_;
    const Clock &clock_;
};

} // namespace norvellix
