#include "app_lock_rig.h"
#include "support/diag_capture.h"
#include "support/test_main.h"

#include <QDir>
#include <QSignalSpy>
#include <QTest>

#include <chrono>
#include <mutex>

using namespace norvellix;
using namespace norvellix::test;

namespace {

using Behaviour = FakeProcessControl::Behaviour;

constexpr std::int64_t kPid = 42;

std::unique_ptr<AppLockWorker> make_worker(AppLockRig &rig)
{
    return std::make_unique<AppLockWorker>(rig.platform(), rig.fixture.database(), rig.fixture.clock());
}

QString window_text(std::int64_t pid)
{
    return QString::number(AppLockRig::window_of(pid));
}

double seconds_between(MonoTime from, MonoTime to)
{
    return std::chrono::duration<double>(to - from).count();
}

// The signals of a spy as "app|action".
QStringList signal_texts(const QSignalSpy &spy)
{
    QStringList texts;
    for (const QList<QVariant> &arguments : spy)
        texts << arguments.at(0).toString() + QLatin1Char('|') + arguments.at(1).toString();
    return texts;
}

} // namespace

class TestAppLockWorker : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Passes without a nameable foreground do nothing, sleep 1 s and keep the last application.
    void foreground_without_a_name_data()
    {
        QTest::addColumn<QString>("step");
        QTest::newRow("no window") << "none";
        QTest::newRow("PID 0") << "pid0";
        QTest::newRow("process name unreadable") << "unnamed";
        QTest::newRow("platform throws") << "throw";
    }
    void foreground_without_a_name()
    {
        QFETCH(QString, step);
        AppLockRig rig;
        rig.add_app(kPid, QStringLiteral("discord"));
        rig.rule(QStringLiteral("Discord"), 1, 0);
        rig.add_app(7, QStringLiteral("code"));
        auto worker = make_worker(rig);
        rig.show(7, QStringLiteral("notes.txt"));
        QCOMPARE(worker->run_one_pass(), 1.0);
        QCOMPARE(worker->last_app().value_or(QString()), QStringLiteral("VS Code"));

        if (step == QLatin1String("none"))
            rig.desktop->show_no_window();
        else if (step == QLatin1String("pid0"))
            rig.show(0);
        else if (step == QLatin1String("unnamed"))
            rig.show(99); // no such process in the table
        else
            rig.desktop->script_windows({ FakeDesktop::Throw {} });
        DiagCapture diag;
        for (int pass = 0; pass < 3; ++pass)
            QCOMPARE(worker->run_one_pass(), 1.0);
        QCOMPARE(worker->last_app().value_or(QString()), QStringLiteral("VS Code"));
        QVERIFY(rig.log->actions().isEmpty());
        QVERIFY(event_rows(rig.fixture).isEmpty());
        QVERIFY(diag.lines().isEmpty());
    }

    // The foreground is named from its process name and title, as the monitor names it.
    void foreground_is_named_like_the_monitor_names_it()
    {
        AppLockRig rig;
        rig.add_app(kPid, QStringLiteral("chrome"));
        rig.show(kPid, QStringLiteral("Inbox - Google Chrome"));
        auto worker = make_worker(rig);
        const std::optional<AppLockWorker::Foreground> app = worker->get_foreground_app();
        QVERIFY(app.has_value());
        QCOMPARE(app->app_name,
            AppIdentity::friendly_name(QStringLiteral("chrome"), QStringLiteral("Inbox - Google Chrome")));
        QCOMPARE(app->pid, kPid);
        QCOMPARE(app->window_id, AppLockRig::window_of(kPid));
    }

    // One pass against the rules: which rule acts, what reaches the window and the process, the
    // event row, the signal and the sleep.
    void pass_table_data()
    {
        QTest::addColumn<bool>("temporary");
        QTest::addColumn<int>("is_blocked");
        QTest::addColumn<int>("limit_minutes");
        QTest::addColumn<int>("used_seconds");
        QTest::addColumn<QString>("window"); // "start-end" or ""
        QTest::addColumn<QString>("mode"); // null: no setting stored
        QTest::addColumn<QString>("calls"); // "open,close,terminate,wait" or ""
        QTest::addColumn<QString>("row"); // "app|action|reason|mode" or ""
        QTest::addColumn<double>("sleep");

        const QString hard = QStringLiteral("open,close,terminate,wait");
        QTest::newRow("temporary block comes first")
            << true << 1 << 30 << 3600 << "" << QString() << hard << "Discord|focus_blocked|focus_blocked|hard" << 1.0;
        QTest::newRow("full block before limit")
            << false << 1 << 30 << 3600 << "" << QString() << hard << "Discord|blocked|blocked|hard" << 1.0;
        QTest::newRow("full block inside its window")
            << false << 1 << 0 << 0 << "09:00-17:00" << QString() << hard << "Discord|blocked|blocked|hard" << 1.0;
        QTest::newRow("full block outside its window") << false << 1 << 0 << 0 << "11:00-17:00" << QString() << ""
                                                       << "" << 1.0;
        QTest::newRow("limit reached") << false << 0 << 30 << 1800 << "" << QString() << hard
                                       << "Discord|limit_exceeded|limit_exceeded|hard" << 1.0;
        QTest::newRow("limit not reached") << false << 0 << 30 << 1799 << "" << QString() << ""
                                           << "" << 1.0;
        QTest::newRow("limit reached outside its window")
            << false << 0 << 30 << 3600 << "11:00-12:00" << QString() << ""
            << "" << 1.0;
        QTest::newRow("no rule") << false << 0 << 0 << 3600 << "" << QString() << ""
                                 << "" << 1.0;
        QTest::newRow("SOFT minimises only") << false << 1 << 0 << 0 << ""
                                             << "SOFT"
                                             << "minimize"
                                             << "Discord|soft_blocked|blocked|soft" << 1.0;
        QTest::newRow("soft temporary block") << true << 0 << 0 << 0 << ""
                                              << "soft"
                                              << "minimize"
                                              << "Discord|soft_focus_blocked|focus_blocked|soft" << 1.0;
        QTest::newRow("soft limit") << false << 0 << 30 << 1800 << ""
                                    << "Soft"
                                    << "minimize"
                                    << "Discord|soft_limit_exceeded|limit_exceeded|soft" << 1.0;
        QTest::newRow("blank before soft is hard") << false << 1 << 0 << 0 << ""
                                                   << " soft" << hard << "Discord|blocked|blocked| soft" << 1.0;
        QTest::newRow("off is hard") << false << 1 << 0 << 0 << ""
                                     << "OFF" << hard << "Discord|blocked|blocked|off" << 1.0;
    }
    void pass_table()
    {
        QFETCH(bool, temporary);
        QFETCH(int, is_blocked);
        QFETCH(int, limit_minutes);
        QFETCH(int, used_seconds);
        QFETCH(QString, window);
        QFETCH(QString, mode);
        QFETCH(QString, calls);
        QFETCH(QString, row);
        QFETCH(double, sleep);

        AppLockRig rig;
        rig.add_app(kPid, QStringLiteral("discord"));
        rig.show(kPid, QStringLiteral("general"));
        if (is_blocked != 0 || limit_minutes != 0 || !window.isEmpty()) {
            const QStringList ends = window.split(QLatin1Char('-'));
            rig.rule(QStringLiteral("Discord"), is_blocked, limit_minutes,
                window.isEmpty() ? QVariant() : QVariant(ends.at(0)),
                window.isEmpty() ? QVariant() : QVariant(ends.at(1)));
        }
        if (used_seconds > 0)
            rig.fixture.insert_usage(
                QStringLiteral("2025-06-03 09:00:00.000000"), QStringLiteral("Discord"), QString(), used_seconds);
        if (!mode.isNull())
            rig.set_mode(mode);
        auto worker = make_worker(rig);
        if (temporary)
            worker->add_temporary_block(QStringLiteral("discord"));
        QSignalSpy blocked(worker.get(), &AppLockWorker::app_blocked);
        DiagCapture diag;

        QCOMPARE(worker->run_one_pass(), sleep);

        QStringList expected_calls;
        for (const QString &call : calls.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
            const bool window_call = call == QLatin1String("close") || call == QLatin1String("minimize");
            expected_calls << call + QLatin1Char(' ') + (window_call ? window_text(kPid) : QString::number(kPid));
        }
        QCOMPARE(rig.log->actions(), expected_calls);
        QCOMPARE(event_rows(rig.fixture), row.isEmpty() ? QStringList() : QStringList { row });
        const QStringList fields = row.split(QLatin1Char('|'));
        QCOMPARE(signal_texts(blocked), row.isEmpty() ? QStringList() : QStringList { fields[0] + "|" + fields[1] });
        QVERIFY2(diag.lines().isEmpty(), qPrintable(diag.lines().join(QLatin1Char('\n'))));
        if (mode.toLower() == QLatin1String("soft") && !row.isEmpty()) {
            QVERIFY(rig.windows->is_minimized(AppLockRig::window_of(kPid)));
            QVERIFY(rig.control->is_running(kPid));
        }
    }

    // A stored rule whose name has no letter or digit ('' or '_', stored by hand) is identified as
    // "Unknown", the name of every window whose program cannot be told: it holds nothing, nor does
    // a focus block on such a name, and "Unknown" is never a target. A named rule beside it acts.
    void rules_without_letters_hold_nothing_data()
    {
        QTest::addColumn<QString>("rule");
        QTest::addColumn<QString>("process");
        QTest::newRow("'' against '__'") << ""
                                         << "__";
        QTest::newRow("'_' against '__'") << "_"
                                          << "__";
        QTest::newRow("blanks against '-'") << "  "
                                            << "-";
        QTest::newRow("'Unknown' against '__'") << "Unknown"
                                                << "__";
        QTest::newRow("'unknown' against '.exe'") << "unknown"
                                                  << ".exe";
        QTest::newRow("'...' against '...'") << "..."
                                             << "...";
    }
    void rules_without_letters_hold_nothing()
    {
        QFETCH(QString, rule);
        QFETCH(QString, process);
        AppLockRig rig;
        rig.add_app(kPid, process);
        rig.add_app(7, QStringLiteral("discord"));
        rig.rule(rule, 1, 30);
        rig.rule(QStringLiteral("Discord"), 1, 0);
        auto worker = make_worker(rig);
        worker->add_temporary_block(rule);
        QCOMPARE(worker->blocked_apps(), QSet<QString> { QStringLiteral("Discord") });
        QVERIFY(worker->app_limits().empty());
        QVERIFY(worker->temporary_blocks().isEmpty());
        QSignalSpy blocked(worker.get(), &AppLockWorker::app_blocked);

        rig.show(kPid);
        const std::optional<AppLockWorker::Foreground> app = worker->get_foreground_app();
        QVERIFY(app.has_value());
        QVERIFY(worker->rule_names(*app).isEmpty());
        for (int pass = 0; pass < 3; ++pass)
            worker->run_one_pass();
        QVERIFY(rig.log->actions().isEmpty());
        QVERIFY(rig.control->is_running(kPid));
        QVERIFY(event_rows(rig.fixture).isEmpty());

        rig.show(7);
        worker->run_one_pass();
        QCOMPARE(event_rows(rig.fixture), QStringList { "Discord|blocked|blocked|hard" });
        QCOMPARE(signal_texts(blocked), QStringList { "Discord|blocked" });
    }

    // The running loop looks at the foreground window only while a rule could act on it; without
    // one it sleeps the steady interval and asks the X server nothing.
    void loop_looks_at_the_window_only_while_a_rule_is_held_data()
    {
        QTest::addColumn<bool>("temporary_block");
        QTest::newRow("no rule") << false;
        QTest::newRow("a temporary block") << true;
    }
    void loop_looks_at_the_window_only_while_a_rule_is_held()
    {
        QFETCH(bool, temporary_block);
        AppLockRig rig;
        rig.add_app(7, QStringLiteral("code"));
        rig.show(7);
        auto worker = make_worker(rig);
        if (temporary_block)
            worker->add_temporary_block(QStringLiteral("Discord"));
        std::mutex slept_mutex;
        QList<double> slept;
        rig.fixture.clock().set_on_sleep([&](double seconds) {
            std::lock_guard lock(slept_mutex);
            slept << seconds;
        });
        worker->launch();
        QTRY_VERIFY(rig.fixture.clock().sleep_count() >= 3);
        QVERIFY(worker->stop());
        rig.fixture.clock().set_on_sleep({});
        if (temporary_block) {
            QVERIFY(rig.desktop->foreground_calls() >= 3);
        } else {
            QCOMPARE(rig.desktop->foreground_calls(), 0);
            QVERIFY(!slept.isEmpty());
            QCOMPARE(slept.first(), AppLockWorker::kSteadySleepSeconds);
        }
    }

    // 1 s after a switch or a block, 2 s while the same application stays in front.
    void sleeps_follow_switches()
    {
        AppLockRig rig;
        rig.add_app(kPid, QStringLiteral("discord"));
        rig.add_app(7, QStringLiteral("code"));
        rig.rule(QStringLiteral("Discord"), 0, 30);
        rig.fixture.insert_usage(
            QStringLiteral("2025-06-03 09:00:00.000000"), QStringLiteral("Discord"), QString(), 1800);
        auto worker = make_worker(rig);
        rig.show(7);
        QCOMPARE(worker->run_one_pass(), 1.0);
        QCOMPARE(worker->run_one_pass(), 2.0);
        rig.show(kPid);
        QCOMPARE(worker->run_one_pass(), 1.0); // a switch, and the limit acts
        QCOMPARE(event_rows(rig.fixture).size(), 1);
        rig.control->set_behaviour(kPid, Behaviour::exits_on_terminate); // started again
        rig.fixture.clock().advance(5);
        QCOMPARE(worker->run_one_pass(), 2.0); // the limit acts again, without a switch
        QCOMPARE(event_rows(rig.fixture).size(), 2);
        worker->add_temporary_block(QStringLiteral("Discord"));
        rig.control->set_behaviour(kPid, Behaviour::exits_on_terminate);
        QCOMPARE(worker->run_one_pass(), 1.0);
    }

    void time_windows_data()
    {
        QTest::addColumn<QVariant>("start");
        QTest::addColumn<QVariant>("end");
        QTest::addColumn<QString>("now"); // local time of day
        QTest::addColumn<bool>("holds");
        const QVariant nine("09:00"), five("17:00"), ten_pm("22:00"), six("06:00");
        QTest::newRow("day, before") << nine << five << "08:59:59.000000" << false;
        QTest::newRow("day, at start") << nine << five << "09:00:00.000000" << true;
        QTest::newRow("day, at end") << nine << five << "17:00:00.000000" << true;
        QTest::newRow("day, half a second after end") << nine << five << "17:00:00.500000" << false;
        QTest::newRow("night, 23:30") << ten_pm << six << "23:30:00.000000" << true;
        QTest::newRow("night, 05:59:59") << ten_pm << six << "05:59:59.000000" << true;
        QTest::newRow("night, at end") << ten_pm << six << "06:00:00.000000" << true;
        QTest::newRow("night, 06:00:01") << ten_pm << six << "06:00:01.000000" << false;
        QTest::newRow("night, noon") << ten_pm << six << "12:00:00.000000" << false;
        QTest::newRow("start equals end, at it") << nine << nine << "09:00:00.000000" << true;
        QTest::newRow("start equals end, a microsecond later") << nine << nine << "09:00:00.000001" << false;
        QTest::newRow("one-digit hour and minute") << QVariant("9:5") << QVariant("9:6") << "09:05:30.000000" << true;
        QTest::newRow("one-digit, outside") << QVariant("9:5") << QVariant("9:6") << "09:07:00.000000" << false;
        QTest::newRow("25:00 holds all day") << QVariant("25:00") << five << "20:00:00.000000" << true;
        QTest::newRow("minute 60 holds all day") << nine << QVariant("09:60") << "20:00:00.000000" << true;
        QTest::newRow("seconds given hold all day") << QVariant("09:00:00") << five << "20:00:00.000000" << true;
        QTest::newRow("blank around holds all day") << QVariant(" 09:00") << five << "20:00:00.000000" << true;
        QTest::newRow("only a start holds all day") << nine << QVariant() << "20:00:00.000000" << true;
        QTest::newRow("empty end holds all day") << nine << QVariant("") << "20:00:00.000000" << true;
    }
    void time_windows()
    {
        QFETCH(QVariant, start);
        QFETCH(QVariant, end);
        QFETCH(QString, now);
        QFETCH(bool, holds);
        AppLockRig rig;
        rig.rule(QStringLiteral("Discord"), 1, 0, start, end);
        auto worker = make_worker(rig);
        rig.fixture.clock().set_local(QStringLiteral("2025-06-03 ") + now);
        QCOMPARE(worker->is_schedule_active(QStringLiteral("Discord")), holds);
    }

    // Today's written, active rows of the display name count, buffered ones too; the day
    // starts at local midnight.
    void daily_limit_sums_todays_active_rows()
    {
        AppLockRig rig(QStringLiteral("2025-06-03 23:59:50"));
        rig.rule(QStringLiteral("Discord"), 0, 30);
        const auto usage
            = [&](const char *stamp, const char *app, int seconds, bool idle = false, bool buffered = false) {
                  rig.fixture.insert_usage(
                      QString::fromLatin1(stamp), QString::fromLatin1(app), QString(), seconds, idle, buffered);
              };
        usage("2025-06-02 23:59:59.999999", "Discord", 5000); // yesterday
        usage("2025-06-03 00:00:00.000000", "Discord", 1000);
        usage("2025-06-03 08:00:00.000000", "Discord", 799, false, true);
        usage("2025-06-03 09:00:00.000000", "Discord", 5000, true); // idle
        usage("2025-06-03 09:30:00.000000", "Slack", 5000);
        usage("2025-06-05 00:00:00.000000", "Discord", 5000); // a later day
        auto worker = make_worker(rig);
        const QString discord = QStringLiteral("Discord");
        QVERIFY(!worker->check_time_limit(discord)); // 1799 s
        usage("2025-06-03 23:59:00.000000", "Discord", 1);
        QVERIFY(!worker->check_time_limit(discord)); // within 5 s of the last query
        rig.fixture.clock().advance(5);
        QVERIFY(worker->check_time_limit(discord)); // 1800 s: reached exactly
        // After midnight only the new day's rows count.
        rig.fixture.clock().advance(10);
        QVERIFY(!worker->check_time_limit(discord));
        usage("2025-06-04 00:00:01.000000", "Discord", 1800);
        rig.fixture.clock().advance(5);
        QVERIFY(worker->check_time_limit(discord));
    }

    // A query runs at most once per 5 s of monotonic time; a failed one counts; setting the
    // wall clock back does not hold queries off; a reload makes the next pass query at once.
    void limit_queries_are_throttled_on_the_monotonic_clock()
    {
        AppLockRig rig;
        rig.rule(QStringLiteral("Discord"), 0, 30);
        auto worker = make_worker(rig);
        rig.fixture.exec(QStringLiteral("ALTER TABLE app_usage RENAME TO app_usage_away"));
        DiagCapture diag;
        const QString discord = QStringLiteral("Discord");
        const auto failures
            = [&] { return diag.lines().filter(QStringLiteral("Time limit check failed for Discord: ")).size(); };
        QVERIFY(!worker->check_time_limit(discord));
        QCOMPARE(failures(), 1);
        QVERIFY(diag.lines().constFirst().startsWith(QStringLiteral("Time limit check failed for Discord: ")));
        rig.fixture.clock().advance(4.9);
        QVERIFY(!worker->check_time_limit(discord));
        QCOMPARE(failures(), 1);
        rig.fixture.clock().advance(0.1);
        QVERIFY(!worker->check_time_limit(discord));
        QCOMPARE(failures(), 2);
        // The wall clock set back an hour, then 5 s later: the query runs.
        rig.fixture.clock().set_wall(rig.fixture.clock().now() - std::chrono::hours(1));
        rig.fixture.clock().advance(5);
        QVERIFY(!worker->check_time_limit(discord));
        QCOMPARE(failures(), 3);
        // A reload clears the query times.
        worker->clear_restrictions();
        worker->load_restrictions();
        QCOMPARE(worker->limit_check_count(), 0);
        QVERIFY(!worker->check_time_limit(discord));
        QCOMPARE(failures(), 4);
    }

    void expired_temporary_block_is_removed_and_not_enforced()
    {
        AppLockRig rig;
        rig.add_app(kPid, QStringLiteral("discord"));
        rig.show(kPid);
        auto worker = make_worker(rig);
        worker->add_temporary_block(QStringLiteral("discord"), rig.fixture.clock().now() + std::chrono::seconds(10));
        QVERIFY(worker->is_temporarily_blocked(QStringLiteral("Discord")));
        rig.fixture.clock().advance(10);
        QVERIFY(!worker->is_temporarily_blocked(QStringLiteral("Discord")));
        QVERIFY(worker->temporary_blocks().isEmpty());
        worker->run_one_pass();
        QVERIFY(rig.log->actions().isEmpty());
        QVERIFY(event_rows(rig.fixture).isEmpty());
    }

    // A rule holds when it names the application the window is identified as, or the window's
    // own process by executable or window class, whatever the title says; a title keyword inside
    // a longer word names nothing. Each rule kind acts under the rule's own name.
    void rules_name_the_application_or_its_process_data()
    {
        QTest::addColumn<QString>("kind"); // "block", "focus" or "limit"
        QTest::addColumn<QString>("process");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("window_class");
        QTest::addColumn<QString>("rule");
        QTest::addColumn<QString>("row"); // "" when nothing is acted on

        QTest::newRow("xterm titled like Steam") << "block"
                                                 << "xterm"
                                                 << "steam-notes.txt"
                                                 << "XTerm"
                                                 << "xterm"
                                                 << "Xterm|blocked|blocked|hard";
        QTest::newRow("focus block on the process") << "focus"
                                                    << "xterm"
                                                    << "steam-notes.txt"
                                                    << "XTerm"
                                                    << "xterm"
                                                    << "Xterm|focus_blocked|focus_blocked|hard";
        QTest::newRow("limit on the process") << "limit"
                                              << "xterm"
                                              << "steam-notes.txt"
                                              << "XTerm"
                                              << "xterm"
                                              << "Xterm|limit_exceeded|limit_exceeded|hard";
        QTest::newRow("window class") << "block"
                                      << "python3"
                                      << "Notebook"
                                      << "Zim"
                                      << "Zim"
                                      << "ZIM|blocked|blocked|hard";
        QTest::newRow("identified application") << "block"
                                                << "xterm"
                                                << "Watching - YouTube"
                                                << "XTerm"
                                                << "YouTube"
                                                << "YouTube|blocked|blocked|hard";
        QTest::newRow("password is not Word") << "block"
                                              << "xterm"
                                              << "Reset your password - xterm"
                                              << "XTerm"
                                              << "Microsoft Word"
                                              << "";
        QTest::newRow("Steamed is not Steam") << "block"
                                              << "xterm"
                                              << "Steamed"
                                              << "XTerm"
                                              << "Steam"
                                              << "";
        QTest::newRow("another program") << "block"
                                         << "zim"
                                         << "Notes"
                                         << "Zim"
                                         << "xterm"
                                         << "";
    }
    void rules_name_the_application_or_its_process()
    {
        QFETCH(QString, kind);
        QFETCH(QString, process);
        QFETCH(QString, title);
        QFETCH(QString, window_class);
        QFETCH(QString, rule);
        QFETCH(QString, row);
        AppLockRig rig;
        rig.add_app(kPid, process);
        rig.desktop->script_windows(
            { FakeDesktop::Window { kPid, QString(), title, AppLockRig::window_of(kPid), window_class } });
        const QString rule_name = AppIdentity::friendly_name(rule);
        if (kind == QLatin1String("block"))
            rig.rule(rule_name, 1, 0);
        else if (kind == QLatin1String("limit"))
            rig.rule(rule_name, 0, 30);
        rig.fixture.insert_usage(QStringLiteral("2025-06-03 09:00:00.000000"), rule_name, QString(), 1800);
        auto worker = make_worker(rig);
        if (kind == QLatin1String("focus"))
            worker->add_temporary_block(rule);
        worker->run_one_pass();
        QCOMPARE(event_rows(rig.fixture), row.isEmpty() ? QStringList() : QStringList { row });
        QCOMPARE(rig.control->is_running(kPid), row.isEmpty());
    }

    // Without any rule the window's class is never asked for: the pass costs nothing more.
    void without_rules_the_window_class_is_not_read()
    {
        AppLockRig rig;
        rig.add_app(kPid, QStringLiteral("xterm"));
        rig.show(kPid, QStringLiteral("notes"));
        auto worker = make_worker(rig);
        worker->run_one_pass();
        QCOMPARE(rig.desktop->window_class_calls(), 0);
    }

    // The display's server and window manager, and the processes that started them up to their
    // session's leader, are never acted on, whatever their names.
    void display_core_processes_are_left_alone_data()
    {
        QTest::addColumn<std::int64_t>("pid");
        QTest::addColumn<bool>("acted");
        QTest::newRow("display server") << std::int64_t { 500 } << false;
        QTest::newRow("window manager") << std::int64_t { 600 } << false;
        QTest::newRow("their parent") << std::int64_t { 450 } << false;
        QTest::newRow("session leader") << std::int64_t { 400 } << false;
        QTest::newRow("above the session leader") << std::int64_t { 300 } << true;
        QTest::newRow("a sibling") << std::int64_t { 460 } << true;
    }
    void display_core_processes_are_left_alone()
    {
        QFETCH(std::int64_t, pid);
        QFETCH(bool, acted);
        AppLockRig rig;
        // login(300) > shell(400, session leader) > starter(450) > server(500), wm(600);
        // shell > helper(460).
        const struct {
            std::int64_t pid, parent, session;
        } tree[] = { { 300, 1, 300 }, { 400, 300, 400 }, { 450, 400, 400 }, { 460, 400, 400 }, { 500, 450, 400 },
            { 600, 450, 400 } };
        for (const auto &entry : tree) {
            rig.add_app(entry.pid, QStringLiteral("proc%1").arg(entry.pid));
            FakeProcessInfo::Process process;
            process.name = QStringLiteral("proc%1").arg(entry.pid);
            process.parent_pid = entry.parent;
            process.session_id = entry.session;
            rig.processes->add_process(entry.pid, process);
        }
        rig.desktop->set_display_core_pids({ 500, 600 });
        rig.show(pid);
        rig.rule(AppIdentity::friendly_name(QStringLiteral("proc%1").arg(pid)), 1, 0);
        auto worker = make_worker(rig);
        DiagCapture diag;
        worker->run_one_pass();
        QCOMPARE(rig.control->is_running(pid), !acted);
        QCOMPARE(event_rows(rig.fixture).size(), acted ? 1 : 0);
        if (!acted)
            QCOMPARE(diag.lines(),
                QStringList { QStringLiteral("App lock skipped protected process: proc%1 (PID %1)").arg(pid) });
    }

    // Nothing reaches a protected process in any mode; one line per PID.
    void protected_processes_are_left_alone_data()
    {
        QTest::addColumn<std::int64_t>("pid");
        QTest::addColumn<QString>("process");
        QTest::addColumn<int>("state");
        QTest::addColumn<QString>("mode");
        const int running = static_cast<int>(FakeProcessInfo::State::running);
        const int other_user = static_cast<int>(FakeProcessInfo::State::other_user);
        for (const QString &mode : { QStringLiteral("hard"), QStringLiteral("soft") }) {
            const QByteArray suffix = ", " + mode.toLatin1();
            QTest::newRow("this program" + suffix) << std::int64_t { 4000 } << "norvellix" << running << mode;
            QTest::newRow("another user's" + suffix) << std::int64_t { 42 } << "discord" << other_user << mode;
            QTest::newRow("session core" + suffix) << std::int64_t { 42 } << "gnome-shell" << running << mode;
            QTest::newRow("window manager" + suffix) << std::int64_t { 42 } << "openbox" << running << mode;
            QTest::newRow("PID 1" + suffix) << std::int64_t { 1 } << "systemd" << running << mode;
        }
    }
    void protected_processes_are_left_alone()
    {
        QFETCH(std::int64_t, pid);
        QFETCH(QString, process);
        QFETCH(int, state);
        QFETCH(QString, mode);
        AppLockRig rig;
        rig.processes->set_current_pid(4000);
        rig.add_app(pid, process, Behaviour::exits_on_terminate, static_cast<FakeProcessInfo::State>(state));
        rig.show(pid);
        rig.set_mode(mode);
        rig.rule(AppIdentity::friendly_name(process), 1, 0);
        auto worker = make_worker(rig);
        worker->add_temporary_block(process);
        QSignalSpy blocked(worker.get(), &AppLockWorker::app_blocked);
        DiagCapture diag;
        for (int pass = 0; pass < 3; ++pass)
            worker->run_one_pass();
        QVERIFY(rig.log->actions().isEmpty());
        QVERIFY(event_rows(rig.fixture).isEmpty());
        QCOMPARE(blocked.count(), 0);
        QCOMPARE(diag.lines(),
            QStringList { QStringLiteral("App lock skipped protected process: %1 (PID %2)").arg(process).arg(pid) });
    }

    // The hard sequence: handle, close request, 0.3 s, terminate, wait up to 2 s, kill. A process
    // that is gone was closed and is recorded; one that still runs afterwards is not.
    void hard_sequence_data()
    {
        QTest::addColumn<int>("behaviour");
        QTest::addColumn<QString>("calls");
        QTest::addColumn<QString>("line"); // "" for none
        QTest::addColumn<bool>("recorded");
        QTest::newRow("exits on terminate") << int(Behaviour::exits_on_terminate) << "open,close,terminate,wait"
                                            << "" << true;
        QTest::newRow("exits on the close request")
            << int(Behaviour::exits_on_close) << "open,close,terminate"
            << "Failed to terminate blocked app: process 42 has already exited" << true;
        QTest::newRow("ignores terminate") << int(Behaviour::ignores_terminate) << "open,close,terminate,wait,kill"
                                           << "" << true;
        QTest::newRow("already gone") << int(Behaviour::gone) << "open"
                                      << "Failed to terminate blocked app: process 42 has already exited" << true;
        QTest::newRow("cannot be opened") << int(Behaviour::denied) << "open"
                                          << "Failed to terminate blocked app: access denied to process 42" << false;
        QTest::newRow("refuses signals") << int(Behaviour::refuses_signals) << "open,close,terminate"
                                         << "Failed to terminate blocked app: access denied to process 42" << false;
    }
    void hard_sequence()
    {
        QFETCH(int, behaviour);
        QFETCH(QString, calls);
        QFETCH(QString, line);
        QFETCH(bool, recorded);
        AppLockRig rig;
        rig.add_app(kPid, QStringLiteral("discord"), static_cast<Behaviour>(behaviour));
        rig.show(kPid);
        rig.rule(QStringLiteral("Discord"), 1, 0);
        auto worker = make_worker(rig);
        QSignalSpy blocked(worker.get(), &AppLockWorker::app_blocked);
        DiagCapture diag;
        worker->run_one_pass();

        const std::vector<FakeControlLog::Call> log = rig.log->calls();
        QStringList actions;
        for (const FakeControlLog::Call &call : log)
            actions << call.action;
        QCOMPARE(actions.join(QLatin1Char(',')), calls);
        if (actions.size() >= 3) {
            QCOMPARE(log[1].target, static_cast<std::int64_t>(AppLockRig::window_of(kPid)));
            QCOMPARE(seconds_between(log[1].at, log[2].at), 0.3);
        }
        if (actions.size() == 5)
            QCOMPARE(seconds_between(log[2].at, log[4].at), 2.0);
        QCOMPARE(diag.lines(), line.isEmpty() ? QStringList() : QStringList { line });
        QCOMPARE(event_rows(rig.fixture),
            recorded ? QStringList { QStringLiteral("Discord|blocked|blocked|hard") } : QStringList());
        QCOMPARE(blocked.count(), recorded ? 1 : 0);
        QCOMPARE(rig.control->is_running(kPid), !recorded);
    }

    // A PID that only the window claims (X11 without X-Resource) is never signalled: the window
    // is asked to close and its own display client is ended. The claimed process runs on.
    void a_claimed_pid_is_never_ended_data()
    {
        QTest::addColumn<bool>("known_window");
        QTest::newRow("its client is ended") << true;
        QTest::newRow("a window already gone") << false;
    }
    void a_claimed_pid_is_never_ended()
    {
        QFETCH(bool, known_window);
        AppLockRig rig;
        // A windowless process of the user whose ID the window of process 43 claims.
        rig.add_app(kPid, QStringLiteral("bash"));
        rig.add_app(43, QStringLiteral("notes"), Behaviour::ignores_terminate);
        rig.desktop->set_pids_from_server(false);
        const std::uint64_t window = known_window ? AppLockRig::window_of(43) : 0x7777;
        rig.desktop->script_windows({ FakeDesktop::Window { kPid, QString(), QStringLiteral("Fake"), window } });
        rig.rule(QStringLiteral("bash"), 1, 0);
        auto worker = make_worker(rig);
        DiagCapture diag;
        worker->run_one_pass();
        const QString target = QString::number(window);
        QCOMPARE(rig.log->actions(), (QStringList { "close " + target, "end_client " + target }));
        QVERIFY(rig.control->is_running(kPid));
        QCOMPARE(rig.control->is_running(43), !known_window);
        QCOMPARE(event_rows(rig.fixture).size(), 1);
        QCOMPARE(diag.lines().filter(QStringLiteral("without ending a process")).size(), 1);
    }

    // A process that outlived its termination gets nothing at all for 60 s of monotonic time,
    // then one more attempt.
    void failed_termination_pauses_that_pid_for_60_seconds()
    {
        AppLockRig rig;
        rig.add_app(kPid, QStringLiteral("discord"), Behaviour::refuses_signals);
        rig.add_app(43, QStringLiteral("discord"));
        rig.show(kPid);
        rig.rule(QStringLiteral("Discord"), 1, 0);
        auto worker = make_worker(rig);
        DiagCapture diag;
        worker->run_one_pass();
        QCOMPARE(diag.lines().size(), 1);
        rig.log->clear();
        // The wall clock moves alone: the pause is measured on the monotonic clock.
        rig.fixture.clock().set_wall(rig.fixture.clock().now() + std::chrono::hours(2));
        for (int second = 0; second < 59; ++second) {
            worker->run_one_pass();
            rig.fixture.clock().advance(1);
        }
        QVERIFY(rig.log->actions().isEmpty());
        QCOMPARE(diag.lines().size(), 1);
        // Another process of the same application is not paused.
        rig.show(43);
        worker->run_one_pass();
        QCOMPARE(rig.log->actions().constFirst(), QStringLiteral("open 43"));
        QCOMPARE(event_rows(rig.fixture).size(), 1);
        rig.log->clear();
        rig.show(kPid);
        rig.fixture.clock().advance(1);
        worker->run_one_pass();
        QCOMPARE(rig.log->actions(), (QStringList { "open 42", "close " + window_text(kPid), "terminate 42" }));
        QCOMPARE(diag.lines().size(), 2);
        QCOMPARE(event_rows(rig.fixture).size(), 1);
    }

    // The database cannot be opened: at the mode read nothing is done; at the event write the
    // application has been acted on, without a row or a signal. A row the database refuses
    // still gives the signal.
    void database_failures_during_an_enforcement()
    {
        AppLockRig rig;
        rig.add_app(kPid, QStringLiteral("discord"));
        rig.show(kPid);
        const QString folder = rig.fixture.dir().path() + QStringLiteral("/vanishing");
        QVERIFY(QDir().mkpath(folder));
        Database database(folder + QStringLiteral("/norvellix.db"), rig.fixture.clock());
        AppLockWorker worker(rig.platform(), database, rig.fixture.clock());
        worker.add_temporary_block(QStringLiteral("Discord"));
        QSignalSpy blocked(&worker, &AppLockWorker::app_blocked);

        // Gone before the mode read.
        QVERIFY(QDir().rename(folder, folder + QStringLiteral("_away")));
        QCOMPARE(worker.run_one_pass(), 1.0);
        QVERIFY(rig.log->actions().isEmpty());
        QVERIFY(QDir().rename(folder + QStringLiteral("_away"), folder));

        // Gone between the mode read and the event write.
        rig.control->set_on_terminate([&](std::int64_t) { QDir().rename(folder, folder + QStringLiteral("_away")); });
        QCOMPARE(worker.run_one_pass(), 1.0);
        QVERIFY(!rig.control->is_running(kPid));
        QCOMPARE(blocked.count(), 0);
        QVERIFY(QDir().rename(folder + QStringLiteral("_away"), folder));
        rig.control->set_on_terminate(nullptr);

        // The insert refused inside the database service.
        rig.control->set_behaviour(kPid, Behaviour::exits_on_terminate);
        {
            Connection conn(database.db_path.toStdString(), SQLite::OPEN_READWRITE);
            conn.exec("CREATE TRIGGER refuse BEFORE INSERT ON restriction_events BEGIN SELECT RAISE(ABORT, 'forced "
                      "failure'); END");
        }
        DiagCapture diag;
        worker.run_one_pass();
        QCOMPARE(signal_texts(blocked), QStringList { QStringLiteral("Discord|focus_blocked") });
        QVERIFY(diag.contains(QStringLiteral("Error logging restriction event: ")));
        Connection conn(database.db_path.toStdString(), SQLite::OPEN_READONLY);
        QCOMPARE(conn.execAndGet("SELECT COUNT(*) FROM restriction_events").getInt(), 0);
    }

    // Rows whose names give one display name merge; limits keep the position of their first row.
    void rules_load_into_display_names()
    {
        AppLockRig rig;
        rig.rule(QStringLiteral("slack"), 0, 20);
        rig.rule(QStringLiteral("Discord.exe"), 1, 45, QVariant("09:00"), QVariant("17:00"));
        rig.rule(QStringLiteral("Slack"), 1, 30);
        rig.rule(QStringLiteral("DISCORD"), 0, 0, QVariant("10:00"), QVariant("11:00"));
        rig.rule(QStringLiteral("Zoom"), 0, 0);
        // NULL flags count as 0; a window stored as numbers (TIME affinity) is read as text.
        rig.fixture.exec(QStringLiteral("INSERT INTO app_restrictions (app_name, is_blocked, daily_limit) "
                                        "VALUES ('Telegram', NULL, NULL)"));
        rig.fixture.exec(QStringLiteral("INSERT INTO app_restrictions (app_name, is_blocked, daily_limit, "
                                        "schedule_start, schedule_end) VALUES ('Spotify', 1, 0, 900, 1000)"));
        auto worker = make_worker(rig);
        QCOMPARE(worker->blocked_apps(), (QSet<QString> { "Discord", "Slack", "Spotify" }));
        QCOMPARE(worker->scheduled_apps().value(QStringLiteral("Spotify")),
            std::make_pair(QStringLiteral("900"), QStringLiteral("1000")));
        QVERIFY(worker->is_schedule_active(QStringLiteral("Spotify")));
        const std::vector<std::pair<QString, std::int64_t>> limits = worker->app_limits();
        QCOMPARE(limits.size(), size_t { 2 });
        QCOMPARE(limits[0], std::make_pair(QStringLiteral("Slack"), std::int64_t { 1800 }));
        QCOMPARE(limits[1], std::make_pair(QStringLiteral("Discord"), std::int64_t { 2700 }));
        QCOMPARE(worker->scheduled_apps().value(QStringLiteral("Discord")),
            std::make_pair(QStringLiteral("10:00"), QStringLiteral("11:00")));
        QCOMPARE(worker->scheduled_apps().size(), 2);
    }
};

NORVELLIX_TEST_CLASS(TestAppLockWorker)

#include "test_app_lock_worker.moc"
