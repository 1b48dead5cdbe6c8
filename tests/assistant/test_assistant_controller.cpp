#include "assistant_rig.h"

#include "assistant/memory/assistant_store.h"
#include "assistant/assistant_parts.h"
#include "app/norvellix_app.h"
#include "core/database/database.h"
#include "support/diag_capture.h"
#include "support/shell_fixture.h"
#include "support/test_main.h"

#include <QPointer>
#include <QSignalSpy>
#include <QTest>

using namespace norvellix;
using namespace norvellix::test;

class TestAssistantController : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void construction_builds_wires_and_writes_the_memory_in_order()
    {
        AssistantRig rig;
        rig.build();

        const QStringList expected {
            QStringLiteral("parts make_generator"),
            QStringLiteral("parts make_engine"),
            QStringLiteral("engine connect response_received"),
            QStringLiteral("engine connect status_update"),
            QStringLiteral("parts make_companion"),
            QStringLiteral("companion show"),
            QStringLiteral("companion connect message_received"),
            QStringLiteral("companion connect visibility_changed"),
            QStringLiteral("log INFO DesktopBuddy initialized"),
            QStringLiteral("store get_setting assistant_character"),
            QStringLiteral("store get_setting assistant_memory"),
            QStringLiteral("store get_daypart_productivity 7"),
            QStringLiteral("store get_app_transition_pattern 2 7"),
            QStringLiteral("store get_known_apps 3"),
            QStringLiteral("store set_setting assistant_memory"),
            QStringLiteral("log INFO AssistantController initialized"),
        };
        QCOMPARE(rig.log->calls, expected);
        QVERIFY(!rig.engine().isRunning());
        QVERIFY(!rig.controller->suggestion_timer->isActive());
        QCOMPARE(rig.companion().pos(), QPoint(1920 - 128 - 20, 1080 - 128 - 20));
        QCOMPARE(rig.controller->user_preferences.value(QStringLiteral("assistant_character")).toString(),
            QStringLiteral("zephel"));
    }

    void companion_switched_off_leaves_out_every_companion_step()
    {
        AssistantRig rig;
        rig.config.ASSISTANT_CONFIG.insert(QStringLiteral("enable_buddy"), false);
        rig.build_started();
        QVERIFY(!rig.log->calls.contains(QStringLiteral("parts make_companion")));
        QVERIFY(!rig.controller->buddy);
        QVERIFY(rig.engine().queued.isEmpty());
        QVERIFY(rig.controller->suggestion_timer->isActive());
        rig.controller->stop();
        QVERIFY(!rig.log->calls.join(QLatin1Char('\n')).contains(QStringLiteral("companion")));
    }

    void failing_companion_factory_does_not_stop_construction()
    {
        AssistantRig rig;
        rig.log->failures.insert(QStringLiteral("parts make_companion"));
        rig.build();
        QVERIFY(!rig.controller->buddy);
        QCOMPARE(rig.logger.matching(QStringLiteral("ERROR")),
            QStringList { QStringLiteral("ERROR Failed to initialize buddy: scripted failure: parts make_companion") });
        QVERIFY(rig.logger.lines.contains(QStringLiteral("INFO AssistantController initialized")));
    }

    void preferences_hold_the_eight_keys_with_the_stored_character_data()
    {
        QTest::addColumn<std::optional<QString>>("stored");
        QTest::addColumn<QString>("character");
        QTest::newRow("absent") << std::optional<QString>() << QStringLiteral("zephel");
        QTest::newRow("ember") << std::optional<QString>(QStringLiteral("ember")) << QStringLiteral("ember");
    }
    void preferences_hold_the_eight_keys_with_the_stored_character()
    {
        QFETCH(std::optional<QString>, stored);
        QFETCH(QString, character);
        AssistantRig rig;
        if (stored)
            rig.store->settings.insert(QStringLiteral("assistant_character"), *stored);
        rig.build();
        const QVariantMap expected {
            { QStringLiteral("tone"), QStringLiteral("friendly") },
            { QStringLiteral("detail_level"), QStringLiteral("normal") },
            { QStringLiteral("notifications_enabled"), true },
            { QStringLiteral("proactive_suggestions"), true },
            { QStringLiteral("response_style"), QStringLiteral("balanced") },
            { QStringLiteral("buddy_visible"), true },
            { QStringLiteral("voice_feedback"), false },
            { QStringLiteral("assistant_character"), character },
        };
        QCOMPARE(rig.controller->user_preferences, expected);
    }

    void stored_memory_is_repaired_and_written_back_data()
    {
        QTest::addColumn<std::optional<QString>>("stored");
        QTest::addColumn<QString>("written");
        const QString defaults = QStringLiteral(R"({"preferred_tone": "warm", "detail_level": "normal", )"
                                                R"("favorite_actions": {}, "routines": {}, )"
                                                R"("inferred": {"top_known_apps": []}})");
        QTest::newRow("absent") << std::optional<QString>() << defaults;
        QTest::newRow("not json") << std::optional<QString>(QStringLiteral("not json")) << defaults;
        QTest::newRow("number") << std::optional<QString>(QStringLiteral("42")) << defaults;
        QTest::newRow("array") << std::optional<QString>(QStringLiteral("[]")) << defaults;
        QTest::newRow("empty text") << std::optional<QString>(QString()) << defaults;
        QTest::newRow("brief, old inferred and an extra key")
            << std::optional<QString>(QStringLiteral(
                   R"({"detail_level":"brief","inferred":{"preferred_daypart":"evening"},"theme":"dark"})"))
            << QStringLiteral(R"({"preferred_tone": "warm", "detail_level": "brief", "favorite_actions": {}, )"
                              R"("routines": {}, "inferred": {"top_known_apps": []}})");
        QTest::newRow("favorites as a list")
            << std::optional<QString>(QStringLiteral(R"({"favorite_actions": []})")) << defaults;
        QTest::newRow("favorite count as text")
            << std::optional<QString>(QStringLiteral(R"({"favorite_actions": {"show_stats": "2"}})")) << defaults;
        QTest::newRow("routine not a list")
            << std::optional<QString>(QStringLiteral(R"({"routines": {"a": 5}})")) << defaults;
        QTest::newRow("null detail level")
            << std::optional<QString>(QStringLiteral(R"({"detail_level": null})")) << defaults;
        QTest::newRow("tone as a number")
            << std::optional<QString>(QStringLiteral(R"({"preferred_tone": 3})")) << defaults;
        QTest::newRow("sound favorites stay")
            << std::optional<QString>(QStringLiteral(R"({"favorite_actions": {"show_stats": 2}})"))
            << QStringLiteral(R"({"preferred_tone": "warm", "detail_level": "normal", )"
                              R"("favorite_actions": {"show_stats": 2}, "routines": {}, )"
                              R"("inferred": {"favorite_action": "show_stats", "top_known_apps": []}})");
    }
    void stored_memory_is_repaired_and_written_back()
    {
        QFETCH(std::optional<QString>, stored);
        QFETCH(QString, written);
        AssistantRig rig;
        if (stored)
            rig.store->settings.insert(QStringLiteral("assistant_memory"), *stored);
        rig.build();
        QCOMPARE(rig.store->settings.value(QStringLiteral("assistant_memory")), written);
        QVERIFY(rig.logger.matching(QStringLiteral("ERROR")).isEmpty());
    }

    void start_applies_preferences_then_greets_once_data()
    {
        QTest::addColumn<bool>("refuses_show");
        QTest::addColumn<int>("interval");
        QTest::addColumn<bool>("greeting");
        QTest::newRow("visible") << false << 0 << true;
        QTest::newRow("visible, short interval") << false << 200 << true;
        QTest::newRow("hidden") << true << 0 << true;
        QTest::newRow("visible, silent start") << false << 0 << false;
    }
    void start_applies_preferences_then_greets_once()
    {
        QFETCH(bool, refuses_show);
        QFETCH(int, interval);
        QFETCH(bool, greeting);
        AssistantRig rig;
        rig.config.ASSISTANT_CONFIG.remove(QStringLiteral("suggestion_check_interval"));
        if (interval)
            rig.config.ASSISTANT_CONFIG.insert(QStringLiteral("suggestion_check_interval"), interval);
        rig.parts.companion_visible = false;
        rig.build();
        rig.companion().refuses_show = refuses_show;
        rig.log->calls.clear();
        rig.controller->set_greeting(greeting);
        rig.controller->start();

        QVERIFY(rig.engine().isRunning());
        QVERIFY(rig.controller->suggestion_timer->isActive());
        QCOMPARE(rig.controller->suggestion_timer->interval(), interval ? interval : 300000);
        QStringList expected { QStringLiteral("generator set_tone supportive") };
        if (!refuses_show)
            expected << QStringLiteral("companion show");
        expected << QStringLiteral("companion set_character zephel") << QStringLiteral("status Assistant active")
                 << QStringLiteral("log INFO Assistant services started");
        const QStringList calls = rig.calls_matching({ QStringLiteral("generator"), QStringLiteral("companion"),
            QStringLiteral("status"), QStringLiteral("log"), QStringLiteral("engine") });
        QCOMPARE(calls.mid(0, expected.size()), expected);
        if (refuses_show || !greeting) {
            QCOMPARE(calls.size(), expected.size());
            QVERIFY(rig.engine().queued.isEmpty());
        } else {
            QCOMPARE(rig.engine().queued.size(), 1);
            QCOMPARE(rig.engine().queued.at(0).first, QStringLiteral("greeting"));
            QCOMPARE(
                rig.engine().queued.at(0).second.value(QStringLiteral("source")).toString(), QStringLiteral("system"));
        }
        rig.controller->stop();
    }

    void start_whose_preferences_fail_reports_and_keeps_the_engine()
    {
        AssistantRig rig;
        rig.log->failures.insert(QStringLiteral("companion set_character zephel"));
        rig.build();
        QSignalSpy statuses(rig.controller.get(), &AssistantFacade::status_changed);
        rig.controller->start();
        QCOMPARE(statuses.size(), 1);
        QCOMPARE(statuses.at(0).at(0).toString(), QStringLiteral("Assistant error"));
        QCOMPARE(rig.logger.matching(QStringLiteral("ERROR")),
            QStringList {
                QStringLiteral("ERROR Failed to start assistant: scripted failure: companion set_character zephel") });
        QVERIFY(rig.engine().isRunning());
        QVERIFY(!rig.controller->suggestion_timer->isActive());
        QVERIFY(rig.engine().queued.isEmpty());
        rig.controller->stop();
    }

    void stop_ends_engine_timer_and_companion_then_reports()
    {
        AssistantRig rig;
        rig.build_started();
        rig.controller->stop();
        const QStringList expected { QStringLiteral("engine stop"), QStringLiteral("companion cleanup"),
            QStringLiteral("companion hide"), QStringLiteral("status Assistant stopped"),
            QStringLiteral("log INFO Assistant services stopped") };
        QCOMPARE(rig.calls_from(QStringLiteral("engine stop")), expected);
        QVERIFY(!rig.engine().isRunning());
        QVERIFY(!rig.controller->suggestion_timer->isActive());
    }

    void engine_status_and_companion_visibility_are_passed_on()
    {
        AssistantRig rig;
        rig.build();
        QSignalSpy statuses(rig.controller.get(), &AssistantFacade::status_changed);
        QSignalSpy visibility(rig.controller.get(), &AssistantController::buddy_visibility_changed);
        Q_EMIT rig.engine().status_update(QStringLiteral("Analyzing patterns..."));
        rig.companion().hide();
        QCOMPARE(statuses.size(), 1);
        QCOMPARE(statuses.at(0).at(0).toString(), QStringLiteral("Analyzing patterns..."));
        QCOMPARE(visibility.size(), 1);
        QCOMPARE(visibility.at(0).at(0).toBool(), false);
    }

    void companion_goes_to_the_corner_of_the_available_area_data()
    {
        QTest::addColumn<QRect>("area");
        QTest::addColumn<int>("size");
        QTest::addColumn<QPoint>("corner");
        QTest::newRow("laptop") << QRect(0, 0, 1366, 728) << 128 << QPoint(1218, 580);
        QTest::newRow("top panel") << QRect(0, 32, 1920, 1048) << 128 << QPoint(1772, 932);
        QTest::newRow("right of another screen") << QRect(1920, 0, 2560, 1440) << 128 << QPoint(4332, 1292);
        QTest::newRow("left panel") << QRect(48, 0, 1872, 1080) << 128 << QPoint(1772, 932);
        QTest::newRow("no size given") << QRect(0, 0, 1366, 728) << 0 << QPoint(1218, 580);
        QTest::newRow("small companion") << QRect(0, 0, 1366, 728) << 64 << QPoint(1282, 644);
    }
    void companion_goes_to_the_corner_of_the_available_area()
    {
        QFETCH(QRect, area);
        QFETCH(int, size);
        QFETCH(QPoint, corner);
        AssistantRig rig;
        rig.parts.area = area;
        rig.parts.companion_size = size;
        rig.build();
        QCOMPARE(rig.companion().pos(), corner);
    }

    void without_a_screen_the_companion_is_not_placed()
    {
        AssistantRig rig;
        rig.parts.area.reset();
        rig.build();
        QVERIFY(rig.controller->buddy);
        QCOMPARE(rig.logger.matching(QStringLiteral("ERROR Failed to initialize buddy: ")).size(), 1);
        QVERIFY(!rig.logger.lines.contains(QStringLiteral("INFO DesktopBuddy initialized")));
    }

    void an_engine_still_working_outlives_its_controller_until_it_finishes()
    {
        AssistantRig rig;
        rig.parts.companion_visible = false;
        rig.build();
        rig.companion().refuses_show = true;
        rig.controller->start();
        rig.engine().set_busy_ms(2000);
        rig.controller->process_user_query(QStringLiteral("slow question"));
        QPointer<FakeAssistantEngine> engine = rig.parts.engine;

        rig.controller->stop();
        // The bounded wait ended with the worker still busy.
        QVERIFY(engine);
        QVERIFY(engine->isRunning());
        rig.controller.reset();
        QVERIFY(engine);
        QCOMPARE(AssistantController::released_engine_count(), 1);
        QTRY_VERIFY_WITH_TIMEOUT(!engine, 10000);
        QCOMPARE(AssistantController::released_engine_count(), 0);
        // Its late reply reached nobody.
        QVERIFY(rig.replies.isEmpty());
    }

    // An engine stuck in an action past its stop deadline is let go at once, and the exit's
    // bounded wait gives up on it without destroying it.
    void a_stuck_engine_is_let_go_at_stop()
    {
        AssistantRig rig;
        rig.build();
        rig.controller->start();
        rig.engine().set_busy_ms(3000);
        rig.controller->process_user_query(QStringLiteral("slow question"));
        QPointer<FakeAssistantEngine> engine = rig.parts.engine;
        rig.controller->stop();
        QVERIFY(engine && engine->isRunning());
        QCOMPARE(AssistantController::released_engine_count(), 1);
        QVERIFY(!AssistantController::wait_for_released_engines(50));
        QVERIFY(engine);
        QCOMPARE(AssistantController::released_engine_count(), 1);
        // A message after the stop is answered at once, not queued behind the stuck action.
        rig.controller->process_user_query(QStringLiteral("hello?"));
        QVERIFY(AssistantController::wait_for_released_engines(10000));
        QVERIFY(!engine);
    }

    void released_engines_are_waited_for_at_exit()
    {
        AssistantRig rig;
        rig.build();
        rig.controller->start();
        rig.engine().set_busy_ms(1500);
        rig.controller->process_user_query(QStringLiteral("slow question"));
        QPointer<FakeAssistantEngine> engine = rig.parts.engine;
        rig.controller->stop();
        rig.controller.reset();
        QVERIFY(engine);
        AssistantController::wait_for_released_engines();
        QVERIFY(!engine);
    }

    void one_message_reads_each_record_once_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QStringList>("beyond_snapshot"); // reads besides the snapshot's eleven
        QTest::addColumn<QString>("reply_start");
        QTest::newRow("the stats action") << QStringLiteral("show stats") << QStringList()
                                          << QStringLiteral("Here's your quick snapshot: 2h 0m of screen time today, "
                                                            "about 40% productive time, and your main apps are VS "
                                                            "Code, Slack.");
        QTest::newRow("an application's time this week")
            << QStringLiteral("how much time did i spend in blender this week")
            << QStringList { QStringLiteral("get_known_apps 30"),
                   QStringLiteral("get_usage_between 2025-06-02 2025-06-03 50") }
            << QStringLiteral("You've spent 1h 0m in Blender this week.");
        QTest::newRow("a bare application name")
            << QStringLiteral("blender") << QStringList { QStringLiteral("get_known_apps 30") } << QString();
        QTest::newRow("a launch") << QStringLiteral("launch blender")
                                  << QStringList { QStringLiteral("get_known_apps 30") } << QString();
    }
    // The analysis, the answer, the action and the memory refresh after the reply share one set
    // of reads: the stats action takes today's figures the snapshot read, and the known
    // applications asked for by the detection, the answer and the launch are read once.
    void one_message_reads_each_record_once()
    {
        QFETCH(QString, message);
        QFETCH(QStringList, beyond_snapshot);
        QFETCH(QString, reply_start);
        AssistantRig rig;
        rig.config.ASSISTANT_CONFIG.insert(QStringLiteral("enable_buddy"), false);
        script_day(*rig.store, QDate(2025, 6, 3), 7200, 0.4,
            { { QStringLiteral("VS Code"), 3000 }, { QStringLiteral("Slack"), 2000 },
                { QStringLiteral("Word"), 900 } });
        rig.store->recent_usage.top_apps = { { QStringLiteral("Blender"), 3600 } };
        rig.store->period_usage.insert(
            QStringLiteral("2025-06-02 2025-06-03"), PeriodUsage { 9000, 0, { { QStringLiteral("Blender"), 3600 } } });
        rig.store->known_apps
            = { { QStringLiteral("Blender"), QStringLiteral("blender"), QString(), QStringLiteral("Other"), 3600 } };
        ProductionAssistantParts parts(rig.clock, &rig.load);
        AssistantController controller(nullptr, rig.store, &rig.logger, nullptr, &parts);
        controller.start();
        QSignalSpy replies(&controller, &AssistantFacade::response_ready);
        rig.store->calls.clear();

        controller.process_user_query(message);
        QVERIFY(replies.wait(5000));
        controller.stop();

        QStringList reads = rig.store->calls;
        reads.removeAll(QStringLiteral("set_setting assistant_memory"));
        QStringList once = reads;
        once.removeDuplicates();
        QCOMPARE(reads, once);
        const QStringList snapshot { QStringLiteral("get_total_screen_time 2025-06-03"),
            QStringLiteral("get_total_screen_time 2025-06-02"), QStringLiteral("get_productive_ratio_today"),
            QStringLiteral("get_top_apps_today 5"), QStringLiteral("get_today_usage true"),
            QStringLiteral("get_recent_usage_summary 1 5"), QStringLiteral("get_app_transition_pattern 1 7"),
            QStringLiteral("get_daypart_productivity 7"), QStringLiteral("get_focus_sessions_today"),
            QStringLiteral("get_trend_comparison 7"), QStringLiteral("get_most_productive_hour_today") };
        QCOMPARE(reads.mid(0, snapshot.size()), snapshot);
        // The refresh after the reply reads the known applications of its own list.
        QCOMPARE(reads.mid(snapshot.size()), beyond_snapshot + QStringList { QStringLiteral("get_known_apps 3") });
        QVERIFY2(
            replies.first().first().toString().startsWith(reply_start), qPrintable(replies.first().first().toString()));
    }

    void the_shell_shows_the_controllers_suggestion_as_a_balloon()
    {
        ShellFixture fixture;
        fixture.db.clock().set_local(QStringLiteral("2025-06-03 16:00:00"));
        fixture.db.insert_usage(
            QStringLiteral("2025-06-03 08:00:00.000000"), QStringLiteral("VS Code"), QStringLiteral("main.cpp"), 23400);
        fixture.db.config().ASSISTANT_CONFIG.insert(QStringLiteral("suggestion_check_interval"), 200);
        fixture.set("assistant_enabled", QStringLiteral("true"));
        FakeSystemLoad load;
        load.script({ load_reading(5.0, 20.0) });
        ProductionAssistantParts parts(fixture.db.clock(), &load);
        fixture.services.assistant_maker = [&parts](ActivityMonitor *monitor, Database &database, QObject *host) {
            return std::make_unique<AssistantController>(
                monitor, std::make_shared<DatabaseAssistantStore>(database), nullptr, host, &parts);
        };
        fixture.start_lazy(true);
        QVERIFY(qobject_cast<AssistantController *>(fixture.app->assistant));

        QTRY_VERIFY_WITH_TIMEOUT(!fixture.balloons(QStringLiteral("Norvellix Suggestion")).isEmpty(), 2000);
        const auto balloon = fixture.balloons(QStringLiteral("Norvellix Suggestion")).first();
        QCOMPARE(balloon.text,
            QStringLiteral("You've logged 6h 30m today. A short screen break would help reduce eye strain."));
        fixture.app.reset();
    }
};

NORVELLIX_TEST_CLASS(TestAssistantController)
#include "test_assistant_controller.moc"
