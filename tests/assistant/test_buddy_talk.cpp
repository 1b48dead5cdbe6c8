#include "buddy_rig.h"
#include "support/companion_folders.h"
#include "support/test_main.h"

#include <QTest>

using namespace norvellix;
using namespace norvellix::test;

namespace {

const QStringList kMorning { QStringLiteral("Good morning. Want to set a gentle tone for the day?"),
    QStringLiteral("Morning. We can ease into the day together."),
    QStringLiteral("Early start. If you want, I can help you choose one clear first task.") };
const QStringList kMidday { QStringLiteral("Midday check-in: this could be a good moment to reset."),
    QStringLiteral("Afternoon's here. Want a quick refocus?"),
    QStringLiteral("If your energy dipped after lunch, a short walk might help.") };
const QStringList kEvening { QStringLiteral("The day is winding down. Want to wrap it up clearly?"),
    QStringLiteral("Evening check-in: what felt worth it today?"),
    QStringLiteral("This might be a good time to avoid new heavy tasks.") };
const QStringList kZephelIdle { QStringLiteral("We can keep the next step simple."),
    QStringLiteral("If your day feels noisy, I can help narrow it down."),
    QStringLiteral("I'm here if you want a quick read on how the day is going."),
    QStringLiteral("Need a small reset or a simple desktop task? Just ask."),
    QStringLiteral("We can talk, plan a focus block, or open something for you.") };

} // namespace

class TestBuddyTalk : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void lines_by_hour_data()
    {
        QTest::addColumn<QString>("time");
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("7:59") << "07:59:59" << kZephelIdle;
        QTest::newRow("8:00") << "08:00:00" << kMorning;
        QTest::newRow("9:59") << "09:59:59" << kMorning;
        QTest::newRow("10:00") << "10:00:00" << kZephelIdle;
        QTest::newRow("12:59") << "12:59:59" << kZephelIdle;
        QTest::newRow("13:00") << "13:00:00" << kMidday;
        QTest::newRow("14:59") << "14:59:59" << kMidday;
        QTest::newRow("17:00") << "17:00:00" << kEvening;
        QTest::newRow("18:59") << "18:59:59" << kEvening;
        QTest::newRow("19:00") << "19:00:00" << kZephelIdle;
        QTest::newRow("midnight") << "00:00:00" << kZephelIdle;
    }
    void lines_by_hour()
    {
        QFETCH(QString, time);
        BuddyRig rig;
        DesktopBuddy &buddy = rig.build(false);
        rig.clock.set_local(QStringLiteral("2025-06-03 ") + time);
        QTEST(buddy._get_context_messages(), "lines");
    }

    void silence_decides_data()
    {
        QTest::addColumn<double>("silence");
        QTest::addColumn<QString>("blocker");
        QTest::addColumn<bool>("speaks");
        QTest::newRow("900 s") << 900.0 << "" << false;
        QTest::newRow("900.9 s rounds down") << 900.9 << "" << false;
        QTest::newRow("901 s") << 901.0 << "" << true;
        QTest::newRow("an hour") << 3600.0 << "" << true;
        QTest::newRow("a day and five minutes") << 86700.0 << "" << false;
        QTest::newRow("a day and an hour") << 90000.0 << "" << true;
        QTest::newRow("hovered") << 3600.0 << "hovered" << false;
        QTest::newRow("chat mode") << 3600.0 << "chat" << false;
        QTest::newRow("dragging") << 3600.0 << "dragging" << false;
        QTest::newRow("thinking") << 3600.0 << "thinking" << false;
    }
    void silence_decides()
    {
        QFETCH(double, silence);
        QFETCH(QString, blocker);
        QFETCH(bool, speaks);
        BuddyRig rig;
        DesktopBuddy &buddy = rig.build(false);
        rig.clock.set_local(QStringLiteral("2025-06-03 10:30:00"));
        buddy.last_interaction = rig.clock.now()
            - std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::duration<double>(silence));
        buddy.hovered = blocker == QLatin1String("hovered");
        buddy.chat_mode = blocker == QLatin1String("chat");
        buddy.dragging = blocker == QLatin1String("dragging");
        buddy.is_thinking = blocker == QLatin1String("thinking");
        const WallTime before = buddy.last_interaction;
        if (speaks)
            rig.random.push_int(4);
        buddy.auto_talk();
        QVERIFY(rig.random.remaining() == 0);
        QCOMPARE(buddy.bubble->isVisible(), speaks);
        if (speaks) {
            QCOMPARE(buddy.bubble->text(), kZephelIdle.at(4));
            QCOMPARE(buddy.hide_timer->interval(), 5000);
            QCOMPARE(buddy.buddy_widget->state(), QStringLiteral("idle"));
        }
        QCOMPARE(buddy.last_interaction, before);
    }

    void personas_and_labels_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("follow_up");
        QTest::newRow("zephel") << "zephel"
                                << "Zephel"
                                << "Double-click me whenever you want a calm check-in.";
        QTest::newRow("ember") << "ember"
                               << "Ember"
                               << "Pull me in if you want a nudge or a reset.";
        QTest::newRow("moss") << "moss"
                              << "Moss"
                              << "Bring me in when you want a softer reset.";
        QTest::newRow("custom with blank") << "night_owl"
                                           << "Night Owl"
                                           << "Double-click me whenever you want a calm check-in.";
        QTest::newRow("custom with digits") << "r2d2"
                                            << "R2D2"
                                            << "Double-click me whenever you want a calm check-in.";
    }
    void personas_and_labels()
    {
        QFETCH(QString, key);
        BuddyRig rig;
        CompanionFolders folders({ QStringLiteral("night_owl"), QStringLiteral("r2d2") });
        DesktopBuddy &buddy = rig.build(true);
        buddy.set_character(key);
        const CompanionPersona persona = buddy._current_persona();
        QTEST(persona.label, "label");
        QTEST(persona.follow_up, "follow_up");
        QCOMPARE(persona.welcome.size(), 2);
        QCOMPARE(persona.idle.size(), 3);
        // The table itself is never changed by a lookup.
        QVERIFY(DesktopBuddy::CHARACTER_PERSONAS().front().second.label.isEmpty());
        buddy.toggle_chat_mode();
        QCOMPARE(buddy.bubble->text(),
            persona.label + QStringLiteral(" is listening. Try the quick actions below or ask something."));
    }

    void welcome_then_follow_up_of_the_same_persona()
    {
        BuddyRig rig;
        DesktopBuddy &buddy = rig.build(false);
        buddy.set_character(QStringLiteral("ember"));
        rig.random.push_int(1);
        Q_EMIT buddy.welcome_timer->timeout({});
        QCOMPARE(buddy.bubble->text(), QStringLiteral("Hi. Ember here. We can turn this into a better next hour."));
        QCOMPARE(buddy.hide_timer->interval(), 5000);
        QCOMPARE(buddy.buddy_widget->state(), QStringLiteral("idle"));
        QVERIFY(buddy.follow_up_timer->isActive());
        QVERIFY(buddy.follow_up_timer->isSingleShot());
        QCOMPARE(buddy.follow_up_timer->interval(), 4000);
        // A change of character meanwhile does not change whose follow-up it is.
        buddy.set_character(QStringLiteral("moss"));
        Q_EMIT buddy.follow_up_timer->timeout({});
        QCOMPARE(buddy.bubble->text(), QStringLiteral("Pull me in if you want a nudge or a reset."));
    }

    void resume_restarts_only_where_enabled_data()
    {
        QTest::addColumn<bool>("external");
        QTest::addColumn<QVariant>("auto_talk");
        QTest::addColumn<bool>("runs");
        QTest::newRow("stand-alone") << false << QVariant() << true;
        QTest::newRow("stand-alone, off") << false << QVariant(false) << false;
        QTest::newRow("external") << true << QVariant(true) << false;
    }
    void resume_restarts_only_where_enabled()
    {
        QFETCH(bool, external);
        QFETCH(QVariant, auto_talk);
        QFETCH(bool, runs);
        BuddyRig rig;
        if (auto_talk.isValid())
            rig.config.ASSISTANT_CONFIG.insert(QStringLiteral("auto_talk"), auto_talk);
        rig.config.ASSISTANT_CONFIG.insert(QStringLiteral("auto_talk_interval_ms"), 120000);
        DesktopBuddy &buddy = rig.build(external);
        buddy.auto_talk_timer->stop();
        buddy._resume_auto_talk();
        QCOMPARE(buddy.auto_talk_timer->isActive(), runs);
        if (runs)
            QCOMPARE(buddy.auto_talk_timer->interval(), 120000);
        // A drag and a hover end resume it the same way.
        buddy.auto_talk_timer->stop();
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(&buddy, &leave);
        QCOMPARE(buddy.auto_talk_timer->isActive(), runs);
    }
};

NORVELLIX_TEST_CLASS(TestBuddyTalk)

#include "test_buddy_talk.moc"
