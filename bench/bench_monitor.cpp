// The monitor's cost on the real Linux backend under a private Xvfb with one active window:
//  1. CPU time of the calling thread per pass, over 2000 passes on a virtual clock (load samples
//     every 10 passes, heartbeats every 30, as in real time), against the floor: a bare pass of
//     the same X requests made directly over xcb (active window, client PID through X-Resource,
//     title, idle time, pipelined) plus the /proc read of the process name, timed the same way
//     in the same run on the same X server. Five rounds of each, alternating; the medians and
//     their ratio are printed. Goal: at most 3 times the floor, on a quiet and on a busy machine.
//     The virtual clock puts ten seconds between two load samples in a few milliseconds, in which
//     the kernel's task counters of a quiet machine hardly move; a busy machine starts and ends
//     tasks many times a second, so there they have always moved. The busy figure is taken with a
//     child process that keeps starting short-lived ones.
//  2. A monitor-only run on the real clock for 60 s: process CPU time, passes, and resident
//     memory (VmRSS, VmHWM) at 10 s and 60 s. Left out with --passes-only (for profiling).
// Prints figures; asserts nothing.

#include "load_average.h"

#include "base/clock.h"
#include "base/diag.h"
#include "base/numbers.h"
#include "config.h"
#include "core/database/database.h"
#include "core/monitor.h"
#include "core/monitor_store.h"
#include "platform/linux/cpu_time.h"
#include "platform/linux/linux_platform.h"
#include "platform/linux/xcb_reply.h"
#include "support/db_fixture.h"
#include "support/diag_capture.h"
#include "support/temp_data_dir.h"
#include "support/xvfb_server.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTimer>

#include <xcb/res.h>
#include <xcb/screensaver.h>
#include <xcb/xcb.h>

#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string_view>
#include <type_traits>
#include <vector>

using namespace norvellix;
using namespace norvellix::bench;
using namespace norvellix::test;

namespace {

constexpr int kPasses = 2000;
constexpr int kRounds = 5;
constexpr int kRunSeconds = 60;

// Counts the monitor's passes: each pass that is not paused asks for the idle time once.
class CountingIdle final : public IdleTimeSource {
public:
    explicit CountingIdle(std::shared_ptr<IdleTimeSource> inner)
        : inner_(std::move(inner))
    {
    }
    bool available() const override { return inner_->available(); }
    std::int64_t idle_ms() override
    {
        ++calls_;
        return inner_->idle_ms();
    }
    std::int64_t calls() const { return calls_.load(); }

private:
    std::shared_ptr<IdleTimeSource> inner_;
    std::atomic<std::int64_t> calls_ { 0 };
};

QString memory_figures()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return QStringLiteral("memory figures not readable");
    QStringList parts;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:") || line.startsWith("VmHWM:"))
            parts << QString::fromLatin1(line.simplified());
    }
    return parts.join(QStringLiteral(", "));
}

QString ms(double seconds, int decimals)
{
    return fixed_text(seconds * 1000.0, decimals) + QStringLiteral(" ms");
}

// A window of a real client made active, as a window manager would.
bool open_active_window(QProcess &client)
{
    client.start(x_test_client_path(), { QStringLiteral("Bench window") });
    if (!client.waitForStarted() || !client.waitForReadyRead(10000))
        return false;
    client.readLine();
    client.write("activate\n");
    while (!client.canReadLine()) {
        if (!client.waitForReadyRead(10000))
            return false;
    }
    return client.readLine().trimmed() == "ok";
}

// The least a pass can cost: the X requests the monitor makes for one pass, sent directly over
// xcb with every request whose answer does not depend on another sent before any reply is read
// (two round trips), and the process name read from the /proc/PID/exe link.
class BarePass {
public:
    ~BarePass()
    {
        if (c_)
            xcb_disconnect(c_);
    }

    bool open(const QString &display)
    {
        c_ = xcb_connect(display.toLocal8Bit().constData(), nullptr);
        if (xcb_connection_has_error(c_))
            return false;
        root_ = xcb_setup_roots_iterator(xcb_get_setup(c_)).data->root;
        active_ = atom("_NET_ACTIVE_WINDOW");
        net_wm_name_ = atom("_NET_WM_NAME");
        net_wm_pid_ = atom("_NET_WM_PID");
        utf8_string_ = atom("UTF8_STRING");
        const xcb_query_extension_reply_t *res = xcb_get_extension_data(c_, &xcb_res_id);
        const xcb_query_extension_reply_t *saver = xcb_get_extension_data(c_, &xcb_screensaver_id);
        return res && res->present && saver && saver->present;
    }

    // Bytes of process name and title read, so that no part of the pass can be left out.
    std::size_t run()
    {
        const xcb_get_property_cookie_t active_cookie = xcb_get_property(c_, 0, root_, active_, XCB_ATOM_WINDOW, 0, 1);
        const xcb_screensaver_query_info_cookie_t idle_cookie = xcb_screensaver_query_info(c_, root_);
        xcb_window_t window = XCB_WINDOW_NONE;
        if (xcb_get_property_reply_t *active = xcb_get_property_reply(c_, active_cookie, nullptr)) {
            if (active->format == 32 && xcb_get_property_value_length(active) >= 4)
                window = *static_cast<const xcb_window_t *>(xcb_get_property_value(active));
            std::free(active);
        }
        std::size_t bytes = 0;
        if (window != XCB_WINDOW_NONE) {
            const xcb_res_client_id_spec_t client { window, XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID };
            const xcb_res_query_client_ids_cookie_t ids_cookie = xcb_res_query_client_ids(c_, 1, &client);
            const xcb_get_property_cookie_t net_name_cookie
                = xcb_get_property(c_, 0, window, net_wm_name_, utf8_string_, 0, 1024);
            const xcb_get_property_cookie_t name_cookie
                = xcb_get_property(c_, 0, window, XCB_ATOM_WM_NAME, XCB_GET_PROPERTY_TYPE_ANY, 0, 1024);
            const xcb_get_property_cookie_t pid_cookie
                = xcb_get_property(c_, 0, window, net_wm_pid_, XCB_ATOM_CARDINAL, 0, 1);
            std::uint32_t pid = 0;
            if (xcb_res_query_client_ids_reply_t *ids = xcb_res_query_client_ids_reply(c_, ids_cookie, nullptr)) {
                xcb_res_client_id_value_iterator_t it = xcb_res_query_client_ids_ids_iterator(ids);
                if (it.rem && xcb_res_client_id_value_value_length(it.data) >= 1)
                    pid = *xcb_res_client_id_value_value(it.data);
                std::free(ids);
            }
            for (const xcb_get_property_cookie_t &cookie : { net_name_cookie, name_cookie, pid_cookie }) {
                if (xcb_get_property_reply_t *reply = xcb_get_property_reply(c_, cookie, nullptr)) {
                    bytes += static_cast<std::size_t>(xcb_get_property_value_length(reply));
                    std::free(reply);
                }
            }
            std::array<char, 64> link {};
            std::snprintf(link.data(), link.size(), "/proc/%u/exe", pid);
            std::array<char, 4096> target {};
            const ssize_t length = ::readlink(link.data(), target.data(), target.size());
            if (length > 0) {
                const std::string_view path(target.data(), static_cast<std::size_t>(length));
                bytes += path.size() - (path.rfind('/') + 1);
            }
        }
        std::free(xcb_screensaver_query_info_reply(c_, idle_cookie, nullptr));
        return bytes;
    }

private:
    xcb_atom_t atom(const char *name) { return xcb_util::intern_reply(c_, xcb_util::intern(c_, name)); }

    xcb_connection_t *c_ = nullptr;
    xcb_window_t root_ = XCB_WINDOW_NONE;
    xcb_atom_t active_ = XCB_ATOM_NONE;
    xcb_atom_t net_wm_name_ = XCB_ATOM_NONE;
    xcb_atom_t net_wm_pid_ = XCB_ATOM_NONE;
    xcb_atom_t utf8_string_ = XCB_ATOM_NONE;
};

// The program's store, with the thread CPU time spent inside its calls added up, so the pass
// can be split into the database's share and the monitor's own.
class TimedStore final : public MonitorStore {
public:
    explicit TimedStore(const Database &database)
        : inner_(database)
    {
    }
    double seconds() const { return seconds_; }

    bool log_app_usage(const QString &app_name, const std::optional<QString> &window_title, std::int64_t duration,
        bool is_idle, bool is_buffered, const std::optional<QString> &timestamp) override
    {
        return timed(
            [&] { return inner_.log_app_usage(app_name, window_title, duration, is_idle, is_buffered, timestamp); });
    }
    bool log_app_usage_batch(const std::vector<UsageSessionRecord> &app_sessions) override
    {
        return timed([&] { return inner_.log_app_usage_batch(app_sessions); });
    }
    std::optional<std::int64_t> save_app_usage(const std::optional<std::int64_t> &row_id, const QString &app_name,
        const std::optional<QString> &window_title, std::int64_t duration, bool is_idle, bool is_buffered,
        const std::optional<QString> &timestamp, UsageWrite kind) override
    {
        return timed([&] {
            return inner_.save_app_usage(
                row_id, app_name, window_title, duration, is_idle, is_buffered, timestamp, kind);
        });
    }
    void log_error(const QString &error_type, const QString &error_message) override
    {
        timed([&] {
            inner_.log_error(error_type, error_message);
            return 0;
        });
    }
    void log_system_stats(const SystemStatsSample &sample) override
    {
        timed([&] {
            inner_.log_system_stats(sample);
            return 0;
        });
    }
    ErrorSummary get_error_summary(double hours) override
    {
        return timed([&] { return inner_.get_error_summary(hours); });
    }
    std::int64_t cleanup_old_data(int days_to_keep, const std::atomic<bool> *stop) override
    {
        return timed([&] { return inner_.cleanup_old_data(days_to_keep, stop); });
    }
    std::optional<DatabaseInfo> get_database_info() override
    {
        return timed([&] { return inner_.get_database_info(); });
    }
    std::optional<QString> get_setting(const QString &key) override
    {
        return timed([&] { return inner_.get_setting(key); });
    }
    bool set_setting(const QString &key, const QString &value) override
    {
        return timed([&] { return inner_.set_setting(key, value); });
    }

private:
    template <typename F> std::invoke_result_t<F> timed(F call)
    {
        const double start = thread_cpu_seconds();
        struct Add {
            double start;
            double &total;
            ~Add() { total += thread_cpu_seconds() - start; }
        } add { start, seconds_ };
        return call();
    }

    DatabaseMonitorStore inner_;
    double seconds_ = 0.0;
};

// The machine's load source, with the thread CPU time spent in its readings added up.
class TimedLoad final : public SystemLoadSource {
public:
    explicit TimedLoad(std::shared_ptr<SystemLoadSource> inner)
        : inner_(std::move(inner))
    {
    }
    double seconds() const { return seconds_; }
    bool available() const override { return inner_->available(); }
    LoadReading read() override
    {
        const double start = thread_cpu_seconds();
        struct Add {
            double start;
            double &total;
            ~Add() { total += thread_cpu_seconds() - start; }
        } add { start, seconds_ };
        return inner_->read();
    }

private:
    std::shared_ptr<SystemLoadSource> inner_;
    double seconds_ = 0.0;
};

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Keeps the kernel's task counters moving while it lives: a shell that starts one short-lived
// process after another.
class BusyTasks {
public:
    BusyTasks()
    {
        shell_.start(QStringLiteral("/bin/sh"), { QStringLiteral("-c"), QStringLiteral("while :; do : & wait; done") });
        shell_.waitForStarted();
    }
    ~BusyTasks()
    {
        shell_.kill();
        shell_.waitForFinished(5000);
    }

private:
    QProcess shell_;
};

void per_pass_cost(const QString &display, const QString &machine)
{
    BarePass bare;
    if (!bare.open(display)) {
        diag_line(QStringLiteral("bench_monitor: the bare pass cannot use ") + display
            + QStringLiteral(" (X-Resource or screen-saver extension missing)"));
        return;
    }
    std::vector<double> floor_runs;
    std::vector<double> monitor_runs;
    std::vector<double> store_runs;
    std::vector<double> load_runs;
    std::size_t bare_bytes = 0;
    QString monitor_state;
    {
        DiagCapture quiet;
        DbFixture fixture;
        auto store = std::make_shared<TimedStore>(fixture.database());
        Platform platform = make_linux_platform();
        auto load = std::make_shared<TimedLoad>(platform.load);
        platform.load = load;
        MonitorWorker worker(platform, store, fixture.clock());
        worker.begin_run();
        worker.run_one_pass(); // opens the session
        bare_bytes += bare.run();
        for (int round = 0; round < kRounds; ++round) {
            double start = thread_cpu_seconds();
            for (int i = 0; i < kPasses; ++i)
                bare_bytes += bare.run();
            floor_runs.push_back((thread_cpu_seconds() - start) / kPasses);

            const double store_start = store->seconds();
            const double load_start = load->seconds();
            start = thread_cpu_seconds();
            for (int i = 0; i < kPasses; ++i)
                worker.run_one_pass();
            monitor_runs.push_back((thread_cpu_seconds() - start) / kPasses);
            store_runs.push_back((store->seconds() - store_start) / kPasses);
            load_runs.push_back((load->seconds() - load_start) / kPasses);
        }
        worker.finish_run();
        monitor_state = fixed_text(static_cast<double>(worker.system_stats_history().size()), 0)
            + QStringLiteral(" load samples kept, current app ") + worker.current_app().value_or(QStringLiteral("-"));
    }
    const auto runs_text = [](const std::vector<double> &runs) {
        QStringList parts;
        for (double run : runs)
            parts << fixed_text(run * 1000.0, 4);
        return parts.join(QStringLiteral(", "));
    };
    std::vector<double> own_runs;
    for (size_t i = 0; i < monitor_runs.size(); ++i)
        own_runs.push_back(monitor_runs[i] - store_runs[i] - load_runs[i]);
    const double floor = median(floor_runs);
    const double monitor = median(monitor_runs);
    const double own = median(own_runs);
    diag_line(QStringLiteral("-- ") + machine + QStringLiteral(" --"));
    diag_line(QStringLiteral("Floor (bare X requests and /proc read): ") + ms(floor, 4)
        + QStringLiteral(" CPU per pass (rounds ") + runs_text(floor_runs) + QStringLiteral(" ms; ")
        + fixed_text(static_cast<double>(bare_bytes), 0) + QStringLiteral(" bytes read)"));
    diag_line(QStringLiteral("Monitor: ") + ms(monitor, 4) + QStringLiteral(" CPU per pass (rounds ")
        + runs_text(monitor_runs) + QStringLiteral(" ms; ") + fixed_text(kPasses, 0) + QStringLiteral(" passes each, ")
        + monitor_state + QStringLiteral(")"));
    diag_line(QStringLiteral("  of which in database calls: ") + ms(median(store_runs), 4) + QStringLiteral(" (rounds ")
        + runs_text(store_runs) + QStringLiteral(" ms); in load readings (every tenth pass): ")
        + ms(median(load_runs), 4) + QStringLiteral(" (rounds ") + runs_text(load_runs)
        + QStringLiteral(" ms); the rest: ") + ms(own, 4) + QStringLiteral(" = ") + fixed_text(own / floor, 2)
        + QStringLiteral(" x floor"));
    diag_line(QStringLiteral("Monitor per pass / floor, ") + machine + QStringLiteral(": ")
        + fixed_text(monitor / floor, 2) + QStringLiteral(" (goal <= 3)"));
}

int monitor_run(QCoreApplication &app)
{
    TempDataDir dir;
    Config config(true, QString(), dir.path() + QStringLiteral("/lib/norvellix/app"));
    set_config(&config);
    SystemClock clock;
    int status = 0;
    {
        Database database(config.DB_PATH, clock);
        Platform platform = make_linux_platform();
        auto idle = std::make_shared<CountingIdle>(platform.idle);
        platform.idle = idle;
        ActivityMonitor monitor(platform, database, clock);

        const double cpu_start = process_cpu_seconds();
        auto report = [&](const QString &when) {
            diag_line(QStringLiteral("Monitor run at ") + when + QStringLiteral(": process CPU ")
                + ms(process_cpu_seconds() - cpu_start, 1) + QStringLiteral(", passes ")
                + fixed_text(static_cast<double>(idle->calls()), 0) + QStringLiteral(", ") + memory_figures());
        };
        QTimer::singleShot(10 * 1000, &app, [&] { report(QStringLiteral("10 s")); });
        QTimer::singleShot(kRunSeconds * 1000, &app, [&] {
            report(fixed_text(kRunSeconds, 0) + QStringLiteral(" s"));
            monitor.stop();
            app.quit();
        });
        monitor.start();
        status = app.exec();
    }
    set_config(nullptr);
    return status;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    XvfbServer xvfb;
    if (!xvfb.start()) {
        diag_line(QStringLiteral("bench_monitor: ") + xvfb.error());
        return 1;
    }
    QProcess client;
    if (!open_active_window(client)) {
        diag_line(QStringLiteral("bench_monitor: the test window did not open (") + x_test_client_path()
            + QStringLiteral(")"));
        return 1;
    }
    diag_line(QStringLiteral("Xvfb on ") + xvfb.display() + QStringLiteral(", one active window"));
    diag_line(load_average_line());
    per_pass_cost(xvfb.display(), QStringLiteral("quiet machine (task counters as they move here)"));
    {
        const BusyTasks busy;
        per_pass_cost(xvfb.display(), QStringLiteral("busy machine (task counters always moved)"));
    }
    diag_line(load_average_line());
    const int status = app.arguments().contains(QStringLiteral("--passes-only")) ? 0 : monitor_run(app);
    client.write("quit\n");
    client.waitForFinished(10000);
    return status;
}
