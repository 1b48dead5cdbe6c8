#include "analysis_fixture.h"
#include "assistant/analysis/data_analyzer.h"
#include "support/test_main.h"

#include <QFile>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QTest>

#include <algorithm>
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

QVariant search(const QString &query, bool open_first = true)
{
    return act("search_path", { { QStringLiteral("query"), query }, { QStringLiteral("open_first"), open_first } });
}

QVariant reminder(const QString &text, int minutes)
{
    return act("set_reminder", { { QStringLiteral("text"), text }, { QStringLiteral("minutes"), minutes } });
}

// An analyser as the program builds it: the launcher finds a few programs, two of them run, and
// the three folders hold a few items.
void give_finders(WellbeingAnalyzer &analyzer)
{
    static const QSet<QString> installed = { QStringLiteral("zoom"), QStringLiteral("xterm"),
        QStringLiteral("xlogo"), QStringLiteral("gimp"), QStringLiteral("slack"), QStringLiteral("firefox") };
    static const QSet<QString> running = { QStringLiteral("slack"), QStringLiteral("firefox") };
    static const QSet<QString> items = { QStringLiteral("project plan"), QStringLiteral("taxes"),
        QStringLiteral("budget"), QStringLiteral("meeting_notes.txt"), QStringLiteral("desktop"),
        QStringLiteral("documents"), QStringLiteral("downloads") };
    analyzer.set_app_finder([](const QString &name) { return installed.contains(name); });
    analyzer.set_running_app_finder([](const QString &name) { return running.contains(name); });
    analyzer.set_item_finder([](const QString &name) { return items.contains(name.toLower()); });
}

QVariant detected(const WellbeingAnalyzer &analyzer, const QString &typed, const QVariantMap &context = {})
{
    const std::optional<AssistantAction> found = analyzer._detect_action(typed.trimmed().toLower(), context, typed.trimmed());
    return found ? QVariant(found->to_variant_map()) : QVariant();
}

// An action as compact JSON, so a failed comparison shows both.
QByteArray shown(const QVariant &action)
{
    if (!action.isValid())
        return QByteArrayLiteral("none");
    return QJsonDocument::fromVariant(action).toJson(QJsonDocument::Compact);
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
    void plain_requests_do_what_they_say_data();
    void plain_requests_do_what_they_say();
    void every_call_returns_a_new_record();
    void short_requests_data();
    void short_requests();
    void everyday_sentences_start_nothing();
    void questions_and_statements_are_answered_data();
    void questions_and_statements_are_answered();
    void requests_in_other_words_data();
    void requests_in_other_words();
    void plain_answers_to_a_waiting_question_data();
    void plain_answers_to_a_waiting_question();
    void clock_times_for_reminders_data();
    void clock_times_for_reminders();
    void real_requests_development_set();
    void installed_program_before_its_website_data();
    void installed_program_before_its_website();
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
    QTest::newRow("a close request opens no folder") << "close the downloads folder" << none << no_action;

    // Notes and reminders.
    QTest::newRow("quoted note") << "note this down: \"renew passport\"" << none
                                 << act("create_note",
                                        { { QStringLiteral("content"), QStringLiteral("renew passport") } });
    QTest::newRow("note after a hyphen") << "create a note - buy milk" << none
                                         << act("create_note",
                                                { { QStringLiteral("content"), QStringLiteral("buy milk") } });
    QTest::newRow("take a note with its text") << "take a note: milk" << none
                                               << act("create_note",
                                                      { { QStringLiteral("content"), QStringLiteral("milk") } });
    QTest::newRow("take a note alone opens the editor") << "take a note" << none << act("open_notepad");
    QTest::newRow("note of quotes only") << "create a note \"\"\"" << none << no_action;
    QTest::newRow("reminder") << "remind me to call mum in 15 minutes" << none
                              << act("set_reminder",
                                     { { QStringLiteral("text"), QStringLiteral("call mum") },
                                         { QStringLiteral("minutes"), 15 } });
    QTest::newRow("reminder without a text") << "remind me in 10 minutes" << none
                                             << reminder(QStringLiteral("Time's up"), 10);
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
    QTest::newRow("force close before close") << "force quit chrome" << none << app("force_close_app", "chrome");
    QTest::newRow("close without the filler") << "please close firefox now" << none << app("close_app", "firefox");
    QTest::newRow("close of this starts nothing") << "close this" << none << no_action;
    QTest::newRow("close of the file starts nothing") << "close the file" << none << no_action;
    QTest::newRow("closing this program is refused") << "close the norvellix window" << none << no_action;

    // Timers.
    QTest::newRow("break timer") << "start a 20 min break timer" << none << minutes("start_break_timer", 20);
    QTest::newRow("break without minutes") << "i need a break for a while" << none << minutes("start_break_timer", 5);
    QTest::newRow("break in other digits")
        << "start a \u0662\u0660 min break timer" << none << minutes("start_break_timer", 20);
    QTest::newRow("focus for an hour") << "begin focus for 60 minutes" << none << minutes("start_focus_session", 60);
    QTest::newRow("45 before 60") << "start a focus session with 60 or 45" << none
                                  << minutes("start_focus_session", 45);
    QTest::newRow("other lengths give the nearest")
        << "start focus for 90 minutes" << none
        << act("start_focus_session",
               { { QStringLiteral("duration_minutes"), 60 }, { QStringLiteral("requested_minutes"), 90 } });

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
    QTest::newRow("find a file") << "look for budget.xlsx" << none << search(QStringLiteral("budget.xlsx"));
    QTest::newRow("find what no folder holds") << "look for budget" << none << no_action;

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
    QTest::newRow("open of an address opens it")
        << "open https://example.org/a" << none
        << act("open_website", { { QStringLiteral("url"), QStringLiteral("https://example.org/a") } });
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

// Messages in a user's own words, against an analyser whose launcher finds "zoom" and "xterm"
// only. `typed` is the message as typed; the detector matches its lower-cased copy.
void TestActionDetection::plain_requests_do_what_they_say_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QVariantMap>("context");
    QTest::addColumn<QVariant>("action");

    const QVariantMap none;
    const QVariant no_action;
    const auto reminder = [](const QString &text, int minutes) {
        return act("set_reminder", { { QStringLiteral("text"), text }, { QStringLiteral("minutes"), minutes } });
    };
    const auto note = [](const QString &text) { return act("create_note", { { QStringLiteral("content"), text } }); };
    const auto search = [](const QString &query) {
        return act("search_path", { { QStringLiteral("query"), query }, { QStringLiteral("open_first"), true } });
    };

    // A keyword inside another word is no keyword.
    QTest::newRow("mute in commute") << "ugh, my commute home is going to be long today" << none << no_action;
    QTest::newRow("x in xterm") << "launch xterm" << none << app("launch_app", "xterm");
    QTest::newRow("kill in skill") << "skill set" << none << no_action;
    QTest::newRow("calc in calculate") << "how do i calculate my hours" << none << no_action;
    QTest::newRow("calc in calculate, short") << "calculate this" << none << no_action;
    QTest::newRow("routine e in read") << "read report.txt" << with_routines({ { "e", nlohmann::ordered_json::array() } })
                                       << path("read_text_file", QStringLiteral("report.txt"));
    QTest::newRow("routine e in delete") << "delete report.txt"
                                         << with_routines({ { "e", nlohmann::ordered_json::array() } })
                                         << path("delete_path", QStringLiteral("report.txt"));
    QTest::newRow("routine inside a remark") << "deep work is hard for me after lunch" << none << no_action;
    QTest::newRow("routine as a subject") << "work mode is brutal this week" << none << no_action;
    QTest::newRow("saved routine inside a remark")
        << "gaming all night again" << with_routines({ { "gaming", nlohmann::ordered_json::array() } }) << no_action;
    QTest::newRow("run a routine") << "run deep work" << none << routine(QStringLiteral("deep work"));
    QTest::newRow("let's start a routine") << "let's start work mode" << none << routine(QStringLiteral("work mode"));
    QTest::newRow("a routine as its mode")
        << "switch to gaming mode" << with_routines({ { "gaming", nlohmann::ordered_json::array() } })
        << routine(QStringLiteral("gaming"));
    QTest::newRow("time to go home") << "time to go home" << none << no_action;
    QTest::newRow("let's go home") << "let's go home" << none << no_action;
    QTest::newRow("kill time") << "kill time" << none << no_action;
    QTest::newRow("saved routine as a word") << "time for Gaming"
                                             << with_routines({ { "Gaming", nlohmann::ordered_json::array() } })
                                             << routine(QStringLiteral("Gaming"));
    QTest::newRow("alias as a word") << "open x" << none
                                     << act("open_website_alias", { { QStringLiteral("alias"), QStringLiteral("x") } });

    // Closing never opens or starts anything.
    QTest::newRow("close file explorer") << "close file explorer" << none << app("close_app", "file explorer");
    QTest::newRow("quit the calculator") << "quit the calculator" << none << app("close_app", "calculator");
    QTest::newRow("close the downloads folder") << "close the downloads folder" << none << no_action;
    QTest::newRow("exit what no launcher knows") << "exit work mode" << none << no_action;

    // Only a launch verb or a name the launcher finds starts an application.
    QTest::newRow("tired") << "so tired today" << none << no_action;
    QTest::newRow("how long") << "how long today" << none << no_action;
    QTest::newRow("installed name") << "zoom" << none << app("launch_app", "zoom");
    QTest::newRow("acknowledgement") << "ok" << none << no_action;
    QTest::newRow("start what the launcher finds") << "start xterm" << none << app("launch_app", "xterm");
    QTest::newRow("start what it does not find") << "start gimp" << none << no_action;

    // Reminders in both orders and spoken amounts.
    QTest::newRow("time first") << "remind me in 1 minute to stretch" << none << reminder("stretch", 1);
    QTest::newRow("time first, after") << "remind me after 5 min to drink water" << none
                                       << reminder("drink water", 5);
    QTest::newRow("in an hour") << "Remind me in an hour to call Sam" << none << reminder("call Sam", 60);
    QTest::newRow("in half an hour") << "remind me to stretch in half an hour" << none << reminder("stretch", 30);
    QTest::newRow("in 2 hours") << "remind me to leave in 2 hours" << none << reminder("leave", 120);
    QTest::newRow("text first, as typed") << "Remind me to call Mum in 15 minutes" << none
                                          << reminder("call Mum", 15);

    // Notes.
    QTest::newRow("take a note that") << "take a note that the dentist appointment is on Friday at 3pm" << none
                                      << note("the dentist appointment is on Friday at 3pm");
    QTest::newRow("make a note") << "Make a note: Buy a birthday gift for Sam" << none
                                 << note("Buy a birthday gift for Sam");
    QTest::newRow("create a note as typed") << "create a note: Buy a birthday gift for Sam" << none
                                            << note("Buy a birthday gift for Sam");
    QTest::newRow("open notepad") << "open notepad" << none << act("open_notepad");

    // Files: filler words are no part of the name, names keep their capitals.
    QTest::newRow("find my") << "find my project plan" << none << search("project plan");
    QTest::newRow("find the file") << "find the file budget_2027.csv" << none << search("budget_2027.csv");
    QTest::newRow("file called") << "find a file called Tax-Return" << none << search("Tax-Return");
    QTest::newRow("rename as typed") << "rename Plan.txt to Final Plan.txt" << none
                                     << act("rename_path",
                                            { { QStringLiteral("source"), QStringLiteral("Plan.txt") },
                                                { QStringLiteral("new_name"), QStringLiteral("Final Plan.txt") } });
    QTest::newRow("new name of marks alone") << "rename notes.txt to ." << none
                                              << act("rename_path",
                                                     { { QStringLiteral("source"), QStringLiteral("notes.txt") },
                                                         { QStringLiteral("new_name"), QStringLiteral(".") } });
    QTest::newRow("end mark after a new name") << "rename notes.txt to ideas.txt." << none
                                               << act("rename_path",
                                                      { { QStringLiteral("source"), QStringLiteral("notes.txt") },
                                                          { QStringLiteral("new_name"), QStringLiteral("ideas.txt") } });
    QTest::newRow("folder as typed") << "open the folder Projects" << none
                                     << path("open_path", QStringLiteral("Projects"));
    QTest::newRow("address as typed") << "go to Example.org/Docs" << none
                                      << act("open_website",
                                             { { QStringLiteral("url"), QStringLiteral("Example.org/Docs") } });
    QTest::newRow("length-changing case") << "read İstanbul.txt" << none
                                          << path("read_text_file", QStringLiteral("i̇stanbul.txt"));
}

void TestActionDetection::plain_requests_do_what_they_say()
{
    QFETCH(QString, typed);
    QFETCH(QVariantMap, context);
    QFETCH(QVariant, action);
    WellbeingAnalyzer analyzer;
    analyzer.set_app_finder([](const QString &name) {
        return name == QLatin1String("zoom") || name == QLatin1String("xterm");
    });
    analyzer.set_item_finder([](const QString &name) { return name == QLatin1String("project plan"); });

    const std::optional<AssistantAction> found = analyzer._detect_action(typed.toLower(), context, typed);

    QCOMPARE(found ? QVariant(found->to_variant_map()) : QVariant(), action);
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

// Sentences about money, cooking, travel, health, sport, shopping, the calendar, the household,
// the weather, trivia and work, none of which asks the assistant to act.
void TestActionDetection::everyday_sentences_start_nothing()
{
    QFile file(QStringLiteral(NORVELLIX_EVERYDAY_SENTENCES));
    QVERIFY2(file.open(QIODevice::ReadOnly | QIODevice::Text), qPrintable(file.fileName()));
    WellbeingAnalyzer analyzer;
    give_finders(analyzer);
    int sentences = 0;
    QStringList acted;
    for (const QByteArray &raw : file.readAll().split('\n')) {
        const QString line = QString::fromUtf8(raw).trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        ++sentences;
        const QVariant found = detected(analyzer, line);
        if (found.isValid())
            acted << line + QStringLiteral(" -> ") + found.toMap().value(QStringLiteral("name")).toString();
    }
    QVERIFY(sentences > 250);
    QVERIFY2(acted.isEmpty(), qPrintable(acted.join(QLatin1Char('\n'))));
}

// Questions are answered and statements talked about: neither starts an action, except the
// few that only show what the question asks about.
void TestActionDetection::questions_and_statements_are_answered_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QVariant>("action");
    const QVariant no_action;

    QTest::newRow("stain") << "how do I remove a wine stain from a carpet" << no_action;
    QTest::newRow("onions") << "remove the onions from the recipe" << no_action;
    QTest::newRow("meeting") << "delete the 3pm meeting from my calendar" << no_action;
    QTest::newRow("dentist") << "I need to move my dentist appointment to friday" << no_action;
    QTest::newRow("pharmacy") << "is the pharmacy open on sundays" << no_action;
    QTest::newRow("window") << "open the window, it's hot in here" << no_action;
    QTest::newRow("flight") << "find me a cheap flight to lisbon" << no_action;
    QTest::newRow("open first") << "what should I open first today?" << no_action;
    QTest::newRow("limit") << "am I close to my daily limit?" << no_action;
    QTest::newRow("deadline") << "we're so close to the deadline" << no_action;
    QTest::newRow("deal") << "my boss wants me to close the deal today" << no_action;
    QTest::newRow("weeds") << "how do I kill weeds without chemicals" << no_action;
    QTest::newRow("focus running") << "is my focus session still running?" << no_action;
    QTest::newRow("quit smoking") << "quit smoking" << no_action;
    QTest::newRow("music statement") << "the music is too loud" << no_action;
    QTest::newRow("a question ending in a file") << "can I delete notes.txt?" << no_action;
    // Questions that only ask to be shown something.
    QTest::newRow("running apps") << "what apps are running?" << act("list_running_apps", {});
    QTest::newRow("status") << "what's my status" << act("show_status");
    QTest::newRow("where is a file") << "where is my budget file?" << search(QStringLiteral("budget"), false);
    QTest::newRow("where is a place") << "where is the nearest pharmacy?" << no_action;
    QTest::newRow("desktop") << "what's on my desktop?" << path("list_directory", QStringLiteral("desktop"));
    QTest::newRow("downloads") << "What's in my Downloads folder?"
                               << path("list_directory", QStringLiteral("downloads"));
    QTest::newRow("fridge") << "what's in the fridge?" << no_action;
}

void TestActionDetection::questions_and_statements_are_answered()
{
    QFETCH(QString, typed);
    QFETCH(QVariant, action);
    WellbeingAnalyzer analyzer;
    give_finders(analyzer);
    QCOMPARE(shown(detected(analyzer, typed)), shown(action));
}

// The things the assistant does, asked for in the words people use.
void TestActionDetection::requests_in_other_words_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QVariant>("action");
    const QVariant no_action;
    const auto focus = [](int minutes, int requested) {
        QVariantMap payload { { QStringLiteral("duration_minutes"), minutes } };
        if (requested != minutes)
            payload.insert(QStringLiteral("requested_minutes"), requested);
        return act("start_focus_session", payload);
    };
    const QString times_up = QStringLiteral("Time's up");

    // Media keys.
    QTest::newRow("sound down a bit") << "turn the sound down a bit" << media("volume_down");
    QTest::newRow("louder") << "make it louder" << media("volume_up");
    QTest::newRow("lower the volume") << "can you lower the volume" << media("volume_down");
    QTest::newRow("turn up the volume") << "Turn up the volume please" << media("volume_up");
    QTest::newRow("a bit quieter") << "a bit quieter" << media("volume_down");
    QTest::newRow("volume up") << "volume up" << media("volume_up");
    QTest::newRow("increase volume") << "increase volume" << media("volume_up");
    QTest::newRow("turn it down") << "turn it down" << media("volume_down");
    QTest::newRow("mute the sound") << "mute the sound" << media("volume_mute");
    QTest::newRow("unmute") << "unmute" << media("volume_mute");
    QTest::newRow("sound off") << "turn the sound off" << media("volume_mute");
    QTest::newRow("skip this one") << "skip this one" << media("next_track");
    QTest::newRow("next track") << "next track" << media("next_track");
    QTest::newRow("play the next song") << "play the next song" << media("next_track");
    QTest::newRow("skip") << "skip" << media("next_track");
    QTest::newRow("previous song") << "go back to the previous song" << media("previous_track");
    QTest::newRow("last track") << "last track" << media("previous_track");
    QTest::newRow("pause the music") << "pause the music" << media("play_pause_media");
    QTest::newRow("play music") << "play music" << media("play_pause_media");
    QTest::newRow("resume") << "resume the music" << media("play_pause_media");
    QTest::newRow("pause") << "pause" << media("play_pause_media");
    // The key's object is the sound, a track or music, or the request is bare.
    QTest::newRow("turn up the music") << "turn up the music" << media("volume_up");
    QTest::newRow("crank the volume up") << "crank the volume up a notch" << media("volume_up");
    QTest::newRow("bring the sound up") << "bring the sound up" << media("volume_up");
    QTest::newRow("increase your volume") << "please increase your volume" << media("volume_up");
    QTest::newRow("lower your volume") << "lower your volume" << media("volume_down");
    QTest::newRow("get louder") << "get louder" << media("volume_up");
    QTest::newRow("i need it louder") << "i need it louder" << media("volume_up");
    QTest::newRow("not so loud") << "not so loud" << media("volume_down");
    QTest::newRow("passive volume") << "the volume should be turned down a bit" << media("volume_down");
    QTest::newRow("turn up the heat") << "turn up the heat" << no_action;
    QTest::newRow("turn down the lights") << "turn down the lights" << no_action;
    QTest::newRow("bump up the meeting") << "bump up the meeting to 2pm" << no_action;
    QTest::newRow("can we go to the next song") << "can we go to the next song" << media("next_track");
    QTest::newRow("skip over this song") << "skip over this song" << media("next_track");
    QTest::newRow("advance to the next song") << "advance to the next song" << media("next_track");
    QTest::newRow("give me the next song") << "give me the next song" << media("next_track");
    QTest::newRow("hit next") << "could you hit next" << media("next_track");
    QTest::newRow("leave this one for the next") << "stop this track and put on the next one" << media("next_track");
    QTest::newRow("decorated") << "\U0001F3B5 next song \U0001F3B5" << media("next_track");
    QTest::newRow("next level") << "go to the next level" << no_action;
    QTest::newRow("turn on my tunes") << "turn on my tunes" << media("play_pause_media");
    QTest::newRow("drop some beats") << "drop some beats" << media("play_pause_media");
    QTest::newRow("a named song") << "play bohemian rhapsody" << no_action;
    QTest::newRow("time to play") << "time to play!" << no_action;
    QTest::newRow("volume up by a bit") << "volume up by a bit" << media("volume_up");
    QTest::newRow("put the volume down") << "put the volume down" << media("volume_down");
    QTest::newRow("lower it") << "can you lower it a bit" << media("volume_down");
    QTest::newRow("something else") << "play something else" << media("next_track");
    QTest::newRow("another song") << "another song please" << media("next_track");
    QTest::newRow("the following song") << "play the following song" << media("next_track");
    QTest::newRow("have some music") << "let's have some music" << media("play_pause_media");
    QTest::newRow("music on") << "music on" << media("play_pause_media");

    // Timers and reminders, in any order.
    QTest::newRow("15 minute timer") << "set a 15 minute timer" << reminder(times_up, 15);
    QTest::newRow("timer for 20") << "timer for 20 minutes" << reminder(times_up, 20);
    QTest::newRow("timer in words") << "set a timer for ten minutes" << reminder(times_up, 10);
    QTest::newRow("timer of an hour and a half") << "start a timer for an hour and a half" << reminder(times_up, 90);
    QTest::newRow("timer of seconds") << "timer 90 seconds" << reminder(times_up, 2);
    QTest::newRow("time first") << "in 10 minutes remind me to call mum" << reminder(QStringLiteral("call mum"), 10);
    QTest::newRow("reminder with a colon") << "set a reminder for 5 min: check the oven"
                                           << reminder(QStringLiteral("check the oven"), 5);
    QTest::newRow("half an hour") << "remind me in half an hour to stretch" << reminder(QStringLiteral("stretch"), 30);
    QTest::newRow("twenty-five") << "remind me to water the plants in twenty-five minutes"
                                 << reminder(QStringLiteral("water the plants"), 25);
    QTest::newRow("alarm") << "wake me up in 20 minutes" << reminder(times_up, 20);
    QTest::newRow("i need a timer") << "i need a timer for 10 minutes" << reminder(times_up, 10);
    QTest::newRow("a new timer of seconds") << "set a new timer for ten seconds" << reminder(times_up, 1);
    QTest::newRow("get a timer") << "get a 3 minute timer" << reminder(times_up, 3);
    QTest::newRow("alert me") << "alert me in 20 minutes" << reminder(times_up, 20);
    QTest::newRow("counting down") << "start counting down from two minutes" << reminder(times_up, 2);
    QTest::newRow("length first") << "in 15 minutes the timer should go off" << reminder(times_up, 15);
    QTest::newRow("time me") << "time me for 20 minutes" << reminder(times_up, 20);
    QTest::newRow("a need told") << "I really need to set a timer for 5 minutes" << reminder(times_up, 5);
    QTest::newRow("a clause after a remark") << "i'm boiling an egg, timer for 7 mins" << reminder(times_up, 7);
    QTest::newRow("tell me when a length is up") << "tell me when two minutes are up" << reminder(times_up, 2);
    QTest::newRow("remind me of with a time") << "remind me of the call in 10 minutes"
                                               << reminder(QStringLiteral("the call"), 10);
    QTest::newRow("remind me what") << "remind me what the capital of Australia is" << no_action;
    QTest::newRow("remind me of alone") << "remind me of the good old days" << no_action;
    QTest::newRow("tell me when") << "tell me when my flight will land" << no_action;
    QTest::newRow("wake me up when") << "wake me up when September ends is such a good song" << no_action;
    QTest::newRow("timer without a length")
        << "set a timer"
        << act("set_reminder", { { QStringLiteral("text"), times_up }, { QStringLiteral("at"), QString() } });

    // Focus sessions.
    QTest::newRow("2 minute focus") << "start a 2 minute focus session" << focus(25, 2);
    QTest::newRow("45 minute focus") << "start a 45 minute focus session" << focus(45, 45);
    QTest::newRow("focus for an hour") << "focus for an hour" << focus(60, 60);
    QTest::newRow("parts phrase") << "start focus" << focus(25, 25);
    QTest::newRow("stop the session") << "stop the focus session"
                                      << act("show_focus", { { QStringLiteral("request"), QStringLiteral("stop") } });
    QTest::newRow("end my focus") << "end my focus session please"
                                  << act("show_focus", { { QStringLiteral("request"), QStringLiteral("stop") } });

    // Files and folders, with articles and possessives.
    QTest::newRow("delete the csv") << "delete the budget_2027.csv" << path("delete_path", QStringLiteral("budget_2027.csv"));
    QTest::newRow("list in my downloads") << "list the files in my Downloads"
                                          << path("list_directory", QStringLiteral("downloads"));
    QTest::newRow("list my documents") << "list my documents folder"
                                       << path("list_directory", QStringLiteral("documents"));
    QTest::newRow("open my taxes folder") << "open my taxes folder" << path("open_path", QStringLiteral("taxes"));
    QTest::newRow("open taxes") << "open taxes" << path("open_path", QStringLiteral("taxes"));
    QTest::newRow("start of a file") << "show me the start of meeting_notes.txt"
                                     << path("read_text_file", QStringLiteral("meeting_notes.txt"));
    QTest::newRow("read the project plan") << "read the project plan"
                                           << path("read_text_file", QStringLiteral("project plan"));
    QTest::newRow("move to my documents")
        << "move report.pdf to my documents"
        << act("move_path",
               { { QStringLiteral("source"), QStringLiteral("report.pdf") },
                   { QStringLiteral("destination"), QStringLiteral("documents") } });
    QTest::newRow("move to the desktop")
        << "move the Report.pdf to the desktop"
        << act("move_path",
               { { QStringLiteral("source"), QStringLiteral("Report.pdf") },
                   { QStringLiteral("destination"), QStringLiteral("desktop") } });
    QTest::newRow("move into a folder below downloads")
        << "move third.txt to downloads/archive"
        << act("move_path",
               { { QStringLiteral("source"), QStringLiteral("third.txt") },
                   { QStringLiteral("destination"), QStringLiteral("downloads/archive") } });
    QTest::newRow("delete from a folder") << "delete old.log from my downloads"
                                          << path("delete_path", QStringLiteral("downloads/old.log"));
    QTest::newRow("search my documents") << "search my documents for invoices" << search(QStringLiteral("invoices"));
    QTest::newRow("find on the computer") << "find holiday plans on my computer"
                                          << search(QStringLiteral("holiday plans"));

    // Applications.
    QTest::newRow("a calculator") << "can you open a calculator" << act("open_calculator");
    QTest::newRow("file manager") << "open the file manager" << act("open_explorer");
    QTest::newRow("launcher finds it") << "open xlogo" << app("launch_app", "xlogo");
    QTest::newRow("launcher does not find it") << "open the fridge" << no_action;
    QTest::newRow("close what runs") << "close slack" << app("close_app", "slack");
    QTest::newRow("close an app by name") << "please quit the Firefox app" << app("close_app", "firefox");
}

void TestActionDetection::requests_in_other_words()
{
    QFETCH(QString, typed);
    QFETCH(QVariant, action);
    WellbeingAnalyzer analyzer;
    give_finders(analyzer);
    QCOMPARE(shown(detected(analyzer, typed)), shown(action));
}

// While a change waits for a yes, the plain forms of no cancel it and of yes confirm it; without
// such a question they start nothing.
void TestActionDetection::plain_answers_to_a_waiting_question_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("asked");
    QTest::addColumn<QVariant>("action");
    const QVariant cancel = act("cancel_pending_action");
    const QVariant confirm = act("confirm_pending_action");

    QTest::newRow("no") << "no" << true << cancel;
    QTest::newRow("no wait, don't") << "no wait, don't" << true << cancel;
    QTest::newRow("nope") << "Nope." << true << cancel;
    QTest::newRow("don't") << "don't" << true << cancel;
    QTest::newRow("no, leave it") << "no, leave it" << true << cancel;
    QTest::newRow("cancel stays") << "cancel" << false << cancel;
    QTest::newRow("yeah go ahead") << "yeah, go ahead" << true << confirm;
    QTest::newRow("yes stays") << "yes" << false << confirm;
    QTest::newRow("no alone, nothing asked") << "no" << false << QVariant();
    QTest::newRow("ok alone only acknowledges") << "ok" << true << QVariant();
    QTest::newRow("sure alone only acknowledges") << "sure" << true << QVariant();
    QTest::newRow("yes with a full stop") << "Yes." << true << confirm;
    QTest::newRow("absolutely!") << "Absolutely!" << true << confirm;
    QTest::newRow("do that") << "do that" << true << confirm;
    QTest::newRow("do you, no") << "do you think so" << true << QVariant();
    QTest::newRow("no with another request") << "no, delete the other one" << true << QVariant();
}

void TestActionDetection::plain_answers_to_a_waiting_question()
{
    QFETCH(QString, typed);
    QFETCH(bool, asked);
    QFETCH(QVariant, action);
    WellbeingAnalyzer analyzer;
    give_finders(analyzer);
    QVariantMap context;
    if (asked)
        context.insert(QStringLiteral("last_assistant_message"),
            QStringLiteral("I can do that. Say yes to confirm: Move /home/ana/Desktop/a.txt to the trash."));
    QCOMPARE(shown(detected(analyzer, typed, context)), shown(action));
}

// A clock time is minutes from now when the day allows; otherwise the reminder carries the time
// alone, so the reply can say that it takes minutes from now.
void TestActionDetection::clock_times_for_reminders_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QVariant>("action");
    QTest::newRow("later today") << "remind me at 9am to call the bank"
                                 << act("set_reminder",
                                        { { QStringLiteral("text"), QStringLiteral("call the bank") },
                                            { QStringLiteral("at"), QStringLiteral("9am") },
                                            { QStringLiteral("minutes"), 90 } });
    QTest::newRow("with minutes") << "remind me to stretch at 10:15"
                                  << act("set_reminder",
                                         { { QStringLiteral("text"), QStringLiteral("stretch") },
                                             { QStringLiteral("at"), QStringLiteral("10:15") },
                                             { QStringLiteral("minutes"), 165 } });
    QTest::newRow("already passed") << "remind me at 6am to call the bank"
                                    << act("set_reminder",
                                           { { QStringLiteral("text"), QStringLiteral("call the bank") },
                                               { QStringLiteral("at"), QStringLiteral("6am") } });
    QTest::newRow("tomorrow") << "remind me tomorrow at 6am to call the bank"
                              << act("set_reminder",
                                     { { QStringLiteral("text"), QStringLiteral("call the bank") },
                                         { QStringLiteral("at"), QStringLiteral("6am") },
                                         { QStringLiteral("minutes"), 22 * 60 + 30 } });
}

void TestActionDetection::clock_times_for_reminders()
{
    QFETCH(QString, typed);
    QFETCH(QVariant, action);
    const test::SteppingClock clock(QStringLiteral("2026-03-02 07:30:00"));
    const WellbeingAnalyzer analyzer(nullptr, nullptr, &clock);
    QCOMPARE(shown(detected(analyzer, typed)), shown(action));
}

namespace {

// What a line of the development set asks of this assistant: the action family it wants, "" for
// an intent the assistant does not serve (it must start nothing), or "?" for a line of a served
// intent that asks for more than the assistant does (a volume level, a named song, an alarm
// without a time), which counts neither way.
QString wanted_family(const QString &intent, const QString &text)
{
    static const QRegularExpression level(QStringLiteral(R"(\d|\bfour\b)"));
    static const QRegularExpression named(QStringLiteral(
        R"(playlist|\bby\b|called|\bthe song\b|\bthat song\b|song (?:that|with)|["“’]|\bmix\b|\b(?:pop|rock|rap|jazz|hip hop|metal)\b|\bhey\b|\bradio\b|\bguitar\b|\bbeatles\b|\belvis\b|\bthat\b)"));
    static const QRegularExpression generic(QStringLiteral(R"(\b(?:music|tunes|a song|songs)\b)"));
    static const QRegularExpression when(QStringLiteral(
        R"(\d|\b(?:one|two|three|four|five|six|seven|eight|nine|ten|eleven|twelve|fifteen|twenty|thirty|sixty|ninety|an? hour|noon|mid ?day|midnight|morning|evening|tonight|afternoon)\b)"));
    if (intent == QLatin1String("next_song"))
        return QStringLiteral("next_track");
    if (intent == QLatin1String("change_volume"))
        return level.match(text).hasMatch() ? QStringLiteral("?") : QStringLiteral("volume");
    if (intent == QLatin1String("play_music"))
        return generic.match(text).hasMatch() && !named.match(text).hasMatch() ? QStringLiteral("play_pause_media")
                                                                              : QStringLiteral("?");
    if (intent == QLatin1String("timer"))
        return QStringLiteral("set_reminder");
    if (intent == QLatin1String("alarm") || intent == QLatin1String("reminder_update"))
        return when.match(text).hasMatch() ? QStringLiteral("set_reminder") : QStringLiteral("?");
    return {};
}

QString family_of(const QVariant &action)
{
    const QString name = action.toMap().value(QStringLiteral("name")).toString();
    return name.startsWith(QLatin1String("volume_")) ? QStringLiteral("volume") : name;
}

// The intents whose messages answer a question that waits for a yes: "yes", "no", "cancel",
// "never mind", "stop", "pause".
bool is_answer_intent(const QString &intent)
{
    return intent == QLatin1String("yes") || intent == QLatin1String("no") || intent == QLatin1String("cancel");
}

// The intents that ask for a reminder, a timer or an alarm.
bool is_one_of_intents(const QString &intent)
{
    return intent == QLatin1String("timer") || intent == QLatin1String("alarm")
        || intent == QLatin1String("reminder_update");
}

} // namespace

// Every line of a set of real requests written by crowd workers for a general voice assistant
// (tests/data/requests): the asks for what this assistant does are found, the rest start nothing,
// and "How long from now?" is asked only of a request for a reminder, timer or alarm.
void TestActionDetection::real_requests_development_set()
{
    QFile file(QStringLiteral(NORVELLIX_REAL_REQUESTS));
    QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(file.fileName()));
    WellbeingAnalyzer analyzer;
    give_finders(analyzer);
    int wanted = 0;
    int others = 0;
    QStringList missed;
    QStringList false_actions;
    QStringList asked_how_long;
    static const QRegularExpression asks_for_a_reminder(QStringLiteral(R"(\b(?:remind|reminder|timer|alarm)\b)"));
    for (const QByteArray &raw : file.readAll().split('\n')) {
        const QString line = QString::fromUtf8(raw).trimmed();
        const qsizetype tab = line.indexOf(QLatin1Char('\t'));
        if (tab <= 0)
            continue;
        const QString intent = line.left(tab);
        const QString text = line.mid(tab + 1).trimmed();
        const QString family = wanted_family(intent, text.toLower());
        const QVariant found = detected(analyzer, text);
        const QVariantMap payload = found.toMap().value(QStringLiteral("payload")).toMap();
        // A reminder without a time sets nothing: it asks how long from now, which only a
        // request for a reminder, a timer or an alarm may be answered with.
        const bool asks_how_long
            = family_of(found) == QLatin1String("set_reminder") && !payload.contains(QStringLiteral("minutes"));
        if (asks_how_long && !is_one_of_intents(intent) && !asks_for_a_reminder.match(text).hasMatch())
            asked_how_long << intent + QStringLiteral(": ") + text;
        if (family.isEmpty()) {
            // Yes, no and cancel are the whole-message answers to a waiting change.
            if (is_answer_intent(intent))
                continue;
            ++others;
            if (found.isValid() && !asks_how_long)
                false_actions << intent + QStringLiteral(": ") + text + QStringLiteral(" -> ") + QString::fromUtf8(shown(found));
        } else if (family != QLatin1String("?")) {
            ++wanted;
            if (family_of(found) != family)
                missed << intent + QStringLiteral(": ") + text + QStringLiteral(" -> ") + QString::fromUtf8(shown(found));
        }
    }
    const int found_count = wanted - int(missed.size());
    qInfo("wanted actions found: %d of %d (%.1f %%); false actions: %d of %d; \"How long from now?\" on other "
          "intents: %d",
        found_count, wanted, 100.0 * found_count / std::max(wanted, 1), int(false_actions.size()), others,
        int(asked_how_long.size()));
    QVERIFY(wanted > 300 && others > 14000);
    QVERIFY2(found_count * 10 >= wanted * 9, qPrintable(missed.join(QLatin1Char('\n'))));
    QVERIFY2(false_actions.size() * 2000 <= others, qPrintable(false_actions.join(QLatin1Char('\n'))));
    QVERIFY2(asked_how_long.isEmpty(), qPrintable(asked_how_long.join(QLatin1Char('\n'))));
}

// "launch spotify" starts the installed program; its website serves when it is not installed,
// and when the message asks for the site.
void TestActionDetection::installed_program_before_its_website_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("installed");
    QTest::addColumn<QVariant>("action");
    const QVariant program = app("launch_app", QStringLiteral("spotify"));
    const QVariant site = act("open_website_alias", { { QStringLiteral("alias"), QStringLiteral("spotify") } });

    QTest::newRow("launch, installed") << "launch spotify" << true << program;
    QTest::newRow("start, installed") << "Start Spotify" << true << program;
    QTest::newRow("fire up, installed") << "fire up spotify" << true << program;
    QTest::newRow("run, installed") << "run spotify" << true << program;
    QTest::newRow("launch, not installed") << "launch spotify" << false << site;
    QTest::newRow("open keeps the site") << "open spotify" << true << site;
    QTest::newRow("go to the site") << "go to spotify" << true << site;
    QTest::newRow("visit the site") << "visit spotify.com" << true << site;
    QTest::newRow("another site, not installed")
        << "start youtube" << false
        << act("open_website_alias", { { QStringLiteral("alias"), QStringLiteral("youtube") } });
}

void TestActionDetection::installed_program_before_its_website()
{
    QFETCH(QString, typed);
    QFETCH(bool, installed);
    QFETCH(QVariant, action);
    WellbeingAnalyzer analyzer;
    analyzer.set_app_finder([installed](const QString &name) { return installed && name == QLatin1String("spotify"); });
    QCOMPARE(shown(detected(analyzer, typed)), shown(action));
}

NORVELLIX_TEST_CLASS(TestActionDetection)
#include "test_action_detection.moc"
