#include "headless_sway.h"

#include "platform/linux/linux_platform.h"
#include "platform/linux/sway_ipc.h"
#include "platform/linux/wayland_desktop.h"
#include "platform/linux/x11_desktop.h"
#include "support/diag_capture.h"
#include "support/temp_data_dir.h"
#include "support/test_main.h"

#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

using namespace norvellix;
using namespace norvellix::test;

namespace {

#define START_SWAY(sway)                                                                                               \
    do {                                                                                                               \
        if (!(sway).start())                                                                                           \
            QSKIP(qPrintable(QStringLiteral("headless sway cannot run here: ") + (sway).error()));                     \
    } while (false)

struct Seen {
    QString app_id;
    QString title;
    std::int64_t pid = 0;
};

Seen seen(WaylandDesktop &desktop)
{
    const std::optional<ForegroundWindow> window = desktop.foreground();
    if (!window)
        return {};
    return { desktop.window_class(window->window_id), window->title, window->pid };
}

} // namespace

// The Wayland backend against a real compositor: headless sway with native terminals.
class TestWaylandDesktop : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void focused_window_is_read_from_sway_tree_data()
    {
        QTest::addColumn<QByteArray>("tree");
        QTest::addColumn<bool>("found");
        QTest::addColumn<qint64>("pid");
        QTest::addColumn<QString>("app_id");
        QTest::addColumn<QString>("title");

        // A workspace with a tiled pair; the second has the focus. The focused flag of its
        // parents is false, as sway sends it.
        QTest::newRow("tiled native window") << QByteArray(R"({"type":"root","focused":false,"nodes":[
            {"type":"output","focused":false,"nodes":[{"type":"workspace","focused":false,"nodes":[
              {"type":"con","focused":false,"pid":11,"app_id":"alpha","name":"One"},
              {"type":"con","focused":true,"pid":12,"app_id":"beta","name":"Two"}]}]}]})")
                                             << true << qint64(12) << "beta"
                                             << "Two";
        // An X11 window has no app_id; its class names it.
        QTest::newRow("floating X11 window") << QByteArray(R"({"focused":false,"nodes":[{"focused":false,
            "nodes":[],"floating_nodes":[{"focused":true,"pid":21,"app_id":null,
            "window_properties":{"class":"Gimp","instance":"gimp"},"name":"Image"}]}]})")
                                             << true << qint64(21) << "Gimp"
                                             << "Image";
        // An empty workspace holds the focus: there is no window.
        QTest::newRow("focused empty workspace") << QByteArray(R"({"focused":false,"nodes":[
            {"type":"workspace","focused":true,"name":"1","nodes":[]}]})")
                                                 << false << qint64(0) << ""
                                                 << "";
        QTest::newRow("not a tree") << QByteArray("[1,2") << false << qint64(0) << ""
                                    << "";
    }
    void focused_window_is_read_from_sway_tree()
    {
        QFETCH(QByteArray, tree);
        QFETCH(bool, found);
        const std::optional<SwayFocusedWindow> window = sway_focused_window_in_tree(tree);
        QCOMPARE(window.has_value(), found);
        if (!found)
            return;
        QFETCH(qint64, pid);
        QFETCH(QString, app_id);
        QFETCH(QString, title);
        QCOMPARE(window->pid, pid);
        QCOMPARE(window->app_id, app_id);
        QCOMPARE(window->title, title);
    }

    // Without a compositor that lists its windows, the X11 backend stays, and says so once.
    void without_compositor_the_x11_backend_stays()
    {
        QTemporaryDir runtime;
        ScopedEnv runtime_env("XDG_RUNTIME_DIR", runtime.path());
        ScopedEnv wayland("WAYLAND_DISPLAY", QStringLiteral("wayland-none"));
        ScopedEnv no_display("DISPLAY", std::nullopt);
        QVERIFY(!WaylandDesktop::open());
        DiagCapture diag;
        const Platform first = make_linux_platform();
        const Platform second = make_linux_platform();
        QVERIFY(dynamic_cast<X11Desktop *>(first.foreground.get()));
        QVERIFY(dynamic_cast<X11Desktop *>(second.idle.get()));
        QVERIFY(!first.foreground->available());
        // Native windows are out of its sight: the app lock is told it cannot act.
        QVERIFY(!first.foreground->sees_window_processes());
        const QStringList told = diag.lines().filter(QStringLiteral("Foreground and idle from"));
        QVERIFY2(told.size() <= 1, qPrintable(told.join(QLatin1Char('\n'))));
        for (const QString &line : told)
            QCOMPARE(line,
                QStringLiteral("Foreground and idle from X11 (the Wayland compositor does not list its windows)"));
    }

    void platform_chooses_sway_and_tells_it_once()
    {
        HeadlessSway sway;
        START_SWAY(sway);
        DiagCapture diag;
        const Platform platform = make_linux_platform();
        const Platform again = make_linux_platform();
        QVERIFY(dynamic_cast<WaylandDesktop *>(platform.foreground.get()));
        QCOMPARE(platform.foreground, std::dynamic_pointer_cast<ForegroundWindowSource>(platform.idle));
        QVERIFY(platform.idle->available());
        QVERIFY(platform.foreground->sees_window_processes());
        QVERIFY(dynamic_cast<WaylandDesktop *>(platform.window_control.get()));
        QCOMPARE(diag.lines().filter(QStringLiteral("Foreground and idle from")),
            QStringList { QStringLiteral("Foreground and idle from wlroots foreign-toplevel, sway IPC and "
                                         "org_kde_kwin_idle") });
        // The compositor is part of the desktop, never a process to end.
        QCOMPARE(platform.foreground->display_core_pids(), std::vector<std::int64_t> { sway.pid() });
    }

    void foreground_follows_the_focus()
    {
        HeadlessSway sway;
        START_SWAY(sway);
        QProcess *alpha = sway.start_terminal(QStringLiteral("alpha"), QStringLiteral("First window"));
        QVERIFY(alpha);
        // This one renames its window when a line reaches it through a pipe.
        QTemporaryDir pipes;
        const QString rename = pipes.filePath(QStringLiteral("rename"));
        QCOMPARE(::mkfifo(QFile::encodeName(rename).constData(), 0600), 0);
        QProcess *beta = sway.start_terminal(QStringLiteral("beta"), QStringLiteral("Second window"), {},
            { QStringLiteral("sh"), QStringLiteral("-c"),
                QStringLiteral("read line < \"$0\"; printf '\\033]2;Renamed\\007'; exec sleep 600"), rename });
        QVERIFY(beta);
        const std::shared_ptr<WaylandDesktop> desktop = WaylandDesktop::open();
        QVERIFY(desktop);

        struct Step {
            QString app_id;
            QString title;
            std::int64_t pid;
        };
        const std::vector<Step> steps { { "alpha", "First window", alpha->processId() },
            { "beta", "Second window", beta->processId() }, { "alpha", "First window", alpha->processId() } };
        for (const Step &step : steps) {
            QVERIFY(sway.command(QStringLiteral("[app_id=%1] focus").arg(step.app_id)));
            QTRY_COMPARE(seen(*desktop).app_id, step.app_id);
            const Seen now = seen(*desktop);
            QCOMPARE(now.title, step.title);
            QCOMPARE(now.pid, step.pid);
        }
        // A title the application changes later is read too.
        QVERIFY(sway.command(QStringLiteral("[app_id=beta] focus")));
        QTRY_COMPARE(seen(*desktop).app_id, QStringLiteral("beta"));
        QFile pipe(rename);
        QVERIFY(pipe.open(QIODevice::WriteOnly));
        QVERIFY(pipe.write("go\n") == 3);
        pipe.close();
        QTRY_COMPARE(seen(*desktop).title, QStringLiteral("Renamed"));

        // An empty workspace has no foreground window.
        QVERIFY(sway.command(QStringLiteral("workspace 2")));
        QTRY_VERIFY(!desktop->foreground());
    }

    // Another wlroots compositor: windows are read, their processes stay unknown.
    void without_sway_ipc_processes_are_unknown()
    {
        HeadlessSway sway;
        START_SWAY(sway);
        QVERIFY(sway.start_terminal(QStringLiteral("alpha"), QStringLiteral("First window")));
        ScopedEnv no_ipc("SWAYSOCK", std::nullopt);
        const std::shared_ptr<WaylandDesktop> desktop = WaylandDesktop::open();
        QVERIFY(desktop);
        QCOMPARE(
            desktop->route(), QStringLiteral("wlroots foreign-toplevel and org_kde_kwin_idle (process IDs unknown)"));
        QVERIFY(!desktop->sees_window_processes());
        QTRY_COMPARE(seen(*desktop).app_id, QStringLiteral("alpha"));
        QCOMPARE(seen(*desktop).title, QStringLiteral("First window"));
        QCOMPARE(seen(*desktop).pid, std::int64_t { 0 });
    }

    void closing_a_window_ends_its_client()
    {
        HeadlessSway sway;
        START_SWAY(sway);
        QProcess *alpha = sway.start_terminal(QStringLiteral("alpha"), QStringLiteral("To close"));
        QVERIFY(alpha);
        const std::shared_ptr<WaylandDesktop> desktop = WaylandDesktop::open();
        QVERIFY(desktop);
        QTRY_VERIFY(desktop->foreground().has_value());
        const std::uint64_t window = desktop->foreground()->window_id;
        QSignalSpy finished(alpha, &QProcess::finished);
        QVERIFY(desktop->request_close(window));
        QVERIFY(finished.wait(5000));
        QTRY_VERIFY(!desktop->foreground());
        // The window is gone: its number asks nothing of anyone.
        QVERIFY(!desktop->request_close(window));
        QVERIFY(!desktop->minimize(window));
    }

    void idle_time_starts_after_the_step_and_input_resets_it()
    {
        HeadlessSway sway;
        START_SWAY(sway);
        QVERIFY(sway.start_terminal(QStringLiteral("alpha"), QStringLiteral("Typing here")));
        WaylandDesktopOptions options;
        options.idle_step = std::chrono::milliseconds(2000);
        const std::shared_ptr<WaylandDesktop> desktop = WaylandDesktop::open(options);
        QVERIFY(desktop);
        QVERIFY(desktop->idle_available());
        QVERIFY(sway.type_keys());
        QCOMPARE(desktop->idle_ms(), std::int64_t { 0 });
        QTRY_VERIFY_WITH_TIMEOUT(desktop->idle_ms() >= 2000, 6000);
        const std::int64_t idle = desktop->idle_ms();
        QVERIFY2(idle < 4000, qPrintable(QString::number(idle)));
        QVERIFY(sway.type_keys());
        QTRY_COMPARE(desktop->idle_ms(), std::int64_t { 0 });
    }

    // A compositor that goes away: the next call fails, it does not hang or crash.
    void a_lost_compositor_is_an_error()
    {
        auto sway = std::make_unique<HeadlessSway>();
        START_SWAY(*sway);
        const std::shared_ptr<WaylandDesktop> desktop = WaylandDesktop::open();
        QVERIFY(desktop);
        sway.reset();
        QVERIFY_THROWS_EXCEPTION(PlatformError, desktop->foreground());
        QVERIFY_THROWS_EXCEPTION(PlatformError, desktop->idle_ms());
    }
};

NORVELLIX_TEST_CLASS(TestWaylandDesktop)

#include "test_wayland_desktop.moc"
