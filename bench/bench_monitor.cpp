// The monitor's cost on the real Linux backend under a private Xvfb with one active window:
//  1. CPU time of the calling thread per pass, over 2000 passes on a virtual clock (load samples
//     every 10 passes, heartbeats every 30, as in real time). Goal: at most 0.2 ms per pass.
//  2. A monitor-only run on the real clock for 60 s: process CPU time, passes, and resident
//     memory (VmRSS, VmHWM) at 10 s and 60 s.
// Prints figures; asserts nothing.

#include "config.h"
#include "base/clock.h"
#include "core/database.h"
#include "base/diag.h"
#include "core/monitor.h"
#include "core/monitor_store.h"
#include "base/numbers.h"
#include "platform/linux/cpu_time.h"
#include "platform/linux/linux_platform.h"
#include "support/db_fixture.h"
#include "support/diag_capture.h"
#include "support/temp_data_dir.h"
#include "support/xvfb_server.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTimer>

#include <atomic>
#include <memory>

using namespace norvellix;
using namespace norvellix::test;

namespace {

constexpr int kPasses = 2000;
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

void per_pass_cost()
{
    QString result;
    {
        DiagCapture quiet;
        DbFixture fixture;
        MonitorWorker worker(fixture.config(), make_linux_platform(),
            std::make_shared<DatabaseMonitorStore>(fixture.database()), fixture.clock());
        worker.begin_run();
        worker.run_one_pass(); // opens the session
        const double start = thread_cpu_seconds();
        for (int i = 0; i < kPasses; ++i)
            worker.run_one_pass();
        const double used = thread_cpu_seconds() - start;
        worker.finish_run();
        result = QStringLiteral("Per pass: ") + ms(used / kPasses, 4) + QStringLiteral(" CPU (goal <= 0.2 ms) over ")
            + fixed_text(kPasses, 0) + QStringLiteral(" passes, ") + ms(used, 1) + QStringLiteral(" in all; ")
            + fixed_text(static_cast<double>(worker.system_stats_history().size()), 0)
            + QStringLiteral(" load samples kept, current app ") + worker.current_app().value_or(QStringLiteral("-"));
    }
    diag_line(result);
}

int monitor_run(QCoreApplication &app)
{
    TempDataDir dir;
    Config config(true, QString(), dir.path() + QStringLiteral("/app"));
    set_config(&config);
    SystemClock clock;
    int status = 0;
    {
        Database database(config.DB_PATH, clock);
        Platform platform = make_linux_platform();
        auto idle = std::make_shared<CountingIdle>(platform.idle);
        platform.idle = idle;
        ActivityMonitor monitor(config, platform, database, clock);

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
    per_pass_cost();
    const int status = monitor_run(app);
    client.write("quit\n");
    client.waitForFinished(10000);
    return status;
}
