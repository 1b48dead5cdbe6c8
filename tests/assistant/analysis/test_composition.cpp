#include "analysis_fixture.h"
#include "support/make_snapshot.h"
#include "support/test_main.h"

#include "assistant/analysis/data_analyzer.h"

#include <QRegularExpression>
#include <QSet>
#include <QTest>

using namespace norvellix;
using namespace norvellix::test;

namespace {

using Json = nlohmann::ordered_json;

const QString kFocusBlock = QStringLiteral("The next good move is one short focus block with fewer "
                                           "tabs, fewer decisions, and one clear goal.");
const QString kIntroduction = QStringLiteral("Hey, I'm here. I can keep you company, help you reset, "
                                             "explain what your day looks like, or do simple things "
                                             "in the app and on your desktop. If you want, start with "
                                             "something casual like 'how am I doing', 'open "
                                             "downloads', or 'start a focus session'.");

// An afternoon in Slack, 3h 20m on screen.
SnapshotMaker slack_afternoon()
{
    return make_snapshot()
        .time_of_day(QStringLiteral("afternoon"))
        .app(QStringLiteral("Slack"), QStringLiteral("Productive"))
        .text(QStringLiteral("3h 20m"))
        .hours(3.3)
        .ratio(0.55)
        .top({ { QStringLiteral("Slack"), 5400 } });
}

QVariantMap critical()
{
    return make_context({ { QStringLiteral("resource_profile"), make_profile(QStringLiteral("critical"), false) } },
        Json { { "detail_level", "detailed" }, { "preferred_tone", "direct" } });
}

Json style(const char *detail, const char *tone = "warm")
{
    return Json { { "preferred_tone", tone }, { "detail_level", detail } };
}

// Sentences of an answer that occur more than once.
QStringList repeated_sentences(const QString &answer)
{
    static const QRegularExpression boundary(QStringLiteral("(?<=[.!?])\\s+"));
    QStringList seen;
    QStringList repeated;
    for (const QString &sentence : answer.split(boundary, Qt::SkipEmptyParts)) {
        if (seen.contains(sentence))
            repeated << sentence;
        seen << sentence;
    }
    return repeated;
}

} // namespace

class TestComposition : public QObject {
    Q_OBJECT

private slots:
    void critical_load_answers_in_one_sentence_data();
    void critical_load_answers_in_one_sentence();
    void greeting_takes_its_form_from_source_profile_and_style_data();
    void greeting_takes_its_form_from_source_profile_and_style();
    void companion_and_acknowledgement_are_never_styled_data();
    void companion_and_acknowledgement_are_never_styled();
    void memory_style_shortens_extends_and_drops_openers_data();
    void memory_style_shortens_extends_and_drops_openers();
    void focus_selects_its_answer_and_only_general_is_styled_data();
    void focus_selects_its_answer_and_only_general_is_styled();
    void analysed_message_is_answered_from_store_and_monitor();
    void the_question_asked_is_answered_first_data();
    void the_question_asked_is_answered_first();
    void analysed_message_leaves_the_memory_out_of_its_snapshot();
    void malformed_memory_fails_only_the_answers_that_read_it_data();
    void malformed_memory_fails_only_the_answers_that_read_it();
};

void TestComposition::critical_load_answers_in_one_sentence_data()
{
    QTest::addColumn<QString>("focus");
    QTest::addColumn<QString>("query");
    QTest::addColumn<WellbeingSnapshot>("snapshot");
    QTest::addColumn<QVariantMap>("context");
    QTest::addColumn<QString>("expected");

    const QVariantMap load = critical();
    QVariantMap welcome = load;
    welcome.insert(QStringLiteral("source"), QStringLiteral("system"));

    QTest::newRow("screen time") << "screen_time"
                                 << "how long today" << slack_afternoon() << load << "You're at 3h 20m today.";
    QTest::newRow("recent activity without data")
        << "recent_activity"
        << "last hour" << slack_afternoon() << load << "In the last hour you've been active for about 0m.";
    QTest::newRow("comparison") << "comparison"
                                << "better than yesterday" << slack_afternoon().delta(-7.5) << load
                                << "That's 8% down compared with yesterday.";
    QTest::newRow("acknowledgement") << "acknowledgement"
                                     << "ok" << slack_afternoon() << load << "I'm here.";
    QTest::newRow("status asked") << "general"
                                  << "give me a status" << slack_afternoon() << load << "You're in Slack right now.";
    QTest::newRow("apps") << "apps"
                          << "which apps" << slack_afternoon() << load << "Your top app today is Slack at 1h 30m.";
    QTest::newRow("apps without any yet")
        << "apps"
        << "which apps" << slack_afternoon().top({}) << load << "You're in Slack right now.";
    QTest::newRow("status with no known app")
        << "general"
        << "give me a status" << slack_afternoon().app(QStringLiteral("Unknown"), QStringLiteral("Other")) << load
        << kFocusBlock;
    // Small talk gets small talk, however short.
    QTest::newRow("start-up welcome gets a greeting") << "greeting"
                                                      << "greeting" << make_snapshot() << welcome << "Hey, I'm here.";
    QTest::newRow("hi gets a greeting") << "greeting"
                                        << "hi" << slack_afternoon() << load
                                        << "Hey, I'm here with you this afternoon.";
    QTest::newRow("thanks gets a welcome") << "companion"
                                           << "thanks!" << slack_afternoon() << load << "You're welcome.";
    QTest::newRow("productivity gets the share")
        << "productivity"
        << "how productive am i" << slack_afternoon() << load << "About 55% of today's active time looks productive.";
    QTest::newRow("coaching") << "coaching"
                              << "any advice" << slack_afternoon() << load
                              << "The next good move is to stay with your "
                                 "current task and give it one uninterrupted "
                                 "block.";
}

void TestComposition::critical_load_answers_in_one_sentence()
{
    QFETCH(QString, focus);
    QFETCH(QString, query);
    QFETCH(WellbeingSnapshot, snapshot);
    QFETCH(QVariantMap, context);
    QFETCH(QString, expected);
    QCOMPARE(WellbeingAnalyzer()._compose_response(focus, snapshot, query, context), expected);
}

void TestComposition::greeting_takes_its_form_from_source_profile_and_style_data()
{
    QTest::addColumn<QVariantMap>("context");
    QTest::addColumn<QString>("expected");

    const QString first = QStringLiteral("Hey, I'm here with you this afternoon.");
    const QString opening = QStringLiteral("You're already in a work-friendly context with Slack.");
    const QString rest = QStringLiteral("So far you've spent 3h 20m on screen, with about 55% of "
                                        "active time looking productive. Your most used app "
                                        "is Slack at about 1h 30m. You're not in a bad spot, but "
                                        "a little more intentional focus would improve the "
                                        "day.");
    const QVariantMap shallow { { QStringLiteral("resource_profile"),
        make_profile(QStringLiteral("constrained"), false) } };
    const QVariantMap system { { QStringLiteral("source"), QStringLiteral("system") } };

    QTest::newRow("full") << make_context() << first + " " + opening + " " + rest;
    QTest::newRow("brief") << make_context({}, style("brief")) << first;
    QTest::newRow("brief and direct") << make_context({}, style("brief", "direct")) << "Hey, afternoon.";
    QTest::newRow("direct") << make_context({}, style("normal", "direct")) << "Hey, afternoon. " + opening + " " + rest;
    QTest::newRow("detailed ends with a full stop already")
        << make_context({}, style("detailed")) << first + " " + opening + " " + rest;
    QTest::newRow("no deep analysis: short and unstyled")
        << make_context(shallow, style("brief", "direct")) << first + " " + opening;
    QTest::newRow("start-up welcome") << make_context(system, style("brief", "direct")) << kIntroduction;
}

void TestComposition::greeting_takes_its_form_from_source_profile_and_style()
{
    QFETCH(QVariantMap, context);
    QFETCH(QString, expected);
    QCOMPARE(WellbeingAnalyzer()._compose_response(
                 QStringLiteral("greeting"), slack_afternoon(), QStringLiteral("hey there"), context),
        expected);
}

void TestComposition::companion_and_acknowledgement_are_never_styled_data()
{
    QTest::addColumn<QString>("focus");
    QTest::addColumn<QString>("query");
    QTest::addColumn<WellbeingSnapshot>("snapshot");
    QTest::addColumn<QString>("last_focus");
    QTest::addColumn<QString>("expected");

    QTest::newRow("thanks") << "companion"
                            << "thank you so much" << slack_afternoon() << ""
                            << "You're welcome. I'm here to keep you company, "
                               "make things lighter, and help when your "
                               "day gets noisy.";
    QTest::newRow("thanks before how are you") << "companion"
                                               << "thanks, how are you" << slack_afternoon() << ""
                                               << "You're welcome. I'm here to keep you company, make things lighter, "
                                                  "and help when your day gets noisy.";
    QTest::newRow("how are you") << "companion"
                                 << "how are you today" << slack_afternoon() << ""
                                 << "I'm here and paying attention. I can chat, "
                                    "check how your day is going, or take a "
                                    "small action in the app for you.";
    QTest::newRow("heavy day") << "companion"
                               << "this is too much" << slack_afternoon() << ""
                               << "It sounds like the day is heavy right now. "
                                  "You've logged 3h 20m so far, so let's "
                                  "shrink the next step: breathe once, relax "
                                  "your shoulders, drink some water, and "
                                  "choose one task only.";
    QTest::newRow("motivation") << "companion"
                                << "i need motivation" << slack_afternoon() << ""
                                << "You do not need a perfect day to recover momentum. One deliberate "
                                   "block is enough "
                                   "to turn the next hour around, and I can help you begin it.";
    QTest::newRow("capabilities") << "companion"
                                  << "can you open things" << slack_afternoon() << ""
                                  << "I can be more than an alert system. I can talk with you, give "
                                     "wellbeing advice, "
                                     "explain your patterns, open parts of the app, launch common desktop "
                                     "apps, search "
                                     "folders, open files, read text files, move or rename files with "
                                     "confirmation, "
                                     "save quick notes, open websites, set reminders, and handle a few "
                                     "media controls.";
    QTest::newRow("who i am") << "companion"
                              << "what are you" << slack_afternoon() << ""
                              << "I'm here as a desktop companion, not just a "
                                 "warning light. You can talk to me, ask "
                                 "for advice, or ask me to do small things "
                                 "inside Norvellix and on your desktop.";
    QTest::newRow("ack in an app") << "acknowledgement"
                                   << "ok" << slack_afternoon() << "greeting"
                                   << "Alright. I'm here if you want anything. I "
                                      "can keep you company, help you reset, "
                                      "or work with what you're doing in Slack.";
    QTest::newRow("ack after a greeting") << "acknowledgement"
                                          << "ok" << make_snapshot() << "greeting"
                                          << "Alright. No pressure. If you want, I can do a quick check-in, open "
                                             "something for you, or just stay quiet "
                                             "until you need me.";
    QTest::newRow("ack after small talk") << "acknowledgement"
                                          << "sounds good" << make_snapshot() << "companion"
                                          << "Okay. I'm around if you want a quick nudge, a wellbeing check-in, or "
                                             "help "
                                             "with a small desktop task.";
}

void TestComposition::companion_and_acknowledgement_are_never_styled()
{
    QFETCH(QString, focus);
    QFETCH(QString, query);
    QFETCH(WellbeingSnapshot, snapshot);
    QFETCH(QString, last_focus);
    QFETCH(QString, expected);
    QVariantMap entries;
    if (!last_focus.isEmpty())
        entries.insert(QStringLiteral("last_assistant_focus"), last_focus);
    // A brief, direct memory would cut every one of these answers to its first
    // sentence.
    QCOMPARE(
        WellbeingAnalyzer()._compose_response(focus, snapshot, query, make_context(entries, style("brief", "direct"))),
        expected);
}

void TestComposition::memory_style_shortens_extends_and_drops_openers_data()
{
    QTest::addColumn<QVariantMap>("context");
    QTest::addColumn<QString>("response");
    QTest::addColumn<QString>("expected");

    QTest::newRow("brief: first sentence") << make_context({}, style("brief")) << "Done? Good. Next."
                                           << "Done?";
    QTest::newRow("brief: no boundary") << make_context({}, style("brief")) << "All quiet"
                                        << "All quiet";
    QTest::newRow("brief: any white space")
        << make_context({}, style("brief")) << QStringLiteral("One.\u00a0Two.") << "One.";
    QTest::newRow("brief: trimmed first") << make_context({}, style("brief")) << "  Nice work! Keep going.  "
                                          << "Nice work!";
    QTest::newRow("detailed: after a question mark") << make_context({}, style("detailed")) << "Ready?"
                                                     << "Ready?.";
    QTest::newRow("detailed: full stop kept") << make_context({}, style("detailed")) << "Fine."
                                              << "Fine.";
    QTest::newRow("direct: every opener")
        << make_context({}, style("normal", "direct")) << "I'm here with you. Let's go. I'm here with you. Now."
        << "Let's go. Now.";
    QTest::newRow("direct: other words kept") << make_context({}, style("normal", "direct")) << "I'm with you."
                                              << "I'm with you.";
    QTest::newRow("detail before tone") << make_context({}, style("brief", "direct")) << "I'm here with you. Go now."
                                        << "I'm here with you.";
    QTest::newRow("other values") << make_context({}, style("verbose", "blunt")) << "I'm here with you. Go."
                                  << "I'm here with you. Go.";
    QTest::newRow("no memory") << make_context() << "Ready?"
                               << "Ready?";
    QTest::newRow("memory handed over as a map") << QVariantMap { { QStringLiteral("assistant_memory"),
        QVariantMap { { QStringLiteral("detail_level"), QStringLiteral("brief") } } } }
                                                 << "One. Two."
                                                 << "One.";
}

void TestComposition::memory_style_shortens_extends_and_drops_openers()
{
    QFETCH(QVariantMap, context);
    QFETCH(QString, response);
    QFETCH(QString, expected);
    QCOMPARE(WellbeingAnalyzer()._apply_memory_style(response, context), expected);
}

void TestComposition::focus_selects_its_answer_and_only_general_is_styled_data()
{
    QTest::addColumn<QString>("focus");
    QTest::addColumn<QString>("query");
    QTest::addColumn<QString>("expected");

    // Under a brief style only the styled answers lose their later sentences.
    QTest::newRow("screen time") << "screen_time"
                                 << "how long"
                                 << "Your screen time today is 1h 0m. That's 10% "
                                    "up compared with yesterday.  I don't "
                                    "have top-app data yet. "
            + kFocusBlock;
    QTest::newRow("recent activity") << "recent_activity"
                                     << "last hour"
                                     << "I don't have much recent activity data yet for the last hour.";
    QTest::newRow("comparison") << "comparison"
                                << "better than yesterday"
                                << "Today is running heavier than yesterday by "
                                   "about 10%. You're at 1h 0m so far, and "
                                   "you're not in a bad spot, but a little more "
                                   "intentional focus would improve the "
                                   "day.";
    QTest::newRow("pattern reads the memory") << "pattern"
                                              << "what have you learned"
                                              << "What I'm starting to learn is that your stronger window seems to be "
                                                 "the evening.";
    QTest::newRow("productivity") << "productivity"
                                  << "productive"
                                  << "About 20% of today's active time looks "
                                     "productive.  Your current pattern suggests "
                                     "more context switching than deep focus.";
    QTest::newRow("break") << "break"
                           << "break"
                           << "You don't look overextended yet: 1h 0m of total screen time today. A "
                              "preventive "
                              "5-minute break would still help keep your focus steady.";
    QTest::newRow("apps") << "apps"
                          << "apps"
                          << "I don't have enough app usage data yet to say "
                             "which apps are dominating your day.";
    QTest::newRow("coaching") << "coaching"
                              << "advice"
                              << "If I were guiding your next step, I'd keep it simple this evening: " + kFocusBlock;
    QTest::newRow("general, styled") << "general"
                                     << "tell me something"
                                     << "I'm looking at the shape of your day as it is right now.";
    QTest::newRow("unknown label, styled") << "weather"
                                           << "will it rain"
                                           << "I'm looking at the shape of your day as it is right now.";
}

void TestComposition::focus_selects_its_answer_and_only_general_is_styled()
{
    QFETCH(QString, focus);
    QFETCH(QString, query);
    QFETCH(QString, expected);
    const WellbeingSnapshot snapshot
        = make_snapshot().seconds(3600).ratio(0.2).delta(10.0).time_of_day(QStringLiteral("evening"));
    Json memory = style("brief");
    memory["inferred"] = { { "preferred_daypart", "evening" } };
    QCOMPARE(WellbeingAnalyzer()._compose_response(focus, snapshot, query, make_context({}, memory)), expected);
}

void TestComposition::analysed_message_is_answered_from_store_and_monitor()
{
    AnalysisRig rig;
    rig.clock.set_local(QStringLiteral("2025-06-03 09:00:00"));

    const WellbeingAnalyzer bare(&rig.store, nullptr, &rig.clock);
    QCOMPARE(bare.analyze_query(QStringLiteral("Any advice?")).response,
        "If I were guiding your next step, I'd keep it simple this morning: " + kFocusBlock);

    // The live session reaches the answer: the work app is named and the stored day is counted.
    rig.store.screen_time.insert(QDate(2025, 6, 3), 1200);
    rig.run_on(QStringLiteral("VS Code"), 600);
    QCOMPARE(rig.analyzer.analyze_query(QStringLiteral("Any advice?")).response,
        "You're already in VS Code, which is a good place to build momentum. I'd keep that app in front, close one "
        "distraction, and work one concrete target before switching contexts.");
    QCOMPARE(rig.analyzer.analyze_query(QStringLiteral("  How long today?  ")).response,
        "Your screen time today is 30m. I don't have enough history yet to compare it with yesterday.  Your most "
        "used app is VS Code at about 10m. The next good move is to stay with your current task and give it one "
        "uninterrupted block.");
}

void TestComposition::the_question_asked_is_answered_first_data()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("then");

    const QString screen_time = QStringLiteral("Your screen time today is 6h 56m.");
    QTest::newRow("an app today") << "how long was I on Slack today?" << "You've spent 1h 33m in Slack today."
                                  << screen_time;
    QTest::newRow("an app this week, greeting word inside 'this'")
        << "how much did I watch youtube this week" << "You've spent 13h 54m in YouTube this week."
        << "Your most used app this week is YouTube at 13h 54m";
    QTest::newRow("an app over the last 7 days")
        << "how many hours in slack over the last 7 days" << "You've spent 8h 20m in Slack over the last 7 days."
        << "Your screen time over the last 7 days is 22h 14m";
    QTest::newRow("an app yesterday") << "how long on slack yesterday" << "You spent 2h 0m in Slack yesterday."
                                      << "Your screen time yesterday was 3h 33m";
    QTest::newRow("a known app without time today") << "how much time in discord today?"
                                                    << "None: I don't see any time in Discord today."
                                                    << "Your top apps today are";
    QTest::newRow("no app named") << "how long today" << screen_time << "I don't have enough history";
    QTest::newRow("an app but no time question") << "is slack open" << "" << "Norvellix";
    QTest::newRow("distraction") << "what's my biggest distraction lately?"
                                 << "Your biggest distraction today is YouTube at about 50m."
                                 << "You're in Norvellix right now.";
}

void TestComposition::the_question_asked_is_answered_first()
{
    QFETCH(QString, query);
    QFETCH(QString, first);
    QFETCH(QString, then);
    AnalysisRig rig;
    rig.clock.set_local(QStringLiteral("2025-06-03 14:00:00"));
    FakeAssistantStore store;
    store.screen_time.insert(QDate(2025, 6, 3), 24900);
    store.top_apps = stored_apps(QStringLiteral("VS Code:9000,Slack:5580,YouTube:3000,Firefox:2000,Kate:1000"));
    store.known_apps = { { QStringLiteral("Slack"), QStringLiteral("slack"), QString(), QStringLiteral("Social"), 0 },
        { QStringLiteral("Discord"), QStringLiteral("discord"), QString(), QStringLiteral("Social"), 0 },
        { QStringLiteral("YouTube"), QStringLiteral("firefox"), QString(), QStringLiteral("Entertainment"), 0 } };
    // Yesterday, this week (Monday and today) and the last 7 days, as the store sums them.
    store.period_usage = { { QStringLiteral("2025-06-02 2025-06-02"),
                               { 12780, 0, stored_apps(QStringLiteral("Slack:7200,YouTube:1800")) } },
        { QStringLiteral("2025-06-02 2025-06-03"),
            { 37680, 0, stored_apps(QStringLiteral("YouTube:50040,Slack:12780")) } },
        { QStringLiteral("2025-05-28 2025-06-03"),
            { 80000, 0, stored_apps(QStringLiteral("YouTube:50040,Slack:30000")) } } };
    rig.run_on(QStringLiteral("Norvellix"), 60);
    const WellbeingAnalyzer analyzer(&store, &rig.monitor, &rig.clock);

    const QString answer = analyzer.analyze_query(query).response;

    QVERIFY2(answer.startsWith(first), qPrintable(answer));
    if (first.isEmpty())
        QVERIFY2(!answer.contains(QStringLiteral("You've spent")), qPrintable(answer));
    QVERIFY2(answer.mid(first.size()).contains(then), qPrintable(answer));
    QVERIFY2(repeated_sentences(answer).isEmpty(), qPrintable(answer));
}

void TestComposition::analysed_message_leaves_the_memory_out_of_its_snapshot()
{
    TestClock clock(QStringLiteral("2025-06-03 18:00:00"));
    FakeAssistantStore store;
    const WellbeingAnalyzer analyzer(&store, nullptr, &clock);
    Json memory = style("brief");
    memory["inferred"] = { { "preferred_daypart", "evening" } };

    const AssistantInsight insight
        = analyzer.analyze_query(QStringLiteral("What have you learned?"), make_context({}, memory));
    QCOMPARE(insight.focus, QStringLiteral("pattern"));
    QCOMPARE(insight.response,
        QStringLiteral("What I'm starting to learn is that your stronger window seems to be the evening."));
    QVERIFY(!insight.snapshot.assistant_memory);
    QVERIFY(!insight.snapshot.to_variant_map().contains(QStringLiteral("assistant_memory")));
}

void TestComposition::malformed_memory_fails_only_the_answers_that_read_it_data()
{
    QTest::addColumn<QVariant>("memory");
    QTest::addColumn<QString>("focus");
    QTest::addColumn<QString>("query");
    QTest::addColumn<bool>("fails");

    const QVariant text(QStringLiteral("brief"));
    const QVariant list = QVariant::fromValue(Json::array({ "brief" }));
    QTest::newRow("general answer is styled") << text << "general"
                                              << "yes" << true;
    QTest::newRow("full greeting is styled") << list << "greeting"
                                             << "hey" << true;
    QTest::newRow("pattern reads what was learned") << list << "pattern"
                                                    << "what have you learned" << true;
    QTest::newRow("screen time never reads it") << text << "screen_time"
                                                << "how long today" << false;
    QTest::newRow("other patterns never read it") << list << "pattern"
                                                  << "do i usually switch" << false;
    QTest::newRow("break never reads it") << list << "break"
                                          << "stop" << false;
}

void TestComposition::malformed_memory_fails_only_the_answers_that_read_it()
{
    QFETCH(QVariant, memory);
    QFETCH(QString, focus);
    QFETCH(QString, query);
    QFETCH(bool, fails);
    const QVariantMap context { { QStringLiteral("assistant_memory"), memory } };
    const WellbeingAnalyzer analyzer;
    if (fails)
        QVERIFY_THROWS_EXCEPTION(std::exception, analyzer._compose_response(focus, make_snapshot(), query, context));
    else
        QVERIFY(!analyzer._compose_response(focus, make_snapshot(), query, context).isEmpty());
}

NORVELLIX_TEST_CLASS(TestComposition)
#include "test_composition.moc"
