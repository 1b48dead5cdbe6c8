#pragma once

// Helpers shared by the statistics readers (the database's statistics and records, and the
// analytics data); not part of the database's interface.

#include "base/clock.h"
#include "base/diag.h"
#include "core/identity/app_identity.h"
#include "core/database/database.h"

#include <QHash>
#include <QString>

#include <SQLiteCpp/Column.h>

#include <cstdint>
#include <ctime>
#include <exception>
#include <optional>
#include <vector>
#include <string>
#include <string_view>
#include <unordered_map>

struct sqlite3;
struct sqlite3_stmt;

namespace norvellix::stats_detail {

// The usage rows of one local day are those with `day` <= timestamp < `next_day`. Stored stamps
// start with their "YYYY-MM-DD" date, so this selects what DATE(timestamp) = day selects while
// the timestamp index can serve it. A text that is not a canonical date selects nothing, as
// DATE() never yields it.
struct DayRange {
    std::string day;
    std::string next_day;
};
DayRange day_range(const QString &day);

// Day range filter on app_usage, bound to two parameters.
inline constexpr const char *kDayFilter = "timestamp >= ? AND timestamp < ?";
// The same range on the daily totals: a row's `day` is the first ten characters of its stamp, so
// it lies in the range exactly when the stamp does.
inline constexpr const char *kTotalsDayFilter = "day >= ? AND day < ?";

// The SQL of the per-day reads of app_usage (day range bound first).
std::string today_usage_sql(bool include_buffered);
std::string day_active_total_sql(bool include_buffered);
std::string top_app_groups_sql();
std::string day_active_rows_sql();
std::string productive_hour_rows_sql();
std::string category_groups_sql(bool include_buffered);
std::string productivity_trend_day_sql(bool include_buffered);

// The same reads from the daily totals: the day range is bound on their `day` the same way, and
// groups of (app_name, window_title) come back with the stored title, NULL included.
std::string today_usage_totals_sql(bool include_buffered);
std::string day_active_total_totals_sql(bool include_buffered);
std::string top_app_groups_totals_sql();
std::string day_active_groups_totals_sql();
std::string category_groups_totals_sql(bool include_buffered);

// Reads an answer from the daily totals when the database keeps them, and from the rows when it
// does not or when the totals cannot give the rows' own answer. A failure of the totals read is
// left to the rows, which report it as they always have.
template <typename FromTotals, typename FromRows>
auto totals_or_rows(const Database &db, Connection &conn, FromTotals from_totals, FromRows from_rows)
{
    if (db._daily_totals_kept(conn)) {
        try {
            return from_totals();
        } catch (const std::exception &) {
        }
    }
    return from_rows();
}

// Local wall-clock time as microseconds since 1970-01-01 00:00:00 of the same wall clock, with
// no zone: differences of these values ignore daylight-saving changes, like the local texts.
std::int64_t naive_micros(const std::tm &fields, int microseconds = 0);
std::int64_t naive_now_micros(const Clock &clock);
// Formats a naive value with the fields of kDateFormat, kDateTimeFormat or kStampFormat.
QString format_naive(std::int64_t micros, const char *format);

// Adds `seconds` to the entry of `name`, appending a new one at the end for a name not seen yet.
void add_to_named(
    std::vector<TopAppEntry> &entries, QHash<QString, size_t> &position, const QString &name, std::int64_t seconds);

// The start of the window of `days` calendar days that ends today: local midnight at the start of
// its first day, "%Y-%m-%d %H:%M:%S". The previous window is the run of calendar days before it,
// so the two are of the same kind and share no time.
QString window_start(const Clock &clock, int days);

// Reads an ISO 8601 local date and time: "YYYY-MM-DD", optionally followed by "T" and "HH",
// "HH:MM", "HH:MM:SS" or "HH:MM:SS" with 1 to 6 fraction digits. Nothing else.
struct NaiveDateTime {
    std::int64_t micros = 0;
    int hour = 0;
};
std::optional<NaiveDateTime> parse_iso_local(const QString &text);

bool is_productive_category(const QString &category);

// A text column as SQLite holds it: its bytes, or null.
struct TextValue {
    std::string_view bytes;
    bool null = true;
};

// Steps through the rows of a statement with SQLite's C interface, for the loops that visit
// thousands of rows per call. Values stay valid until the next step.
class FastRows {
public:
    FastRows(Connection &conn, const std::string &sql);
    ~FastRows();
    FastRows(const FastRows &) = delete;
    FastRows &operator=(const FastRows &) = delete;

    void bind(int index, const std::string &text);
    // Back to before the first row, bindings cleared, for another run.
    void reset();
    // False after the last row; throws SQLite::Exception on a failure.
    bool next();
    TextValue text(int column) const;
    std::int64_t integer(int column) const; // 0 for null
    // The stored type; ask before reading the value, which may convert it.
    bool is_text(int column) const;
    bool is_integer(int column) const;
    bool is_null(int column) const;

private:
    sqlite3 *db_;
    sqlite3_stmt *statement_ = nullptr;
};

// True for a stamp as the program writes it, "YYYY-MM-DD HH:MM:SS" with six fraction digits or
// none and a time of day SQLite reads as given: its strftime('%H') is its own hour digits and
// its DATE() the DATE() of its first ten characters.
bool plain_stamp(std::string_view stamp);

// Identification of stored (app_name, window_title) pairs, remembered for one operation: a day
// holds thousands of rows but few distinct pairs.
class IdentityCache {
public:
    struct Entry {
        AppIdentityInfo info;
        bool productive = false;
    };
    const Entry &identify(const SQLite::Column &app_name, const SQLite::Column &window_title);
    const Entry &identify(const TextValue &app_name, const TextValue &window_title);

private:
    std::unordered_map<std::string, Entry> entries_;
    std::string key_;
};

// An integer column that reads 0 for NULL.
inline std::int64_t int_or_zero(const SQLite::Column &column)
{
    return column.isNull() ? 0 : column.getInt64();
}

// A text column that reads "" for NULL.
QString text_or_empty(const SQLite::Column &column);

// Floor division for whole seconds to minutes and the like.
inline std::int64_t floor_div(std::int64_t a, std::int64_t b)
{
    std::int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0)))
        --q;
    return q;
}

} // namespace norvellix::stats_detail
