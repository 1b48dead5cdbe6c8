#include "assistant/assistant_rig.h"

#include "assistant/analysis/data_analyzer.h"
#include "assistant/engine/wellbeing_rule_engine.h"
#include "assistant/memory/assistant_memory.h"
#include "platform/fake/fake_controls.h"
#include "platform/fake/fake_process_info.h"
#include "support/diag_capture.h"
#include "support/fake_analyzer.h"
#include "support/fake_executor.h"
#include "support/scripted_random.h"
#include "support/test_main.h"

#include <QEventLoop>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <QTimer>

using namespace norvellix;
using namespace norvellix::test;

namespace {

const QString kAnalyzing = QStringLiteral("Analyzing patterns...");
const QString kReady = QStringLiteral("Ready");

const QString kWellbeing0
    = QStringLiteral("I'm still pulling together your wellbeing metrics. Ask me again in a moment.");
const QString kWellbeing1
    = QStringLiteral("I need one more pass over your usage data before I can answer that properly.");
const QString kQuestion0 = QStringLiteral("I can answer that once I finish reading today's activity patterns.");
const QString kQuestion1 = QStringLiteral("I'm checking your recent usage trends so I can give you a real answer.");
const QString kOther0 = QStringLiteral("I'm looking at your latest digital habits now.");
const QString kOther1 = QStringLiteral("Let me check today's activity patterns before I answer.");

// Receives the engine's signals on the user-interface thread: "status <text>" and
// "reply <text>", with the thread each arrived on.
class Receiver : public QObject {
public:
    explicit Receiver(AssistantEngine &engine)
    {
        connect(&engine, &AssistantEngine::status_update, this, [this](const QString &status) {
            events.append(QStringLiteral("status ") + status);
            threads.append(QThread::currentThread());
        });
        connect(&engine, &AssistantEngine::response_received, this,
            [this](const QString &text, const QVariantMap &payload) {
                events.append(QStringLiteral("reply ") + text);
                payloads.append(payload);
                threads.append(QThread::currentThread());
            });
    }

    QStringList events;
    QList<QVariantMap> payloads;
    QList<QThread *> threads;
};

// An engine over the fakes; the pointers stay valid while the engine lives.
struct EngineRig {
    EngineRig()
    {
        auto made_analyzer = std::make_unique<FakeAnalyzer>();
        auto made_executor = std::make_unique<FakeExecutor>();
        analyzer = made_analyzer.get();
        executor = made_executor.get();
        engine = std::make_unique<WellbeingRuleEngine>(std::move(made_analyzer), std::move(made_executor), random);
        receiver = std::make_unique<Receiver>(*engine);
    }
    ~EngineRig()
    {
        analyzer->set_held(false);
        engine->stop();
        engine->wait();
    }

    std::shared_ptr<ScriptedRandom> random = std::make_shared<ScriptedRandom>();
    FakeAnalyzer *analyzer = nullptr;
    FakeExecutor *executor = nullptr;
    std::unique_ptr<WellbeingRuleEngine> engine;
    std::unique_ptr<Receiver> receiver;
};

QVariantMap profile(const QString &mode)
{
    return QVariantMap { { QStringLiteral("mode"), mode }, { QStringLiteral("allow_heavy_actions"), false } };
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
        Receiver receiver(*engine);
        engine->start();
        QVERIFY(engine->is_running());
        engine->process_query(QStringLiteral("how am i doing"), {});
        engine->process_query(QStringLiteral("and now"), {});
        QTRY_COMPARE(receiver.events.size(), 6);

        const QVariantMap payload = receiver.payloads.at(0);
        if (analysis_fails) {
            QCOMPARE(payload, (QVariantMap { { QStringLiteral("error"), true } }));
            QVERIFY(diag.contains(QStringLiteral("Response generation error: scripted status failure")));
        } else {
            QCOMPARE(payload.keys(),
                (QStringList { QStringLiteral("action"), QStringLiteral("focus"), QStringLiteral("generated_at"),
                    QStringLiteral("snapshot") }));
            QVERIFY(payload.value(QStringLiteral("snapshot")).toMap().contains(QStringLiteral("screen_time_seconds")));
        }
        engine->stop();
        QVERIFY(engine->isFinished());
        QVERIFY(!engine->is_running());
        // The wake-up of stop() is no query.
        QCOMPARE(receiver.payloads.size(), 2);
    }

    // A waiting close over the real analyser and executor: only a clear yes carries it out; any
    // other reply cancels it and says so, and a request in that reply is handled as usual.
    void only_a_clear_yes_confirms_a_waiting_change_data()
    {
        QTest::addColumn<QString>("reply");
        QTest::addColumn<bool>("confirms");
        QTest::addColumn<QString>("then"); // what the reply says after the cancellation; empty: nothing

        for (const char *yes :
            { "yes", "Yes", "yes please", "YES PLEASE", "confirm", "go ahead", "do it", "okay do it", "proceed", "yeah",
                "yep", "yup", "yeah, go ahead", "yes, do it", "sure, go ahead", "ok do it", "yes do it please",
                "absolutely, go ahead", "yes go ahead", "Yes.", "yes!", "Absolutely!", "do that", "proceed.",
                "confirmed", "yeah do it", "of course", "sure thing", "yes sir", "oh yes", "affirmative, go ahead" })
            QTest::addRow("yes: %s", yes) << QString::fromLatin1(yes) << true << QString();
        for (const char *other : { "leave it", "hmm actually keep it for now", "wait", "not now", "what?", "no", "nope",
                 "cancel", "never mind", "no thanks", "don't do it", "hold on", "keep it", "maybe later", "hmm",
                 "let me think about it", "actually no", "on second thought, leave it running", "I'm not sure", "why?",
                 "which one?", "is that the right one?", "ok", "thanks", "stop", "no wait, don't", "I changed my mind",
                 "forget it", "not yet", "hang on a sec", "later", "uh, what calculator?",
                 "what's the capital of Australia?", "tell me a joke", "yes but only the first one",
                 "yes, and open my notes too", "yesterday", "of course not", "do not", "sure", "oh no",
                 "yes? what will that do", "true" })
            QTest::addRow("other: %s", other) << QString::fromLatin1(other) << false << QString();
        // A request in the reply is carried out after the cancellation.
        QTest::newRow("another request") << QStringLiteral("open the dashboard") << false
                                         << QStringLiteral("the dashboard");
        QTest::newRow("a question about the day")
            << QStringLiteral("how much screen time did I have today?") << false << QStringLiteral("today");
    }
    void only_a_clear_yes_confirms_a_waiting_change()
    {
        QFETCH(QString, reply);
        QFETCH(bool, confirms);
        QFETCH(QString, then);

        AssistantRig rig;
        FakeActivityMonitor monitor(rig.clock, rig.log);
        Platform platform;
        auto processes = std::make_shared<FakeProcessInfo>();
        FakeProcessInfo::Process xcalc;
        xcalc.name = QStringLiteral("xcalc");
        xcalc.command_line = { QStringLiteral("xcalc") };
        processes->add_process(12, xcalc);
        auto log = std::make_shared<FakeControlLog>(rig.clock);
        auto control = std::make_shared<FakeProcessControl>(rig.clock, log);
        control->set_behaviour(12, FakeProcessControl::Behaviour::exits_on_terminate);
        platform.processes = processes;
        platform.process_control = control;
        ProductionAssistantParts parts(rig.clock, nullptr, platform);
        const std::unique_ptr<AssistantEngine> engine
            = parts.make_engine(&monitor, rig.store, std::make_shared<AssistantMemoryStore>(rig.store), nullptr);
        Receiver receiver(*engine);
        engine->start();
        const auto say = [&](const QString &text, const QString &last_reply) {
            const qsizetype before = receiver.payloads.size();
            // Woken by the reply itself, after the receiver has taken it.
            QEventLoop loop;
            QObject::connect(engine.get(), &AssistantEngine::response_received, &loop, &QEventLoop::quit,
                Qt::QueuedConnection);
            QTimer::singleShot(10000, &loop, &QEventLoop::quit);
            engine->process_query(text, { { QStringLiteral("last_assistant_message"), last_reply } });
            loop.exec();
            if (receiver.payloads.size() == before)
                return QStringLiteral("<no reply>");
            return receiver.events.filter(QStringLiteral("reply ")).last().mid(6);
        };

        const QString question = say(QStringLiteral("close the calculator"), QString());
        QCOMPARE(question,
            QStringLiteral("I can do that. Say yes to confirm: Close 1 running process for calculator: xcalc."));
        const QString answer = say(reply, question);
        if (confirms) {
            QCOMPARE(answer, QStringLiteral("I asked to close 1 process for calculator."));
            QCOMPARE(log->actions(), (QStringList { QStringLiteral("open 12"), QStringLiteral("terminate 12") }));
        } else {
            const QString cancelled
                = QStringLiteral("Okay, I cancelled the request to close 1 running process for calculator: xcalc.");
            QVERIFY2(answer.startsWith(cancelled), qPrintable(answer));
            if (!then.isEmpty())
                QVERIFY2(answer.contains(then), qPrintable(answer));
            QVERIFY(log->actions().isEmpty());
            // Nothing waits any more: a later yes changes nothing.
            QCOMPARE(say(QStringLiteral("yes"), question),
                QStringLiteral("There isn't a pending file action waiting for confirmation."));
            QVERIFY(log->actions().isEmpty());
        }
        engine->stop();
    }

    void queries_are_answered_one_at_a_time_in_order_on_the_worker()
    {
        EngineRig rig;
        rig.analyzer->script(make_insight(QStringLiteral("First answer.")));
        rig.analyzer->script(make_insight(QStringLiteral("Second answer."), QStringLiteral("apps"),
            AssistantAction { QStringLiteral("show_stats"), std::nullopt }));
        rig.executor->script(ActionResult { true, QStringLiteral("Here are your stats."), std::nullopt });
        const QVariantMap context { { QStringLiteral("source"), QStringLiteral("buddy") },
            { QStringLiteral("resource_profile"), profile(QStringLiteral("normal")) } };
        rig.engine->start();
        rig.engine->process_query(QStringLiteral("first"), context);
        // An empty query with no context, sent while the engine runs, is a query like any other.
        rig.engine->process_query(QString(), {});
        QTRY_COMPARE(rig.receiver->events.size(), 6);

        QCOMPARE(rig.receiver->events,
            (QStringList { QStringLiteral("status ") + kAnalyzing, QStringLiteral("reply First answer."),
                QStringLiteral("status ") + kReady, QStringLiteral("status ") + kAnalyzing,
                QStringLiteral("reply Here are your stats. Second answer."), QStringLiteral("status ") + kReady }));
        for (QThread *thread : rig.receiver->threads)
            QCOMPARE(thread, QThread::currentThread());
        const QList<FakeAnalyzer::Call> calls = rig.analyzer->calls();
        QCOMPARE(calls.size(), 2);
        QCOMPARE(calls.at(0).text, QStringLiteral("first"));
        // The context reaches the analyser unchanged.
        QCOMPARE(calls.at(0).context, context);
        QCOMPARE(calls.at(1).text, QString());
        QCOMPARE(calls.at(1).context, QVariantMap());
        QCOMPARE(calls.at(0).thread, static_cast<QThread *>(rig.engine.get()));
        QCOMPARE(calls.at(1).thread, static_cast<QThread *>(rig.engine.get()));
        QCOMPARE(rig.executor->call_count(), 1);
        QCOMPARE(rig.executor->calls().at(0).thread, static_cast<QThread *>(rig.engine.get()));
        QVERIFY(rig.engine.get() != QThread::currentThread());
    }

    void the_payload_carries_the_insight_and_the_actions_result_data()
    {
        QTest::addColumn<QString>("focus");
        QTest::addColumn<QVariant>("action"); // an AssistantAction, or nothing
        QTest::addColumn<QVariantMap>("context");
        QTest::addColumn<QVariant>("result"); // an ActionResult, or nothing for the fake's own
        QTest::addColumn<QVariant>("executor_payload"); // what the executor got; nothing: not called
        QTest::addColumn<QString>("reply");

        const QVariantMap own_profile { { QStringLiteral("mode"), QStringLiteral("from the analyser") } };
        const ActionResult opened { true, QStringLiteral("Opening Chrome."), std::nullopt };

        QTest::newRow("no action") << QStringLiteral("screen_time") << QVariant()
                                   << QVariantMap { { QStringLiteral("resource_profile"), profile("normal") } }
                                   << QVariant() << QVariant() << QStringLiteral("The answer.");
        QTest::newRow("no focus") << QString() << QVariant() << QVariantMap() << QVariant() << QVariant()
                                  << QStringLiteral("The answer.");
        QTest::newRow("action without payload, context without profile")
            << QStringLiteral("general")
            << QVariant::fromValue(AssistantAction { QStringLiteral("show_dashboard"), std::nullopt }) << QVariantMap()
            << QVariant::fromValue(ActionResult { true, QStringLiteral("Opening the dashboard."), std::nullopt })
            << QVariant(QVariantMap { { QStringLiteral("_resource_profile"), QVariantMap() } })
            << QStringLiteral("Opening the dashboard.");
        QTest::newRow("the context's profile replaces the analyser's")
            << QStringLiteral("general")
            << QVariant::fromValue(AssistantAction { QStringLiteral("launch_app"),
                   QVariantMap { { QStringLiteral("app_name"), QStringLiteral("chrome") },
                       { QStringLiteral("_resource_profile"), own_profile } } })
            << QVariantMap { { QStringLiteral("resource_profile"), profile("critical") } }
            << QVariant::fromValue(opened)
            << QVariant(QVariantMap { { QStringLiteral("app_name"), QStringLiteral("chrome") },
                   { QStringLiteral("_resource_profile"), profile("critical") } })
            << QStringLiteral("Opening Chrome.");
        QTest::newRow("blank message keeps the answer")
            << QStringLiteral("general")
            << QVariant::fromValue(AssistantAction { QStringLiteral("launch_app"), QVariantMap() })
            << QVariantMap { { QStringLiteral("resource_profile"), profile("normal") } }
            << QVariant::fromValue(ActionResult {
                   true, QStringLiteral(" \t\n"), QVariantMap { { QStringLiteral("confirmation_required"), true } } })
            << QVariant(QVariantMap { { QStringLiteral("_resource_profile"), profile("normal") } })
            << QStringLiteral("The answer.");
        QTest::newRow("failed action merged all the same")
            << QStringLiteral("apps")
            << QVariant::fromValue(AssistantAction { QStringLiteral("show_stats"), QVariantMap() }) << QVariantMap()
            << QVariant::fromValue(ActionResult { false, QStringLiteral("I couldn't show your stats."), std::nullopt })
            << QVariant(QVariantMap { { QStringLiteral("_resource_profile"), QVariantMap() } })
            << QStringLiteral("I couldn't show your stats. The answer.");
    }
    // A message as long as the chat box takes may have been cut there: the action is told.
    void a_message_at_the_chat_box_limit_is_marked_cut()
    {
        for (const qsizetype length : { qsizetype(32766), qsizetype(32767) }) {
            EngineRig rig;
            const AssistantAction note { QStringLiteral("create_note"),
                QVariantMap { { QStringLiteral("content"), QStringLiteral("x") } } };
            rig.analyzer->script(make_insight(QStringLiteral("The answer."), QStringLiteral("general"), note));
            rig.executor->script(ActionResult { true, QStringLiteral("Saved."), std::nullopt });
            rig.engine->start();
            rig.engine->process_query(QString(length, QLatin1Char('a')), QVariantMap());
            QTRY_COMPARE(rig.receiver->events.size(), 3);
            QCOMPARE(rig.executor->calls().at(0).payload.value(QStringLiteral("_input_cut")).toBool(),
                length == 32767);
        }
    }

    void the_payload_carries_the_insight_and_the_actions_result()
    {
        QFETCH(QString, focus);
        QFETCH(QVariant, action);
        QFETCH(QVariantMap, context);
        QFETCH(QVariant, result);
        QFETCH(QVariant, executor_payload);
        QFETCH(QString, reply);

        EngineRig rig;
        std::optional<AssistantAction> scripted_action;
        if (action.isValid())
            scripted_action = action.value<AssistantAction>();
        AssistantInsight insight = make_insight(QStringLiteral("The answer."), focus, scripted_action);
        if (focus.isNull())
            insight.generated_at = QString();
        rig.analyzer->script(insight);
        if (result.isValid())
            rig.executor->script(result.value<ActionResult>());
        rig.engine->start();
        rig.engine->process_query(QStringLiteral("query"), context);
        QTRY_COMPARE(rig.receiver->events.size(), 3);

        QCOMPARE(rig.receiver->events.at(1), QStringLiteral("reply ") + reply);
        const QVariantMap payload = rig.receiver->payloads.at(0);
        QCOMPARE(payload.value(QStringLiteral("focus")), focus.isNull() ? QVariant() : QVariant(focus));
        QCOMPARE(payload.value(QStringLiteral("generated_at")),
            focus.isNull() ? QVariant() : QVariant(insight.generated_at));
        QCOMPARE(payload.value(QStringLiteral("snapshot")).toMap(), insight.snapshot.to_variant_map());
        // The action as the analyser made it, never with the engine's profile.
        QCOMPARE(payload.value(QStringLiteral("action")),
            scripted_action ? QVariant(scripted_action->to_variant_map()) : QVariant());
        if (!executor_payload.isValid()) {
            QCOMPARE(rig.executor->call_count(), 0);
            QCOMPARE(payload.keys(),
                (QStringList { QStringLiteral("action"), QStringLiteral("focus"), QStringLiteral("generated_at"),
                    QStringLiteral("snapshot") }));
            return;
        }
        QCOMPARE(rig.executor->call_count(), 1);
        QCOMPARE(rig.executor->calls().at(0).name, scripted_action->name);
        QCOMPARE(rig.executor->calls().at(0).payload, executor_payload.toMap());
        QCOMPARE(payload.value(QStringLiteral("action_result")).toMap(), result.value<ActionResult>().to_variant_map());
    }

    void the_merge_puts_the_actions_sentence_first_data()
    {
        QTest::addColumn<QString>("base");
        QTest::addColumn<bool>("has_result");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("focus");
        QTest::addColumn<QString>("expected");

        QTest::newRow("no result") << QStringLiteral("Answer.") << false << QString() << QStringLiteral("close_app")
                                   << QStringLiteral("general") << QStringLiteral("Answer.");
        QTest::newRow("empty message") << QStringLiteral("Answer.") << true << QString() << QStringLiteral("close_app")
                                       << QStringLiteral("general") << QStringLiteral("Answer.");
        QTest::newRow("blank message") << QStringLiteral("Answer.") << true << QStringLiteral("  \n ")
                                       << QStringLiteral("close_app") << QStringLiteral("general")
                                       << QStringLiteral("Answer.");
        QTest::newRow("action-only name, general")
            << QStringLiteral("Answer.") << true << QStringLiteral("  Closed Chrome. ") << QStringLiteral("close_app")
            << QStringLiteral("general") << QStringLiteral("Closed Chrome.");
        // A desktop task's outcome stands alone whatever words of the message chose the focus:
        // "read the project plan" is no request for coaching.
        QTest::newRow("action-only name, a topic of the day")
            << QStringLiteral("Answer.") << true << QStringLiteral("Closed Chrome.") << QStringLiteral("close_app")
            << QStringLiteral("screen_time") << QStringLiteral("Closed Chrome.");
        QTest::newRow("file read, coaching")
            << QStringLiteral("The cleanest next move is to protect your attention from YouTube.") << true
            << QStringLiteral("Project plan: ship it.") << QStringLiteral("read_text_file")
            << QStringLiteral("coaching") << QStringLiteral("Project plan: ship it.");
        QTest::newRow("reminder, break")
            << QStringLiteral("A short reset could help.") << true << QStringLiteral("I'll remind you in 10 minutes.")
            << QStringLiteral("set_reminder") << QStringLiteral("break")
            << QStringLiteral("I'll remind you in 10 minutes.");
        QTest::newRow("move, greeting")
            << QStringLiteral("Hey, I'm here with you this morning.") << true << QStringLiteral("Say yes to move it.")
            << QStringLiteral("move_path") << QStringLiteral("greeting") << QStringLiteral("Say yes to move it.");
        QTest::newRow("other name, general")
            << QStringLiteral("Answer.") << true << QStringLiteral("Focus tab open.") << QStringLiteral("show_focus")
            << QStringLiteral("general") << QStringLiteral("Focus tab open.");
        QTest::newRow("other name, coaching")
            << QStringLiteral("Answer.") << true << QStringLiteral("Saved.") << QStringLiteral("save_preference")
            << QStringLiteral("coaching") << QStringLiteral("Saved.");
        QTest::newRow("other name, a topic of the day")
            << QStringLiteral("Answer.") << true << QStringLiteral("Focus started.")
            << QStringLiteral("start_focus_session") << QStringLiteral("productivity")
            << QStringLiteral("Focus started. Answer.");
        QTest::newRow("empty answer") << QString() << true << QStringLiteral("Stats shown.")
                                      << QStringLiteral("show_stats") << QStringLiteral("apps")
                                      << QStringLiteral("Stats shown.");
    }
    void the_merge_puts_the_actions_sentence_first()
    {
        QFETCH(QString, base);
        QFETCH(bool, has_result);
        QFETCH(QString, message);
        QFETCH(QString, name);
        QFETCH(QString, focus);
        QFETCH(QString, expected);
        std::optional<ActionResult> result;
        if (has_result)
            result = ActionResult { false, message, std::nullopt };
        QCOMPARE(WellbeingRuleEngine::_merge_action_response(base, result, name, focus), expected);
        // Success plays no part.
        if (result) {
            result->success = true;
            QCOMPARE(WellbeingRuleEngine::_merge_action_response(base, result, name, focus), expected);
        }
    }

    // A reply that waits for a yes ends with the question; no sentence is said twice.
    void the_question_waiting_for_a_yes_comes_last()
    {
        const QString question = QStringLiteral(
            "I can do that. Say yes to confirm: Rename /home/u/Documents/todo.txt to /home/u/Documents/todo_today.txt.");
        const ActionResult pending { true, question,
            QVariantMap { { QStringLiteral("confirmation_required"), true },
                { QStringLiteral("description"), QStringLiteral("Rename") } } };
        QCOMPARE(WellbeingRuleEngine::_merge_action_response(
                     QStringLiteral("You're at 6h 49m today."), pending, QStringLiteral("rename_path"),
                     QStringLiteral("screen_time")),
            question);
        QCOMPARE(WellbeingRuleEngine::_merge_action_response(
                     QStringLiteral("You're at 6h 49m today."), pending, QStringLiteral("show_stats"),
                     QStringLiteral("screen_time")),
            QStringLiteral("You're at 6h 49m today. ") + question);

        const ActionResult done { true, QStringLiteral("I opened your dashboard. You're at 2h today."), std::nullopt };
        QCOMPARE(WellbeingRuleEngine::_merge_action_response(QStringLiteral("You're at 2h today. Take a break."), done,
                     QStringLiteral("show_dashboard"), QStringLiteral("break")),
            QStringLiteral("I opened your dashboard. You're at 2h today. Take a break."));
    }

    void action_only_names_are_exactly_the_twenty_four()
    {
        const QSet<QString> action_only { QStringLiteral("launch_app"), QStringLiteral("close_app"),
            QStringLiteral("force_close_app"), QStringLiteral("close_current_app"), QStringLiteral("list_running_apps"),
            QStringLiteral("open_website"), QStringLiteral("open_website_alias"), QStringLiteral("open_path"),
            QStringLiteral("search_path"), QStringLiteral("list_directory"), QStringLiteral("read_text_file"),
            QStringLiteral("rename_path"), QStringLiteral("move_path"), QStringLiteral("delete_path"),
            QStringLiteral("confirm_pending_action"), QStringLiteral("cancel_pending_action"),
            QStringLiteral("create_note"), QStringLiteral("set_reminder"), QStringLiteral("play_pause_media"),
            QStringLiteral("next_track"), QStringLiteral("previous_track"), QStringLiteral("volume_up"),
            QStringLiteral("volume_down"), QStringLiteral("volume_mute") };
        const QStringList others { QStringLiteral("show_dashboard"), QStringLiteral("show_analytics"),
            QStringLiteral("show_focus"), QStringLiteral("show_settings"), QStringLiteral("start_focus_session"),
            QStringLiteral("start_break_timer"), QStringLiteral("pause_monitoring"),
            QStringLiteral("resume_monitoring"), QStringLiteral("show_stats"), QStringLiteral("show_status"),
            QStringLiteral("open_calculator"), QStringLiteral("open_notepad"), QStringLiteral("open_explorer"),
            QStringLiteral("open_task_manager"), QStringLiteral("open_documents"), QStringLiteral("open_downloads"),
            QStringLiteral("save_preference"), QStringLiteral("save_routine"), QStringLiteral("execute_routine") };
        QCOMPARE(action_only.size(), 24);
        QCOMPARE(others.size(), 19);
        QCOMPARE(WellbeingRuleEngine::ACTION_ONLY_NAMES, action_only);
        for (const QString &name : others)
            QVERIFY2(!WellbeingRuleEngine::ACTION_ONLY_NAMES.contains(name), qPrintable(name));
    }

    void a_failed_query_gets_a_fallback_and_the_next_is_answered_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QString>("failure"); // "analyser", "analyser unknown", "executor"
        QTest::addColumn<int>("draw");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<QString>("diagnostic");

        QTest::newRow("doing and a question mark") << QStringLiteral("How am I DOING?") << QStringLiteral("analyser")
                                                   << 0 << kWellbeing0 << QStringLiteral("boom");
        QTest::newRow("wellbeing") << QStringLiteral("my wellbeing") << QStringLiteral("analyser") << 1 << kWellbeing1
                                   << QStringLiteral("boom");
        QTest::newRow("question") << QStringLiteral("what now?") << QStringLiteral("analyser unknown") << 0
                                  << kQuestion0 << QStringLiteral("unknown error");
        QTest::newRow("question, second text")
            << QStringLiteral("?") << QStringLiteral("executor") << 1 << kQuestion1 << QStringLiteral("action broke");
        QTest::newRow("anything else") << QStringLiteral("open chrome") << QStringLiteral("executor") << 0 << kOther0
                                       << QStringLiteral("action broke");
        QTest::newRow("empty query") << QString() << QStringLiteral("analyser") << 1 << kOther1
                                     << QStringLiteral("boom");
    }
    void a_failed_query_gets_a_fallback_and_the_next_is_answered()
    {
        QFETCH(QString, query);
        QFETCH(QString, failure);
        QFETCH(int, draw);
        QFETCH(QString, expected);
        QFETCH(QString, diagnostic);

        DiagCapture diag;
        EngineRig rig;
        if (failure == QLatin1String("analyser"))
            rig.analyzer->script_failure(QStringLiteral("boom"));
        else if (failure == QLatin1String("analyser unknown"))
            rig.analyzer->script_unknown_failure();
        else {
            rig.analyzer->script(make_insight(QStringLiteral("The answer."), QStringLiteral("general"),
                AssistantAction { QStringLiteral("launch_app"), std::nullopt }));
            rig.executor->script_failure(QStringLiteral("action broke"));
        }
        rig.random->push_int(draw);
        rig.engine->start();
        // Not taken for the wake-up item, even with nothing in it: the engine runs.
        rig.engine->process_query(query, {});
        rig.engine->process_query(QStringLiteral("next"), {});
        QTRY_COMPARE(rig.receiver->events.size(), 6);

        QCOMPARE(rig.receiver->events,
            (QStringList { QStringLiteral("status ") + kAnalyzing, QStringLiteral("reply ") + expected,
                QStringLiteral("status ") + kReady, QStringLiteral("status ") + kAnalyzing,
                QStringLiteral("reply answer to next"), QStringLiteral("status ") + kReady }));
        QCOMPARE(rig.receiver->payloads.at(0), (QVariantMap { { QStringLiteral("error"), true } }));
        QCOMPARE(diag.lines(), QStringList { QStringLiteral("Response generation error: ") + diagnostic });
        QCOMPARE(rig.random->remaining(), 0);
    }

    void stop_on_an_idle_engine_ends_it_without_a_word()
    {
        EngineRig rig;
        rig.engine->start();
        QTRY_VERIFY(rig.engine->isRunning());
        rig.engine->stop();
        // Ended inside stop's bounded wait.
        QVERIFY(rig.engine->isFinished());
        QVERIFY(!rig.engine->is_running());
        // Never started again: a new start finds the flag cleared and ends at once.
        rig.engine->start();
        rig.engine->wait();
        QVERIFY(!rig.engine->is_running());
        rig.engine->process_query(QStringLiteral("after the end"), {});
        QCoreApplication::processEvents();
        QCOMPARE(rig.receiver->events, QStringList());
        QCOMPARE(rig.analyzer->call_count(), 0);
    }

    void stop_while_busy_answers_that_query_only()
    {
        EngineRig rig;
        rig.analyzer->set_held(true);
        rig.engine->start();
        rig.engine->process_query(QStringLiteral("first"), {});
        QTRY_COMPARE(rig.analyzer->call_count(), 1);
        rig.engine->process_query(QStringLiteral("second"), {});
        rig.engine->stop();
        // The bounded wait is over; the worker still works on the first query, and no new
        // message would be taken for an answer.
        QVERIFY(rig.engine->isRunning());
        QVERIFY(!rig.engine->is_running());
        rig.analyzer->release();
        QTRY_VERIFY(rig.engine->isFinished());
        QCoreApplication::processEvents();
        QCOMPARE(rig.receiver->events,
            (QStringList { QStringLiteral("status ") + kAnalyzing, QStringLiteral("reply answer to first"),
                QStringLiteral("status ") + kReady }));
        QCOMPARE(rig.analyzer->call_count(), 1);
    }

    void only_the_stops_own_item_ends_the_loop_data()
    {
        QTest::addColumn<bool>("running");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QVariantMap>("context");
        QTest::addColumn<bool>("wake_up");

        const QVariantMap context { { QStringLiteral("source"), QStringLiteral("buddy") } };
        QTest::newRow("the stop's item") << false << QString() << QVariantMap() << true;
        QTest::newRow("empty query while running") << true << QString() << QVariantMap() << false;
        QTest::newRow("empty text with a context after the stop") << false << QString() << context << false;
        QTest::newRow("a query after the stop") << false << QStringLiteral("late") << QVariantMap() << false;
    }
    void only_the_stops_own_item_ends_the_loop()
    {
        QFETCH(bool, running);
        QFETCH(QString, text);
        QFETCH(QVariantMap, context);
        QFETCH(bool, wake_up);
        QCOMPARE(WellbeingRuleEngine::_is_wake_up_item(running, text, context), wake_up);
    }

    void a_query_sent_just_before_the_stop_is_answered_at_most_once()
    {
        EngineRig rig;
        rig.engine->start();
        rig.engine->process_query(QStringLiteral("warm-up"), {});
        QTRY_COMPARE(rig.receiver->events.size(), 3);
        // The worker takes it before or after the flag is cleared (then it is still answered), or
        // finds the flag cleared first; either way nothing after it is answered and the loop ends.
        const QVariantMap context { { QStringLiteral("source"), QStringLiteral("buddy") } };
        rig.engine->process_query(QStringLiteral("late"), context);
        rig.engine->stop();
        QTRY_VERIFY(rig.engine->isFinished());
        QCoreApplication::processEvents();
        const QStringList late = rig.receiver->events.mid(3);
        const QStringList answered { QStringLiteral("status ") + kAnalyzing, QStringLiteral("reply answer to late"),
            QStringLiteral("status ") + kReady };
        QVERIFY2(late.isEmpty() || late == answered, qPrintable(late.join(QStringLiteral(" | "))));
    }

    void an_engine_outliving_its_controller_goes_after_its_last_reply()
    {
        AssistantRig rig;
        rig.parts.with_companion = false;
        FakeExecutor *executor = nullptr;
        rig.parts.engine_maker
            = [&executor](std::shared_ptr<AssistantStore> db, std::shared_ptr<AssistantMemoryStore> memory) {
                  auto analyzer = std::make_unique<FakeAnalyzer>();
                  analyzer->script(make_insight(QStringLiteral("Opened."), QStringLiteral("general"),
                      AssistantAction { QStringLiteral("launch_app"), QVariantMap() }));
                  auto made_executor = std::make_unique<FakeExecutor>();
                  made_executor->set_sleep_ms(2000);
                  executor = made_executor.get();
                  return std::make_unique<WellbeingRuleEngine>(std::move(analyzer), std::move(made_executor),
                      std::make_shared<ScriptedRandom>(), std::move(db), std::move(memory));
              };
        rig.build_started();
        QPointer<AssistantEngine> engine = rig.controller->rule_engine;
        QSignalSpy late_replies(engine.data(), &AssistantEngine::response_received);
        rig.controller->process_user_query(QStringLiteral("open chrome"));
        QTRY_COMPARE(executor->call_count(), 1);

        rig.controller->stop();
        QVERIFY(engine->isRunning());
        rig.controller.reset();
        QCOMPARE(AssistantController::released_engine_count(), 1);
        rig.store->calls.clear();

        QTRY_VERIFY_WITH_TIMEOUT(engine.isNull(), 5000);
        QCOMPARE(AssistantController::released_engine_count(), 0);
        // The reply was sent, but nothing of the controller handled it.
        QCOMPARE(late_replies.size(), 1);
        QCOMPARE(rig.replies.size(), 0);
        QVERIFY(!rig.store->calls.contains(QStringLiteral("set_setting assistant_memory")));
    }
};

NORVELLIX_TEST_CLASS(TestWellbeingRuleEngine)
#include "test_wellbeing_rule_engine.moc"
