#include "ai_assistant/data_analyzer.h"
#include "support/test_main.h"

#include <QTest>

#include <climits>

using namespace norvellix;

namespace {

QVariant act(const char *name)
{
    return QVariantMap { { QStringLiteral("name"), QString::fromLatin1(name) } };
}

QVariant act(const char *name, const QVariantMap &payload)
{
    return QVariantMap { { QStringLiteral("name"), QString::fromLatin1(name) },
        { QStringLiteral("payload"), payload } };
}

QVariant app(const char *action, const QString &name)
{
    return act(action, { { QStringLiteral("app_name"), name } });
}

QVariant path(const char *action, const QString &value)
{
    return act(action, { { QStringLiteral("path"), value } });
}

QVariant minutes(const char *action, int value)
{
    return act(action, { { QStringLiteral("duration_minutes"), value } });
}

QVariant routine(const QString &name)
{
    return act("execute_routine", { { QStringLiteral("routine_name"), name } });
}

QVariant media(const char *name)
{
    return act(name, { { QStringLiteral("action_name"), QString::fromLatin1(name) } });
}

QVariantMap with_routines(const nlohmann::ordered_json &routines)
{
    return { { QStringLiteral("assistant_memory"),
        QVariant::fromValue(nlohmann::ordered_json { { "routines", routines } }) } };
}

} // namespace

class TestActionDetection : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void message_gets_its_action_data();
    void message_gets_its_action();
    void every_call_returns_a_new_record();
    void short_requests_data();
    void short_requests();
};

void TestActionDetection::message_gets_its_action_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QVariantMap>("context");
    QTest::addColumn<QVariant>("action");

    const QVariantMap none;
    const QVariant no_action;

    // Whole texts and the order of the phrase lists.
    QTest::newRow("confirmation") << "yes please" << none << act("confirm_pending_action");
    QTest::newRow("confirmation with more") << "yes, do it" << none << no_action;
    QTest::newRow("cancellation") << "never mind" << none << act("cancel_pending_action");
    QTest::newRow("stop alone cancels") << "stop" << none << act("cancel_pending_action");
    QTest::newRow("start-up welcome") << "greeting" << none << no_action;
    QTest::newRow("pause monitoring") << "stop monitoring" << none << act("pause_monitoring");
    QTest::newRow("preference before navigation")
        << "be concise and show analytics" << none
        << act("save_preference",
               { { QStringLiteral("preference"), QStringLiteral("detail_level") },
                   { QStringLiteral("value"), QStringLiteral("brief") } });
    QTest::newRow("tone") << "please be more direct" << none
                          << act("save_preference",
                                 { { QStringLiteral("preference"), QStringLiteral("tone") },
                                     { QStringLiteral("value"), QStringLiteral("direct") } });
    QTest::newRow("focus tab before a session") << "open focus mode" << none << act("show_focus");
    QTest::newRow("folder phrase before closing") << "close the downloads folder" << none << act("open_downloads");
    QTest::newRow("calc inside a word") << "calculate this" << none << act("open_calculator");

    // Notes and reminders.
    QTest::newRow("quoted note") << "note this down: \"renew passport\"" << none
                                 << act("create_note",
                                        { { QStringLiteral("content"), QStringLiteral("renew passport") } });
    QTest::newRow("note after a hyphen") << "create a note - buy milk" << none
                                         << act("create_note",
                                                { { QStringLiteral("content"), QStringLiteral("buy milk") } });
    QTest::newRow("take a note opens the editor") << "take a note: milk" << none << act("open_notepad");
    QTest::newRow("note of quotes only") << "create a note \"\"\"" << none << no_action;
    QTest::newRow("reminder") << "remind me to call mum in 15 minutes" << none
                              << act("set_reminder",
                                     { { QStringLiteral("text"), QStringLiteral("call mum") },
                                         { QStringLiteral("minutes"), 15 } });
    QTest::newRow("reminder without a text") << "remind me in 10 minutes" << none << no_action;
    QTest::newRow("reminder of any digits")
        << "remind me to stretch in 99999999999999999999 minutes" << none
        << act("set_reminder",
               { { QStringLiteral("text"), QStringLiteral("stretch") }, { QStringLiteral("minutes"), INT_MAX } });

    // Media and closing.
    QTest::newRow("next track") << "next song please" << none << media("next_track");
    QTest::newRow("mute") << "mute" << none << media("volume_mute");
    QTest::newRow("running apps") << "what apps are running" << none << act("list_running_apps", {});
    QTest::newRow("current app") << "quit current app" << none << act("close_current_app", {});
    QTest::newRow("current app before force close") << "force close this app" << none << act("close_current_app", {});
    QTest::newRow("force close in quotes") << "terminate \"slack\"" << none << app("force_close_app", "slack");
    QTest::newRow("kill inside a word") << "skill set" << none << app("force_close_app", "set");
    QTest::newRow("force close before close") << "force quit chrome" << none << app("force_close_app", "chrome");
    QTest::newRow("close takes the rest") << "please close firefox now" << none << app("close_app", "firefox now");
    QTest::newRow("close of this") << "close this" << none << app("launch_app", "close this");
    QTest::newRow("closing this program is refused") << "close the norvellix window" << none << no_action;

    // Timers.
    QTest::newRow("break timer") << "start a 20 min break timer" << none << minutes("start_break_timer", 20);
    QTest::newRow("break without minutes") << "i need a break for a while" << none << minutes("start_break_timer", 5);
    QTest::newRow("break in other digits")
        << "start a \u0662\u0660 min break timer" << none << minutes("start_break_timer", 20);
    QTest::newRow("focus for an hour") << "begin focus for 60 minutes" << none << minutes("start_focus_session", 60);
    QTest::newRow("45 before 60") << "start a focus session with 60 or 45" << none
                                  << minutes("start_focus_session", 45);
    QTest::newRow("other lengths give 25")
        << "start focus for 90 minutes" << none << minutes("start_focus_session", 25);

    // Routines.
    QVariantList steps;
    for (const char *name : { "notepad", "chrome", "firefox" })
        steps.append(app("launch_app", QString::fromLatin1(name)));
    QTest::newRow("save a routine") << "remember that study opens notepad, chrome,  , firefox" << none
                                    << act("save_routine",
                                           { { QStringLiteral("routine_name"), QStringLiteral("study") },
                                               { QStringLiteral("steps"), steps } });
    QTest::newRow("routine without apps") << "remember that work mode opens , ," << none << no_action;
    QTest::newRow("built-in routine") << "deep work now" << none << routine(QStringLiteral("deep work"));
    QTest::newRow("save never runs a routine") << "save work mode" << none << app("launch_app", "save work mode");
    QTest::newRow("saved order decides") << "gaming then music"
                                         << with_routines({ { "music", nlohmann::ordered_json::array() },
                                                { "gaming", nlohmann::ordered_json::array() } })
                                         << routine(QStringLiteral("music"));
    QTest::newRow("saved order decides, reversed") << "gaming then music"
                                                   << with_routines({ { "gaming", nlohmann::ordered_json::array() },
                                                          { "music", nlohmann::ordered_json::array() } })
                                                   << routine(QStringLiteral("gaming"));
    QTest::newRow("saved routine from a map")
        << "time for gaming"
        << QVariantMap { { QStringLiteral("assistant_memory"),
               QVariantMap {
                   { QStringLiteral("routines"), QVariantMap { { QStringLiteral("gaming"), QVariantList() } } } } } }
        << routine(QStringLiteral("gaming"));

    // Files.
    QTest::newRow("list a folder") << "show me the files in documents" << none
                                   << path("list_directory", QStringLiteral("documents"));
    QTest::newRow("read a file") << "read the file todo.md" << none
                                 << path("read_text_file", QStringLiteral("todo.md"));
    QTest::newRow("read without an extension") << "please read the meeting notes" << none << no_action;
    QTest::newRow("rename") << "rename draft.docx as final.docx" << none
                            << act("rename_path",
                                   { { QStringLiteral("source"), QStringLiteral("draft.docx") },
                                       { QStringLiteral("new_name"), QStringLiteral("final.docx") } });
    QTest::newRow("move") << "move report.pdf into archive" << none
                          << act("move_path",
                                 { { QStringLiteral("source"), QStringLiteral("report.pdf") },
                                     { QStringLiteral("destination"), QStringLiteral("archive") } });
    QTest::newRow("delete") << "remove temp.log" << none << path("delete_path", QStringLiteral("temp.log"));
    QTest::newRow("history is never deleted") << "delete my browsing history" << none << no_action;
    QTest::newRow("open a folder") << "open the folder projects" << none
                                   << path("open_path", QStringLiteral("projects"));
    QTest::newRow("search inside files") << "search for text invoice inside files" << none
                                         << act("search_path",
                                                { { QStringLiteral("query"), QStringLiteral("invoice") },
                                                    { QStringLiteral("search_mode"), QStringLiteral("content") },
                                                    { QStringLiteral("open_first"), true } });
    QTest::newRow("find a file") << "look for budget" << none
                                 << act("search_path",
                                        { { QStringLiteral("query"), QStringLiteral("budget") },
                                            { QStringLiteral("open_first"), true } });

    // Sites and applications.
    QTest::newRow("site alias") << "visit reddit.com" << none
                                << act("open_website_alias", { { QStringLiteral("alias"), QStringLiteral("reddit") } });
    QTest::newRow("alias before application")
        << "launch spotify" << none
        << act("open_website_alias", { { QStringLiteral("alias"), QStringLiteral("spotify") } });
    QTest::newRow("alias inside an address")
        << "go to youtube.example" << none
        << act("open_website_alias", { { QStringLiteral("alias"), QStringLiteral("youtube") } });
    QTest::newRow("application by name") << "firefox" << none << app("launch_app", "firefox");
    QTest::newRow("longest application first") << "launch sublime text" << none << app("launch_app", "sublime text");
    QTest::newRow("application with a space") << "launch vs code" << none << app("launch_app", "vs code");
    QTest::newRow("address with a path") << "go to example.org/docs" << none
                                         << act("open_website",
                                                { { QStringLiteral("url"), QStringLiteral("example.org/docs") } });
    QTest::newRow("open of an address searches")
        << "open https://example.org/a" << none
        << act("search_path",
               { { QStringLiteral("query"), QStringLiteral("https") }, { QStringLiteral("open_first"), true } });
    QTest::newRow("unknown application") << "zoom" << none << app("launch_app", "zoom");
    QTest::newRow("blocked term with more") << "shutdown now" << none << app("launch_app", "shutdown now");
    QTest::newRow("thanks") << "thanks" << none << no_action;
    QTest::newRow("hi") << "hi" << none << no_action;
    QTest::newRow("one letter") << "x" << none << no_action;
    QTest::newRow("shutdown") << "shutdown" << none << no_action;
    QTest::newRow("question") << "how do i use this" << none << no_action;
}

void TestActionDetection::message_gets_its_action()
{
    QFETCH(QString, text);
    QFETCH(QVariantMap, context);
    QFETCH(QVariant, action);
    const WellbeingAnalyzer analyzer;

    const std::optional<AssistantAction> found = analyzer._detect_action(text, context);

    QCOMPARE(found ? QVariant(found->to_variant_map()) : QVariant(), action);
    if (context.isEmpty()) {
        const std::optional<AssistantAction> without = analyzer._detect_action(text);
        QCOMPARE(without ? QVariant(without->to_variant_map()) : QVariant(), action);
    }
}

void TestActionDetection::every_call_returns_a_new_record()
{
    const WellbeingAnalyzer analyzer;
    std::optional<AssistantAction> first = analyzer._detect_action(QStringLiteral("take a break for 15 min"));
    QVERIFY(first && first->payload);
    first->payload->insert(QStringLiteral("duration_minutes"), 99);
    const std::optional<AssistantAction> second = analyzer._detect_action(QStringLiteral("take a break for 15 min"));
    QCOMPARE(second->payload, QVariantMap({ { QStringLiteral("duration_minutes"), 15 } }));

    // The names without payload carry no payload key at all.
    const char *plain[] = { "confirm", "cancel", "open dashboard", "show analytics", "go to focus", "open settings",
        "pause tracking", "resume tracking", "my stats", "current status", "launch calculator", "open notepad",
        "open explorer", "open task manager", "show downloads", "show documents" };
    QSet<QString> names;
    for (const char *text : plain) {
        const std::optional<AssistantAction> found = analyzer._detect_action(QString::fromLatin1(text));
        QVERIFY2(found && !found->payload, text);
        names.insert(found->name);
    }
    QCOMPARE(names.size(), 16);
}

void TestActionDetection::short_requests_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("app");

    QTest::newRow("empty") << "" << false;
    QTest::newRow("one word") << "zoom" << true;
    QTest::newRow("three words") << "close the file" << true;
    QTest::newRow("four words") << "open my photo app" << false;
    QTest::newRow("blocked") << "how am i doing" << false;
    QTest::newRow("one character") << "z" << false;
    QTest::newRow("31 characters") << "a234567890123456789012345678901" << true;
    QTest::newRow("32 characters") << "a2345678901234567890123456789012" << false;
    QTest::newRow("punctuation") << "yes, do it" << false;
    QTest::newRow("upper case") << "Zoom" << false;
    QTest::newRow("a search would find it") << "zoom!" << false;
    QTest::newRow("plus and dots") << "notepad++ 8.1" << true;
}

void TestActionDetection::short_requests()
{
    QFETCH(QString, text);
    QTEST(WellbeingAnalyzer::_looks_like_app_request(text), "app");
}

NORVELLIX_TEST_CLASS(TestActionDetection)
#include "test_action_detection.moc"
