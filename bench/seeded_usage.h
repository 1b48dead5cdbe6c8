#pragma once

// Seeding and timing shared by the benchmarks: a usage database of realistic shape, rows in time
// order as the monitor writes them, plus two focus sessions a day.

#include "base/diag.h"
#include "core/database/database.h"
#include "support/db_fixture.h"

#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>

#include <QDate>
#include <QString>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <random>
#include <string>
#include <vector>

namespace norvellix::bench {

// One seeded size: `rows` usage rows spread evenly over `days` days ending today.
struct SeedSize {
    const char *name;
    int days;
    int rows;
};
inline constexpr SeedSize kSmall { "150,000 rows over 30 days", 30, 150'000 };
inline constexpr SeedSize kLarge { "1,500,000 rows over 300 days", 300, 1'500'000 };

inline const QDate kToday(2025, 6, 30);
inline const QString kNow = QStringLiteral("2025-06-30 18:00:00");

// Stored names as the monitor writes them (display names), plus a few raw process names of
// older rows, so merging has work to do.
inline const std::vector<std::string> kApps { "Google Chrome", "chrome", "Mozilla Firefox", "Microsoft Edge", "VS Code",
    "code", "Slack", "Microsoft Teams", "Microsoft Outlook", "Microsoft Word", "Microsoft Excel",
    "Microsoft PowerPoint", "Discord", "WhatsApp", "Telegram", "Spotify", "VLC Media Player", "Steam", "Netflix",
    "Terminal", "PowerShell", "Python", "Git", "Docker", "PyCharm", "Visual Studio", "Sublime Text", "Notepad++",
    "Figma", "OBS Studio", "Explorer", "Nautilus", "Thunderbird", "Gimp", "Inkscape", "Libreoffice", "Zoom",
    "Calculator", "Settings", "Unknown" };

// Nobody needs the readers' closing lines during the runs.
class QuietDiag final : public DiagReceiver {
public:
    QuietDiag() { previous_ = exchange_diag_receiver(this); }
    ~QuietDiag() override { exchange_diag_receiver(previous_); }
    void line(const QString &) override { }

private:
    DiagReceiver *previous_ = nullptr;
};

// Fills app_usage and focus_sessions of the fixture's file: per day the same number of rows
// between 06:00 and 18:00, 10% idle, 20% buffered, five titles per application.
inline void seed(const test::DbFixture &f, const SeedSize &size, const QDate &today = kToday)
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
    const int per_day = size.rows / size.days;
    const int span = 12 * 3600; // 06:00 to 18:00
    for (int day = 0; day < size.days; ++day) {
        const std::string date
            = today.addDays(day - (size.days - 1)).toString(QStringLiteral("yyyy-MM-dd")).toStdString();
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
    for (int day = 0; day < size.days; ++day) {
        for (const char *time : { " 09:00:00", " 14:00:00" }) {
            const QString start = today.addDays(day - (size.days - 1)).toString(QStringLiteral("yyyy-MM-dd"))
                + QString::fromLatin1(time);
            focus.bind(1, start.toStdString());
            focus.bind(2, start.toStdString());
            focus.exec();
            focus.reset();
        }
    }
    transaction.commit();
}

// Removes the daily totals, their triggers and their version, leaving the file as the program
// wrote it before it kept totals.
inline void drop_daily_totals(const test::DbFixture &f)
{
    Connection conn = f.connect();
    for (const char *sql : { "DROP TRIGGER IF EXISTS usage_daily_insert", "DROP TRIGGER IF EXISTS usage_daily_delete",
             "DROP TRIGGER IF EXISTS usage_daily_update", "DROP TABLE IF EXISTS usage_daily",
             "DELETE FROM settings WHERE key = 'usage_daily_version'" })
        conn.exec(sql);
}

inline double percentile(std::vector<double> values, double p)
{
    std::sort(values.begin(), values.end());
    const double rank = p * static_cast<double>(values.size() - 1);
    const size_t low = static_cast<size_t>(rank);
    const size_t high = std::min(low + 1, values.size() - 1);
    return values[low] + (values[high] - values[low]) * (rank - static_cast<double>(low));
}

inline double elapsed_ms(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - since).count();
}

// Wall time and the process's processor time of repeated runs. On a machine shared with other
// work the wall time also holds the waits for a processor; the processor time does not.
struct Timings {
    std::vector<double> wall;
    std::vector<double> cpu;

    template <typename Work> void run(Work &&work)
    {
        const std::clock_t cpu_start = std::clock();
        const auto start = std::chrono::steady_clock::now();
        work();
        wall.push_back(elapsed_ms(start));
        cpu.push_back(1000.0 * static_cast<double>(std::clock() - cpu_start) / CLOCKS_PER_SEC);
    }
    double median() const { return percentile(wall, 0.5); }
    double p95() const { return percentile(wall, 0.95); }
    double cpu_median() const { return percentile(cpu, 0.5); }
};

// A fixture of `size` whose totals are built by the start-up, as on the first start after an
// update. Returns the time of that start-up.
inline Timings seed_and_start(test::DbFixture &f, const SeedSize &size)
{
    f.open();
    f.close();
    drop_daily_totals(f);
    seed(f, size);
    Timings startup;
    startup.run([&f] { f.open(); });
    return startup;
}

} // namespace norvellix::bench
