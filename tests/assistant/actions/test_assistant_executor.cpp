#include "assistant/actions/assistant_actions.h"
#include "assistant/memory/assistant_store.h"
#include "platform/fake/fake_desktop_files.h"
#include "platform/fake/fake_file_ops.h"
#include "platform/fake/fake_process_info.h"
#include "support/db_fixture.h"
#include "support/fake_host_app.h"
#include "support/fake_shell.h"
#include "support/temp_data_dir.h"
#include "support/test_main.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <cerrno>
#include <memory>

using namespace norvellix;
using namespace norvellix::test;

namespace {

const QString kCapability = QStringLiteral(
    "I can help with Norvellix controls, quick stats, app launching and closing, local file search, opening folders, "
    "reading text files, moving or renaming files with confirmation, notes, websites, reminders, and a few media "
    "controls right now.");
const QString kGeneric = QStringLiteral("I tried to help with that, but something got in the way: ");
const QString kNotFound = QStringLiteral("I couldn't find that app on this computer yet.");
const QString kNothingPending = QStringLiteral("There isn't a pending file action waiting for confirmation.");
const QString kExpired = QStringLiteral("That pending action expired, so I didn't change anything.");
const QString kBreakText = QStringLiteral(
    "I started a gentle %1-minute break prompt for you. This is a good time to stand up, breathe, and look away from "
    "the screen.");

// A folder named by its path, made on first use by the files written into it.
struct FolderIn {
    explicit FolderIn(QString base)
        : base(std::move(base))
    {
        QDir().mkpath(this->base);
    }
    QString filePath(const QString &name) const { return base + QLatin1Char('/') + name; }
    QString base;
};

// An executor over a fake host, real files through FakeFileOps and a virtual clock.
// A host whose focus tab reports a scripted session, recording the slot calls it gets.
class FocusStateHost final : public QObject {
    Q_OBJECT

public:
    QVariantMap state;
    QStringList calls;

    Q_INVOKABLE QVariantMap focus_session_state() const { return state; }

public Q_SLOTS:
    void start_focus_session(int duration_minutes) { calls << QStringLiteral("start %1").arg(duration_minutes); }
    void assistant_schedule_message(int delay_ms, const QString &, const QString &)
    {
        calls << QStringLiteral("schedule %1").arg(delay_ms);
    }
};

struct ExecutorRig {
    explicit ExecutorRig(QObject *host_override = nullptr, bool with_host = true)
        : clock(QStringLiteral("2025-06-03 14:07:09.000042"))
    {
        platform.file_ops = files;
        platform.recycle_bin = trash;
        executor = std::make_unique<AssistantActionExecutor>(
            nullptr, nullptr, with_host ? (host_override ? host_override : &host) : nullptr, platform, clock);
    }

    ActionResult run(const QString &name, const QVariantMap &payload = {}) { return executor->execute(name, payload); }
    // Lets the queued slot calls run.
    void settle() { QCoreApplication::processEvents(); }

    ScopedTimeZone zone { QStringLiteral("XST-2") };
    TempDataDir data;
    TestClock clock;
    FakeHostApp host;
    std::shared_ptr<FakeFileOps> files = std::make_shared<FakeFileOps>();
    std::shared_ptr<FakeRecycleBin> trash = std::make_shared<FakeRecycleBin>();
    Platform platform;
    std::unique_ptr<AssistantActionExecutor> executor;
};

QVariantMap profile(const QVariant &allow)
{
    QVariantMap profile_map;
    if (allow.isValid())
        profile_map.insert(QStringLiteral("allow_heavy_actions"), allow);
    return profile_map;
}

void write_file(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

QByteArray read_file(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return "<missing>";
    return file.readAll();
}

QVariantMap paths(const QString &source, const QString &destination)
{
    return { { QStringLiteral("source"), source }, { QStringLiteral("destination"), destination } };
}

} // namespace

class TestAssistantExecutor : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void dispatch_reads_the_name_as_written_data()
    {
        QTest::addColumn<QVariant>("name");
        QTest::addColumn<bool>("runs");
        QTest::newRow("capitals and blanks") << QVariant(QStringLiteral(" SHOW_DASHBOARD ")) << true;
        QTest::newRow("tab around") << QVariant(QStringLiteral("\tshow_dashboard\n")) << true;
        QTest::newRow("blank inside") << QVariant(QStringLiteral("show dashboard")) << false;
        QTest::newRow("hyphen") << QVariant(QStringLiteral("show-dashboard")) << false;
        QTest::newRow("empty") << QVariant(QString(QLatin1String(""))) << false;
        QTest::newRow("absent") << QVariant(QString()) << false;
    }
    void dispatch_reads_the_name_as_written()
    {
        QFETCH(QVariant, name);
        QFETCH(bool, runs);
        ExecutorRig rig;
        const ActionResult result = rig.run(name.toString());
        rig.settle();
        QCOMPARE(result.success, runs);
        if (runs) {
            QCOMPARE(rig.host.calls.size(), 1);
            QCOMPARE(rig.host.calls[0].args, QVariantList { QStringLiteral("dashboard") });
        } else {
            QCOMPARE(result.message, kCapability);
            QVERIFY(rig.host.calls.isEmpty());
        }
    }

    void heavy_action_gate_data()
    {
        QTest::addColumn<QVariantMap>("payload");
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("expected");
        const QString held
            = QStringLiteral("I'm holding off on a broader file search right now because the computer is under load.");
        // Reaching the search handler without a query gives its own reply.
        const QString searched = QStringLiteral("I need a file or folder name to search for.");
        const QString focus = QStringLiteral("I opened the focus workspace for you.");
        const QString key = QStringLiteral("_resource_profile");
        QTest::newRow("no profile, search") << QVariantMap {} << "search_path" << searched;
        QTest::newRow("empty profile, search") << QVariantMap { { key, profile({}) } } << "search_path" << searched;
        QTest::newRow("allowed, search") << QVariantMap { { key, profile(true) } } << "search_path" << searched;
        QTest::newRow("forbidden, search") << QVariantMap { { key, profile(false) } } << "search_path" << held;
        QTest::newRow("forbidden, tab") << QVariantMap { { key, profile(false) } } << "show_focus" << focus;
        QTest::newRow("no profile, tab") << QVariantMap {} << "show_focus" << focus;
    }
    void heavy_action_gate()
    {
        QFETCH(QVariantMap, payload);
        QFETCH(QString, action);
        QFETCH(QString, expected);
        ExecutorRig rig;
        QCOMPARE(rig.run(action, payload).message, expected);
    }

    // The four host slots as queued calls, the exact replies and the clamp of a break's delay.
    void in_program_actions_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QVariant>("minutes");
        QTest::addColumn<QString>("slot");
        QTest::addColumn<QVariantList>("args");
        QTest::addColumn<QString>("expected");
        const QVariant none;
        const QString focus = QStringLiteral("I started a %1-minute focus session and opened the focus tab for you.");
        const QString tab = QStringLiteral("open_tab");
        const QString start = QStringLiteral("start_focus_session");
        const QString schedule = QStringLiteral("assistant_schedule_message");
        const QString title = QStringLiteral("Norvellix Break");
        const auto prompt = [](int minutes) {
            return QStringLiteral("Take a %1-minute break. Step away, stretch, and let your eyes rest.").arg(minutes);
        };
        QTest::newRow("dashboard") << "show_dashboard" << none << tab << QVariantList { "dashboard" }
                                   << "I opened your dashboard so we can look at the bigger picture together.";
        QTest::newRow("analytics") << "show_analytics" << none << tab << QVariantList { "analytics" }
                                   << "I opened analytics for you so we can dig into the patterns.";
        QTest::newRow("focus tab") << "show_focus" << none << tab << QVariantList { "focus" }
                                   << "I opened the focus workspace for you.";
        QTest::newRow("settings") << "show_settings" << none << tab << QVariantList { "settings" }
                                  << "I opened settings so you can adjust how I behave.";
        QTest::newRow("focus default") << "start_focus_session" << none << start << QVariantList { 25 }
                                       << focus.arg(25);
        QTest::newRow("focus zero") << "start_focus_session" << QVariant(0) << start << QVariantList { 25 }
                                    << focus.arg(25);
        QTest::newRow("focus 45") << "start_focus_session" << QVariant(45) << start << QVariantList { 45 }
                                  << focus.arg(45);
        QTest::newRow("focus text") << "start_focus_session" << QVariant(QStringLiteral("45")) << start
                                    << QVariantList { 45 } << focus.arg(45);
        QTest::newRow("focus padded text") << "start_focus_session" << QVariant(QStringLiteral(" 45 ")) << start
                                           << QVariantList { 45 } << focus.arg(45);
        QTest::newRow("focus fraction") << "start_focus_session" << QVariant(12.7) << start << QVariantList { 12 }
                                        << focus.arg(12);
        QTest::newRow("focus true") << "start_focus_session" << QVariant(true) << start << QVariantList { 1 }
                                    << focus.arg(1);
        QTest::newRow("break default") << "start_break_timer" << none << schedule
                                       << QVariantList { 300000, title, prompt(5) } << kBreakText.arg(5);
        QTest::newRow("break 10") << "start_break_timer" << QVariant(10) << schedule
                                  << QVariantList { 600000, title, prompt(10) } << kBreakText.arg(10);
        QTest::newRow("break negative") << "start_break_timer" << QVariant(-3) << schedule
                                        << QVariantList { -180000, title, prompt(-3) } << kBreakText.arg(-3);
        QTest::newRow("break largest") << "start_break_timer" << QVariant(35791) << schedule
                                       << QVariantList { 2147460000, title, prompt(35791) } << kBreakText.arg(35791);
        QTest::newRow("break beyond a timer")
            << "start_break_timer" << QVariant(35792) << schedule << QVariantList { 2147460000, title, prompt(35791) }
            << kBreakText.arg(35791);
        QTest::newRow("break beyond 64 bits")
            << "start_break_timer" << QVariant(QStringLiteral("99999999999999999999")) << schedule
            << QVariantList { 2147460000, title, prompt(35791) } << kBreakText.arg(35791);
        QTest::newRow("break far below") << "start_break_timer" << QVariant(-40000) << schedule
                                         << QVariantList { -2147460000, title, prompt(-35791) }
                                         << kBreakText.arg(-35791);
    }
    void in_program_actions()
    {
        QFETCH(QString, action);
        QFETCH(QVariant, minutes);
        QFETCH(QString, slot);
        QFETCH(QVariantList, args);
        QFETCH(QString, expected);
        ExecutorRig rig;
        QVariantMap payload;
        if (minutes.isValid())
            payload.insert(QStringLiteral("duration_minutes"), minutes);
        const ActionResult result = rig.run(action, payload);
        QVERIFY(result.success);
        QCOMPARE(result.message, expected);
        QVERIFY(!result.data);
        // Queued: nothing has run yet.
        QVERIFY(rig.host.calls.isEmpty());
        rig.settle();
        QCOMPARE(rig.host.calls.size(), 1);
        QCOMPARE(rig.host.calls[0].name, slot);
        QCOMPARE(rig.host.calls[0].args, args);
    }

    // A session already open in the focus tab is reported with its time left, never restarted;
    // a break prompt is not started while a focus session runs.
    void an_open_session_is_reported_not_restarted_data()
    {
        QTest::addColumn<QVariantMap>("state");
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<QStringList>("calls");
        const auto session = [](bool is_break, bool paused, int seconds_left) {
            return QVariantMap { { QStringLiteral("open"), true }, { QStringLiteral("break"), is_break },
                { QStringLiteral("paused"), paused }, { QStringLiteral("seconds_left"), seconds_left } };
        };
        const QVariantMap idle { { QStringLiteral("open"), false } };
        const QString focus = QStringLiteral("start_focus_session");
        const QString pause = QStringLiteral("start_break_timer");

        QTest::newRow("focus, none open") << idle << focus
                                          << "I started a 25-minute focus session and opened the focus tab for you."
                                          << QStringList { "start 25" };
        QTest::newRow("focus, one running") << session(false, false, 1061) << focus
                                            << "A focus session is already running with 18m left, so I left it going."
                                            << QStringList();
        QTest::newRow("focus, one paused")
            << session(false, true, 3000) << focus
            << "A focus session is already open and paused with 50m left. Press Start in the focus tab to pick it up "
               "again."
            << QStringList();
        QTest::newRow("focus, a break running") << session(true, false, 600) << focus
                                                << "I started a 25-minute focus session and opened the focus tab for you."
                                                << QStringList { "start 25" };
        QTest::newRow("break, focus running")
            << session(false, false, 30) << pause
            << "Your focus session is still running with less than a minute left, so I didn't start a break prompt. "
               "Pause it in the focus tab when you want to step away."
            << QStringList();
        QTest::newRow("break, focus paused") << session(false, true, 600) << pause << kBreakText.arg(5)
                                             << QStringList { "schedule 300000" };
        QTest::newRow("break, none open") << idle << pause << kBreakText.arg(5) << QStringList { "schedule 300000" };
    }
    void an_open_session_is_reported_not_restarted()
    {
        QFETCH(QVariantMap, state);
        QFETCH(QString, action);
        QFETCH(QString, expected);
        QFETCH(QStringList, calls);
        FocusStateHost host;
        host.state = state;
        ExecutorRig rig(&host);
        const ActionResult result = rig.run(action);
        QVERIFY(result.success);
        QCOMPARE(result.message, expected);
        rig.settle();
        QCOMPARE(host.calls, calls);
    }

    // A request to stop a session says how the focus tab does it; a length the tab does not offer
    // starts the nearest and says so.
    void stopping_and_lengths_the_tab_does_not_offer_data()
    {
        QTest::addColumn<QVariantMap>("state");
        QTest::addColumn<QString>("action");
        QTest::addColumn<QVariantMap>("payload");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<QStringList>("calls");
        const QVariantMap running { { QStringLiteral("open"), true }, { QStringLiteral("break"), false },
            { QStringLiteral("paused"), false }, { QStringLiteral("seconds_left"), 1061 } };
        const QVariantMap idle { { QStringLiteral("open"), false } };
        const QVariantMap stop { { QStringLiteral("request"), QStringLiteral("stop") } };
        QTest::newRow("stop a running session")
            << running << "show_focus" << stop
            << "Your focus session has 18m left. In the focus tab, press Pause to pause your session or Reset to end it."
            << QStringList();
        QTest::newRow("stop, none running") << idle << "show_focus" << stop
                                            << "There's no focus session running right now." << QStringList();
        QTest::newRow("nearest length")
            << idle << "start_focus_session"
            << QVariantMap { { QStringLiteral("duration_minutes"), 25 }, { QStringLiteral("requested_minutes"), 2 } }
            << "The focus tab offers 25, 45 or 60 minutes, not 2, so I started the nearest: a 25-minute focus "
               "session. The focus tab is open."
            << QStringList { "start 25" };
        QTest::newRow("a length it offers")
            << idle << "start_focus_session"
            << QVariantMap { { QStringLiteral("duration_minutes"), 45 }, { QStringLiteral("requested_minutes"), 45 } }
            << "I started a 45-minute focus session and opened the focus tab for you." << QStringList { "start 45" };
    }
    void stopping_and_lengths_the_tab_does_not_offer()
    {
        QFETCH(QVariantMap, state);
        QFETCH(QString, action);
        QFETCH(QVariantMap, payload);
        QFETCH(QString, expected);
        QFETCH(QStringList, calls);
        FocusStateHost host;
        host.state = state;
        ExecutorRig rig(&host);
        const ActionResult result = rig.run(action, payload);
        QVERIFY(result.success);
        QCOMPARE(result.message, expected);
        rig.settle();
        QCOMPARE(host.calls, calls);
    }

    // From the engine's worker thread the state is read on the host's thread.
    void the_session_state_is_read_on_the_hosts_thread()
    {
        FocusStateHost host;
        host.state = { { QStringLiteral("open"), true }, { QStringLiteral("break"), false },
            { QStringLiteral("paused"), false }, { QStringLiteral("seconds_left"), 120 } };
        ExecutorRig rig(&host);
        ActionResult result;
        std::unique_ptr<QThread> worker(
            QThread::create([&] { result = rig.run(QStringLiteral("start_focus_session")); }));
        worker->start();
        QTRY_VERIFY(worker->isFinished());
        QCOMPARE(result.message, QStringLiteral("A focus session is already running with 2m left, so I left it going."));
    }

    void without_a_host_data()
    {
        QTest::addColumn<bool>("bare_host");
        QTest::newRow("no host") << false;
        QTest::newRow("host without the slots") << true;
    }
    void without_a_host()
    {
        QFETCH(bool, bare_host);
        QTest::failOnWarning(QRegularExpression(QStringLiteral(".*")));
        QObject bare;
        ExecutorRig rig(bare_host ? &bare : nullptr, bare_host);
        const QList<std::pair<QString, QString>> expected {
            { QStringLiteral("show_dashboard"), QStringLiteral("I couldn't open the dashboard from here.") },
            { QStringLiteral("show_analytics"), QStringLiteral("I couldn't open analytics from here.") },
            { QStringLiteral("show_focus"), QStringLiteral("I couldn't open the focus workspace from here.") },
            { QStringLiteral("show_settings"), QStringLiteral("I couldn't open settings from here.") },
            { QStringLiteral("start_focus_session"), QStringLiteral("I couldn't start a focus session right now.") },
        };
        for (const auto &[action, message] : expected) {
            const ActionResult result = rig.run(action);
            QVERIFY(!result.success);
            QCOMPARE(result.message, message);
        }
        // The break prompt is promised all the same; it follows the fallback, which drops it here.
        const ActionResult result = rig.run(QStringLiteral("start_break_timer"));
        QVERIFY(result.success);
        QCOMPARE(result.message, kBreakText.arg(5));
        QVERIFY(!rig.executor->_invoke_host_app("open_tab", { QStringLiteral("focus") }));
        // A slot of that name but other argument types is not taken either.
        ExecutorRig typed;
        QVERIFY(!typed.executor->_invoke_host_app("open_tab", { 3 }));
        typed.settle();
        QVERIFY(typed.host.calls.isEmpty());
    }

    void minutes_that_are_no_number_fail_before_the_host_data()
    {
        QTest::addColumn<QVariant>("minutes");
        QTest::newRow("word") << QVariant(QStringLiteral("abc"));
        QTest::newRow("decimal text") << QVariant(QStringLiteral("4.5"));
        QTest::newRow("digits inside") << QVariant(QStringLiteral("4 5"));
        QTest::newRow("a list") << QVariant(QVariantList { 5 });
    }
    void minutes_that_are_no_number_fail_before_the_host()
    {
        QFETCH(QVariant, minutes);
        ExecutorRig rig;
        for (const QString &action : { QStringLiteral("start_focus_session"), QStringLiteral("start_break_timer") }) {
            const ActionResult result = rig.run(action, { { QStringLiteral("duration_minutes"), minutes } });
            QVERIFY(!result.success);
            QVERIFY2(result.message.startsWith(kGeneric), qPrintable(result.message));
        }
        rig.settle();
        QVERIFY(rig.host.calls.isEmpty());
    }

    // The worker runs no event loop: the slots still run, on the host's (main) thread.
    void slots_run_on_the_host_thread()
    {
        ExecutorRig rig;
        std::unique_ptr<QThread> worker(QThread::create([&] {
            rig.run(QStringLiteral("show_analytics"));
            rig.run(QStringLiteral("start_focus_session"), { { QStringLiteral("duration_minutes"), 45 } });
            rig.run(QStringLiteral("start_break_timer"));
        }));
        worker->start();
        QVERIFY(worker->wait(10000));
        QTRY_COMPARE(rig.host.calls.size(), 3);
        for (const HostCall &call : rig.host.calls)
            QCOMPARE(call.thread, QThread::currentThread());
        QCOMPARE(rig.host.calls[0].name, QStringLiteral("open_tab"));
        QCOMPARE(rig.host.calls[1].name, QStringLiteral("start_focus_session"));
        QCOMPARE(rig.host.calls[2].name, QStringLiteral("assistant_schedule_message"));
    }

    // A host with a tray but without the slots: the balloon is shown on the tray, from the main
    // thread, now and after a delay armed from a thread without an event loop.
    void tray_fallback_from_a_worker()
    {
        BalloonTray tray;
        TrayOnlyHostApp host(&tray);
        ExecutorRig rig(&host);
        std::unique_ptr<QThread> worker(QThread::create([&] {
            rig.executor->_show_tray_message(QStringLiteral("Now"), QStringLiteral("at once"));
            rig.executor->_schedule_tray_message(50, QStringLiteral("Later"), QStringLiteral("after a while"));
        }));
        worker->start();
        QVERIFY(worker->wait(10000));
        QTRY_COMPARE(tray.balloons.size(), 2);
        QCOMPARE(tray.balloons[0].args,
            (QVariantList {
                QStringLiteral("Now"), QStringLiteral("at once"), int(QSystemTrayIcon::Information), 10000 }));
        QCOMPARE(tray.balloons[1].args.value(0), QVariant(QStringLiteral("Later")));
        for (const HostCall &balloon : tray.balloons)
            QCOMPARE(balloon.thread, QThread::currentThread());

        // The balloon through the host's own slot when it has one.
        ExecutorRig with_slots;
        with_slots.executor->_show_tray_message(QStringLiteral("T"), QStringLiteral("M"));
        with_slots.settle();
        QCOMPARE(with_slots.host.calls.size(), 1);
        QCOMPARE(with_slots.host.calls[0].args, (QVariantList { QStringLiteral("T"), QStringLiteral("M"), 3000 }));
    }

    void monitoring_and_status()
    {
        ExecutorRig rig;
        QCOMPARE(rig.run(QStringLiteral("pause_monitoring")).message,
            QStringLiteral("I couldn't pause monitoring right now."));
        QCOMPARE(rig.run(QStringLiteral("resume_monitoring")).message,
            QStringLiteral("I couldn't resume monitoring right now."));
        const ActionResult unknown = rig.run(QStringLiteral("show_status"));
        QCOMPARE(unknown.message,
            QStringLiteral("Right now the app is unknown, you're active, and the current foreground app looks like "
                           "nothing in particular."));
        QCOMPARE(unknown.data, (QVariantMap { { QStringLiteral("generated_at"), "2025-06-03T14:07:09.000042" } }));

        DbFixture fixture; // the monitor reads the configuration
        auto log = std::make_shared<ShellLog>();
        FakeActivityMonitor monitor(rig.clock, log);
        AssistantActionExecutor executor(&monitor, nullptr, nullptr, rig.platform, rig.clock);
        for (int round = 0; round < 2; ++round) {
            const ActionResult paused = executor.execute(QStringLiteral("pause_monitoring"), {});
            QVERIFY(paused.success);
            QCOMPARE(paused.message, QStringLiteral("I paused activity monitoring for now."));
        }
        QCOMPARE(log->count(QStringLiteral("monitor pause")), 2);
        for (int round = 0; round < 2; ++round)
            QCOMPARE(executor.execute(QStringLiteral("resume_monitoring"), {}).message,
                QStringLiteral("I resumed activity monitoring."));
        QCOMPARE(log->count(QStringLiteral("monitor resume")), 2);

        struct Row {
            std::optional<MonitorStatus> status;
            QString sentence;
        };
        MonitorStatus paused_status;
        paused_status.status = QStringLiteral("paused");
        MonitorStatus idle_status;
        idle_status.status = QStringLiteral("running");
        idle_status.is_idle = true;
        MonitorStatus busy_status = idle_status;
        busy_status.is_idle = false;
        busy_status.current_app = QStringLiteral("VS Code");
        const QList<Row> rows {
            { std::nullopt,
                QStringLiteral(
                    "stopped, you're active, and the current foreground app looks like nothing in particular.") },
            { paused_status,
                QStringLiteral(
                    "paused, you're active, and the current foreground app looks like nothing in particular.") },
            { idle_status,
                QStringLiteral(
                    "running, you're idle, and the current foreground app looks like nothing in particular.") },
            { busy_status,
                QStringLiteral("running, you're active, and the current foreground app looks like VS Code.") },
        };
        for (const Row &row : rows) {
            monitor.status = QStringLiteral("stopped");
            monitor.scripted_status = row.status;
            QCOMPARE(executor.execute(QStringLiteral("show_status"), {}).message,
                QStringLiteral("Right now the app is ") + row.sentence);
        }
        // A failing monitor is a reply, not an exception.
        monitor.status_fails = true;
        QCOMPARE(executor.execute(QStringLiteral("show_status"), {}).message,
            kGeneric + QStringLiteral("scripted status failure"));
    }

    void quick_stats_data()
    {
        QTest::addColumn<QStringList>("apps");
        QTest::addColumn<QList<int>>("seconds");
        QTest::addColumn<QString>("expected");
        QTest::newRow("two apps, five eighths")
            << QStringList { "VS Code", "Spotify" } << QList<int> { 2250, 1350 }
            << "1h 0m of screen time today, about 62% productive time, and your main apps are VS Code, Spotify.";
        QTest::newRow("three eighths")
            << QStringList { "Spotify", "VS Code" } << QList<int> { 2250, 1350 }
            << "1h 0m of screen time today, about 38% productive time, and your main apps are Spotify, VS Code.";
        QTest::newRow("3725 s, a third app unnamed")
            << QStringList { "VS Code", "Spotify", "Firefox" } << QList<int> { 3000, 700, 25 }
            << "1h 2m of screen time today, about 81% productive time, and your main apps are VS Code, Spotify.";
        QTest::newRow("59 s")
            << QStringList { "Spotify" } << QList<int> { 59 }
            << "0h 0m of screen time today, about 0% productive time, and your main apps are Spotify.";
        QTest::newRow("no usage") << QStringList {} << QList<int> {}
                                  << "0h 0m of screen time today, about 0% productive time, and your main apps are no "
                                     "dominant apps yet.";
    }
    void quick_stats()
    {
        QFETCH(QStringList, apps);
        QFETCH(QList<int>, seconds);
        QFETCH(QString, expected);
        ScopedTimeZone zone(QStringLiteral("XST-2"));
        DbFixture fixture(true, QStringLiteral("2025-06-03 18:00:00"));
        for (qsizetype i = 0; i < apps.size(); ++i)
            fixture.insert_usage(QStringLiteral("2025-06-03 %1:00:00.000000").arg(8 + i, 2, 10, QLatin1Char('0')),
                apps[i], QString(), seconds[i]);
        // Yesterday's use counts for nothing.
        fixture.insert_usage(QStringLiteral("2025-06-02 09:00:00.000000"), QStringLiteral("Firefox"), QString(), 900);
        DatabaseAssistantStore store(fixture.database());
        AssistantActionExecutor executor(nullptr, &store, nullptr, Platform {}, fixture.clock());
        const ActionResult result = executor.execute(QStringLiteral("show_stats"), {});
        QVERIFY(result.success);
        QCOMPARE(result.message, QStringLiteral("Here's your quick snapshot: ") + expected);
        QVERIFY(!result.data);

        AssistantActionExecutor without_db(nullptr, nullptr, nullptr, Platform {}, fixture.clock());
        QCOMPARE(without_db.execute(QStringLiteral("show_stats"), {}).message,
            QStringLiteral("Here's your quick snapshot: 0h 0m of screen time today, about 0% productive time, and your "
                           "main apps are no dominant apps yet."));
    }

    void processes_left_alone_data()
    {
        QTest::addColumn<qint64>("pid");
        QTest::addColumn<bool>("left_alone");
        QTest::newRow("init") << qint64(1) << true;
        QTest::newRow("our own") << qint64(4000) << true;
        QTest::newRow("another user's") << qint64(510) << true;
        QTest::newRow("a desktop core name") << qint64(520) << true;
        QTest::newRow("an ordinary one of ours") << qint64(530) << false;
    }
    void processes_left_alone()
    {
        QFETCH(qint64, pid);
        QFETCH(bool, left_alone);
        auto processes = std::make_shared<FakeProcessInfo>();
        processes->set_current_pid(4000);
        processes->add_process(
            4000, { { QStringLiteral("norvellix") }, FakeProcessInfo::State::running, 1, QStringLiteral("norvellix") });
        processes->add_process(
            510, { { QStringLiteral("sshd") }, FakeProcessInfo::State::other_user, 1, QStringLiteral("sshd") });
        processes->add_process(
            520, { { QStringLiteral("Xorg") }, FakeProcessInfo::State::running, 1, QStringLiteral("Xorg") });
        processes->add_process(
            530, { { QStringLiteral("gedit") }, FakeProcessInfo::State::running, 1, QStringLiteral("gedit") });
        TestClock clock;
        Platform platform;
        platform.processes = processes;
        AssistantActionExecutor executor(nullptr, nullptr, nullptr, platform, clock);
        QCOMPARE(executor._is_left_alone(pid), left_alone);
        // Without a process source nothing can be checked, so nothing is touched.
        AssistantActionExecutor blind(nullptr, nullptr, nullptr, Platform {}, clock);
        QVERIFY(blind._is_left_alone(pid));
    }
};

NORVELLIX_TEST_CLASS(TestAssistantExecutor)

// The change that waits for "yes", over real files in a temporary folder.
class TestPendingAction : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void confirmation_window_data()
    {
        QTest::addColumn<double>("advance");
        QTest::addColumn<qint64>("wall_shift");
        QTest::addColumn<bool>("carried_out");
        QTest::newRow("299 s") << 299.0 << qint64(0) << true;
        QTest::newRow("300 s") << 300.0 << qint64(0) << true;
        QTest::newRow("301 s") << 301.0 << qint64(0) << false;
        QTest::newRow("300.5 s") << 300.5 << qint64(0) << false;
        QTest::newRow("wall clock set back 2 h") << 10.0 << qint64(-7200) << true;
        QTest::newRow("wall clock forward 1 h") << 10.0 << qint64(3600) << true;
        QTest::newRow("wall clock back, 301 s") << 301.0 << qint64(-7200) << false;
    }
    void confirmation_window()
    {
        QFETCH(double, advance);
        QFETCH(qint64, wall_shift);
        QFETCH(bool, carried_out);
        ExecutorRig rig;
        const FolderIn dir(rig.data.home() + QStringLiteral("/Documents/work"));
        write_file(dir.filePath("a.txt"), "alpha");
        rig.executor->_queue_pending_action(QStringLiteral("rename_path"),
            paths(dir.filePath("a.txt"), dir.filePath("b.txt")), QStringLiteral("rename a.txt to b.txt"));
        rig.clock.advance(advance);
        rig.clock.set_wall(rig.clock.now() + std::chrono::seconds(wall_shift));
        const ActionResult result = rig.run(QStringLiteral("confirm_pending_action"));
        QCOMPARE(result.success, carried_out);
        QCOMPARE(result.message, carried_out ? QStringLiteral("I renamed a.txt to b.txt.") : kExpired);
        QCOMPARE(read_file(dir.filePath(carried_out ? "b.txt" : "a.txt")), QByteArray("alpha"));
        QVERIFY(!rig.executor->pending_action);
        QCOMPARE(rig.run(QStringLiteral("confirm_pending_action")).message, kNothingPending);
    }

    void queuing_replies_and_stamps()
    {
        ExecutorRig rig;
        const ActionResult result = rig.executor->_queue_pending_action(QStringLiteral("delete_path"),
            { { QStringLiteral("target"), "/x" } }, QStringLiteral("move Plan.TXT to the Recycle Bin"));
        QVERIFY(result.success);
        QCOMPARE(
            result.message, QStringLiteral("I can do that. Say yes to confirm: move Plan.TXT to the Recycle Bin."));
        QCOMPARE(result.data,
            (QVariantMap { { QStringLiteral("confirmation_required"), true },
                { QStringLiteral("description"), QStringLiteral("move Plan.TXT to the Recycle Bin") } }));
        QCOMPARE(rig.executor->pending_action->created_at, QStringLiteral("2025-06-03T14:07:09.000042"));
    }

    void stamps_that_do_not_read_are_expired_data()
    {
        QTest::addColumn<QString>("stamp");
        QTest::addColumn<bool>("expired");
        QTest::newRow("absent") << QString() << true;
        QTest::newRow("garbage") << QStringLiteral("yesterday") << true;
        QTest::newRow("full") << QStringLiteral("2025-06-03T14:07:09.000042") << false;
        QTest::newRow("without fraction") << QStringLiteral("2025-06-03T14:07:09") << false;
    }
    void stamps_that_do_not_read_are_expired()
    {
        QFETCH(QString, stamp);
        QFETCH(bool, expired);
        ExecutorRig rig;
        rig.executor->_queue_pending_action(QStringLiteral("unknown_change"), {}, QStringLiteral("something"));
        rig.executor->pending_action->created_at = stamp;
        QCOMPARE(rig.executor->_pending_action_expired(*rig.executor->pending_action), expired);
        QCOMPARE(rig.run(QStringLiteral("confirm_pending_action")).message,
            expired ? kExpired : QStringLiteral("I lost track of the pending action, so I didn't do anything."));
    }

    void cancelling()
    {
        ExecutorRig rig;
        QCOMPARE(rig.run(QStringLiteral("cancel_pending_action")).message,
            QStringLiteral("There isn't anything waiting for cancellation."));
        rig.executor->_queue_pending_action(QStringLiteral("delete_path"), {},
            QStringLiteral("Move /home/Ana/Downloads/Recipe.TXT to the trash"));
        rig.clock.advance(1000); // long expired: cancelled all the same
        const ActionResult result = rig.run(QStringLiteral("cancel_pending_action"));
        QVERIFY(result.success);
        // Paths keep their case; the request reads as part of the sentence.
        QCOMPARE(result.message,
            QStringLiteral("Okay, I cancelled the request to move /home/Ana/Downloads/Recipe.TXT to the trash."));
        QCOMPARE(rig.run(QStringLiteral("confirm_pending_action")).message, kNothingPending);

        rig.executor->_queue_pending_action(QStringLiteral("rename_path"), {}, QString());
        QCOMPARE(
            rig.run(QStringLiteral("cancel_pending_action")).message, QStringLiteral("Okay, I cancelled that action."));
    }

    // Other actions leave the pending change; a newer request replaces it.
    void the_latest_request_waits()
    {
        ExecutorRig rig;
        const FolderIn dir(rig.data.home() + QStringLiteral("/Documents/work"));
        write_file(dir.filePath("a.txt"), "alpha");
        write_file(dir.filePath("c.txt"), "gamma");
        rig.executor->_queue_pending_action(
            QStringLiteral("rename_path"), paths(dir.filePath("a.txt"), dir.filePath("b.txt")), QStringLiteral("one"));
        rig.executor->_queue_pending_action(
            QStringLiteral("rename_path"), paths(dir.filePath("c.txt"), dir.filePath("d.txt")), QStringLiteral("two"));
        rig.run(QStringLiteral("show_stats"));
        rig.run(QStringLiteral("show_dashboard"));
        rig.run(QStringLiteral("search_path"), { { QStringLiteral("query"), "x" } });
        QCOMPARE(
            rig.run(QStringLiteral("confirm_pending_action")).message, QStringLiteral("I renamed c.txt to d.txt."));
        QCOMPARE(read_file(dir.filePath("a.txt")), QByteArray("alpha"));
        QCOMPARE(read_file(dir.filePath("d.txt")), QByteArray("gamma"));
    }

    // A rename or move never replaces what appeared at the destination after queuing.
    void nothing_is_replaced_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<bool>("folder_in_the_way");
        QTest::newRow("rename onto a file") << "rename_path" << false;
        QTest::newRow("move onto a file") << "move_path" << false;
        QTest::newRow("rename onto an empty folder") << "rename_path" << true;
        QTest::newRow("move onto an empty folder") << "move_path" << true;
    }
    void nothing_is_replaced()
    {
        QFETCH(QString, action);
        QFETCH(bool, folder_in_the_way);
        ExecutorRig rig;
        const FolderIn dir(rig.data.home() + QStringLiteral("/Documents/work"));
        const QString source = dir.filePath(folder_in_the_way ? "old" : "a.txt");
        const QString destination = dir.filePath(folder_in_the_way ? "new" : "b.txt");
        if (folder_in_the_way) {
            QVERIFY(QDir().mkpath(source));
            write_file(source + "/inside.txt", "inside");
        } else {
            write_file(source, "alpha");
        }
        rig.executor->_queue_pending_action(action, paths(source, destination), QStringLiteral("change"));
        if (folder_in_the_way)
            QVERIFY(QDir().mkpath(destination));
        else
            write_file(destination, "beta");
        const ActionResult result = rig.run(QStringLiteral("confirm_pending_action"));
        QVERIFY(!result.success);
        QVERIFY2(result.message.startsWith(kGeneric), qPrintable(result.message));
        if (folder_in_the_way) {
            QCOMPARE(read_file(source + "/inside.txt"), QByteArray("inside"));
            QVERIFY(QDir(destination).isEmpty());
        } else {
            QCOMPARE(read_file(source), QByteArray("alpha"));
            QCOMPARE(read_file(destination), QByteArray("beta"));
        }
        // Cleared before the change: no retry.
        QCOMPARE(rig.run(QStringLiteral("confirm_pending_action")).message, kNothingPending);
    }

    void failures_of_the_change()
    {
        ExecutorRig rig;
        const FolderIn dir(rig.data.home() + QStringLiteral("/Documents/work"));
        // The source went away after queuing: a not-found error.
        rig.executor->_queue_pending_action(
            QStringLiteral("rename_path"), paths(dir.filePath("gone.txt"), dir.filePath("b.txt")), QStringLiteral("x"));
        const ActionResult gone = rig.run(QStringLiteral("confirm_pending_action"));
        QVERIFY(!gone.success);
        QCOMPARE(gone.message, kNotFound);
        QVERIFY(!rig.executor->pending_action);

        // Any other error number: the generic reply with the system's text.
        write_file(dir.filePath("a.txt"), "alpha");
        rig.files->rename_error = EACCES;
        rig.executor->_queue_pending_action(
            QStringLiteral("rename_path"), paths(dir.filePath("a.txt"), dir.filePath("b.txt")), QStringLiteral("x"));
        const ActionResult denied = rig.run(QStringLiteral("confirm_pending_action"));
        QVERIFY(!denied.success);
        QVERIFY2(denied.message.startsWith(kGeneric) && denied.message.endsWith(QStringLiteral("Permission denied")),
            qPrintable(denied.message));
        QCOMPARE(read_file(dir.filePath("a.txt")), QByteArray("alpha"));
        QCOMPARE(rig.run(QStringLiteral("confirm_pending_action")).message, kNothingPending);

        // A trash that fails leaves the item where it is.
        rig.trash->error = 5;
        rig.executor->_queue_pending_action(QStringLiteral("delete_path"),
            { { QStringLiteral("target"), dir.filePath("a.txt") } }, QStringLiteral("x"));
        QCOMPARE(rig.run(QStringLiteral("confirm_pending_action")).message,
            kGeneric + QStringLiteral("moving to the trash failed with code 5"));
        QCOMPARE(read_file(dir.filePath("a.txt")), QByteArray("alpha"));
    }

    void moves_data()
    {
        QTest::addColumn<bool>("across_volumes");
        QTest::newRow("one volume") << false;
        QTest::newRow("across volumes") << true;
    }
    void moves()
    {
        QFETCH(bool, across_volumes);
        ExecutorRig rig;
        if (across_volumes)
            rig.files->rename_error = EXDEV;
        // File changes happen only in the folders of the home folder.
        const FolderIn dir(rig.data.home());
        write_file(dir.filePath("Documents/plan.txt"), "plan");
        const QString parent = dir.filePath("Documents/2025/q1");
        rig.executor->_queue_pending_action(QStringLiteral("move_path"),
            paths(dir.filePath("Documents/plan.txt"), parent + "/plan.txt"), QStringLiteral("move plan.txt"));
        QCOMPARE(rig.run(QStringLiteral("confirm_pending_action")).message,
            QStringLiteral("I moved plan.txt to ") + parent + QStringLiteral("."));
        QCOMPARE(read_file(parent + "/plan.txt"), QByteArray("plan"));
        QVERIFY(!QFileInfo::exists(dir.filePath("Documents/plan.txt")));

        // A folder moves with its content, links as links.
        write_file(dir.filePath("Downloads/trip/day1/notes.txt"), "day one");
        write_file(dir.filePath("Downloads/trip/.hidden"), "hidden");
        QVERIFY(QFile::link(QStringLiteral("day1/notes.txt"), dir.filePath("Downloads/trip/latest")));
        rig.executor->_queue_pending_action(QStringLiteral("move_path"),
            paths(dir.filePath("Downloads/trip"), dir.filePath("Documents/archive/trip")), QStringLiteral("move trip"));
        QCOMPARE(rig.run(QStringLiteral("confirm_pending_action")).message,
            QStringLiteral("I moved trip to ") + dir.filePath("Documents/archive") + QStringLiteral("."));
        QCOMPARE(read_file(dir.filePath("Documents/archive/trip/day1/notes.txt")), QByteArray("day one"));
        QCOMPARE(read_file(dir.filePath("Documents/archive/trip/.hidden")), QByteArray("hidden"));
        QCOMPARE(QFileInfo(dir.filePath("Documents/archive/trip/latest")).symLinkTarget(),
            dir.filePath("Documents/archive/trip/day1/notes.txt"));
        QVERIFY(!QFileInfo::exists(dir.filePath("Downloads/trip")));
    }

    // A copy across volumes that breaks off takes back what it made and keeps the source.
    void a_broken_copy_keeps_the_source()
    {
        ExecutorRig rig;
        rig.files->rename_error = EXDEV;
        rig.files->failing_copy = 2;
        const FolderIn dir(rig.data.home() + QStringLiteral("/Documents/work"));
        write_file(dir.filePath("src/a.txt"), "a");
        write_file(dir.filePath("src/b.txt"), "b");
        write_file(dir.filePath("src/c.txt"), "c");
        rig.executor->_queue_pending_action(QStringLiteral("move_path"),
            paths(dir.filePath("src"), dir.filePath("dst/src")), QStringLiteral("move src"));
        const ActionResult result = rig.run(QStringLiteral("confirm_pending_action"));
        QVERIFY(!result.success);
        QVERIFY2(result.message.startsWith(kGeneric), qPrintable(result.message));
        QVERIFY(!QFileInfo::exists(dir.filePath("dst/src")));
        for (const char *name : { "a.txt", "b.txt", "c.txt" })
            QCOMPARE(read_file(dir.filePath("src/") + name), QByteArray(name).left(1));
        QVERIFY(rig.files->calls.filter(QStringLiteral("copy ")).size() == 2);
    }
};

NORVELLIX_TEST_CLASS(TestPendingAction)
#include "test_assistant_executor.moc"
