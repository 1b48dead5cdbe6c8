// Today's usage figures, the weekly series and the trend.

#include "core/database.h"

#include "core/app_identity.h"
#include "core/database_detail.h"
#include "core/database_stats_support.h"
#include "base/diag.h"
#include "base/numbers.h"

#include <SQLiteCpp/Statement.h>

#include <QHash>

#include <algorithm>
#include <map>

namespace norvellix {

using namespace stats_detail;

namespace {

void bind_day(SQLite::Statement &query, const DayRange &range, int first = 1)
{
    query.bind(first, range.day);
    query.bind(first + 1, range.next_day);
}

// Active seconds of one day, 0 when there are none.
std::int64_t day_active_total(Connection &conn, const QString &day, bool include_buffered)
{
    SQLite::Statement query(conn, day_active_total_sql(include_buffered));
    bind_day(query, day_range(day));
    return query.executeStep() ? int_or_zero(query.getColumn(0)) : 0;
}

// Hours with one decimal, an exact half going to the even tenth.
double hours_of(std::int64_t seconds)
{
    return seconds != 0 ? round_half_even(static_cast<double>(seconds) / 3600.0, 1) : 0.0;
}

// Active hours of the seven days from `first_day` on, one decimal each; a day whose read fails
// counts 0.0 after the line `error_prefix` + day + ": " + error.
std::vector<double> daily_active_hours(
    Connection &conn, const QDate &first_day, bool include_buffered, const QString &error_prefix)
{
    std::vector<double> hours(7, 0.0);
    for (int i = 0; i < 7; ++i) {
        const QString day = Database::_date_str(first_day.addDays(i));
        try {
            hours[i] = hours_of(day_active_total(conn, day, include_buffered));
        } catch (const std::exception &e) {
            diag_line(error_prefix + day + QStringLiteral(": ") + error_text(e));
        }
    }
    return hours;
}

} // namespace

TodayUsage Database::get_today_usage(bool include_buffered) const
{
    Connection conn = get_connection();
    try {
        SQLite::Statement query(conn, today_usage_sql(include_buffered));
        bind_day(query, day_range(_date_str()));
        TodayUsage usage;
        if (query.executeStep()) {
            usage.active_time = int_or_zero(query.getColumn(0));
            usage.idle_time = int_or_zero(query.getColumn(1));
            usage.unique_apps = int_or_zero(query.getColumn(2));
        }
        return usage;
    } catch (const std::exception &e) {
        throw DatabaseError(e.what());
    }
}

std::int64_t Database::get_total_screen_time() const
{
    return get_total_screen_time(_date_str());
}

std::int64_t Database::get_total_screen_time(const QDate &date) const
{
    return get_total_screen_time(_date_str(date));
}

std::int64_t Database::get_total_screen_time(const QString &date) const
{
    const QString day = date.isNull() ? _date_str() : _date_str(date);
    Connection conn = get_connection();
    try {
        return day_active_total(conn, day, true);
    } catch (const std::exception &e) {
        diag_line(QStringLiteral("Error in get_total_screen_time: ") + error_text(e));
        return 0;
    }
}

std::vector<TopAppEntry> Database::get_top_apps_today(int limit) const
{
    Connection conn = get_connection();
    try {
        SQLite::Statement query(conn, top_app_groups_sql());
        bind_day(query, day_range(_date_str()));
        // Groups arrive largest first, so a display name takes the place of its largest group.
        std::vector<TopAppEntry> merged;
        QHash<QString, size_t> position;
        IdentityCache identities;
        while (query.executeStep()) {
            const QString &name = identities.identify(query.getColumn(0), query.getColumn(1)).info.display_name;
            const std::int64_t seconds = int_or_zero(query.getColumn(2));
            const auto found = position.constFind(name);
            if (found == position.cend()) {
                position.insert(name, merged.size());
                merged.push_back({ name, seconds });
            } else {
                merged[*found].total_duration += seconds;
            }
        }
        std::stable_sort(merged.begin(), merged.end(),
            [](const TopAppEntry &a, const TopAppEntry &b) { return a.total_duration > b.total_duration; });
        merged.resize(std::min(merged.size(), static_cast<size_t>(std::max(limit, 0))));
        return merged;
    } catch (const std::exception &e) {
        diag_line(QStringLiteral("Error in get_top_apps_today: ") + error_text(e));
        return {};
    }
}

double Database::get_productive_ratio_today() const
{
    Connection conn = get_connection();
    try {
        SQLite::Statement query(conn, day_active_rows_sql());
        bind_day(query, day_range(_date_str()));
        std::int64_t active = 0;
        std::int64_t productive = 0;
        IdentityCache identities;
        while (query.executeStep()) {
            const std::int64_t seconds = int_or_zero(query.getColumn(2));
            active += seconds;
            if (identities.identify(query.getColumn(0), query.getColumn(1)).productive)
                productive += seconds;
        }
        return active > 0 ? static_cast<double>(productive) / static_cast<double>(active) : 0.0;
    } catch (const std::exception &e) {
        diag_line(QStringLiteral("Error in get_productive_ratio_today: ") + error_text(e));
        return 0.0;
    }
}

std::optional<int> Database::get_most_productive_hour_today() const
{
    Connection conn = get_connection();
    try {
        SQLite::Statement query(conn, productive_hour_rows_sql());
        bind_day(query, day_range(_date_str()));
        std::map<int, std::int64_t> per_hour;
        IdentityCache identities;
        while (query.executeStep()) {
            if (!identities.identify(query.getColumn(1), query.getColumn(2)).productive)
                continue;
            bool ok = false;
            const int hour = db_detail::column_text(query.getColumn(0)).toInt(&ok);
            if (!ok)
                throw std::runtime_error("timestamp has no readable hour");
            per_hour[hour] += int_or_zero(query.getColumn(3));
        }
        std::optional<int> best;
        std::int64_t best_total = 0;
        for (const auto &[hour, total] : per_hour) { // ascending, so a tie keeps the earliest
            if (!best || total > best_total) {
                best = hour;
                best_total = total;
            }
        }
        return best;
    } catch (const std::exception &e) {
        diag_line(QStringLiteral("Error getting productive hour: ") + error_text(e));
        return std::nullopt;
    }
}

CategoryDistribution Database::get_app_category_distribution(bool include_buffered) const
{
    Connection conn = get_connection();
    try {
        const char *const order[] = { AppIdentity::CATEGORY_PRODUCTIVE, AppIdentity::CATEGORY_SOCIAL,
            AppIdentity::CATEGORY_ENTERTAINMENT, AppIdentity::CATEGORY_DEVELOPMENT, AppIdentity::CATEGORY_OTHER };
        std::vector<std::pair<QString, std::int64_t>> seconds;
        for (const char *category : order)
            seconds.emplace_back(QString::fromLatin1(category), 0);

        SQLite::Statement query(conn, category_groups_sql(include_buffered));
        bind_day(query, day_range(_date_str()));
        std::int64_t total = 0;
        IdentityCache identities;
        while (query.executeStep()) {
            const QString &category = identities.identify(query.getColumn(0), query.getColumn(1)).info.category;
            const std::int64_t group = int_or_zero(query.getColumn(2));
            for (auto &[name, sum] : seconds) {
                if (name == category)
                    sum += group;
            }
            total += group;
        }

        CategoryDistribution distribution;
        for (const auto &[name, sum] : seconds) {
            // Divide first, then multiply, then cut toward zero: 29 of 100 seconds give 28.
            const int percent
                = total > 0 ? static_cast<int>(static_cast<double>(sum) / static_cast<double>(total) * 100.0) : 0;
            distribution.entries.emplace_back(name, percent);
        }
        return distribution;
    } catch (const std::exception &e) {
        throw DatabaseError(e.what());
    }
}

QString Database::categorize_app(const QString &app_name) const
{
    return AppIdentity::categorize(app_name);
}

std::int64_t Database::get_current_session_duration(const QString &app_name) const
{
    Connection conn = get_connection();
    try {
        SQLite::Statement query(
            conn, "SELECT start_time FROM activity_sessions WHERE app_name = ? AND end_time IS NULL");
        db_detail::bind_text(query, 1, app_name);
        const std::int64_t now = naive_now_micros(clock_);
        std::int64_t total = 0;
        while (query.executeStep()) {
            QString start = db_detail::column_text(query.getColumn(0));
            start.replace(QLatin1Char(' '), QLatin1Char('T'));
            const std::optional<NaiveDateTime> parsed = parse_iso_local(start);
            if (!parsed)
                continue;
            total += std::max<std::int64_t>(0, (now - parsed->micros) / 1'000'000);
        }
        return total;
    } catch (const std::exception &e) {
        diag_line(QStringLiteral("Error getting current session: ") + error_text(e));
        return 0;
    }
}

std::vector<double> Database::get_weekly_usage_data(bool include_buffered) const
{
    Connection conn = get_connection();
    const QDate today = QDate::fromString(_date_str(), QStringLiteral("yyyy-MM-dd"));
    const std::vector<double> hours
        = daily_active_hours(conn, today.addDays(-6), include_buffered, QStringLiteral("Error getting data for "));
    diag_line(QStringLiteral("Final weekly hours: ") + float_list_text(hours));
    return hours;
}

std::vector<double> Database::get_last_week_data(bool include_buffered) const
{
    Connection conn = get_connection();
    const QDate today = QDate::fromString(_date_str(), QStringLiteral("yyyy-MM-dd"));
    return daily_active_hours(
        conn, today.addDays(-13), include_buffered, QStringLiteral("Error getting last week data for "));
}

TrendComparison Database::get_trend_comparison(int days) const
{
    Connection conn = get_connection();
    try {
        TrendComparison result;
        result.today = day_active_total(conn, _date_str(), false);

        // The per-date sums of the window, the partial first and last dates included.
        SQLite::Statement average(conn,
            "SELECT AVG(daily_total) FROM (SELECT SUM(duration) AS daily_total FROM app_usage "
            "WHERE timestamp >= ? AND is_idle = 0 AND is_buffered = 0 "
            "GROUP BY DATE(timestamp))");
        average.bind(1, _datetime_str_days_ago(days).toStdString());
        if (average.executeStep() && !average.getColumn(0).isNull())
            result.average = average.getColumn(0).getDouble();

        if (result.average > 0)
            result.comparison = (static_cast<double>(result.today) - result.average) / result.average * 100.0;
        if (result.comparison > 5)
            result.trend = QStringLiteral("up");
        else if (result.comparison < -5)
            result.trend = QStringLiteral("down");
        else
            result.trend = QStringLiteral("stable");
        return result;
    } catch (const std::exception &e) {
        diag_line(QStringLiteral("Error getting trend comparison: ") + error_text(e));
        return TrendComparison {};
    }
}

} // namespace norvellix
