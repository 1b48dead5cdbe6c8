// Stored timestamps through the clock's parsers. A text that parses prints back (with
// microseconds) to a text that parses to the same moment, within the four-digit years.

#include "fuzz_support.h"

#include "base/clock.h"

#include <cstdlib>
#include <ctime>

using namespace norvellix;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    static const bool utc = [] {
        setenv("TZ", "UTC0", 1);
        tzset();
        return true;
    }();
    (void)utc;
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));

    WallTime local;
    if (parse_local(text, &local)) {
        // Fields out of range are carried over ("2025-02-30" is 2 March), so "9999-12-33" lands
        // in the year 10000, which prints with five digits and is no stamp any more; likewise
        // "0000-00-19" lands before the year 0 and prints with a minus sign.
        const QString printed = format_local(local, kStampFormat);
        WallTime again;
        if (printed.size() == 26 && printed.at(0).isDigit()) {
            FUZZ_CHECK(parse_local(printed, &again));
            FUZZ_CHECK(again == local);
        }
        (void)Clock::iso_stamp_text(local);
    }
    WallTime utc_time;
    if (parse_utc(text, &utc_time))
        (void)format_local(utc_time, kDateTimeFormat);
    return 0;
}
