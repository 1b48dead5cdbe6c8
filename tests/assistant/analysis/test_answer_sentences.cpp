#include "support/make_snapshot.h"
#include "support/test_main.h"

#include "assistant/analysis/data_analyzer.h"

#include <QTest>

#include <map>

using namespace norvellix;
using namespace norvellix::test;

namespace {

using Builder = QString (WellbeingAnalyzer::*)(const WellbeingSnapshot &) const;

const std::map<QString, Builder> &builders()
{
    static const std::map<QString, Builder> table = {
        { QStringLiteral("opening"), &WellbeingAnalyzer::_situational_opening },
        { QStringLiteral("next_step"), &WellbeingAnalyzer::_next_step },
        { QStringLiteral("wellbeing"), &WellbeingAnalyzer::_wellbeing_takeaway },
        { QStringLiteral("productivity"), &WellbeingAnalyzer::_productivity_takeaway },
        { QStringLiteral("apps"), &WellbeingAnalyzer::_apps_takeaway },
        { QStringLiteral("delta"), &WellbeingAnalyzer::_delta_sentence },
        { QStringLiteral("trend"), &WellbeingAnalyzer::_trend_sentence },
        { QStringLiteral("sessions"), &WellbeingAnalyzer::_focus_sessions_sentence },
        { QStringLiteral("top_apps"), &WellbeingAnalyzer::_top_apps_sentence },
    };
    return table;
}

const QString kBetweenTasks = QStringLiteral("It looks like you're between tasks at the moment.");
const QString kShapeOfDay = QStringLiteral("I'm looking at the shape of your day as it is right now.");
const QString kHonestTake = QStringLiteral("My honest take: protect your energy now with a real break "
                                           "and keep the rest of the day lighter.");
const QString kStayWithTask = QStringLiteral("The next good move is to stay with your current task and "
                                             "give it one uninterrupted block.");
const QString kDecentRhythm = QStringLiteral("You're in a decent rhythm, so I'd keep the momentum and "
                                             "avoid unnecessary switching.");
const QString kFocusBlock = QStringLiteral("The next good move is one short focus block with fewer "
                                           "tabs, fewer decisions, and one clear goal.");
const QString kHeavyDay = QStringLiteral("That's a heavy screen day, so I'd strongly recommend a "
                                         "deliberate break routine tonight.");
const QString kScattered = QStringLiteral("Your time looks a bit scattered, so a focused block with "
                                          "fewer distractions would help.");
const QString kNotBadSpot = QStringLiteral("You're not in a bad spot, but a little more intentional "
                                           "focus would improve the day.");
const QString kHealthy = QStringLiteral("Your balance looks fairly healthy so far.");

} // namespace

class TestAnswerSentences : public QObject {
    Q_OBJECT

private slots:
    void duration_text_is_hours_and_minutes_rounded_down_data();
    void duration_text_is_hours_and_minutes_rounded_down();
    void hour_falls_in_its_part_of_the_day_data();
    void hour_falls_in_its_part_of_the_day();
    void builder_returns_the_first_rule_that_holds_data();
    void builder_returns_the_first_rule_that_holds();
    void day_parts_rank_by_ratio_among_parts_with_time_data();
    void day_parts_rank_by_ratio_among_parts_with_time();

private:
    WellbeingAnalyzer analyzer_;
};

void TestAnswerSentences::duration_text_is_hours_and_minutes_rounded_down_data()
{
    QTest::addColumn<qint64>("seconds");
    QTest::addColumn<QString>("expected");
    QTest::newRow("nothing") << qint64(0) << "0m";
    QTest::newRow("under a minute") << qint64(45) << "0m";
    QTest::newRow("seconds dropped") << qint64(61) << "1m";
    QTest::newRow("last minute of the hour") << qint64(3540) << "59m";
    QTest::newRow("whole hour") << qint64(3600) << "1h 0m";
    QTest::newRow("never rounded up") << qint64(7199) << "1h 59m";
    QTest::newRow("a full day") << qint64(86400) << "24h 0m";
    QTest::newRow("no day unit") << qint64(93780) << "26h 3m";
}

void TestAnswerSentences::duration_text_is_hours_and_minutes_rounded_down()
{
    QFETCH(qint64, seconds);
    QFETCH(QString, expected);
    QCOMPARE(WellbeingAnalyzer::_format_duration(seconds), expected);
}

void TestAnswerSentences::hour_falls_in_its_part_of_the_day_data()
{
    QTest::addColumn<int>("hour");
    QTest::addColumn<QString>("expected");
    QTest::newRow("midnight") << 0 << "morning";
    QTest::newRow("11") << 11 << "morning";
    QTest::newRow("noon") << 12 << "afternoon";
    QTest::newRow("16") << 16 << "afternoon";
    QTest::newRow("17") << 17 << "evening";
    QTest::newRow("23") << 23 << "evening";
}

void TestAnswerSentences::hour_falls_in_its_part_of_the_day()
{
    QFETCH(int, hour);
    QFETCH(QString, expected);
    QCOMPARE(WellbeingAnalyzer::_time_of_day(hour), expected);
}

void TestAnswerSentences::builder_returns_the_first_rule_that_holds_data()
{
    QTest::addColumn<QString>("builder");
    QTest::addColumn<WellbeingSnapshot>("snapshot");
    QTest::addColumn<QString>("expected");

    const std::vector<AppSeconds> x { { QStringLiteral("X"), 900 } };
    const std::vector<AppSeconds> tiktok { { QStringLiteral("TikTok"), 600 } };

    // Situational opening: idleness first, then the known app's category.
    QTest::newRow("opening: idle wins over a work app")
        << "opening" << make_snapshot().idle().app("Kate", "Development") << kBetweenTasks;
    QTest::newRow("opening: work app") << "opening" << make_snapshot().app("Kate", "Development")
                                       << "You're already in a work-friendly context with Kate.";
    QTest::newRow("opening: entertainment") << "opening" << make_snapshot().app("Steam", "Entertainment")
                                            << "You're in Steam right now, so this moment feels more like recharge "
                                               "than deep work.";
    QTest::newRow("opening: social") << "opening" << make_snapshot().app("Discord", "Social")
                                     << "You're in Discord right now, which can make focus easier to lose.";
    QTest::newRow("opening: other category")
        << "opening" << make_snapshot().app("Files", "Other") << "You're in Files right now.";
    QTest::newRow("opening: Unknown app") << "opening" << make_snapshot().app("Unknown", "Social") << kShapeOfDay;
    QTest::newRow("opening: empty app") << "opening" << make_snapshot().app("", "Productive") << kShapeOfDay;

    // Next step: the rounded hours decide, then drift towards a distraction, then
    // context.
    QTest::newRow("next: 8.0 hours wins")
        << "next_step" << make_snapshot().hours(8.0).ratio(0.1).distracting(x) << kHonestTake;
    QTest::newRow("next: 28650 s rounds to 8.0 hours")
        << "next_step" << make_snapshot().seconds(28650).ratio(0.9) << kHonestTake;
    QTest::newRow("next: drift towards a distraction")
        << "next_step" << make_snapshot().hours(2.0).ratio(0.2).distracting(x)
        << "My next-step suggestion is to step away from X for 10 minutes, then "
           "come back to one task only.";
    QTest::newRow("next: drift without distraction moves on to the category")
        << "next_step" << make_snapshot().ratio(0.2).app("Kate", "Development") << kStayWithTask;
    QTest::newRow("next: 0.35 is not drift")
        << "next_step" << make_snapshot().ratio(0.35).distracting(x) << kFocusBlock;
    QTest::newRow("next: category before rhythm")
        << "next_step" << make_snapshot().ratio(0.9).app("Kate", "Development") << kStayWithTask;
    QTest::newRow("next: category alone, app unknown")
        << "next_step" << make_snapshot().app("Unknown", "Productive") << kStayWithTask;
    QTest::newRow("next: rhythm at 0.65") << "next_step" << make_snapshot().ratio(0.65) << kDecentRhythm;
    QTest::newRow("next: 0.64 is below the rhythm") << "next_step" << make_snapshot().ratio(0.64) << kFocusBlock;

    // Wellbeing takeaway.
    QTest::newRow("wellbeing: heavy day") << "wellbeing" << make_snapshot().hours(8.0).ratio(0.9) << kHeavyDay;
    QTest::newRow("wellbeing: 7.9 hours is not heavy")
        << "wellbeing" << make_snapshot().hours(7.9).ratio(0.9) << kHealthy;
    QTest::newRow("wellbeing: scattered at 4.0 hours")
        << "wellbeing" << make_snapshot().hours(4.0).ratio(0.39) << kScattered;
    QTest::newRow("wellbeing: 0.4 is not scattered")
        << "wellbeing" << make_snapshot().hours(5.0).ratio(0.4) << kNotBadSpot;
    QTest::newRow("wellbeing: 3.9 hours is not scattered")
        << "wellbeing" << make_snapshot().hours(3.9).ratio(0.3) << kNotBadSpot;
    QTest::newRow("wellbeing: healthy") << "wellbeing" << make_snapshot().hours(3.0).ratio(0.65) << kHealthy;

    // Productivity takeaway.
    QTest::newRow("productivity: strong")
        << "productivity" << make_snapshot().ratio(0.72).distracting(tiktok) << "That's a strong productivity signal.";
    QTest::newRow("productivity: 0.5 beats a distraction")
        << "productivity" << make_snapshot().ratio(0.5).distracting(tiktok)
        << "That's a decent baseline, though there is room to tighten your "
           "focus.";
    QTest::newRow("productivity: distraction named")
        << "productivity" << make_snapshot().ratio(0.3).distracting(tiktok)
        << "TikTok appears to be pulling some attention away from deeper work.";
    QTest::newRow("productivity: restorative")
        << "productivity" << make_snapshot().ratio(0.2).app("Steam", "Entertainment")
        << "Your current app context looks more restorative than productive.";
    QTest::newRow("productivity: switching") << "productivity" << make_snapshot().ratio(0.2).app("Kate", "Development")
                                             << "Your current pattern suggests more context switching than deep "
                                                "focus.";

    // Apps takeaway.
    QTest::newRow("apps: main distraction")
        << "apps" << make_snapshot().distracting({ { QStringLiteral("Discord"), 1800 } }).app("Kate", "Development")
        << "Discord looks like the main distraction at 30m.";
    QTest::newRow("apps: work context") << "apps" << make_snapshot().app("Unknown", "Development")
                                        << "Your current app context looks better aligned with work than with "
                                           "drift.";
    QTest::newRow("apps: calm mix") << "apps" << make_snapshot().app("Files", "Other")
                                    << "The app mix doesn't look especially distraction-heavy right now.";

    // Delta against yesterday: the sign goes into the direction word, halves to
    // even.
    QTest::newRow("delta: no history") << "delta" << make_snapshot()
                                       << "I don't have enough history yet to compare it with yesterday.";
    QTest::newRow("delta: 4.9") << "delta" << make_snapshot().delta(4.9) << "That's roughly in line with yesterday.";
    QTest::newRow("delta: -4.9") << "delta" << make_snapshot().delta(-4.9) << "That's roughly in line with yesterday.";
    QTest::newRow("delta: 5.0 is not in line")
        << "delta" << make_snapshot().delta(5.0) << "That's 5% up compared with yesterday.";
    QTest::newRow("delta: -7.5 to even") << "delta" << make_snapshot().delta(-7.5)
                                         << "That's 8% down compared with yesterday.";
    QTest::newRow("delta: 6.5 to even") << "delta" << make_snapshot().delta(6.5)
                                        << "That's 6% up compared with yesterday.";
    QTest::newRow("delta: -12.5 to even")
        << "delta" << make_snapshot().delta(-12.5) << "That's 12% down compared with yesterday.";

    // Trend against the recent average.
    QTest::newRow("trend: no average") << "trend" << make_snapshot().trend("up", 40.0, 0) << "";
    QTest::newRow("trend: stable") << "trend" << make_snapshot().trend("stable", 2.0)
                                   << "Today is tracking pretty close to your recent average.";
    QTest::newRow("trend: down") << "trend" << make_snapshot().trend("down", -17.5)
                                 << "Today is looking lighter than your recent average by about 18%.";
    QTest::newRow("trend: any other word is lighter")
        << "trend" << make_snapshot().trend("flat", 18.5)
        << "Today is looking lighter than your recent average by about 18%.";
    QTest::newRow("trend: up") << "trend" << make_snapshot().trend("up", 25.5)
                               << "Today is looking heavier than your recent average by about 26%.";

    // Focus sessions and top apps.
    QTest::newRow("sessions: none") << "sessions" << make_snapshot() << "";
    QTest::newRow("sessions: plural kept for one")
        << "sessions" << make_snapshot().sessions(1, 1) << "You've completed 1 of 1 focus sessions so far.";
    QTest::newRow("sessions: none completed")
        << "sessions" << make_snapshot().sessions(0, 1) << "You've completed 0 of 1 focus sessions so far.";
    QTest::newRow("top apps: none") << "top_apps" << make_snapshot() << "I don't have top-app data yet.";
    QTest::newRow("top apps: first entry")
        << "top_apps" << make_snapshot().top({ { QStringLiteral("Kate"), 4800 }, { QStringLiteral("Firefox"), 9000 } })
        << "Your most used app is Kate at about 1h 20m.";
}

void TestAnswerSentences::builder_returns_the_first_rule_that_holds()
{
    QFETCH(QString, builder);
    QFETCH(WellbeingSnapshot, snapshot);
    QFETCH(QString, expected);
    QCOMPARE((analyzer_.*builders().at(builder))(snapshot), expected);
}

void TestAnswerSentences::day_parts_rank_by_ratio_among_parts_with_time_data()
{
    QTest::addColumn<WellbeingSnapshot>("snapshot");
    QTest::addColumn<QString>("strongest");
    QTest::addColumn<QString>("weakest");

    QTest::newRow("a part without time is no candidate")
        << make_snapshot().dayparts({ 600, 0.2 }, { 600, 0.8 }, { 0, 0.0 }) << "afternoon"
        << "morning";
    QTest::newRow("ties go to the earlier part")
        << make_snapshot().dayparts({ 600, 0.4 }, { 600, 0.4 }, { 600, 0.1 }) << "morning"
        << "evening";
    QTest::newRow("lowest tie goes to the earlier part")
        << make_snapshot().dayparts({ 600, 0.9 }, { 600, 0.1 }, { 600, 0.1 }) << "morning"
        << "afternoon";
    QTest::newRow("one part with time") << make_snapshot().dayparts({ 0, 0.9 }, { 600, 0.5 }, { 0, 0.1 }) << "afternoon"
                                        << "afternoon";
    QTest::newRow("no part with time") << make_snapshot().dayparts({ 0, 0.9 }, { 0, 0.5 }, { 0, 0.1 }) << ""
                                       << "";
    QTest::newRow("no record") << make_snapshot() << ""
                               << "";
    QTest::newRow("time without a ratio ranks as 0.0")
        << make_snapshot().dayparts({ 600, 0.3 }, { 600, {} }, { 0, 0.0 }) << "morning"
        << "afternoon";
}

void TestAnswerSentences::day_parts_rank_by_ratio_among_parts_with_time()
{
    QFETCH(WellbeingSnapshot, snapshot);
    QFETCH(QString, strongest);
    QFETCH(QString, weakest);
    QCOMPARE(analyzer_._strongest_daypart(snapshot.daypart_productivity), strongest);
    QCOMPARE(analyzer_._weakest_daypart(snapshot.daypart_productivity), weakest);
}

NORVELLIX_TEST_CLASS(TestAnswerSentences)
#include "test_answer_sentences.moc"
