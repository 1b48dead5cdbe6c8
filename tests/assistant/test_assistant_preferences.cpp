#include "assistant_rig.h"

#include "assistant/assistant_logger.h"
#include "assistant/memory/assistant_memory.h"
#include "support/test_main.h"

#include <QTest>

using namespace norvellix;
using namespace norvellix::test;

namespace {

const QStringList kPartsCalls { QStringLiteral("generator"), QStringLiteral("companion") };

ConversationEntry entry_of(const QString &content)
{
    return ConversationEntry { QStringLiteral("user"), content, QStringLiteral("2025-06-03T10:00:00"),
        QStringLiteral("buddy"), std::nullopt };
}

} // namespace

class TestAssistantPreferences : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void applying_rebuilds_from_defaults_and_the_stored_character_data()
    {
        QTest::addColumn<QVariant>("stored_character");
        QTest::addColumn<bool>("with_generator");
        QTest::addColumn<bool>("with_companion");
        QTest::addColumn<bool>("visible_before");
        QTest::addColumn<QStringList>("expected");

        QTest::newRow("defaults, shown companion") << QVariant() << true << true << true
                                                   << QStringList { QStringLiteral("generator set_tone supportive"),
                                                          QStringLiteral("companion set_character zephel") };
        QTest::newRow("stored character, hidden companion")
            << QVariant(QStringLiteral("ember")) << true << true << false
            << QStringList { QStringLiteral("generator set_tone supportive"), QStringLiteral("companion show"),
                   QStringLiteral("companion set_character ember") };
        QTest::newRow("no generator") << QVariant() << false << true << false
                                      << QStringList { QStringLiteral("companion show"),
                                             QStringLiteral("companion set_character zephel") };
        QTest::newRow("no companion") << QVariant(QStringLiteral("moss")) << true << false << false
                                      << QStringList { QStringLiteral("generator set_tone supportive") };
        QTest::newRow("neither") << QVariant() << false << false << false << QStringList();
    }
    void applying_rebuilds_from_defaults_and_the_stored_character()
    {
        QFETCH(QVariant, stored_character);
        QFETCH(bool, with_generator);
        QFETCH(bool, with_companion);
        QFETCH(bool, visible_before);
        QFETCH(QStringList, expected);

        AssistantRig rig;
        if (stored_character.isValid())
            rig.store->settings.insert(QStringLiteral("assistant_character"), stored_character.toString());
        rig.parts.with_generator = with_generator;
        rig.parts.with_companion = with_companion;
        rig.parts.companion_visible = visible_before;
        rig.build();
        // Whatever was merged in before is forgotten: the record is rebuilt.
        rig.controller->user_preferences.insert(QStringLiteral("buddy_visible"), false);
        rig.controller->user_preferences.insert(QStringLiteral("tone"), QStringLiteral("direct"));
        rig.controller->user_preferences.insert(QStringLiteral("assistant_character"), QStringLiteral("glint"));
        if (with_companion)
            rig.companion().move(5, 5);
        rig.log->calls.clear();

        rig.controller->_load_and_apply_preferences();
        QCOMPARE(rig.calls_matching(kPartsCalls), expected);
        QCOMPARE(rig.controller->user_preferences, rig.controller->_load_user_preferences());
        if (with_companion) {
            QVERIFY(rig.companion().isVisible());
            QCOMPARE(rig.companion().pos(), QPoint(5, 5));
        }
    }

    void updating_stores_only_the_character_then_applies_data()
    {
        QTest::addColumn<QVariantMap>("new_preferences");
        QTest::addColumn<bool>("store_fails");
        QTest::addColumn<QVariant>("stored"); // the setting afterwards; nothing: never written
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<QStringList>("errors");

        QTest::newRow("a new character") << QVariantMap { { QStringLiteral("assistant_character"),
            QStringLiteral("glint") } } << false
                                         << QVariant(QStringLiteral("glint"))
                                         << QStringList { QStringLiteral("generator set_tone supportive"),
                                                QStringLiteral("companion show"),
                                                QStringLiteral("companion set_character glint") }
                                         << QStringList();
        QTest::newRow("other keys are stored nowhere and outlast nothing")
            << QVariantMap { { QStringLiteral("buddy_visible"), false },
                   { QStringLiteral("tone"), QStringLiteral("direct") } }
            << false << QVariant()
            << QStringList { QStringLiteral("generator set_tone supportive"), QStringLiteral("companion show"),
                   QStringLiteral("companion set_character zephel") }
            << QStringList();
        QTest::newRow("a failed save is logged and applied all the same")
            << QVariantMap { { QStringLiteral("assistant_character"), QStringLiteral("moss") } } << true << QVariant()
            << QStringList { QStringLiteral("generator set_tone supportive"), QStringLiteral("companion show"),
                   QStringLiteral("companion set_character zephel") }
            << QStringList { QStringLiteral("ERROR Could not save preferences: scripted failure: set_setting") };
    }
    void updating_stores_only_the_character_then_applies()
    {
        QFETCH(QVariantMap, new_preferences);
        QFETCH(bool, store_fails);
        QFETCH(QVariant, stored);
        QFETCH(QStringList, expected);
        QFETCH(QStringList, errors);

        AssistantRig rig;
        rig.build();
        rig.companion().hide();
        rig.log->calls.clear();
        if (store_fails)
            rig.store->failures.insert(QStringLiteral("set_setting"));

        rig.controller->update_preferences(new_preferences);
        QCOMPARE(rig.calls_matching(kPartsCalls), expected);
        QCOMPARE(rig.logger.matching(QStringLiteral("ERROR")), errors);
        QCOMPARE(rig.store->settings.contains(QStringLiteral("assistant_character")), stored.isValid());
        if (stored.isValid())
            QCOMPARE(rig.store->settings.value(QStringLiteral("assistant_character")), stored.toString());
        QCOMPARE(rig.controller->user_preferences, rig.controller->_load_user_preferences());

        // A later application still uses what was stored.
        rig.store->failures.clear();
        rig.log->calls.clear();
        rig.controller->_load_and_apply_preferences();
        QCOMPARE(rig.calls_matching(kPartsCalls).last(), expected.last());
    }

    void toggling_the_companion_changes_no_preference_data()
    {
        QTest::addColumn<bool>("with_companion");
        QTest::addColumn<bool>("visible_before");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<QPoint>("position");

        QTest::newRow("no companion") << false << false << QStringList() << QPoint();
        QTest::newRow("shown: hidden in place")
            << true << true << QStringList { QStringLiteral("companion hide") } << QPoint(5, 5);
        QTest::newRow("hidden: shown in its corner")
            << true << false << QStringList { QStringLiteral("companion show") } << QPoint(1772, 932);
    }
    void toggling_the_companion_changes_no_preference()
    {
        QFETCH(bool, with_companion);
        QFETCH(bool, visible_before);
        QFETCH(QStringList, expected);
        QFETCH(QPoint, position);

        AssistantRig rig;
        rig.parts.with_companion = with_companion;
        rig.parts.companion_visible = visible_before;
        rig.build();
        if (with_companion)
            rig.companion().move(5, 5);
        const QVariantMap preferences = rig.controller->user_preferences;
        rig.log->calls.clear();

        rig.controller->toggle_buddy();
        QCOMPARE(rig.calls_matching(kPartsCalls), expected);
        if (with_companion) {
            QCOMPARE(rig.companion().isVisible(), !visible_before);
            QCOMPARE(rig.companion().pos(), position);
        }
        QCOMPARE(rig.controller->user_preferences, preferences);
        QVERIFY(rig.calls_matching({ QStringLiteral("store set_setting") }).isEmpty());
    }

    void history_gives_the_last_entries_in_order_data()
    {
        QTest::addColumn<int>("entries");
        QTest::addColumn<int>("limit");
        QTest::addColumn<QStringList>("expected");

        QTest::newRow("fewer than the limit")
            << 4 << 6
            << QStringList { QStringLiteral("m1"), QStringLiteral("m2"), QStringLiteral("m3"), QStringLiteral("m4") };
        QTest::newRow("more than the limit") << 4 << 2 << QStringList { QStringLiteral("m3"), QStringLiteral("m4") };
        QTest::newRow("empty history") << 0 << 6 << QStringList();
        QTest::newRow("limit 0") << 4 << 0 << QStringList();
        QTest::newRow("negative limit") << 4 << -2 << QStringList();
    }
    void history_gives_the_last_entries_in_order()
    {
        QFETCH(int, entries);
        QFETCH(int, limit);
        QFETCH(QStringList, expected);

        AssistantRig rig;
        rig.build();
        for (int i = 1; i <= entries; ++i)
            rig.controller->conversation_history.append(entry_of(QStringLiteral("m%1").arg(i)));
        QStringList found;
        for (const ConversationEntry &entry : rig.controller->get_conversation_history(limit))
            found.append(entry.content);
        QCOMPARE(found, expected);
    }

    void clearing_the_history_leaves_memory_and_preferences()
    {
        AssistantRig rig;
        rig.build();
        rig.controller->conversation_history.append(entry_of(QStringLiteral("hello")));
        rig.controller->memory_store->update(
            [](AssistantMemory &memory) { memory["favorite_actions"]["launch_app"] = 2; });
        const QString memory = json_text(rig.controller->memory_store->snapshot());
        const QVariantMap preferences = rig.controller->user_preferences;
        rig.log->calls.clear();

        rig.controller->clear_conversation_history();
        QVERIFY(rig.controller->get_conversation_history().isEmpty());
        QCOMPARE(json_text(rig.controller->memory_store->snapshot()), memory);
        QCOMPARE(rig.controller->user_preferences, preferences);
        QVERIFY(rig.calls_matching({ QStringLiteral("store set_setting") }).isEmpty());
    }

    void controllers_without_a_logger_share_the_process_wide_one()
    {
        AssistantRig rig;
        rig.parts.with_companion = false;
        AssistantController first(nullptr, rig.store, nullptr, nullptr, &rig.parts);
        AssistantController second(nullptr, rig.store, nullptr, nullptr, &rig.parts);
        QCOMPARE(first.logger, &AssistantController::_create_logger());
        QCOMPARE(second.logger, first.logger);
    }
};

NORVELLIX_TEST_CLASS(TestAssistantPreferences)
#include "test_assistant_preferences.moc"
