#include "assistant_rig.h"

#include "ai_assistant/assistant_memory.h"
#include "ai_assistant/data_analyzer.h"
#include "ai_assistant/wellbeing_rule_engine.h"
#include "support/diag_capture.h"
#include "support/fake_analyzer.h"
#include "support/fake_executor.h"
#include "support/scripted_random.h"
#include "support/test_main.h"

#include <QSignalSpy>
#include <QTest>

using namespace norvellix;
using namespace norvellix::test;

namespace {

QStringList statuses_of(const QSignalSpy &spy)
{
    QStringList found;
    for (const QList<QVariant> &status : spy)
        found.append(status.at(0).toString());
    return found;
}

} // namespace

class TestWellbeingRuleEngine : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void the_programs_parts_make_it_over_the_real_analyser_data()
    {
        QTest::addColumn<bool>("analysis_fails");
        QTest::newRow("answered") << false;
        QTest::newRow("analysis fails") << true;
    }
    void the_programs_parts_make_it_over_the_real_analyser()
    {
        QFETCH(bool, analysis_fails);
        AssistantRig rig;
        FakeActivityMonitor monitor(rig.clock, rig.log);
        monitor.status_fails = analysis_fails;
        DiagCapture diag;
        ProductionAssistantParts parts(rig.clock, nullptr);
        const std::unique_ptr<AssistantEngine> engine
            = parts.make_engine(&monitor, rig.store, std::make_shared<AssistantMemoryStore>(rig.store), nullptr);
        QVERIFY(qobject_cast<WellbeingRuleEngine *>(engine.get()));
        QVERIFY(engine->analyzer());
        QVERIFY(!engine->is_running());
        QSignalSpy replies(engine.get(), &AssistantEngine::response_received);
        QSignalSpy statuses(engine.get(), &AssistantEngine::status_update);
        engine->start();
        QVERIFY(engine->is_running());
        engine->process_query(QStringLiteral("how am i doing"), {});
        engine->process_query(QStringLiteral("and now"), {});
        QTRY_COMPARE(statuses.size(), 4);

        QCOMPARE(replies.size(), 2);
        const QVariantMap payload = replies.at(0).at(1).toMap();
        if (analysis_fails) {
            QCOMPARE(payload, (QVariantMap { { QStringLiteral("error"), true } }));
            QVERIFY(diag.contains(QStringLiteral("Response generation error: scripted status failure")));
        } else {
            QCOMPARE(payload.keys(),
                (QStringList { QStringLiteral("action"), QStringLiteral("focus"), QStringLiteral("generated_at"),
                    QStringLiteral("snapshot") }));
            QVERIFY(payload.value(QStringLiteral("snapshot")).toMap().contains(QStringLiteral("screen_time_seconds")));
        }
        QCOMPARE(statuses_of(statuses),
            (QStringList { QStringLiteral("Analyzing patterns..."), QStringLiteral("Ready"),
                QStringLiteral("Analyzing patterns..."), QStringLiteral("Ready") }));

        engine->stop();
        QVERIFY(engine->isFinished());
        QVERIFY(!engine->is_running());
        // The wake-up of stop() is no query.
        QCOMPARE(replies.size(), 2);
    }
};

NORVELLIX_TEST_CLASS(TestWellbeingRuleEngine)
#include "test_wellbeing_rule_engine.moc"
