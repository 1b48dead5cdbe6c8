#pragma once

#include "assistant/analysis/data_analyzer.h"
#include "base/clock.h"
#include "config.h"
#include "support/fake_assistant_store.h"
#include "support/fake_shell.h"
#include "support/scoped_config.h"
#include "support/temp_data_dir.h"

#include <QString>
#include <QStringList>

#include <atomic>
#include <memory>
#include <vector>

namespace norvellix::test {

// A clock whose every reading is one second after the previous one, so a test can tell which
// reading a stamp came from.
class SteppingClock final : public Clock {
public:
    explicit SteppingClock(const QString &local_text) { parse_local(local_text, &start_); }

    WallTime now() const override { return start_ + std::chrono::seconds(readings_++); }
    MonoTime monotonic() const override { return MonoTime(); }
    void sleep_for(double) override { }
    void wake() override { }
    int readings() const { return readings_; }

private:
    WallTime start_;
    mutable std::atomic<int> readings_ { 0 };
};

// A scripted store and monitor behind one analyser, with a private data directory and
// configuration, in UTC.
struct AnalysisRig {
    TempDataDir dir;
    ScopedTimeZone zone { QStringLiteral("UTC0") };
    Config config { true, QString(), dir.path() + QStringLiteral("/app") };
    ScopedConfig scoped_config { config };
    TestClock clock { QStringLiteral("2025-06-03 14:05:09") };
    FakeAssistantStore store;
    FakeActivityMonitor monitor { clock, std::make_shared<ShellLog>() };
    WellbeingAnalyzer analyzer { &store, &monitor, &clock };

    // The monitor reports "running" on `app` (none when null) with these seconds.
    void run_on(const QString &app, std::int64_t session, std::int64_t buffered = 0, bool idle = false)
    {
        MonitorStatus status;
        status.status = QStringLiteral("running");
        if (!app.isNull())
            status.current_app = app;
        status.current_session_seconds = session;
        status.buffered_active_seconds = buffered;
        status.is_idle = idle;
        monitor.scripted_status = status;
    }
};

// "Kate:900,Firefox:700" as entries; "" gives none.
inline std::vector<TopAppEntry> stored_apps(const QString &text)
{
    std::vector<TopAppEntry> entries;
    for (const QString &item : text.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const qsizetype colon = item.lastIndexOf(QLatin1Char(':'));
        entries.push_back({ item.left(colon), item.mid(colon + 1).toLongLong() });
    }
    return entries;
}

// Entries in the same form, for comparison.
inline QString apps_text(const std::vector<AppSeconds> &apps)
{
    QStringList items;
    for (const AppSeconds &app : apps)
        items.append(app.app_name + QLatin1Char(':') + QString::number(app.seconds));
    return items.join(QLatin1Char(','));
}

} // namespace norvellix::test
