#include "base/clock.h"

#include <QRegularExpression>

#include <cstdio>

namespace norvellix {

namespace {

std::chrono::microseconds to_micros(double seconds)
{
    return std::chrono::microseconds(static_cast<long long>(seconds * 1'000'000.0 + (seconds >= 0 ? 0.5 : -0.5)));
}

} // namespace

std::tm local_tm(WallTime t)
{
    const auto secs = std::chrono::floor<std::chrono::seconds>(t);
    // Straight from the seconds: to_time_t goes through nanoseconds, which overflow past 2262.
    const std::time_t tt = static_cast<std::time_t>(secs.time_since_epoch().count());
    std::tm fields{};
    localtime_r(&tt, &fields);
    return fields;
}

QString format_tm(const std::tm &fields, const char *format, int microseconds)
{
    std::string out;
    for (const char *p = format; *p; ++p) {
        if (*p != '%' || !p[1]) {
            out.push_back(*p);
            continue;
        }
        ++p;
        char buf[32];
        switch (*p) {
        case 'Y': std::snprintf(buf, sizeof buf, "%04d", fields.tm_year + 1900); break;
        case 'm': std::snprintf(buf, sizeof buf, "%02d", fields.tm_mon + 1); break;
        case 'd': std::snprintf(buf, sizeof buf, "%02d", fields.tm_mday); break;
        case 'H': std::snprintf(buf, sizeof buf, "%02d", fields.tm_hour); break;
        case 'M': std::snprintf(buf, sizeof buf, "%02d", fields.tm_min); break;
        case 'S': std::snprintf(buf, sizeof buf, "%02d", fields.tm_sec); break;
        case 'f': std::snprintf(buf, sizeof buf, "%06d", microseconds); break;
        case '%': std::snprintf(buf, sizeof buf, "%%"); break;
        default: std::snprintf(buf, sizeof buf, "%%%c", *p); break;
        }
        out += buf;
    }
    return QString::fromStdString(out);
}

QString format_local(WallTime t, const char *format)
{
    const auto secs = std::chrono::floor<std::chrono::seconds>(t);
    const int micros = static_cast<int>((t - secs).count());
    return format_tm(local_tm(t), format, micros);
}

QString Clock::iso_stamp_text(WallTime t)
{
    const bool whole_second = t == std::chrono::floor<std::chrono::seconds>(t);
    return format_local(t, whole_second ? "%Y-%m-%dT%H:%M:%S" : "%Y-%m-%dT%H:%M:%S.%f");
}

namespace {

bool parse_stamp(const QString &text, bool utc, WallTime *out)
{
    static const QRegularExpression pattern(QStringLiteral(
        R"(^(\d{4})-(\d{2})-(\d{2})(?: (\d{2}):(\d{2}):(\d{2})(?:\.(\d{1,6}))?)?$)"));
    const auto match = pattern.match(text);
    if (!match.hasMatch())
        return false;
    std::tm fields{};
    fields.tm_year = match.captured(1).toInt() - 1900;
    fields.tm_mon = match.captured(2).toInt() - 1;
    fields.tm_mday = match.captured(3).toInt();
    fields.tm_hour = match.captured(4).toInt();
    fields.tm_min = match.captured(5).toInt();
    fields.tm_sec = match.captured(6).toInt();
    fields.tm_isdst = -1;
    const std::time_t secs = utc ? timegm(&fields) : std::mktime(&fields);
    QString fraction = match.captured(7);
    const int micros = fraction.isEmpty() ? 0 : fraction.leftJustified(6, QLatin1Char('0')).toInt();
    *out = WallTime(std::chrono::seconds(secs)) + std::chrono::microseconds(micros);
    return true;
}

} // namespace

bool parse_local(const QString &text, WallTime *out)
{
    return parse_stamp(text, false, out);
}

bool parse_utc(const QString &text, WallTime *out)
{
    return parse_stamp(text, true, out);
}

WallTime SystemClock::now() const
{
    return std::chrono::time_point_cast<std::chrono::microseconds>(std::chrono::system_clock::now());
}

MonoTime SystemClock::monotonic() const
{
    return std::chrono::steady_clock::now();
}

void SystemClock::sleep_for(double seconds)
{
    std::unique_lock lock(mutex_);
    if (pending_wake_) {
        pending_wake_ = false;
        return;
    }
    if (seconds <= 0)
        return;
    // Every sleeper watches the generation, so one wake() ends all sleeps under way instead of
    // being taken by whichever thread sees it first.
    const unsigned long long generation = wake_generation_;
    ++sleepers_;
    cv_.wait_for(lock, to_micros(seconds), [&] { return wake_generation_ != generation; });
    --sleepers_;
}

void SystemClock::wake()
{
    {
        std::lock_guard lock(mutex_);
        if (sleepers_ == 0)
            pending_wake_ = true;
        else
            ++wake_generation_;
    }
    cv_.notify_all();
}

int SystemClock::sleepers() const
{
    std::lock_guard lock(mutex_);
    return sleepers_;
}

TestClock::TestClock(const QString &local_text)
    : mono_(std::chrono::steady_clock::time_point(std::chrono::hours(1000)))
{
    if (!parse_local(local_text, &wall_))
        wall_ = WallTime();
}

WallTime TestClock::now() const
{
    std::lock_guard lock(mutex_);
    return wall_;
}

MonoTime TestClock::monotonic() const
{
    std::lock_guard lock(mutex_);
    return mono_;
}

void TestClock::sleep_for(double seconds)
{
    std::function<void(double)> hook;
    {
        std::lock_guard lock(mutex_);
        ++sleeps_;
        if (seconds > 0) {
            wall_ += to_micros(seconds);
            mono_ += to_micros(seconds);
        }
        hook = on_sleep_;
    }
    if (hook)
        hook(seconds);
}

void TestClock::wake()
{
    std::lock_guard lock(mutex_);
    ++wakes_;
}

void TestClock::set_local(const QString &local_text)
{
    WallTime parsed;
    if (!parse_local(local_text, &parsed))
        return;
    std::lock_guard lock(mutex_);
    wall_ = parsed;
}

void TestClock::set_wall(WallTime t)
{
    std::lock_guard lock(mutex_);
    wall_ = t;
}

void TestClock::advance(double seconds)
{
    std::lock_guard lock(mutex_);
    wall_ += to_micros(seconds);
    mono_ += to_micros(seconds);
}

void TestClock::set_on_sleep(std::function<void(double)> hook)
{
    std::lock_guard lock(mutex_);
    on_sleep_ = std::move(hook);
}

int TestClock::sleep_count() const
{
    std::lock_guard lock(mutex_);
    return sleeps_;
}

int TestClock::wake_count() const
{
    std::lock_guard lock(mutex_);
    return wakes_;
}

} // namespace norvellix
