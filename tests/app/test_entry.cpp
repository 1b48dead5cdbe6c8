#include "app/dialogs.h"
#include "app/entry.h"
#include "app/norvellix_app.h"
#include "app/splash_screen.h"
#include "core/database/database.h"
#include "core/instance_manager.h"
#include "platform/fake/fake_process_info.h"
#include "platform/quit_signals.h"
#include "support/db_fixture.h"
#include "support/diag_capture.h"
#include "support/fake_dialogs.h"
#include "support/fake_onboarding.h"
#include "support/fake_shell.h"
#include "support/test_main.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QSignalSpy>
#include <QStyle>
#include <QTest>
#include <QTimer>

#include <csignal>
#include <memory>
#include <optional>
#include <vector>

using namespace norvellix;
using namespace norvellix::test;

Q_DECLARE_METATYPE(std::optional<QString>)

namespace {

// A command line as main receives it.
class Arguments {
public:
    explicit Arguments(const QStringList &after_program)
    {
        storage_.push_back("/usr/bin/norvellix");
        for (const QString &argument : after_program)
            storage_.push_back(argument.toUtf8());
        for (QByteArray &argument : storage_)
            pointers_.push_back(argument.data());
        pointers_.push_back(nullptr);
        argc = static_cast<int>(storage_.size());
    }
    char **argv() { return pointers_.data(); }
    int argc = 0;

private:
    std::vector<QByteArray> storage_;
    std::vector<char *> pointers_;
};

// Before the event loop: notes whether the loop would run although a quit was asked for, and
// then ends it at once, so that a lost request fails the test instead of hanging it.
std::function<void(NorvellixApp &)> loop_must_not_run(bool &loop_would_run)
{
    return [&loop_would_run](NorvellixApp &app) {
        loop_would_run = !app.quit_requested();
        if (loop_would_run)
            QTimer::singleShot(0, &app, [] { QCoreApplication::exit(3); });
    };
}

// The entry point over fake services and dialogs, a recorded splash and a fake process table
// in which this process is 4000. By default the application object quits before the event
// loop would start.
struct EntryFixture {
    DbFixture db;
    std::shared_ptr<ShellLog> log = std::make_shared<ShellLog>();
    FakeShellServiceFactory services { db.clock(), log };
    FakeDialogs dialogs;
    FakeProcessInfo processes;
    RecordingSplash *splash = nullptr;
    std::function<void(RecordingSplash &)> prepare_splash;
    std::function<void(NorvellixApp &)> before_loop = [](NorvellixApp &app) { app.quit_application(); };
    // What the hook saw.
    std::optional<bool> started_minimized;
    bool quit_requested_before_loop = false;
    // Only compared against, never used: the object is gone after run().
    NorvellixApp *app = nullptr;

    // The welcome setup, when a test gives one.
    OnboardingDialogFactory *onboarding = nullptr;

    EntryFixture() { processes.set_current_pid(4000); }

    QString lock_path() { return db.config().DATA_DIR + QStringLiteral("/norvellix.lock"); }

    int run(const QStringList &arguments = {})
    {
        ShellEnvironment environment { db.database(), services, dialogs, processes, {}, {} };
        environment.make_splash = [this] {
            auto created = std::make_unique<RecordingSplash>(log);
            splash = created.get();
            if (prepare_splash)
                prepare_splash(*created);
            return created;
        };
        environment.before_event_loop = [this](NorvellixApp &built) {
            app = &built;
            started_minimized = built.start_minimized;
            quit_requested_before_loop = built.quit_requested();
            before_loop(built);
        };
        environment.onboarding_dialogs = onboarding;
        Arguments args(arguments);
        const int exit_code = run_shell(args.argc, args.argv(), environment);
        clear_quit_mark();
        return exit_code;
    }

    // A quit outside the event loop leaves Qt's mark that makes every later loop return at once:
    // the program ends right after, a test process goes on. One turn of the loop clears it.
    static void clear_quit_mark()
    {
        QTimer::singleShot(0, [] { QCoreApplication::exit(0); });
        QCoreApplication::exec();
    }

    QStringList splash_calls() const { return log->calls.filter(QRegularExpression(QStringLiteral("^splash "))); }
};

std::optional<QByteArray> read_file(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.readAll();
}

void write_file(const QString &path, const QByteArray &content)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(content);
}

} // namespace

class TestEntry : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void start_minimized_flag_and_splash_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<std::optional<QString>>("splash_setting");
        QTest::addColumn<bool>("minimized");
        QTest::addColumn<bool>("splash");
        const std::optional<QString> seeded;
        QTest::newRow("plain") << QStringList() << seeded << false << true;
        QTest::newRow("--minimized") << QStringList { "--minimized" } << seeded << true << false;
        QTest::newRow("-m after another argument") << QStringList { "--verbose", "-m" } << seeded << true << false;
        QTest::newRow("--minimized=1") << QStringList { "--minimized=1" } << seeded << false << true;
        QTest::newRow("-mx") << QStringList { "-mx" } << seeded << false << true;
        QTest::newRow("--Minimized") << QStringList { "--Minimized" } << seeded << false << true;
        QTest::newRow("setting TRUE") << QStringList() << std::optional<QString>("TRUE") << false << true;
        QTest::newRow("setting false") << QStringList() << std::optional<QString>("false") << false << false;
        QTest::newRow("setting no") << QStringList() << std::optional<QString>("no") << false << false;
        QTest::newRow("setting empty") << QStringList() << std::optional<QString>("") << false << false;
        QTest::newRow("minimized, setting TRUE")
            << QStringList { "-m" } << std::optional<QString>("TRUE") << true << false;
    }

    void start_minimized_flag_and_splash()
    {
        QFETCH(QStringList, arguments);
        QFETCH(std::optional<QString>, splash_setting);
        QFETCH(bool, minimized);
        QFETCH(bool, splash);
        EntryFixture fixture;
        if (splash_setting)
            QVERIFY(fixture.db.database().set_setting(QStringLiteral("show_splash_on_manual_launch"), *splash_setting));
        DiagCapture diag;
        QCOMPARE(fixture.run(arguments), 0);
        QCOMPARE(fixture.started_minimized, std::optional<bool>(minimized));
        if (!splash) {
            QVERIFY(fixture.splash_calls().isEmpty());
            return;
        }
        QCOMPARE(fixture.splash_calls(),
            (QStringList { "splash set_stage Preparing your digital wellbeing workspace... 12", "splash show",
                "splash set_stage Building the interface... 42",
                "splash set_stage Connecting background services... 78", "splash set_stage Ready. 100",
                "splash finish norvellix::NorvellixApp", "splash close" }));
        // The application object is built between the second and the third stage.
        const qsizetype built = fixture.log->calls.indexOf(QStringLiteral("create monitor"));
        QVERIFY(built > fixture.log->calls.indexOf(QStringLiteral("splash set_stage Building the interface... 42")));
        QVERIFY(built
            < fixture.log->calls.indexOf(QStringLiteral("splash set_stage Connecting background services... 78")));
    }

    // The questions end the program before it starts; everything else is left to the start.
    void command_line_answers_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("exit_code"); // -1: the program starts
        QTest::addColumn<QString>("output");
        QTest::addColumn<QString>("error");
        const QString start;
        QTest::newRow("nothing") << QStringList() << -1 << start << start;
        QTest::newRow("--minimized") << QStringList { "--minimized" } << -1 << start << start;
        QTest::newRow("-m") << QStringList { "-m" } << -1 << start << start;
        QTest::newRow("a file name") << QStringList { "notes.txt" } << -1 << start << start;
        QTest::newRow("Qt's own options")
            << QStringList { "-platform", "offscreen", "-style=Fusion", "-reverse", "-session", "1a2b", "-m" } << -1
            << start << start;
        QTest::newRow("--version") << QStringList { "--version" } << 0 << QStringLiteral("Norvellix 2.1.2\n") << start;
        QTest::newRow("-v after -m") << QStringList { "-m", "-v" } << 0 << QStringLiteral("Norvellix 2.1.2\n") << start;
        QTest::newRow("unknown option")
            << QStringList { "--bogus" } << 2 << start
            << QStringLiteral("norvellix: Unknown option 'bogus'.\nTry 'norvellix --help' for more information.\n");
        QTest::newRow("unknown before --help")
            << QStringList { "-x", "--help" } << 2 << start
            << QStringLiteral("norvellix: Unknown option 'x'.\nTry 'norvellix --help' for more information.\n");
        QTest::newRow("a value where none is taken")
            << QStringList { "--minimized=1" } << 2 << start
            << QStringLiteral(
                   "norvellix: Unexpected value after '--minimized'.\nTry 'norvellix --help' for more information.\n");
    }
    void command_line_answers()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, exit_code);
        const std::optional<CommandLineAnswer> answer
            = answer_command_line(QStringList { "/usr/bin/norvellix" } + arguments);
        QCOMPARE(answer.has_value(), exit_code >= 0);
        if (!answer)
            return;
        QCOMPARE(answer->exit_code, exit_code);
        QTEST(answer->output, "output");
        QTEST(answer->error, "error");
    }

    void help_lists_the_options_under_the_program_name_data()
    {
        QTest::addColumn<QString>("argument");
        QTest::newRow("--help") << QStringLiteral("--help");
        QTest::newRow("-h") << QStringLiteral("-h");
    }
    void help_lists_the_options_under_the_program_name()
    {
        QFETCH(QString, argument);
        const std::optional<CommandLineAnswer> answer
            = answer_command_line({ QStringLiteral("/usr/bin/norvellix"), QStringLiteral("-m"), argument });
        QVERIFY(answer);
        QCOMPARE(answer->exit_code, 0);
        QVERIFY(answer->error.isEmpty());
        const QString &help = answer->output;
        QVERIFY2(help.startsWith(QStringLiteral("Usage: norvellix [options]\n")), qPrintable(help));
        for (const char *option : { "-h, --help", "-v, --version", "-m, --minimized" })
            QVERIFY2(help.contains(QLatin1String(option)), option);
        // Qt's own options are accepted but not offered.
        QVERIFY(!help.contains(QStringLiteral("platform")));
        QVERIFY(!help.contains(QStringLiteral("help-all")));
    }

    void a_normal_start_and_end()
    {
        EntryFixture fixture;
        DiagCapture diag;
        QCOMPARE(fixture.run(), 0);
        QCOMPARE(QApplication::style()->name(), QStringLiteral("fusion"));
        QCOMPARE(QCoreApplication::applicationName(), QStringLiteral("Norvellix"));
        QCOMPARE(QCoreApplication::applicationVersion(), QStringLiteral("2.1.2"));
        QCOMPARE(QCoreApplication::organizationName(), QStringLiteral("Quastrel"));
        QVERIFY(!QGuiApplication::quitOnLastWindowClosed());
        QCOMPARE(QGuiApplication::desktopFileName(), QStringLiteral("norvellix"));
        const QStringList lines = diag.lines();
        QCOMPARE(lines.value(0), QStringLiteral("Instance lock created: PID 4000"));
        QVERIFY(lines.indexOf(QStringLiteral("Shutting down Norvellix..."))
            < lines.indexOf(QStringLiteral("Instance lock removed")));
        QVERIFY(!QFile::exists(fixture.lock_path()));
        QCOMPARE(fixture.log->count(QStringLiteral("monitor stop")), 1);
        QVERIFY(fixture.dialogs.shown.isEmpty());
    }

    void a_second_start_says_so_and_leaves_everything_alone()
    {
        EntryFixture fixture;
        // The first instance holds the lock (a second guard in this process stands for it).
        FakeProcessInfo first_process;
        first_process.set_current_pid(5000);
        InstanceManager first(first_process);
        QVERIFY(first.create_lock());
        DiagCapture diag;
        QCOMPARE(fixture.run(), 0);
        QCOMPARE(diag.lines(), QStringList { "Norvellix is already running!" });
        QCOMPARE(fixture.dialogs.shown.size(), 1);
        const MessageBoxRequest box = fixture.dialogs.shown.at(0);
        QCOMPARE(box.icon, QMessageBox::Information);
        QCOMPARE(box.parent, nullptr);
        QCOMPARE(box.title, QStringLiteral("Norvellix Already Running"));
        QCOMPARE(box.text,
            QStringLiteral("Norvellix is already running in the background.\n\n"
                           "Check your system tray for the Norvellix icon."));
        QCOMPARE(box.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
        QVERIFY(fixture.log->calls.isEmpty());
        QVERIFY(!fixture.app);
        QCOMPARE(read_file(fixture.lock_path()), std::optional<QByteArray>("5000"));
    }

    // Only the lock decides: a file that names a live process whose command line mentions
    // "norvellix" (a reused process ID), but that nobody locks, is taken over.
    void an_unlocked_file_naming_a_live_process_does_not_block_the_start()
    {
        EntryFixture fixture;
        fixture.processes.add_process(
            5000, { { "/usr/bin/sqlite3", "norvellix.db" }, FakeProcessInfo::State::running, 3, "sqlite3" });
        fixture.processes.add_process(
            5001, { { "/usr/bin/norvellix" }, FakeProcessInfo::State::running, 3, "norvellix" });
        for (const char *pid : { "5000", "5001" }) {
            write_file(fixture.lock_path(), pid);
            DiagCapture diag;
            QCOMPARE(fixture.run(), 0);
            QVERIFY(fixture.app);
            QVERIFY(!diag.contains(QStringLiteral("Norvellix is already running!")));
            QVERIFY(fixture.dialogs.shown.isEmpty());
        }
    }

    // A lock file that cannot be made or locked refuses the start instead of running unguarded.
    void a_lock_that_cannot_be_made_refuses_the_start()
    {
        EntryFixture fixture;
        QVERIFY(QDir().mkdir(fixture.lock_path()));
        DiagCapture diag;
        QCOMPARE(fixture.run(), 1);
        QVERIFY(diag.contains(QStringLiteral("Could not create instance lock: ")));
        QVERIFY(diag.lines().contains(QStringLiteral("Norvellix will not start without its instance lock")));
        QVERIFY(!fixture.app);
        QVERIFY(fixture.log->calls.isEmpty());
        QVERIFY(QFileInfo(fixture.lock_path()).isDir());
    }

    void a_failing_start_ends_with_one_and_removes_the_lock()
    {
        EntryFixture fixture;
        std::unique_ptr<Database> broken = fixture.db.unopenable_database();
        ShellEnvironment environment { *broken, fixture.services, fixture.dialogs, fixture.processes, {}, {} };
        Arguments args({ QStringLiteral("--minimized") });
        DiagCapture diag;
        QCOMPARE(run_shell(args.argc, args.argv(), environment), 1);
        const QString failure = diag.lines().value(diag.lines().size() - 2);
        QVERIFY2(failure.startsWith("Application failed to start: ")
                && failure.size() > QStringLiteral("Application failed to start: ").size(),
            qPrintable(failure));
        QVERIFY(fixture.dialogs.shown.isEmpty());
        QVERIFY(!QFile::exists(fixture.lock_path()));
        QCOMPARE(diag.lines().last(), QStringLiteral("Instance lock removed"));
        // The monitor it had started was stopped before it was destroyed.
        QCOMPARE(fixture.log->calls.last(), QStringLiteral("monitor stop"));
    }

    void the_event_loop_result_is_the_exit_code()
    {
        EntryFixture fixture;
        fixture.before_loop
            = [](NorvellixApp &app) { QTimer::singleShot(0, &app, [&app] { app.quit_application(); }); };
        DiagCapture diag;
        QCOMPARE(fixture.run(), 0);
        QVERIFY(!fixture.quit_requested_before_loop);
        QCOMPARE(diag.lines().count(QStringLiteral("Shutting down Norvellix...")), 1);
        QVERIFY(!QFile::exists(fixture.lock_path()));
    }

    void a_loop_that_ends_without_the_quit_sequence_still_stops_everything()
    {
        EntryFixture fixture;
        fixture.before_loop = [](NorvellixApp &app) { QTimer::singleShot(0, &app, [] { QCoreApplication::exit(0); }); };
        DiagCapture diag;
        QCOMPARE(fixture.run(), 0);
        QVERIFY(!diag.contains(QStringLiteral("Shutting down Norvellix...")));
        QCOMPARE(fixture.log->calls.mid(fixture.log->calls.indexOf(QStringLiteral("splash close")) + 1),
            (QStringList { "monitor stop", "assistant stop", "app_lock stop" }));
        QCOMPARE(diag.lines().last(), QStringLiteral("Instance lock removed"));
    }

    void termination_signals_run_the_quit_sequence_once_data()
    {
        QTest::addColumn<int>("signal_number");
        QTest::newRow("SIGTERM") << SIGTERM;
        QTest::newRow("SIGINT") << SIGINT;
        QTest::newRow("SIGHUP") << SIGHUP;
        QTest::newRow("SIGUSR1") << SIGUSR1;
        QTest::newRow("SIGUSR2") << SIGUSR2;
    }

    void termination_signals_run_the_quit_sequence_once()
    {
        QFETCH(int, signal_number);
        EntryFixture fixture;
        fixture.before_loop = [signal_number](NorvellixApp &app) {
            QTimer::singleShot(0, &app, [signal_number] {
                std::raise(signal_number);
                std::raise(signal_number);
            });
        };
        DiagCapture diag;
        QCOMPARE(fixture.run(), 0);
        QCOMPARE(diag.lines().count(QStringLiteral("Shutting down Norvellix...")), 1);
        QCOMPARE(fixture.log->count(QStringLiteral("monitor stop")), 1);
        QVERIFY(!QFile::exists(fixture.lock_path()));
    }

    // A scripted start stopped by a termination request at each of its steps in turn: right
    // after the step, with events run there (as the splash and the waits for a first paint do) or
    // without (a step that runs none). Every start ends with 0 before the event loop, its lock
    // removed, whatever it had started stopped once.
    void a_signal_at_any_step_of_the_start_ends_it_cleanly_data()
    {
        QTest::addColumn<bool>("events_run");
        QTest::addColumn<bool>("minimized");
        QTest::newRow("events run, manual start") << true << false;
        QTest::newRow("no events, manual start") << false << false;
        QTest::newRow("events run, hidden start") << true << true;
        QTest::newRow("no events, hidden start") << false << true;
    }
    void a_signal_at_any_step_of_the_start_ends_it_cleanly()
    {
        QFETCH(bool, events_run);
        QFETCH(bool, minimized);
        const QStringList arguments = minimized ? QStringList { QStringLiteral("--minimized") } : QStringList {};
        // The steps of a start as it runs to the loop.
        QStringList steps;
        {
            EntryFixture fixture;
            fixture.before_loop = [&](NorvellixApp &app) {
                steps = fixture.log->calls;
                app.quit_application();
            };
            QCOMPARE(fixture.run(arguments), 0);
        }
        QVERIFY(steps.size() >= 4);
        QVERIFY(steps.contains(QStringLiteral("monitor start")));
        for (qsizetype step = 0; step < steps.size(); ++step) {
            const QString name = QString::number(step) + QStringLiteral(": ") + steps.at(step);
            EntryFixture fixture;
            qsizetype seen = 0;
            fixture.log->on_record = [&](const QString &) {
                if (seen++ != step)
                    return;
                std::raise(SIGTERM);
                if (events_run)
                    QCoreApplication::processEvents();
            };
            bool loop_would_run = false;
            fixture.before_loop = loop_must_not_run(loop_would_run);
            DiagCapture diag;
            QVERIFY2(fixture.run(arguments) == 0, qPrintable(name));
            QVERIFY2(!loop_would_run, qPrintable(name));
            QVERIFY2(!QFile::exists(fixture.lock_path()), qPrintable(name));
            QVERIFY2(diag.lines().count(QStringLiteral("Shutting down Norvellix...")) <= 1, qPrintable(name));
            const int started = fixture.log->count(QStringLiteral("monitor start"));
            QVERIFY2(fixture.log->count(QStringLiteral("monitor stop")) == started, qPrintable(name));
            QVERIFY2(fixture.log->count(QStringLiteral("app_lock stop"))
                    == fixture.log->count(QStringLiteral("app_lock start")),
                qPrintable(name));
            // After the request no service is created and the start goes to no further stage.
            const QStringList after = fixture.log->calls.mid(step + 1);
            for (const char *later : { "create monitor", "create app_lock", "create assistant",
                     "splash set_stage Connecting background services... 78" })
                QVERIFY2(!after.contains(QLatin1String(later)), qPrintable(name + QStringLiteral(", then ") + later));
            QCOMPARE(take_pending_quit_signal(), 0);
        }
    }

    // The welcome setup opens while the start waits for the window's first paint, before the
    // event loop; a termination request then closes it and ends the program, and a quit that came
    // before it opens leaves it closed.
    void a_signal_while_the_welcome_setup_waits_ends_the_program_data()
    {
        QTest::addColumn<bool>("quit_before");
        QTest::newRow("signal while it is open") << false;
        QTest::newRow("quit before it opens") << true;
    }
    void a_signal_while_the_welcome_setup_waits_ends_the_program()
    {
        QFETCH(bool, quit_before);
        EntryFixture fixture;
        FakeOnboardingDialogs welcome(fixture.db.database());
        int dialog_result = 0;
        welcome.run = [&dialog_result] {
            std::raise(SIGTERM);
            // A modal dialog waits in a loop of its own; should the request be lost, a later
            // time-out ends it and the test fails instead of hanging.
            QEventLoop loop;
            QTimer::singleShot(30000, &loop, [&loop] { loop.exit(7); });
            dialog_result = loop.exec();
            return dialog_result;
        };
        fixture.onboarding = &welcome;
        fixture.prepare_splash = [quit_before](RecordingSplash &splash) {
            // As the welcome timer firing during the wait for the first paint.
            splash.on_finish = [quit_before](QWidget *window) {
                auto *app = static_cast<NorvellixApp *>(window);
                if (quit_before)
                    app->quit_application();
                app->show_onboarding();
            };
        };
        bool loop_would_run = false;
        fixture.before_loop = loop_must_not_run(loop_would_run);
        DiagCapture diag;
        QCOMPARE(fixture.run(), 0);
        QVERIFY(!loop_would_run);
        QCOMPARE(welcome.requests, quit_before ? 0 : 1);
        if (!quit_before)
            QVERIFY(dialog_result != 7);
        QCOMPARE(diag.lines().count(QStringLiteral("Shutting down Norvellix...")), 1);
        QCOMPARE(fixture.log->count(QStringLiteral("monitor stop")), 1);
        QVERIFY(!QFile::exists(fixture.lock_path()));
        QVERIFY(fixture.db.database().get_setting(QStringLiteral("onboarding_completed"))
            != std::optional<QString>("true"));
        take_pending_quit_signal();
    }

    // After a quit before the loop, a dialog or wait that would open next returns at once.
    void after_a_quit_before_the_loop_no_wait_begins()
    {
        EntryFixture fixture;
        int waited = 0;
        fixture.before_loop = [&waited](NorvellixApp &app) {
            app.quit_application();
            QEventLoop loop;
            QTimer::singleShot(30000, &loop, [&loop] { loop.exit(7); });
            waited = loop.exec();
        };
        QCOMPARE(fixture.run(), 0);
        QVERIFY(waited != 7);
        // The mark is gone once the run is over: loops of the test wait again.
        QEventLoop loop;
        QTimer::singleShot(0, &loop, [&loop] { loop.exit(5); });
        QCOMPARE(loop.exec(), 5);
    }

    // The handlers stay for the rest of the process: a request after the watcher is gone (during
    // the final clean-up) waits instead of ending the process, and is the next watcher's.
    void the_handlers_outlive_the_watcher()
    {
        {
            QuitSignalWatcher watcher;
            QSignalSpy requested(&watcher, &QuitSignalWatcher::quit_requested);
            QVERIFY_THROWS_EXCEPTION(PlatformError, QuitSignalWatcher());
            std::raise(SIGHUP);
            QVERIFY(requested.wait(5000));
            QCOMPARE(requested.at(0).at(0).toInt(), SIGHUP);
        }
        std::raise(SIGTERM);
        std::raise(SIGTERM);
        QCOMPARE(take_pending_quit_signal(), SIGTERM);
        QCOMPARE(take_pending_quit_signal(), 0);
        std::raise(SIGINT);
        QuitSignalWatcher watcher;
        QSignalSpy requested(&watcher, &QuitSignalWatcher::quit_requested);
        QVERIFY(requested.wait(5000));
        QCOMPARE(requested.at(0).at(0).toInt(), SIGINT);
    }

    // A request that came before run_shell builds anything ends the start there, lock removed.
    void a_signal_before_the_start_ends_it_and_removes_the_lock()
    {
        EntryFixture fixture;
        install_quit_signal_handlers();
        std::raise(SIGTERM);
        DiagCapture diag;
        QCOMPARE(fixture.run(), 0);
        QVERIFY(!fixture.app);
        QVERIFY(fixture.log->calls.isEmpty());
        QVERIFY(diag.lines().contains(QStringLiteral("Start-up ended by a termination request")));
        QVERIFY(!QFile::exists(fixture.lock_path()));
        QCOMPARE(take_pending_quit_signal(), 0);
    }

    void the_splash_screen_keeps_its_progress_within_bounds()
    {
        DbFixture fixture;
        NorvellixSplashScreen splash;
        QCOMPARE(splash.pixmap().size(), QSize(540, 340));
        QCOMPARE(splash.windowFlags(), Qt::SplashScreen | Qt::FramelessWindowHint);
        QVERIFY(!splash.isEnabled());
        QCOMPARE(splash.status_text(), QStringLiteral("Starting Norvellix..."));
        QCOMPARE(splash.progress(), 8);
        StartupSplash &stages = splash;
        stages.set_stage(QStringLiteral("Building the interface..."), 150);
        QCOMPARE(splash.progress(), 100);
        stages.set_stage(QStringLiteral("Ready."), -5);
        QCOMPARE(splash.progress(), 0);
        stages.set_stage(QStringLiteral("Connecting background services..."));
        QCOMPARE(splash.progress(), 0);
        QCOMPARE(splash.status_text(), QStringLiteral("Connecting background services..."));
    }

    // A file SQLite reports damaged at start: the box says what happened, where, and that the file
    // was left as it was.
    void a_damaged_database_at_start_is_told_in_a_box()
    {
        DbFixture f(false);
        const QByteArray garbage = QByteArray("this is not a database, just some words. ").repeated(200);
        write_file(f.db_path(), garbage);
        TestClock clock;
        QString error;
        try {
            Database database(f.db_path(), clock);
        } catch (const DatabaseError &failure) {
            error = QString::fromUtf8(failure.what());
        }
        QCOMPARE(error, QStringLiteral("file is not a database"));
        FakeDialogs dialogs;
        int argc = 1;
        char name[] = "norvellix";
        char *argv[] = { name, nullptr };
        show_database_failure(argc, argv, dialogs, f.db_path(), error);
        QCOMPARE(dialogs.shown.size(), 1);
        QCOMPARE(dialogs.shown[0].text,
            QStringLiteral("Norvellix could not open its usage database:\n") + QDir::toNativeSeparators(f.db_path())
                + QStringLiteral("\n\nfile is not a database\n\nThe file was left untouched."));
        QCOMPARE(read_file(f.db_path()), std::optional<QByteArray>(garbage));
    }

    void message_boxes_show_their_text_as_plain_text()
    {
        QtDialogs dialogs;
        Qt::TextFormat format = Qt::AutoText;
        QString text;
        QTimer::singleShot(0, [&] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            QVERIFY(box);
            format = box->textFormat();
            text = box->text();
            box->button(QMessageBox::Ok)->click();
        });
        dialogs.warning(nullptr, QStringLiteral("Monitoring Error"), QStringLiteral("<b>not bold</b>"));
        QCOMPARE(format, Qt::PlainText);
        QCOMPARE(text, QStringLiteral("<b>not bold</b>"));
    }
};

NORVELLIX_TEST_CLASS(TestEntry)

#include "test_entry.moc"
