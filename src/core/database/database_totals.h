#pragma once

// The daily totals of app_usage, for the statistics that read them (the database's own and the
// analytics data); not part of the database's interface.
//
// `usage_daily` holds one row per local day (the first ten characters of `timestamp`), stored
// application name, window title and `is_idle`, with the sum of `duration` and the count of
// those rows, the same for the unbuffered ones (`is_buffered` = 0), for the ones shorter than an
// hour (the focus score), and the count of odd stamps. Triggers on app_usage keep it right after
// every insert, delete and update, whoever writes. A statistic over whole days reads these
// groups instead of the rows. Key columns cannot hold null: a null title is kept as "" with
// `title_null` 1, a null `is_idle` or stamp as "".

#include "core/database/database.h"

#include <SQLiteCpp/Column.h>

#include <cstdint>
#include <stdexcept>
#include <string>

namespace norvellix::totals_detail {

// Raised by a read of the totals whose answer could differ from the rows' own: a sum that left
// the 64-bit whole numbers, or a stamp in the window that SQLite's DATE() reads as another day.
// The reader then computes from the rows, which also decides how a failure is reported.
class RowsDecide : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Version of the tables and triggers below; a stored version that differs rebuilds them.
inline constexpr const char *kVersion = "2";

// `usage_hour_changes` counts, per hour of stamp text (the first thirteen characters), the rows
// written, removed or changed there, for readers that keep what whole hours gave. Under this key,
// longer than any hour's, the build leaves a number of its own.
inline constexpr const char *kBuildKey = "build of the totals";

// Creates the table, fills it from the rows of app_usage, then adds its index and the triggers
// (inside the caller's transaction). Returns the number of days.
std::int64_t create_and_fill(Connection &conn);
// Drops them (inside the caller's transaction).
void drop_schema(Connection &conn);
// True when the table, its index and its three triggers exist.
bool schema_present(Connection &conn);

// A sum read from the totals: 0 for NULL; RowsDecide for anything but a whole number.
std::int64_t whole_sum(const SQLite::Column &column);

// The column of seconds to sum, and the condition on the groups to read, for statistics that
// count buffered rows or not.
std::string seconds_column(bool include_buffered);
std::string groups_with_rows(bool include_buffered);

// The stored title of a group as the rows hold it: NULL where `title_null` is 1.
inline constexpr const char *kTitle = "CASE WHEN title_null THEN NULL ELSE window_title END";
// The groups of (app_name, window_title) in the byte order of GROUP BY app_name, window_title.
inline constexpr const char *kPairOrder = "app_name, title_null DESC, window_title";

} // namespace norvellix::totals_detail
