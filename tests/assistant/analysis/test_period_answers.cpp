#include "analysis_fixture.h"
#include "support/db_fixture.h"
#include "support/fortnight_seed.h"
#include "support/test_main.h"

#include "assistant/analysis/data_analyzer.h"
#include "assistant/memory/message_reads.h"

#include <QTest>

using namespace norvellix;
using namespace norvellix::test;

namespace {

const auto kNoContext = QVariantMap();

QVariantMap after(const char *focus)
{
    return { { QStringLiteral("last_assistant_focus"), QString::fromLatin1(focus) } };
}

QVariantMap focus_tab(bool open, qlonglong seconds_left = 0, bool paused = false, bool on_break = false)
{
    return { { QStringLiteral("focus_session"),
        QVariantMap { { QStringLiteral("open"), open }, { QStringLiteral("break"), on_break },
            { QStringLiteral("paused"), paused }, { QStringLiteral("seconds_left"), seconds_left } } } };
}

// A week of use on a real database, on Wednesday 2025-06-04 at 15:00 (UTC): VS Code in the
// mornings and at midday, Firefox in the afternoons, the two office programs yesterday morning,
// and Firefox running for ten minutes that are not stored yet.
struct SeededWeek {
    ScopedTimeZone zone { QStringLiteral("UTC0") };
    DbFixture fixture { true, QStringLiteral("2025-06-04 15:00:00") };
    DatabaseAssistantStore store { fixture.database() };
    FakeActivityMonitor monitor { fixture.clock(), std::make_shared<ShellLog>() };
    WellbeingAnalyzer analyzer { &store, &monitor, &fixture.clock() };

    SeededWeek()
    {
        const auto use = [this](const char *stamp, const char *app, std::int64_t seconds) {
            fixture.insert_usage(
                QString::fromLatin1(stamp) + QStringLiteral(".000000"), QString::fromLatin1(app), QString(), seconds);
        };
        use("2025-06-04 10:00:00", "code", 7200);
        use("2025-06-04 13:00:00", "firefox", 3600);
        use("2025-06-03 09:30:00", "excel", 1200);
        use("2025-06-03 10:00:00", "word", 600);
        use("2025-06-03 12:30:00", "code", 3600);
        use("2025-06-03 14:00:00", "firefox", 7200);
        use("2025-06-03 20:00:00", "chrome", 1800);
        use("2025-06-02 12:00:00", "code", 10800);
        use("2025-06-02 16:00:00", "firefox", 3600);
        use("2025-06-01 11:00:00", "firefox", 1800);
        use("2025-05-30 12:00:00", "slack", 3600);
        use("2025-05-30 21:00:00", "chrome", 3600);
        MonitorStatus status;
        status.status = QStringLiteral("running");
        status.current_app = QStringLiteral("Mozilla Firefox");
        status.current_session_seconds = 600;
        monitor.scripted_status = status;
    }
};

// The fortnight of the seed on a real database, read as the program reads it; no session runs.
struct SeededFortnight {
    ScopedTimeZone zone { QStringLiteral("UTC0") };
    DbFixture fixture { true, kFortnightNow };
    DatabaseAssistantStore store { fixture.database() };
    WellbeingAnalyzer analyzer { &store, nullptr, &fixture.clock() };

    SeededFortnight() { seed_fortnight(fixture); }
};

// A machine under critical load: the short answers.
QVariantMap under_load()
{
    return { { QStringLiteral("resource_profile"),
        QVariantMap { { QStringLiteral("mode"), QStringLiteral("critical") },
            { QStringLiteral("allow_deep_analysis"), false } } } };
}

void check_in_order(const QString &answer, const QStringList &required, const QStringList &forbidden)
{
    qsizetype from = 0;
    for (const QString &part : required) {
        const qsizetype at = answer.indexOf(part, from);
        QVERIFY2(at >= 0, qPrintable(QStringLiteral("missing \"%1\" in: %2").arg(part, answer)));
        from = at + part.size();
    }
    for (const QString &part : forbidden)
        QVERIFY2(!answer.contains(part), qPrintable(QStringLiteral("unrelated \"%1\" in: %2").arg(part, answer)));
}

} // namespace

class TestPeriodAnswers : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void the_question_asked_is_answered_data();
    void the_question_asked_is_answered();
    void best_time_of_day_needs_enough_history();
    void one_message_reads_a_period_once();
    void fortnight_questions_get_their_period_data();
    void fortnight_questions_get_their_period();
    void fortnight_short_forms_under_load_data();
    void fortnight_short_forms_under_load();
    void periods_a_message_names_data();
    void periods_a_message_names();
};

void TestPeriodAnswers::the_question_asked_is_answered_data()
{
    QTest::addColumn<QString>("message");
    QTest::addColumn<QVariantMap>("context");
    QTest::addColumn<QStringList>("required"); // in this order
    QTest::addColumn<QStringList>("forbidden");

    const QStringList none;
    const QString today_figures = QStringLiteral("today is");

    // Other days than today, from the same reads.
    QTest::newRow("screen time yesterday")
        << "How much screen time did I have yesterday?" << kNoContext
        << QStringList { "Your screen time yesterday was 4h 0m, with about 38% of it productive.",
               "Your top apps yesterday were Mozilla Firefox (2h 0m), VS Code (1h 0m) and Google Chrome (30m)." }
        << QStringList { today_figures };
    QTest::newRow("a greeting with the question")
        << "hey, how much screen time did I have yesterday?" << kNoContext
        << QStringList { "Your screen time yesterday was 4h 0m" } << QStringList { "Hey", today_figures };
    QTest::newRow("another day after an apps answer")
        << "and yesterday?" << after("apps")
        << QStringList { "Your most used app yesterday was Mozilla Firefox at 2h 0m, then VS Code (1h 0m) and Google "
                         "Chrome (30m)." }
        << none;
    QTest::newRow("another day after today's screen time")
        << "and yesterday?" << after("screen_time") << QStringList { "Your screen time yesterday was 4h 0m" } << none;
    QTest::newRow("how a day went") << "how did I do yesterday" << kNoContext
                                    << QStringList { "Your screen time yesterday was 4h 0m" } << none;
    QTest::newRow("this week, today's running session counted")
        << "what was my total screen time this week?" << kNoContext
        << QStringList { "Your screen time this week is 11h 10m, about 3h 43m a day, with about 58% of it productive.",
               "Your top apps this week are VS Code (6h 0m), Mozilla Firefox (4h 10m) and Google Chrome (30m)." }
        << QStringList { today_figures };
    QTest::newRow("last calendar week")
        << "how much screen time last week?" << kNoContext
        << QStringList { "Your screen time last week was 2h 30m, about 21m a day, with about 40% of it productive.",
               "Google Chrome (1h 0m), Slack (1h 0m) and Mozilla Firefox (30m)" }
        << none;
    QTest::newRow("most used app this week")
        << "which app did I use most this week?" << kNoContext
        << QStringList { "Your most used app this week is VS Code at 6h 0m, then Mozilla Firefox (4h 10m) and Google "
                         "Chrome (30m)." }
        << QStringList { "Your top apps today" };
    QTest::newRow("two days side by side")
        << "was I more productive yesterday than today?" << kNoContext
        << QStringList { "Your productive share was 38% yesterday (1h 30m of 4h 0m) against 63% today so far (2h 0m "
                         "of 3h 10m). So today was the more productive of the two." }
        << QStringList { "of today's active time" };
    QTest::newRow("screen time of two weeks")
        << "did I spend more screen time this week than last week" << kNoContext
        << QStringList { "This week so far you were on screen for 11h 10m, against 2h 30m last week. That's 8h 40m "
                         "more this week." }
        << none;

    // Applications by the word people use.
    QTest::newRow("an app's word, this week")
        << "how much time on firefox this week?" << kNoContext
        << QStringList { "You've spent 4h 10m in Mozilla Firefox this week.", "Your screen time this week is 11h 10m" }
        << QStringList { "today" };
    QTest::newRow("an app's word, yesterday") << "time in chrome yesterday" << kNoContext
                                              << QStringList { "You spent 30m in Google Chrome yesterday." } << none;
    QTest::newRow("an app's word, last 7 days")
        << "how much firefox did I use in the last 7 days" << kNoContext
        << QStringList { "You've spent 4h 40m in Mozilla Firefox over the last 7 days." } << none;
    QTest::newRow("a word shared by two names lists each")
        << "how much time in microsoft apps yesterday?" << kNoContext
        << QStringList { "You spent 20m in Microsoft Excel and 10m in Microsoft Word yesterday." } << none;
    QTest::newRow("the whole name, today with the running session")
        << "how long was I in mozilla firefox today" << kNoContext
        << QStringList { "You've spent 1h 10m in Mozilla Firefox today.", "Your screen time today is 3h 10m." } << none;

    // The time of day, from the daily rhythm.
    QTest::newRow("best time of day")
        << "what time of day am I most productive?" << kNoContext
        << QStringList { "Over the last 7 days your most productive time of day has been midday (12:00 to 15:00), "
                         "with about 42m of productive time a day." }
        << QStringList { "strongest hour", "of today's active time" };

    // A tip when a tip is asked for.
    QTest::newRow("a tip") << "give me a tip to focus better" << kNoContext
                           << QStringList { "If I were guiding your next step, I'd keep it simple this afternoon:" }
                           << QStringList { "of today's active time" };

    // The running focus session.
    QTest::newRow("focus session running")
        << "is my focus session still running?" << focus_tab(true, 900)
        << QStringList { "Yes, your focus session is still running, with 15m left." } << QStringList { "productive" };
    // Minutes left are rounded up, as the focus actions say them: 2:05 left is 3m.
    QTest::newRow("focus session paused") << "how long is left on my focus session?" << focus_tab(true, 125, true)
                                          << QStringList { "Your focus session is paused with 3m left." } << none;
    QTest::newRow("focus session at 44:45") << "is my focus session still running?" << focus_tab(true, 2685)
                                            << QStringList { "Yes, your focus session is still running, with 45m "
                                                             "left." }
                                            << none;
    QTest::newRow("focus session on a break") << "is the focus timer still going" << focus_tab(true, 30, false, true)
                                              << QStringList { "You're on a break in the focus tab, with less than a "
                                                               "minute left." }
                                              << none;
    QTest::newRow("no focus session") << "is my focus session still running?" << focus_tab(false)
                                      << QStringList { "No focus session is running right now." } << none;
    QTest::newRow("focus tab out of sight") << "is my focus session still running?" << kNoContext
                                            << QStringList { "I can't see the focus timer from here" } << none;
    QTest::newRow("a request is no question about the session")
        << "start a focus session" << focus_tab(true, 900) << QStringList { "of today's active time looks productive" }
        << QStringList { "still running" };

    // The Parts' own examples keep their answers.
    QTest::newRow("today's screen time") << "how long today" << kNoContext
                                         << QStringList { "Your screen time today is 3h 10m." } << none;
    QTest::newRow("today against yesterday") << "am i doing better than yesterday" << kNoContext
                                             << QStringList { "Today is lighter than yesterday by about 21%." } << none;
    QTest::newRow("a plain greeting") << "good afternoon" << kNoContext
                                      << QStringList { "Hey, I'm here with you this afternoon." } << none;
    QTest::newRow("hi inside a word greets nobody")
        << "what's in my archive" << kNoContext << QStringList {} << QStringList { "Hey, I'm here" };
}

void TestPeriodAnswers::the_question_asked_is_answered()
{
    QFETCH(QString, message);
    QFETCH(QVariantMap, context);
    QFETCH(QStringList, required);
    QFETCH(QStringList, forbidden);
    SeededWeek week;

    check_in_order(week.analyzer.analyze_query(message, context).response, required, forbidden);
}

void TestPeriodAnswers::best_time_of_day_needs_enough_history()
{
    ScopedTimeZone zone(QStringLiteral("UTC0"));
    DbFixture fixture(true, QStringLiteral("2025-06-04 15:00:00"));
    DatabaseAssistantStore store(fixture.database());
    const WellbeingAnalyzer analyzer(&store, nullptr, &fixture.clock());
    const QString question = QStringLiteral("when am I most productive?");
    const QString not_yet = QStringLiteral("I don't have enough productive time recorded yet");

    QVERIFY(analyzer.analyze_query(question).response.startsWith(not_yet));
    // Twenty-nine productive minutes are not enough; only productive time counts.
    fixture.insert_usage(QStringLiteral("2025-06-04 09:00:00.000000"), QStringLiteral("code"), QString(), 1740);
    fixture.insert_usage(QStringLiteral("2025-06-04 20:00:00.000000"), QStringLiteral("chrome"), QString(), 7200);
    QVERIFY(analyzer.analyze_query(question).response.startsWith(not_yet));
    fixture.insert_usage(QStringLiteral("2025-06-03 23:30:00.000000"), QStringLiteral("code"), QString(), 120);
    QCOMPARE(analyzer.analyze_query(question).response,
        QStringLiteral("Over the last 7 days your most productive time of day has been morning (09:00 to 12:00), with "
                       "about 4m of productive time a day. The daily rhythm in analytics shows the same."));
    fixture.insert_usage(QStringLiteral("2025-06-02 01:00:00.000000"), QStringLiteral("code"), QString(), 3600);
    QVERIFY2(analyzer.analyze_query(question).response.contains(QStringLiteral("late (22:00 to 05:00)")),
        qPrintable(analyzer.analyze_query(question).response));
}

// The application named, the period's answer after it and the composition all read the period
// through the message's reads: once.
void TestPeriodAnswers::one_message_reads_a_period_once()
{
    AnalysisRig rig;
    auto inner = std::make_shared<FakeAssistantStore>();
    inner->period_usage.insert(QStringLiteral("2025-06-02 2025-06-02"),
        PeriodUsage { 5400, 0, { { QStringLiteral("Google Chrome"), 3600 }, { QStringLiteral("Kate"), 1800 } } });
    MessageReads reads(inner);
    const WellbeingAnalyzer analyzer(&reads, nullptr, &rig.clock);
    {
        const MessageReads::Scope message(&reads);
        QCOMPARE(analyzer.analyze_query(QStringLiteral("time in chrome yesterday")).response,
            QStringLiteral("You spent 1h 0m in Google Chrome yesterday. Your most used app yesterday was Google Chrome "
                           "at 1h 0m, then Kate (30m)."));
    }
    QCOMPARE(inner->calls.filter(QStringLiteral("get_usage_between")),
        QStringList { QStringLiteral("get_usage_between 2025-06-02 2025-06-02 50") });
}

// Friday 2025-06-13 at 15:00, the fortnight of the seed: each question answered for its own period,
// each figure against the seed's table. Today's 24m never answers another period.
void TestPeriodAnswers::fortnight_questions_get_their_period_data()
{
    QTest::addColumn<QString>("message");
    QTest::addColumn<QVariantMap>("context");
    QTest::addColumn<QStringList>("required"); // in this order
    QTest::addColumn<QStringList>("forbidden");

    const QStringList today { QStringLiteral("24m"), QStringLiteral("today") };
    const QString readable = QStringLiteral("I can answer for today, yesterday, the day before yesterday, a weekday or "
                                            "a date, this week, last week, the last 7 or 30 days, this or last "
                                            "weekend, and this, last or a named month.");

    // Named days: Monday Jun 09 (VS Code 18000 s, Firefox 9000 s), Wednesday Jun 11, a date.
    QTest::newRow("a weekday")
        << "how much screen time did I have on Monday?" << kNoContext
        << QStringList { "Your screen time on Monday was 7h 30m, with about 67% of it productive.",
               "Your top apps on Monday were VS Code (5h 0m) and Mozilla Firefox (2h 30m)." }
        << today;
    QTest::newRow("last friday is a week ago")
        << "what was my screen time last friday" << kNoContext
        << QStringList { "Your screen time on Friday was 15m, with about 0% of it productive." } << today;
    QTest::newRow("the day before yesterday")
        << "how much screen time the day before yesterday?" << kNoContext
        << QStringList { "Your screen time the day before yesterday was 45m, with about 56% of it productive.",
               "Slack (25m) and Mozilla Firefox (20m)" }
        << today;
    QTest::newRow("the day before yesterday, after an answer")
        << "and the day before yesterday?" << after("screen_time")
        << QStringList { "Your screen time the day before yesterday was 45m" } << today;
    QTest::newRow("a date by name") << "how much screen time on june 9th?" << kNoContext
                                    << QStringList { "Your screen time on June 9 was 7h 30m" } << today;
    QTest::newRow("a date in digits") << "screen time on 2025-06-09" << kNoContext
                                      << QStringList { "Your screen time on June 9 was 7h 30m" } << today;
    QTest::newRow("a date with no usage")
        << "how much screen time on june 4" << kNoContext
        << QStringList { "I don't have any screen time recorded for June 4." } << today;
    QTest::newRow("since a weekday") << "how much screen time since monday" << kNoContext
                                     << QStringList { "Your screen time since Monday is 9h 53m, about 1h 58m a day, "
                                                      "with about 69% of it productive." }
                                     << QStringList { "24m" };

    // Calendar months: May holds May 20 and May 31.
    QTest::newRow("last month")
        << "what was my screen time last month?" << kNoContext
        << QStringList { "Your screen time last month was 2h 30m, about 4m a day, with about 40% of it productive.",
               "Your top apps last month were Mozilla Firefox (1h 30m) and VS Code (1h 0m)." }
        << today;
    QTest::newRow("this month")
        << "how much screen time this month" << kNoContext
        << QStringList { "Your screen time this month is 18h 53m, about 1h 27m a day, with about 56% of it productive.",
               "Your top apps this month are VS Code (9h 25m), Steam (4h 20m) and Mozilla Firefox (3h 58m)." }
        << QStringList { "24m" };
    QTest::newRow("a month by name") << "how much screen time in may" << kNoContext
                                     << QStringList { "Your screen time in May was 2h 30m" } << today;

    // Weekends: last weekend is Jun 07 and 08; this one has not begun on a Friday.
    QTest::newRow("an application last weekend")
        << "how many hours did I game on steam last weekend?" << kNoContext
        << QStringList { "You spent 2h 50m in Steam last weekend.",
               "Your screen time last weekend was 3h 0m, about 1h 30m a day, with about 0% of it productive." }
        << today;
    QTest::newRow("this weekend has not begun")
        << "how much time did i spend in steam this weekend?" << kNoContext
        << QStringList { "This weekend hasn't come yet, so there is nothing recorded for it.", readable }
        << QStringList { "24m", "Steam" };

    // An application with no time in the period gets "none".
    QTest::newRow("no time in an application")
        << "how much time did I spend on youtube this week?" << kNoContext
        << QStringList { "None: I don't see any time in YouTube this week.",
               "Your most used app this week is VS Code at 6h 25m, then Mozilla Firefox (3h 3m) and Slack (25m)." }
        << QStringList { "24m" };
    QTest::newRow("one with time, one without")
        << "time in steam and youtube last weekend" << kNoContext
        << QStringList { "You spent 2h 50m in Steam last weekend, and none in YouTube." } << today;

    // Periods the reads cannot give are said plainly.
    QTest::newRow("a year") << "how much screen time last year?" << kNoContext
                            << QStringList { "I can't give figures for \"last year\".", readable }
                            << QStringList { "24m" };
    QTest::newRow("part of a day") << "how productive was i this morning" << kNoContext
                                   << QStringList { "I can't give figures for \"this morning\"." }
                                   << QStringList { "24m" };
    QTest::newRow("weeks ago") << "which apps did i use two weeks ago" << kNoContext
                               << QStringList { "I can't give figures for \"two weeks ago\"." }
                               << QStringList { "24m" };
    QTest::newRow("tomorrow") << "how much screen time tomorrow" << kNoContext
                              << QStringList { "Tomorrow hasn't come yet" } << QStringList { "24m" };

    // Today's own answers stay today's.
    QTest::newRow("today") << "how long today" << kNoContext << QStringList { "Your screen time today is 24m." }
                           << QStringList {};
}

void TestPeriodAnswers::fortnight_questions_get_their_period()
{
    QFETCH(QString, message);
    QFETCH(QVariantMap, context);
    QFETCH(QStringList, required);
    QFETCH(QStringList, forbidden);
    SeededFortnight fortnight;

    check_in_order(fortnight.analyzer.analyze_query(message, context).response, required, forbidden);
}

// Under critical load each answer is one sentence, for the question and the period asked.
void TestPeriodAnswers::fortnight_short_forms_under_load_data()
{
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("answer");
    QTest::newRow("screen time yesterday") << "how much screen time yesterday?"
                                           << "Your screen time yesterday was 14m, with about 57% of it productive.";
    QTest::newRow("an application this week") << "time in firefox this week"
                                              << "You've spent 3h 3m in Mozilla Firefox this week.";
    QTest::newRow("a weekday") << "how much screen time did I have on Monday?"
                               << "Your screen time on Monday was 7h 30m, with about 67% of it productive.";
    QTest::newRow("most used app last week") << "which app did i use most last week"
                                             << "Your most used app last week was VS Code at 3h 0m, then Steam (2h "
                                                "50m) and Mozilla Firefox (55m).";
    QTest::newRow("a year") << "how much screen time last year?"
                            << "I can't give figures for \"last year\".";
    QTest::newRow("today") << "how much screen time today?"
                           << "You're at 24m today.";
    QTest::newRow("hi") << "hi"
                        << "Hey, I'm here with you this afternoon.";
    QTest::newRow("thanks") << "thanks!"
                            << "You're welcome.";
    QTest::newRow("focus session left") << "is my focus session still running?"
                                        << "I can't see the focus timer from "
                                           "here right now.";
}

void TestPeriodAnswers::fortnight_short_forms_under_load()
{
    QFETCH(QString, message);
    QFETCH(QString, answer);
    SeededFortnight fortnight;
    QCOMPARE(fortnight.analyzer.analyze_query(message, under_load()).response, answer);
}

// The days each phrase names on Friday 2025-06-13; "" for a phrase the reads cannot give.
void TestPeriodAnswers::periods_a_message_names_data()
{
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("days"); // "first last words", periods joined by "; "
    QTest::newRow("monday") << "on monday"
                            << "2025-06-09 2025-06-09 on Monday";
    QTest::newRow("friday is today") << "on friday"
                                     << "2025-06-13 2025-06-13 today";
    QTest::newRow("last friday") << "last friday"
                                 << "2025-06-06 2025-06-06 on Friday";
    QTest::newRow("day before yesterday") << "the day before yesterday"
                                          << "2025-06-11 2025-06-11 the day before yesterday";
    QTest::newRow("three days ago") << "3 days ago"
                                    << "2025-06-10 2025-06-10 3 days ago";
    QTest::newRow("a date later this year is last year's") << "on december 25"
                                                           << "2024-12-25 2024-12-25 on December 25, 2024";
    QTest::newRow("a date without a year is the latest that has been") << "the 14th of june"
                                                                       << "2024-06-14 2024-06-14 on June 14, 2024";
    QTest::newRow("last weekend") << "last weekend"
                                  << "2025-06-07 2025-06-08 last weekend";
    QTest::newRow("the weekend on a weekday is the last one") << "over the weekend"
                                                              << "2025-06-07 2025-06-08 last weekend";
    QTest::newRow("this weekend is still to come") << "this weekend"
                                                   << "";
    QTest::newRow("last month") << "last month"
                                << "2025-05-01 2025-05-31 last month";
    QTest::newRow("this month") << "this month"
                                << "2025-06-01 2025-06-13 this month";
    QTest::newRow("in march") << "in march"
                              << "2025-03-01 2025-03-31 in March";
    QTest::newRow("in december") << "in december"
                                 << "2024-12-01 2024-12-31 in December 2024";
    QTest::newRow("last 30 days") << "the last 30 days"
                                  << "2025-05-15 2025-06-13 over the last 30 days";
    QTest::newRow("past two weeks") << "past two weeks"
                                    << "2025-05-31 2025-06-13 over the last 14 days";
    QTest::newRow("two periods in order") << "yesterday against last week"
                                          << "2025-06-12 2025-06-12 yesterday; 2025-06-02 2025-06-08 last week";
    QTest::newRow("last year") << "last year"
                               << "";
    QTest::newRow("tomorrow") << "tomorrow"
                              << "";
    QTest::newRow("a plain word") << "may i ask something"
                                  << "";
}

void TestPeriodAnswers::periods_a_message_names()
{
    QFETCH(QString, message);
    QFETCH(QString, days);
    SeededFortnight fortnight;
    QStringList found;
    for (const WellbeingAnalyzer::Period &period : fortnight.analyzer._question_periods(message))
        found << period.first.toString(Qt::ISODate) + QLatin1Char(' ') + period.last.toString(Qt::ISODate)
                + QLatin1Char(' ') + period.words;
    QCOMPARE(found.join(QStringLiteral("; ")), days);
}

NORVELLIX_TEST_CLASS(TestPeriodAnswers)
#include "test_period_answers.moc"
