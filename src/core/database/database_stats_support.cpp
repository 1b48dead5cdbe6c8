#include "core/database/database_stats_support.h"

#include "core/database/database_detail.h"
#include "core/database/database_totals.h"

#include <SQLiteCpp/Exception.h>

#include <QDate>
#include <QDateTime>
#include <QRegularExpression>
#include <QTime>

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>

namespace norvellix::stats_detail {

namespace {

std::string unbuffered_condition(bool include_buffered)
{
    return include_buffered ? std::string() : std::string(" AND is_buffered = 0");
}

constexpr std::int64_t kMicrosPerSecond = 1'000'000;
constexpr std::int64_t kMicrosPerDay = 86'400 * kMicrosPerSecond;

std::int64_t days_from_civil(int year, int month, int day)
{
    const std::chrono::year_month_day ymd { std::chrono::year(year), std::chrono::month(static_cast<unsigned>(month)),
        std::chrono::day(static_cast<unsigned>(day)) };
    return std::chrono::sys_days(ymd).time_since_epoch().count();
}

} // namespace

// Adds `seconds` to the entry of `name`, appending a new one at the end for a name not seen yet.
void add_to_named(
    std::vector<TopAppEntry> &entries, QHash<QString, size_t> &position, const QString &name, std::int64_t seconds)
{
    const auto found = position.constFind(name);
    if (found == position.cend()) {
        position.insert(name, entries.size());
        entries.push_back({ name, seconds });
    } else {
        entries[*found].total_duration += seconds;
    }
}

QString window_start(const Clock &clock, int days)
{
    const std::tm now = clock.local_now();
    const QDate today(now.tm_year + 1900, now.tm_mon + 1, now.tm_mday);
    // No day at all is an empty window: it starts tomorrow.
    const QDate first = today.addDays(days < 1 ? 1 : -(days - 1));
    return first.toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(" 00:00:00");
}

DayRange day_range(const QString &day)
{
    const QDate date = QDate::fromString(day, QStringLiteral("yyyy-MM-dd"));
    if (!date.isValid() || date.toString(QStringLiteral("yyyy-MM-dd")) != day)
        return { day.toStdString(), day.toStdString() }; // empty: nothing is >= x and < x
    return { day.toStdString(), date.addDays(1).toString(QStringLiteral("yyyy-MM-dd")).toStdString() };
}

std::string today_usage_sql(bool include_buffered)
{
    return std::string("SELECT COALESCE(SUM(CASE WHEN is_idle = 0 THEN duration ELSE 0 END), 0), "
                       "COALESCE(SUM(CASE WHEN is_idle = 1 THEN duration ELSE 0 END), 0), "
                       "COUNT(DISTINCT CASE WHEN is_idle = 0 THEN app_name END) FROM app_usage WHERE ")
        + kDayFilter + unbuffered_condition(include_buffered);
}

std::string day_active_total_sql(bool include_buffered)
{
    return std::string("SELECT SUM(duration) FROM app_usage WHERE ") + kDayFilter + " AND is_idle = 0"
        + unbuffered_condition(include_buffered);
}

std::string top_app_groups_sql()
{
    return std::string("SELECT app_name, window_title, SUM(duration) AS total FROM app_usage WHERE ") + kDayFilter
        + " AND is_idle = 0 AND app_name NOT IN ('Idle', 'Unknown') "
          "GROUP BY app_name, window_title ORDER BY total DESC, app_name, window_title";
}

std::string day_active_rows_sql()
{
    return std::string("SELECT app_name, window_title, duration FROM app_usage WHERE ") + kDayFilter
        + " AND is_idle = 0";
}

std::string productive_hour_rows_sql()
{
    return std::string("SELECT strftime('%H', timestamp), app_name, window_title, duration FROM app_usage WHERE ")
        + kDayFilter + " AND is_idle = 0 AND is_buffered = 0";
}

std::string category_groups_sql(bool include_buffered)
{
    return std::string("SELECT app_name, window_title, SUM(duration) FROM app_usage WHERE ") + kDayFilter
        + " AND is_idle = 0" + unbuffered_condition(include_buffered) + " GROUP BY app_name, window_title";
}

std::string productivity_trend_day_sql(bool include_buffered)
{
    return std::string("SELECT SUM(duration) FROM app_usage WHERE ") + kDayFilter
        + " AND is_idle = 0 AND app_name IN (?, ?, ?, ?, ?, ?, ?, ?)" + unbuffered_condition(include_buffered);
}

std::string today_usage_totals_sql(bool include_buffered)
{
    using namespace totals_detail;
    const std::string seconds = seconds_column(include_buffered);
    return "SELECT SUM(CASE WHEN is_idle = 0 THEN " + seconds + " ELSE 0 END), SUM(CASE WHEN is_idle = 1 THEN "
        + seconds + " ELSE 0 END), COUNT(DISTINCT CASE WHEN is_idle = 0 THEN app_name END) FROM usage_daily WHERE "
        + kTotalsDayFilter + groups_with_rows(include_buffered);
}

std::string day_active_total_totals_sql(bool include_buffered)
{
    using namespace totals_detail;
    return "SELECT SUM(" + seconds_column(include_buffered) + ") FROM usage_daily WHERE " + kTotalsDayFilter
        + " AND is_idle = 0" + groups_with_rows(include_buffered);
}

std::string top_app_groups_totals_sql()
{
    using namespace totals_detail;
    return std::string("SELECT app_name, ") + kTitle + ", SUM(duration) AS total FROM usage_daily WHERE "
        + kTotalsDayFilter + " AND is_idle = 0 AND app_name NOT IN ('Idle', 'Unknown') "
        + "GROUP BY app_name, title_null, window_title ORDER BY total DESC, " + kPairOrder;
}

std::string day_active_groups_totals_sql()
{
    using namespace totals_detail;
    return std::string("SELECT app_name, ") + kTitle + ", SUM(duration) FROM usage_daily WHERE " + kTotalsDayFilter
        + " AND is_idle = 0 GROUP BY app_name, title_null, window_title";
}

std::string category_groups_totals_sql(bool include_buffered)
{
    using namespace totals_detail;
    return std::string("SELECT app_name, ") + kTitle + ", SUM(" + seconds_column(include_buffered)
        + ") FROM usage_daily WHERE " + kTotalsDayFilter + " AND is_idle = 0" + groups_with_rows(include_buffered)
        + " GROUP BY app_name, title_null, window_title";
}

std::int64_t naive_micros(const std::tm &fields, int microseconds)
{
    const std::int64_t days = days_from_civil(fields.tm_year + 1900, fields.tm_mon + 1, fields.tm_mday);
    const std::int64_t seconds = fields.tm_hour * 3600LL + fields.tm_min * 60LL + fields.tm_sec;
    return days * kMicrosPerDay + seconds * kMicrosPerSecond + microseconds;
}

std::int64_t naive_now_micros(const Clock &clock)
{
    const WallTime now = clock.now();
    const auto whole = std::chrono::floor<std::chrono::seconds>(now);
    return naive_micros(local_tm(now), static_cast<int>((now - whole).count()));
}

QString format_naive(std::int64_t micros, const char *format)
{
    const std::int64_t days = floor_div(micros, kMicrosPerDay);
    const std::int64_t in_day = micros - days * kMicrosPerDay;
    const std::chrono::year_month_day ymd { std::chrono::sys_days(std::chrono::days(days)) };
    std::tm fields {};
    fields.tm_year = int(ymd.year()) - 1900;
    fields.tm_mon = static_cast<int>(unsigned(ymd.month())) - 1;
    fields.tm_mday = static_cast<int>(unsigned(ymd.day()));
    const std::int64_t seconds = in_day / kMicrosPerSecond;
    fields.tm_hour = static_cast<int>(seconds / 3600);
    fields.tm_min = static_cast<int>(seconds / 60 % 60);
    fields.tm_sec = static_cast<int>(seconds % 60);
    return format_tm(fields, format, static_cast<int>(in_day % kMicrosPerSecond));
}

std::optional<NaiveDateTime> parse_iso_local(const QString &text)
{
    static const QRegularExpression pattern(
        QStringLiteral("^(\\d{4})-(\\d{2})-(\\d{2})(?:T(\\d{2})(?::(\\d{2})(?::(\\d{2})(?:\\.(\\d{1,6}))?)?)?)?$"));
    const QRegularExpressionMatch match = pattern.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    const QDate date(match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).toInt());
    const int hour = match.captured(4).toInt();
    const int minute = match.captured(5).toInt();
    const int second = match.captured(6).toInt();
    if (!date.isValid() || !QTime::isValid(hour, minute, second))
        return std::nullopt;
    const QString fraction = match.captured(7);
    const int micros = fraction.isEmpty() ? 0 : fraction.leftJustified(6, QLatin1Char('0')).toInt();
    std::tm fields {};
    fields.tm_year = date.year() - 1900;
    fields.tm_mon = date.month() - 1;
    fields.tm_mday = date.day();
    fields.tm_hour = hour;
    fields.tm_min = minute;
    fields.tm_sec = second;
    return NaiveDateTime { naive_micros(fields, micros), hour };
}

QString text_or_empty(const SQLite::Column &column)
{
    const QString text = db_detail::column_text(column);
    return text.isNull() ? QString(QLatin1String("")) : text;
}

bool is_productive_category(const QString &category)
{
    return category == QLatin1String(AppIdentity::CATEGORY_PRODUCTIVE)
        || category == QLatin1String(AppIdentity::CATEGORY_DEVELOPMENT);
}

namespace {

TextValue text_value(const SQLite::Column &column)
{
    if (column.isNull())
        return {};
    return { std::string_view(static_cast<const char *>(column.getBlob()), static_cast<size_t>(column.getBytes())),
        false };
}

QString qstring(const TextValue &value)
{
    if (value.null)
        return QString();
    const QString text = QString::fromUtf8(value.bytes.data(), static_cast<qsizetype>(value.bytes.size()));
    return text.isNull() ? QString(QLatin1String("")) : text; // SQLite's empty text is not null
}

} // namespace

FastRows::FastRows(Connection &conn, const std::string &sql)
    : db_(conn.getHandle())
{
    if (sqlite3_prepare_v2(db_, sql.c_str(), static_cast<int>(sql.size()), &statement_, nullptr) != SQLITE_OK)
        throw SQLite::Exception(db_, sqlite3_errcode(db_));
}

FastRows::~FastRows()
{
    sqlite3_finalize(statement_);
}

void FastRows::bind(int index, const std::string &text)
{
    if (sqlite3_bind_text(statement_, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT) != SQLITE_OK)
        throw SQLite::Exception(db_, sqlite3_errcode(db_));
}

void FastRows::reset()
{
    sqlite3_reset(statement_);
    sqlite3_clear_bindings(statement_);
}

bool FastRows::next()
{
    const int step = sqlite3_step(statement_);
    if (step == SQLITE_ROW)
        return true;
    if (step == SQLITE_DONE)
        return false;
    throw SQLite::Exception(db_, step);
}

TextValue FastRows::text(int column) const
{
    const auto *data = reinterpret_cast<const char *>(sqlite3_column_text(statement_, column));
    if (!data)
        return {};
    return { std::string_view(data, static_cast<size_t>(sqlite3_column_bytes(statement_, column))), false };
}

std::int64_t FastRows::integer(int column) const
{
    return sqlite3_column_int64(statement_, column);
}

bool FastRows::is_text(int column) const
{
    return sqlite3_column_type(statement_, column) == SQLITE_TEXT;
}

bool FastRows::is_integer(int column) const
{
    return sqlite3_column_type(statement_, column) == SQLITE_INTEGER;
}

bool FastRows::is_null(int column) const
{
    return sqlite3_column_type(statement_, column) == SQLITE_NULL;
}

bool plain_stamp(std::string_view s)
{
    const auto digits = [&s](size_t from, size_t count) {
        for (size_t i = from; i < from + count; ++i) {
            if (s[i] < '0' || s[i] > '9')
                return false;
        }
        return true;
    };
    const auto number = [&s](size_t at) { return (s[at] - '0') * 10 + (s[at + 1] - '0'); };
    if (s.size() != 19 && s.size() != 26)
        return false;
    if (!digits(0, 4) || s[4] != '-' || !digits(5, 2) || s[7] != '-' || !digits(8, 2) || s[10] != ' ' || !digits(11, 2)
        || s[13] != ':' || !digits(14, 2) || s[16] != ':' || !digits(17, 2))
        return false;
    if (number(11) > 23 || number(14) > 59 || number(17) > 59)
        return false;
    return s.size() == 19 || (s[19] == '.' && digits(20, 6));
}

const IdentityCache::Entry &IdentityCache::identify(const SQLite::Column &app_name, const SQLite::Column &window_title)
{
    return identify(text_value(app_name), text_value(window_title));
}

const IdentityCache::Entry &IdentityCache::identify(const TextValue &app_name, const TextValue &window_title)
{
    // Length-prefixed name, then a null marker, so no two pairs share a key.
    key_.clear();
    if (app_name.null) {
        key_ += "-:";
    } else {
        key_ += std::to_string(app_name.bytes.size());
        key_ += ':';
        key_.append(app_name.bytes);
    }
    if (window_title.null) {
        key_ += 'N';
    } else {
        key_ += 'T';
        key_.append(window_title.bytes);
    }
    auto found = entries_.find(key_);
    if (found != entries_.end())
        return found->second;
    Entry entry;
    entry.info = AppIdentity::identify(qstring(app_name), qstring(window_title));
    entry.productive = is_productive_category(entry.info.category);
    return entries_.emplace(key_, std::move(entry)).first->second;
}

} // namespace norvellix::stats_detail
