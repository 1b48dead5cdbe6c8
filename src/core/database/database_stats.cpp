// Today's usage figures, the weekly series and the trend.

#include "core/database/database.h"

#include "base/diag.h"
#include "base/numbers.h"
#include "core/identity/app_identity.h"
#include "core/database/database_detail.h"
#include "core/database/database_stats_support.h"
#include "core/database/database_totals.h"

#include <SQLiteCpp/Statement.h>

#include <QHash>

#include <algorithm>
#include <array>
#include <optional>
#include <tuple>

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

std::int64_t day_active_total_from_totals(Connection &conn, const QString &day, bool include_buffered)
{
    SQLite::Statement query(conn, day_active_total_totals_sql(include_buffered));
    bind_day(query, day_range(day));
    return query.executeStep() ? totals_detail::whole_sum(query.getColumn(0)) : 0;
}

std::int64_t day_active_seconds(const Database &db, Connection &conn, const QString &day, bool include_buffered)
{
    return totals_or_rows(
        db, conn, [&] { return day_active_total_from_totals(conn, day, include_buffered); },
        [&] { return day_active_total(conn, day, include_buffered); });
}

// The groups of (app_name, window_title) of a statement: stored name, stored title, seconds.
template <typename Visit> void for_each_group(SQLite::Statement &query, bool from_totals, Visit visit)
{
    while (query.executeStep()) {
        const std::int64_t seconds
            = from_totals ? totals_detail::whole_sum(query.getColumn(2)) : int_or_zero(query.getColumn(2));
        visit(query.getColumn(0), query.getColumn(1), seconds);
    }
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

// The same seven days from the daily totals, in one statement.
std::vector<double> daily_active_hours_from_totals(Connection &conn, const QDate &first_day, bool include_buffered)
{
    QHash<QString, int> position;
    for (int i = 0; i < 7; ++i)
        position.insert(Database::_date_str(first_day.addDays(i)), i);
    SQLite::Statement query(conn,
        "SELECT day, SUM(" + totals_detail::seconds_column(include_buffered) + ") FROM usage_daily WHERE "
            + kTotalsDayFilter + " AND is_idle = 0" + totals_detail::groups_with_rows(include_buffered)
            + " GROUP BY day");
    query.bind(1, Database::_date_str(first_day).toStdString());
    query.bind(2, Database::_date_str(first_day.addDays(7)).toStdString());
    std::vector<double> hours(7, 0.0);
    while (query.executeStep()) {
        // Only the seven date texts themselves: a stamp such as "2025-06-2x" sorts between them
        // yet belongs to none of the days.
        const auto found = position.constFind(db_detail::column_text(query.getColumn(0)));
        const std::int64_t seconds = totals_detail::whole_sum(query.getColumn(1));
        if (found != position.cend())
            hours[static_cast<size_t>(*found)] = hours_of(seconds);
    }
    return hours;
}

std::vector<double> seven_days_of_hours(
    const Database &db, Connection &conn, const QDate &first_day, bool include_buffered, const QString &error_prefix)
{
    return totals_or_rows(
        db, conn, [&] { return daily_active_hours_from_totals(conn, first_day, include_buffered); },
        [&] { return daily_active_hours(conn, first_day, include_buffered, error_prefix); });
}

} // namespace

TodayUsage Database::get_today_usage(bool include_buffered) const
{
    Connection conn = get_connection();
    const auto read = [&](bool from_totals) {
        SQLite::Statement query(
            conn, from_totals ? today_usage_totals_sql(include_buffered) : today_usage_sql(include_buffered));
        bind_day(query, day_range(_date_str()));
        TodayUsage usage;
        if (query.executeStep()) {
            const auto sum = from_totals ? totals_detail::whole_sum : int_or_zero;
            usage.active_time = sum(query.getColumn(0));
            usage.idle_time = sum(query.getColumn(1));
            usage.unique_apps = int_or_zero(query.getColumn(2));
        }
        return usage;
    };
    try {
        return totals_or_rows(
            *this, conn, [&] { return read(true); }, [&] { return read(false); });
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
        return day_active_seconds(*this, conn, day, true);
    } catch (const std::exception &e) {
        diag_line(QStringLiteral("Error in get_total_screen_time: ") + error_text(e));
        return 0;
    }
}

std::vector<TopAppEntry> Database::get_top_apps_today(int limit) const
{
    Connection conn = get_connection();
    const auto read = [&](bool from_totals) {
        SQLite::Statement query(conn, from_totals ? top_app_groups_totals_sql() : top_app_groups_sql());
        bind_day(query, day_range(_date_str()));
        // Groups arrive largest first, so a display name takes the place of its largest group.
        std::vector<TopAppEntry> merged;
        QHash<QString, size_t> position;
        IdentityCache identities;
        for_each_group(
            query, from_totals, [&](const SQLite::Column &app, const SQLite::Column &title, std::int64_t seconds) {
                add_to_named(merged, position, identities.identify(app, title).info.display_name, seconds);
            });
        std::stable_sort(merged.begin(), merged.end(),
            [](const TopAppEntry &a, const TopAppEntry &b) { return a.total_duration > b.total_duration; });
        merged.resize(std::min(merged.size(), static_cast<size_t>(std::max(limit, 0))));
        return merged;
    };
    try {
        return totals_or_rows(
            *this, conn, [&] { return read(true); }, [&] { return read(false); });
    } catch (const std::exception &e) {
        diag_line(QStringLiteral("Error in get_top_apps_today: ") + error_text(e));
        return {};
    }
}

double Database::get_productive_ratio_today() const
{
    Connection conn = get_connection();
    const auto read = [&](bool from_totals) {
        SQLite::Statement query(conn, from_totals ? day_active_groups_totals_sql() : day_active_rows_sql());
        bind_day(query, day_range(_date_str()));
        std::int64_t active = 0;
        std::int64_t productive = 0;
        IdentityCache identities;
        for_each_group(
            query, from_totals, [&](const SQLite::Column &app, const SQLite::Column &title, std::int64_t seconds) {
                active += seconds;
                if (identities.identify(app, title).productive)
                    productive += seconds;
            });
        return active > 0 ? static_cast<double>(productive) / static_cast<double>(active) : 0.0;
    };
    try {
        return totals_or_rows(
            *this, conn, [&] { return read(true); }, [&] { return read(false); });
    } catch (const std::exception &e) {
        diag_line(QStringLiteral("Error in get_productive_ratio_today: ") + error_text(e));
        return 0.0;
    }
}

std::optional<int> Database::get_most_productive_hour_today() const
{
    Connection conn = get_connection();
    try {
        // A day holds thousands of rows, so this loop stays lean: a plain stamp gives its hour
        // digits as strftime('%H') would; SQLite reads any other.
        FastRows rows(conn,
            std::string("SELECT timestamp, app_name, window_title, duration FROM app_usage WHERE ") + kDayFilter
                + " AND is_idle = 0 AND is_buffered = 0");
        const DayRange today = day_range(_date_str());
        rows.bind(1, today.day);
        rows.bind(2, today.next_day);
        std::optional<SQLite::Statement> strftime_hour;
        std::array<std::optional<std::int64_t>, 24> per_hour;
        IdentityCache identities;
        while (rows.next()) {
            if (!identities.identify(rows.text(1), rows.text(2)).productive)
                continue;
            const std::string_view stamp = rows.text(0).bytes;
            std::string hour_text;
            if (plain_stamp(stamp)) {
                hour_text = stamp.substr(11, 2);
            } else {
                if (!strftime_hour)
                    strftime_hour.emplace(conn, "SELECT strftime('%H', ?)");
                strftime_hour->reset();
                strftime_hour->bind(1, std::string(stamp));
                if (strftime_hour->executeStep() && !strftime_hour->getColumn(0).isNull())
                    hour_text = strftime_hour->getColumn(0).getString();
            }
            if (hour_text.size() != 2 || hour_text < "00" || hour_text > "23")
                throw std::runtime_error("timestamp has no readable hour");
            auto &sum = per_hour[static_cast<size_t>((hour_text[0] - '0') * 10 + (hour_text[1] - '0'))];
            sum = sum.value_or(0) + rows.integer(3);
        }
        std::optional<int> best;
        std::int64_t best_total = 0;
        for (int hour = 0; hour < 24; ++hour) { // ascending, so a tie keeps the earliest
            const auto &total = per_hour[static_cast<size_t>(hour)];
            if (total && (!best || *total > best_total)) {
                best = hour;
                best_total = *total;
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

        const auto read = [&](bool from_totals) {
            SQLite::Statement query(conn,
                from_totals ? category_groups_totals_sql(include_buffered) : category_groups_sql(include_buffered));
            bind_day(query, day_range(_date_str()));
            auto sums = seconds;
            std::int64_t total = 0;
            IdentityCache identities;
            for_each_group(
                query, from_totals, [&](const SQLite::Column &app, const SQLite::Column &title, std::int64_t group) {
                    const QString &category = identities.identify(app, title).info.category;
                    for (auto &[name, sum] : sums) {
                        if (name == category)
                            sum += group;
                    }
                    total += group;
                });
            return std::make_pair(sums, total);
        };
        std::int64_t total = 0;
        std::tie(seconds, total) = totals_or_rows(
            *this, conn, [&] { return read(true); }, [&] { return read(false); });

        CategoryDistribution distribution;
        for (const auto &[name, sum] : seconds) {
            const int percent = total > 0
                ? static_cast<int>(round_half_even(static_cast<double>(sum) / static_cast<double>(total) * 100.0, 0))
                : 0;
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
    const std::vector<double> hours = seven_days_of_hours(
        *this, conn, today.addDays(-6), include_buffered, QStringLiteral("Error getting data for "));
    diag_line(QStringLiteral("Final weekly hours: ") + float_list_text(hours));
    return hours;
}

std::vector<double> Database::get_last_week_data(bool include_buffered) const
{
    Connection conn = get_connection();
    const QDate today = QDate::fromString(_date_str(), QStringLiteral("yyyy-MM-dd"));
    return seven_days_of_hours(
        *this, conn, today.addDays(-13), include_buffered, QStringLiteral("Error getting last week data for "));
}

TrendComparison Database::get_trend_comparison(int days) const
{
    Connection conn = get_connection();
    try {
        TrendComparison result;
        result.today = day_active_seconds(*this, conn, _date_str(), false);

        // The mean of the whole calendar days before today that hold usage: today is never its
        // own baseline, and a day only partly inside the window never counts as a whole one.
        const QDate today = QDate::fromString(_date_str(), QStringLiteral("yyyy-MM-dd"));
        double total = 0.0;
        int used_days = 0;
        for (int back = 1; back <= days; ++back) {
            const std::int64_t seconds = day_active_seconds(*this, conn, _date_str(today.addDays(-back)), false);
            if (seconds != 0) {
                total += static_cast<double>(seconds);
                ++used_days;
            }
        }
        result.average = used_days != 0 ? total / used_days : 0.0;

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
