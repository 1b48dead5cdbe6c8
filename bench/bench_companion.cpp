// The desktop companion at rest: CPU time of this process per minute, on a private Xvfb with
// openbox and xcompmgr, in three phases of the same length: no companion (the floor); the
// program's companion idle at its corner (wandering, blinking); the same with the drawing's
// expression timer stopped. The difference of the last two is the repaint timer's cost. Goal:
// the companion at most 0.05 CPU-s per minute above the floor. Before the phases it renders
// 1000 frames of the 128 px drawn companion into an image, in every mood (goal: a mean under
// 1 ms a frame), beside an empty widget of the same size rendered the same way. Asserts
// nothing; CTest never runs it.
//
//   bench_companion [--seconds S]

#include "assistant/assistant_parts.h"
#include "assistant/buddy_controller.h"
#include "assistant/companion/buddy_widget.h"
#include "base/clock.h"
#include "base/diag.h"
#include "base/numbers.h"
#include "config.h"
#include "platform/linux/cpu_time.h"
#include "support/diag_capture.h"
#include "support/scoped_config.h"
#include "support/temp_data_dir.h"
#include "support/xvfb_server.h"

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QImage>
#include <QProcess>
#include <QTimer>

#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>

using namespace norvellix;
using namespace norvellix::test;

namespace {

void print(const QString &text)
{
    const QByteArray utf8 = text.toUtf8() + '\n';
    std::fwrite(utf8.constData(), 1, static_cast<size_t>(utf8.size()), stdout);
    std::fflush(stdout);
}

// CPU seconds per minute of this process while the event loop runs for `seconds`.
double cpu_per_minute(int seconds)
{
    const double start = process_cpu_seconds();
    QEventLoop loop;
    QTimer::singleShot(seconds * 1000, &loop, &QEventLoop::quit);
    loop.exec();
    return (process_cpu_seconds() - start) * 60.0 / seconds;
}

// Mean milliseconds to render `widget` into a transparent image, over `frames` frames; `step`
// runs before each frame.
double render_ms(QWidget &widget, int frames, const std::function<void()> &step)
{
    QImage image(widget.size(), QImage::Format_ARGB32_Premultiplied);
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < frames; ++i) {
        step();
        image.fill(Qt::transparent);
        widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    }
    return static_cast<double>(timer.nsecsElapsed()) / 1e6 / frames;
}

void print_frame_costs()
{
    QWidget empty;
    empty.setFixedSize(128, 128);
    empty.setAttribute(Qt::WA_TranslucentBackground);
    const double floor = render_ms(empty, 1000, [] {});
    print(QStringLiteral("empty 128 px widget:       %1 ms a frame (reference)").arg(fixed_text(floor, 4)));
    BuddyWidget buddy;
    double total = 0.0;
    for (const QString &state : BuddyWidget::STATES) {
        buddy.set_state(state);
        const double mean = render_ms(buddy, 1000, [&buddy] { buddy.tick_expression(); });
        total += mean;
        print(QStringLiteral("companion %1 %2 ms a frame").arg(state + QLatin1Char(':'), -10).arg(fixed_text(mean, 4)));
    }
    print(QStringLiteral("companion, all moods:      %1 ms a frame (goal < 1 ms)")
              .arg(fixed_text(total / BuddyWidget::STATES.size(), 4)));
}

int run_phases(int argc, char **argv, int seconds)
{
    QApplication app(argc, argv);
    TempDataDir data;
    Config cfg;
    ScopedConfig registered(cfg);
    DiagCapture quiet; // the companion's lines are not figures

    print_frame_costs();
    print(QStringLiteral("phase: %1 s each, display %2").arg(seconds).arg(qEnvironmentVariable("DISPLAY")));
    // Let start-up settle before the floor is taken.
    cpu_per_minute(2);
    const double floor = cpu_per_minute(seconds);
    print(QStringLiteral("no companion:              %1 CPU-s/min").arg(fixed_text(floor, 4)));

    SystemClock clock;
    ProductionAssistantParts parts(clock, nullptr);
    std::unique_ptr<CompanionWindow> made = parts.make_companion(nullptr, nullptr);
    auto *buddy = qobject_cast<DesktopBuddy *>(made.get());
    const QRect area = *parts.available_area();
    buddy->place_at(QPoint(area.x() + area.width() - 148, area.y() + area.height() - 148));
    cpu_per_minute(2);
    const double idle = cpu_per_minute(seconds);
    print(QStringLiteral("companion idle:            %1 CPU-s/min (%2 above the floor; goal <= 0.05)")
              .arg(fixed_text(idle, 4), fixed_text(idle - floor, 4)));

    for (QTimer *timer : buddy->buddy_widget->findChildren<QTimer *>())
        timer->stop();
    cpu_per_minute(2);
    const double still = cpu_per_minute(seconds);
    print(QStringLiteral("companion, drawing still:  %1 CPU-s/min").arg(fixed_text(still, 4)));
    print(QStringLiteral("expression timer's cost:   %1 CPU-s/min").arg(fixed_text(idle - still, 4)));
    buddy->cleanup();
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    int seconds = 60;
    bool child = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--seconds") == 0 && i + 1 < argc)
            seconds = std::atoi(argv[++i]);
        else if (std::strcmp(argv[i], "--child") == 0)
            child = true;
    }
    if (seconds <= 0)
        seconds = 60;
    if (child)
        return run_phases(argc, argv, seconds);

    // The parent owns the private display and runs the phases in a child attached to it.
    QCoreApplication app(argc, argv);
    XvfbServer xvfb;
    if (!xvfb.start({ QStringLiteral("-screen"), QStringLiteral("0"), QStringLiteral("1920x1080x24") })
        || !xvfb.start_window_manager() || !xvfb.start_compositor()) {
        print(QStringLiteral("cannot prepare the display: ") + xvfb.error());
        return 1;
    }
    QProcess phases;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    environment.insert(QStringLiteral("DISPLAY"), xvfb.display());
    phases.setProcessEnvironment(environment);
    phases.setProcessChannelMode(QProcess::ForwardedChannels);
    phases.start(QCoreApplication::applicationFilePath(),
        { QStringLiteral("--child"), QStringLiteral("--seconds"), QString::number(seconds) });
    if (!phases.waitForFinished((seconds * 3 + 60) * 1000))
        return 1;
    return phases.exitCode();
}
