#pragma once

#include "base/clock.h"
#include "config.h"
#include "core/monitor.h"
#include "platform/fake/fake_platform.h"
#include "support/diag_capture.h"
#include "support/fake_monitor_store.h"
#include "support/scoped_config.h"
#include "support/temp_data_dir.h"

#include <QString>

#include <chrono>
#include <memory>

namespace norvellix::test {

inline std::chrono::microseconds micros(double seconds)
{
    return std::chrono::microseconds(static_cast<long long>(seconds * 1'000'000.0 + 0.5));
}

inline WallTime local_time(const QString &text)
{
    WallTime t;
    parse_local(text, &t);
    return t;
}

using Call = FakeMonitorStore::Call;
using Outcome = FakeMonitorStore::Outcome;

// A monitor worker on a scripted desktop, scripted load and a scripted store, in a fixed time
// zone (UTC+2) on a virtual clock. Tests drive it pass by pass; every pass sleeps the poll
// interval of virtual time.
struct MonitorRig {
    explicit MonitorRig(const QString &now = QStringLiteral("2025-06-03 10:00:00"),
        const MonitorSettings &settings = MonitorSettings {})
        : clock(now)
    {
        store = std::make_shared<FakeMonitorStore>(&clock);
        worker = std::make_unique<MonitorWorker>(make_fake_platform(desktop, load), store, clock, settings);
    }

    // Starts the loop's bookkeeping as the thread would, then runs `count` passes.
    void begin(int count = 0)
    {
        worker->begin_run();
        passes(count);
    }
    void passes(int count)
    {
        for (int i = 0; i < count; ++i)
            worker->run_one_pass();
    }
    // A session of `process` opened by one pass, at the current time.
    void open_session(const QString &process, std::int64_t pid = 100)
    {
        desktop->show_window(pid, process);
        worker->run_one_pass();
    }
    // Moves the clock to `seconds` after the open session's start.
    void elapse_since_switch(double seconds) { clock.set_wall(*worker->last_switch_time() + micros(seconds)); }
    void elapse_since_idle_start(double seconds) { clock.set_wall(*worker->idle_start_time() + micros(seconds)); }
    void go_idle() { desktop->set_idle_ms(static_cast<std::int64_t>(config.IDLE_THRESHOLD.load()) * 1000); }
    void go_active() { desktop->set_idle_ms(0); }

    ScopedTimeZone zone { QStringLiteral("XST-2") };
    TempDataDir dir;
    Config config { true, QString(), dir.path() + QStringLiteral("/app") };
    ScopedConfig registered { config };
    TestClock clock;
    std::shared_ptr<FakeDesktop> desktop = std::make_shared<FakeDesktop>();
    std::shared_ptr<FakeSystemLoad> load = std::make_shared<FakeSystemLoad>();
    std::shared_ptr<FakeMonitorStore> store;
    std::unique_ptr<MonitorWorker> worker;
};

} // namespace norvellix::test
