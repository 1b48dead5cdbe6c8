// Usage patterns for the assistant and the app-lock picker, and the productivity history.

#include "core/database/database.h"

#include "base/diag.h"
#include "base/numbers.h"
#include "core/identity/app_identity.h"
#include "core/database/database_detail.h"
#include "core/database/database_stats_support.h"
#include "core/database/database_totals.h"
#include "core/database/week_patterns.h"

#include <SQLiteCpp/Statement.h>

#include <QDate>
#include <QHash>
#include <QSet>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

namespace norvellix {

using namespace stats_detail;

namespace {

// Office and code-editor names of the productivity trend, compared exactly with stored names.
const char *const kTrendApps[]
    = { "Code", "Visual Studio", "PyCharm", "VSCode", "Word", "Excel", "PowerPoint", "Outlook" };

// Work applications of the average daily productivity, compared exactly with stored names.
const char *const kWorkApps[] = { "Code", "Visual Studio", "PyCharm", "VSCode", "Sublime Text", "Notepad++", "Word",
    "Excel", "PowerPoint", "Outlook", "OneNote", "Teams", "Slack", "Zoom", "Meet" };

double ratio(std::int64_t part, std::int64_t whole)
{
    return whole != 0 ? static_cast<double>(part) / static_cast<double>(whole) : 0.0;
}

// Hours of the trend applications on each of the five days up to `today`, one statement per
// day; a day whose read fails counts 0.0 after its line.
std::vector<double> productivity_trend_from_rows(Connection &conn, const QDate &today, bool include_buffered)
{
    std::vector<double> hours(5, 0.0);
    for (int i = 0; i < 5; ++i) {
        const QString day = Database::_date_str(today.addDays(-(4 - i)));
        try {
            SQLite::Statement query(conn, productivity_trend_day_sql(include_buffered));
            const DayRange range = day_range(day);
            query.bind(1, range.day);
            query.bind(2, range.next_day);
            int index = 3;
            for (const char *name : kTrendApps)
                query.bind(index++, name);
            const std::int64_t seconds = query.executeStep() ? int_or_zero(query.getColumn(0)) : 0;
            if (seconds != 0)
                hours[i] = round_half_even(static_cast<double>(seconds) / 3600.0, 1);
        } catch (const std::exception &e) {
            diag_line(
                QStringLiteral("Error getting productivity data for ") + day + QStringLiteral(": ") + error_text(e));
            hours[i] = 0.0;
        }
    }
    return hours;
}

} // namespace

std::vector<KnownApp> Database::get_known_apps(int limit) const
{
    Connection conn = get_connection();
    try {
        std::vector<KnownApp> apps;
        if (limit <= 0)
            return apps;
        const std::int64_t groups = static_cast<std::int64_t>(limit) * 3;
        // The groups in order, largest first, each named once by its display name.
        const auto named = [&](auto &&next_group) {
            std::vector<KnownApp> found;
            QSet<QString> seen;
            QString raw_name;
            QString title;
            std::int64_t seconds = 0;
            while (found.size() < static_cast<size_t>(limit) && next_group(raw_name, title, seconds)) {
                const AppIdentityInfo info = AppIdentity::identify(raw_name, title);
                if (seen.contains(info.display_name))
                    continue;
                seen.insert(info.display_name);
                found.push_back({ info.display_name, raw_name, title.isEmpty() ? QString(QLatin1String("")) : title,
                    info.category, seconds });
            }
            return found;
        };
        const auto read = [&](bool from_totals) {
            // Equal sums keep the byte order of the stored name and title.
            SQLite::Statement query(conn,
                from_totals
                    ? std::string("SELECT app_name, ") + totals_detail::kTitle
                        + ", SUM(duration) AS total_duration FROM usage_daily "
                          "WHERE is_idle = 0 AND app_name NOT IN ('Unknown', 'Idle') "
                          "GROUP BY app_name, title_null, window_title ORDER BY total_duration DESC, "
                        + totals_detail::kPairOrder + " LIMIT ?"
                    : std::string("SELECT app_name, window_title, SUM(duration) AS total_duration FROM app_usage "
                                  "WHERE is_idle = 0 AND app_name NOT IN ('Unknown', 'Idle') "
                                  "GROUP BY app_name, window_title "
                                  "ORDER BY total_duration DESC, app_name, window_title LIMIT ?"));
            query.bind(1, groups);
            return named([&](QString &raw_name, QString &title, std::int64_t &seconds) {
                if (!query.executeStep())
                    return false;
                seconds = from_totals ? totals_detail::whole_sum(query.getColumn(2)) : int_or_zero(query.getColumn(2));
                raw_name = db_detail::column_text(query.getColumn(0));
                title = db_detail::column_text(query.getColumn(1));
                return true;
            });
        };
        // Read after every reply: the days before today come from their sums kept since they last
        // changed.
        const auto from_kept = [&]() {
            const std::optional<std::vector<patterns_detail::NamedGroup>> largest
                = keeper_->known_app_groups().largest(conn, _date_str().toStdString(), groups);
            if (!largest)
                return read(true);
            size_t next = 0;
            return named([&](QString &raw_name, QString &title, std::int64_t &seconds) {
                if (next == largest->size())
                    return false;
                const patterns_detail::NamedGroup &group = (*largest)[next++];
                raw_name = QString::fromUtf8(group.app_name.data(), static_cast<qsizetype>(group.app_name.size()));
                if (raw_name.isNull())
                    raw_name = QString(QLatin1String(""));
                title = group.title_null
                    ? QString()
                    : QString::fromUtf8(group.window_title.data(), static_cast<qsizetype>(group.window_title.size()));
                if (!group.title_null && title.isNull())
                    title = QString(QLatin1String(""));
                seconds = group.seconds;
                return true;
            });
        };
        return totals_or_rows(*this, conn, from_kept, [&] { return read(false); });
    } catch (const std::exception &e) {
        diag_line(QStringLiteral("Error loading known apps: ") + error_text(e));
        return {};
    }
}

RecentUsageSummary Database::get_recent_usage_summary(double hours, int limit) const
{
    RecentUsageSummary summary;
    summary.hours = static_cast<int>(std::trunc(hours));
    Connection conn = get_connection();
    try {
        // The exact span back on the wall clock, to the microsecond, shown to the second.
        const auto span = static_cast<std::int64_t>(std::llround(hours * 3600.0 * 1e6));
        const QString cutoff = format_naive(naive_now_micros(clock_) - span, kDateTimeFormat);

        SQLite::Statement query(conn,
            "SELECT app_name, window_title, SUM(duration) AS total FROM app_usage "
            "WHERE timestamp >= ? AND is_idle = 0 AND app_name NOT IN ('Unknown', 'Idle') "
            "GROUP BY app_name, window_title ORDER BY total DESC");
        query.bind(1, cutoff.toStdString());
        std::vector<TopAppEntry> merged;
        QHash<QString, size_t> position;
        std::int64_t productive = 0;
        IdentityCache identities;
        while (query.executeStep()) {
            const IdentityCache::Entry &identity = identities.identify(query.getColumn(0), query.getColumn(1));
            const std::int64_t seconds = int_or_zero(query.getColumn(2));
            add_to_named(merged, position, identity.info.display_name, seconds);
            summary.total_seconds += seconds;
            if (identity.productive)
                productive += seconds;
        }
        std::stable_sort(merged.begin(), merged.end(),
            [](const TopAppEntry &a, const TopAppEntry &b) { return a.total_duration > b.total_duration; });
        merged.resize(std::min(merged.size(), static_cast<size_t>(std::max(limit, 0))));
        summary.top_apps = std::move(merged);
        summary.productive_ratio = summary.total_seconds != 0 ? ratio(productive, summary.total_seconds) : 0.0;
        return summary;
    } catch (const std::exception &e) {
        diag_line(QStringLiteral("Error getting recent usage summary: ") + error_text(e));
        RecentUsageSummary fallback;
        fallback.hours = summary.hours;
        return fallback;
    }
}

std::vector<AppTransition> Database::get_app_transition_pattern(int limit, int days) const
{
    Connection conn = get_connection();
    try {
        // Read for every chat message and reply: whole hours come from what they gave before.
        const std::string cutoff = _datetime_str_days_ago(days).toStdString();
        std::vector<AppTransition> pairs = totals_or_rows(
            *this, conn,
            [&] {
                return keeper_->hour_cache().window(conn, cutoff, _local_timestamp_str().toStdString(), true).switches;
            },
            [&] { return patterns_detail::window_from_rows(conn, cutoff, true).switches; });
        // Equal counts keep the order in which the pairs first occurred.
        std::stable_sort(pairs.begin(), pairs.end(),
            [](const AppTransition &a, const AppTransition &b) { return a.count > b.count; });
        pairs.resize(std::min(pairs.size(), static_cast<size_t>(std::max(limit, 0))));
        return pairs;
    } catch (const std::exception &e) {
        diag_line(QStringLiteral("Error getting app transition pattern: ") + error_text(e));
        return {};
    }
}

std::optional<DaypartProductivity> Database::get_daypart_productivity(int days) const
{
    Connection conn = get_connection();
    try {
        const std::string cutoff = _datetime_str_days_ago(days).toStdString();
        const patterns_detail::WeekPatterns parts = totals_or_rows(
            *this, conn,
            [&] { return keeper_->hour_cache().window(conn, cutoff, _local_timestamp_str().toStdString(), false); },
            [&] { return patterns_detail::window_from_rows(conn, cutoff, false); });
        const auto stats = [&parts](int i) {
            return DaypartStats { parts.seconds[i], ratio(parts.productive[i], parts.seconds[i]) };
        };
        return DaypartProductivity { stats(0), stats(1), stats(2) };
    } catch (const std::exception &e) {
        diag_line(QStringLiteral("Error getting daypart productivity: ") + error_text(e));
        return std::nullopt;
    }
}

int Database::get_app_focus_score(const QString &app_name) const
{
    Connection conn = get_connection();
    try {
        const QString category = categorize_app(app_name);
        int score = 50;
        if (category == QLatin1String(AppIdentity::CATEGORY_PRODUCTIVE))
            score = 80;
        else if (category == QLatin1String(AppIdentity::CATEGORY_DEVELOPMENT))
            score = 90;
        else if (category == QLatin1String(AppIdentity::CATEGORY_SOCIAL))
            score = 20;
        else if (category == QLatin1String(AppIdentity::CATEGORY_ENTERTAINMENT))
            score = 10;

        // Sessions of an hour or more are left out of the average.
        const std::optional<double> average = totals_or_rows(
            *this, conn,
            [&]() -> std::optional<double> {
                SQLite::Statement query(conn,
                    "SELECT SUM(short_duration), SUM(short_count) FROM usage_daily WHERE app_name = ? AND is_idle = 0");
                db_detail::bind_text(query, 1, app_name);
                query.executeStep();
                const std::int64_t count = totals_detail::whole_sum(query.getColumn(1));
                if (count == 0)
                    return std::nullopt;
                return static_cast<double>(totals_detail::whole_sum(query.getColumn(0))) / static_cast<double>(count);
            },
            [&]() -> std::optional<double> {
                SQLite::Statement query(conn,
                    "SELECT AVG(duration) FROM app_usage "
                    "WHERE app_name = ? AND is_idle = 0 AND duration < 3600");
                db_detail::bind_text(query, 1, app_name);
                if (query.executeStep() && !query.getColumn(0).isNull())
                    return query.getColumn(0).getDouble();
                return std::nullopt;
            });
        if (average) {
            if (*average > 1800)
                score += 20;
            else if (*average > 600)
                score += 10;
        }
        return std::clamp(score, 0, 100);
    } catch (const std::exception &e) {
        diag_line(QStringLiteral("Error calculating focus score: ") + error_text(e));
        return 50;
    }
}

std::vector<double> Database::get_productivity_trend(bool include_buffered) const
{
    Connection conn = get_connection();
    const QDate today = QDate::fromString(_date_str(), QStringLiteral("yyyy-MM-dd"));
    return totals_or_rows(
        *this, conn,
        [&] {
            // The five days in one statement; only their own date texts count.
            QHash<QString, int> position;
            for (int i = 0; i < 5; ++i)
                position.insert(_date_str(today.addDays(-(4 - i))), i);
            SQLite::Statement query(conn,
                "SELECT day, SUM(" + totals_detail::seconds_column(include_buffered) + ") FROM usage_daily WHERE "
                    + kTotalsDayFilter + " AND is_idle = 0 AND app_name IN (?, ?, ?, ?, ?, ?, ?, ?)"
                    + totals_detail::groups_with_rows(include_buffered) + " GROUP BY day");
            query.bind(1, _date_str(today.addDays(-4)).toStdString());
            query.bind(2, _date_str(today.addDays(1)).toStdString());
            int index = 3;
            for (const char *name : kTrendApps)
                query.bind(index++, name);
            std::vector<double> hours(5, 0.0);
            while (query.executeStep()) {
                const auto found = position.constFind(db_detail::column_text(query.getColumn(0)));
                const std::int64_t seconds = totals_detail::whole_sum(query.getColumn(1));
                if (found != position.cend() && seconds != 0)
                    hours[static_cast<size_t>(*found)] = round_half_even(static_cast<double>(seconds) / 3600.0, 1);
            }
            return hours;
        },
        [&] { return productivity_trend_from_rows(conn, today, include_buffered); });
}

std::optional<double> Database::get_average_daily_productivity(int days) const
{
    Connection conn = get_connection();
    try {
        const QString start = _datetime_str_days_ago(days);
        // Per date (SQLite's DATE() of the stamp, null first): work seconds, active seconds.
        using Sums = std::map<std::optional<std::string>, std::pair<std::int64_t, std::int64_t>>;
        const auto add_rows = [](SQLite::Statement &query, Sums &sums) {
            while (query.executeStep()) {
                const SQLite::Column day = query.getColumn(0);
                std::optional<std::string> key;
                if (!day.isNull())
                    key = std::string(day.getText(), static_cast<size_t>(day.getBytes()));
                auto &[work, active] = sums[key];
                work += int_or_zero(query.getColumn(1));
                active += int_or_zero(query.getColumn(2));
            }
        };
        const auto rows_sql = [](const char *range) {
            return std::string("SELECT DATE(timestamp) AS day, "
                               "SUM(CASE WHEN app_name IN (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?) "
                               "THEN duration ELSE 0 END), "
                               "SUM(CASE WHEN is_idle = 0 THEN duration ELSE 0 END) "
                               "FROM app_usage WHERE ")
                + range + " AND is_buffered = 0 GROUP BY DATE(timestamp)";
        };
        const auto bind_apps = [](SQLite::Statement &query) {
            int index = 1;
            for (const char *name : kWorkApps)
                query.bind(index++, name);
            return index;
        };
        const Sums sums = totals_or_rows(
            *this, conn,
            [&] {
                // The first day's rows from the start on, every later day from the totals.
                const DayRange first = day_range(start.left(10));
                Sums found;
                SQLite::Statement partial(conn, rows_sql("timestamp >= ? AND timestamp < ?"));
                const int index = bind_apps(partial);
                partial.bind(index, start.toStdString());
                partial.bind(index + 1, first.next_day);
                add_rows(partial, found);
                SQLite::Statement later(conn,
                    "SELECT day, SUM(CASE WHEN app_name IN (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?) "
                    "THEN unbuffered_duration ELSE 0 END), "
                    "SUM(CASE WHEN is_idle = 0 THEN unbuffered_duration ELSE 0 END), "
                    "SUM(odd_rows) FROM usage_daily WHERE day > ? AND unbuffered_count > 0 GROUP BY day");
                later.bind(bind_apps(later), first.day);
                while (later.executeStep()) {
                    if (totals_detail::whole_sum(later.getColumn(3)) != 0)
                        throw totals_detail::RowsDecide("a stamp of the window is not a plain date");
                    auto &[work, active] = found[db_detail::column_text(later.getColumn(0)).toStdString()];
                    work += totals_detail::whole_sum(later.getColumn(1));
                    active += totals_detail::whole_sum(later.getColumn(2));
                }
                return found;
            },
            [&] {
                Sums found;
                SQLite::Statement query(conn, rows_sql("timestamp >= ?"));
                query.bind(bind_apps(query), start.toStdString());
                add_rows(query, found);
                return found;
            });
        double sum = 0.0;
        int counted = 0;
        for (const auto &[day, seconds] : sums) {
            const auto &[work, active] = seconds;
            if (active == 0)
                continue;
            sum += ratio(work, active);
            ++counted;
        }
        if (counted == 0)
            return std::nullopt;
        return sum / counted;
    } catch (const std::exception &e) {
        diag_line(QStringLiteral("Error getting average productivity: ") + error_text(e));
        return std::nullopt;
    }
}

QMap<QString, double> Database::get_daily_pattern(int days) const
{
    Connection conn = get_connection();
    try {
        SQLite::Statement query(conn,
            "SELECT strftime('%H', timestamp) AS hour, AVG(duration) FROM app_usage "
            "WHERE timestamp >= ? AND is_idle = 0 AND is_buffered = 0 "
            "GROUP BY hour ORDER BY hour");
        query.bind(1, _datetime_str_days_ago(days).toStdString());
        // "00:00" to "23:00" sort in hour order as texts.
        QMap<QString, double> pattern;
        for (int hour = 0; hour < 24; ++hour)
            pattern.insert(QStringLiteral("%1:00").arg(hour, 2, 10, QLatin1Char('0')), 0.0);
        while (query.executeStep()) {
            const SQLite::Column average = query.getColumn(1);
            if (average.isNull() || average.getDouble() == 0.0)
                continue;
            bool ok = false;
            const int hour = db_detail::column_text(query.getColumn(0)).toInt(&ok);
            if (!ok || hour < 0 || hour > 23)
                throw std::runtime_error("a timestamp in the window has no readable hour");
            pattern[QStringLiteral("%1:00").arg(hour, 2, 10, QLatin1Char('0'))]
                = round_half_even(average.getDouble() / 60.0, 1);
        }
        return pattern;
    } catch (const std::exception &e) {
        diag_line(QStringLiteral("Error getting daily pattern: ") + error_text(e));
        return {};
    }
}

} // namespace norvellix
