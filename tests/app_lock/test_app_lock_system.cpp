#include "app_lock_rig.h"
#include "support/diag_capture.h"
#include "support/test_main.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>

#include <atomic>
#include <future>
#include <thread>

using namespace norvellix;
using namespace norvellix::test;

namespace {

using Behaviour = FakeProcessControl::Behaviour;

struct RuleRow {
    qint64 id = 0;
    QString app_name;
    qint64 is_blocked = 0;
    qint64 daily_limit = 0;
    QString category;
    QString schedule_start; // "<null>" for NULL
    QString schedule_end;
};

std::vector<RuleRow> rule_rows(const DbFixture &fixture)
{
    Connection conn = fixture.connect();
    SQLite::Statement query(conn,
        "SELECT id, app_name, is_blocked, daily_limit, COALESCE(category, '<null>'), "
        "COALESCE(schedule_start, '<null>'), COALESCE(schedule_end, '<null>') FROM app_restrictions ORDER BY id");
    std::vector<RuleRow> rows;
    while (query.executeStep()) {
        rows.push_back({ query.getColumn(0).getInt64(), QString::fromStdString(query.getColumn(1).getString()),
            query.getColumn(2).getInt64(), query.getColumn(3).getInt64(),
            QString::fromStdString(query.getColumn(4).getString()),
            QString::fromStdString(query.getColumn(5).getString()),
            QString::fromStdString(query.getColumn(6).getString()) });
    }
    return rows;
}

// A system on the fakes. Its worker thread sleeps on the real clock, so passes come every
// second or two and a stop wakes them.
struct SystemRig {
    SystemRig()
        : rig(QStringLiteral("2025-06-03 10:00:00"), &clock)
    {
        system = std::make_unique<AppLockSystem>(rig.platform(), rig.fixture.database(), clock);
    }

    SystemClock clock;
    AppLockRig rig;
    std::unique_ptr<AppLockSystem> system;
};

QStringList sorted_keys(const QHash<QString, std::optional<WallTime>> &blocks)
{
    QStringList keys = blocks.keys();
    keys.sort();
    return keys;
}

} // namespace

class TestAppLockSystem : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // A session whose windows come without processes (a native Wayland session seen through
    // XWayland) cannot be enforced on: the system says so once, for the tab to show.
    void a_session_without_window_processes_is_told_once_data()
    {
        QTest::addColumn<bool>("sees_processes");
        QTest::addColumn<QString>("limit");
        QTest::newRow("processes seen") << true << QString();
        QTest::newRow("processes not seen")
            << false
            << QStringLiteral("The app lock cannot enforce restrictions on this session: the processes of its "
                              "windows are not visible");
    }
    void a_session_without_window_processes_is_told_once()
    {
        QFETCH(bool, sees_processes);
        QFETCH(QString, limit);
        AppLockRig rig;
        rig.desktop->set_sees_window_processes(sees_processes);
        DiagCapture diag;
        AppLockSystem system(rig.platform(), rig.fixture.database(), rig.fixture.clock());
        QCOMPARE(system.enforcement_limit(), limit);
        system.start();
        system.refresh_restrictions();
        system.stop();
        QCOMPARE(diag.lines().filter(QStringLiteral("cannot enforce")), limit.isEmpty() ? QStringList() : QStringList { limit });
    }

    // The desktop's route changes while the program runs (an extension switched off, then on
    // again): the sentence follows within a wait of the worker, rules or not, with one signal and
    // one line per change.
    void the_enforcement_limit_follows_the_desktop()
    {
        SystemRig s;
        QCOMPARE(s.system->enforcement_limit(), QString());
        QSignalSpy changed(s.system.get(), &AppLockFacade::enforcement_limit_changed);
        DiagCapture diag;
        s.system->start();
        const QString off = QStringLiteral("the extension is off; turn it on with: gnome-extensions enable x");
        s.rig.desktop->set_unseen_reason(off);
        s.rig.desktop->set_sees_window_processes(false);
        const QString limit = QStringLiteral("The app lock cannot enforce restrictions on this session: ") + off;
        QTRY_COMPARE_WITH_TIMEOUT(s.system->enforcement_limit(), limit, 6000);
        QCOMPARE(changed.count(), 1);
        s.rig.desktop->set_sees_window_processes(true);
        s.rig.desktop->set_unseen_reason({});
        QTRY_COMPARE_WITH_TIMEOUT(s.system->enforcement_limit(), QString(), 6000);
        QCOMPARE(changed.count(), 2);
        s.system->stop();
        QCOMPARE(diag.lines().filter(QStringLiteral("enforce restrictions")),
            (QStringList { limit, QStringLiteral("The app lock can enforce restrictions on this session again") }));
    }

    // Names that give one display name address one row; block and cap replace each other in
    // place, keeping the id and the window.
    void rule_writes_are_upserts_on_the_display_name()
    {
        SystemRig s;
        DiagCapture diag;
        QVERIFY(s.system->add_scheduled_block(
            QStringLiteral("chrome.exe"), QStringLiteral("09:00"), QStringLiteral("17:00")));
        QVERIFY(s.system->set_app_limit(QStringLiteral("CHROME"), 45));
        std::vector<RuleRow> rows = rule_rows(s.rig.fixture);
        QCOMPARE(rows.size(), size_t { 1 });
        const qint64 id = rows[0].id;
        QCOMPARE(rows[0].app_name, QStringLiteral("Google Chrome"));
        QCOMPARE(rows[0].is_blocked, 0);
        QCOMPARE(rows[0].daily_limit, 45);
        QCOMPARE(rows[0].category, AppIdentity::categorize(QStringLiteral("Google Chrome")));
        QCOMPARE(rows[0].schedule_start, QStringLiteral("09:00"));
        QVERIFY(s.system->add_blocked_app(QStringLiteral("Chrome")));
        rows = rule_rows(s.rig.fixture);
        QCOMPARE(rows.size(), size_t { 1 });
        QCOMPARE(rows[0].id, id);
        QCOMPARE(rows[0].is_blocked, 1);
        QCOMPARE(rows[0].daily_limit, 0);
        QCOMPARE(rows[0].schedule_start, QStringLiteral("09:00"));
        QCOMPARE(rows[0].schedule_end, QStringLiteral("17:00"));
        // A new row written by a block or a cap has no window.
        QVERIFY(s.system->set_app_limit(QStringLiteral("slack"), 30));
        rows = rule_rows(s.rig.fixture);
        QCOMPARE(rows.size(), size_t { 2 });
        QCOMPARE(rows[1].app_name, QStringLiteral("Slack"));
        QCOMPARE(rows[1].schedule_start, QStringLiteral("<null>"));
        // A cap without minutes keeps the row, limiting and blocking nothing.
        s.system->start();
        QVERIFY(s.system->set_app_limit(QStringLiteral("Slack"), std::nullopt));
        rows = rule_rows(s.rig.fixture);
        QCOMPARE(rows[1].is_blocked, 0);
        QCOMPARE(rows[1].daily_limit, 0);
        QCOMPARE(s.system->get_limited_apps(), LimitedApps {});
        QCOMPARE(s.system->get_blocked_apps(), QStringList { QStringLiteral("Google Chrome") });
        QVERIFY(s.system->remove_restriction(QStringLiteral("google chrome")));
        QCOMPARE(rule_rows(s.rig.fixture).size(), size_t { 1 });
        QVERIFY(s.system->get_blocked_apps().isEmpty());
        s.system->stop();
        QVERIFY(diag.lines().filter(QStringLiteral("Failed")).isEmpty());
    }

    // A display name is stored as itself, and the worker acts on a process it names so.
    void display_names_map_to_themselves_data()
    {
        QTest::addColumn<QString>("display_name");
        QTest::addColumn<QString>("process");
        QTest::newRow("Windows Terminal") << "Windows Terminal"
                                          << "WindowsTerminal.exe";
        QTest::newRow("Microsoft OneNote") << "Microsoft OneNote"
                                           << "onenote";
        QTest::newRow("GitHub Desktop") << "GitHub Desktop"
                                        << "GitHubDesktop";
    }
    void display_names_map_to_themselves()
    {
        QFETCH(QString, display_name);
        QFETCH(QString, process);
        AppLockRig rig;
        AppLockSystem system(rig.platform(), rig.fixture.database(), rig.fixture.clock());
        QVERIFY(system.add_blocked_app(display_name));
        QCOMPARE(rule_rows(rig.fixture).at(0).app_name, display_name);
        rig.add_app(42, process);
        rig.show(42);
        AppLockWorker worker(rig.platform(), rig.fixture.database(), rig.fixture.clock());
        worker.run_one_pass();
        QCOMPARE(event_rows(rig.fixture), QStringList { display_name + QStringLiteral("|blocked|blocked|hard") });
    }

    // A write that fails prints its line, returns false and leaves the table as it was.
    void failed_writes_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QString>("trigger"); // the statement the table refuses
        QTest::addColumn<QString>("line");
        QTest::newRow("block, new row") << "block"
                                        << "INSERT"
                                        << "Failed to add blocked app Discord: forced failure";
        QTest::newRow("block, existing row") << "block"
                                             << "UPDATE"
                                             << "Failed to add blocked app Discord: forced failure";
        QTest::newRow("schedule") << "schedule"
                                  << "INSERT"
                                  << "Failed to add scheduled block for Discord: forced failure";
        QTest::newRow("limit") << "limit"
                               << "UPDATE"
                               << "Failed to set limit for Discord: forced failure";
        QTest::newRow("remove") << "remove"
                                << "DELETE"
                                << "Failed to remove restriction for Discord: forced failure";
    }
    void failed_writes()
    {
        QFETCH(QString, operation);
        QFETCH(QString, trigger);
        QFETCH(QString, line);
        SystemRig s;
        QVERIFY(s.system->set_app_limit(QStringLiteral("Telegram"), 10));
        if (trigger != QLatin1String("INSERT"))
            QVERIFY(s.system->set_app_limit(QStringLiteral("Discord"), 10));
        s.rig.fixture.add_abort_trigger(QStringLiteral("app_restrictions"), trigger);
        const std::vector<RuleRow> before = rule_rows(s.rig.fixture);
        DiagCapture diag;
        const QString name = QStringLiteral("discord.exe");
        bool result = true;
        if (operation == QLatin1String("block"))
            result = s.system->add_blocked_app(name);
        else if (operation == QLatin1String("schedule"))
            result = s.system->add_scheduled_block(name, QStringLiteral("09:00"), QStringLiteral("10:00"));
        else if (operation == QLatin1String("limit"))
            result = s.system->set_app_limit(name, 20);
        else
            result = s.system->remove_restriction(name);
        QVERIFY(!result);
        QCOMPARE(diag.lines(), QStringList { line });
        const std::vector<RuleRow> after = rule_rows(s.rig.fixture);
        QCOMPARE(after.size(), before.size());
        for (size_t i = 0; i < after.size(); ++i)
            QCOMPARE(after[i].daily_limit, before[i].daily_limit);
    }

    // A name without a letter or digit would be stored as "Unknown", a rule that holds nothing:
    // adding it fails with the operation's line and stores nothing, while a row stored that way
    // by hand can still be removed.
    void rules_without_letters_are_refused_but_removable_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("line");
        const QString why = QStringLiteral(": a rule needs an app name with a letter or digit, other than \"Unknown\"");
        QTest::newRow("block '_'") << "block"
                                   << "_" << "Failed to add blocked app Unknown" + why;
        QTest::newRow("schedule ''") << "schedule"
                                     << "" << "Failed to add scheduled block for Unknown" + why;
        QTest::newRow("limit 'Unknown'") << "limit"
                                         << "Unknown" << "Failed to set limit for Unknown" + why;
        QTest::newRow("limit '...'") << "limit"
                                     << "..." << "Failed to set limit for ..." + why;
    }
    void rules_without_letters_are_refused_but_removable()
    {
        QFETCH(QString, operation);
        QFETCH(QString, name);
        QFETCH(QString, line);
        SystemRig s;
        s.system->start();
        DiagCapture diag;
        bool result = true;
        if (operation == QLatin1String("block"))
            result = s.system->add_blocked_app(name);
        else if (operation == QLatin1String("schedule"))
            result = s.system->add_scheduled_block(name, QStringLiteral("09:00"), QStringLiteral("10:00"));
        else
            result = s.system->set_app_limit(name, 20);
        QVERIFY(!result);
        QCOMPARE(diag.lines(), QStringList { line });
        QVERIFY(rule_rows(s.rig.fixture).empty());

        s.rig.rule(AppIdentity::friendly_name(name), 1, 0);
        s.system->refresh_restrictions();
        QVERIFY(s.system->get_blocked_apps().isEmpty());
        QVERIFY(s.system->remove_restriction(name));
        QVERIFY(rule_rows(s.rig.fixture).empty());
        s.system->stop();
    }

    // Whoever lists the rules hears of each change once the worker has read it; a write that
    // failed or one without a worker changes no list.
    void rule_changes_are_announced()
    {
        SystemRig s;
        DiagCapture diag;
        QSignalSpy changes(s.system.get(), &AppLockFacade::restrictions_changed);
        QList<int> limits_heard;
        connect(s.system.get(), &AppLockFacade::restrictions_changed, s.system.get(),
            [&] { limits_heard.append(static_cast<int>(s.system->get_limited_apps().size())); });
        QVERIFY(s.system->set_app_limit(QStringLiteral("Telegram"), 10));
        QCOMPARE(changes.count(), 0);
        s.system->start();
        QVERIFY(s.system->set_app_limit(QStringLiteral("xcalc"), 1));
        QVERIFY(s.system->remove_restriction(QStringLiteral("Telegram")));
        s.system->refresh_restrictions();
        QCOMPARE(limits_heard, QList<int>({ 1, 2, 1, 1 }));
        s.rig.fixture.add_abort_trigger(QStringLiteral("app_restrictions"), QStringLiteral("INSERT"));
        QVERIFY(!s.system->add_blocked_app(QStringLiteral("Discord")));
        QCOMPARE(changes.count(), 4);
        s.system->stop();
    }

    void unopenable_database_fails_the_write()
    {
        AppLockRig rig;
        std::unique_ptr<Database> database = rig.fixture.unopenable_database();
        AppLockSystem system(rig.platform(), *database, rig.fixture.clock());
        DiagCapture diag;
        QVERIFY(!system.add_blocked_app(QStringLiteral("discord")));
        QCOMPARE(diag.lines().size(), 1);
        QVERIFY(diag.lines().constFirst().startsWith(QStringLiteral("Failed to add blocked app Discord: ")));
    }

    // Once the row is committed the write reports success, even when the reload then fails.
    void saved_rule_whose_reload_failed_is_reported_saved()
    {
        SystemRig s;
        s.system->start();
        s.rig.fixture.exec(QStringLiteral("ALTER TABLE app_restrictions DROP COLUMN schedule_start"));
        DiagCapture diag;
        QVERIFY(s.system->add_blocked_app(QStringLiteral("Discord")));
        QCOMPARE(diag.lines().size(), 1);
        QVERIFY(diag.lines().constFirst().startsWith(QStringLiteral("Failed to load app restrictions: ")));
        QCOMPARE(s.rig.fixture.count(QStringLiteral("app_restrictions")), std::int64_t { 1 });
        QVERIFY(s.system->get_blocked_apps().isEmpty()); // nothing loaded until a reload succeeds
        s.system->stop();
    }

    // A reload makes the worker's rules match the table, clears the limit-query times and
    // keeps the temporary blocks; without a worker a write still stores its row.
    void reload_matches_the_table_and_keeps_temporary_blocks()
    {
        SystemRig s;
        DiagCapture diag;
        QVERIFY(s.system->add_blocked_app(QStringLiteral("Slack"))); // no worker yet
        s.system->start();
        AppLockWorker *worker = s.system->worker();
        QVERIFY(worker);
        QCOMPARE(worker->blocked_apps(), QSet<QString> { QStringLiteral("Slack") });
        QVERIFY(s.system->start_focus_blocks({ QStringLiteral("Telegram") }));
        QVERIFY(s.system->set_app_limit(QStringLiteral("discord"), 30));
        QVERIFY(
            s.system->add_scheduled_block(QStringLiteral("Steam"), QStringLiteral("22:00"), QStringLiteral("06:00")));
        worker->check_time_limit(QStringLiteral("Discord"));
        QCOMPARE(worker->limit_check_count(), 1);
        s.rig.rule(QStringLiteral("Zoom"), 1, 0); // written behind the system's back
        QVERIFY(s.system->remove_restriction(QStringLiteral("Not A Rule At All")));
        QCOMPARE(worker->limit_check_count(), 0);
        QCOMPARE(worker->blocked_apps(), (QSet<QString> { "Slack", "Steam", "Zoom" }));
        QCOMPARE(worker->app_limits(), (std::vector<std::pair<QString, std::int64_t>> { { "Discord", 1800 } }));
        QCOMPARE(worker->scheduled_apps().size(), 1);
        QCOMPARE(worker->scheduled_apps().value(QStringLiteral("Steam")),
            std::make_pair(QStringLiteral("22:00"), QStringLiteral("06:00")));
        QCOMPARE(sorted_keys(worker->temporary_blocks()), QStringList { QStringLiteral("Telegram") });
        s.system->stop();
        QVERIFY(diag.lines().filter(QStringLiteral("Failed")).isEmpty());
    }

    void lists_for_the_focus_view()
    {
        SystemRig s;
        QVERIFY(s.system->get_blocked_apps().isEmpty());
        QVERIFY(s.system->get_limited_apps().isEmpty());
        QVERIFY(!s.system->start_focus_blocks({ QStringLiteral("Discord") }));

        s.rig.rule(QStringLiteral("slack"), 0, 20);
        s.rig.rule(QStringLiteral("Discord"), 0, 45);
        s.rig.rule(QStringLiteral("Slack"), 0, 30);
        s.rig.rule(QStringLiteral("Visual Studio"), 1, 0);
        s.rig.rule(QStringLiteral("VS Code"), 1, 0);
        s.system->start();
        // The blocks asked for before the start are not there.
        QCOMPARE(s.system->get_blocked_apps(), (QStringList { "VS Code", "Visual Studio" }));
        QVERIFY(s.system->start_focus_blocks({ QStringLiteral("VLC Media Player"), QStringLiteral("vs code") }));
        // By character code: upper case before lower case.
        QCOMPARE(s.system->get_blocked_apps(), (QStringList { "VLC Media Player", "VS Code", "Visual Studio" }));
        // Insertion order; a later row of the same name updates the value in place.
        QCOMPARE(s.system->get_limited_apps(), (LimitedApps { { "Slack", 30 }, { "Discord", 45 } }));
        s.system->clear_focus_blocks();
        QCOMPARE(s.system->get_blocked_apps(), (QStringList { "VS Code", "Visual Studio" }));
        s.system->stop();
        QVERIFY(s.system->get_blocked_apps().isEmpty());
    }

    void focus_label_names_data()
    {
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("name");
        QTest::newRow("capped") << "Google Chrome (45 min cap)"
                                << "Google Chrome";
        QTest::newRow("parentheses in the name") << "Steam (x86) (15 min cap)"
                                                 << "Steam (x86)";
        QTest::newRow("not a cap") << "Notes (30 min)"
                                   << "Notes (30 min)";
        QTest::newRow("cap alone") << " (5 min cap)"
                                   << "";
        QTest::newRow("blanks") << "  discord  "
                                << "discord";
        QTest::newRow("cap not at the end") << "Slack (5 min cap) beta"
                                            << "Slack (5 min cap) beta";
        QTest::newRow("cap without a blank") << "Slack(5 min cap)"
                                             << "Slack";
    }
    void focus_label_names()
    {
        QFETCH(QString, label);
        QFETCH(QString, name);
        QCOMPARE(AppLockSystem::focus_label_name(label), name);
    }

    // The focus view's labels become temporary blocks by display name; an empty name is never
    // held back; blocks from several calls add up.
    void focus_blocks_from_labels()
    {
        SystemRig s;
        s.system->start();
        QVERIFY(s.system->start_focus_blocks(
            { QStringLiteral("Google Chrome (45 min cap)"), QStringLiteral("Steam (x86) (15 min cap)"),
                QStringLiteral("Notes (30 min)"), QStringLiteral(" (5 min cap)") }));
        QVERIFY(s.system->start_focus_blocks({ QStringLiteral("  discord  ") }));
        QStringList expected { "Google Chrome", AppIdentity::friendly_name(QStringLiteral("Steam (x86)")),
            AppIdentity::friendly_name(QStringLiteral("Notes (30 min)")), "Discord" };
        expected.sort();
        QCOMPARE(sorted_keys(s.system->worker()->temporary_blocks()), expected);
        QVERIFY(!expected.contains(QStringLiteral("Unknown")));
        s.system->stop();
    }

    void start_and_stop_happen_once()
    {
        SystemRig s;
        DiagCapture diag;
        s.system->stop();
        QVERIFY(diag.lines().isEmpty());
        s.system->start();
        AppLockWorker *first = s.system->worker();
        s.system->start();
        QCOMPARE(s.system->worker(), first);
        QVERIFY(s.system->worker_running());
        s.system->stop();
        s.system->stop();
        QVERIFY(!s.system->has_worker());
        QVERIFY(!s.system->worker_running());
        QCOMPARE(diag.lines(), (QStringList { "App lock system started", "App lock system stopped" }));
    }

    // A stop that comes while the worker is inside a termination returns after its wait with the
    // worker let go; the worker finishes its pass, its signal still arrives on this thread, and
    // it is deleted once its thread has finished.
    void stop_during_an_enforcement()
    {
        SystemRig s;
        s.rig.add_app(42, QStringLiteral("discord"));
        s.rig.show(42);
        s.rig.rule(QStringLiteral("Discord"), 1, 0);
        std::promise<void> entered;
        std::promise<void> release;
        std::shared_future<void> released = release.get_future().share();
        std::atomic<bool> first { true };
        s.rig.control->set_on_terminate([&](std::int64_t) {
            if (first.exchange(false)) {
                entered.set_value();
                released.wait();
            }
        });
        QSignalSpy blocked(s.system.get(), &AppLockFacade::app_blocked);
        QThread *signal_thread = nullptr;
        connect(s.system.get(), &AppLockFacade::app_blocked, this, [&] { signal_thread = QThread::currentThread(); });
        DiagCapture diag;
        s.system->start();
        QPointer<AppLockWorker> worker = s.system->worker();
        QCOMPARE(entered.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);

        QElapsedTimer timer;
        timer.start();
        s.system->stop();
        const qint64 elapsed = timer.elapsed();
        QVERIFY2(elapsed >= 2900, qPrintable(QString::number(elapsed)));
        QVERIFY(!s.system->has_worker());
        QCOMPARE(s.system->retiring_workers(), 1);
        QVERIFY(worker);
        release.set_value();
        QTRY_COMPARE_WITH_TIMEOUT(blocked.count(), 1, 10000);
        QCOMPARE(signal_thread, QThread::currentThread());
        QTRY_VERIFY_WITH_TIMEOUT(worker.isNull(), 10000);
        QCOMPARE(s.system->retiring_workers(), 0);
        QCOMPARE(event_rows(s.rig.fixture), QStringList { QStringLiteral("Discord|blocked|blocked|hard") });
        QCOMPARE(diag.lines(), (QStringList { "App lock system started", "App lock system stopped" }));
    }

    // Destroying the system waits for a stopped worker that is still inside its pass.
    void destruction_waits_for_a_retiring_worker()
    {
        SystemRig s;
        s.rig.add_app(42, QStringLiteral("discord"));
        s.rig.show(42);
        s.rig.rule(QStringLiteral("Discord"), 1, 0);
        std::promise<void> entered;
        std::atomic<bool> first { true };
        s.rig.control->set_on_terminate([&](std::int64_t) {
            if (first.exchange(false)) {
                entered.set_value();
                std::this_thread::sleep_for(std::chrono::milliseconds(4000));
            }
        });
        DiagCapture diag;
        s.system->start();
        QCOMPARE(entered.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);
        s.system->stop();
        QCOMPARE(s.system->retiring_workers(), 1);
        s.system.reset();
        // The worker went on to the wait after its terminate before the destructor returned.
        QVERIFY(s.rig.log->actions().contains(QStringLiteral("wait 42")));
    }

    // Reloads, writes and focus-block changes from this thread while the worker enforces on
    // its own (a virtual clock: passes follow one another without pause).
    void stress_rules_change_while_the_worker_runs()
    {
        AppLockRig rig;
        rig.set_mode(QStringLiteral("soft"));
        const QStringList processes { "discord", "slack", "chrome", "code", "steam" };
        for (int i = 0; i < processes.size(); ++i)
            rig.add_app(100 + i, processes[i]);
        std::vector<FakeDesktop::WindowStep> steps;
        for (int round = 0; round < 2000; ++round) {
            const std::int64_t pid = 100 + round % processes.size();
            steps.push_back(FakeDesktop::Window { pid, QString(), QString(), AppLockRig::window_of(pid) });
        }
        rig.desktop->script_windows(steps);
        AppLockSystem system(rig.platform(), rig.fixture.database(), rig.fixture.clock());
        QSignalSpy blocked(&system, &AppLockFacade::app_blocked);
        DiagCapture diag;
        system.start();
        for (int i = 0; i < 1000; ++i) {
            const QString name = processes[i % processes.size()];
            switch (i % 5) {
            case 0:
                system.start_focus_blocks({ name, name + QStringLiteral(" (5 min cap)") });
                break;
            case 1:
                system.clear_focus_blocks();
                break;
            case 2:
                system.refresh_restrictions();
                break;
            case 3:
                (void)system.get_blocked_apps();
                (void)system.get_limited_apps();
                break;
            default:
                if (i % 10 == 4)
                    QVERIFY(system.add_blocked_app(name));
                else
                    QVERIFY(system.remove_restriction(name));
                break;
            }
            system.refresh_restrictions();
        }
        system.stop();
        QVERIFY(!system.has_worker());
        QVERIFY(diag.lines().filter(QStringLiteral("Failed")).isEmpty());
        QCoreApplication::processEvents();
        QCOMPARE(static_cast<std::int64_t>(blocked.count()), rig.fixture.count(QStringLiteral("restriction_events")));
    }
};

NORVELLIX_TEST_CLASS(TestAppLockSystem)

#include "test_app_lock_system.moc"
