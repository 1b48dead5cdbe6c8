#include "template_rig.h"

#include "assistant/assistant_parts.h"
#include "assistant/memory/assistant_store.h"
#include "assistant/engine/rule_engine.h"
#include "support/db_fixture.h"
#include "support/diag_capture.h"
#include "support/fake_assistant_store.h"
#include "support/test_main.h"

#include <QSignalSpy>
#include <QTest>
#include <QThread>

#include <limits>

using namespace norvellix;
using namespace norvellix::test;

namespace {

QVariantMap top(const QString &name, qlonglong seconds)
{
    return { { "app_name", name }, { "total_duration", seconds } };
}

// An engine on scripted draws at 01:00 local time in UTC+2 (still the day before in UTC), with
// every status and reply in one log.
struct EngineRig {
    explicit EngineRig(std::shared_ptr<AssistantStore> store = nullptr)
        : zone(QStringLiteral("XST-2"))
        , clock(QStringLiteral("2025-06-03 01:00:00"))
        , random(std::make_shared<ScriptedRandom>())
        , engine(std::make_unique<TemplateRuleEngine>(nullptr, std::move(store), clock, random))
    {
        QObject::connect(engine.get(), &TemplateRuleEngine::status_update, engine.get(), [this](const QString &status) {
            log.append(QStringLiteral("status ") + status);
            threads.append(QThread::currentThread());
        });
        QObject::connect(
            engine.get(), &TemplateRuleEngine::response_received, engine.get(), [this](const QString &text) {
                log.append(QStringLiteral("reply ") + text);
                threads.append(QThread::currentThread());
            });
    }

    // Queues draws: a double for real01(), a whole number for index().
    void script(const QVariantList &draws) { random->push(draws); }

    ScopedTimeZone zone;
    TestClock clock;
    std::shared_ptr<ScriptedRandom> random;
    std::unique_ptr<TemplateRuleEngine> engine;
    QStringList log;
    QList<QThread *> threads;
};

} // namespace

class TestTemplateRuleEngine : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void classification_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QString>("expected");
        QTest::newRow("greeting") << "  HELLO there  "
                                  << "greeting";
        QTest::newRow("hi inside which") << "Which app did I use most today?"
                                         << "greeting";
        QTest::newRow("hi inside this") << "Is this too much screen time"
                                        << "greeting";
        QTest::newRow("evening") << "good evening"
                                 << "greeting";
        QTest::newRow("how long before focus") << "How long did I focus"
                                               << "screen_time";
        QTest::newRow("usage") << "my usage please"
                               << "screen_time";
        QTest::newRow("hours") << "count my HOURS"
                               << "screen_time";
        QTest::newRow("focus before break") << "focus or a break?"
                                            << "productivity";
        QTest::newRow("work") << "am I working well"
                              << "productivity";
        QTest::newRow("distracted") << "so distracted"
                                    << "productivity";
        QTest::newRow("tired") << "I feel TIRED"
                               << "break";
        QTest::newRow("rest inside a word") << "any interesting facts"
                                            << "break";
        QTest::newRow("should i stop") << "Should I stop?"
                                       << "break";
        QTest::newRow("stop alone") << "stop now"
                                    << "general";
        QTest::newRow("nothing known") << "tell me a joke"
                                       << "general";
        QTest::newRow("blank") << "   "
                               << "general";
        QTest::newRow("empty") << ""
                               << "general";
    }
    void classification()
    {
        QFETCH(QString, query);
        QFETCH(QString, expected);
        EngineRig rig;
        const auto [type, context] = rig.engine->_analyze_query(query);
        QCOMPARE(type, expected);
        QCOMPARE(context, QVariantMap());
    }

    void gathering_reads_the_local_days()
    {
        ScopedTimeZone zone(QStringLiteral("XST-2"));
        DbFixture fixture(true, QStringLiteral("2025-06-03 01:00:00"));
        fixture.insert_usage(QStringLiteral("2025-06-03 00:30:00.000000"), QStringLiteral("Firefox"), QString(), 1800);
        fixture.insert_usage(
            QStringLiteral("2025-06-03 00:40:00.000000"), QStringLiteral("Firefox"), QString(), 100, true);
        fixture.insert_usage(QStringLiteral("2025-06-03 00:45:00.000000"), QStringLiteral("Notepad"), QString(), 600);
        fixture.insert_usage(QStringLiteral("2025-06-02 20:00:00.000000"), QStringLiteral("Firefox"), QString(), 3600);
        fixture.insert_usage(QStringLiteral("2025-06-01 20:00:00.000000"), QStringLiteral("Firefox"), QString(), 999);
        auto store = std::make_shared<DatabaseAssistantStore>(fixture.database());
        TemplateRuleEngine engine(nullptr, store, fixture.clock(), std::make_shared<ScriptedRandom>());
        QCOMPARE(engine._gather_screen_time_data(),
            QVariantMap({ { "today_total", 2400LL }, { "yesterday_total", 3600LL },
                { "top_apps", QVariantList { top("Mozilla Firefox", 1800), top("Notepad", 600) } } }));
        const QVariantMap productivity = engine._gather_productivity_data();
        QCOMPARE(productivity.keys(), QStringList { "productive_ratio" });
        QCOMPARE(productivity.value("productive_ratio").toDouble(), fixture.database().get_productive_ratio_today());
    }

    void gathering_keeps_what_was_read_data()
    {
        QTest::addColumn<bool>("productivity");
        QTest::addColumn<int>("failing_call");
        QTest::addColumn<QVariantMap>("expected");
        QTest::addColumn<QString>("diagnostic");
        const QVariantList apps { top("Firefox", 1800) };
        QTest::newRow("today fails") << false << 1 << QVariantMap {}
                                     << "Could not gather screen time data: scripted failure: get_total_screen_time";
        QTest::newRow("yesterday fails")
            << false << 2 << QVariantMap { { "today_total", 5000LL } }
            << "Could not gather screen time data: scripted failure: get_total_screen_time";
        QTest::newRow("top apps fail") << false << 3
                                       << QVariantMap { { "today_total", 5000LL }, { "yesterday_total", 4000LL } }
                                       << "Could not gather screen time data: scripted failure: get_top_apps_today";
        QTest::newRow("all read") << false << 0
                                  << QVariantMap { { "today_total", 5000LL }, { "yesterday_total", 4000LL },
                                         { "top_apps", apps } }
                                  << "";
        QTest::newRow("ratio fails")
            << true << 1 << QVariantMap {}
            << "Could not gather productivity data: scripted failure: get_productive_ratio_today";
        QTest::newRow("ratio read") << true << 0 << QVariantMap { { "productive_ratio", 0.25 } } << "";
    }
    void gathering_keeps_what_was_read()
    {
        QFETCH(bool, productivity);
        QFETCH(int, failing_call);
        QFETCH(QVariantMap, expected);
        QFETCH(QString, diagnostic);
        auto store = std::make_shared<FakeAssistantStore>();
        store->screen_time = { { QDate(2025, 6, 3), 5000 }, { QDate(2025, 6, 2), 4000 } };
        store->top_apps = { { QStringLiteral("Firefox"), 1800 } };
        store->productive_ratio = 0.25;
        store->fail_at_call = failing_call;
        EngineRig rig(store);
        DiagCapture diag;
        const QVariantMap data
            = productivity ? rig.engine->_gather_productivity_data() : rig.engine->_gather_screen_time_data();
        QCOMPARE(data, expected);
        QCOMPARE(diag.lines(), diagnostic.isEmpty() ? QStringList() : QStringList { diagnostic });
        if (!productivity && failing_call == 0) {
            QCOMPARE(store->calls,
                QStringList({ "get_total_screen_time 2025-06-03", "get_total_screen_time 2025-06-02",
                    "get_top_apps_today 3" }));
        }
    }

    void without_a_database_the_defaults_answer()
    {
        EngineRig rig;
        QCOMPARE(rig.engine->_gather_screen_time_data(), QVariantMap());
        QCOMPARE(rig.engine->_gather_productivity_data(), QVariantMap());
        rig.script({ 0, 0, 0, 0, 0, 0.9, 0.9 });
        rig.engine->process_query(QStringLiteral("screen time please"));
        QCOMPARE(rig.log,
            QStringList({ "status Analyzing patterns...",
                "reply Great job! Your screen time analysis: Total: no data   Keep Norvellix running to get "
                "personalized suggestions.",
                "status Ready" }));
    }

    void failed_generation_answers_a_fallback_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<bool>("bad_ratio");
        QTest::addColumn<int>("fallback_draw");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<QString>("diagnostic");
        QTest::newRow("question, bad ratio")
            << "Am I productive?" << true << 2 << "I need a bit more data to answer that precisely."
            << "Response generation error: productive_ratio is not a finite number";
        QTest::newRow("statement, bad ratio")
            << "I was productive" << true << 2 << "Based on what I'm seeing in your activity..."
            << "Response generation error: productive_ratio is not a finite number";
        QTest::newRow("question, bad hour")
            << "HELLO?" << false << 0 << "That's an interesting question about your digital habits."
            << "Response generation error: current_hour is not a number";
        QTest::newRow("statement, bad hour")
            << "hello" << false << 3 << "Let me check your recent patterns for insights."
            << "Response generation error: current_hour is not a number";
    }
    void failed_generation_answers_a_fallback()
    {
        QFETCH(QString, query);
        QFETCH(bool, bad_ratio);
        QFETCH(int, fallback_draw);
        QFETCH(QString, expected);
        QFETCH(QString, diagnostic);
        auto store = std::make_shared<FakeAssistantStore>();
        store->productive_ratio = std::numeric_limits<double>::quiet_NaN();
        EngineRig rig(store);
        if (!bad_ratio) {
            // A first answer makes the generator; a user context of the wrong kind then breaks it.
            rig.script({ 0, 0, 0, 0, 2, 0, 0.9, 0.9 });
            rig.engine->process_query(QStringLiteral("hey"));
            rig.engine->generator()->set_user_context({ { "current_hour", "late" } });
            rig.log.clear();
        }
        DiagCapture diag;
        rig.script({ 0, 0, 0, 0, 0, fallback_draw });
        rig.engine->process_query(query);
        QCOMPARE(rig.log, QStringList({ "status Analyzing patterns...", "reply " + expected, "status Ready" }));
        QCOMPARE(diag.lines(), QStringList { diagnostic });
        QCOMPARE(rig.random->remaining(), 0);
    }

    void one_generator_for_the_engine()
    {
        EngineRig rig;
        QVERIFY(!rig.engine->generator());
        rig.script({ 0, 0, 0, 0, 0, 0, 0.9, 0.9 });
        rig.engine->process_query(QStringLiteral("hello"));
        ResponseGenerator *first = rig.engine->generator();
        QVERIFY(first);
        rig.script({ 0, 0, 0, 0, 0, 0, 0, 0.9, 0.9 });
        rig.engine->process_query(QStringLiteral("tell me a joke"));
        QCOMPARE(rig.engine->generator(), first);
        QCOMPARE(first->last_responses().size(), 2);
    }

    void answers_on_the_calling_thread_before_returning()
    {
        EngineRig rig;
        rig.engine->start();
        QTRY_VERIFY(rig.engine->isRunning());
        QSignalSpy replies(rig.engine.get(), &TemplateRuleEngine::response_received);
        QSignalSpy statuses(rig.engine.get(), &TemplateRuleEngine::status_update);
        rig.script({ 0, 0, 0, 0, 2, 3, 0.9, 0.9 });
        rig.engine->process_query(QStringLiteral("morning!"));
        QCOMPARE(replies.size(), 1);
        QCOMPARE(statuses.size(), 2);
        QCOMPARE(rig.log,
            QStringList({ "status Analyzing patterns...",
                "reply Great job! Hi! Bright morning! I'm your Norvellix assistant. How can I help with your screen "
                "time today?",
                "status Ready" }));
        for (QThread *thread : rig.threads)
            QCOMPARE(thread, QThread::currentThread());
        rig.engine->stop();
    }

    void stop_ends_the_idle_thread()
    {
        EngineRig rig;
        rig.engine->start();
        QTRY_VERIFY(rig.engine->isRunning());
        rig.engine->stop();
        QVERIFY(!rig.engine->running());
        QVERIFY(rig.engine->isFinished());
    }

    // Destroying a QThread whose thread still runs aborts the program; the engine waits first.
    void destroyed_while_idling()
    {
        EngineRig rig;
        rig.engine->start();
        QTRY_VERIFY(rig.engine->isRunning());
        rig.engine.reset();
        QVERIFY(!rig.engine);
    }

    void program_parts_make_the_template_generator()
    {
        ScopedTimeZone zone(QStringLiteral("XST-2"));
        TestClock clock;
        ProductionAssistantParts parts(clock, nullptr);
        std::unique_ptr<ReplyGenerator> generator = parts.make_generator(std::make_shared<FakeAssistantStore>());
        auto *templates = dynamic_cast<ResponseGenerator *>(generator.get());
        QVERIFY(templates);
        QCOMPARE(templates->tone(), QStringLiteral("supportive"));
        generator->set_tone(QStringLiteral("concise"));
        QVERIFY(generator->generate_response(QStringLiteral("break")).contains(QStringLiteral(" ")));
        QCOMPARE(templates->tone(), QStringLiteral("concise"));
    }
};

NORVELLIX_TEST_CLASS(TestTemplateRuleEngine)
#include "test_template_rule_engine.moc"
