#include "assistant/assistant_controller.h"
#include "assistant/memory/assistant_memory.h"
#include "assistant/engine/wellbeing_rule_engine.h"
#include "buddy_rig.h"
#include "support/fake_analyzer.h"
#include "support/fake_assistant_store.h"
#include "support/fake_executor.h"
#include "support/test_main.h"

#include <QLineEdit>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>

using namespace norvellix;
using namespace norvellix::test;

namespace {

// The rig's area, clock and draws, with the real engine over a fake analyser and executor.
class EngineParts final : public AssistantParts {
public:
    explicit EngineParts(FakeAssistantParts &base)
        : base_(base)
    {
    }
    std::unique_ptr<AssistantEngine> make_engine(ActivityMonitor *, std::shared_ptr<AssistantStore> db,
        std::shared_ptr<AssistantMemoryStore> memory, QObject *) override
    {
        auto fake_analyzer = std::make_unique<FakeAnalyzer>();
        auto fake_executor = std::make_unique<FakeExecutor>();
        analyzer = fake_analyzer.get();
        executor = fake_executor.get();
        auto made = std::make_unique<WellbeingRuleEngine>(
            std::move(fake_analyzer), std::move(fake_executor), base_.random(), std::move(db), std::move(memory));
        engine = made.get();
        return made;
    }
    std::unique_ptr<CompanionWindow> make_companion(ActivityMonitor *, std::shared_ptr<AssistantStore>) override
    {
        return nullptr;
    }
    std::unique_ptr<ReplyGenerator> make_generator(std::shared_ptr<AssistantStore>) override { return nullptr; }
    std::optional<QRect> available_area() const override { return base_.available_area(); }
    SystemLoadSource *system_load() override { return nullptr; }
    Clock &clock() override { return base_.clock(); }
    std::shared_ptr<RandomSource> random() override { return base_.random(); }

    // Owned by the engine.
    FakeAnalyzer *analyzer = nullptr;
    FakeExecutor *executor = nullptr;
    QPointer<AssistantEngine> engine;

private:
    FakeAssistantParts &base_;
};

AssistantInsight insight(const QString &response, std::optional<AssistantAction> action = std::nullopt)
{
    AssistantInsight made;
    made.query = QStringLiteral("q");
    made.focus = QStringLiteral("screen_time");
    made.response = response;
    made.action = std::move(action);
    return made;
}

} // namespace

class TestBuddyStandalone : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void welcome_and_a_reply_from_its_own_engine()
    {
        BuddyRig rig;
        EngineParts parts(rig.parts);
        auto store = std::make_shared<FakeAssistantStore>();
        rig.random.push_int(400);
        rig.random.push_int(300);
        DesktopBuddy buddy(nullptr, store, false, &parts);
        QVERIFY(parts.engine);
        QVERIFY(buddy.rule_engine == parts.engine.data());
        QVERIFY(buddy.rule_engine->is_running());

        rig.random.push_int(0);
        Q_EMIT buddy.welcome_timer->timeout({});
        QCOMPARE(buddy.bubble->text(), QStringLiteral("Hello. I'm Zephel. I keep things steady and clear."));
        Q_EMIT buddy.follow_up_timer->timeout({});
        QCOMPARE(buddy.bubble->text(), QStringLiteral("Double-click me whenever you want a calm check-in."));

        parts.analyzer->script(insight(QStringLiteral("You're at 2h 10m today.")));
        buddy.chat_box->show();
        buddy.chat_box->input_field->setText(QStringLiteral("How am I doing?"));
        buddy.chat_box->send();
        QVERIFY(buddy.is_thinking);
        QTRY_COMPARE(buddy.bubble->text(), QStringLiteral("You're at 2h 10m today."));
        QCOMPARE(parts.analyzer->calls().size(), 1);
        QCOMPARE(parts.analyzer->calls().at(0).text, QStringLiteral("How am I doing?"));
        QVERIFY(!buddy.is_thinking);
        QCOMPARE(buddy.buddy_widget->state(), QStringLiteral("happy"));
        QCOMPARE(buddy.hide_timer->interval(), 9000);
        // "Ready" follows the reply.
        QTRY_VERIFY(!buddy.chat_box->is_busy());
        QVERIFY(buddy.auto_talk_timer->isActive());
    }

    // The engine's thread is busy past the clean-up's bounded wait: it is kept until it ends.
    void cleanup_while_the_engine_works()
    {
        BuddyRig rig;
        EngineParts parts(rig.parts);
        auto store = std::make_shared<FakeAssistantStore>();
        rig.random.push_int(400);
        rig.random.push_int(300);
        auto buddy = std::make_unique<DesktopBuddy>(nullptr, store, false, &parts);
        parts.analyzer->script(insight(QStringLiteral("Opening it."),
            AssistantAction {
                QStringLiteral("open_path"), QVariantMap { { QStringLiteral("path"), QStringLiteral("/tmp") } } }));
        parts.executor->set_sleep_ms(2000);
        buddy->handle_user_message(QStringLiteral("open tmp"));
        QTRY_COMPARE(parts.analyzer->calls().size(), 1);

        const QPointer<AssistantEngine> engine = parts.engine;
        buddy->cleanup();
        QVERIFY(!buddy->rule_engine);
        QVERIFY(engine);
        QVERIFY(engine->isRunning());
        QCOMPARE(AssistantController::released_engine_count(), 1);
        buddy.reset();
        // It finishes its item, reaches no receiver and goes by itself.
        QTRY_VERIFY_WITH_TIMEOUT(!engine, 5000);
        QCOMPARE(AssistantController::released_engine_count(), 0);
        AssistantController::wait_for_released_engines();
    }
};

NORVELLIX_TEST_CLASS(TestBuddyStandalone)

#include "test_buddy_standalone.moc"
