#pragma once

#include "support/db_fixture.h"

#include <QString>

#include <cstdint>
#include <vector>

namespace norvellix::test {

// A fortnight of use and a day of the month before, for the analytics tab, the dashboard and the
// assistant to be held to figures worked out by hand. The clock stands on Friday 2025-06-13 at
// 15:00; build a ScopedTimeZone of "UTC0" before the fixture.
//
// Active seconds by day (productive: VS Code, Slack):
//   May 20 Tue  5400  VS Code 3600, Firefox 1800
//   May 31 Sat  3600  Firefox
//   Jun 01 Sun  5400  Steam
//   Jun 02 Mon  7200  VS Code
//   Jun 03 Tue  5400  VS Code 3600, Firefox 1800
//   Jun 04 Wed     0
//   Jun 05 Thu  2700  Slack
//   Jun 06 Fri   900  Firefox, from 15:01 (a minute after the clock's time of day)
//   Jun 07 Sat  7200  Steam
//   Jun 08 Sun  3600  Steam 3000, Firefox 600
//   Jun 09 Mon 27000  VS Code 18000, Firefox 9000
//   Jun 10 Tue  3600  VS Code
//   Jun 11 Wed  2700  Slack 1500, Firefox 1200
//   Jun 12 Thu   877  VS Code 500, Firefox 377
//   Jun 13 Fri  1446  VS Code 1010, Firefox 436, and 600 idle seconds
inline const QString kFortnightNow = QStringLiteral("2025-06-13 15:00:00");

inline void seed_fortnight(const DbFixture &f)
{
    struct Row {
        const char *stamp;
        const char *app;
        std::int64_t seconds;
        bool idle;
    };
    static const std::vector<Row> rows = {
        { "2025-05-20 10:00:00", "code", 3600, false },
        { "2025-05-20 14:00:00", "firefox", 1800, false },
        { "2025-05-31 11:00:00", "firefox", 3600, false },
        { "2025-06-01 20:00:00", "steam", 5400, false },
        { "2025-06-02 09:00:00", "code", 7200, false },
        { "2025-06-03 09:00:00", "code", 3600, false },
        { "2025-06-03 16:00:00", "firefox", 1800, false },
        { "2025-06-05 10:00:00", "slack", 2700, false },
        { "2025-06-06 15:01:00", "firefox", 900, false },
        { "2025-06-07 14:00:00", "steam", 7200, false },
        { "2025-06-08 13:00:00", "steam", 3000, false },
        { "2025-06-08 18:00:00", "firefox", 600, false },
        { "2025-06-09 09:00:00", "code", 18000, false },
        { "2025-06-09 15:00:00", "firefox", 9000, false },
        { "2025-06-10 10:00:00", "code", 3600, false },
        { "2025-06-11 10:00:00", "slack", 1500, false },
        { "2025-06-11 14:00:00", "firefox", 1200, false },
        { "2025-06-12 10:00:00", "code", 500, false },
        { "2025-06-12 11:00:00", "firefox", 377, false },
        { "2025-06-13 09:00:00", "code", 1010, false },
        { "2025-06-13 10:00:00", "firefox", 436, false },
        { "2025-06-13 12:00:00", "Idle", 600, true },
    };
    for (const Row &row : rows)
        f.insert_usage(QString::fromLatin1(row.stamp) + QStringLiteral(".000000"), QString::fromLatin1(row.app),
            QString(), row.seconds, row.idle);
}

} // namespace norvellix::test
