// The program at rest: CPU time and memory while nobody works with it. Under a private Xvfb with
// openbox, a tray host (trayer) and an xterm in front, it starts the program three times on one data
// folder (APPDATA), each time waits through a warm-up, then measures over a window: CPU seconds per
// minute of all its threads (from /proc/PID/task/*/schedstat) and VmRSS at the end. First with
// --minimized and the desktop companion on (the default), then with its window shown on the
// dashboard (the welcome setup marked done, so no dialog covers it), then --minimized again with
// the assistant switched off in the settings. When Workrave is installed, its whole process tree
// is measured the same way in the same run as the anchor, and each figure is printed as a ratio to
// it. Goals: minimised <= 0.5 times Workrave's CPU and RSS <= 40 MB; window shown <= 0.6 times
// and RSS <= 60 MB; the assistant off, minimised <= 0.25 times. Without Workrave the absolute
// figures are printed and the missing anchor is named. Asserts nothing; CTest never runs it.
//
//   bench_idle [--program PATH] [--warm-up S] [--seconds S]

#include "base/numbers.h"
#include "load_average.h"
#include "support/temp_data_dir.h"
#include "support/xvfb_server.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QStringList>
#include <QThread>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

using namespace norvellix;
using namespace norvellix::test;

namespace {

const QByteArray kServicesLine = "Background services started";

void print(const QString &text)
{
    const QByteArray utf8 = text.toUtf8() + '\n';
    std::fwrite(utf8.constData(), 1, static_cast<size_t>(utf8.size()), stdout);
    std::fflush(stdout);
}

// The process and every process below it, from the parent links in /proc.
std::vector<qint64> process_tree(qint64 root)
{
    std::vector<std::pair<qint64, qint64>> links; // (pid, parent)
    for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool ok = false;
        const qint64 pid = entry.toLongLong(&ok);
        if (!ok)
            continue;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray text = stat.readAll();
        // The fields after the command name, which is in parentheses and may hold blanks.
        const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 1)
            links.emplace_back(pid, fields[1].toLongLong());
    }
    std::vector<qint64> tree { root };
    for (std::size_t i = 0; i < tree.size(); ++i) {
        for (const auto &[pid, parent] : links) {
            if (parent == tree[i])
                tree.push_back(pid);
        }
    }
    return tree;
}

// Run time so far of every thread of the processes, by "pid/tid", in seconds.
std::map<QString, double> thread_seconds(const std::vector<qint64> &pids)
{
    std::map<QString, double> seconds;
    for (qint64 pid : pids) {
        const QString tasks = QStringLiteral("/proc/%1/task").arg(pid);
        for (const QString &task : QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            QFile file(tasks + QLatin1Char('/') + task + QStringLiteral("/schedstat"));
            if (file.open(QIODevice::ReadOnly))
                seconds[QString::number(pid) + QLatin1Char('/') + task]
                    = file.readAll().split(' ').value(0).toDouble() / 1e9;
        }
    }
    return seconds;
}

// CPU seconds the threads used since start(). A thread that ends on the way keeps its last
// reading and one that starts counts from zero, so a worker ending in the window (the release
// check's, a clean-up's) does not take its earlier run time out of the sum.
class CpuWatch {
public:
    void start(const std::vector<qint64> &pids)
    {
        base_ = thread_seconds(pids);
        last_ = base_;
    }
    void sample(const std::vector<qint64> &pids)
    {
        for (const auto &[thread, seconds] : thread_seconds(pids))
            last_[thread] = seconds;
    }
    double used() const
    {
        double total = 0.0;
        for (const auto &[thread, seconds] : last_) {
            const auto base = base_.find(thread);
            total += seconds - (base == base_.end() ? 0.0 : base->second);
        }
        return total;
    }

private:
    std::map<QString, double> base_;
    std::map<QString, double> last_;
};

// Resident memory of the processes together, in MB.
double rss_mb(const std::vector<qint64> &pids)
{
    double kb = 0.0;
    for (qint64 pid : pids) {
        QFile status(QStringLiteral("/proc/%1/status").arg(pid));
        if (!status.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray &line : status.readAll().split('\n')) {
            if (line.startsWith("VmRSS:"))
                kb += line.mid(6).trimmed().split(' ').value(0).toDouble();
        }
    }
    return kb / 1024.0;
}

struct Rest {
    double cpu_per_minute = 0.0;
    double rss = 0.0;
};

// Waits `warm_up` seconds, then measures the tree of `root` over `seconds`.
std::optional<Rest> measure(qint64 root, int warm_up, int seconds, const std::function<bool()> &running)
{
    QDeadlineTimer warm(static_cast<qint64>(warm_up) * 1000);
    while (!warm.hasExpired()) {
        if (!running())
            return std::nullopt;
        QThread::msleep(200);
    }
    CpuWatch cpu;
    cpu.start(process_tree(root));
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < static_cast<qint64>(seconds) * 1000) {
        if (!running())
            return std::nullopt;
        QThread::msleep(200);
        cpu.sample(process_tree(root));
    }
    const std::vector<qint64> tree = process_tree(root);
    cpu.sample(tree);
    const double used = cpu.used();
    const double minutes = static_cast<double>(timer.elapsed()) / 60000.0;
    return Rest { used / minutes, rss_mb(tree) };
}

QProcessEnvironment environment_for(const QString &display, const QString &data_dir)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("APPDATA"), data_dir);
    environment.insert(QStringLiteral("DISPLAY"), display);
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    // No accessibility bus: GTK would launch one for each run and leave it running after it.
    environment.insert(QStringLiteral("NO_AT_BRIDGE"), QStringLiteral("1"));
    return environment;
}

void end(QProcess &process)
{
    process.terminate();
    if (!process.waitForFinished(15000)) {
        process.kill();
        process.waitForFinished(5000);
    }
}

// Starts the program and waits for its services, or returns false.
bool start_program(
    QProcess &process, const QString &program, const QStringList &arguments, const QProcessEnvironment &environment)
{
    process.setProcessEnvironment(environment);
    process.setStandardErrorFile(QProcess::nullDevice());
    process.start(program, arguments);
    if (!process.waitForStarted(20000))
        return false;
    QByteArray output;
    QDeadlineTimer deadline(20000);
    while (!deadline.hasExpired() && process.state() == QProcess::Running) {
        process.waitForReadyRead(100);
        output += process.readAllStandardOutput();
        if (output.contains(kServicesLine))
            return true;
    }
    return false;
}

// Starts a desktop program beside the one measured and gives it a second to map its window;
// null when it is not installed or does not start.
std::unique_ptr<QProcess> start_desk_program(
    const QString &name, const QStringList &arguments, const QProcessEnvironment &environment)
{
    const QString path = QStandardPaths::findExecutable(name);
    if (path.isEmpty())
        return nullptr;
    auto process = std::make_unique<QProcess>();
    process->setProcessEnvironment(environment);
    process->start(path, arguments);
    if (!process->waitForStarted(10000))
        return nullptr;
    QThread::msleep(1000);
    return process;
}

// Opens an xterm, so the foreground application is one the program records, as on a desk.
std::unique_ptr<QProcess> start_xterm(const QProcessEnvironment &environment)
{
    return start_desk_program(
        QStringLiteral("xterm"), { QStringLiteral("-geometry"), QStringLiteral("100x30+40+40") }, environment);
}

QString rest_text(const std::optional<Rest> &rest)
{
    if (!rest)
        return QStringLiteral("not measured (the process ended)");
    return fixed_text(rest->cpu_per_minute, 3) + QStringLiteral(" CPU-s per minute, RSS ") + fixed_text(rest->rss, 1)
        + QStringLiteral(" MB");
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QString program = QStringLiteral(NORVELLIX_PROGRAM);
    int warm_up = 15;
    int seconds = 60;
    const QStringList args = app.arguments();
    for (int i = 1; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--program") && i + 1 < args.size())
            program = args[++i];
        else if (args[i] == QLatin1String("--warm-up") && i + 1 < args.size())
            warm_up = std::max(0, args[++i].toInt());
        else if (args[i] == QLatin1String("--seconds") && i + 1 < args.size())
            seconds = std::max(1, args[++i].toInt());
    }

    XvfbServer xvfb;
    if (!xvfb.start() || !xvfb.start_window_manager()) {
        print(QStringLiteral("bench_idle: ") + xvfb.error());
        return 1;
    }
    if (const QString load = bench::load_average_line(); !load.isEmpty())
        print(load);
    print(QStringLiteral("Program ") + program + QStringLiteral(", Xvfb on ") + xvfb.display()
        + QStringLiteral(" with openbox, warm-up ") + fixed_text(warm_up, 0) + QStringLiteral(" s, measured over ")
        + fixed_text(seconds, 0) + QStringLiteral(" s"));

    TempDataDir dir;
    const QProcessEnvironment environment = environment_for(xvfb.display(), dir.path());
    // A panel with a notification area, as on a desk: without a tray host a hidden window is
    // shown again, so the minimised figure would measure a shown window.
    const std::unique_ptr<QProcess> tray_host = start_desk_program(QStringLiteral("trayer"),
        { QStringLiteral("--edge"), QStringLiteral("bottom"), QStringLiteral("--widthtype"),
            QStringLiteral("request") },
        environment);
    const auto stop_tray_host = qScopeGuard([&tray_host] {
        if (tray_host)
            end(*tray_host);
    });
    print(tray_host ? QStringLiteral("Tray host: trayer")
                    : QStringLiteral("Tray host: none (trayer is not installed); a minimised start is shown again"));

    // Minimised, with an xterm in front. The first start also creates the database.
    std::optional<Rest> minimized;
    {
        QProcess process;
        if (!start_program(process, program, { QStringLiteral("--minimized") }, environment)) {
            print(QStringLiteral("bench_idle: the program did not start: ") + process.errorString());
            return 1;
        }
        const std::unique_ptr<QProcess> xterm = start_xterm(environment);
        minimized = measure(
            process.processId(), warm_up, seconds, [&process] { return process.state() == QProcess::Running; });
        end(process);
        if (xterm)
            end(*xterm);
    }

    // Shown on the dashboard, the xterm in front of it.
    std::optional<Rest> shown;
    const auto store_setting = [&dir](const char *key, const char *value) {
        try {
            SQLite::Database database((dir.path() + QStringLiteral("/Quastrel/Norvellix/norvellix.db")).toStdString(),
                SQLite::OPEN_READWRITE);
            SQLite::Statement statement(database,
                "INSERT INTO settings (key, value) VALUES (?, ?) ON CONFLICT(key) DO UPDATE SET value = excluded.value");
            statement.bind(1, key);
            statement.bind(2, value);
            statement.exec();
        } catch (const std::exception &error) {
            print(QStringLiteral("bench_idle: cannot store the setting %1: %2")
                      .arg(QString::fromLatin1(key), QString::fromUtf8(error.what())));
        }
    };
    store_setting("onboarding_completed", "true");
    {
        QProcess process;
        if (start_program(process, program, {}, environment)) {
            const std::unique_ptr<QProcess> xterm = start_xterm(environment);
            shown = measure(
                process.processId(), warm_up, seconds, [&process] { return process.state() == QProcess::Running; });
            if (xterm)
                end(*xterm);
        }
        end(process);
    }

    // Minimised again, the assistant (and with it the companion) switched off.
    std::optional<Rest> assistant_off;
    store_setting("assistant_enabled", "false");
    {
        QProcess process;
        if (start_program(process, program, { QStringLiteral("--minimized") }, environment)) {
            const std::unique_ptr<QProcess> xterm = start_xterm(environment);
            assistant_off = measure(
                process.processId(), warm_up, seconds, [&process] { return process.state() == QProcess::Running; });
            if (xterm)
                end(*xterm);
        }
        end(process);
    }

    // The anchor: Workrave's whole tree, in the same session.
    std::optional<Rest> anchor;
    const QString workrave = QStandardPaths::findExecutable(QStringLiteral("workrave"));
    if (!workrave.isEmpty()) {
        TempDataDir home;
        QProcessEnvironment anchor_environment = environment;
        anchor_environment.insert(QStringLiteral("HOME"), home.path());
        QProcess process;
        process.setProcessEnvironment(anchor_environment);
        process.setStandardOutputFile(QProcess::nullDevice());
        process.setStandardErrorFile(QProcess::nullDevice());
        const QString session_bus = QStandardPaths::findExecutable(QStringLiteral("dbus-run-session"));
        if (session_bus.isEmpty())
            process.start(workrave, {});
        else
            process.start(session_bus, { QStringLiteral("--"), workrave });
        if (process.waitForStarted(20000)) {
            const std::unique_ptr<QProcess> xterm = start_xterm(anchor_environment);
            anchor = measure(
                process.processId(), warm_up, seconds, [&process] { return process.state() == QProcess::Running; });
            if (xterm)
                end(*xterm);
        }
        end(process);
    }

    print(QStringLiteral("Minimised (--minimized): ") + rest_text(minimized));
    print(QStringLiteral("Window shown on the dashboard: ") + rest_text(shown));
    print(QStringLiteral("Minimised, assistant off: ") + rest_text(assistant_off));
    if (!anchor) {
        print(QStringLiteral("Workrave: ") + (workrave.isEmpty() ? QStringLiteral("not installed") : rest_text(anchor))
            + QStringLiteral("; the anchor is missing, so no ratios (goals: minimised <= 0.5 times Workrave's CPU, "
                             "RSS <= 40 MB; shown <= 0.6 times, RSS <= 60 MB; assistant off <= 0.25 times)"));
        return 0;
    }
    print(QStringLiteral("Workrave (whole process tree): ") + rest_text(anchor));
    const auto ratio = [&anchor](const std::optional<Rest> &rest) {
        if (!rest || anchor->cpu_per_minute <= 0.0)
            return QStringLiteral("no ratio");
        return fixed_text(rest->cpu_per_minute / anchor->cpu_per_minute, 2) + QStringLiteral(" times Workrave's CPU");
    };
    print(QStringLiteral("Minimised: ") + ratio(minimized) + QStringLiteral(" (goal <= 0.5), RSS ")
        + (minimized ? fixed_text(minimized->rss, 1) : QStringLiteral("-")) + QStringLiteral(" MB (goal <= 40 MB)"));
    print(QStringLiteral("Window shown: ") + ratio(shown) + QStringLiteral(" (goal <= 0.6), RSS ")
        + (shown ? fixed_text(shown->rss, 1) : QStringLiteral("-")) + QStringLiteral(" MB (goal <= 60 MB)"));
    print(QStringLiteral("Minimised, assistant off: ") + ratio(assistant_off) + QStringLiteral(" (goal <= 0.25), RSS ")
        + (assistant_off ? fixed_text(assistant_off->rss, 1) : QStringLiteral("-")) + QStringLiteral(" MB"));
    return 0;
}
