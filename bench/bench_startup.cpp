// Start-up time of the real program under a private Xvfb, without a window manager.
// Each round starts the program on a fresh data folder (APPDATA), ends it with SIGTERM, then
// starts it a second time on the same folder. Every few milliseconds it polls the X server for
// the program's first mapped window and reads the program's standard output for the line
// "Background services started"; both are timed from the moment the program is started.
// Prints the median of the rounds for each kind of start. Goals: first window <= 150 ms,
// "Background services started" <= 200 ms. Asserts nothing; CTest never runs it.
//
//   bench_startup [--program PATH] [--rounds N] [--trace]
// --trace also prints, for every start, when each line of the program's output arrived.

#include "base/numbers.h"
#include "support/temp_data_dir.h"
#include "support/xvfb_server.h"

#include <QCoreApplication>
#include <QElapsedTimer>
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

// Asks the X server whether a top-level window is mapped. Without a window manager the
// program's windows are children of the root, and the program is the only client.
class WindowWatch {
public:
    bool open(const QString &display)
    {
        connection_ = xcb_connect(display.toLocal8Bit().constData(), nullptr);
        if (xcb_connection_has_error(connection_))
            return false;
        root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
        return true;
    }
    ~WindowWatch()
    {
        if (connection_)
            xcb_disconnect(connection_);
    }

    bool any_mapped()
    {
        xcb_query_tree_reply_t *tree = xcb_query_tree_reply(connection_, xcb_query_tree(connection_, root_), nullptr);
        if (!tree)
            return false;
        const xcb_window_t *children = xcb_query_tree_children(tree);
        const int count = xcb_query_tree_children_length(tree);
        std::vector<xcb_get_window_attributes_cookie_t> cookies;
        cookies.reserve(static_cast<size_t>(count));
        for (int i = 0; i < count; ++i)
            cookies.push_back(xcb_get_window_attributes(connection_, children[i]));
        std::free(tree);
        bool mapped = false;
        for (const auto &cookie : cookies) {
            xcb_get_window_attributes_reply_t *attributes
                = xcb_get_window_attributes_reply(connection_, cookie, nullptr);
            if (attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE && !attributes->override_redirect)
                mapped = true;
            std::free(attributes);
        }
        return mapped;
    }

private:
    xcb_connection_t *connection_ = nullptr;
    xcb_window_t root_ = XCB_WINDOW_NONE;
};

struct StartTimes {
    std::optional<double> window_ms;
    std::optional<double> services_ms;
    QStringList trace;
};

StartTimes time_one_start(
    const QString &program, const QString &data_dir, const QString &display, WindowWatch &watch, bool trace)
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
    process.start(program, {});
    if (!process.waitForStarted(kGiveUpMs)) {
        print(QStringLiteral("bench_startup: cannot start ") + program + QStringLiteral(": ") + process.errorString());
        return times;
    }
    QByteArray pending;
    while ((!times.window_ms || !times.services_ms) && timer.elapsed() < kGiveUpMs
        && process.state() == QProcess::Running) {
        process.waitForReadyRead(kPollMs);
        pending += process.readAllStandardOutput();
        for (qsizetype end = pending.indexOf('\n'); end >= 0; end = pending.indexOf('\n')) {
            const QByteArray line = pending.left(end);
            pending.remove(0, end + 1);
            if (trace)
                times.trace << fixed_text(ms_since(timer), 1) + QStringLiteral(" ms  ") + QString::fromUtf8(line);
            if (!times.services_ms && line == kServicesLine)
                times.services_ms = ms_since(timer);
        }
        if (!times.window_ms && watch.any_mapped()) {
            times.window_ms = ms_since(timer);
            if (trace)
                times.trace << fixed_text(*times.window_ms, 1) + QStringLiteral(" ms  (first window mapped)");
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
    int rounds = 5;
    bool trace = false;
    const QStringList args = app.arguments();
    for (int i = 1; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--program") && i + 1 < args.size())
            program = args[++i];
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
    print(QStringLiteral("Program ") + program + QStringLiteral(", Xvfb on ") + xvfb.display()
        + QStringLiteral(", no window manager, ") + fixed_text(rounds, 0) + QStringLiteral(" rounds"));

    struct Series {
        QString name;
        std::vector<double> window;
        std::vector<double> services;
    };
    Series fresh { QStringLiteral("Fresh data folder"), {}, {} };
    Series again { QStringLiteral("Second start, same folder"), {}, {} };
    for (int round = 0; round < rounds; ++round) {
        TempDataDir dir;
        for (Series *series : { &fresh, &again }) {
            const StartTimes times = time_one_start(program, dir.path(), xvfb.display(), watch, trace);
            if (times.window_ms)
                series->window.push_back(*times.window_ms);
            if (times.services_ms)
                series->services.push_back(*times.services_ms);
            if (trace) {
                print(series->name + QStringLiteral(", round ") + fixed_text(round + 1, 0) + QStringLiteral(":"));
                for (const QString &line : times.trace)
                    print(QStringLiteral("  ") + line);
            }
        }
    }
    for (const Series *series : { &fresh, &again }) {
        print(series->name + QStringLiteral(": first window ") + median_text(series->window, rounds)
            + QStringLiteral(" (goal <= 150 ms); \"Background services started\" ")
            + median_text(series->services, rounds) + QStringLiteral(" (goal <= 200 ms)"));
    }
    return 0;
}
