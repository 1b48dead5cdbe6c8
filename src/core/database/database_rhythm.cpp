// The daily rhythm of the analytics tab and the assistant: active and productive time by part of
// the day over the last days; and the usage of a run of calendar days.

#include "core/database/database.h"

#include "base/diag.h"
#include "core/database/database_detail.h"
#include "core/database/database_stats_support.h"
#include "core/database/database_totals.h"

#include <SQLiteCpp/Statement.h>

#include <QDate>
#include <QHash>

#include <algorithm>
#include <array>
#include <stdexcept>
#include <string>

namespace norvellix {

using namespace stats_detail;

namespace {

const char *const kWindowHoursSql
    = "SELECT strftime('%H', timestamp) AS hour, app_name, window_title, SUM(duration) FROM app_usage "
      "WHERE timestamp >= ? AND is_idle = 0 GROUP BY hour, app_name, window_title ORDER BY hour";
const char *const kFirstDayRowsSql = "SELECT timestamp, app_name, window_title, duration FROM app_usage "
                                     "WHERE timestamp >= ? AND timestamp < ? AND is_idle = 0";

QString date_text(const QDate &date)
{
    return date.toString(QStringLiteral("yyyy-MM-dd"));
}

std::int64_t checked_add(std::int64_t a, std::int64_t b)
{
    std::int64_t sum = 0;
    if (__builtin_add_overflow(a, b, &sum))
        throw std::overflow_error("integer overflow");
    return sum;
}

// Active and productive seconds of each part of the day, by the part's place in the table.
struct DayParts {
    std::vector<std::int64_t> active;
    std::vector<std::int64_t> productive;
};

// The daily rhythm from the daily totals: the rows of the window's first day from its start on,
// then the hour sums of every later day. Throws RowsDecide (or an overflow) where the rows could
// answer otherwise; the caller then reads the rows, which also decide how a failure is reported.
DayParts day_parts_from_totals(Connection &conn, const std::string &start, const std::vector<TimeOfDayBlock> &blocks)
{
    std::array<size_t, 24> part_of_hour {};
    for (size_t i = 0; i < blocks.size(); ++i) {
        for (int hour : blocks[i].hours)
            part_of_hour[static_cast<size_t>(hour)] = i;
    }
    DayParts parts { std::vector<std::int64_t>(blocks.size(), 0), std::vector<std::int64_t>(blocks.size(), 0) };
    IdentityCache identities;
    const auto add = [&](int hour, std::int64_t seconds, const IdentityCache::Entry &identity) {
        // Sums of whole, non-negative seconds overflow in any order or in none.
        if (seconds < 0)
            throw totals_detail::RowsDecide("a negative duration");
        const size_t part = part_of_hour[static_cast<size_t>(hour)];
        parts.active[part] = checked_add(parts.active[part], seconds);
        if (identity.productive)
            parts.productive[part] = checked_add(parts.productive[part], seconds);
    };

    const std::string first_day = start.substr(0, 10);
    const std::string next_day
        = date_text(QDate::fromString(QString::fromStdString(first_day), QStringLiteral("yyyy-MM-dd")).addDays(1))
              .toStdString();
    FastRows rows(conn, kFirstDayRowsSql);
    rows.bind(1, start);
    rows.bind(2, next_day);
    while (rows.next()) {
        if (!rows.is_text(0) || !rows.is_text(1) || !(rows.is_text(2) || rows.is_null(2)) || !rows.is_integer(3)
            || !plain_stamp(rows.text(0).bytes))
            throw totals_detail::RowsDecide("a row of the window is not of the kind the program writes");
        const std::string_view stamp = rows.text(0).bytes;
        add((stamp[11] - '0') * 10 + (stamp[12] - '0'), rows.integer(3),
            identities.identify(rows.text(1), rows.text(2)));
    }

    // Each part's seconds of a group and day, added up by SQLite (a sum past 64 bits turns into a
    // real number, which the check below leaves to the rows).
    std::string sql = std::string("SELECT app_name, ") + totals_detail::kTitle + ", odd_rows";
    for (const TimeOfDayBlock &block : blocks) {
        std::string hours;
        for (int hour : block.hours)
            hours += (hours.empty() ? "h" : "+h") + std::to_string(hour);
        sql += ", " + hours;
    }
    FastRows groups(conn, sql + " FROM usage_daily WHERE day > ? AND is_idle = 0");
    groups.bind(1, first_day);
    const int columns = 3 + static_cast<int>(blocks.size());
    while (groups.next()) {
        for (int column = 2; column < columns; ++column) {
            if (!groups.is_integer(column))
                throw totals_detail::RowsDecide("a daily total is not a whole number");
        }
        if (!groups.is_text(0) || !(groups.is_text(1) || groups.is_null(1)) || groups.integer(2) != 0)
            throw totals_detail::RowsDecide("a group of the window is not of the kind the program writes");
        const IdentityCache::Entry &identity = identities.identify(groups.text(0), groups.text(1));
        for (size_t part = 0; part < blocks.size(); ++part)
            add(blocks[part].hours.front(), groups.integer(3 + static_cast<int>(part)), identity);
    }
    return parts;
}

// Adds up the window's rows as they come, so a failure part-way keeps what was summed before it.
void add_day_parts_from_rows(Connection &conn, const std::string &start, const std::vector<TimeOfDayBlock> &blocks,
    std::vector<std::int64_t> &active, std::vector<std::int64_t> &productive)
{
    // Grouped in the database, so each (app, title) pair is identified once per hour.
    SQLite::Statement query(conn, kWindowHoursSql);
    query.bind(1, start);
    IdentityCache identities;
    while (query.executeStep()) {
        const SQLite::Column hour_column = query.getColumn(0);
        bool ok = false;
        const int hour = hour_column.isNull() ? -1 : QString::fromStdString(hour_column.getString()).toInt(&ok);
        if (!ok)
            throw std::runtime_error("the hour of a usage stamp is not a number");
        const std::int64_t seconds = int_or_zero(query.getColumn(3));
        for (size_t i = 0; i < blocks.size(); ++i) {
            const std::vector<int> &hours = blocks[i].hours;
            if (std::find(hours.begin(), hours.end(), hour) == hours.end())
                continue;
            active[i] = checked_add(active[i], seconds);
            if (identities.identify(query.getColumn(1), query.getColumn(2)).productive)
                productive[i] = checked_add(productive[i], seconds);
            break;
        }
    }
}

} // namespace

std::vector<TimeOfDayBlock> Database::time_of_day_table()
{
    return {
        { QStringLiteral("Early"), { 5, 6, 7, 8 } },
        { QStringLiteral("Morning"), { 9, 10, 11 } },
        { QStringLiteral("Midday"), { 12, 13, 14 } },
        { QStringLiteral("Afternoon"), { 15, 16, 17 } },
        { QStringLiteral("Evening"), { 18, 19, 20, 21 } },
        { QStringLiteral("Late"), { 22, 23, 0, 1, 2, 3, 4 } },
    };
}

void Database::add_time_of_day_seconds(int days, TimeOfDaySeconds &into) const
{
    const std::vector<TimeOfDayBlock> blocks = time_of_day_table();
    into.active.resize(blocks.size(), 0);
    into.productive.resize(blocks.size(), 0);
    Connection conn = get_connection();
    const std::string start = window_start(clock_, days).toStdString();
    std::optional<DayParts> from_totals;
    if (_daily_totals_kept(conn)) {
        try {
            from_totals = day_parts_from_totals(conn, start, blocks);
        } catch (const std::exception &) {
        }
    }
    if (!from_totals) {
        add_day_parts_from_rows(conn, start, blocks, into.active, into.productive);
        return;
    }
    for (size_t i = 0; i < blocks.size(); ++i) {
        into.active[i] = checked_add(into.active[i], from_totals->active[i]);
        into.productive[i] = checked_add(into.productive[i], from_totals->productive[i]);
    }
}

PeriodUsage Database::get_usage_between(const QDate &first, const QDate &last, int limit) const
{
    Connection conn = get_connection();
    const auto read = [&](bool from_totals) {
        SQLite::Statement query(conn, from_totals ? day_active_groups_totals_sql() : day_active_rows_sql());
        query.bind(1, _date_str(first).toStdString());
        query.bind(2, _date_str(last.addDays(1)).toStdString());
        PeriodUsage usage;
        std::vector<TopAppEntry> merged;
        QHash<QString, size_t> position;
        IdentityCache identities;
        while (query.executeStep()) {
            const std::int64_t seconds
                = from_totals ? totals_detail::whole_sum(query.getColumn(2)) : int_or_zero(query.getColumn(2));
            const QString stored = text_or_empty(query.getColumn(0));
            const IdentityCache::Entry &identity = identities.identify(query.getColumn(0), query.getColumn(1));
            usage.total_seconds += seconds;
            if (identity.productive)
                usage.productive_seconds += seconds;
            if (stored == QLatin1String("Idle") || stored == QLatin1String("Unknown"))
                continue;
            add_to_named(merged, position, identity.info.display_name, seconds);
        }
        // Equal totals in the order of their names, so the list never depends on the groups' order.
        std::stable_sort(merged.begin(), merged.end(), [](const TopAppEntry &a, const TopAppEntry &b) {
            return a.total_duration != b.total_duration ? a.total_duration > b.total_duration : a.app_name < b.app_name;
        });
        merged.resize(std::min(merged.size(), static_cast<size_t>(std::max(limit, 0))));
        usage.top_apps = std::move(merged);
        return usage;
    };
    try {
        if (!first.isValid() || !last.isValid() || last < first)
            return {};
        return totals_or_rows(
            *this, conn, [&] { return read(true); }, [&] { return read(false); });
    } catch (const std::exception &e) {
        diag_line(QStringLiteral("Error getting usage between days: ") + error_text(e));
        return {};
    }
}

} // namespace norvellix
