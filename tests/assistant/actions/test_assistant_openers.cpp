#include "assistant/actions/assistant_actions.h"
#include "assistant/memory/assistant_memory.h"
#include "platform/fake/fake_app_launcher.h"
#include "platform/fake/fake_controls.h"
#include "platform/fake/fake_desktop_files.h"
#include "platform/fake/fake_file_ops.h"
#include "platform/fake/fake_media_keys.h"
#include "platform/fake/fake_platform.h"
#include "platform/fake/fake_process_info.h"
#include "support/fake_host_app.h"
#include "support/temp_home.h"
#include "support/test_main.h"

#include <QDir>
#include <QSet>
#include <QTest>
#include <QUrl>

#include <memory>

using namespace norvellix;
using namespace norvellix::test;

namespace {

const QString kGeneric = QStringLiteral("I tried to help with that, but something got in the way: ");
// Stands for starts that may be any of the calculator's commands, in the launcher's own order.
const QString kAnyCalculator = QStringLiteral("<any calculator>");

// An executor over a temporary home whose launcher, opener and media keys are fakes.
struct OpenersRig {
    OpenersRig()
        : clock(QStringLiteral("2025-06-03 14:07:09"))
    {
        platform.app_launcher = launcher;
        platform.opener = opener;
        platform.media_keys = keys;
        build();
    }

    void build()
    {
        executor = std::make_unique<AssistantActionExecutor>(nullptr, nullptr, nullptr, platform, clock, memory);
    }
    ActionResult run(const QString &name, const QVariantMap &payload = {}) { return executor->execute(name, payload); }

    TempHome home;
    TestClock clock;
    std::shared_ptr<FakeAppLauncher> launcher = std::make_shared<FakeAppLauncher>();
    std::shared_ptr<FakeDesktopOpener> opener = std::make_shared<FakeDesktopOpener>();
    std::shared_ptr<FakeMediaKeys> keys = std::make_shared<FakeMediaKeys>();
    // No database: the memory lives only as long as the rig.
    std::shared_ptr<AssistantMemoryStore> memory = std::make_shared<AssistantMemoryStore>(nullptr);
    Platform platform;
    std::unique_ptr<AssistantActionExecutor> executor;
};

// The first Linux command of an application alias: the one the launcher is asked for first.
QString first_command(const QString &alias)
{
    const AssistantActionExecutor::AppAlias *entry = AssistantActionExecutor::find_alias(alias);
    return entry && !entry->linux_commands.isEmpty() ? entry->linux_commands.first() : QString();
}

QVariantMap heavy_load_profile()
{
    return { { QStringLiteral("_resource_profile"),
        QVariantMap { { QStringLiteral("allow_heavy_actions"), false }, { QStringLiteral("cpu_percent"), 97 } } } };
}

} // namespace

class TestAssistantOpeners : public QObject {
    Q_OBJECT

private slots:
    // Each opener with what reached the launcher or the desktop, and the reply. "~" in a path or a
    // reply stands for the temporary home folder.
    void openers_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QVariantMap>("payload");
        QTest::addColumn<QString>("installed"); // alias whose first command starts; empty: nothing starts
        QTest::addColumn<QString>("removed_folder"); // folder of the home removed first
        QTest::addColumn<bool>("opener_refuses");
        QTest::addColumn<QStringList>("launched");
        QTest::addColumn<QStringList>("opened");
        QTest::addColumn<bool>("success");
        QTest::addColumn<QString>("reply");

        const auto tool = [](const char *row, const char *action, const QVariantMap &payload, const char *alias,
                              const char *display) {
            QTest::newRow(row) << QString::fromLatin1(action) << payload << QString::fromLatin1(alias) << QString()
                               << false << QStringList { first_command(QString::fromLatin1(alias)) } << QStringList()
                               << true << QStringLiteral("I opened %1 for you.").arg(QString::fromLatin1(display));
        };
        // On Linux the reply names the program that was started, not the table's Windows name.
        tool("calculator", "open_calculator", {}, "calculator", "Gnome Calculator");
        tool("notepad", "open_notepad", {}, "notepad", "Gnome Text Editor");
        tool("file explorer", "open_explorer", {}, "file explorer", "Nautilus");
        tool("task manager", "open_task_manager", {}, "task manager", "Gnome System Monitor");
        // The payload is not read: neither another name nor the load gate changes what starts.
        QVariantMap other = heavy_load_profile();
        other.insert(QStringLiteral("app_name"), QStringLiteral("paint"));
        tool("calculator whatever the payload", "open_calculator", other, "calculator", "Gnome Calculator");
        {
            QTest::newRow("calculator not installed: the launcher's own reply")
                << "open_calculator" << QVariantMap() << QString() << QString() << false
                << QStringList { kAnyCalculator } << QStringList() << false
                << QStringLiteral("I couldn't confidently launch calculator. I do best with common apps and "
                                  "apps Norvellix has already seen you use.");
        }

        QTest::newRow("documents") << "open_documents" << QVariantMap() << QString() << QString() << false
                                   << QStringList() << QStringList { "~/Documents" } << true
                                   << "I opened your Documents folder.";
        QTest::newRow("downloads") << "open_downloads" << QVariantMap { { "url", "ignored" } } << QString() << QString()
                                   << false << QStringList() << QStringList { "~/Downloads" } << true
                                   << "I opened your Downloads folder.";
        QTest::newRow("documents missing")
            << "open_documents" << QVariantMap() << QString() << "Documents" << false << QStringList() << QStringList()
            << false << "I couldn't find ~/Documents on this computer.";
        QTest::newRow("downloads missing")
            << "open_downloads" << QVariantMap() << QString() << "Downloads" << false << QStringList() << QStringList()
            << false << "I couldn't find ~/Downloads on this computer.";
        QTest::newRow("folder the desktop refuses")
            << "open_documents" << QVariantMap() << QString() << QString() << true << QStringList() << QStringList()
            << false
            << "I couldn't open your Documents folder: no program on this desktop is set up to open it.";

        // `said` is the address as the reply names it, when the browser is handed it normalised.
        const auto site = [](const char *row, const QVariantMap &payload, const QString &opened,
                              const QString &said = {}) {
            QTest::newRow(row) << "open_website" << payload << QString() << QString() << false << QStringList()
                               << QStringList { opened } << true
                               << QStringLiteral("I opened %1 in your browser.").arg(said.isEmpty() ? opened : said);
        };
        site("bare host", { { "url", "example.org" } }, "https://example.org");
        site("blanks around", { { "url", "  example.org/a b?q=1 \n" } }, "https://example.org/a b?q=1");
        site("https kept", { { "url", "https://example.org/x" } }, "https://example.org/x");
        site("plain http kept", { { "url", "http://example.org" } }, "http://example.org");
        site("capital scheme is not a scheme", { { "url", "HTTP://x" } }, "https://http//x", "https://HTTP://x");
        site("mixed-case scheme is not a scheme", { { "url", "Https://example.org" } }, "https://https//example.org",
            "https://Https://example.org");
        // No browser to hand the address to is a failure, never "I opened".
        QTest::newRow("browser says no")
            << "open_website" << QVariantMap { { "url", "example.org" } } << QString() << QString() << true
            << QStringList() << QStringList() << false
            << "I couldn't open https://example.org: no web browser could be started.";
        // An address that is no valid URL is answered as such; no browser is asked or blamed.
        QTest::newRow("invalid host name")
            << "open_website" << QVariantMap { { "url", "--help.example.com" } } << QString() << QString() << false
            << QStringList() << QStringList() << false << "--help.example.com isn't a web address I can open.";
        for (const char *row : { "no url", "blank url", "null url" }) {
            QVariantMap payload;
            if (QByteArray(row) == "blank url")
                payload.insert("url", " \t ");
            if (QByteArray(row) == "null url")
                payload.insert("url", QVariant());
            QTest::newRow(row) << "open_website" << payload << QString() << QString() << false << QStringList()
                               << QStringList() << false << "I couldn't tell which website to open.";
        }

        QTest::newRow("alias in capitals with blanks")
            << "open_website_alias" << QVariantMap { { "alias", " YouTube " } } << QString() << QString() << false
            << QStringList() << QStringList { "https://www.youtube.com" } << true
            << "I opened https://www.youtube.com in your browser.";
        QTest::newRow("unknown alias named trimmed and lower-cased")
            << "open_website_alias" << QVariantMap { { "alias", "  MySpace " } } << QString() << QString() << false
            << QStringList() << QStringList() << false << "I don't have a saved web shortcut for myspace yet.";
        QTest::newRow("no alias") << "open_website_alias" << QVariantMap() << QString() << QString() << false
                                  << QStringList() << QStringList() << false
                                  << "I don't have a saved web shortcut for that yet.";
        QTest::newRow("an address is not an alias")
            << "open_website_alias" << QVariantMap { { "alias", "github.com" } } << QString() << QString() << false
            << QStringList() << QStringList() << false << "I don't have a saved web shortcut for github.com yet.";
    }

    void openers()
    {
        QFETCH(QString, action);
        QFETCH(QVariantMap, payload);
        QFETCH(QString, installed);
        QFETCH(QString, removed_folder);
        QFETCH(bool, opener_refuses);
        QFETCH(QStringList, launched);
        QFETCH(QStringList, opened);
        QFETCH(bool, success);
        QFETCH(QString, reply);

        OpenersRig rig;
        const auto in_home = [&](QString text) { return text.replace(QLatin1Char('~'), rig.home.home()); };
        if (!installed.isEmpty())
            rig.launcher->set_started(first_command(installed));
        if (!removed_folder.isEmpty())
            QVERIFY(QDir(rig.home.at(removed_folder)).removeRecursively());
        rig.opener->refuse = opener_refuses;

        const ActionResult result = rig.run(action, payload);

        QCOMPARE(result.message, in_home(reply));
        QCOMPARE(result.success, success);
        QVERIFY(!result.data.has_value());
        if (launched == QStringList { kAnyCalculator }) {
            const QStringList tried = rig.launcher->starts();
            QVERIFY(!tried.isEmpty());
            for (const QString &command : tried)
                QVERIFY2(AssistantActionExecutor::find_alias("calculator")->linux_commands.contains(command),
                    qPrintable(command));
        } else {
            QCOMPARE(rig.launcher->starts(), launched);
        }
        QStringList opened_paths;
        for (const QString &path : opened)
            opened_paths << in_home(path);
        if (action.startsWith(QLatin1String("open_website"))) {
            QCOMPARE(rig.opener->opened_urls, opened);
            QVERIFY(rig.opener->opened_paths.isEmpty());
        } else {
            QCOMPARE(rig.opener->opened_paths, opened_paths);
            QVERIFY(rig.opener->opened_urls.isEmpty());
        }
        QVERIFY(rig.keys->events().isEmpty());
    }

    // The web shortcuts as a whole: the eleven words in order, each a bare https home page that the
    // alias action opens; "x" and "twitter" are one site, every other word its own.
    void every_web_shortcut_is_a_bare_https_home_page()
    {
        const auto &table = AssistantActionExecutor::WEBSITE_ALIASES();
        QStringList words;
        QSet<QString> addresses;
        for (const auto &[word, address] : table) {
            words << word;
            const QUrl url(address, QUrl::StrictMode);
            QVERIFY2(url.isValid(), qPrintable(address));
            QCOMPARE(url.scheme(), QStringLiteral("https"));
            QVERIFY2(!url.host().isEmpty(), qPrintable(address));
            QCOMPARE(address, QStringLiteral("https://") + url.host());
            QVERIFY2(!address.endsWith(QLatin1Char('/')), qPrintable(address));
            if (word != QLatin1String("twitter"))
                addresses.insert(address);

            OpenersRig rig;
            const ActionResult result = rig.run(QStringLiteral("open_website_alias"), { { "alias", word.toUpper() } });
            QVERIFY(result.success);
            QCOMPARE(rig.opener->opened_urls, QStringList { address });
            QCOMPARE(result.message, QStringLiteral("I opened %1 in your browser.").arg(address));
        }
        QCOMPARE(words,
            QStringList({ "youtube", "gmail", "google", "github", "stackoverflow", "chatgpt", "x", "twitter", "reddit",
                "netflix", "spotify" }));
        const auto address_of = [&](const char *word) {
            for (const auto &[key, address] : table) {
                if (key == QLatin1String(word))
                    return address;
            }
            return QString();
        };
        QCOMPARE(address_of("twitter"), address_of("x"));
        QCOMPARE(addresses.size(), 10);
        QVERIFY(address_of("gmail") != address_of("google"));
    }

    // The media actions: exactly one key-down and one key-up of the action's code per press, the
    // command taken from the payload's `action_name` whichever of the six names was dispatched.
    void media_keys_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QVariantMap>("payload");
        QTest::addColumn<QStringList>("events");
        QTest::addColumn<bool>("success");
        QTest::addColumn<QString>("reply");

        const auto key = [](const char *name, int code, const char *label) {
            QTest::newRow(name) << QString::fromLatin1(name) << QVariantMap { { "action_name", name } }
                                << QStringList { QStringLiteral("down %1").arg(code),
                                       QStringLiteral("up %1").arg(code) }
                                << true
                                << QStringLiteral("I sent the %1 media command.").arg(QString::fromLatin1(label));
        };
        key("play_pause_media", 179, "play/pause");
        key("next_track", 176, "next track");
        key("previous_track", 177, "previous track");
        key("volume_up", 175, "volume up");
        key("volume_down", 174, "volume down");
        key("volume_mute", 173, "mute");
        QTest::newRow("name in capitals with a blank")
            << "volume_up" << QVariantMap { { "action_name", "Volume_Up " } } << QStringList { "down 175", "up 175" }
            << true << "I sent the volume up media command.";
        QTest::newRow("the payload's name wins")
            << "volume_up" << QVariantMap { { "action_name", "volume_mute" } } << QStringList { "down 173", "up 173" }
            << true << "I sent the mute media command.";
        for (const char *action : { "volume_mute", "play_pause_media" }) {
            QTest::addRow("no action_name, %s dispatched", action)
                << action << QVariantMap() << QStringList() << false << "I couldn't tell which media control to send.";
        }
        QTest::newRow("blank action_name") << "next_track" << QVariantMap { { "action_name", "  " } } << QStringList()
                                           << false << "I couldn't tell which media control to send.";
        QTest::newRow("unknown name, trimmed and lower-cased")
            << "next_track" << QVariantMap { { "action_name", " Eject_Disc " } } << QStringList() << false
            << "I don't know the media action 'eject_disc' yet.";
    }

    void media_keys()
    {
        QFETCH(QString, action);
        QFETCH(QVariantMap, payload);
        QFETCH(QStringList, events);
        QFETCH(bool, success);
        QFETCH(QString, reply);

        OpenersRig rig;
        const ActionResult result = rig.run(action, payload);

        QCOMPARE(result.message, reply);
        QCOMPARE(result.success, success);
        QVERIFY(!result.data.has_value());
        QCOMPARE(rig.keys->events(), events);
    }

    // A key that cannot be sent, or a system without media keys, is a failure, never a success
    // without a key event.
    void media_key_that_cannot_be_sent_is_a_failure()
    {
        OpenersRig rig;
        rig.keys->set_failure(QStringLiteral("media keys need an X display, and none is set"));
        ActionResult result = rig.run(QStringLiteral("volume_up"), { { "action_name", "volume_up" } });
        QVERIFY(!result.success);
        QCOMPARE(result.message, kGeneric + "media keys need an X display, and none is set");

        rig.platform.media_keys = nullptr;
        rig.build();
        result = rig.run(QStringLiteral("volume_up"), { { "action_name", "volume_up" } });
        QVERIFY(!result.success);
        QVERIFY2(result.message.startsWith(kGeneric), qPrintable(result.message));
    }

    // A saved routine's media step must carry its `action_name` itself: one without it fails and
    // presses nothing, the routine goes on with the next step.
    void routine_media_step_without_its_name_fails()
    {
        OpenersRig rig;
        const QVariantList steps {
            QVariantMap { { "name", "volume_up" }, { "payload", QVariantMap() } },
            QVariantMap { { "name", "volume_up" }, { "payload", QVariantMap { { "action_name", "volume_up" } } } },
            QVariantMap { { "name", "open_website_alias" }, { "payload", QVariantMap { { "alias", "spotify" } } } },
        };
        QVERIFY(rig.run(QStringLiteral("save_routine"), { { "routine_name", "Music" }, { "steps", steps } }).success);

        const ActionResult result = rig.run(QStringLiteral("execute_routine"), { { "routine_name", "music" } });

        QVERIFY(result.success);
        QCOMPARE(result.message,
            QStringLiteral("I ran music for you. I sent the volume up media command. I opened "
                           "https://open.spotify.com in your browser."));
        QCOMPARE(rig.keys->events(), QStringList({ "down 175", "up 175" }));
    }

    // Every name of the catalogue reaches a handler of its own: with empty payloads and fakes for
    // the whole desktop, none answers with the reply for unknown actions or a missing handler.
    void every_catalogue_name_reaches_its_handler()
    {
        OpenersRig rig;
        FakeHostApp host;
        auto desktop = std::make_shared<FakeDesktop>();
        auto processes = std::make_shared<FakeProcessInfo>();
        auto log = std::make_shared<FakeControlLog>(rig.clock);
        auto control = std::make_shared<FakeProcessControl>(rig.clock, log);
        rig.platform.foreground = desktop;
        rig.platform.processes = processes;
        rig.platform.process_control = control;
        rig.platform.window_control = std::make_shared<FakeWindowControl>(log, control);
        rig.platform.file_ops = std::make_shared<FakeFileOps>();
        rig.platform.recycle_bin = std::make_shared<FakeRecycleBin>();
        rig.executor
            = std::make_unique<AssistantActionExecutor>(nullptr, nullptr, &host, rig.platform, rig.clock, rig.memory);

        const auto &catalogue = AssistantActionExecutor::catalogue();
        QCOMPARE(catalogue.size(), std::size_t(43));
        QSet<QString> names;
        for (const auto &[name, handler] : catalogue) {
            QVERIFY2(!names.contains(name), qPrintable(name));
            names.insert(name);
            const ActionResult result = rig.run(name);
            QVERIFY2(!result.message.isEmpty(), qPrintable(name));
            QVERIFY2(!result.message.startsWith(QLatin1String("I can help with Norvellix controls")),
                qPrintable(name + ": " + result.message));
            QVERIFY2(
                !result.message.contains(QLatin1String("not available yet")), qPrintable(name + ": " + result.message));
        }
    }
};

NORVELLIX_TEST_CLASS(TestAssistantOpeners)
#include "test_assistant_openers.moc"
