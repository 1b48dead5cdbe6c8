#include "assistant_rig.h"

#include "assistant/memory/assistant_memory.h"
#include "support/test_main.h"

#include <QSignalSpy>
#include <QTest>

#include <stdexcept>

using namespace norvellix;
using namespace norvellix::test;

namespace {

const QString kApology
    = QStringLiteral("I encountered an issue analyzing your request. Let me try again with different data.");

QVariantMap map_of(std::initializer_list<std::pair<QString, QVariant>> items)
{
    QVariantMap map;
    for (const auto &[key, value] : items)
        map.insert(key, value);
    return map;
}

QVariantMap action_reply(const QString &name, const QVariantMap &payload, bool success)
{
    return map_of({ { QStringLiteral("focus"), QStringLiteral("general") },
        { QStringLiteral("action"),
            map_of({ { QStringLiteral("name"), name }, { QStringLiteral("payload"), payload } }) },
        { QStringLiteral("action_result"),
            map_of({ { QStringLiteral("success"), success },
                { QStringLiteral("message"), QStringLiteral("Done.") } }) } });
}

// The contents of a context's recent_messages.
QStringList contents(const QVariantMap &context)
{
    QStringList found;
    for (const QVariant &entry : context.value(QStringLiteral("recent_messages")).toList())
        found.append(entry.toMap().value(QStringLiteral("content")).toString());
    return found;
}

nlohmann::ordered_json memory_of(const QVariantMap &context)
{
    return context.value(QStringLiteral("assistant_memory")).value<nlohmann::ordered_json>();
}

} // namespace

class TestConversationTurn : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void arrival_records_then_waits_then_queues_data()
    {
        QTest::addColumn<bool>("visible");
        QTest::newRow("visible companion") << true;
        QTest::newRow("hidden companion") << false;
    }
    void arrival_records_then_waits_then_queues()
    {
        QFETCH(bool, visible);
        AssistantRig rig;
        rig.build_started();
        if (!visible) {
            rig.companion().hide();
            rig.log->calls.clear();
        }
        rig.controller->process_user_query(QStringLiteral("hello"),
            map_of({ { QStringLiteral("source"), QStringLiteral("buddy") }, { QStringLiteral("extra"), 1 } }));

        QStringList expected { QStringLiteral("status Processing query...") };
        if (visible)
            expected << QStringLiteral("companion set_thinking true");
        expected << QStringLiteral("chat set_busy true Working in the background")
                 << QStringLiteral("chat hide_confirmation_actions");
        const QStringList prefixes { QStringLiteral("status"), QStringLiteral("companion"), QStringLiteral("chat"),
            QStringLiteral("engine"), QStringLiteral("log") };
        const QStringList calls = rig.calls_matching(prefixes);
        QCOMPARE(calls.mid(0, expected.size()), expected);
        QCOMPARE(calls.last(), QStringLiteral("log INFO Processed user query: hello..."));
        QCOMPARE(calls.at(calls.size() - 2), QStringLiteral("engine process_query hello"));

        const ConversationEntry entry = rig.controller->conversation_history.last();
        QCOMPARE(entry.role, QStringLiteral("user"));
        QCOMPARE(entry.content, QStringLiteral("hello"));
        QCOMPARE(entry.timestamp, QStringLiteral("2025-06-03T10:00:00"));
        QCOMPARE(entry.source, std::optional<QString>(QStringLiteral("buddy")));
        rig.controller->stop();
    }

    void the_first_context_carries_the_message_profile_and_memory()
    {
        AssistantRig rig;
        rig.parts.companion_visible = false;
        rig.build();
        rig.companion().refuses_show = true;
        rig.controller->start();
        rig.controller->process_user_query(QStringLiteral("hello"),
            map_of({ { QStringLiteral("source"), QStringLiteral("buddy") }, { QStringLiteral("extra"), 1 } }));
        QCOMPARE(rig.engine().queued.size(), 1);
        const QVariantMap context = rig.engine().queued.at(0).second;

        QCOMPARE(contents(context), QStringList { QStringLiteral("hello") });
        QCOMPARE(context.value(QStringLiteral("last_assistant_message")).toString(), QString(""));
        QCOMPARE(context.value(QStringLiteral("last_user_message")).toString(), QStringLiteral("hello"));
        QVERIFY(!context.contains(QStringLiteral("last_assistant_focus")));
        QCOMPARE(context.value(QStringLiteral("source")).toString(), QStringLiteral("buddy"));
        QCOMPARE(context.value(QStringLiteral("extra")).toInt(), 1);
        QCOMPARE(context.value(QStringLiteral("resource_profile")).toMap().value(QStringLiteral("mode")).toString(),
            QStringLiteral("normal"));
        QCOMPARE(json_text(memory_of(context)), json_text(rig.controller->memory_store->snapshot()));
        rig.controller->stop();
    }

    void recent_messages_hold_the_last_six_turns()
    {
        AssistantRig rig;
        rig.parts.companion_visible = false;
        rig.build();
        rig.companion().refuses_show = true;
        rig.controller->start();
        QSignalSpy replies(rig.controller.get(), &AssistantFacade::response_ready);
        for (int i = 1; i <= 3; ++i) {
            rig.controller->process_user_query(QStringLiteral("msg %1").arg(i));
            QTRY_COMPARE(replies.size(), i);
        }
        rig.controller->process_user_query(QStringLiteral("msg 4"));
        const QVariantMap context = rig.engine().queued.at(3).second;
        const QStringList expected { QStringLiteral("reply to msg 1"), QStringLiteral("msg 2"),
            QStringLiteral("reply to msg 2"), QStringLiteral("msg 3"), QStringLiteral("reply to msg 3"),
            QStringLiteral("msg 4") };
        QCOMPARE(contents(context), expected);
        QCOMPARE(context.value(QStringLiteral("last_assistant_message")).toString(), QStringLiteral("reply to msg 3"));
        QCOMPARE(context.value(QStringLiteral("last_user_message")).toString(), QStringLiteral("msg 4"));
        QVERIFY(!context.contains(QStringLiteral("source")));
        QCOMPARE(rig.controller->conversation_history.at(0).source, std::optional<QString>(QStringLiteral("unknown")));
        rig.controller->stop();
    }

    void last_assistant_focus_comes_from_the_latest_reply_with_data_data()
    {
        QTest::addColumn<QVariantList>("replies"); // pairs of text and engine record
        QTest::addColumn<bool>("present");
        QTest::addColumn<QVariant>("focus");
        const QVariantMap screen_time { { QStringLiteral("focus"), QStringLiteral("screen_time") } };
        const QVariantMap error { { QStringLiteral("error"), true } };
        QTest::newRow("a reply without data")
            << QVariantList { QStringLiteral("Hello there."), QVariantMap() } << false << QVariant();
        QTest::newRow("a reply with a focus") << QVariantList { QStringLiteral("Noted."), screen_time } << true
                                              << QVariant(QStringLiteral("screen_time"));
        QTest::newRow("an empty reply is passed over")
            << QVariantList { QStringLiteral("Noted."), screen_time, QStringLiteral("Hello there."), QVariantMap() }
            << true << QVariant(QStringLiteral("screen_time"));
        QTest::newRow("an engine failure gives null")
            << QVariantList { QStringLiteral("Noted."), screen_time, QStringLiteral("Let me check."), error } << true
            << QVariant();
    }
    void last_assistant_focus_comes_from_the_latest_reply_with_data()
    {
        QFETCH(QVariantList, replies);
        QFETCH(bool, present);
        QFETCH(QVariant, focus);
        AssistantRig rig;
        rig.build();
        for (qsizetype i = 0; i + 1 < replies.size(); i += 2)
            rig.controller->_handle_ai_response(replies.at(i).toString(), replies.at(i + 1).toMap());
        const QVariantMap context = rig.controller->_build_query_context();
        QCOMPARE(context.contains(QStringLiteral("last_assistant_focus")), present);
        if (present) {
            const QVariant found = context.value(QStringLiteral("last_assistant_focus"));
            QCOMPARE(found.isNull(), focus.isNull());
            if (!focus.isNull())
                QCOMPARE(found.toString(), focus.toString());
        }
    }

    void the_queued_context_is_a_copy()
    {
        AssistantRig rig;
        rig.build_started();
        rig.controller->process_user_query(QStringLiteral("hello"));
        const QVariantMap context = rig.engine().queued.last().second;
        const qsizetype recent = context.value(QStringLiteral("recent_messages")).toList().size();
        rig.controller->memory_store->update([](AssistantMemory &memory) { memory["preferred_tone"] = "direct"; });
        rig.controller->conversation_history.append(ConversationEntry { QStringLiteral("user"), QStringLiteral("later"),
            QStringLiteral("2025-06-03T10:00:01"), QStringLiteral("buddy"), std::nullopt });
        QCOMPARE(json_text(memory_of(context)["preferred_tone"]), QStringLiteral(R"("warm")"));
        QCOMPARE(context.value(QStringLiteral("recent_messages")).toList().size(), recent);
        rig.controller->stop();
    }

    void a_reply_is_recorded_remembered_announced_then_said()
    {
        AssistantRig rig;
        rig.build();
        rig.log->calls.clear();
        rig.controller->_handle_ai_response(QStringLiteral("You're at 4h 10m today."),
            map_of({ { QStringLiteral("focus"), QStringLiteral("screen_time") } }));
        const QStringList expected { QStringLiteral("store get_daypart_productivity 7"),
            QStringLiteral("store get_app_transition_pattern 2 7"), QStringLiteral("store get_known_apps 3"),
            QStringLiteral("store set_setting assistant_memory"),
            QStringLiteral("response_ready You're at 4h 10m today."), QStringLiteral("companion set_thinking false"),
            QStringLiteral("companion say You're at 4h 10m today."), QStringLiteral("chat set_busy false"),
            QStringLiteral("chat hide_confirmation_actions"), QStringLiteral("status Ready"),
            QStringLiteral("log INFO AI response generated: You're at 4h 10m today....") };
        QCOMPARE(rig.log->calls, expected);
        const ConversationEntry entry = rig.controller->conversation_history.last();
        QCOMPARE(entry.role, QStringLiteral("assistant"));
        QVERIFY(!entry.source);
        const ReplyData data = rig.replies.last().data;
        QCOMPARE(entry.structured_data, std::optional<ReplyData>(data));
        QCOMPARE(data.value(QStringLiteral("focus")).toString(), QStringLiteral("screen_time"));
        QCOMPARE(data.value(QStringLiteral("screen_time")).toMap().value(QStringLiteral("total_minutes")).toInt(), 250);
    }

    void a_reply_ends_thinking_while_the_companion_is_hidden()
    {
        AssistantRig rig;
        rig.build();
        rig.companion().hide();
        rig.log->calls.clear();
        rig.controller->_handle_ai_response(QStringLiteral("Done."), {});
        const QStringList calls = rig.calls_matching({ QStringLiteral("companion"), QStringLiteral("chat") });
        QCOMPARE(calls,
            QStringList({ QStringLiteral("companion set_thinking false"), QStringLiteral("chat set_busy false"),
                QStringLiteral("chat hide_confirmation_actions") }));
        QCOMPARE(rig.replies.size(), 1);
    }

    void confirmation_buttons_follow_the_latest_reply()
    {
        AssistantRig rig;
        rig.build_started();
        QVariantMap asks = action_reply(QStringLiteral("delete_path"), {}, true);
        QVariantMap result = asks.value(QStringLiteral("action_result")).toMap();
        result.insert(QStringLiteral("data"), map_of({ { QStringLiteral("confirmation_required"), true } }));
        asks.insert(QStringLiteral("action_result"), result);

        rig.controller->_handle_ai_response(QStringLiteral("Delete notes.txt?"), asks);
        QVERIFY(rig.companion().chat.confirmation_shown);
        rig.controller->process_user_query(QStringLiteral("wait"));
        QVERIFY(!rig.companion().chat.confirmation_shown);
        rig.controller->_handle_ai_response(QStringLiteral("Fine."), {});
        QVERIFY(!rig.companion().chat.confirmation_shown);

        // Only a true flag asks: a text does not.
        result.insert(
            QStringLiteral("data"), map_of({ { QStringLiteral("confirmation_required"), QStringLiteral("true") } }));
        asks.insert(QStringLiteral("action_result"), result);
        rig.controller->_handle_ai_response(QStringLiteral("Delete notes.txt?"), asks);
        QVERIFY(!rig.companion().chat.confirmation_shown);
        rig.controller->stop();
    }

    void a_failed_reply_releases_the_chat_with_the_apology()
    {
        AssistantRig rig;
        rig.build();
        rig.companion().chat.set_busy(true, QStringLiteral("Working in the background"));
        rig.companion().set_thinking(true);
        rig.store->failures.insert(QStringLiteral("set_setting"));
        rig.log->calls.clear();
        rig.controller->_handle_ai_response(QStringLiteral("You're at 4h 10m today."), {});

        QCOMPARE(rig.logger.matching(QStringLiteral("ERROR")),
            QStringList { QStringLiteral("ERROR Error handling AI response: scripted failure: set_setting") });
        QCOMPARE(rig.replies.size(), 1);
        QCOMPARE(rig.replies.at(0).text, kApology);
        QCOMPARE(rig.replies.at(0).data, map_of({ { QStringLiteral("error"), true } }));
        QVERIFY(!rig.companion().thinking);
        QVERIFY(!rig.companion().chat.busy);
        QVERIFY(!rig.companion().chat.confirmation_shown);
        QVERIFY(rig.log->calls.contains(QStringLiteral("companion say ") + kApology));
        QVERIFY(!rig.log->calls.contains(QStringLiteral("status Ready")));
    }

    void a_message_to_an_engine_that_does_not_run_gets_the_apology_data()
    {
        QTest::addColumn<bool>("started_and_stopped");
        QTest::newRow("before start") << false;
        QTest::newRow("after stop") << true;
    }
    void a_message_to_an_engine_that_does_not_run_gets_the_apology()
    {
        QFETCH(bool, started_and_stopped);
        AssistantRig rig;
        rig.build();
        if (started_and_stopped) {
            rig.companion().refuses_show = true;
            rig.companion().hide();
            rig.controller->start();
            rig.controller->stop();
        }
        const qsizetype history = rig.controller->conversation_history.size();
        const qsizetype queued = rig.engine().queued.size();
        rig.controller->process_user_query(QStringLiteral("are you there?"));

        QCOMPARE(rig.engine().queued.size(), queued);
        QCOMPARE(rig.controller->conversation_history.size(), history + 1);
        QCOMPARE(rig.controller->conversation_history.last().content, QStringLiteral("are you there?"));
        QCOMPARE(rig.logger.matching(QStringLiteral("ERROR")),
            QStringList { QStringLiteral("ERROR Error processing query: assistant engine is not running") });
        QCOMPARE(rig.replies.size(), 1);
        QCOMPARE(rig.replies.at(0).text, kApology);
        QVERIFY(rig.log->calls.contains(QStringLiteral("companion say ") + kApology));
        QVERIFY(!rig.companion().chat.busy);
    }

    void reply_text_gives_its_data_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QVariantMap>("expected");
        const auto screen_time = [](int hours, int minutes) {
            return QVariantMap { { QStringLiteral("screen_time"),
                QVariantMap { { QStringLiteral("hours"), hours }, { QStringLiteral("minutes"), minutes },
                    { QStringLiteral("total_minutes"), hours * 60 + minutes } } } };
        };
        const auto apps = [](QStringList names) {
            return QVariantMap { { QStringLiteral("mentioned_apps"), QVariant(names).toList() } };
        };
        QTest::newRow("hours and minutes") << QStringLiteral("You're at 4h 10m today.") << screen_time(4, 10);
        QTest::newRow("blanks") << QStringLiteral("about 2 h 30 m") << screen_time(2, 30);
        QTest::newRow("hours alone") << QStringLiteral("12h") << screen_time(12, 0);
        QTest::newRow("minutes alone") << QStringLiteral("50m") << QVariantMap();
        QTest::newRow("capital H") << QStringLiteral("4H") << QVariantMap();
        QTest::newRow("first duration wins") << QStringLiteral("1h 5m, then 3h") << screen_time(1, 5);
        QTest::newRow("apps in table order") << QStringLiteral("I opened chrome and Word.")
                                             << apps({ QStringLiteral("Chrome"), QStringLiteral("Word") });
        QTest::newRow("inside a word") << QStringLiteral("your password") << apps({ QStringLiteral("Word") });
        QTest::newRow("table order, not text order")
            << QStringLiteral("Teams, then Discord") << apps({ QStringLiteral("Discord"), QStringLiteral("Teams") });
        QTest::newRow("keyword inside a word")
            << QStringLiteral("interesting") << QVariantMap { { QStringLiteral("has_action"), true } };
        QTest::newRow("nothing") << QStringLiteral("Hello there.") << QVariantMap();
        QTest::newRow("huge hours saturate") << QStringLiteral("99999999999h") << screen_time(2147483647, 0);
    }
    void reply_text_gives_its_data()
    {
        QFETCH(QString, text);
        QFETCH(QVariantMap, expected);
        ReplyData found = extract_structured_data(text);
        if (expected.contains(QStringLiteral("screen_time"))) {
            // Whole numbers compare by value, whatever their width.
            const QVariantMap got = found.take(QStringLiteral("screen_time")).toMap();
            const QVariantMap want = expected.take(QStringLiteral("screen_time")).toMap();
            for (const QString &key : want.keys())
                QCOMPARE(got.value(key).toLongLong(), want.value(key).toLongLong());
            QCOMPARE(got.keys(), want.keys());
        }
        QCOMPARE(found, expected);
    }

    void engine_keys_replace_extracted_ones()
    {
        AssistantRig rig;
        rig.build();
        rig.controller->_handle_ai_response(QStringLiteral("Take a break."),
            map_of({ { QStringLiteral("has_action"), false }, { QStringLiteral("focus"), QStringLiteral("break") } }));
        QCOMPARE(rig.replies.last().data,
            map_of({ { QStringLiteral("has_action"), false }, { QStringLiteral("focus"), QStringLiteral("break") } }));
    }

    void successful_actions_are_remembered_data()
    {
        QTest::addColumn<QVariantMap>("reply");
        QTest::addColumn<QString>("member");
        QTest::addColumn<QString>("expected"); // JSON text of the member afterwards
        QTest::addColumn<QString>("favorites");
        QTest::newRow("tone") << action_reply(QStringLiteral("save_preference"),
            map_of({ { QStringLiteral("preference"), QStringLiteral("tone") },
                { QStringLiteral("value"), QStringLiteral("direct") } }),
            true) << QStringLiteral("preferred_tone")
                              << QStringLiteral(R"("direct")") << QStringLiteral(R"({"save_preference": 1})");
        QTest::newRow("detail without a value keeps it") << action_reply(QStringLiteral("save_preference"),
            map_of({ { QStringLiteral("preference"), QStringLiteral("detail_level") } }),
            true) << QStringLiteral("detail_level") << QStringLiteral(R"("normal")")
                                                         << QStringLiteral(R"({"save_preference": 1})");
        QTest::newRow("failed action") << action_reply(QStringLiteral("save_preference"),
            map_of({ { QStringLiteral("preference"), QStringLiteral("tone") },
                { QStringLiteral("value"), QStringLiteral("direct") } }),
            false) << QStringLiteral("preferred_tone")
                                       << QStringLiteral(R"("warm")") << QStringLiteral("{}");
        QTest::newRow("routine") << action_reply(QStringLiteral("save_routine"),
            map_of({ { QStringLiteral("routine_name"), QStringLiteral("study") },
                { QStringLiteral("steps"),
                    QVariantList { map_of({ { QStringLiteral("name"), QStringLiteral("open_notepad") } }) } } }),
            true) << QStringLiteral("routines")
                                 << QStringLiteral(R"({"study": [{"name": "open_notepad"}]})")
                                 << QStringLiteral(R"({"save_routine": 1})");
    }
    void successful_actions_are_remembered()
    {
        QFETCH(QVariantMap, reply);
        QFETCH(QString, member);
        QFETCH(QString, expected);
        QFETCH(QString, favorites);
        AssistantRig rig;
        rig.build_started();
        rig.controller->_handle_ai_response(QStringLiteral("Done."), reply);
        const nlohmann::ordered_json memory = rig.controller->memory_store->snapshot();
        QCOMPARE(json_text(memory[member.toStdString()]), expected);
        QCOMPARE(json_text(memory["favorite_actions"]), favorites);
        QCOMPARE(rig.store->settings.value(QStringLiteral("assistant_memory")), assistant_memory_text(memory));
        rig.controller->process_user_query(QStringLiteral("next"));
        QCOMPARE(json_text(memory_of(rig.engine().queued.last().second)), json_text(memory));
        rig.controller->stop();
    }

    void logged_texts_keep_fifty_characters()
    {
        AssistantRig rig;
        rig.build_started();
        // 49 letters and a character outside the basic plane, then more.
        const QString message
            = QString(49, QLatin1Char('a')) + QString::fromUtf8("\xF0\x9F\x98\x80") + QStringLiteral("tail");
        rig.controller->process_user_query(message);
        QVERIFY(rig.logger.lines.contains(QStringLiteral("INFO Processed user query: ") + QString(49, QLatin1Char('a'))
            + QString::fromUtf8("\xF0\x9F\x98\x80") + QStringLiteral("...")));
        rig.controller->stop();
    }
};

NORVELLIX_TEST_CLASS(TestConversationTurn)
#include "test_conversation_turn.moc"
