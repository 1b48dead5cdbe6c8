#include "assistant/assistant_rig.h"

#include "assistant/actions/assistant_actions.h"
#include "assistant/memory/assistant_memory.h"
#include "assistant/memory/assistant_store.h"
#include "assistant/engine/wellbeing_rule_engine.h"
#include "platform/fake/fake_app_launcher.h"
#include "platform/fake/fake_desktop_files.h"
#include "support/db_fixture.h"
#include "support/fake_analyzer.h"
#include "support/fake_host_app.h"
#include "support/scripted_random.h"
#include "support/temp_home.h"
#include "support/test_main.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

#include <memory>

using namespace norvellix;
using namespace norvellix::test;

namespace {

const QString kGeneric = QStringLiteral("I tried to help with that, but something got in the way: ");
const QString kNoteReply = QStringLiteral("I saved a note for you in Norvellix Notes and opened it.");
const QString kStamp = QStringLiteral("2026-03-05_14-07_");
const QString kDefaultsBefore = QStringLiteral(R"({"preferred_tone": "warm", "detail_level": "normal", )"
                                               R"("favorite_actions": {}, "routines": )");
const QString kFocusTab = QStringLiteral("I opened the focus workspace for you.");
const QString kSettingsTab = QStringLiteral("I opened settings so you can adjust how I behave.");

// An executor in a private home on a fixed local time (14:07 in a zone two hours east of UTC),
// with a fake host and opener and the one memory store over a real settings table.
struct NotesRig {
    explicit NotesRig(const std::optional<QString> &stored_memory = std::nullopt)
    {
        if (stored_memory)
            db.database().set_setting(QStringLiteral("assistant_memory"), *stored_memory);
        memory->load();
        platform.opener = opener;
        platform.app_launcher = launcher;
        platform.app_discovery = discovery;
        executor = std::make_unique<AssistantActionExecutor>(nullptr, store.get(), &host, platform, clock, memory);
    }

    ActionResult run(const QString &name, const QVariantMap &payload = {}) { return executor->execute(name, payload); }
    // Lets the queued slot calls run.
    void settle() { QCoreApplication::processEvents(); }
    QString stored()
    {
        return db.database().get_setting(QStringLiteral("assistant_memory"), std::nullopt).value_or("<unset>");
    }
    QString notes() const { return home.at(QStringLiteral("Documents/Norvellix Notes")); }
    // Each host call as "slot arg, arg".
    QStringList host_calls() const
    {
        QStringList calls;
        for (const HostCall &call : host.calls) {
            QStringList args;
            for (const QVariant &arg : call.args)
                args << arg.toString();
            calls << call.name + QLatin1Char(' ') + args.join(QStringLiteral(", "));
        }
        return calls;
    }

    ScopedTimeZone zone { QStringLiteral("XST-2") };
    DbFixture db;
    TempHome home;
    TestClock clock { QStringLiteral("2026-03-05 14:07:31") };
    FakeHostApp host;
    std::shared_ptr<AssistantStore> store = std::make_shared<DatabaseAssistantStore>(db.database());
    std::shared_ptr<AssistantMemoryStore> memory = std::make_shared<AssistantMemoryStore>(store);
    std::shared_ptr<FakeDesktopOpener> opener = std::make_shared<FakeDesktopOpener>();
    std::shared_ptr<FakeAppLauncher> launcher = std::make_shared<FakeAppLauncher>();
    std::shared_ptr<FakeAppDiscovery> discovery = std::make_shared<FakeAppDiscovery>();
    Platform platform;
    std::unique_ptr<AssistantActionExecutor> executor;
};

QVariantMap step(const QString &name, const QVariantMap &payload = {})
{
    QVariantMap map { { QStringLiteral("name"), name } };
    if (!payload.isEmpty())
        map.insert(QStringLiteral("payload"), payload);
    return map;
}

QVariantMap routine(const QString &name, const QVariant &steps)
{
    QVariantMap payload { { QStringLiteral("routine_name"), name } };
    if (steps.isValid())
        payload.insert(QStringLiteral("steps"), steps);
    return payload;
}

QVariantMap minutes(int value)
{
    return { { QStringLiteral("duration_minutes"), value } };
}

// The files in `folder` by name, with their bytes.
QMap<QString, QByteArray> files_in(const QString &folder)
{
    QMap<QString, QByteArray> files;
    for (const QString &name : QDir(folder).entryList(QDir::Files | QDir::System | QDir::Hidden))
        files.insert(name, TempHome::read(folder + QLatin1Char('/') + name));
    return files;
}

} // namespace

Q_DECLARE_METATYPE(std::optional<QString>)

class TestAssistantNotesRoutines : public QObject {
    Q_OBJECT

private slots:
    // The file's name comes from the local time and the title's slug, its bytes from the content
    // with CR LF line ends; the note is opened and the reply names the folder.
    void notes_data()
    {
        QTest::addColumn<QVariant>("title");
        QTest::addColumn<QVariant>("content");
        QTest::addColumn<QString>("file");
        QTest::addColumn<QByteArray>("bytes");
        const QVariant none;
        QTest::newRow("nothing given") << none << none << "quick-note.txt" << QByteArray("New note\r\n");
        QTest::newRow("blank content") << QVariant("  ") << QVariant(" \n ") << "quick-note.txt"
                                       << QByteArray("New note\r\n");
        QTest::newRow("content trimmed, LF as CR LF") << none << QVariant("  buy milk\nand eggs\n\n")
                                                      << "quick-note.txt" << QByteArray("buy milk\r\nand eggs\r\n");
        QTest::newRow("CR LF kept single")
            << none << QVariant("a\r\nb") << "quick-note.txt" << QByteArray("a\r\nb\r\n");
        QTest::newRow("UTF-8 without a byte-order mark")
            << none << QVariant("café ☕") << "quick-note.txt" << QByteArray("caf\xc3\xa9 \xe2\x98\x95\r\n");
        QTest::newRow("punctuated title") << QVariant("My Plan: Week 2 (first try)!") << QVariant("x")
                                          << "my-plan-week-2-first-try.txt" << QByteArray("x\r\n");
        QTest::newRow("hyphens and underscores")
            << QVariant("--Hello__World--") << QVariant("x") << "hello-world.txt" << QByteArray("x\r\n");
        QTest::newRow("letters of any script")
            << QVariant("Ünïcode 日本") << QVariant("x") << "ünïcode-日本.txt" << QByteArray("x\r\n");
        QTest::newRow("numerals of every kind")
            << QVariant("Roman Ⅻ ½ ٣") << QVariant("x") << "roman-ⅻ-½-٣.txt" << QByteArray("x\r\n");
        QTest::newRow("letters beyond the basic plane")
            << QVariant("𝐀𝐁 😀 ok") << QVariant("x") << "𝐀𝐁-ok.txt" << QByteArray("x\r\n");
        QTest::newRow("punctuation only")
            << QVariant("?! ... ;;") << QVariant("x") << "quick-note.txt" << QByteArray("x\r\n");
    }
    void notes()
    {
        QFETCH(QVariant, title);
        QFETCH(QVariant, content);
        QFETCH(QString, file);
        QFETCH(QByteArray, bytes);
        NotesRig rig;
        QVariantMap payload;
        if (title.isValid())
            payload.insert(QStringLiteral("title"), title);
        if (content.isValid())
            payload.insert(QStringLiteral("content"), content);
        const ActionResult result = rig.run(QStringLiteral("create_note"), payload);
        QVERIFY2(result.success, qPrintable(result.message));
        QCOMPARE(result.message, kNoteReply);
        const QString path = rig.notes() + QLatin1Char('/') + kStamp + file;
        QCOMPARE(result.data.value_or(QVariantMap()), (QVariantMap { { QStringLiteral("path"), path } }));
        QCOMPARE(files_in(rig.notes()), (QMap<QString, QByteArray> { { kStamp + file, bytes } }));
        QCOMPARE(rig.opener->opened_paths, QStringList { path });
    }

    // A note from a message the chat box cut at its limit says so.
    void a_cut_note_says_so()
    {
        NotesRig rig;
        const ActionResult result = rig.run(QStringLiteral("create_note"),
            { { QStringLiteral("content"), QString(32700, QLatin1Char('a')) }, { QStringLiteral("_input_cut"), true } });
        QVERIFY(result.success);
        QCOMPARE(result.message,
            kNoteReply
                + QStringLiteral(" Your message reached the chat box's limit of 32,767 characters, so the note may end "
                                 "where the box cut it off."));
    }

    // Notes of one minute never replace each other: the same slug gets "-2", "-3", whatever holds
    // the name, a dangling link included.
    void notes_of_one_minute_never_overwrite()
    {
        NotesRig rig;
        for (const char *text : { "one", "two", "three" })
            QVERIFY(rig.run(QStringLiteral("create_note"), { { QStringLiteral("content"), text } }).success);
        QVERIFY(rig.run(QStringLiteral("create_note"), { { QStringLiteral("title"), "Plan" } }).success);
        QVERIFY(QFile::link(rig.home.outside() + QStringLiteral("/gone.txt"),
            rig.notes() + QLatin1Char('/') + kStamp + QStringLiteral("plan-2.txt")));
        const ActionResult last = rig.run(
            QStringLiteral("create_note"), { { QStringLiteral("title"), "plan" }, { QStringLiteral("content"), "p" } });
        QVERIFY(last.success);

        QCOMPARE(last.data->value(QStringLiteral("path")).toString(),
            rig.notes() + QLatin1Char('/') + kStamp + QStringLiteral("plan-3.txt"));
        QMap<QString, QByteArray> files = files_in(rig.notes());
        files.remove(kStamp + QStringLiteral("plan-2.txt")); // the dangling link reads as nothing
        QCOMPARE(files,
            (QMap<QString, QByteArray> { { kStamp + "quick-note.txt", "one\r\n" },
                { kStamp + "quick-note-2.txt", "two\r\n" }, { kStamp + "quick-note-3.txt", "three\r\n" },
                { kStamp + "plan.txt", "New note\r\n" }, { kStamp + "plan-3.txt", "p\r\n" } }));
        QVERIFY(!QFileInfo::exists(rig.home.outside() + QStringLiteral("/gone.txt")));
    }

    // A missing Documents folder is made with the notes folder.
    void the_notes_folder_is_made_with_its_parents()
    {
        NotesRig rig;
        QVERIFY(QDir(rig.home.at(QStringLiteral("Documents"))).removeRecursively());
        QVERIFY(rig.run(QStringLiteral("create_note")).success);
        QCOMPARE(files_in(rig.notes()).keys(), QStringList { kStamp + QStringLiteral("quick-note.txt") });
    }

    // What cannot be made fails through the generic reply. A note the desktop cannot open is
    // saved all the same: the reply says where, and why it did not open.
    void notes_that_fail_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("reason");
        QTest::addColumn<QStringList>("left");
        // The reasons name files by their final name only.
        QTest::newRow("notes folder is a file") << "folder is a file"
                                                << "could not create Norvellix Notes: " << QStringList();
        QTest::newRow("file name too long")
            << "long title"
            << "could not create " + kStamp + QString(300, QLatin1Char('a')) + ".txt: " << QStringList();
        QTest::newRow("opener refuses") << "opener" << QString()
                                        << QStringList { kStamp + QStringLiteral("quick-note.txt") };
    }
    void notes_that_fail()
    {
        QFETCH(QString, fault);
        QFETCH(QString, reason);
        QFETCH(QStringList, left);
        NotesRig rig;
        QVariantMap payload;
        if (fault == QLatin1String("folder is a file"))
            TempHome::write(rig.notes(), "not a folder");
        if (fault == QLatin1String("long title"))
            payload.insert(QStringLiteral("title"), QString(300, QLatin1Char('a')));
        rig.opener->refuse = fault == QLatin1String("opener");

        const ActionResult result = rig.run(QStringLiteral("create_note"), payload);
        if (fault == QLatin1String("opener")) {
            const QString path = rig.notes() + QLatin1Char('/') + left.first();
            QVERIFY(result.success);
            QCOMPARE(result.message,
                QStringLiteral("I saved a note for you at %1, but couldn't open it: no program on this desktop is "
                               "set up to open it.")
                    .arg(QDir::toNativeSeparators(path)));
            QCOMPARE(result.data->value(QStringLiteral("path")).toString(), path);
        } else {
            QVERIFY(!result.success);
            QVERIFY2(result.message.startsWith(kGeneric + reason), qPrintable(result.message));
            QVERIFY(!result.data);
        }
        if (fault == QLatin1String("folder is a file")) {
            QCOMPARE(TempHome::read(rig.notes()), QByteArray("not a folder"));
        } else {
            QCOMPARE(files_in(rig.notes()).keys(), left);
        }
        if (!left.isEmpty())
            QCOMPARE(files_in(rig.notes()).first(), QByteArray("New note\r\n"));
    }

    // The minutes' defaults, whole-number rule, lower bound and clamp; the balloon's title and text.
    void reminders_data()
    {
        QTest::addColumn<QVariant>("minutes");
        QTest::addColumn<QVariant>("text");
        QTest::addColumn<int>("delay_ms");
        QTest::addColumn<QString>("balloon");
        QTest::addColumn<QString>("expected");
        const QVariant none;
        const QString standard = QStringLiteral("Time for your reminder.");
        const QString five = QStringLiteral("I'll remind you in 5 minutes.");
        const QString one = QStringLiteral("I'll remind you in 1 minute.");
        // "in 0 minutes" is a time the user gave: the shortest wait, and the reply says so.
        QTest::newRow("zero") << QVariant(0) << none << 60000 << standard << one;
        QTest::newRow("absent") << none << none << 300000 << standard << five;
        QTest::newRow("null") << QVariant::fromValue(nullptr) << none << 300000 << standard << five;
        QTest::newRow("empty text") << QVariant("") << none << 300000 << standard << five;
        QTest::newRow("negative") << QVariant(-3) << none << 60000 << standard << one;
        QTest::newRow("text zero") << QVariant("0") << none << 60000 << standard << one;
        QTest::newRow("fraction cut") << QVariant(2.9) << none << 120000 << standard
                                      << QStringLiteral("I'll remind you in 2 minutes.");
        QTest::newRow("one") << QVariant(1) << QVariant(" Stretch ") << 60000 << "Stretch" << one;
        QTest::newRow("twenty") << QVariant(20) << QVariant("drink water") << 1200000 << "drink water"
                                << QStringLiteral("I'll remind you in 20 minutes.");
        QTest::newRow("largest a timer takes")
            << QVariant(35791) << none << 2147460000 << standard << QStringLiteral("I'll remind you in 35791 minutes.");
        QTest::newRow("beyond a timer") << QVariant(35792) << none << 2147460000 << standard
                                        << QStringLiteral("I'll remind you in 35791 minutes.");
        QTest::newRow("beyond 64 bits") << QVariant("99999999999999999999") << none << 2147460000 << standard
                                        << QStringLiteral("I'll remind you in 35791 minutes.");
        QTest::newRow("text of blanks") << QVariant(1) << QVariant("   ") << 60000 << "" << one;
        QTest::newRow("no number") << QVariant("abc") << none << 0 << "" << kGeneric;
    }
    void reminders()
    {
        QFETCH(QVariant, minutes);
        QFETCH(QVariant, text);
        QFETCH(int, delay_ms);
        QFETCH(QString, balloon);
        QFETCH(QString, expected);
        NotesRig rig;
        QVariantMap payload;
        if (minutes.isValid())
            payload.insert(QStringLiteral("minutes"), minutes);
        if (text.isValid())
            payload.insert(QStringLiteral("text"), text);
        const ActionResult result = rig.run(QStringLiteral("set_reminder"), payload);
        rig.settle();
        QVERIFY(!result.data);
        if (expected == kGeneric) {
            QVERIFY(!result.success);
            QVERIFY2(result.message.startsWith(kGeneric), qPrintable(result.message));
            QVERIFY(rig.host.calls.isEmpty());
            return;
        }
        QVERIFY(result.success);
        QCOMPARE(result.message, expected);
        QCOMPARE(rig.host.calls.size(), 1);
        QCOMPARE(rig.host.calls[0].name, QStringLiteral("assistant_schedule_message"));
        QCOMPARE(rig.host.calls[0].args, (QVariantList { delay_ms, QStringLiteral("Norvellix Reminder"), balloon }));
    }

    // A hand-over that reaches nobody still gets the promise: the balloon is the shell's business.
    void a_reminder_without_a_host_still_succeeds()
    {
        NotesRig rig;
        AssistantActionExecutor bare(nullptr, nullptr, nullptr, rig.platform, rig.clock);
        const ActionResult result = bare.execute(QStringLiteral("set_reminder"), { { QStringLiteral("minutes"), 2 } });
        QVERIFY(result.success);
        QCOMPARE(result.message, QStringLiteral("I'll remind you in 2 minutes."));
    }

    // A reminder without minutes from now (a clock time already past, or no time at all) is set
    // by nobody: the reply says it takes minutes from now.
    void a_reminder_without_minutes_from_now_says_so_data()
    {
        QTest::addColumn<QString>("at");
        QTest::addColumn<QString>("expected");
        QTest::newRow("past time") << "6am"
                                   << "6am has already passed today, and I set reminders in minutes from now: say, for "
                                      "example, \"remind me in 30 minutes to stretch\".";
        QTest::newRow("no time") << ""
                                 << "How long from now? I set reminders and timers in minutes from now: say, for "
                                    "example, \"set a 10 minute timer\" or \"remind me in 20 minutes to stretch\".";
    }
    void a_reminder_without_minutes_from_now_says_so()
    {
        QFETCH(QString, at);
        QFETCH(QString, expected);
        NotesRig rig;
        const ActionResult result = rig.run(QStringLiteral("set_reminder"),
            { { QStringLiteral("text"), QStringLiteral("stretch") }, { QStringLiteral("at"), at } });
        rig.settle();
        QVERIFY(!result.success);
        QCOMPARE(result.message, expected);
        QVERIFY(rig.host.calls.isEmpty());
    }

    // Preferences are acknowledged, never stored by the action.
    void preferences_data()
    {
        QTest::addColumn<QVariantMap>("payload");
        QTest::addColumn<bool>("success");
        QTest::addColumn<QString>("expected");
        const QString unclear = QStringLiteral("I couldn't tell which preference to save.");
        QTest::newRow("tone") << QVariantMap { { "preference", "tone" }, { "value", "direct" } } << true
                              << "I'll remember that preference. I'll lean direct for tone.";
        QTest::newRow("trimmed") << QVariantMap { { "preference", " detail_level " }, { "value", " brief\n" } } << true
                                 << "I'll remember that preference. I'll lean brief for detail_level.";
        QTest::newRow("no preference") << QVariantMap { { "value", "warm" } } << false << unclear;
        QTest::newRow("blank value") << QVariantMap { { "preference", "tone" }, { "value", "  " } } << false << unclear;
        QTest::newRow("nothing") << QVariantMap() << false << unclear;
    }
    void preferences()
    {
        QFETCH(QVariantMap, payload);
        QFETCH(bool, success);
        QFETCH(QString, expected);
        NotesRig rig;
        const AssistantMemory before = rig.memory->snapshot();
        const ActionResult result = rig.run(QStringLiteral("save_preference"), payload);
        QCOMPARE(result.success, success);
        QCOMPARE(result.message, expected);
        QVERIFY(!result.data);
        QCOMPARE(rig.stored(), QStringLiteral("<unset>"));
        QCOMPARE(json_text(rig.memory->snapshot()), json_text(before));
    }

    // Whatever is stored, or not, the built-ins are there and a saved routine goes into the
    // store's record, which is written whole.
    void routines_over_any_stored_memory_data()
    {
        QTest::addColumn<std::optional<QString>>("stored");
        QTest::newRow("absent") << std::optional<QString>();
        QTest::newRow("a list") << std::optional<QString>(QStringLiteral("[]"));
        QTest::newRow("not JSON") << std::optional<QString>(QStringLiteral("not json"));
    }
    void routines_over_any_stored_memory()
    {
        QFETCH(std::optional<QString>, stored);
        NotesRig rig(stored);
        QCOMPARE(QString::fromStdString(rig.executor->_routine_catalog().dump()),
            QStringLiteral(R"({"work mode":[{"name":"launch_app","payload":{"app_name":"chrome"}},)"
                           R"({"name":"launch_app","payload":{"app_name":"vscode"}},)"
                           R"({"name":"start_focus_session","payload":{"duration_minutes":25}}],)"
                           R"("deep work":[{"name":"show_focus","payload":{}},)"
                           R"({"name":"start_focus_session","payload":{"duration_minutes":45}}],)"
                           R"("study setup":[{"name":"launch_app","payload":{"app_name":"chrome"}},)"
                           R"({"name":"launch_app","payload":{"app_name":"notepad"}},)"
                           R"({"name":"start_focus_session","payload":{"duration_minutes":45}}],)"
                           R"("wind down":[{"name":"start_break_timer","payload":{"duration_minutes":10}},)"
                           R"({"name":"open_documents","payload":{}}]})"));
        QCOMPARE(rig.run(QStringLiteral("execute_routine"), routine(QStringLiteral("Study Block"), {})).message,
            QStringLiteral("I don't know a routine named study block yet."));

        const ActionResult saved = rig.run(QStringLiteral("save_routine"),
            routine(QStringLiteral(" Study Block "), QVariantList { step(QStringLiteral("show_focus")) }));
        QVERIFY(saved.success);
        QCOMPARE(saved.message, QStringLiteral("I saved the study block routine for you."));
        QVERIFY(!saved.data);
        QCOMPARE(rig.stored(), kDefaultsBefore + QStringLiteral(R"({"study block": [{"name": "show_focus"}]}})"));

        const ActionResult ran = rig.run(QStringLiteral("execute_routine"), routine(QStringLiteral("STUDY BLOCK"), {}));
        QCOMPARE(ran.message, QStringLiteral("I ran study block for you. ") + kFocusTab);
        QVERIFY(ran.success);
    }

    // A save replaces one routine in place and keeps every other member and its order; a saved
    // "work mode" replaces the built-in one.
    void saving_replaces_one_routine_and_keeps_the_rest()
    {
        const QString before = QStringLiteral(
            R"({"preferred_tone": "direct", "detail_level": "brief", "favorite_actions": {"show_stats": 2, )"
            R"("launch_app": 1}, "routines": {"zeta": [{"name": "show_focus"}], "work mode": [], )"
            R"("alpha": [{"name": "show_settings", "payload": {"x": "caf\u00e9"}}]}})");
        NotesRig rig(before);
        rig.memory->update([](AssistantMemory &memory) {
            memory["inferred"] = { { "favorite_action", "show_stats" } };
        });
        QVERIFY(rig.run(QStringLiteral("save_routine"),
                       routine(QStringLiteral("Work Mode"), QVariantList { step(QStringLiteral("show_dashboard")) }))
                    .success);
        QCOMPARE(rig.stored(),
            QStringLiteral(
                R"({"preferred_tone": "direct", "detail_level": "brief", "favorite_actions": {"show_stats": 2, )"
                R"("launch_app": 1}, "routines": {"zeta": [{"name": "show_focus"}], )"
                R"("work mode": [{"name": "show_dashboard"}], )"
                R"("alpha": [{"name": "show_settings", "payload": {"x": "café"}}]}, )"
                R"("inferred": {"favorite_action": "show_stats"}})"));

        const ActionResult ran = rig.run(QStringLiteral("execute_routine"), routine(QStringLiteral("work mode"), {}));
        QCOMPARE(ran.message,
            QStringLiteral("I ran work mode for you. I opened your dashboard so we can look at the bigger picture "
                           "together."));
        rig.settle();
        QCOMPARE(rig.host_calls(), QStringList { QStringLiteral("open_tab dashboard") });
        QVERIFY(rig.launcher->starts().isEmpty());
    }

    // The memory is stored as UTF-8 and never past what a start reads back (1 MiB): near the
    // limit, a routine or preference that fits is saved, one that would pass it is refused with a
    // reply that says why, and the stored memory stays as it was.
    void changes_past_the_memory_limit_are_refused_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QVariantMap>("payload");
        QTest::addColumn<QString>("message"); // empty: saved
        const QString full = QStringLiteral(
            ": my memory is full. It keeps at most 1 MiB of routines and preferences, and this would pass that.");
        QTest::newRow("a small routine fits")
            << "save_routine" << routine(QStringLiteral("study"), QVariantList { step(QStringLiteral("show_focus")) })
            << QString();
        QTest::newRow("a routine that would pass")
            << "save_routine"
            << routine(QStringLiteral("study"),
                   QVariantList { step(QStringLiteral("show_focus"), { { "note", QString(100, QChar(0xe9)) } }) })
            << "I couldn't save the study routine" + full;
        QTest::newRow("a tone that fits") << "save_preference"
                                          << QVariantMap { { "preference", "tone" }, { "value", "direct" } } << QString();
        QTest::newRow("a tone that would pass")
            << "save_preference" << QVariantMap { { "preference", "tone" }, { "value", QString(200, QLatin1Char('x')) } }
            << "I couldn't save that preference" + full;
    }
    void changes_past_the_memory_limit_are_refused()
    {
        QFETCH(QString, action);
        QFETCH(QVariantMap, payload);
        QFETCH(QString, message);
        // A stored memory of 1,048,444 bytes, 132 short of the limit.
        AssistantMemory memory = load_assistant_memory(std::nullopt);
        memory["routines"]["filler"] = AssistantMemory::array(
            { AssistantMemory { { "name", "show_focus" }, { "payload", AssistantMemory { { "text", "" } } } } });
        const qsizetype padding = 1048444 - assistant_memory_text(memory).toUtf8().size();
        memory["routines"]["filler"][0]["payload"]["text"] = QString(padding, QLatin1Char('a')).toStdString();
        const QString before = assistant_memory_text(memory);
        QCOMPARE(before.toUtf8().size(), 1048444);
        NotesRig rig(before);

        const ActionResult result = rig.run(action, payload);
        if (message.isEmpty()) {
            QVERIFY2(result.success, qPrintable(result.message));
            if (action == QLatin1String("save_routine"))
                QVERIFY(rig.stored() != before);
        } else {
            QVERIFY(!result.success);
            QCOMPARE(result.message, message);
            QCOMPARE(rig.stored(), before);
            QCOMPARE(assistant_memory_text(rig.memory->snapshot()), before);
        }
        QVERIFY(rig.stored().toUtf8().size() <= 1024 * 1024);
        QVERIFY(load_assistant_memory(rig.stored())["routines"]["filler"] == memory["routines"]["filler"]);
    }

    // Names or steps missing, or steps that are no list, save nothing.
    void routines_that_are_not_saved_data()
    {
        QTest::addColumn<QVariantMap>("payload");
        const QVariantList steps { step(QStringLiteral("show_focus")) };
        QTest::newRow("no name") << routine(QString(), steps);
        QTest::newRow("blank name") << routine(QStringLiteral("   "), steps);
        QTest::newRow("no steps") << routine(QStringLiteral("study"), QVariant());
        QTest::newRow("empty steps") << routine(QStringLiteral("study"), QVariantList());
        QTest::newRow("steps as text") << routine(QStringLiteral("study"), QStringLiteral("show_focus"));
        QTest::newRow("steps as a record") << routine(QStringLiteral("study"), step(QStringLiteral("show_focus")));
    }
    void routines_that_are_not_saved()
    {
        QFETCH(QVariantMap, payload);
        NotesRig rig;
        const ActionResult result = rig.run(QStringLiteral("save_routine"), payload);
        QVERIFY(!result.success);
        QCOMPARE(result.message, QStringLiteral("I couldn't save that routine yet."));
        QCOMPARE(rig.stored(), QStringLiteral("<unset>"));
    }

    // Steps run in order through `execute`; the reply keeps the first three successes, failed
    // steps are skipped, and a routine never runs another one.
    void running_routines_data()
    {
        QTest::addColumn<QVariantList>("steps");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<QStringList>("host_calls");
        const QString prefix = QStringLiteral("I ran block for you. ");
        QTest::newRow("five successes, three told")
            << QVariantList { step("show_dashboard"), step("show_analytics"), step("show_focus"), step("show_settings"),
                   step("start_focus_session", minutes(30)) }
            << prefix
                + QStringLiteral("I opened your dashboard so we can look at the bigger picture together. I opened "
                                 "analytics for you so we can dig into the patterns. ")
                + kFocusTab
            << QStringList { "open_tab dashboard", "open_tab analytics", "open_tab focus", "open_tab settings",
                   "start_focus_session 30" };
        QTest::newRow("first fails, second runs") << QVariantList { step("pause_monitoring"), step("show_focus") }
                                                  << prefix + kFocusTab << QStringList { "open_tab focus" };
        QTest::newRow("all fail") << QVariantList { step("pause_monitoring"), step("fly_to_the_moon"),
            QStringLiteral("not a step") }
                                  << QStringLiteral("I couldn't get the block routine moving.") << QStringList();
        QTest::newRow("numbers stay numbers")
            << QVariantList { step("start_break_timer", { { "duration_minutes", 2 } }) }
            << prefix
                + QStringLiteral("I started a gentle 2-minute break prompt for you. This is a good time to stand up, "
                                 "breathe, and look away from the screen.")
            << QStringList { "assistant_schedule_message 120000, Norvellix Break, Take a 2-minute break. Step away, "
                             "stretch, and let your eyes rest." };
        QTest::newRow("a nested routine is a failed step")
            << QVariantList { step("execute_routine", { { "routine_name", "deep work" } }), step("show_settings") }
            << prefix + kSettingsTab << QStringList { "open_tab settings" };
        QTest::newRow("a routine that runs itself")
            << QVariantList { step("EXECUTE_ROUTINE", { { "routine_name", "block" } }) }
            << QStringLiteral("I couldn't get the block routine moving.") << QStringList();
    }
    void running_routines()
    {
        QFETCH(QVariantList, steps);
        QFETCH(QString, expected);
        QFETCH(QStringList, host_calls);
        NotesRig rig;
        QVERIFY(rig.run(QStringLiteral("save_routine"), routine(QStringLiteral("block"), steps)).success);
        const QString stored = rig.stored();
        const ActionResult result = rig.run(QStringLiteral("execute_routine"), routine(QStringLiteral("block"), {}));
        QCOMPARE(result.message, expected);
        QCOMPARE(result.success, !expected.startsWith(QStringLiteral("I couldn't")));
        QVERIFY(!result.data);
        rig.settle();
        QCOMPARE(rig.host_calls(), host_calls);
        // The run adds its load profile to copies only.
        QCOMPARE(rig.stored(), stored);
        QCOMPARE(json_text(rig.memory->snapshot()), stored);
        // A run that was refused inside does not keep the next one from running.
        QCOMPARE(rig.run(QStringLiteral("execute_routine"), routine(QStringLiteral("deep work"), {})).message,
            QStringLiteral("I ran deep work for you. ") + kFocusTab
                + QStringLiteral(" I started a 45-minute focus session and opened the focus tab for you."));
    }

    void unknown_routines_data()
    {
        QTest::addColumn<QVariantMap>("payload");
        QTest::addColumn<QString>("expected");
        QTest::newRow("no name") << QVariantMap() << QStringLiteral("I don't know a routine named  yet.");
        QTest::newRow("unknown") << routine(QStringLiteral(" Nope "), {})
                                 << QStringLiteral("I don't know a routine named nope yet.");
        QTest::newRow("saved without steps")
            << routine(QStringLiteral("empty"), {}) << QStringLiteral("I don't know a routine named empty yet.");
    }
    void unknown_routines()
    {
        QFETCH(QVariantMap, payload);
        QFETCH(QString, expected);
        NotesRig rig;
        rig.memory->update([](AssistantMemory &memory) { memory["routines"]["empty"] = AssistantMemory::array(); });
        const ActionResult result = rig.run(QStringLiteral("execute_routine"), payload);
        QVERIFY(!result.success);
        QCOMPARE(result.message, expected);
        rig.settle();
        QVERIFY(rig.host.calls.isEmpty());
    }

    // Every step meets the load gate with the routine's own load profile: under load the search
    // is held back and an unknown application is not looked for among the installed ones.
    void each_step_is_judged_by_the_routines_load_data()
    {
        QTest::addColumn<QVariant>("profile");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<QStringList>("opened");
        QTest::addColumn<QStringList>("discovered");
        QTest::newRow("under load") << QVariant(QVariantMap { { QStringLiteral("allow_heavy_actions"), false } })
                                    << QStringLiteral("I ran block for you. ") + kFocusTab << QStringList()
                                    << QStringList();
        QTest::newRow("no profile") << QVariant()
                                    << QStringLiteral("I ran block for you. I found and opened thesis.txt for you. ")
                + kFocusTab << QStringList { QStringLiteral("Documents/thesis.txt") }
                                    << QStringList { QStringLiteral("gizmo") };
    }
    void each_step_is_judged_by_the_routines_load()
    {
        QFETCH(QVariant, profile);
        QFETCH(QString, expected);
        QFETCH(QStringList, opened);
        QFETCH(QStringList, discovered);
        NotesRig rig;
        TempHome::write(rig.home.at(QStringLiteral("Documents/thesis.txt")), "thesis");
        QVERIFY(rig.run(QStringLiteral("save_routine"),
                       routine(QStringLiteral("block"),
                           QVariantList { step("search_path", { { "query", "thesis" } }),
                               step("launch_app", { { "app_name", "gizmo" } }), step("show_focus") }))
                    .success);
        QVariantMap payload = routine(QStringLiteral("block"), {});
        if (profile.isValid())
            payload.insert(QStringLiteral("_resource_profile"), profile);
        QCOMPARE(rig.run(QStringLiteral("execute_routine"), payload).message, expected);
        QStringList expected_paths;
        for (const QString &path : opened)
            expected_paths << rig.home.at(path);
        QCOMPARE(rig.opener->opened_paths, expected_paths);
        QCOMPARE(rig.discovery->searches(), discovered);
    }

    // A step that asks for the user's "yes" leaves its change pending; the routine's reply
    // carries no confirmation request of its own.
    void a_step_that_asks_for_confirmation_stays_pending()
    {
        NotesRig rig;
        TempHome::write(rig.home.at(QStringLiteral("Documents/old.txt")), "old");
        QVERIFY(rig.run(QStringLiteral("save_routine"),
                       routine(QStringLiteral("tidy"),
                           QVariantList { step("delete_path", { { "path", "~/Documents/old.txt" } }) }))
                    .success);
        const ActionResult result = rig.run(QStringLiteral("execute_routine"), routine(QStringLiteral("tidy"), {}));
        QVERIFY(result.success);
        QVERIFY2(result.message.startsWith(QStringLiteral("I ran tidy for you. I can do that. Say yes to confirm: ")),
            qPrintable(result.message));
        QVERIFY(!result.data);
        QVERIFY(rig.executor->pending_action);
        QCOMPARE(rig.executor->pending_action->name, QStringLiteral("delete_path"));
        QVERIFY(QFileInfo::exists(rig.home.at(QStringLiteral("Documents/old.txt"))));
    }

    // With the controller: the routine saved by the action, then the controller's writes for that
    // reply and the next, then the run: the saved steps start, and the record holds the routine
    // once beside the controller's own members.
    void one_memory_for_the_action_and_the_controller()
    {
        AssistantRig rig;
        rig.parts.with_companion = false;
        auto launcher = std::make_shared<FakeAppLauncher>();
        launcher->set_started(QStringLiteral("google-chrome"));
        Platform platform;
        platform.app_launcher = launcher;
        const QVariantMap save_payload { { QStringLiteral("routine_name"), QStringLiteral("study block") },
            { QStringLiteral("steps"),
                QVariantList { QVariantMap { { QStringLiteral("name"), QStringLiteral("launch_app") },
                    { QStringLiteral("payload"),
                        QVariantMap { { QStringLiteral("app_name"), QStringLiteral("chrome") } } } } } } };
        rig.parts.engine_maker = [&](std::shared_ptr<AssistantStore> db, std::shared_ptr<AssistantMemoryStore> memory) {
            auto analyzer = std::make_unique<FakeAnalyzer>();
            analyzer->script(make_insight(QStringLiteral("Saved."), QStringLiteral("general"),
                AssistantAction { QStringLiteral("save_routine"), save_payload }));
            analyzer->script(make_insight(QStringLiteral("Tone."), QStringLiteral("general"),
                AssistantAction { QStringLiteral("save_preference"),
                    QVariantMap { { QStringLiteral("preference"), QStringLiteral("tone") },
                        { QStringLiteral("value"), QStringLiteral("direct") } } }));
            analyzer->script(make_insight(QStringLiteral("Running."), QStringLiteral("general"),
                AssistantAction { QStringLiteral("execute_routine"),
                    QVariantMap { { QStringLiteral("routine_name"), QStringLiteral("study block") } } }));
            auto executor
                = std::make_unique<AssistantActionExecutor>(nullptr, db.get(), nullptr, platform, rig.clock, memory);
            return std::make_unique<WellbeingRuleEngine>(std::move(analyzer), std::move(executor),
                std::make_shared<ScriptedRandom>(), std::move(db), std::move(memory));
        };
        rig.build_started();
        for (const char *query : { "remember that study block opens chrome", "be direct", "study block" }) {
            const qsizetype before = rig.replies.size();
            rig.controller->process_user_query(QString::fromLatin1(query));
            QTRY_COMPARE(rig.replies.size(), before + 1);
        }

        QCOMPARE(launcher->starts(), QStringList { QStringLiteral("google-chrome") });
        const QVariantMap result = rig.replies.last().data.value(QStringLiteral("action_result")).toMap();
        QCOMPARE(result.value(QStringLiteral("message")).toString(),
            QStringLiteral("I ran study block for you. I opened Google Chrome for you."));
        const AssistantMemory memory = rig.controller->memory_store->snapshot();
        QCOMPARE(json_text(memory["routines"]),
            QStringLiteral(R"({"study block": [{"name": "launch_app", "payload": {"app_name": "chrome"}}]})"));
        QCOMPARE(json_text(memory["preferred_tone"]), QStringLiteral(R"("direct")"));
        QCOMPARE(json_text(memory["favorite_actions"]),
            QStringLiteral(R"({"save_routine": 1, "save_preference": 1, "execute_routine": 1})"));
        QVERIFY(memory.contains("inferred"));
        QCOMPARE(rig.store->settings.value(QStringLiteral("assistant_memory")), assistant_memory_text(memory));
        rig.controller->stop();
    }
};

NORVELLIX_TEST_CLASS(TestAssistantNotesRoutines)
#include "test_assistant_notes_routines.moc"
