#include "views/analytics_data.h"

#include "base/clock.h"
#include "base/diag.h"
#include "base/numbers.h"
#include "core/identity/app_identity.h"
#include "core/database/database.h"
#include "core/database/database_detail.h"
#include "core/database/database_stats_support.h"
#include "core/database/database_totals.h"
#include "views/format_duration.h"

#include <SQLiteCpp/Statement.h>

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QLocale>
#include <QTime>

#include <algorithm>
#include <array>
#include <cmath>
#include <stdexcept>
#include <string>
#include <unordered_map>

namespace norvellix {

using namespace stats_detail;

namespace {

// The statements on app_usage; each reads through the timestamp index.
const char *const kWindowRowsSql
    = "SELECT timestamp, app_name, window_title, duration FROM app_usage WHERE timestamp >= ? AND is_idle = 0";
const char *const kWindowGroupsSql
    = "SELECT app_name, window_title, SUM(duration) FROM app_usage WHERE timestamp >= ? AND is_idle = 0 "
      "GROUP BY app_name, window_title ORDER BY app_name, window_title";
const char *const kWindowHoursSql
    = "SELECT strftime('%H', timestamp) AS hour, app_name, window_title, SUM(duration) FROM app_usage "
      "WHERE timestamp >= ? AND is_idle = 0 GROUP BY hour, app_name, window_title ORDER BY hour";
const char *const kFirstDayRowsSql = "SELECT timestamp, app_name, window_title, duration FROM app_usage "
                                     "WHERE timestamp >= ? AND timestamp < ? AND is_idle = 0";
const char *const kDayRowsSql = "SELECT substr(timestamp, 1, 10), SUM(duration) FROM app_usage "
                                "WHERE timestamp >= ? AND timestamp < ? AND is_idle = 0 GROUP BY 1";
const char *const kDayGroupRowsSql
    = "SELECT substr(timestamp, 1, 10), app_name, window_title, SUM(duration) FROM app_usage "
      "WHERE timestamp >= ? AND timestamp < ? AND is_idle = 0 GROUP BY 1, app_name, window_title";

QDate local_today(const Clock &clock)
{
    const std::tm now = clock.local_now();
    return QDate(now.tm_year + 1900, now.tm_mon + 1, now.tm_mday);
}

QString date_text(const QDate &date)
{
    return date.toString(QStringLiteral("yyyy-MM-dd"));
}

// The `days` calendar days that end `offset_days` days before today, oldest first.
std::vector<QDate> run_of_days(const Clock &clock, int days, int offset_days)
{
    const QDate today = local_today(clock);
    std::vector<QDate> dates;
    for (int i = 0; i < days; ++i)
        dates.push_back(today.addDays(-(days - 1 + offset_days - i)));
    return dates;
}

// Weekday names up to a week, month and day beyond, in the C locale whatever the user's.
QStringList day_labels(const std::vector<QDate> &dates, int days)
{
    const QString format = days > 7 ? QStringLiteral("MMM dd") : QStringLiteral("ddd");
    QStringList labels;
    for (const QDate &date : dates)
        labels << QLocale::c().toString(date, format);
    return labels;
}

QStringList fallback_labels(int days)
{
    QStringList labels;
    for (int i = 1; i <= days; ++i)
        labels << QStringLiteral("D") + QString::number(i);
    return labels;
}

std::int64_t checked_add(std::int64_t a, std::int64_t b)
{
    std::int64_t sum = 0;
    if (__builtin_add_overflow(a, b, &sum))
        throw std::overflow_error("integer overflow");
    return sum;
}

// Position of each day's text in a run of days.
QHash<QString, size_t> day_positions(const std::vector<QDate> &dates)
{
    QHash<QString, size_t> positions;
    for (size_t i = 0; i < dates.size(); ++i)
        positions.insert(date_text(dates[i]), i);
    return positions;
}

// The non-idle seconds of each day of `dates` (not empty), in one statement: from the daily
// totals where the database keeps them, else from the rows. Only the days' own texts count.
std::vector<std::int64_t> active_seconds_by_day(const Database &db, Connection &conn, const std::vector<QDate> &dates)
{
    const QHash<QString, size_t> positions = day_positions(dates);
    const std::string first = date_text(dates.front()).toStdString();
    const std::string after_last = date_text(dates.back().addDays(1)).toStdString();
    const auto read = [&](const char *sql, bool from_totals) {
        SQLite::Statement query(conn, sql);
        query.bind(1, first);
        query.bind(2, after_last);
        std::vector<std::int64_t> seconds(dates.size(), 0);
        while (query.executeStep()) {
            const auto found = positions.constFind(db_detail::column_text(query.getColumn(0)));
            const std::int64_t sum
                = from_totals ? totals_detail::whole_sum(query.getColumn(1)) : int_or_zero(query.getColumn(1));
            if (found != positions.cend())
                seconds[*found] = sum;
        }
        return seconds;
    };
    return totals_or_rows(
        db, conn,
        [&] {
            return read("SELECT day, SUM(duration) FROM usage_daily WHERE day >= ? AND day < ? AND is_idle = 0 "
                        "GROUP BY day",
                true);
        },
        [&] { return read(kDayRowsSql, false); });
}

// Seconds of the window by stored (app_name, window_title), in SQLite's order of the two
// (byte order, a null title first), and productive seconds by local hour.
struct WindowUsage {
    struct Group {
        std::string app_name;
        std::optional<std::string> window_title;
        std::int64_t seconds = 0;
        const IdentityCache::Entry *identity = nullptr;
    };
    std::vector<Group> groups;
    // Hours 0 to 23, and first a stamp SQLite reads no hour from (as its null sorts first).
    std::array<std::optional<std::int64_t>, 25> productive_by_hour;

    // The group of a stored name and title, added at the end when new.
    Group &group(IdentityCache &identities, const TextValue &app, const TextValue &title)
    {
        key_.clear();
        key_.push_back(title.null ? 'N' : 'T');
        const auto app_bytes = static_cast<std::uint32_t>(app.bytes.size());
        key_.append(reinterpret_cast<const char *>(&app_bytes), sizeof app_bytes);
        key_.append(app.bytes);
        key_.append(title.bytes);
        const auto [found, added] = positions_.try_emplace(key_, groups.size());
        if (added) {
            Group group;
            group.app_name = std::string(app.bytes);
            if (!title.null)
                group.window_title = std::string(title.bytes);
            group.identity = &identities.identify(app, title);
            groups.push_back(std::move(group));
        }
        return groups[found->second];
    }

    // An hour takes part once it holds productive seconds, so a window with no productive time
    // has no best hour, whether read from rows or from totals.
    void add_productive(int slot, std::int64_t seconds)
    {
        if (seconds == 0)
            return;
        auto &sum = productive_by_hour[static_cast<size_t>(slot)];
        sum = checked_add(sum.value_or(0), seconds);
    }

    // SQLite's order of (app_name, window_title): byte order, no title before any title.
    void sort_groups()
    {
        std::sort(groups.begin(), groups.end(), [](const Group &a, const Group &b) {
            if (a.app_name != b.app_name)
                return a.app_name < b.app_name;
            return a.window_title < b.window_title;
        });
    }

private:
    std::unordered_map<std::string, size_t> positions_;
    std::string key_;
};

// The slot of an hour text as strftime('%H') gives it: 1 to 24 for "00" to "23", 0 for none.
int hour_slot(const std::optional<std::string> &hour)
{
    if (!hour || hour->size() != 2 || *hour < "00" || *hour > "23")
        return 0;
    return ((*hour)[0] - '0') * 10 + ((*hour)[1] - '0') + 1;
}

// Adds the rows of `sql` (bound to `bounds`) in one pass: a GROUP BY over a month of rows costs
// SQLite a sort of all of them. Handles the rows the program writes (text stamps, names and
// titles or a null title, whole-number durations); returns false for any other kind.
bool add_window_rows(Connection &conn, const char *sql, const std::vector<std::string> &bounds,
    IdentityCache &identities, WindowUsage &usage)
{
    FastRows rows(conn, sql);
    for (size_t i = 0; i < bounds.size(); ++i)
        rows.bind(static_cast<int>(i) + 1, bounds[i]);
    std::optional<SQLite::Statement> strftime_hour; // for a stamp of another form
    while (rows.next()) {
        // Types first: reading a value as text converts it.
        if (!rows.is_text(0) || !rows.is_text(1) || !(rows.is_text(2) || rows.is_null(2)) || !rows.is_integer(3))
            return false;
        WindowUsage::Group &group = usage.group(identities, rows.text(1), rows.text(2));
        const std::int64_t seconds = rows.integer(3);
        group.seconds = checked_add(group.seconds, seconds);
        if (!group.identity->productive)
            continue;
        const std::string_view stamp = rows.text(0).bytes;
        std::optional<std::string> hour;
        if (plain_stamp(stamp)) {
            hour = std::string(stamp.substr(11, 2));
        } else {
            if (!strftime_hour)
                strftime_hour.emplace(conn, "SELECT strftime('%H', ?)");
            strftime_hour->reset();
            strftime_hour->bind(1, std::string(stamp));
            if (strftime_hour->executeStep() && !strftime_hour->getColumn(0).isNull())
                hour = strftime_hour->getColumn(0).getString();
        }
        usage.add_productive(hour_slot(hour), seconds);
    }
    return true;
}

// The window from the daily totals: the rows of its first day from the start on, and every
// later day from the totals, whose hour sums give the productive time by hour.
WindowUsage window_from_totals(Connection &conn, const std::string &start, IdentityCache &identities)
{
    WindowUsage usage;
    const std::string first_day = start.substr(0, 10);
    const std::string next_day
        = date_text(QDate::fromString(QString::fromStdString(first_day), QStringLiteral("yyyy-MM-dd")).addDays(1))
              .toStdString();
    if (!add_window_rows(conn, kFirstDayRowsSql, { start, next_day }, identities, usage))
        throw totals_detail::RowsDecide("a row of the window is not of the kind the program writes");
    std::string sql = std::string("SELECT app_name, ") + totals_detail::kTitle + ", SUM(duration), SUM(odd_rows)";
    for (int hour = 0; hour < 24; ++hour)
        sql += ", SUM(h" + std::to_string(hour) + ")";
    // "+app_name" keeps the planner on the days' range of the key: grouping along the index by
    // application would walk every day ever stored.
    sql += " FROM usage_daily WHERE day > ? AND is_idle = 0 GROUP BY +app_name, title_null, window_title";
    FastRows groups(conn, sql);
    groups.bind(1, first_day);
    while (groups.next()) {
        for (int column = 2; column < 28; ++column) {
            if (!groups.is_integer(column))
                throw totals_detail::RowsDecide("a daily total is not a whole number");
        }
        if (!groups.is_text(0) || !(groups.is_text(1) || groups.is_null(1)) || groups.integer(3) != 0)
            throw totals_detail::RowsDecide("a group of the window is not of the kind the program writes");
        WindowUsage::Group &group = usage.group(identities, groups.text(0), groups.text(1));
        group.seconds = checked_add(group.seconds, groups.integer(2));
        if (group.identity->productive) {
            for (int hour = 0; hour < 24; ++hour)
                usage.add_productive(hour + 1, groups.integer(4 + hour));
        }
    }
    usage.sort_groups();
    return usage;
}

// The window from SQLite's own grouping, for rows of any kind.
WindowUsage group_window_rows(Connection &conn, const std::string &start, IdentityCache &identities)
{
    WindowUsage usage;
    SQLite::Statement by_app(conn, kWindowGroupsSql);
    by_app.bind(1, start);
    while (by_app.executeStep()) {
        WindowUsage::Group group;
        group.app_name = by_app.getColumn(0).getString();
        if (!by_app.getColumn(1).isNull())
            group.window_title = by_app.getColumn(1).getString();
        group.seconds = int_or_zero(by_app.getColumn(2));
        group.identity = &identities.identify(by_app.getColumn(0), by_app.getColumn(1));
        usage.groups.push_back(std::move(group));
    }
    SQLite::Statement by_hour(conn, kWindowHoursSql);
    by_hour.bind(1, start);
    while (by_hour.executeStep()) {
        if (!identities.identify(by_hour.getColumn(1), by_hour.getColumn(2)).productive)
            continue;
        const SQLite::Column hour = by_hour.getColumn(0);
        usage.add_productive(hour_slot(hour.isNull() ? std::nullopt : std::optional<std::string>(hour.getString())),
            int_or_zero(by_hour.getColumn(3)));
    }
    return usage;
}

// The window from its rows alone.
WindowUsage window_from_rows(Connection &conn, const std::string &start, IdentityCache &identities)
{
    WindowUsage usage;
    if (!add_window_rows(conn, kWindowRowsSql, { start }, identities, usage))
        return group_window_rows(conn, start, identities);
    usage.sort_groups();
    return usage;
}

// Adds `seconds` under `name`, keeping the order in which names were first met.
void add_in_order(std::vector<std::pair<QString, std::int64_t>> &totals, QHash<QString, size_t> &positions,
    const QString &name, std::int64_t seconds)
{
    const auto found = positions.constFind(name);
    if (found == positions.cend()) {
        positions.insert(name, totals.size());
        totals.emplace_back(name, seconds);
    } else {
        totals[*found].second = checked_add(totals[*found].second, seconds);
    }
}

// A percentage written with no decimals, an exact half going to the even integer.
QString whole_percent(double value)
{
    return fixed_text(std::fabs(value), 0);
}

} // namespace

AnalyticsData::AnalyticsData(const Database &db, const Clock &clock)
    : db_(db)
    , clock_(clock)
{
}

PeriodSummary AnalyticsData::_get_period_summary(int days) const
{
    try {
        Connection conn = db_.get_connection();
        const std::string start = window_start(clock_, days).toStdString();

        // Usage of the window by application and title, and productive time by hour.
        IdentityCache identities;
        const WindowUsage usage = totals_or_rows(
            db_, conn, [&] { return window_from_totals(conn, start, identities); },
            [&] { return window_from_rows(conn, start, identities); });
        std::int64_t total_seconds = 0;
        std::int64_t productive_seconds = 0;
        std::vector<std::pair<QString, std::int64_t>> category_totals;
        std::vector<std::pair<QString, std::int64_t>> app_totals;
        QHash<QString, size_t> category_positions;
        QHash<QString, size_t> app_positions;
        for (const WindowUsage::Group &group : usage.groups) {
            total_seconds = checked_add(total_seconds, group.seconds);
            add_in_order(category_totals, category_positions, group.identity->info.category, group.seconds);
            add_in_order(app_totals, app_positions, group.identity->info.display_name, group.seconds);
            if (group.identity->productive)
                productive_seconds = checked_add(productive_seconds, group.seconds);
        }

        // Focus sessions started in the window.
        SQLite::Statement focus(conn,
            "SELECT COUNT(*), SUM(CASE WHEN completed = 1 THEN 1 ELSE 0 END), SUM(duration) FROM focus_sessions "
            "WHERE start_time >= ?");
        focus.bind(1, start);
        FocusRow focus_row;
        if (focus.executeStep())
            focus_row
                = { int_or_zero(focus.getColumn(0)), int_or_zero(focus.getColumn(1)), int_or_zero(focus.getColumn(2)) };

        // The hour with the most productive seconds, the earliest among equals.
        PeriodSummary summary;
        std::optional<size_t> best_slot;
        for (size_t slot = 0; slot < usage.productive_by_hour.size(); ++slot) {
            const auto &sum = usage.productive_by_hour[slot];
            if (sum && (!best_slot || *sum > *usage.productive_by_hour[*best_slot]))
                best_slot = slot;
        }
        if (best_slot == size_t(0))
            throw std::runtime_error("timestamp has no readable hour");
        if (best_slot)
            summary.best_hour = static_cast<int>(*best_slot) - 1;

        // The previous window from its exact seconds: rounding is for display only. Its failure
        // leaves the comparison empty and the rest of the summary standing.
        std::int64_t previous_total = 0;
        try {
            const std::vector<QDate> previous_days = run_of_days(clock_, days, days);
            if (!previous_days.empty()) {
                for (std::int64_t seconds : active_seconds_by_day(db_, conn, previous_days))
                    previous_total = checked_add(previous_total, seconds);
            }
        } catch (...) {
            diag_line(QStringLiteral("Error getting usage series: ") + current_error_text());
            previous_total = 0;
        }

        PeriodComparison &comparison = summary.comparison;
        comparison.today = total_seconds;
        comparison.average = previous_total;
        const auto today = static_cast<double>(total_seconds);
        const auto average = static_cast<double>(previous_total);
        if (previous_total != 0) {
            comparison.comparison = (today - average) / average * 100.0;
            if (today > average * 1.05)
                comparison.trend = QStringLiteral("up");
            else if (today < average * 0.95)
                comparison.trend = QStringLiteral("down");
        }

        std::stable_sort(
            app_totals.begin(), app_totals.end(), [](const auto &a, const auto &b) { return a.second > b.second; });
        for (size_t i = 0; i < app_totals.size() && i < 5; ++i)
            summary.top_apps.push_back({ app_totals[i].first, app_totals[i].second });

        summary.total_seconds = total_seconds;
        summary.productive_ratio
            = total_seconds != 0 ? static_cast<double>(productive_seconds) / static_cast<double>(total_seconds) : 0.0;
        summary.focus_total = focus_row.sessions;
        summary.focus_completed = focus_row.completed;
        summary.focus_total_seconds = focus_row.seconds;
        summary.categories = _normalize_category_percentages(category_totals, total_seconds);
        summary.insights = _build_insights(days, total_seconds, productive_seconds, focus_row, summary.categories,
            summary.top_apps, summary.comparison);
        return summary;
    } catch (...) {
        diag_line(QStringLiteral("Error getting period summary: ") + current_error_text());
        return PeriodSummary();
    }
}

UsageSeries AnalyticsData::_get_usage_series(int days, int offset_days) const
{
    try {
        UsageSeries series;
        if (days <= 0)
            return series;
        const std::vector<QDate> dates = run_of_days(clock_, days, offset_days);
        Connection conn = db_.get_connection();
        for (std::int64_t seconds : active_seconds_by_day(db_, conn, dates))
            series.values.push_back(round_half_even(static_cast<double>(seconds) / 3600.0, 1));
        series.labels = day_labels(dates, days);
        return series;
    } catch (...) {
        diag_line(QStringLiteral("Error getting usage series: ") + current_error_text());
        return { fallback_labels(days), std::vector<double>(static_cast<size_t>(std::max(days, 0)), 0.0) };
    }
}

ProductivityTrend AnalyticsData::_get_productivity_trend_data(int days) const
{
    try {
        ProductivityTrend trend;
        if (days <= 0)
            return trend;
        const std::vector<QDate> dates = run_of_days(clock_, days, 0);
        const QHash<QString, size_t> positions = day_positions(dates);
        const std::string first = date_text(dates.front()).toStdString();
        const std::string after_last = date_text(dates.back().addDays(1)).toStdString();
        Connection conn = db_.get_connection();
        IdentityCache identities;
        // Each day's total and productive seconds, from its groups of (app_name, window_title).
        using DayTotals = std::vector<std::pair<std::int64_t, std::int64_t>>;
        const auto read = [&](const std::string &sql, bool from_totals) {
            SQLite::Statement query(conn, sql);
            query.bind(1, first);
            query.bind(2, after_last);
            DayTotals totals(dates.size(), { 0, 0 });
            while (query.executeStep()) {
                const auto found = positions.constFind(db_detail::column_text(query.getColumn(0)));
                const std::int64_t seconds
                    = from_totals ? totals_detail::whole_sum(query.getColumn(3)) : int_or_zero(query.getColumn(3));
                if (found == positions.cend())
                    continue;
                auto &[total, productive] = totals[*found];
                total = checked_add(total, seconds);
                if (identities.identify(query.getColumn(1), query.getColumn(2)).productive)
                    productive = checked_add(productive, seconds);
            }
            return totals;
        };
        const DayTotals totals = totals_or_rows(
            db_, conn,
            [&] {
                return read(std::string("SELECT day, app_name, ") + totals_detail::kTitle
                        + ", SUM(duration) FROM usage_daily WHERE day >= ? AND day < ? AND is_idle = 0 "
                          "GROUP BY day, app_name, title_null, window_title",
                    true);
            },
            [&] { return read(kDayGroupRowsSql, false); });
        for (const auto &[total, productive] : totals) {
            trend.scores.push_back(total != 0 ? static_cast<int>(round_half_even(
                                       static_cast<double>(productive) / static_cast<double>(total) * 100.0, 0))
                                              : 0);
        }
        trend.labels = day_labels(dates, days);
        return trend;
    } catch (...) {
        diag_line(QStringLiteral("Error getting productivity trend: ") + current_error_text());
        return { fallback_labels(days), std::vector<int>(static_cast<size_t>(std::max(days, 0)), 0) };
    }
}

CategoryShares AnalyticsData::_normalize_category_percentages(
    const std::vector<std::pair<QString, std::int64_t>> &category_totals, std::int64_t total_seconds)
{
    CategoryShares shares;
    if (total_seconds == 0)
        return shares;
    std::vector<std::pair<QString, std::int64_t>> ordered = category_totals;
    std::stable_sort(ordered.begin(), ordered.end(), [](const auto &a, const auto &b) { return a.second > b.second; });
    for (const auto &[category, seconds] : ordered) {
        const double percent = static_cast<double>(seconds) / static_cast<double>(total_seconds) * 100.0;
        shares.emplace_back(category, static_cast<int>(round_half_even(percent, 0)));
    }
    return shares;
}

QStringList AnalyticsData::_build_insights(int, std::int64_t total_seconds, std::int64_t productive_seconds,
    const FocusRow &focus_row, const CategoryShares &categories, const std::vector<TopAppEntry> &top_apps,
    const PeriodComparison &comparison)
{
    QStringList sentences;
    const QString change = whole_percent(comparison.comparison);
    if (comparison.trend == QLatin1String("up"))
        sentences << QStringLiteral("Screen time rose by about ") + change
                + QStringLiteral("% compared with the previous matching period.");
    else if (comparison.trend == QLatin1String("down"))
        sentences << QStringLiteral("Screen time fell by about ") + change
                + QStringLiteral("% compared with the previous matching period.");
    else if (comparison.average == 0)
        sentences << QStringLiteral("There is no usage in the previous matching period to compare with yet.");
    else
        sentences << QStringLiteral("Your total usage stayed fairly close to the previous matching period.");

    const double ratio
        = total_seconds != 0 ? static_cast<double>(productive_seconds) / static_cast<double>(total_seconds) : 0.0;
    if (ratio >= 0.65)
        sentences << QStringLiteral("A strong share of your attention went into productive or development work.");
    else if (ratio <= 0.35)
        sentences << QStringLiteral("A relatively small share of your attention went into productive work, so this "
                                    "period may have felt more fragmented.");

    if (focus_row.sessions > 0)
        sentences << QStringLiteral("You saved ") + QString::number(focus_row.sessions)
                + QStringLiteral(" focus sessions in this period, covering ")
                + format_duration(static_cast<double>(focus_row.seconds)) + QLatin1Char('.');

    if (!top_apps.empty())
        sentences << top_apps.front().app_name + QStringLiteral(" was your dominant app at ")
                + format_duration(static_cast<double>(top_apps.front().total_duration)) + QLatin1Char('.');

    if (!categories.empty()) {
        const auto top = std::max_element(categories.begin(), categories.end(),
            [](const auto &a, const auto &b) { return a.second < b.second; }); // the first of equals
        sentences << top->first + QStringLiteral(" accounted for the largest slice of your usage mix.");
    }
    return sentences.mid(0, 4);
}

QString AnalyticsData::_format_hour(std::optional<int> hour)
{
    if (!hour)
        return QStringLiteral("--");
    const int clock_hour = ((*hour % 12) + 12) % 12;
    return QStringLiteral("%1:00 %2")
        .arg(clock_hour == 0 ? 12 : clock_hour)
        .arg(*hour < 12 ? QStringLiteral("AM") : QStringLiteral("PM"));
}

QString AnalyticsData::_describe_trend(const PeriodComparison &comparison)
{
    if (comparison.trend == QLatin1String("up"))
        return QStringLiteral("more intense than the previous period by ") + whole_percent(comparison.comparison)
            + QLatin1Char('%');
    if (comparison.trend == QLatin1String("down"))
        return QStringLiteral("lighter than the previous period by ") + whole_percent(comparison.comparison)
            + QLatin1Char('%');
    if (comparison.average == 0)
        return QStringLiteral("new: the previous period has no usage to compare with");
    return QStringLiteral("steady compared with the previous period");
}

QStringList AnalyticsData::_statements_on_usage()
{
    QStringList statements;
    for (const char *sql :
        { kWindowRowsSql, kFirstDayRowsSql, kWindowGroupsSql, kWindowHoursSql, kDayRowsSql, kDayGroupRowsSql })
        statements << QString::fromLatin1(sql);
    return statements;
}

std::vector<TimeOfDayBlock> AnalyticsData::_time_of_day_table()
{
    return Database::time_of_day_table();
}

TimeOfDayBlocks AnalyticsData::_get_time_of_day_blocks(int days) const
{
    const std::vector<TimeOfDayBlock> blocks = _time_of_day_table();
    TimeOfDaySeconds seconds;
    try {
        db_.add_time_of_day_seconds(days, seconds);
    } catch (...) {
        diag_line(QStringLiteral("Error getting time-of-day blocks: ") + current_error_text());
    }
    seconds.active.resize(blocks.size(), 0);
    seconds.productive.resize(blocks.size(), 0);
    TimeOfDayBlocks result;
    const double divisor = static_cast<double>(std::max(days, 1)) * 60.0;
    for (size_t i = 0; i < blocks.size(); ++i) {
        result.labels << blocks[i].label;
        result.active_values.push_back(round_half_even(static_cast<double>(seconds.active[i]) / divisor, 1));
        result.productive_values.push_back(round_half_even(static_cast<double>(seconds.productive[i]) / divisor, 1));
    }
    return result;
}

QString AnalyticsData::_period_dates(int days, int offset_days) const
{
    const std::vector<QDate> dates = run_of_days(clock_, std::max(days, 1), offset_days);
    const auto text = [](const QDate &date) { return QLocale::c().toString(date, QStringLiteral("MMM dd")); };
    if (dates.size() == 1)
        return text(dates.front());
    return text(dates.front()) + QStringLiteral(" to ") + text(dates.back());
}

QString AnalyticsData::_period_label(int days, int offset_days) const
{
    if (offset_days == 0)
        return days == 1 ? _range_label(days)
                         : _range_label(days) + QStringLiteral(" (") + _period_dates(days, 0) + QLatin1Char(')');
    if (days == 1 && offset_days == 1)
        return QStringLiteral("Yesterday");
    return QStringLiteral("Previous ") + QString::number(days) + (days == 1 ? QStringLiteral(" Day (") : QStringLiteral(" Days ("))
        + _period_dates(days, offset_days) + QLatin1Char(')');
}

QString AnalyticsData::_comparison_title(int days)
{
    if (days == 1)
        return QStringLiteral("Today vs Yesterday");
    if (days == 7)
        return QStringLiteral("Weekly Comparison");
    return QString::number(days) + QStringLiteral("-Day Comparison");
}

QStringList AnalyticsData::_comparison_labels(const UsageSeries &current, const UsageSeries &previous, int days)
{
    QStringList labels = current.labels;
    if (days >= 7)
        return labels;
    for (qsizetype i = 0; i < labels.size() && i < previous.labels.size(); ++i) {
        if (previous.labels[i] != labels[i])
            labels[i] += QStringLiteral(" vs ") + previous.labels[i];
    }
    return labels;
}

QString AnalyticsData::_range_label(int days)
{
    if (days == 1)
        return QStringLiteral("Today");
    return QStringLiteral("Last ") + QString::number(days) + QStringLiteral(" Days");
}

} // namespace norvellix
