// Daily usage totals: schema, triggers, the build at start-up and the check that readers may use
// them.

#include "core/database/database_totals.h"

#include "base/diag.h"
#include "core/database/database_detail.h"
#include "core/database/database_stats_support.h"
#include "core/database/settings_keys.h"

#include <SQLiteCpp/Exception.h>
#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>

#include <sqlite3.h>

#include <QRandomGenerator>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <set>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <vector>

namespace norvellix {

namespace totals_detail {

namespace {

const char *const kTriggers[] = { "usage_daily_insert", "usage_daily_delete", "usage_daily_update" };

constexpr int kSums = 7 + 24;

// The key columns, then the sums: seconds and rows; the same for unbuffered rows (`is_buffered`
// = 0); the same for rows shorter than an hour (the focus score's average); odd stamps; and the
// seconds of the rows stamped in each hour of the day, h0 to h23.
std::string column_list()
{
    std::string columns = "day,app_name,window_title,title_null,is_idle,duration,row_count,unbuffered_duration,"
                          "unbuffered_count,short_duration,short_count,odd_rows";
    for (int hour = 0; hour < 24; ++hour)
        columns += ",h" + std::to_string(hour);
    return columns;
}

std::string sum_name(int i)
{
    static const char *const names[] = { "duration", "row_count", "unbuffered_duration", "unbuffered_count",
        "short_duration", "short_count", "odd_rows" };
    return i < 7 ? std::string(names[i]) : "h" + std::to_string(i - 7);
}

// Every connection parses the triggers when it first reads the schema, and the program opens a
// connection per operation, so the triggers' text is kept short: the row's values are named once
// in a sub-select `v` (d: seconds, u: unbuffered, s: shorter than an hour, o: odd stamp, h: hour
// digits) and the sums use those names.
//
// The key of a row of app_usage whose columns are prefixed `r` ("NEW.", "OLD.", or "" for the
// table itself): the first ten characters of the stamp ("" for null); the stored name; the title
// ("" for null) and whether it was null; `is_idle` as stored ("" for null, which neither = 0
// nor = 1 matches).
std::string key_values(const std::string &r)
{
    return "ifnull(substr(" + r + "timestamp,1,10),'')," + r + "app_name,ifnull(" + r + "window_title,'')," + r
        + "window_title IS NULL,ifnull(" + r + "is_idle,'')";
}

std::string key_match(const std::string &r)
{
    return "day=ifnull(substr(" + r + "timestamp,1,10),'') AND app_name=" + r + "app_name AND window_title=ifnull(" + r
        + "window_title,'') AND title_null=(" + r + "window_title IS NULL) AND is_idle=ifnull(" + r + "is_idle,'')";
}

// A stamp is odd when SQLite's DATE() or strftime('%H') does not read it as its own first ten
// characters or hour digits (a number, a zone suffix, a bare date...): readers of windows that
// group by those leave such days to the rows.
std::string odd_stamp(const std::string &r)
{
    return "(date(" + r + "timestamp)IS NOT substr(" + r + "timestamp,1,10) OR strftime('%H'," + r
        + "timestamp)IS NOT substr(" + r + "timestamp,12,2))";
}

// The sub-select naming the values of the row prefixed `r`.
std::string row_values(const std::string &r)
{
    return "(SELECT " + r + "duration AS d,(" + r + "is_buffered IS 0)AS u,(" + r + "duration<3600)AS s," + odd_stamp(r)
        + "AS o,substr(" + r + "timestamp,12,2)AS h)";
}

// The share of the row named `v` in each sum, in the order of the sums.
std::vector<std::string> row_shares(const std::string &v)
{
    std::vector<std::string> shares { v + "d", "1", v + "u*" + v + "d", v + "u", v + "s*" + v + "d", v + "s", v + "o" };
    for (int hour = 0; hour < 24; ++hour) {
        char digits[3];
        std::snprintf(digits, sizeof digits, "%02d", hour);
        shares.push_back("(" + v + "h IS '" + digits + "')*" + v + "d");
    }
    return shares;
}

std::string add_row(const std::string &r)
{
    std::string sql = "INSERT INTO usage_daily(" + column_list() + ")SELECT " + key_values(r);
    for (const std::string &share : row_shares(""))
        sql += "," + share;
    sql += " FROM" + row_values(r) + " WHERE 1 ON CONFLICT DO UPDATE SET ";
    for (int i = 0; i < kSums; ++i)
        sql += (i ? "," : "") + sum_name(i) + "=" + sum_name(i) + "+excluded." + sum_name(i);
    return sql + ";";
}

// Counts a change of a row in the hour of its stamp (the first thirteen characters, "" for null),
// for the readers that keep what whole hours gave (core/database/week_patterns.h).
std::string count_change(const std::string &r)
{
    return "INSERT INTO usage_hour_changes VALUES(ifnull(substr(" + r
        + "timestamp,1,13),''),1)ON CONFLICT DO UPDATE SET changes=changes+1;";
}

// Takes the row's share away and deletes the group once no row is left in it.
std::string remove_row(const std::string &r)
{
    const std::vector<std::string> shares = row_shares("v.");
    std::string sql = "UPDATE usage_daily SET ";
    for (int i = 0; i < kSums; ++i)
        sql += (i ? "," : "") + sum_name(i) + "=" + sum_name(i) + "-" + shares[static_cast<size_t>(i)];
    return sql + " FROM" + row_values(r) + "AS v WHERE " + key_match(r)
        + ";DELETE FROM usage_daily WHERE row_count=0 AND " + key_match(r) + ";";
}

// One group of the build: its key and its sums, in the order of the table's columns.
struct Group {
    std::string day;
    std::string app_name;
    std::string window_title;
    int title_null = 0;
    int is_idle = 0;
    std::int64_t sums[kSums] = {};
};

// Fills the table by summing the rows in memory, several times faster than SQLite's GROUP BY
// over the whole table. Handles the rows the program writes: plain text stamps, text names and
// titles (or a null title), flags 0 or 1, whole-number durations, sums within 64 bits. Returns
// false, having inserted nothing, when some row is of another kind.
bool fill_in_memory(Connection &conn)
{
    stats_detail::FastRows rows(
        conn, "SELECT timestamp, app_name, window_title, is_idle, is_buffered, duration FROM app_usage");
    // Whether SQLite's DATE() gives a day text back as it is ("2025-02-30" becomes "2025-03-02").
    SQLite::Statement date_of(conn, "SELECT date(?) IS NOT ?");
    const auto odd_day = [&date_of](const std::string &day) {
        date_of.bind(1, day);
        date_of.bind(2, day);
        date_of.executeStep();
        const bool odd = date_of.getColumn(0).getInt() != 0;
        date_of.reset();
        return odd;
    };

    // Rows arrive about in time order, so the groups of one day are summed in a small map that
    // stays in the cache; a day met again later adds a second entry, merged after the sort.
    std::vector<Group> groups;
    std::unordered_map<std::string, size_t> day_groups; // key without the day -> index in `groups`
    std::set<std::string> hours;
    std::string hour_key;
    std::string day;
    bool day_odd = false;
    std::string key;
    while (rows.next()) {
        // Types first: reading a value as text converts it.
        if (!rows.is_text(0) || !rows.is_text(1) || !(rows.is_text(2) || rows.is_null(2)) || !rows.is_integer(3)
            || !rows.is_integer(4) || !rows.is_integer(5))
            return false;
        const stats_detail::TextValue stamp = rows.text(0);
        const stats_detail::TextValue app = rows.text(1);
        const stats_detail::TextValue title = rows.text(2);
        if (!stats_detail::plain_stamp(stamp.bytes))
            return false;
        const std::int64_t idle = rows.integer(3);
        const std::int64_t buffered = rows.integer(4);
        if ((idle != 0 && idle != 1) || (buffered != 0 && buffered != 1))
            return false;
        if (stamp.bytes.substr(0, 13) != hour_key) {
            hour_key = stamp.bytes.substr(0, 13);
            hours.insert(hour_key);
        }
        if (stamp.bytes.substr(0, 10) != day) {
            day = stamp.bytes.substr(0, 10);
            day_odd = odd_day(day);
            day_groups.clear();
        }
        const int title_null = title.null ? 1 : 0;
        key.assign(1, static_cast<char>(title_null | idle << 1));
        const auto app_bytes = static_cast<std::uint32_t>(app.bytes.size());
        key.append(reinterpret_cast<const char *>(&app_bytes), sizeof app_bytes);
        key.append(app.bytes);
        key.append(title.bytes);
        const auto [found, added] = day_groups.try_emplace(key, groups.size());
        if (added)
            groups.push_back(
                { day, std::string(app.bytes), std::string(title.bytes), title_null, static_cast<int>(idle), {} });
        std::int64_t *sums = groups[found->second].sums;
        const std::int64_t seconds = rows.integer(5);
        const std::int64_t unbuffered = buffered == 0 ? 1 : 0;
        const std::int64_t short_row = seconds < 3600 ? 1 : 0;
        const std::int64_t shares[7]
            = { seconds, 1, unbuffered * seconds, unbuffered, short_row * seconds, short_row, day_odd ? 1 : 0 };
        for (int i = 0; i < 7; ++i) {
            if (__builtin_add_overflow(sums[i], shares[i], &sums[i]))
                return false;
        }
        const int hour = (stamp.bytes[11] - '0') * 10 + (stamp.bytes[12] - '0');
        if (__builtin_add_overflow(sums[7 + hour], seconds, &sums[7 + hour]))
            return false;
    }

    // In the table's key order (title_null descending), so each page is written once; a day met
    // twice gives equal neighbours, merged here.
    const auto order = [](const Group &g) {
        return std::make_tuple(std::string_view(g.day), std::string_view(g.app_name), -g.title_null,
            std::string_view(g.window_title), g.is_idle);
    };
    std::sort(groups.begin(), groups.end(), [&order](const Group &a, const Group &b) { return order(a) < order(b); });
    size_t kept = 0;
    for (size_t i = 0; i < groups.size(); ++i) {
        if (kept > 0 && order(groups[kept - 1]) == order(groups[i])) {
            for (int k = 0; k < kSums; ++k) {
                if (__builtin_add_overflow(groups[kept - 1].sums[k], groups[i].sums[k], &groups[kept - 1].sums[k]))
                    return false;
            }
            continue;
        }
        if (kept != i)
            groups[kept] = std::move(groups[i]);
        ++kept;
    }
    groups.resize(kept);

    std::string placeholders = "?";
    for (int i = 1; i < 5 + kSums; ++i)
        placeholders += ",?";
    SQLite::Statement insert(conn, "INSERT INTO usage_daily (" + column_list() + ") VALUES (" + placeholders + ")");
    SQLite::Statement hour(conn, "INSERT INTO usage_hour_changes VALUES (?, 0)");
    for (const std::string &key : hours) {
        hour.bind(1, key);
        hour.exec();
        hour.reset();
    }
    for (const Group &group : groups) {
        insert.bind(1, group.day);
        insert.bind(2, group.app_name);
        insert.bind(3, group.window_title);
        insert.bind(4, group.title_null);
        insert.bind(5, group.is_idle);
        for (int i = 0; i < kSums; ++i)
            insert.bind(6 + i, group.sums[i]);
        insert.exec();
        insert.reset();
    }
    return true;
}

} // namespace

void drop_schema(Connection &conn)
{
    for (const char *trigger : kTriggers)
        conn.exec(std::string("DROP TRIGGER IF EXISTS ") + trigger);
    conn.exec("DROP TABLE IF EXISTS usage_daily");
    conn.exec("DROP TABLE IF EXISTS usage_hour_changes");
}

std::int64_t create_and_fill(Connection &conn)
{
    // Keyed by day first: the statistics read a few days at a time.
    std::string table = "CREATE TABLE usage_daily (day TEXT NOT NULL, app_name TEXT NOT NULL, window_title TEXT NOT "
                        "NULL, title_null INTEGER NOT NULL, is_idle INTEGER NOT NULL";
    for (int i = 0; i < kSums; ++i)
        table += ", " + sum_name(i) + " INTEGER NOT NULL";
    conn.exec(table + ", PRIMARY KEY (day, app_name, title_null DESC, window_title, is_idle)) WITHOUT ROWID");
    // Every hour that holds rows starts at 0 changes. The build leaves its own number beside them,
    // so what a reader kept from an earlier build is never taken for this one's.
    conn.exec("CREATE TABLE usage_hour_changes (hour TEXT PRIMARY KEY, changes INTEGER NOT NULL) WITHOUT ROWID");
    {
        SQLite::Statement build(conn, "INSERT INTO usage_hour_changes VALUES (?, ?)");
        build.bind(1, kBuildKey);
        build.bind(2, static_cast<std::int64_t>(QRandomGenerator::system()->generate64() >> 1));
        build.exec();
    }
    if (!fill_in_memory(conn)) {
        // SQLite's own arithmetic for rows of any other kind; a sum past 64 bits fails the build.
        std::string sums;
        for (const std::string &share : row_shares(""))
            sums += ",SUM(" + share + ")";
        conn.exec("INSERT INTO usage_daily (" + column_list() + ") SELECT k1,k2,k3,k4,k5" + sums
            + " FROM (SELECT ifnull(substr(timestamp,1,10),'')AS k1,app_name AS k2,ifnull(window_title,'')AS k3,"
              "window_title IS NULL AS k4,ifnull(is_idle,'')AS k5,duration AS d,(is_buffered IS 0)AS u,"
              "(duration<3600)AS s,"
            + odd_stamp("") + "AS o,substr(timestamp,12,2)AS h FROM app_usage) GROUP BY 1,2,3,4,5");
        conn.exec("INSERT OR IGNORE INTO usage_hour_changes SELECT DISTINCT ifnull(substr(timestamp,1,13),''), 0 "
                  "FROM app_usage");
    }
    // Built once the rows are in, in one sort. It serves the readers by application (known apps,
    // focus score) without touching the table.
    conn.exec("CREATE INDEX idx_usage_daily_app ON usage_daily "
              "(app_name, title_null DESC, window_title, is_idle, duration, short_duration, short_count)");
    conn.exec("CREATE TRIGGER usage_daily_insert AFTER INSERT ON app_usage BEGIN " + add_row("NEW.")
        + count_change("NEW.") + " END");
    conn.exec("CREATE TRIGGER usage_daily_delete AFTER DELETE ON app_usage BEGIN " + remove_row("OLD.")
        + count_change("OLD.") + " END");
    conn.exec("CREATE TRIGGER usage_daily_update AFTER UPDATE OF timestamp,app_name,window_title,duration,is_idle,"
              "is_buffered ON app_usage BEGIN "
        + remove_row("OLD.") + add_row("NEW.") + count_change("OLD.") + count_change("NEW.") + " END");
    SQLite::Statement days(conn, "SELECT COUNT(DISTINCT day) FROM usage_daily");
    days.executeStep();
    return days.getColumn(0).getInt64();
}

bool schema_present(Connection &conn)
{
    SQLite::Statement query(conn,
        "SELECT COUNT(*) FROM sqlite_master WHERE (type = 'table' AND name IN ('usage_daily', 'usage_hour_changes')) "
        "OR (type = 'index' AND name = 'idx_usage_daily_app') "
        "OR (type = 'trigger' AND tbl_name = 'app_usage' AND name IN (?, ?, ?))");
    for (int i = 0; i < 3; ++i)
        query.bind(i + 1, kTriggers[i]);
    query.executeStep();
    return query.getColumn(0).getInt64() == 6;
}

std::int64_t whole_sum(const SQLite::Column &column)
{
    if (column.isNull())
        return 0;
    if (!column.isInteger())
        throw RowsDecide("a daily total is not a whole number");
    return column.getInt64();
}

std::string seconds_column(bool include_buffered)
{
    return include_buffered ? "duration" : "unbuffered_duration";
}

std::string groups_with_rows(bool include_buffered)
{
    return include_buffered ? std::string() : std::string(" AND unbuffered_count > 0");
}

} // namespace totals_detail

using namespace totals_detail;

bool Database::_ensure_daily_totals() const
{
    const settings::SettingKey &version = settings::usage_daily_version;
    try {
        // A connection of its own: no other thread uses it, so SQLite skips its locking, and a
        // larger page cache holds the whole build.
        Connection conn(db_path.toStdString(), SQLite::OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, 30000);
        conn.exec("PRAGMA cache_size = -65536");
        const auto current = [&conn, &version] {
            SQLite::Statement stored(conn, "SELECT value FROM settings WHERE key = ?");
            stored.bind(1, version.name);
            return stored.executeStep() && db_detail::column_text(stored.getColumn(0)) == QLatin1String(kVersion)
                && schema_present(conn);
        };
        if (current())
            return true;
        const auto started = clock_.monotonic();
        std::int64_t days = 0;
        {
            // Checked again under the write lock, so two starts never build twice.
            SQLite::Transaction transaction(conn, SQLite::TransactionBehavior::IMMEDIATE);
            if (current())
                return true;
            drop_schema(conn);
            days = create_and_fill(conn);
            SQLite::Statement mark(conn,
                "INSERT INTO settings (key, value) VALUES (?, ?) "
                "ON CONFLICT(key) DO UPDATE SET value = excluded.value");
            mark.bind(1, version.name);
            mark.bind(2, kVersion);
            mark.exec();
            transaction.commit();
        }
        if (days > 0) {
            const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(clock_.monotonic() - started);
            diag_line(QStringLiteral("Built daily usage totals for %1 days in %2 ms")
                          .arg(QString::number(days), QString::number(ms.count())));
        }
        return true;
    } catch (const std::exception &e) {
        diag_line(QStringLiteral("Failed to build daily usage totals: ") + QString::fromUtf8(e.what()));
        note_failure(e);
        return false;
    }
}

bool Database::_daily_totals_kept(Connection &conn) const
{
    if (!daily_totals_)
        return false;
    try {
        return schema_present(conn);
    } catch (const std::exception &) {
        return false; // the rows decide, and report what fails
    }
}

} // namespace norvellix
