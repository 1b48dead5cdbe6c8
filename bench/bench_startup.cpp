// Start-up time of the real program under a private Xvfb, without a window manager, beside a
// bare Qt Widgets window (bench/bare_qt_window, built with the benchmarks) started the same way
// in the same run. Each round starts, in turn: the bare window; the program on a fresh data folder
// (APPDATA); the bare window; the program a second time on the same folder; the bare window; the
// program with --minimized. Each start is ended with SIGTERM. Every few milliseconds the bench
// polls the X server for mapped windows and reads the program's standard output for the line
// "Background services started"; all are timed from the moment the process is started.
// Prints the median of the rounds for each kind of start (the first window, the splash screen on
// a manual start; the first window that is not a splash screen; the line) and each as a ratio to
// the bare window's median. Goals: main window <= 1.5 times the bare window, the line no later
// than 50 ms after the main window, first window <= 1.1 times the bare window; minimised, the
// line <= 1.2 times the bare window. Asserts nothing; CTest never runs it.
//
//   bench_startup [--program PATH] [--bare PATH] [--rounds N] [--trace]
// --trace also prints, for every start, when each line of the program's output arrived.

#include "load_average.h"
#include "base/numbers.h"
#include "platform/linux/xcb_reply.h"
#include "support/temp_data_dir.h"
#include "support/xvfb_server.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <vector>

using namespace norvellix;
using namespace norvellix::test;

namespace {

constexpr int kPollMs = 2;
constexpr int kGiveUpMs = 20000;
const QByteArray kServicesLine = "Background services started";

void print(const QString &text)
{
    const QByteArray utf8 = text.toUtf8() + '\n';
    std::fwrite(utf8.constData(), 1, static_cast<size_t>(utf8.size()), stdout);
    std::fflush(stdout);
}

double ms_since(const QElapsedTimer &timer)
{
    return static_cast<double>(timer.nsecsElapsed()) / 1e6;
}

// Asks the X server for the top-level windows that became visible. Without a window manager
// the program's windows are children of the root, and the program is the only client.
class WindowWatch {
public:
    struct Seen {
        bool splash = false;
        QString title;
    };

    bool open(const QString &display)
    {
        connection_ = xcb_connect(display.toLocal8Bit().constData(), nullptr);
        if (xcb_connection_has_error(connection_))
            return false;
        root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
        window_type_ = atom("_NET_WM_WINDOW_TYPE");
        splash_type_ = atom("_NET_WM_WINDOW_TYPE_SPLASH");
        return true;
    }
    ~WindowWatch()
    {
        if (connection_)
            xcb_disconnect(connection_);
    }

    void forget() { seen_.clear(); }

    // Windows mapped since the last call.
    std::vector<Seen> newly_mapped()
    {
        std::vector<Seen> found;
        xcb_query_tree_reply_t *tree = xcb_query_tree_reply(connection_, xcb_query_tree(connection_, root_), nullptr);
        if (!tree)
            return found;
        const xcb_window_t *children = xcb_query_tree_children(tree);
        std::vector<xcb_window_t> windows(children, children + xcb_query_tree_children_length(tree));
        std::free(tree);
        std::vector<xcb_get_window_attributes_cookie_t> cookies;
        for (xcb_window_t window : windows)
            cookies.push_back(xcb_get_window_attributes(connection_, window));
        for (size_t i = 0; i < windows.size(); ++i) {
            xcb_get_window_attributes_reply_t *attributes
                = xcb_get_window_attributes_reply(connection_, cookies[i], nullptr);
            const bool mapped
                = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE && !attributes->override_redirect;
            std::free(attributes);
            if (mapped && std::find(seen_.begin(), seen_.end(), windows[i]) == seen_.end()) {
                seen_.push_back(windows[i]);
                found.push_back(describe(windows[i]));
            }
        }
        return found;
    }

private:
    xcb_atom_t atom(const char *name)
    {
        return xcb_util::intern_reply(connection_, xcb_util::intern(connection_, name));
    }

    Seen describe(xcb_window_t window)
    {
        Seen seen;
        const xcb_get_property_cookie_t type_cookie
            = xcb_get_property(connection_, 0, window, window_type_, XCB_ATOM_ATOM, 0, 16);
        const xcb_get_property_cookie_t name_cookie
            = xcb_get_property(connection_, 0, window, XCB_ATOM_WM_NAME, XCB_GET_PROPERTY_TYPE_ANY, 0, 256);
        if (xcb_get_property_reply_t *type = xcb_get_property_reply(connection_, type_cookie, nullptr)) {
            const auto *types = static_cast<const xcb_atom_t *>(xcb_get_property_value(type));
            const int count = xcb_get_property_value_length(type) / 4;
            seen.splash = type->format == 32 && std::find(types, types + count, splash_type_) != types + count;
            std::free(type);
        }
        if (xcb_get_property_reply_t *name = xcb_get_property_reply(connection_, name_cookie, nullptr)) {
            seen.title = QString::fromUtf8(
                static_cast<const char *>(xcb_get_property_value(name)), xcb_get_property_value_length(name));
            std::free(name);
        }
        return seen;
    }

    xcb_connection_t *connection_ = nullptr;
    xcb_window_t root_ = XCB_WINDOW_NONE;
    xcb_atom_t window_type_ = XCB_ATOM_NONE;
    xcb_atom_t splash_type_ = XCB_ATOM_NONE;
    std::vector<xcb_window_t> seen_;
};

// CPU time the process has used so far, all its threads together (the run time the scheduler
// keeps per thread), so a busy machine's waiting can be told from the program's own work.
std::optional<double> cpu_ms(qint64 pid)
{
    const QString tasks = QStringLiteral("/proc/%1/task").arg(pid);
    double total = 0.0;
    bool any = false;
    for (const QString &task : QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile file(tasks + QLatin1Char('/') + task + QStringLiteral("/schedstat"));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        bool ok = false;
        const double ns = file.readAll().split(' ').value(0).toDouble(&ok);
        if (ok) {
            total += ns / 1e6;
            any = true;
        }
    }
    return any ? std::optional<double>(total) : std::nullopt;
}

struct StartTimes {
    std::optional<double> window_ms; // the first window of any kind: the splash on a manual start
    std::optional<double> main_window_ms; // the first window that is not a splash screen
    std::optional<double> services_ms;
    std::optional<double> window_cpu_ms; // CPU time used by the first window
    std::optional<double> main_window_cpu_ms; // by the main window
    std::optional<double> services_cpu_ms; // and by the line
    QStringList trace;
};

// What a start is watched for before it is ended.
struct Expect {
    bool main_window = true;
    bool services_line = true;
};

StartTimes time_one_start(const QString &program, const QStringList &arguments, Expect expect, const QString &data_dir,
    const QString &display, WindowWatch &watch, bool trace)
{
    StartTimes times;
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("APPDATA"), data_dir);
    environment.insert(QStringLiteral("DISPLAY"), display);
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::SeparateChannels);
    process.setStandardErrorFile(QProcess::nullDevice());

    QElapsedTimer timer;
    timer.start();
    process.start(program, arguments);
    if (!process.waitForStarted(kGiveUpMs)) {
        print(QStringLiteral("bench_startup: cannot start ") + program + QStringLiteral(": ") + process.errorString());
        return times;
    }
    watch.forget();
    QByteArray pending;
    while (((expect.main_window && !times.main_window_ms) || (expect.services_line && !times.services_ms))
        && timer.elapsed() < kGiveUpMs && process.state() == QProcess::Running) {
        process.waitForReadyRead(kPollMs);
        pending += process.readAllStandardOutput();
        for (qsizetype end = pending.indexOf('\n'); end >= 0; end = pending.indexOf('\n')) {
            const QByteArray line = pending.left(end);
            pending.remove(0, end + 1);
            if (trace)
                times.trace << fixed_text(ms_since(timer), 1) + QStringLiteral(" ms  ") + QString::fromUtf8(line);
            if (!times.services_ms && line == kServicesLine) {
                times.services_ms = ms_since(timer);
                times.services_cpu_ms = cpu_ms(process.processId());
            }
        }
        for (const WindowWatch::Seen &window : watch.newly_mapped()) {
            const double at = ms_since(timer);
            if (!times.window_ms) {
                times.window_ms = at;
                times.window_cpu_ms = cpu_ms(process.processId());
            }
            if (!window.splash && !times.main_window_ms) {
                times.main_window_ms = at;
                times.main_window_cpu_ms = cpu_ms(process.processId());
            }
            if (trace) {
                times.trace << fixed_text(at, 1) + QStringLiteral(" ms  (window mapped: ")
                        + (window.splash ? QStringLiteral("splash screen")
                                         : QStringLiteral("\"") + window.title + QStringLiteral("\""))
                        + QStringLiteral(")");
            }
        }
    }
    // SIGTERM runs the program's normal quit sequence.
    process.terminate();
    if (!process.waitForFinished(15000)) {
        process.kill();
        process.waitForFinished(5000);
    }
    return times;
}

std::optional<double> median(std::vector<double> values)
{
    if (values.empty())
        return std::nullopt;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// "1.23 times the bare window (goal <= 1.5)", or why there is no ratio.
QString ratio_text(const std::vector<double> &values, std::optional<double> bare, const QString &goal)
{
    const std::optional<double> value = median(values);
    if (!value || !bare || *bare <= 0.0)
        return QStringLiteral("no ratio (") + goal + QStringLiteral(")");
    return fixed_text(*value / *bare, 2) + QStringLiteral(" times the bare window (") + goal + QStringLiteral(")");
}

QString median_text(std::vector<double> values, int expected)
{
    if (values.empty())
        return QStringLiteral("not seen");
    std::sort(values.begin(), values.end());
    QStringList all;
    for (double v : values)
        all << fixed_text(v, 0);
    QString text = fixed_text(values[values.size() / 2], 0) + QStringLiteral(" ms (runs ")
        + all.join(QStringLiteral(", ")) + QStringLiteral(")");
    if (static_cast<int>(values.size()) < expected)
        text += QStringLiteral(", seen in ") + fixed_text(static_cast<double>(values.size()), 0)
            + QStringLiteral(" of ") + fixed_text(expected, 0);
    return text;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QString program = QStringLiteral(NORVELLIX_PROGRAM);
    QString bare = QStringLiteral(NORVELLIX_BARE_WINDOW);
    int rounds = 5;
    bool trace = false;
    const QStringList args = app.arguments();
    for (int i = 1; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--program") && i + 1 < args.size())
            program = args[++i];
        else if (args[i] == QLatin1String("--bare") && i + 1 < args.size())
            bare = args[++i];
        else if (args[i] == QLatin1String("--rounds") && i + 1 < args.size())
            rounds = std::max(1, args[++i].toInt());
        else if (args[i] == QLatin1String("--trace"))
            trace = true;
    }

    XvfbServer xvfb;
    if (!xvfb.start()) {
        print(QStringLiteral("bench_startup: ") + xvfb.error());
        return 1;
    }
    WindowWatch watch;
    if (!watch.open(xvfb.display())) {
        print(QStringLiteral("bench_startup: cannot connect to ") + xvfb.display());
        return 1;
    }
    if (const QString load = bench::load_average_line(); !load.isEmpty())
        print(load);
    print(QStringLiteral("Program ") + program + QStringLiteral(", Xvfb on ") + xvfb.display()
        + QStringLiteral(", no window manager, ") + fixed_text(rounds, 0) + QStringLiteral(" rounds"));

    struct Series {
        QString name;
        QStringList arguments;
        Expect expect;
        std::vector<double> window;
        std::vector<double> main_window;
        std::vector<double> services;
        std::vector<double> window_cpu;
        std::vector<double> main_window_cpu;
        std::vector<double> services_cpu;
    };
    Series reference { QStringLiteral("Bare Qt Widgets window"), {}, { true, false }, {}, {}, {}, {}, {}, {} };
    Series fresh { QStringLiteral("Fresh data folder"), {}, {}, {}, {}, {}, {}, {}, {} };
    Series again { QStringLiteral("Second start, same folder"), {}, {}, {}, {}, {}, {}, {}, {} };
    Series hidden { QStringLiteral("Minimised start (--minimized), same folder"), { QStringLiteral("--minimized") },
        { false, true }, {}, {}, {}, {}, {}, {} };
    for (int round = 0; round < rounds; ++round) {
        TempDataDir dir;
        // The bare window before each start of the program, so both meet the same moment's load.
        for (Series *series : { &reference, &fresh, &reference, &again, &reference, &hidden }) {
            const bool is_bare = series == &reference;
            const StartTimes times = time_one_start(
                is_bare ? bare : program, series->arguments, series->expect, dir.path(), xvfb.display(), watch, trace);
            if (times.window_ms)
                series->window.push_back(*times.window_ms);
            if (times.main_window_ms)
                series->main_window.push_back(*times.main_window_ms);
            if (times.services_ms)
                series->services.push_back(*times.services_ms);
            if (times.window_cpu_ms)
                series->window_cpu.push_back(*times.window_cpu_ms);
            if (times.main_window_cpu_ms)
                series->main_window_cpu.push_back(*times.main_window_cpu_ms);
            if (times.services_cpu_ms)
                series->services_cpu.push_back(*times.services_cpu_ms);
            if (trace) {
                print(series->name + QStringLiteral(", round ") + fixed_text(round + 1, 0) + QStringLiteral(":"));
                for (const QString &line : times.trace)
                    print(QStringLiteral("  ") + line);
            }
        }
    }
    const std::optional<double> bare_ms = median(reference.main_window);
    print(reference.name + QStringLiteral(": window ") + median_text(reference.main_window, rounds * 3)
        + QStringLiteral(", CPU time by then ") + median_text(reference.window_cpu, rounds * 3));
    for (const Series *series : { &fresh, &again }) {
        print(series->name + QStringLiteral(":"));
        print(QStringLiteral("  first window ") + median_text(series->window, rounds) + QStringLiteral(", ")
            + ratio_text(series->window, bare_ms, QStringLiteral("goal <= 1.1")));
        print(QStringLiteral("  main window ") + median_text(series->main_window, rounds) + QStringLiteral(", ")
            + ratio_text(series->main_window, bare_ms, QStringLiteral("goal <= 1.5")));
        QString after;
        const std::optional<double> main_ms = median(series->main_window);
        const std::optional<double> line_ms = median(series->services);
        if (main_ms && line_ms)
            after = QStringLiteral(", ") + fixed_text(*line_ms - *main_ms, 0)
                + QStringLiteral(" ms after the main window (goal <= 50 ms)");
        print(QStringLiteral("  \"Background services started\" ") + median_text(series->services, rounds) + after);
        print(QStringLiteral("  program CPU time by the first window ") + median_text(series->window_cpu, rounds)
            + QStringLiteral(", by the main window ") + median_text(series->main_window_cpu, rounds)
            + QStringLiteral(", by the line ") + median_text(series->services_cpu, rounds));
    }
    print(hidden.name + QStringLiteral(":"));
    print(QStringLiteral("  \"Background services started\" ") + median_text(hidden.services, rounds)
        + QStringLiteral(", ") + ratio_text(hidden.services, bare_ms, QStringLiteral("goal <= 1.2")));
    print(QStringLiteral("  program CPU time by the line ") + median_text(hidden.services_cpu, rounds));
    return 0;
}
