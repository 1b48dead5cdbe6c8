#include "core/database_stats_support.h"

#include "core/database_detail.h"

#include <QDate>
#include <QRegularExpression>
#include <QTime>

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
                       "COUNT(DISTINCT app_name) FROM app_usage WHERE ")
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
          "GROUP BY app_name, window_title ORDER BY total DESC";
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

const IdentityCache::Entry &IdentityCache::identify(const SQLite::Column &app_name, const SQLite::Column &window_title)
{
    // Length-prefixed name, then a null marker, so no two pairs share a key.
    key_.clear();
    if (app_name.isNull()) {
        key_ += "-:";
    } else {
        const char *name = static_cast<const char *>(app_name.getBlob());
        const int bytes = app_name.getBytes();
        key_ += std::to_string(bytes);
        key_ += ':';
        if (bytes > 0)
            key_.append(name, static_cast<size_t>(bytes));
    }
    if (window_title.isNull()) {
        key_ += 'N';
    } else {
        key_ += 'T';
        const char *title = static_cast<const char *>(window_title.getBlob());
        const int bytes = window_title.getBytes();
        if (bytes > 0)
            key_.append(title, static_cast<size_t>(bytes));
    }
    auto found = entries_.find(key_);
    if (found != entries_.end())
        return found->second;
    Entry entry;
    entry.info = AppIdentity::identify(db_detail::column_text(app_name), db_detail::column_text(window_title));
    entry.productive = is_productive_category(entry.info.category);
    return entries_.emplace(key_, std::move(entry)).first->second;
}

} // namespace norvellix::stats_detail
