#include "assistant/analysis/analysis_fixture.h"

#include "support/test_main.h"

#include <QTest>

#include <stdexcept>

using namespace norvellix;
using namespace norvellix::test;

class TestQueryEntry : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void trims_keeps_case_and_detects_on_lowered_text();
    void empty_message_still_builds_a_snapshot_data();
    void empty_message_still_builds_a_snapshot();
    void action_sits_next_to_the_focus();
    void insight_stamp_is_read_after_the_snapshot();
    void failures_outside_the_database_reach_the_caller_data();
    void failures_outside_the_database_reach_the_caller();
    void well_formed_memory_is_accepted_data();
    void well_formed_memory_is_accepted();
    void a_request_not_understood_says_so_data();
    void a_request_not_understood_says_so();
};

void TestQueryEntry::trims_keeps_case_and_detects_on_lowered_text()
{
    AnalysisRig rig;
    const AssistantInsight quick = rig.analyzer.analyze_query(QStringLiteral("  How am I doing right now?  "));
    QCOMPARE(quick.query, QStringLiteral("How am I doing right now?"));

    // Only the lowered text holds "hello" and names the application in lower case.
    const AssistantInsight greeting = rig.analyzer.analyze_query(QStringLiteral("\tHELLO  "));
    QCOMPARE(greeting.query, QStringLiteral("HELLO"));
    QCOMPARE(greeting.focus, QStringLiteral("greeting"));
    const AssistantInsight launch = rig.analyzer.analyze_query(QStringLiteral(" Launch FIREFOX "));
    QCOMPARE(launch.query, QStringLiteral("Launch FIREFOX"));
    QCOMPARE(launch.focus, QStringLiteral("general"));
    QVERIFY(launch.action.has_value());
    QCOMPARE(launch.action->to_variant_map(),
        QVariantMap({ { QStringLiteral("name"), QStringLiteral("launch_app") },
            { QStringLiteral("payload"),
                QVariantMap { { QStringLiteral("app_name"), QStringLiteral("firefox") } } } }));
}

void TestQueryEntry::empty_message_still_builds_a_snapshot_data()
{
    QTest::addColumn<QString>("message");
    QTest::newRow("null") << QString();
    QTest::newRow("empty") << QString(QLatin1String(""));
    QTest::newRow("white space") << QStringLiteral(" \t ");
}

void TestQueryEntry::empty_message_still_builds_a_snapshot()
{
    QFETCH(QString, message);
    AnalysisRig rig;
    rig.store.today_usage.active_time = 1200;

    const AssistantInsight insight = rig.analyzer.analyze_query(message);

    QCOMPARE(insight.query, QString(QLatin1String("")));
    QCOMPARE(rig.store.calls.size(), 11);
    QCOMPARE(insight.snapshot.screen_time_seconds, std::int64_t(1200));
    QCOMPARE(insight.focus, QStringLiteral("general"));
    QVERIFY(!insight.action.has_value());
}

void TestQueryEntry::action_sits_next_to_the_focus()
{
    AnalysisRig rig;
    const AssistantInsight insight = rig.analyzer.analyze_query(QStringLiteral("Start a focus session for 45 minutes"));
    QCOMPARE(insight.focus, QStringLiteral("productivity"));
    QVERIFY(insight.action.has_value());
    QCOMPARE(insight.action->name, QStringLiteral("start_focus_session"));
    QCOMPARE(insight.action->payload, QVariantMap({ { QStringLiteral("duration_minutes"), 45 } }));
    // The answer is the focus's, whatever the action.
    QCOMPARE(insight.response,
        QStringLiteral("About 0% of today's active time looks productive.  Your current pattern suggests more context "
                       "switching than deep focus."));
}

void TestQueryEntry::insight_stamp_is_read_after_the_snapshot()
{
    ScopedTimeZone zone(QStringLiteral("UTC0"));
    SteppingClock clock(QStringLiteral("2025-06-03 09:00:00"));
    WellbeingAnalyzer analyzer(nullptr, nullptr, &clock);

    const AssistantInsight insight = analyzer.analyze_query(QStringLiteral("hi"));

    // Readings: the snapshot's dates, the snapshot's time, then the insight's own.
    QCOMPARE(insight.snapshot.generated_at, QStringLiteral("2025-06-03T09:00:01"));
    QCOMPARE(insight.generated_at, QStringLiteral("2025-06-03T09:00:02"));
    QCOMPARE(clock.readings(), 3);
}

void TestQueryEntry::failures_outside_the_database_reach_the_caller_data()
{
    QTest::addColumn<bool>("status_fails");
    QTest::addColumn<QVariant>("memory");
    QTest::addColumn<QString>("message");

    QTest::newRow("monitor status") << true << QVariant() << "hi";
    QTest::newRow("memory is text") << false << QVariant(QStringLiteral("routines")) << "tell me a joke";
    QTest::newRow("memory is a list") << false << QVariant(QVariantList { 1 }) << "tell me a joke";
    QTest::newRow("memory holds a json array")
        << false << QVariant::fromValue(nlohmann::ordered_json::array({ 1 })) << "tell me a joke";
    QTest::newRow("routines is text") << false
                                      << QVariant::fromValue(nlohmann::ordered_json { { "routines", "gaming" } })
                                      << "tell me a joke";
    QTest::newRow("routines is a list") << false
                                        << QVariant(QVariantMap { { QStringLiteral("routines"),
                                               QVariantList { QStringLiteral("gaming") } } })
                                        << "tell me a joke";
}

void TestQueryEntry::failures_outside_the_database_reach_the_caller()
{
    QFETCH(bool, status_fails);
    QFETCH(QVariant, memory);
    QFETCH(QString, message);
    AnalysisRig rig;
    rig.monitor.status_fails = status_fails;
    QVariantMap context;
    if (memory.isValid())
        context.insert(QStringLiteral("assistant_memory"), memory);

    bool thrown = false;
    try {
        rig.analyzer.analyze_query(message, context);
    } catch (const std::exception &) {
        thrown = true;
    }
    QVERIFY(thrown);
}

void TestQueryEntry::well_formed_memory_is_accepted_data()
{
    QTest::addColumn<QVariant>("memory");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("action");

    QTest::newRow("null") << QVariant() << "time for gaming now"
                          << "";
    QTest::newRow("empty text") << QVariant(QString(QLatin1String(""))) << "time for gaming now"
                                << "";
    QTest::newRow("empty json") << QVariant::fromValue(nlohmann::ordered_json::object()) << "time for gaming now"
                                << "";
    QTest::newRow("no routines") << QVariant::fromValue(nlohmann::ordered_json { { "detail_level", "brief" } })
                                 << "time for gaming now"
                                 << "";
    QTest::newRow("malformed but never read") << QVariant(QStringLiteral("routines")) << "stop"
                                              << "cancel_pending_action";
    QTest::newRow("saved routine") << QVariant::fromValue(
        nlohmann::ordered_json { { "routines", { { "gaming", nlohmann::ordered_json::array() } } } })
                                   << "time for gaming now"
                                   << "execute_routine";
}

void TestQueryEntry::well_formed_memory_is_accepted()
{
    QFETCH(QVariant, memory);
    QFETCH(QString, message);
    AnalysisRig rig;

    const AssistantInsight insight
        = rig.analyzer.analyze_query(message, { { QStringLiteral("assistant_memory"), memory } });

    QTEST(insight.action ? insight.action->name : QString(), "action");
}
// A message put as a request that starts nothing says so in one sentence with an example, and a
// slip in its first word is offered mended; questions and remarks get their usual answers.
void TestQueryEntry::a_request_not_understood_says_so_data()
{
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("note");
    const QString none;
    QTest::newRow("a swapped pair") << "opne firefox" << "I didn't do anything yet: did you mean \"open firefox\"?";
    QTest::newRow("a letter left out")
        << "remnd me in 10 minutes to stretch"
        << "I didn't do anything yet: did you mean \"remind me in 10 minutes to stretch\"?";
    QTest::newRow("a slip that asks for nothing")
        << "delte the fridge"
        << "I didn't do anything, as I didn't know the word \"delte\"; I can, for example, \"delete old-notes.txt\".";
    QTest::newRow("no object the assistant knows")
        << "open the fridge"
        << "I didn't do anything, as I couldn't tell what to act on; I can, for example, \"open firefox\" or \"open "
           "my budget spreadsheet\".";
    QTest::newRow("a named song") << "play bohemian rhapsody by queen"
                                  << "I didn't do anything, as I couldn't tell what to act on; I can, for example, "
                                     "\"play some music\" or \"next song\".";
    QTest::newRow("a question") << "how do I open a stuck jar" << none;
    QTest::newRow("a remark") << "lunch with my sister was lovely" << none;
    QTest::newRow("a real word near a verb") << "lunch at noon" << none;
    QTest::newRow("a word that is a verb with a letter more") << "time to go home" << none;
    QTest::newRow("another form of a verb") << "starts at noon, the meeting" << none;
    QTest::newRow("the example itself, with nothing to find")
        << "find my boarding pass"
        << "I didn't do anything, as I couldn't tell what to act on: nothing here matches what you named.";
    QTest::newRow("a question about the day") << "show me my screen time" << none;
}

void TestQueryEntry::a_request_not_understood_says_so()
{
    QFETCH(QString, message);
    QFETCH(QString, note);
    AnalysisRig rig;
    rig.analyzer.set_app_finder([](const QString &name) { return name == QLatin1String("firefox"); });
    const AssistantInsight insight = rig.analyzer.analyze_query(message);
    QVERIFY(!insight.action);
    if (note.isEmpty())
        QVERIFY2(!insight.response.startsWith(QLatin1String("I didn't do anything")), qPrintable(insight.response));
    else
        QCOMPARE(insight.response, note);
}

NORVELLIX_TEST_CLASS(TestQueryEntry)
#include "test_query_entry.moc"
