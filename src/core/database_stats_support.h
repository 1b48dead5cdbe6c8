#pragma once

// Helpers shared by the statistics and record operations of Database; not part of its interface.

#include "core/app_identity.h"
#include "base/clock.h"
#include "base/diag.h"

#include <QString>

#include <SQLiteCpp/Column.h>

#include <cstdint>
#include <ctime>
#include <exception>
#include <optional>
#include <string>
#include <unordered_map>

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

// The SQL of the per-day reads of app_usage (day range bound first).
std::string today_usage_sql(bool include_buffered);
std::string day_active_total_sql(bool include_buffered);
std::string top_app_groups_sql();
std::string day_active_rows_sql();
std::string productive_hour_rows_sql();
std::string category_groups_sql(bool include_buffered);
std::string productivity_trend_day_sql(bool include_buffered);

// Local wall-clock time as microseconds since 1970-01-01 00:00:00 of the same wall clock, with
// no zone: differences of these values ignore daylight-saving changes, like the local texts.
std::int64_t naive_micros(const std::tm &fields, int microseconds = 0);
std::int64_t naive_now_micros(const Clock &clock);
// Formats a naive value with the fields of kDateFormat, kDateTimeFormat or kStampFormat.
QString format_naive(std::int64_t micros, const char *format);

// Reads an ISO 8601 local date and time: "YYYY-MM-DD", optionally followed by "T" and "HH",
// "HH:MM", "HH:MM:SS" or "HH:MM:SS" with 1 to 6 fraction digits. Nothing else.
struct NaiveDateTime {
    std::int64_t micros = 0;
    int hour = 0;
};
std::optional<NaiveDateTime> parse_iso_local(const QString &text);

bool is_productive_category(const QString &category);

// Identification of stored (app_name, window_title) pairs, remembered for one operation: a day
// holds thousands of rows but few distinct pairs.
class IdentityCache {
public:
    struct Entry {
        AppIdentityInfo info;
        bool productive = false;
    };
    const Entry &identify(const SQLite::Column &app_name, const SQLite::Column &window_title);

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
