#include "support/make_snapshot.h"
#include "support/test_main.h"

#include "assistant/analysis/data_analyzer.h"

#include <QTest>

#include <exception>
#include <functional>
#include <map>

using namespace norvellix;
using namespace norvellix::test;

namespace {

using Json = nlohmann::ordered_json;

// Each topic answer by the focus it serves; the query and context go to the
// builders that read them.
using Answer = std::function<QString(
    const WellbeingAnalyzer &, const WellbeingSnapshot &, const QString &, const QVariantMap &)>;

const std::map<QString, Answer> &answers()
{
    static const std::map<QString, Answer> table = {
        { QStringLiteral("screen_time"),
            [](const WellbeingAnalyzer &a, const WellbeingSnapshot &s, const QString &, const QVariantMap &) {
                return a._screen_time_response(s);
            } },
        { QStringLiteral("recent_activity"),
            [](const WellbeingAnalyzer &a, const WellbeingSnapshot &s, const QString &, const QVariantMap &) {
                return a._recent_activity_response(s);
            } },
        { QStringLiteral("comparison"),
            [](const WellbeingAnalyzer &a, const WellbeingSnapshot &s, const QString &, const QVariantMap &) {
                return a._comparison_response(s);
            } },
        { QStringLiteral("pattern"),
            [](const WellbeingAnalyzer &a, const WellbeingSnapshot &s, const QString &q, const QVariantMap &) {
                return a._pattern_response(s, q);
            } },
        { QStringLiteral("productivity"),
            [](const WellbeingAnalyzer &a, const WellbeingSnapshot &s, const QString &, const QVariantMap &) {
                return a._productivity_response(s);
            } },
        { QStringLiteral("break"),
            [](const WellbeingAnalyzer &a, const WellbeingSnapshot &s, const QString &, const QVariantMap &) {
                return a._break_response(s);
            } },
        { QStringLiteral("apps"),
            [](const WellbeingAnalyzer &a, const WellbeingSnapshot &s, const QString &, const QVariantMap &) {
                return a._apps_response(s);
            } },
        { QStringLiteral("general"),
            [](const WellbeingAnalyzer &a, const WellbeingSnapshot &s, const QString &q, const QVariantMap &c) {
                return a._general_response(s, q, c);
            } },
        { QStringLiteral("coaching"),
            [](const WellbeingAnalyzer &a, const WellbeingSnapshot &s, const QString &q, const QVariantMap &c) {
                return a._coaching_response(s, q, c);
            } },
        { QStringLiteral("overview"),
            [](const WellbeingAnalyzer &a, const WellbeingSnapshot &s, const QString &, const QVariantMap &) {
                return a._smart_overview_response(s);
            } },
    };
    return table;
}

const QString kFocusBlock = QStringLiteral("The next good move is one short focus block with fewer "
                                           "tabs, fewer decisions, and one clear goal.");
const QString kStayWithTask = QStringLiteral("The next good move is to stay with your current task and "
                                             "give it one uninterrupted block.");

Json inferred(const Json &facts)
{
    return Json { { "inferred", facts } };
}

} // namespace

class TestTopicAnswers : public QObject {
    Q_OBJECT

private slots:
    void answer_reads_the_snapshot_data();
    void answer_reads_the_snapshot();
    void pattern_answer_speaks_from_memory_data();
    void pattern_answer_speaks_from_memory();
    void malformed_memory_or_profile_ends_the_answer_data();
    void malformed_memory_or_profile_ends_the_answer();

private:
    WellbeingAnalyzer analyzer_;
};

void TestTopicAnswers::answer_reads_the_snapshot_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<WellbeingSnapshot>("snapshot");
    QTest::addColumn<QString>("query");
    QTest::addColumn<QVariantMap>("context");
    QTest::addColumn<QString>("expected");

    const QVariantMap none;

    // Screen time: five sentences, each after one blank; an empty one leaves its
    // blanks.
    QTest::newRow("screen time: full day")
        << "screen_time"
        << make_snapshot()
               .seconds(15000)
               .ratio(0.3)
               .delta(22.5)
               .trend("up", 25.5)
               .top({ { QStringLiteral("YouTube"), 4000 }, { QStringLiteral("Firefox"), 3000 } })
        << "" << none
        << "Your screen time today is 4h 10m. That's 22% up compared with "
           "yesterday. Today is looking heavier than "
           "your recent average by about 26%. Your most used app is YouTube at "
           "about 1h 6m. My next-step suggestion "
           "is to step away from YouTube for 10 minutes, then come back to one "
           "task only.";
    QTest::newRow("screen time: new user keeps two blanks")
        << "screen_time" << make_snapshot().seconds(1500).ratio(0.5) << "" << none
        << "Your screen time today is 25m. I don't have enough history yet to "
           "compare it with yesterday.  I don't "
           "have top-app data yet. "
            + kFocusBlock;

    // Recent activity: the first three apps, the share rounded half to even.
    QTest::newRow("recent: three of four apps")
        << "recent_activity"
        << make_snapshot().recent(2700, 0.375,
               { { QStringLiteral("Kate"), 1500 }, { QStringLiteral("Firefox"), 900 }, { QStringLiteral("Slack"), 240 },
                   { QStringLiteral("Zoom"), 60 } })
        << "" << none
        << "In the last hour you've been active for about 45m. The main apps "
           "were Kate (25m), Firefox (15m), Slack "
           "(4m), and about 38% of that time looked productive.";
    QTest::newRow("recent: half to even")
        << "recent_activity" << make_snapshot().recent(900, 0.125, { { QStringLiteral("A"), 720 } }) << "" << none
        << "In the last hour you've been active for about 15m. The main apps "
           "were "
           "A (12m), and about 12% of that time looked productive.";
    QTest::newRow("recent: time but no apps")
        << "recent_activity" << make_snapshot().recent(1800, 0.5, {}) << "" << none
        << "I don't have much recent activity data yet for the last hour.";

    // Comparison: bounds on the unrounded delta, the takeaway lower-cased as a
    // whole.
    const auto day = [] { return make_snapshot().text(QStringLiteral("1h 40m")).hours(1.7).ratio(0.7); };
    QTest::newRow("comparison: no history") << "comparison" << day() << "" << none
                                            << "I need a little more history before I can compare today with "
                                               "yesterday.";
    QTest::newRow("comparison: 4.99") << "comparison" << day().delta(4.99) << "" << none
                                      << "Today looks very close to yesterday so far. You're at 1h 40m today "
                                         "with "
                                         "about 70% productive time.";
    QTest::newRow("comparison: -4.99") << "comparison" << day().delta(-4.99) << "" << none
                                       << "Today looks very close to yesterday so far. You're at 1h 40m today "
                                          "with "
                                          "about 70% productive time.";
    QTest::newRow("comparison: heavier") << "comparison" << day().delta(62.5) << "" << none
                                         << "Today is running heavier than yesterday by about 62%. You're at 1h "
                                            "40m "
                                            "so far, and your balance looks fairly healthy so far.";
    QTest::newRow("comparison: 5.0 is heavier") << "comparison" << day().delta(5.0) << "" << none
                                                << "Today is running heavier than yesterday by about 5%. You're at "
                                                   "1h 40m so far, and your balance looks fairly healthy so far.";
    QTest::newRow("comparison: lighter") << "comparison" << day().delta(-37.6) << "" << none
                                         << "Today is lighter than yesterday by about 38%. You're at 1h 40m so "
                                            "far, "
                                            "which suggests a gentler pace than yesterday.";
    QTest::newRow("comparison: whole takeaway lower-cased")
        << "comparison" << make_snapshot().text(QStringLiteral("8h 3m")).hours(8.1).ratio(0.7).delta(30.0) << "" << none
        << "Today is running heavier than yesterday by about 30%. You're at 8h "
           "3m so far, and that's a heavy screen "
           "day, so i'd strongly recommend a deliberate break routine tonight.";

    // Pattern answers from the snapshot (the memory branch has its own table).
    QTest::newRow("pattern: switching") << "pattern" << make_snapshot().transition("Kate", "Firefox", 9)
                                        << "do i usually switch apps" << none
                                        << "One pattern I notice is that you often move from Kate to Firefox. "
                                           "I've "
                                           "seen that transition about 9 times recently.";
    QTest::newRow("pattern: no switch") << "pattern" << make_snapshot() << "what do i open after using slack" << none
                                        << "I don't have a strong app-switch pattern yet.";
    QTest::newRow("pattern: day parts") << "pattern" << make_snapshot().dayparts({ 600, 0.2 }, { 600, 0.8 }, { 0, 0.0 })
                                        << "any habit i have" << none
                                        << "Your stronger time tends to be the afternoon, while the morning "
                                           "looks a "
                                           "bit looser. That suggests your best focused work probably belongs in "
                                           "your stronger window.";
    QTest::newRow("pattern: one day part")
        << "pattern" << make_snapshot().dayparts({ 0, 0.0 }, { 600, 0.8 }, { 0, 0.0 }) << "what is my pattern" << none
        << "I'm still gathering enough history to describe a reliable pattern.";

    // Productivity: best hour zero-padded; an empty sessions sentence leaves two
    // blanks.
    QTest::newRow("productivity: full") << "productivity" << make_snapshot().ratio(0.72).best_hour(14).sessions(2, 3)
                                        << "" << none
                                        << "About 72% of today's active time looks productive. Your strongest "
                                           "hour "
                                           "so far looks like 14:00. You've completed 2 of 3 focus sessions so "
                                           "far. "
                                           "That's a strong productivity signal.";
    QTest::newRow("productivity: bare") << "productivity"
                                        << make_snapshot().ratio(0.3).top({ { QStringLiteral("TikTok"), 900 } }) << ""
                                        << none
                                        << "About 30% of today's active time looks productive.  TikTok appears "
                                           "to be pulling some attention away "
                                           "from deeper work.";
    QTest::newRow("productivity: hour padded")
        << "productivity" << make_snapshot().ratio(0.72).best_hour(7).sessions(1, 2) << "" << none
        << "About 72% of today's active time looks productive. Your strongest "
           "hour so far looks like 07:00. You've "
           "completed 1 of 2 focus sessions so far. That's a strong productivity "
           "signal.";
    QTest::newRow("productivity: hour zero is an hour")
        << "productivity" << make_snapshot().ratio(0.72).best_hour(0) << "" << none
        << "About 72% of today's active time looks productive. Your strongest "
           "hour so far looks like 00:00.  That's "
           "a strong productivity signal.";

    // Break: 6 hours first, then drift (below 0.4 from 3 hours on), then
    // idleness.
    QTest::newRow("break: six hours wins") << "break" << make_snapshot().seconds(21600).idle().ratio(0.1) << "" << none
                                           << "Yes, a break would be a good idea. You're at 6h 0m today, which is "
                                              "enough to justify a short walk, stretch, or a few screen-free "
                                              "minutes.";
    QTest::newRow("break: drift") << "break" << make_snapshot().seconds(10800).ratio(0.25) << "" << none
                                  << "A short reset could help. Your productive share is only 25% so far, "
                                     "which "
                                     "suggests some drift.";
    QTest::newRow("break: 0.4 is not drift") << "break" << make_snapshot().seconds(18000).ratio(0.4) << "" << none
                                             << "You don't look overextended yet: 5h 0m of total screen time today. A "
                                                "preventive 5-minute break would "
                                                "still help keep your focus steady.";
    QTest::newRow("break: 2.9 hours is not drift")
        << "break" << make_snapshot().hours(2.9).text(QStringLiteral("2h 54m")).ratio(0.1) << "" << none
        << "You don't look overextended yet: 2h 54m of total screen time today. "
           "A preventive 5-minute break would "
           "still help keep your focus steady.";
    QTest::newRow("break: idle") << "break" << make_snapshot().seconds(3600).idle() << "" << none
                                 << "You already look between tasks, so this is a good moment to make the "
                                    "pause real "
                                    "and let your eyes rest.";

    // Apps: opening, the first three apps, takeaway; the text is not trimmed.
    QTest::newRow("apps: three of four") << "apps"
                                         << make_snapshot()
                                                .app("Spotify", "Entertainment")
                                                .top({ { QStringLiteral("Spotify"), 7260 },
                                                    { QStringLiteral("Discord"), 1800 },
                                                    { QStringLiteral("Kate"), 600 }, { QStringLiteral("Zoom"), 300 } })
                                         << "" << none
                                         << "You're in Spotify right now, so this moment feels more like recharge "
                                            "than deep work. Your top apps today are Spotify (2h 1m), Discord "
                                            "(30m), "
                                            "Kate (10m). Discord looks like the main distraction at 30m.";
    QTest::newRow("apps: no data") << "apps" << make_snapshot() << "" << none
                                   << "I don't have enough app usage data yet to "
                                      "say which apps are dominating your "
                                      "day.";

    // General: a wellbeing question, then a greeting's follow-up, then the
    // profile, then the overview.
    const auto mixed_day = [] { return make_snapshot().text(QStringLiteral("5h 12m")).hours(5.2).ratio(0.48); };
    QTest::newRow("general: wellbeing question")
        << "general" << mixed_day().top({ { QStringLiteral("Firefox"), 6300 } }) << "is my wellbeing ok" << none
        << "From where I'm sitting, your digital wellbeing looks mixed today. "
           "Screen time is 5h 12m, productive time "
           "is about 48%, and your most used app is firefox at about 1h 45m.";
    QTest::newRow("general: wellbeing without apps")
        << "general" << mixed_day() << "how am i holding up" << none
        << "From where I'm sitting, your digital wellbeing looks mixed today. "
           "Screen time is 5h 12m, productive time "
           "is about 48%, and i don't have top-app data yet.";
    QTest::newRow("general: after a greeting, even without deep analysis")
        << "general" << mixed_day() << "tell me something"
        << make_context({ { QStringLiteral("last_assistant_focus"), QStringLiteral("greeting") },
               { QStringLiteral("resource_profile"), make_profile(QStringLiteral("constrained"), false) } })
        << "I'm with you. We can keep this light. I can check in on your day, "
           "help you refocus, or handle something "
           "simple on the computer for you.";
    QTest::newRow("general: no deep analysis")
        << "general" << make_snapshot().app("Kate", "Development") << "tell me something"
        << make_context({ { QStringLiteral("last_assistant_focus"), QStringLiteral("companion") },
               { QStringLiteral("resource_profile"), make_profile(QStringLiteral("constrained"), false) } })
        << "You're already in a work-friendly context with Kate. " + kStayWithTask;
    QTest::newRow("general: profile without the flag gives the overview")
        << "general" << make_snapshot() << "tell me something"
        << make_context(
               { { QStringLiteral("resource_profile"), QVariantMap { { QStringLiteral("mode"), "normal" } } } })
        << "I'm looking at the shape of your day as it is right now. I don't "
           "have top-app data yet. "
            + kFocusBlock;
    QTest::newRow("general: the better window now")
        << "general" << make_snapshot().time_of_day(QStringLiteral("morning")) << "tell me something"
        << make_context({}, inferred({ { "preferred_daypart", "morning" } }))
        << "I'm looking at the shape of your day as it is right now. I don't "
           "have top-app data yet. "
            + kFocusBlock
            + " This morning tends to be one of your better windows, so it's a "
              "good moment to use it well.";
    QTest::newRow("general: the better window later")
        << "general" << make_snapshot().time_of_day(QStringLiteral("evening")) << "tell me something"
        << make_context({}, inferred({ { "preferred_daypart", "morning" } }))
        << "I'm looking at the shape of your day as it is right now. I don't "
           "have top-app data yet. "
            + kFocusBlock;

    // Coaching: idleness, then 7 hours, then a known work app, then a
    // distraction, then the next step.
    QTest::newRow("coaching: pause wins over nine hours")
        << "coaching" << make_snapshot().seconds(32400).idle() << "" << none
        << "Right now looks like a pause, which can actually be useful. I'd keep "
           "the restart tiny: pick one clear "
           "task, sit down with only that open, and give it ten calm minutes.";
    QTest::newRow("coaching: seven hours")
        << "coaching" << make_snapshot().hours(7.0).text(QStringLiteral("6h 58m")).app("Kate", "Development") << ""
        << none
        << "You've already put in 6h 58m today, so I'd avoid forcing a heroic "
           "push. A short break, water, and then "
           "one intentional block would be smarter than grinding.";
    QTest::newRow("coaching: work app")
        << "coaching" << make_snapshot().hours(6.9).app("Kate", "Development").distracting({ { "Discord", 600 } }) << ""
        << none
        << "You're already in Kate, which is a good place to build momentum. I'd "
           "keep that app in front, close one "
           "distraction, and work one concrete target before switching contexts.";
    QTest::newRow("coaching: distraction")
        << "coaching" << make_snapshot().hours(2.0).app("Discord", "Social").distracting({ { "Discord", 600 } }) << ""
        << none
        << "The cleanest next move is to protect your attention from Discord. "
           "Open only what you need, set a "
           "25-minute focus block, and give yourself permission to ignore the "
           "rest for a bit.";
    QTest::newRow("coaching: next step, unknown app in a work category")
        << "coaching" << make_snapshot().app("Unknown", "Development").time_of_day(QStringLiteral("morning"))
        << "what should i do"
        << make_context({ { QStringLiteral("last_assistant_focus"), QStringLiteral("greeting") } },
               inferred({ { "preferred_daypart", "morning" } }))
        << "If I were guiding your next step, I'd keep it simple this morning: " + kStayWithTask;

    // Overview: detail, app line and closing sentences; repeats are kept.
    QTest::newRow("overview: work app with trend and sessions")
        << "overview"
        << make_snapshot()
               .app("Kate", "Development")
               .trend("stable", 1.0)
               .sessions(1, 2)
               .top({ { QStringLiteral("Kate"), 4800 } })
               .hours(2.0)
               .ratio(0.6)
        << "" << none
        << "You're already in a work-friendly context with Kate. Today is "
           "tracking pretty close to your recent "
           "average. You've completed 1 of 2 focus sessions so far. You're in "
           "Kate right now. Your most used app is "
           "Kate at about 1h 20m. "
            + kStayWithTask;
    QTest::newRow("overview: the opening names the app once")
        << "overview"
        << make_snapshot().app("Firefox", "Other").top({ { QStringLiteral("Firefox"), 3000 } }).hours(1.2).ratio(0.3)
        << "" << none
        << "You're in Firefox right now. Your most "
           "used app is Firefox at about 50m. "
            + kFocusBlock;
    QTest::newRow("overview: idle") << "overview"
                                    << make_snapshot().idle().app("Kate", "Development").top({ { "Kate", 600 } }) << ""
                                    << none
                                    << "It looks like you're between tasks at the moment. You're currently "
                                       "idle. Your "
                                       "most used app is Kate at about 10m. "
            + kStayWithTask;
}

void TestTopicAnswers::answer_reads_the_snapshot()
{
    QFETCH(QString, answer);
    QFETCH(WellbeingSnapshot, snapshot);
    QFETCH(QString, query);
    QFETCH(QVariantMap, context);
    QFETCH(QString, expected);
    QCOMPARE(answers().at(answer)(analyzer_, snapshot, query, context), expected);
}

void TestTopicAnswers::pattern_answer_speaks_from_memory_data()
{
    QTest::addColumn<WellbeingSnapshot>("snapshot");
    QTest::addColumn<QString>("query");
    QTest::addColumn<QString>("expected");

    const Json apps = Json::array({ "Kate", "Firefox", "Slack", "Zoom" });
    const Json transition = { { "from_app", "Kate" }, { "to_app", "Firefox" }, { "count", 9 } };

    QTest::newRow("no memory") << make_snapshot() << "what have you learned"
                               << "I'm still early in learning your rhythm, but "
                                  "I'm paying attention and building "
                                  "that picture.";
    QTest::newRow("empty inferred") << make_snapshot().memory(inferred(Json::object())) << "what do you know about me"
                                    << "I'm still early in learning your rhythm, but I'm paying attention "
                                       "and "
                                       "building that picture.";
    QTest::newRow("day part") << make_snapshot().memory(inferred({ { "preferred_daypart", "evening" } }))
                              << "what have you learned"
                              << "What I'm starting to learn is that your stronger window seems to be "
                                 "the evening.";
    QTest::newRow("action and known apps")
        << make_snapshot().memory(inferred({ { "favorite_action", "open_website_alias" }, { "top_known_apps", apps } }))
        << "what have you learned"
        << "What I'm starting to learn is that you lean on open website alias "
           "quite a bit; the apps I most associate "
           "with your routine right now are Kate, Firefox, Slack.";
    QTest::newRow("four facts, three clauses") << make_snapshot().memory(inferred({ { "preferred_daypart", "morning" },
        { "favorite_action", "show_dashboard" }, { "common_transition", transition }, { "top_known_apps", apps } }))
                                               << "do you remember my habits"
                                               << "What I'm starting to learn is that your stronger window seems to be "
                                                  "the morning; you lean on show "
                                                  "dashboard quite a bit; you often move from Kate to Firefox.";
    QTest::newRow("transition without a target adds nothing")
        << make_snapshot().memory(inferred({ { "common_transition", { { "from_app", "Kate" }, { "to_app", "" } } },
               { "top_known_apps", Json::array({ "Kate" }) } }))
        << "what do you remember"
        << "What I'm starting to learn is that the apps I most associate with "
           "your routine right now are Kate.";
    QTest::newRow("memory phrase wins over switching")
        << make_snapshot().transition("A", "B", 14).memory(inferred({ { "preferred_daypart", "evening" } }))
        << "what do you remember about what i usually do"
        << "What I'm starting to learn is that your stronger window seems to be "
           "the evening.";
}

void TestTopicAnswers::pattern_answer_speaks_from_memory()
{
    QFETCH(WellbeingSnapshot, snapshot);
    QFETCH(QString, query);
    QFETCH(QString, expected);
    QCOMPARE(analyzer_._pattern_response(snapshot, query), expected);
}

void TestTopicAnswers::malformed_memory_or_profile_ends_the_answer_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<WellbeingSnapshot>("snapshot");
    QTest::addColumn<QString>("query");
    QTest::addColumn<QVariantMap>("context");

    QTest::newRow("favorite action not text")
        << "pattern" << make_snapshot().memory(inferred({ { "favorite_action", 3 } })) << "what have you learned"
        << QVariantMap();
    QTest::newRow("known apps not a list")
        << "pattern" << make_snapshot().memory(inferred({ { "top_known_apps", "Kate" } })) << "what have you learned"
        << QVariantMap();
    QTest::newRow("known apps not texts")
        << "pattern" << make_snapshot().memory(inferred({ { "top_known_apps", Json::array({ 1, 2 }) } }))
        << "what have you learned" << QVariantMap();
    QTest::newRow("inferred not an object") << "pattern" << make_snapshot().memory(inferred(Json::array({ "morning" })))
                                            << "what have you learned" << QVariantMap();
    QTest::newRow("memory not an object")
        << "general" << make_snapshot() << "tell me something"
        << QVariantMap { { QStringLiteral("assistant_memory"), QVariant::fromValue(Json::array({ 1 })) } };
    QTest::newRow("profile not a map") << "general" << make_snapshot() << "tell me something"
                                       << QVariantMap { { QStringLiteral("resource_profile"), QVariant() } };
}

void TestTopicAnswers::malformed_memory_or_profile_ends_the_answer()
{
    QFETCH(QString, answer);
    QFETCH(WellbeingSnapshot, snapshot);
    QFETCH(QString, query);
    QFETCH(QVariantMap, context);
    QVERIFY_THROWS_EXCEPTION(std::exception, answers().at(answer)(analyzer_, snapshot, query, context));
}

NORVELLIX_TEST_CLASS(TestTopicAnswers)
#include "test_topic_answers.moc"
