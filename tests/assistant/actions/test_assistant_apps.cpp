#include "assistant/actions/assistant_actions.h"
#include "core/identity/app_identity.h"
#include "platform/fake/fake_app_launcher.h"
#include "platform/fake/fake_controls.h"
#include "platform/fake/fake_platform.h"
#include "platform/fake/fake_process_info.h"
#include "platform/fake/fake_process_launcher.h"
#include "platform/linux/linux_app_launcher.h"
#include "platform/linux/xdg_app_discovery.h"
#include "support/diag_capture.h"
#include "support/db_fixture.h"
#include "support/fake_assistant_store.h"
#include "support/fake_shell.h"
#include "support/temp_data_dir.h"
#include "support/temp_home.h"
#include "support/test_main.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <memory>

using namespace norvellix;
using namespace norvellix::test;

namespace {

const QString kCacheKey = QStringLiteral("assistant_launch_cache");
const QString kUnset = QStringLiteral("<unset>");
const QString kNoCurrent = QStringLiteral("I can't tell which app is currently active.");

QString not_confident(const QString &name)
{
    return QStringLiteral("I couldn't confidently launch ") + name
        + QStringLiteral(". I do best with common apps and apps Norvellix has already seen you use.");
}

// A launch outcome from its short form: "started", "missing", "failed" or "elevation".
LaunchOutcome outcome_from(const QString &word)
{
    if (word == QLatin1String("started"))
        return LaunchOutcome::started_ok();
    if (word == QLatin1String("missing"))
        return LaunchOutcome::missing(QStringLiteral("no such file"));
    if (word == QLatin1String("elevation"))
        return { LaunchOutcome::Kind::failed, 740, true, QStringLiteral("needs elevation") };
    return { LaunchOutcome::Kind::failed, EACCES, false, QStringLiteral("permission denied") };
}

struct AppsRig {
    AppsRig()
        : clock(QStringLiteral("2025-06-03 14:07:09"))
    {
        processes->set_current_pid(4000);
        platform.processes = processes;
        platform.process_control = control;
        platform.app_launcher = launcher;
        platform.app_discovery = discovery;
        platform.foreground = desktop;
    }

    void build(ActivityMonitor *monitor = nullptr)
    {
        executor = std::make_unique<AssistantActionExecutor>(monitor, &store, nullptr, platform, clock);
    }

    ActionResult run(const QString &name, const QVariantMap &payload = {}) { return executor->execute(name, payload); }

    void add(std::int64_t pid, const QString &name, FakeProcessInfo::State state = FakeProcessInfo::State::running,
        const QString &exe = {})
    {
        FakeProcessInfo::Process process;
        process.name = name;
        process.state = state;
        process.command_line = { exe.isEmpty() ? name : exe };
        processes->add_process(pid, process);
        processes->set_executable(pid, exe);
    }

    TempDataDir data;
    TestClock clock;
    FakeAssistantStore store;
    std::shared_ptr<FakeAppLauncher> launcher = std::make_shared<FakeAppLauncher>();
    std::shared_ptr<FakeAppDiscovery> discovery = std::make_shared<FakeAppDiscovery>();
    std::shared_ptr<FakeProcessInfo> processes = std::make_shared<FakeProcessInfo>();
    std::shared_ptr<FakeControlLog> log = std::make_shared<FakeControlLog>(clock);
    std::shared_ptr<FakeProcessControl> control = std::make_shared<FakeProcessControl>(clock, log);
    std::shared_ptr<FakeDesktop> desktop = std::make_shared<FakeDesktop>();
    Platform platform;
    std::unique_ptr<AssistantActionExecutor> executor;
};

// The desktop's windows as a test sets them; nothing while `listed` is false.
class ScriptedWindows final : public DesktopWindowList {
public:
    std::optional<std::vector<DesktopWindow>> windows() override
    {
        return listed ? std::optional<std::vector<DesktopWindow>>(shown) : std::nullopt;
    }

    bool listed = true;
    std::vector<DesktopWindow> shown;
};

KnownApp known(const QString &display, const QString &raw)
{
    KnownApp app;
    app.app_name = display;
    app.raw_app_name = raw;
    return app;
}

// A stored launch cache (kUnset for none), known apps ("name|raw name") and launch outcomes
// ("target=outcome").
void seed(AppsRig &rig, const QString &initial_cache, const QStringList &known_apps, const QStringList &outcomes)
{
    if (initial_cache != kUnset)
        rig.store.settings.insert(kCacheKey, initial_cache);
    for (const QString &item : known_apps)
        rig.store.known_apps.push_back(known(item.section(QLatin1Char('|'), 0, 0), item.section(QLatin1Char('|'), 1)));
    for (const QString &item : outcomes)
        rig.launcher->set_outcome(item.section(QLatin1Char('='), 0, 0), outcome_from(item.section(QLatin1Char('='), 1)));
}

void write_file(const QString &path, const QByteArray &bytes, bool executable)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    file.close();
    if (executable)
        file.setPermissions(file.permissions() | QFileDevice::ExeOwner | QFileDevice::ExeUser);
}

QString key_of_request(const QString &name)
{
    return AppIdentity::normalize_key(name);
}

// A desktop entry's text, one key a line.
QByteArray desktop_entry(const QStringList &lines)
{
    return (QStringLiteral("[Desktop Entry]\n") + lines.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8();
}

} // namespace

class TestAssistantApps : public QObject {
    Q_OBJECT

private slots:
    // The launch order and what each step does with each outcome: the launcher's calls, the reply
    // and the stored cache.
    void launch_order_data()
    {
        QTest::addColumn<QString>("app_name");
        QTest::addColumn<QString>("initial_cache"); // kUnset: no setting
        QTest::addColumn<QStringList>("known_apps"); // "display|raw"
        QTest::addColumn<QStringList>("outcomes"); // "target=outcome"
        QTest::addColumn<bool>("success");
        QTest::addColumn<QString>("reply");
        QTest::addColumn<QStringList>("starts");
        QTest::addColumn<QString>("stored_cache");

        const QString calculator = QStringLiteral("I opened Gnome Calculator for you.");
        QTest::newRow("exact alias, first installed command")
            << QStringLiteral("  Calc ") << kUnset << QStringList {}
            << QStringList { QStringLiteral("gnome-calculator=started") } << true << calculator
            << QStringList { QStringLiteral("gnome-calculator") } << kUnset;
        QTest::newRow("containment: note")
            << QStringLiteral("note") << kUnset << QStringList {} << QStringList { QStringLiteral("gedit=started") }
            << true << QStringLiteral("I opened Gedit for you.")
            << QStringList { QStringLiteral("gnome-text-editor"), QStringLiteral("gedit") } << kUnset;
        QTest::newRow("containment: paintbrush")
            << QStringLiteral("paintbrush") << kUnset << QStringList {}
            << QStringList { QStringLiteral("pinta=started") } << true << QStringLiteral("I opened Pinta for you.")
            << QStringList { QStringLiteral("pinta") } << kUnset;
        QTest::newRow("known app, .exe candidate second")
            << QStringLiteral("spotify") << kUnset << QStringList { QStringLiteral("Spotify|Spotify") }
            << QStringList { QStringLiteral("Spotify.exe=started") } << true
            << QStringLiteral("I opened Spotify for you.")
            << QStringList { QStringLiteral("Spotify"), QStringLiteral("Spotify.exe") }
            << QStringLiteral("{\"spotify\": \"Spotify.exe\"}");
        QTest::newRow("known app cached under requested and display keys")
            << QStringLiteral("chrome") << kUnset << QStringList { QStringLiteral("Google Chrome|chrome.exe") }
            << QStringList { QStringLiteral("chrome.exe=started") } << true
            << QStringLiteral("I opened Google Chrome for you.") << QStringList { QStringLiteral("chrome.exe") }
            << QStringLiteral("{\"chrome\": \"chrome.exe\", \"google chrome\": \"chrome.exe\"}");
        QTest::newRow("longer request resolves through the known app, not starts it")
            << QStringLiteral("google chrome browser") << kUnset
            << QStringList { QStringLiteral("Google Chrome|chrome.exe") }
            << QStringList { QStringLiteral("chrome.exe=started"), QStringLiteral("google-chrome=started") } << true
            << QStringLiteral("I opened Google Chrome for you.") << QStringList { QStringLiteral("google-chrome") }
            << kUnset;
        QTest::newRow("resolved key named in the failure")
            << QStringLiteral("vs code insiders") << kUnset << QStringList { QStringLiteral("VS Code|zz") }
            << QStringList {} << false << not_confident(QStringLiteral("vscode"))
            << QStringList { QStringLiteral("code"), QStringLiteral("code") } << kUnset;
        QTest::newRow("missing cached target leaves the cache")
            << QStringLiteral("frob") << QStringLiteral("{\"frob\": \"/opt/frob/frob_tool\"}") << QStringList {}
            << QStringList {} << false << not_confident(QStringLiteral("frob"))
            << QStringList { QStringLiteral("/opt/frob/frob_tool") } << QStringLiteral("{}");
        QTest::newRow("failing cached target stays")
            << QStringLiteral("frob") << QStringLiteral("{\"frob\": \"/opt/frob/frob_tool\"}") << QStringList {}
            << QStringList { QStringLiteral("/opt/frob/frob_tool=failed") } << false
            << not_confident(QStringLiteral("frob")) << QStringList { QStringLiteral("/opt/frob/frob_tool") }
            << QStringLiteral("{\"frob\": \"/opt/frob/frob_tool\"}");
        QTest::newRow("cached target named by its file")
            << QStringLiteral("Sublime") << QStringLiteral("{\"sublime\": \"/opt/sublime/sublime_text.exe\"}")
            << QStringList {} << QStringList { QStringLiteral("/opt/sublime/sublime_text.exe=started") } << true
            << QStringLiteral("I opened Sublime Text for you.")
            << QStringList { QStringLiteral("/opt/sublime/sublime_text.exe") }
            << QStringLiteral("{\"sublime\": \"/opt/sublime/sublime_text.exe\"}");
        QTest::newRow("elevation at the exact alias")
            << QStringLiteral("powershell") << kUnset << QStringList {}
            << QStringList { QStringLiteral("pwsh=elevation") } << false
            << QStringLiteral("That app needs administrator elevation, so I can't open it silently from here.")
            << QStringList { QStringLiteral("pwsh") } << kUnset;
        QTest::newRow("other failure at the alias ends the launch")
            << QStringLiteral("spotify") << kUnset << QStringList {} << QStringList { QStringLiteral("spotify=failed") }
            << false << QStringLiteral("I tried to help with that, but something got in the way: permission denied")
            << QStringList { QStringLiteral("spotify") } << kUnset;
        QTest::newRow("no name") << QStringLiteral("   ") << kUnset << QStringList {} << QStringList {} << false
                                 << QStringLiteral("I couldn't tell which app to launch.") << QStringList {} << kUnset;
        QTest::newRow("broken cache text is replaced by the next save")
            << QStringLiteral("spotify") << QStringLiteral("[\"spotify\"]")
            << QStringList { QStringLiteral("Spotify|Spotify") } << QStringList { QStringLiteral("Spotify=started") }
            << true << QStringLiteral("I opened Spotify for you.") << QStringList { QStringLiteral("Spotify") }
            << QStringLiteral("{\"spotify\": \"Spotify\"}");
        // Too deep or too large to read: an empty cache, and the next save replaces the text.
        QTest::newRow("over limits: cache nested 100,000 levels")
            << QStringLiteral("spotify")
            << QStringLiteral("{\"a\": ") + QString(100000, QLatin1Char('[')) + QString(100000, QLatin1Char(']'))
                + QStringLiteral("}")
            << QStringList { QStringLiteral("Spotify|Spotify") } << QStringList { QStringLiteral("Spotify=started") }
            << true << QStringLiteral("I opened Spotify for you.") << QStringList { QStringLiteral("Spotify") }
            << QStringLiteral("{\"spotify\": \"Spotify\"}");
        QTest::newRow("over limits: cache of 2 MiB")
            << QStringLiteral("spotify")
            << QStringLiteral("{\"spotify\": \"") + QString(2 * 1024 * 1024, QLatin1Char('x')) + QStringLiteral("\"}")
            << QStringList { QStringLiteral("Spotify|Spotify") } << QStringList { QStringLiteral("Spotify=started") }
            << true << QStringLiteral("I opened Spotify for you.") << QStringList { QStringLiteral("Spotify") }
            << QStringLiteral("{\"spotify\": \"Spotify\"}");
        QTest::newRow("non-ASCII keys escaped")
            << QStringLiteral("café") << kUnset << QStringList { QStringLiteral("Café Län|café") }
            << QStringList { QStringLiteral("café=started") } << true << QStringLiteral("I opened Café Län for you.")
            << QStringList { QStringLiteral("café") }
            << QStringLiteral("{\"caf\\u00e9\": \"caf\\u00e9\", \"caf\\u00e9 l\\u00e4n\": \"caf\\u00e9\"}");
    }
    void launch_order()
    {
        QFETCH(QString, app_name);
        QFETCH(QString, initial_cache);
        QFETCH(QStringList, known_apps);
        QFETCH(QStringList, outcomes);
        QFETCH(bool, success);
        QFETCH(QString, reply);
        QFETCH(QStringList, starts);
        QFETCH(QString, stored_cache);

        AppsRig rig;
        seed(rig, initial_cache, known_apps, outcomes);
        DiagCapture capture;
        rig.build();

        const ActionResult result = rig.run(QStringLiteral("launch_app"), { { QStringLiteral("app_name"), app_name } });
        QCOMPARE(result.message, reply);
        QCOMPARE(result.success, success);
        QCOMPARE(rig.launcher->starts(), starts);
        QCOMPARE(rig.store.settings.value(kCacheKey, kUnset), stored_cache);
        const bool over_limits = QByteArray(QTest::currentDataTag()).startsWith("over limits");
        QCOMPARE(capture.lines().filter(QStringLiteral("Setting \"assistant_launch_cache\"")).size(), over_limits ? 1 : 0);
    }

    // The program asked for is the one started: a name that is itself an installed program starts
    // it, the table's alternatives serve a common word, and a tool without a window is never
    // started for a name, wherever it was found.
    void a_program_named_is_the_one_started_data()
    {
        QTest::addColumn<QString>("app_name");
        QTest::addColumn<QString>("initial_cache"); // kUnset: no setting
        QTest::addColumn<QStringList>("known_apps"); // "display|raw"
        QTest::addColumn<QStringList>("kinds"); // "target=missing|tool|application"
        QTest::addColumn<QStringList>("outcomes"); // "target=outcome"
        QTest::addColumn<QStringList>("hits"); // the discovery's hits for the name
        QTest::addColumn<QString>("reply");
        QTest::addColumn<QStringList>("starts");
        QTest::addColumn<QString>("stored_cache");

        const QStringList calculators { QStringLiteral("gnome-calculator=started"), QStringLiteral("xcalc=started") };
        QTest::newRow("xcalc, installed without a menu entry")
            << QStringLiteral("xcalc") << kUnset << QStringList {} << QStringList { QStringLiteral("xcalc=tool") }
            << calculators << QStringList {} << QStringLiteral("I opened Xcalc for you.")
            << QStringList { QStringLiteral("xcalc") } << kUnset;
        QTest::newRow("xcalc not installed: the calculator it names")
            << QStringLiteral("xcalc") << kUnset << QStringList {} << QStringList { QStringLiteral("xcalc=missing") }
            << QStringList { QStringLiteral("gnome-calculator=started") } << QStringList {}
            << QStringLiteral("I opened Gnome Calculator for you.")
            << QStringList { QStringLiteral("gnome-calculator") } << kUnset;
        QTest::newRow("the common word takes the table's first")
            << QStringLiteral("calculator") << kUnset << QStringList {} << QStringList {} << calculators
            << QStringList {} << QStringLiteral("I opened Gnome Calculator for you.")
            << QStringList { QStringLiteral("gnome-calculator") } << kUnset;
        QTest::newRow("an application by its program name")
            << QStringLiteral("Gimp") << kUnset << QStringList {} << QStringList { QStringLiteral("gimp=application") }
            << QStringList { QStringLiteral("gimp=started") } << QStringList {}
            << QStringLiteral("I opened Gimp for you.") << QStringList { QStringLiteral("gimp") } << kUnset;
        QTest::newRow("spotify installed: the program")
            << QStringLiteral("spotify") << kUnset << QStringList {} << QStringList {}
            << QStringList { QStringLiteral("spotify=started") } << QStringList {}
            << QStringLiteral("I opened Spotify for you.") << QStringList { QStringLiteral("spotify") } << kUnset;
        for (const char *tool : { "date", "top", "nice", "more", "time", "clear", "reset", "true", "compare" }) {
            const QString name = QString::fromLatin1(tool);
            const QString path = QStringLiteral("/usr/bin/") + name;
            QTest::addRow("tool on PATH: %s", tool)
                << name << kUnset << QStringList {}
                << QStringList { name + QStringLiteral("=tool"), path + QStringLiteral("=tool") }
                << QStringList { name + QStringLiteral("=started"), path + QStringLiteral("=started") }
                << QStringList { path } << not_confident(name) << QStringList {} << kUnset;
        }
        QTest::newRow("a tool remembered earlier is forgotten")
            << QStringLiteral("date") << QStringLiteral("{\"date\": \"/usr/bin/date\"}") << QStringList {}
            << QStringList { QStringLiteral("date=tool"), QStringLiteral("/usr/bin/date=tool") }
            << QStringList { QStringLiteral("/usr/bin/date=started") } << QStringList {}
            << not_confident(QStringLiteral("date")) << QStringList {} << QStringLiteral("{}");
        QTest::newRow("a known tool is not started")
            << QStringLiteral("top") << kUnset << QStringList { QStringLiteral("Top|top") }
            << QStringList { QStringLiteral("top=tool"), QStringLiteral("top.exe=tool") }
            << QStringList { QStringLiteral("top=started") } << QStringList {} << not_confident(QStringLiteral("top"))
            << QStringList {} << kUnset;
    }
    void a_program_named_is_the_one_started()
    {
        QFETCH(QString, app_name);
        QFETCH(QString, initial_cache);
        QFETCH(QStringList, known_apps);
        QFETCH(QStringList, kinds);
        QFETCH(QStringList, outcomes);
        QFETCH(QStringList, hits);
        QFETCH(QString, reply);
        QFETCH(QStringList, starts);
        QFETCH(QString, stored_cache);

        AppsRig rig;
        seed(rig, initial_cache, known_apps, outcomes);
        for (const QString &item : kinds) {
            const QString kind = item.section(QLatin1Char('='), 1);
            rig.launcher->set_kind(item.section(QLatin1Char('='), 0, 0),
                kind == QLatin1String("tool")          ? LaunchTargetKind::tool
                    : kind == QLatin1String("missing") ? LaunchTargetKind::missing
                                                       : LaunchTargetKind::application);
        }
        rig.discovery->set_hits(key_of_request(app_name), hits);
        rig.build();

        const ActionResult result = rig.run(QStringLiteral("launch_app"), { { QStringLiteral("app_name"), app_name } });
        QCOMPARE(result.message, reply);
        QCOMPARE(rig.launcher->starts(), starts);
        QCOMPARE(rig.store.settings.value(kCacheKey, kUnset), stored_cache);
        // The analyser asks the same before it takes a short message as a launch: a name that
        // started nothing is no application, and one that is the program started is one.
        if (starts.isEmpty() || starts == QStringList { app_name.toLower() })
            QCOMPARE(rig.executor->can_find_app(app_name), !starts.isEmpty());
    }

    // A start from the known apps is found again from the cache, after a restart too.
    void cache_survives_a_restart()
    {
        AppsRig rig;
        rig.store.known_apps = { known(QStringLiteral("Spotify"), QStringLiteral("Spotify")) };
        rig.launcher->set_started(QStringLiteral("Spotify"));
        rig.build();
        QVERIFY(rig.run(QStringLiteral("launch_app"), { { QStringLiteral("app_name"), QStringLiteral("spotify") } })
                    .success);
        rig.store.known_apps.clear();
        rig.build();
        const ActionResult again
            = rig.run(QStringLiteral("launch_app"), { { QStringLiteral("app_name"), QStringLiteral("Spotify") } });
        QCOMPARE(again.message, QStringLiteral("I opened Spotify for you."));
        QCOMPARE(rig.launcher->starts(), (QStringList { QStringLiteral("Spotify"), QStringLiteral("Spotify") }));
    }

    void friendly_names_and_candidates()
    {
        QCOMPARE(AssistantActionExecutor::file_friendly_name(QStringLiteral("C:\\Apps\\sublime_text.exe")),
            QStringLiteral("Sublime Text"));
        QCOMPARE(AssistantActionExecutor::file_friendly_name(QStringLiteral("msedge.exe")), QStringLiteral("Msedge"));
        QCOMPARE(AssistantActionExecutor::file_friendly_name(QStringLiteral("/usr/bin/7zfm")), QStringLiteral("7Zfm"));
        QStringList four = AssistantActionExecutor::_executable_candidates(QStringLiteral("sublime text"));
        four.sort();
        QCOMPARE(four,
            (QStringList { QStringLiteral("sublime text.exe"), QStringLiteral("sublime-text.exe"),
                QStringLiteral("sublime_text.exe"), QStringLiteral("sublimetext.exe") }));
        QCOMPARE(AssistantActionExecutor::_executable_candidates(QStringLiteral("code")),
            QStringList { QStringLiteral("code.exe") });
        QVERIFY(AssistantActionExecutor::_executable_candidates(QString()).isEmpty());
    }

    // The discovery step: at most three hits tried in order, the first that starts is cached
    // under the requested key and the name shown; under load nothing is searched.
    void discovery_steps_data()
    {
        QTest::addColumn<QString>("app_name");
        QTest::addColumn<QString>("extra"); // "none", "skip" (_skip_discovery), "load" (heavy actions off)
        QTest::addColumn<QStringList>("hits");
        QTest::addColumn<QStringList>("outcomes"); // "target=outcome"
        QTest::addColumn<QString>("reply");
        QTest::addColumn<QStringList>("starts");
        QTest::addColumn<QStringList>("searches");
        QTest::addColumn<QString>("stored_cache");

        const QStringList four { QStringLiteral("/opt/a/frob_tool"), QStringLiteral("/opt/b/frob_tool"),
            QStringLiteral("/opt/c/frob_tool"), QStringLiteral("/opt/d/frob_tool") };
        QTest::newRow("third hit starts after a missing and a failed one")
            << QStringLiteral("Frob") << QStringLiteral("none") << four
            << QStringList { QStringLiteral("/opt/b/frob_tool=failed"), QStringLiteral("/opt/c/frob_tool=started"),
                   QStringLiteral("/opt/d/frob_tool=started") }
            << QStringLiteral("I opened Frob Tool for you.") << four.mid(0, 3) << QStringList { QStringLiteral("frob") }
            << QStringLiteral("{\"frob\": \"/opt/c/frob_tool\", \"frob tool\": \"/opt/c/frob_tool\"}");
        QTest::newRow("a fourth hit is never tried")
            << QStringLiteral("frob") << QStringLiteral("none") << four
            << QStringList { QStringLiteral("/opt/d/frob_tool=started") } << not_confident(QStringLiteral("frob"))
            << four.mid(0, 3) << QStringList { QStringLiteral("frob") } << kUnset;
        QTest::newRow("skipped when asked")
            << QStringLiteral("frob") << QStringLiteral("skip") << four
            << QStringList { QStringLiteral("/opt/a/frob_tool=started") } << not_confident(QStringLiteral("frob"))
            << QStringList {} << QStringList {} << kUnset;
        QTest::newRow("skipped under load")
            << QStringLiteral("frob") << QStringLiteral("load") << four
            << QStringList { QStringLiteral("/opt/a/frob_tool=started") } << not_confident(QStringLiteral("frob"))
            << QStringList {} << QStringList {} << kUnset;
        QTest::newRow("searched under the resolved key")
            << QStringLiteral("vs code insiders") << QStringLiteral("none") << QStringList {} << QStringList {}
            << not_confident(QStringLiteral("vscode")) << QStringList { QStringLiteral("code"), QStringLiteral("code") }
            << QStringList { QStringLiteral("vscode") } << kUnset;
    }
    void discovery_steps()
    {
        QFETCH(QString, app_name);
        QFETCH(QString, extra);
        QFETCH(QStringList, hits);
        QFETCH(QStringList, outcomes);
        QFETCH(QString, reply);
        QFETCH(QStringList, starts);
        QFETCH(QStringList, searches);
        QFETCH(QString, stored_cache);

        AppsRig rig;
        rig.store.known_apps = { known(QStringLiteral("VS Code"), QStringLiteral("zz")) };
        rig.discovery->set_hits(key_of_request(app_name), hits);
        for (const QString &item : outcomes)
            rig.launcher->set_outcome(
                item.section(QLatin1Char('='), 0, 0), outcome_from(item.section(QLatin1Char('='), 1)));
        rig.build();
        QVariantMap payload { { QStringLiteral("app_name"), app_name } };
        if (extra == QLatin1String("skip"))
            payload.insert(QStringLiteral("_skip_discovery"), true);
        else if (extra == QLatin1String("load"))
            payload.insert(
                QStringLiteral("_resource_profile"), QVariantMap { { QStringLiteral("allow_heavy_actions"), false } });

        const ActionResult result = rig.run(QStringLiteral("launch_app"), payload);
        QCOMPARE(result.message, reply);
        QCOMPARE(rig.launcher->starts(), starts);
        QCOMPARE(rig.discovery->searches(), searches);
        QCOMPARE(rig.store.settings.value(kCacheKey, kUnset), stored_cache);
    }

    void application_folders_data()
    {
        QTest::addColumn<QString>("data_home"); // kUnset: not set
        QTest::addColumn<QString>("data_dirs"); // kUnset: not set
        QTest::addColumn<QStringList>("folders"); // "~" stands for HOME

        QTest::newRow("defaults") << kUnset << kUnset
                                  << QStringList { QStringLiteral("~/.local/share/applications"),
                                         QStringLiteral("/usr/local/share/applications"),
                                         QStringLiteral("/usr/share/applications") };
        QTest::newRow("empty dirs take the defaults")
            << QStringLiteral("/x/data") << QString()
            << QStringList { QStringLiteral("/x/data/applications"), QStringLiteral("/usr/local/share/applications"),
                   QStringLiteral("/usr/share/applications") };
        QTest::newRow("relative and empty entries ignored")
            << QStringLiteral("data") << QStringLiteral("share::/opt/share/:./more")
            << QStringList { QStringLiteral("~/.local/share/applications"), QStringLiteral("/opt/share/applications") };
    }
    void application_folders()
    {
        QFETCH(QString, data_home);
        QFETCH(QString, data_dirs);
        QFETCH(QStringList, folders);

        TempDataDir data;
        const auto value
            = [](const QString &text) { return text == kUnset ? std::nullopt : std::optional<QString>(text); };
        ScopedEnv home_env("XDG_DATA_HOME", value(data_home));
        ScopedEnv dirs_env("XDG_DATA_DIRS", value(data_dirs));
        QStringList expected;
        for (const QString &folder : folders)
            expected << QString(folder).replace(QStringLiteral("~"), QDir::homePath());
        QCOMPARE(xdg_application_folders(), expected);
    }

    // The real desktop-entry search over user and system folders, PATH with a relative and an
    // empty entry, and a working folder holding look-alikes that must never be found.
    void desktop_entry_search_data()
    {
        QTest::addColumn<QString>("requested_key");
        QTest::addColumn<QStringList>("hits"); // "$HOME_APPS", "$SHARE1", "$SHARE2", "$BIN" stand for the folders

        QTest::newRow("by Name") << QStringLiteral("frobnicator")
                                 << QStringList { QStringLiteral("$HOME_APPS/frob.desktop") };
        // $BIN/frob is started by no menu entry that is installed (tryme's TryExec is not).
        QTest::newRow("by file name; a program no entry starts is no application")
            << QStringLiteral("frob") << QStringList { QStringLiteral("$HOME_APPS/frob.desktop") };
        QTest::newRow("by Exec program with a blank") << QStringLiteral(
            "frob tool") << QStringList { QStringLiteral("$HOME_APPS/frob.desktop"), QStringLiteral("$BIN/frob tool") };
        QTest::newRow("by Exec program in any case")
            << QStringLiteral("sublime text") << QStringList { QStringLiteral("$SHARE2/subl.desktop") };
        QTest::newRow("a terminal entry is no application") << QStringLiteral("toppy") << QStringList {};
        QTest::newRow("a tool on PATH without an entry") << QStringLiteral("datey") << QStringList {};
        QTest::newRow("a program its entry starts by path") << QStringLiteral(
            "viewer") << QStringList { QStringLiteral("$SHARE2/viewer.desktop"), QStringLiteral("$BIN/viewer") };
        QTest::newRow("NoDisplay") << QStringLiteral("hushed") << QStringList {};
        QTest::newRow("TryExec not installed") << QStringLiteral("tryme") << QStringList {};
        QTest::newRow("TryExec on PATH") << QStringLiteral(
            "trygood") << QStringList { QStringLiteral("$HOME_APPS/trygood.desktop"), QStringLiteral("$BIN/trygood") };
        QTest::newRow("hidden by the user's entry") << QStringLiteral("gone") << QStringList {};
        QTest::newRow("desktop file ID from a subfolder decides")
            << QStringLiteral("widget maker") << QStringList { QStringLiteral("$SHARE1/vendor/widget.desktop") };
        QTest::newRow("not an application, or without Exec") << QStringLiteral("linky") << QStringList {};
        QTest::newRow("not a .desktop file") << QStringLiteral("shout") << QStringList {};
        QTest::newRow("relative folders never searched") << QStringLiteral("gizmo") << QStringList {};
    }
    void desktop_entry_search()
    {
        QFETCH(QString, requested_key);
        QFETCH(QStringList, hits);

        TempHome home;
        const QString apps = home.data_home() + QStringLiteral("/applications");
        const QString share1 = home.at(QStringLiteral("share1"));
        const QString share2 = home.at(QStringLiteral("share2"));
        const QString bin = home.at(QStringLiteral("bin"));
        ScopedEnv dirs("XDG_DATA_DIRS", QStringLiteral("rel::%1:%2").arg(share1, share2));
        ScopedEnv path("PATH", QStringLiteral(".::") + bin);
        for (const char *name : { "frob", "frob tool", "trygood", "Sublime_Text", "toppy", "datey", "viewer" })
            write_file(bin + QLatin1Char('/') + QLatin1String(name), "#!/bin/sh\n", true);
        write_file(bin + QStringLiteral("/frob.txt"), "text\n", false);
        write_file(home.current() + QStringLiteral("/gizmo"), "#!/bin/sh\n", true);
        write_file(home.current() + QStringLiteral("/Programs/gizmo"), "#!/bin/sh\n", true);
        write_file(home.current() + QStringLiteral("/rel/applications/gizmo.desktop"),
            desktop_entry(
                { QStringLiteral("Type=Application"), QStringLiteral("Name=Gizmo"), QStringLiteral("Exec=gizmo") }),
            false);

        const auto entry
            = [&](const QString &file, const QStringList &lines) { write_file(file, desktop_entry(lines), false); };
        const QString application = QStringLiteral("Type=Application");
        entry(apps + QStringLiteral("/frob.desktop"),
            { application, QStringLiteral("Name=Frobnicator"),
                QStringLiteral("Exec=\"%1/frob tool\" --x %U").arg(bin) });
        entry(share1 + QStringLiteral("/applications/frob.desktop"),
            { application, QStringLiteral("Name=Frobnicator"), QStringLiteral("Exec=/old/frob") });
        entry(apps + QStringLiteral("/hushed.desktop"),
            { application, QStringLiteral("Name=Hushed"), QStringLiteral("Exec=hushed"),
                QStringLiteral("NoDisplay=true") });
        entry(apps + QStringLiteral("/tryme.desktop"),
            { application, QStringLiteral("Name=Tryme"), QStringLiteral("Exec=%1/frob").arg(bin),
                QStringLiteral("TryExec=tryme-not-installed") });
        entry(apps + QStringLiteral("/trygood.desktop"),
            { application, QStringLiteral("Name=Trygood"), QStringLiteral("Exec=trygood %f"),
                QStringLiteral("TryExec=trygood") });
        entry(apps + QStringLiteral("/gone.desktop"),
            { application, QStringLiteral("Name=Gone"), QStringLiteral("Exec=gone"), QStringLiteral("Hidden=true") });
        entry(share2 + QStringLiteral("/applications/gone.desktop"),
            { application, QStringLiteral("Name=Gone"), QStringLiteral("Exec=gone") });
        entry(share1 + QStringLiteral("/applications/vendor/widget.desktop"),
            { application, QStringLiteral("Name=Widget Maker"), QStringLiteral("Exec=widgetmaker") });
        entry(share2 + QStringLiteral("/applications/vendor-widget.desktop"),
            { application, QStringLiteral("Name=Widget Maker"), QStringLiteral("Exec=widgetmaker") });
        entry(share2 + QStringLiteral("/applications/subl.desktop"),
            { application, QStringLiteral("Name=Sublime"), QStringLiteral("Exec=/opt/sublime/SUBLIME_TEXT %F") });
        entry(share2 + QStringLiteral("/applications/link.desktop"),
            { QStringLiteral("Type=Link"), QStringLiteral("Name=Linky"), QStringLiteral("URL=https://example.org") });
        entry(share2 + QStringLiteral("/applications/noexec.desktop"), { application, QStringLiteral("Name=Linky") });
        entry(share2 + QStringLiteral("/applications/toppy.desktop"),
            { application, QStringLiteral("Name=Toppy"), QStringLiteral("Exec=toppy"),
                QStringLiteral("Terminal=true") });
        entry(share2 + QStringLiteral("/applications/viewer.desktop"),
            { application, QStringLiteral("Name=Viewer"), QStringLiteral("Exec=%1/viewer %f").arg(bin) });
        entry(share2 + QStringLiteral("/applications/shout.DESKTOP"),
            { application, QStringLiteral("Name=Shout"), QStringLiteral("Exec=/opt/shout") });

        QStringList expected;
        for (QString hit : std::as_const(hits))
            expected << hit.replace(QStringLiteral("$HOME_APPS"), apps)
                            .replace(QStringLiteral("$SHARE1"), share1 + QStringLiteral("/applications"))
                            .replace(QStringLiteral("$SHARE2"), share2 + QStringLiteral("/applications"))
                            .replace(QStringLiteral("$BIN"), bin);
        XdgAppDiscovery discovery;
        QCOMPARE(
            discovery.hits(requested_key, AssistantActionExecutor::_executable_candidates(requested_key)), expected);
    }

    // Over the real Linux launcher and search, only a program with a window is found for a
    // name: a menu entry not run in a terminal, a program such an entry starts, or one of the
    // launch table's programs; never a command-line tool.
    void only_applications_are_found_by_name_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("found");
        for (const char *tool : { "nice", "more", "time", "clear", "reset", "top", "true", "date", "compare" })
            QTest::addRow("tool: %s", tool) << QString::fromLatin1(tool) << false;
        QTest::newRow("a terminal program's entry") << QStringLiteral("htop") << false;
        QTest::newRow("a table program without an entry") << QStringLiteral("xcalc") << true;
        QTest::newRow("a program its entry starts") << QStringLiteral("viewer") << true;
        QTest::newRow("an entry by its Name") << QStringLiteral("Picture Viewer") << true;
        QTest::newRow("not installed") << QStringLiteral("frobber") << false;
    }
    void only_applications_are_found_by_name()
    {
        QFETCH(QString, name);
        QFETCH(bool, found);

        AppsRig rig;
        TempHome home;
        const QString bin = home.at(QStringLiteral("bin"));
        ScopedEnv dirs("XDG_DATA_DIRS", home.at(QStringLiteral("share")));
        ScopedEnv path("PATH", bin);
        for (const char *program :
            { "nice", "more", "time", "clear", "reset", "top", "true", "date", "compare", "htop", "xcalc", "viewer" })
            write_file(bin + QLatin1Char('/') + QLatin1String(program), "#!/bin/sh\n", true);
        const QString apps = home.data_home() + QStringLiteral("/applications/");
        write_file(apps + QStringLiteral("htop.desktop"),
            desktop_entry({ QStringLiteral("Type=Application"), QStringLiteral("Name=Htop"),
                QStringLiteral("Exec=htop"), QStringLiteral("Terminal=true") }),
            false);
        write_file(apps + QStringLiteral("viewer.desktop"),
            desktop_entry({ QStringLiteral("Type=Application"), QStringLiteral("Name=Picture Viewer"),
                QStringLiteral("Exec=viewer %f") }),
            false);
        auto processes = std::make_shared<FakeProcessLauncher>();
        rig.platform.app_launcher = std::make_shared<LinuxAppLauncher>(processes);
        rig.platform.app_discovery = std::make_shared<XdgAppDiscovery>();
        rig.build();

        QCOMPARE(rig.executor->can_find_app(name), found);
        const ActionResult launch = rig.run(QStringLiteral("launch_app"), { { QStringLiteral("app_name"), name } });
        QCOMPARE(launch.success, found);
        QCOMPARE(processes->starts.size(), found ? 1 : 0);
        if (found)
            QCOMPARE(QFileInfo(processes->starts.first().program).fileName(),
                name == QLatin1String("Picture Viewer") ? QStringLiteral("viewer") : name);
    }

    // Discovery through the real Linux launcher and search: the entry is started from its Exec
    // line as an argument list, remembered by its path, and forgotten once the file is deleted.
    void discovered_entry_is_started_and_forgotten()
    {
        AppsRig rig;
        TempHome home; // after the rig, whose own data folder it replaces
        const QString bin = home.at(QStringLiteral("bin"));
        ScopedEnv dirs("XDG_DATA_DIRS", home.at(QStringLiteral("share")));
        ScopedEnv path("PATH", QStringLiteral(".::") + bin);
        write_file(bin + QStringLiteral("/frob tool"), "#!/bin/sh\n", true);
        write_file(home.current() + QStringLiteral("/gizmo"), "#!/bin/sh\n", true);
        write_file(home.current() + QStringLiteral("/Programs/gizmo"), "#!/bin/sh\n", true);
        const QString entry = home.data_home() + QStringLiteral("/applications/frob.desktop");
        write_file(entry,
            desktop_entry({ QStringLiteral("Type=Application"), QStringLiteral("Name=Frobnicator"),
                QStringLiteral("Exec=\"%1/frob tool\" --x %U").arg(bin) }),
            false);

        auto processes = std::make_shared<FakeProcessLauncher>();
        rig.platform.app_launcher = std::make_shared<LinuxAppLauncher>(processes);
        rig.platform.app_discovery = std::make_shared<XdgAppDiscovery>();
        rig.build();
        const auto launch = [&](const QString &name) {
            return rig.run(QStringLiteral("launch_app"), { { QStringLiteral("app_name"), name } });
        };

        QCOMPARE(launch(QStringLiteral("frobnicator")).message, QStringLiteral("I opened Frobnicator for you."));
        QCOMPARE(processes->starts.size(), 1);
        QCOMPARE(processes->starts.first().program, bin + QStringLiteral("/frob tool"));
        QCOMPARE(processes->starts.first().arguments, QStringList { QStringLiteral("--x") });
        const QString cached = QStringLiteral("{\"frobnicator\": \"%1\"}").arg(entry);
        QCOMPARE(rig.store.settings.value(kCacheKey), cached);

        QCOMPARE(launch(QStringLiteral("gizmo")).message, not_confident(QStringLiteral("gizmo")));
        QCOMPARE(processes->starts.size(), 1);

        QVERIFY(QFile::remove(entry));
        QCOMPARE(launch(QStringLiteral("frobnicator")).message, not_confident(QStringLiteral("frobnicator")));
        QCOMPARE(rig.store.settings.value(kCacheKey), QStringLiteral("{}"));
        QCOMPARE(processes->starts.size(), 1);
    }

    // Closing over a process table that holds every kind of process that must be left alone.
    void closing_rules_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("app_name");
        QTest::addColumn<QList<std::int64_t>>("denied"); // processes whose opening is refused
        QTest::addColumn<QString>("request_reply");
        QTest::addColumn<QString>("confirm_reply"); // empty: nothing queued
        QTest::addColumn<QStringList>("control_calls");
        QTest::addColumn<QStringList>("closed");
        QTest::addColumn<QStringList>("failed");

        const QString spotify_request
            = QStringLiteral("I can do that. Say yes to confirm: Close 2 running processes for spotify: spotify (2 processes).");
        QTest::newRow("partly denied") << QStringLiteral("close_app") << QStringLiteral("spotify")
                                       << QList<std::int64_t> { 13 } << spotify_request
                                       << QStringLiteral(
                                              "I asked to close 1 process for spotify. 1 process could "
                                              "not be closed.")
                                       << QStringList { QStringLiteral("open 12"), QStringLiteral("open 13"),
                                              QStringLiteral("terminate 12") }
                                       << QStringList { QStringLiteral("spotify") }
                                       << QStringList { QStringLiteral("access denied") };
        QTest::newRow("forced") << QStringLiteral("force_close_app") << QStringLiteral("Spotify")
                                << QList<std::int64_t> {}
                                << QStringLiteral(
                                       "I can do that. Say yes to confirm: Force close 2 running processes "
                                       "for Spotify: spotify (2 processes).")
                                << QStringLiteral("I force-closed 2 processes for Spotify.")
                                << QStringList { QStringLiteral("open 12"), QStringLiteral("open 13"),
                                       QStringLiteral("kill 12"), QStringLiteral("kill 13") }
                                << QStringList { QStringLiteral("spotify"), QStringLiteral("spotify") }
                                << QStringList {};
        QTest::newRow("all denied") << QStringLiteral("close_app") << QStringLiteral("spotify")
                                    << QList<std::int64_t> { 12, 13 } << spotify_request
                                    << QStringLiteral("I couldn't close spotify. It may need administrator permission.")
                                    << QStringList { QStringLiteral("open 12"), QStringLiteral("open 13") }
                                    << QStringList {} << QStringList {};
        const auto not_found = [](const char *name) {
            return QStringLiteral("I couldn't find a running app matching %1.").arg(QLatin1String(name));
        };
        for (const char *name : { "gnome shell", "explorer", "pipewire", "norvellix", "i3", "---", "slack" }) {
            QTest::newRow(name) << QStringLiteral("close_app") << QString::fromLatin1(name) << QList<std::int64_t> {}
                                << (QByteArray(name) == "slack"
                                           ? QStringLiteral("I can do that. Say yes to confirm: Close "
                                                            "1 running process for slack: slack.")
                                           : not_found(name))
                                << QString() << QStringList {} << QStringList {} << QStringList {};
        }
        QTest::newRow("blank") << QStringLiteral("close_app") << QStringLiteral("   ") << QList<std::int64_t> {}
                               << QStringLiteral("I need the app name before I close anything.") << QString()
                               << QStringList {} << QStringList {} << QStringList {};
        QTest::newRow("blank forced") << QStringLiteral("force_close_app") << QString() << QList<std::int64_t> {}
                                      << QStringLiteral("I need the app name before I force-close anything.")
                                      << QString() << QStringList {} << QStringList {} << QStringList {};
    }
    void closing_rules()
    {
        QFETCH(QString, action);
        QFETCH(QString, app_name);
        QFETCH(QList<std::int64_t>, denied);
        QFETCH(QString, request_reply);
        QFETCH(QString, confirm_reply);
        QFETCH(QStringList, control_calls);
        QFETCH(QStringList, closed);
        QFETCH(QStringList, failed);

        AppsRig rig;
        using State = FakeProcessInfo::State;
        const QString spotify = QStringLiteral("spotify");
        rig.add(1, spotify);
        rig.add(4000, spotify); // this program itself
        rig.add(10, spotify, State::other_user);
        rig.add(11, spotify, State::zombie);
        rig.add(12, spotify, State::running, QStringLiteral("/usr/share/spotify/spotify"));
        rig.add(13, QStringLiteral("spotify"));
        rig.add(14, QStringLiteral("gnome-shell"));
        rig.add(15, QStringLiteral("explorer.exe"));
        // Mentions spotify only in its command line, which never counts.
        FakeProcessInfo::Process slack;
        slack.name = QStringLiteral("slack");
        slack.command_line = { QStringLiteral("/usr/lib/slack/slack"), QStringLiteral("--spotify") };
        rig.processes->add_process(16, slack);
        rig.processes->set_executable(16, QStringLiteral("/usr/lib/slack/slack"));
        rig.add(17, QStringLiteral("norvellix"));
        rig.add(18, QStringLiteral("pipewire"));
        rig.add(19, QStringLiteral("i3")); // the window manager, known to the display only
        rig.desktop->set_display_core_pids({ 19 });
        for (const std::int64_t pid : { 12, 13, 16 })
            rig.control->set_behaviour(pid,
                denied.contains(pid) ? FakeProcessControl::Behaviour::denied
                                     : FakeProcessControl::Behaviour::exits_on_terminate);
        rig.build();

        const ActionResult request = rig.run(action, { { QStringLiteral("app_name"), app_name } });
        QCOMPARE(request.message, request_reply);
        if (confirm_reply.isEmpty()) {
            QVERIFY(!request.success || app_name == QLatin1String("slack"));
            QVERIFY(rig.log->actions().isEmpty());
            return;
        }
        const ActionResult done = rig.run(QStringLiteral("confirm_pending_action"));
        QCOMPARE(done.message, confirm_reply);
        QCOMPARE(rig.log->actions(), control_calls);
        if (closed.isEmpty()) {
            QVERIFY(!done.success);
            QVERIFY(!done.data);
        } else {
            QVERIFY(done.success);
            QVERIFY(done.data);
            QCOMPARE(done.data->value(QStringLiteral("closed")).toStringList(), closed);
            QCOMPARE(done.data->value(QStringLiteral("failed")).toStringList(), failed);
        }
    }

    // A yes ends exactly the processes its question named, known by ID and start time: not a copy
    // started after the question, nor a later process that was handed the same ID.
    void a_yes_closes_only_what_the_question_named_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("change"); // what happens between the question and the yes
        QTest::addColumn<QString>("reply");
        QTest::addColumn<QStringList>("control_calls");

        const QString closed = QStringLiteral("I asked to close 1 process for calculator.");
        const QString none_left = QStringLiteral("I couldn't find any running process for calculator anymore.");
        const QStringList terminate_12 { QStringLiteral("open 12"), QStringLiteral("terminate 12") };
        QTest::newRow("unchanged") << "close_app"
                                   << "nothing" << closed << terminate_12;
        QTest::newRow("a second copy started") << "close_app"
                                               << "second copy" << closed << terminate_12;
        QTest::newRow("forced, a second copy started")
            << "force_close_app"
            << "second copy" << QStringLiteral("I force-closed 1 process for calculator.")
            << QStringList { QStringLiteral("open 12"), QStringLiteral("kill 12") };
        QTest::newRow("its ID handed to a later copy") << "close_app"
                                                       << "reused id" << none_left << QStringList {};
        QTest::newRow("ended, another copy runs") << "close_app"
                                                  << "replaced" << none_left << QStringList {};
        QTest::newRow("ended") << "close_app"
                               << "ended" << none_left << QStringList {};
    }
    void a_yes_closes_only_what_the_question_named()
    {
        QFETCH(QString, action);
        QFETCH(QString, change);
        QFETCH(QString, reply);
        QFETCH(QStringList, control_calls);

        AppsRig rig;
        rig.add(12, QStringLiteral("xcalc"));
        for (const std::int64_t pid : { 12, 13 })
            rig.control->set_behaviour(pid, FakeProcessControl::Behaviour::exits_on_terminate);
        rig.build();
        const ActionResult question = rig.run(action, { { QStringLiteral("app_name"), QStringLiteral("calculator") } });
        QVERIFY2(question.message.endsWith(QStringLiteral(" 1 running process for calculator: xcalc.")),
            qPrintable(question.message));

        FakeProcessInfo::Process later;
        later.name = QStringLiteral("xcalc");
        later.command_line = { QStringLiteral("xcalc") };
        later.start_time = 2;
        if (change == QLatin1String("second copy")) {
            rig.processes->add_process(13, later);
        } else if (change == QLatin1String("reused id")) {
            rig.processes->remove_process(12);
            rig.processes->add_process(12, later);
        } else if (change == QLatin1String("replaced")) {
            rig.processes->remove_process(12);
            rig.processes->add_process(13, later);
        } else if (change == QLatin1String("ended")) {
            rig.processes->remove_process(12);
        }
        const ActionResult done = rig.run(QStringLiteral("confirm_pending_action"));
        QCOMPARE(done.message, reply);
        QCOMPARE(rig.log->actions(), control_calls);
    }

    // A program is this desktop's by its window on this display; its environment counts only
    // where the desktop's windows say nothing of their processes.
    void offers_the_programs_with_a_window_on_this_display_data()
    {
        QTest::addColumn<QString>("windows"); // "pids": windows with processes; "anonymous"; "unlisted"
        QTest::addColumn<QString>("request");

        const QString prefix = QStringLiteral("I can do that. Say yes to confirm: Close ");
        // 12 has a window here; 13 names this display in its environment but shows its window on
        // another; 14 names another display.
        QTest::newRow("by its window") << "pids"
                                       << prefix
                + QStringLiteral("1 running process for calculator: xcalc \"First Calc\".");
        QTest::newRow("windows without processes: by environment")
            << "anonymous" << prefix + QStringLiteral("2 running processes for calculator: xcalc (2 processes).");
        QTest::newRow("no window list: by environment")
            << "unlisted" << prefix + QStringLiteral("2 running processes for calculator: xcalc (2 processes).");
        QTest::newRow("no window on this display")
            << "none" << QStringLiteral("I couldn't find a running app matching calculator.");
    }
    void offers_the_programs_with_a_window_on_this_display()
    {
        QFETCH(QString, windows);
        QFETCH(QString, request);

        AppsRig rig;
        for (const auto &[pid, same_display] :
            { std::pair<std::int64_t, bool> { 12, true }, { 13, true }, { 14, false } }) {
            FakeProcessInfo::Process xcalc;
            xcalc.name = QStringLiteral("xcalc");
            xcalc.command_line = { QStringLiteral("xcalc") };
            rig.processes->add_process(pid, xcalc);
            rig.processes->set_shares_display(pid, same_display);
            rig.control->set_behaviour(pid, FakeProcessControl::Behaviour::exits_on_terminate);
        }
        auto list = std::make_shared<ScriptedWindows>();
        if (windows == QLatin1String("pids"))
            list->shown = { DesktopWindow { 12, QStringLiteral("XCalc"), QStringLiteral("First Calc") } };
        else if (windows == QLatin1String("anonymous"))
            list->shown = { DesktopWindow { 0, QStringLiteral("XCalc"), QStringLiteral("First Calc") } };
        else if (windows == QLatin1String("unlisted"))
            list->listed = false;
        rig.platform.window_list = list;
        rig.build();

        QCOMPARE(rig.run(QStringLiteral("close_app"), { { QStringLiteral("app_name"), QStringLiteral("calculator") } })
                     .message,
            request);
        if (windows == QLatin1String("none"))
            return;
        QVERIFY(rig.run(QStringLiteral("confirm_pending_action")).success);
        const QStringList calls = rig.log->actions();
        QVERIFY(!calls.contains(QStringLiteral("terminate 14")));
        QCOMPARE(calls.contains(QStringLiteral("terminate 13")), windows != QLatin1String("pids"));
        QVERIFY(calls.contains(QStringLiteral("terminate 12")));
    }

    // Processes that end between the request and the "yes" are not looked for by their old ID.
    void gone_before_yes()
    {
        AppsRig rig;
        rig.add(12, QStringLiteral("spotify"));
        rig.build();
        QVERIFY(rig.run(QStringLiteral("close_app"), { { QStringLiteral("app_name"), QStringLiteral("spotify") } })
                    .success);
        rig.processes->remove_process(12);
        const ActionResult done = rig.run(QStringLiteral("confirm_pending_action"));
        QCOMPARE(done.message, QStringLiteral("I couldn't find any running process for spotify anymore."));
        QVERIFY(rig.log->actions().isEmpty());
    }

    void listing()
    {
        AppsRig rig;
        using State = FakeProcessInfo::State;
        rig.add(20, QStringLiteral("code"));
        rig.add(21, QStringLiteral("spotify"));
        rig.add(22, QStringLiteral("code"));
        rig.add(23, QStringLiteral("slack"));
        rig.add(24, QStringLiteral("gnome-shell"));
        rig.add(25, QStringLiteral("norvellix"));
        rig.add(26, QStringLiteral("firefox"), State::zombie);
        rig.add(27, QStringLiteral("firefox"), State::other_user);
        rig.add(28, QString());
        rig.add(29, QStringLiteral("i3"));
        rig.desktop->set_display_core_pids({ 29 });
        rig.add(4000, QStringLiteral("myself"));
        rig.build();
        const ActionResult result = rig.run(QStringLiteral("list_running_apps"));
        const QVariantList apps = result.data->value(QStringLiteral("apps")).toList();
        QStringList rows;
        for (const QVariant &app : apps)
            rows << app.toMap().value(QStringLiteral("app_name")).toString() + QLatin1Char('=')
                    + app.toMap().value(QStringLiteral("process_count")).toString();
        QCOMPARE(rows,
            (QStringList { QStringLiteral("VS Code=2"), QStringLiteral("Slack=1"), QStringLiteral("Spotify=1") }));
        QCOMPARE(result.message, QStringLiteral("I can see these running apps: VS Code, Slack, Spotify."));

        AppsRig empty;
        empty.add(24, QStringLiteral("gnome-shell"));
        empty.build();
        const ActionResult none = empty.run(QStringLiteral("list_running_apps"));
        QCOMPARE(none.message, QStringLiteral("I don't see any user apps clearly enough to list right now."));
        QCOMPARE(none.data->value(QStringLiteral("apps")).toList(), QVariantList {});
    }

    void close_current_app_data()
    {
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("current_app"); // kUnset: absent
        QTest::addColumn<QString>("foreground"); // "other", "ours", "none", "throws"
        QTest::addColumn<QString>("reply");

        const QString queued
            = QStringLiteral("I can do that. Say yes to confirm: Close 1 running process for VS Code: code.");
        const QString vs_code = QStringLiteral("VS Code");
        const QString running = QStringLiteral("running");
        QTest::newRow("another app in front") << running << vs_code << QStringLiteral("other") << queued;
        QTest::newRow("our own window in front") << running << vs_code << QStringLiteral("ours") << kNoCurrent;
        QTest::newRow("no window") << running << vs_code << QStringLiteral("none") << queued;
        QTest::newRow("foreground throws") << running << vs_code << QStringLiteral("throws") << queued;
        QTest::newRow("stopped") << QStringLiteral("stopped") << vs_code << QStringLiteral("other") << kNoCurrent;
        QTest::newRow("paused") << QStringLiteral("paused") << vs_code << QStringLiteral("other") << kNoCurrent;
        QTest::newRow("Unknown") << running << QStringLiteral("Unknown") << QStringLiteral("other") << kNoCurrent;
        QTest::newRow("absent") << running << kUnset << QStringLiteral("other") << kNoCurrent;
        QTest::newRow("this program by name") << running << QStringLiteral("Norvellix") << QStringLiteral("other")
                                              << QStringLiteral("I couldn't find a running app matching Norvellix.");
    }
    void close_current_app()
    {
        QFETCH(QString, status);
        QFETCH(QString, current_app);
        QFETCH(QString, foreground);
        QFETCH(QString, reply);

        AppsRig rig;
        rig.add(20, QStringLiteral("code"));
        rig.add(4000, QStringLiteral("norvellix"));
        if (foreground == QLatin1String("other"))
            rig.desktop->show_window(20, QStringLiteral("code"));
        else if (foreground == QLatin1String("ours"))
            rig.desktop->show_window(4000, QStringLiteral("norvellix"));
        else if (foreground == QLatin1String("none"))
            rig.desktop->show_no_window();
        else
            rig.desktop->script_windows({ FakeDesktop::Throw {} });
        DbFixture fixture; // the monitor reads the configuration
        FakeActivityMonitor monitor(rig.clock, std::make_shared<ShellLog>());
        MonitorStatus scripted;
        scripted.status = status;
        if (current_app != kUnset)
            scripted.current_app = current_app;
        monitor.scripted_status = scripted;
        rig.build(&monitor);

        const ActionResult result = rig.run(QStringLiteral("close_current_app"));
        QCOMPARE(result.message, reply);
        QCOMPARE(rig.executor->pending_action.has_value(),
            reply
                == QLatin1String("I can do that. Say yes to confirm: "
                                 "Close 1 running process for VS "
                                 "Code: code."));
    }

    // The real Linux launcher over temporary files, with a recording process launcher.
    void linux_launcher_data()
    {
        QTest::addColumn<QString>("target"); // "$BIN" and "$DIR" stand for the temporary folders
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("error_number");
        QTest::addColumn<QString>("program");
        QTest::addColumn<QStringList>("arguments");

        const int started = static_cast<int>(LaunchOutcome::Kind::started);
        const int missing = static_cast<int>(LaunchOutcome::Kind::not_found);
        const int failed = static_cast<int>(LaunchOutcome::Kind::failed);
        QTest::newRow("bare name on PATH")
            << QStringLiteral("frob") << started << 0 << QStringLiteral("$BIN/frob") << QStringList {};
        QTest::newRow("bare name only in the working folder")
            << QStringLiteral("gizmo") << missing << ENOENT << QString() << QStringList {};
        QTest::newRow("path to a plain file")
            << QStringLiteral("$BIN/readme") << failed << EACCES << QString() << QStringList {};
        QTest::newRow("relative path into the working folder")
            << QStringLiteral("Programs/gizmo") << missing << ENOENT << QString() << QStringList {};
        QTest::newRow("missing path") << QStringLiteral("$BIN/nothing") << missing << ENOENT << QString()
                                      << QStringList {};
        QTest::newRow("desktop entry") << QStringLiteral("$DIR/frob.desktop") << started << 0
                                       << QStringLiteral("$BIN/frob tool")
                                       << QStringList { QStringLiteral("--x"), QStringLiteral("50%") };
        QTest::newRow("deleted desktop entry")
            << QStringLiteral("$DIR/gone.desktop") << missing << ENOENT << QString() << QStringList {};
    }
    void linux_launcher()
    {
        QFETCH(QString, target);
        QFETCH(int, kind);
        QFETCH(int, error_number);
        QFETCH(QString, program);
        QFETCH(QStringList, arguments);

        QTemporaryDir root;
        QVERIFY(root.isValid());
        const QString bin = root.filePath(QStringLiteral("bin"));
        const QString work = root.filePath(QStringLiteral("work"));
        write_file(bin + QStringLiteral("/frob"), "#!/bin/sh\n", true);
        write_file(bin + QStringLiteral("/frob tool"), "#!/bin/sh\n", true);
        write_file(bin + QStringLiteral("/readme"), "text\n", false);
        write_file(work + QStringLiteral("/gizmo"), "#!/bin/sh\n", true);
        write_file(work + QStringLiteral("/Programs/gizmo"), "#!/bin/sh\n", true);
        write_file(root.filePath(QStringLiteral("frob.desktop")),
            QStringLiteral("[Desktop Entry]\nType=Application\nName=Frobnicator\nExec=\"%1/frob tool\" --x %U 50%%\n")
                .arg(bin)
                .toUtf8(),
            false);
        const QString old_dir = QDir::currentPath();
        QVERIFY(QDir::setCurrent(work));
        ScopedEnv path("PATH", QStringLiteral(".::") + bin);

        auto processes = std::make_shared<FakeProcessLauncher>();
        LinuxAppLauncher launcher(processes);
        const auto expand = [&](QString text) {
            return text.replace(QStringLiteral("$BIN"), bin).replace(QStringLiteral("$DIR"), root.path());
        };
        const LaunchOutcome outcome = launcher.start(expand(target));
        QDir::setCurrent(old_dir);
        QCOMPARE(static_cast<int>(outcome.kind), kind);
        QCOMPARE(outcome.error_number, error_number);
        if (program.isEmpty()) {
            QVERIFY(processes->starts.isEmpty());
        } else {
            QCOMPARE(processes->starts.size(), 1);
            QCOMPARE(processes->starts.first().program, expand(program));
            QCOMPARE(processes->starts.first().arguments, arguments);
        }
    }
};

NORVELLIX_TEST_CLASS(TestAssistantApps)
#include "test_assistant_apps.moc"
