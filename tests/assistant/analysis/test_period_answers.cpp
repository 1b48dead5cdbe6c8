#include "analysis_fixture.h"
#include "support/db_fixture.h"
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

} // namespace

class TestPeriodAnswers : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void the_question_asked_is_answered_data();
    void the_question_asked_is_answered();
    void best_time_of_day_needs_enough_history();
    void one_message_reads_a_period_once();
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
    QTest::newRow("focus session paused") << "how long is left on my focus session?" << focus_tab(true, 125, true)
                                          << QStringList { "Your focus session is paused with 2m left." } << none;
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

    const QString answer = week.analyzer.analyze_query(message, context).response;

    qsizetype from = 0;
    for (const QString &part : required) {
        const qsizetype at = answer.indexOf(part, from);
        QVERIFY2(at >= 0, qPrintable(QStringLiteral("missing \"%1\" in: %2").arg(part, answer)));
        from = at + part.size();
    }
    for (const QString &part : forbidden)
        QVERIFY2(!answer.contains(part), qPrintable(QStringLiteral("unrelated \"%1\" in: %2").arg(part, answer)));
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

NORVELLIX_TEST_CLASS(TestPeriodAnswers)
#include "test_period_answers.moc"
