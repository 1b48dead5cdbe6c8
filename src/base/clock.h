#pragma once

#include <QString>

#include <chrono>
#include <condition_variable>
#include <ctime>
#include <functional>
#include <mutex>

namespace norvellix {

using WallTime = std::chrono::time_point<std::chrono::system_clock, std::chrono::microseconds>;
using MonoTime = std::chrono::steady_clock::time_point;

// Formats shared by every stored stamp.
inline constexpr const char *kDateFormat = "%Y-%m-%d";
inline constexpr const char *kDateTimeFormat = "%Y-%m-%d %H:%M:%S";
inline constexpr const char *kStampFormat = "%Y-%m-%d %H:%M:%S.%f";

// Local broken-down time (honours TZ) of a wall time.
std::tm local_tm(WallTime t);
// strftime-like formatting of a wall time in local time; "%f" gives the six microsecond digits.
QString format_local(WallTime t, const char *format);
// Formats broken-down fields as they are, without any zone conversion.
QString format_tm(const std::tm &fields, const char *format, int microseconds = 0);
// Parses "YYYY-MM-DD", "YYYY-MM-DD HH:MM:SS" or "YYYY-MM-DD HH:MM:SS.ffffff" as local time.
// Returns false on anything else.
bool parse_local(const QString &text, WallTime *out);
// The same texts read as UTC.
bool parse_utc(const QString &text, WallTime *out);

// One source of time for the whole program, so tests can move it.
class Clock {
public:
    virtual ~Clock() = default;

    virtual WallTime now() const = 0;
    virtual MonoTime monotonic() const = 0;
    // Sleeps up to `seconds`; returns early when wake() is called. wake() ends every sleep under
    // way; one that arrives while nobody sleeps makes the next sleep return at once.
    virtual void sleep_for(double seconds) = 0;
    virtual void wake() = 0;

    std::tm local_now() const { return local_tm(now()); }
    QString date_text() const { return format_local(now(), kDateFormat); }
    QString datetime_text() const { return format_local(now(), kDateTimeFormat); }
    QString stamp_text() const { return format_local(now(), kStampFormat); }
    // Local time in ISO 8601 extended form without zone, "YYYY-MM-DDTHH:MM:SS", with ".ffffff"
    // only when the microseconds are not 0.
    QString iso_stamp_text() const { return iso_stamp_text(now()); }
    static QString iso_stamp_text(WallTime t);
};

class SystemClock final : public Clock {
public:
    WallTime now() const override;
    MonoTime monotonic() const override;
    void sleep_for(double seconds) override;
    void wake() override;
    // Threads inside sleep_for right now.
    int sleepers() const;

private:
    mutable std::mutex mutex_;
    std::condition_variable cv_;
    bool pending_wake_ = false;
    int sleepers_ = 0;
    unsigned long long wake_generation_ = 0;
};

// Virtual time: set from a local text, moved by advance(); sleeping advances it at once.
class TestClock final : public Clock {
public:
    // `local_text` as accepted by parse_local; an unparsable text gives the epoch.
    explicit TestClock(const QString &local_text = QStringLiteral("2025-01-01 12:00:00"));

    WallTime now() const override;
    MonoTime monotonic() const override;
    void sleep_for(double seconds) override;
    void wake() override;

    void set_local(const QString &local_text); // moves wall time only
    void set_wall(WallTime t);                 // moves wall time only (e.g. backwards)
    void advance(double seconds);              // moves wall and monotonic time
    // Called (outside the clock's lock) after every sleep_for with the seconds slept.
    void set_on_sleep(std::function<void(double)> hook);
    int sleep_count() const;
    int wake_count() const;

private:
    mutable std::mutex mutex_;
    WallTime wall_;
    MonoTime mono_;
    std::function<void(double)> on_sleep_;
    int sleeps_ = 0;
    int wakes_ = 0;
};

} // namespace norvellix
