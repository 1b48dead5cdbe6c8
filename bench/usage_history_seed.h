#pragma once

// The usage history the benchmarks time their reads on: kRows usage rows over the kDays days up to
// `today`, 06:00 to 18:00 each day, about a tenth idle and a fifth buffered, plus two completed
// focus sessions a day. The same seed gives the same rows every run.

#include "support/db_fixture.h"

#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>

#include <QDate>
#include <QString>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace norvellix::bench {

inline constexpr int kDays = 30;
inline constexpr int kRows = 150'000;

// Stored names as the monitor writes them (display names), plus a few raw process names of
// older rows, so merging has work to do.
inline const std::vector<std::string> kApps { "Google Chrome", "chrome", "Mozilla Firefox", "Microsoft Edge", "VS Code",
    "code", "Slack", "Microsoft Teams", "Microsoft Outlook", "Microsoft Word", "Microsoft Excel",
    "Microsoft PowerPoint", "Discord", "WhatsApp", "Telegram", "Spotify", "VLC Media Player", "Steam", "Netflix",
    "Terminal", "PowerShell", "Python", "Git", "Docker", "PyCharm", "Visual Studio", "Sublime Text", "Notepad++",
    "Figma", "OBS Studio", "Explorer", "Nautilus", "Thunderbird", "Gimp", "Inkscape", "Libreoffice", "Zoom",
    "Calculator", "Settings", "Unknown" };

inline void seed_usage_history(const test::DbFixture &f, const QDate &today)
{
    std::mt19937 random(20250630);
    std::uniform_int_distribution<int> app_pick(0, static_cast<int>(kApps.size()) - 1);
    std::uniform_int_distribution<int> title_pick(0, 4);
    std::uniform_int_distribution<int> duration_pick(1, 600);
    std::uniform_int_distribution<int> percent(0, 99);

    Connection conn = f.connect();
    SQLite::Transaction transaction(conn);
    SQLite::Statement insert(conn,
        "INSERT INTO app_usage (timestamp, app_name, window_title, duration, is_idle, "
        "is_buffered) VALUES (?, ?, ?, ?, ?, ?)");
    const int per_day = kRows / kDays;
    const int span = 12 * 3600; // 06:00 to 18:00
    for (int day = 0; day < kDays; ++day) {
        const std::string date = today.addDays(day - (kDays - 1)).toString(QStringLiteral("yyyy-MM-dd")).toStdString();
        for (int i = 0; i < per_day; ++i) {
            const long long offset_us = static_cast<long long>(i) * span * 1'000'000LL / per_day;
            const long long second = 6 * 3600 + offset_us / 1'000'000;
            char stamp[40];
            std::snprintf(stamp, sizeof stamp, "%s %02lld:%02lld:%02lld.%06lld", date.c_str(), second / 3600,
                second / 60 % 60, second % 60, offset_us % 1'000'000);
            const bool idle = percent(random) < 10;
            const std::string app = idle ? "Idle" : kApps[static_cast<size_t>(app_pick(random))];
            const std::string title = idle ? "System Idle" : app + " - document " + std::to_string(title_pick(random));
            insert.bind(1, stamp);
            insert.bind(2, app);
            insert.bind(3, title);
            insert.bind(4, duration_pick(random));
            insert.bind(5, idle ? 1 : 0);
            insert.bind(6, percent(random) < 20 ? 1 : 0);
            insert.exec();
            insert.reset();
        }
    }
    SQLite::Statement focus(conn,
        "INSERT INTO focus_sessions (start_time, end_time, duration, apps_blocked, "
        "completed, session_goal, session_notes, reflection, session_mode) "
        "VALUES (?, ?, 1500, 'Discord, Steam', 1, 'Report', '', '', 'Deep Work')");
    for (int day = 0; day < kDays; ++day) {
        for (const char *time : { " 09:00:00", " 14:00:00" }) {
            const QString start
                = today.addDays(day - (kDays - 1)).toString(QStringLiteral("yyyy-MM-dd")) + QString::fromLatin1(time);
            focus.bind(1, start.toStdString());
            focus.bind(2, start.toStdString());
            focus.exec();
            focus.reset();
        }
    }
    transaction.commit();
}

} // namespace norvellix::bench
