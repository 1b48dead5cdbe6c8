#include "template_rig.h"

#include "assistant/engine/reply_generator.h"
#include "base/random.h"
#include "support/test_main.h"

#include <QTest>

using namespace norvellix;
using namespace norvellix::test;

namespace {

const QString kFocusMode = QStringLiteral("Focus mode:    Start a focus session for better productivity!");
const QString kRememberedFocusMode = QStringLiteral("Focus mode    Start a focus session for better productivity!");

const QStringList kNineTypes { "greeting", "screen_time", "app_usage", "productivity", "focus_session", "break",
    "app_lock", "suggestion", "general" };
const QStringList kGenericEmojis { "📊", "💡", "⏰", "\U0001F441\uFE0F", "🧠", "\U0001F5A5\uFE0F", "📱", "🔒" };
const QStringList kConciseModifiers { "Summary:", "Key points:", "Quick update:", "Bottom line:" };

// Sample data for each query type, so the builders take their data paths too.
QVariantMap sample_data(const QString &query_type)
{
    const QVariantList apps { QVariantMap { { "app_name", "YouTube" }, { "total_duration", 9000 } },
        QVariantMap { { "app_name", "com.vendor.Player" }, { "time_seconds", 600 } },
        QVariantMap { { "app_name", "Discord" } } };
    if (query_type == QLatin1String("screen_time"))
        return { { "today_total", 20000 }, { "yesterday_total", 10000 }, { "top_apps", apps } };
    if (query_type == QLatin1String("app_usage"))
        return { { "top_apps", apps } };
    if (query_type == QLatin1String("productivity"))
        return { { "productive_ratio", 0.7 } };
    if (query_type == QLatin1String("suggestion"))
        return { { "condition", "needs_break" } };
    return {};
}

} // namespace

class TestResponseGeneration : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void scripted_replies_data()
    {
        QTest::addColumn<QString>("tone");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("query_type");
        QTest::addColumn<QVariantList>("draws");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<QString>("remembered");
        // Draws: four modifiers, the template, the builder's own, then the variety and the name.
        QTest::newRow("supportive emoji") << "supportive"
                                          << ""
                                          << "focus_session" << QVariantList { 0, 0, 0, 0, 1, 0.39, 5, 0.3 }
                                          << "🚀 Great job! " + kFocusMode << " Great job! " + kRememberedFocusMode;
        QTest::newRow("supportive quiet, generic eye")
            << "supportive"
            << ""
            << "focus_session" << QVariantList { 0, 0, 0, 0, 1, 0.4, 0.29, 3 }
            << "\U0001F441\uFE0F Great job! " + kFocusMode << " Great job! " + kRememberedFocusMode;
        QTest::newRow("supportive two emoji, generic first")
            << "supportive"
            << ""
            << "focus_session" << QVariantList { 1, 1, 1, 1, 1, 0.0, 0, 0.0, 5 }
            << "\U0001F5A5\uFE0F 💪 You're doing well! " + kFocusMode << "  Youre doing well! " + kRememberedFocusMode;
        QTest::newRow("analytical phrase")
            << "analytical"
            << ""
            << "focus_session" << QVariantList { 0, 0, 0, 0, 1, 0.29, 2, 0.5 }
            << "Patterns suggest: Data shows: " + kFocusMode << "Patterns suggest Data shows " + kRememberedFocusMode;
        QTest::newRow("analytical quiet") << "analytical"
                                          << ""
                                          << "focus_session" << QVariantList { 0, 0, 0, 0, 1, 0.3, 0.9 }
                                          << "Data shows: " + kFocusMode << "Data shows " + kRememberedFocusMode;
        QTest::newRow("motivational motivator") << "motivational"
                                                << ""
                                                << "focus_session" << QVariantList { 0, 0, 0, 0, 1, 0.49, 0, 0.3 }
                                                << "You've got this! " + kFocusMode + " You've got this!"
                                                << "Youve got this! " + kRememberedFocusMode + " Youve got this!";
        QTest::newRow("motivational quiet")
            << "motivational"
            << ""
            << "focus_session" << QVariantList { 3, 3, 3, 3, 1, 0.5, 0.3 } << "Digital mastery! " + kFocusMode
            << "Digital mastery! " + kRememberedFocusMode;
        QTest::newRow("concise generic only") << "concise"
                                              << ""
                                              << "focus_session" << QVariantList { 0, 0, 0, 0, 1, 0.0, 7 }
                                              << "🔒 Summary: " + kFocusMode << " Summary " + kRememberedFocusMode;
        QTest::newRow("concise quiet") << "concise"
                                       << ""
                                       << "focus_session" << QVariantList { 0, 0, 0, 0, 1, 0.3 }
                                       << "Summary: " + kFocusMode << "Summary " + kRememberedFocusMode;
        QTest::newRow("name at every exclamation mark")
            << "supportive"
            << "Ana"
            << "focus_session" << QVariantList { 0, 0, 0, 0, 1, 0.9, 0.9, 0.29, 0 }
            << "Great job, Ana Focus mode:    Start a focus session for better productivity, Ana"
            << "Great job, Ana Focus mode    Start a focus session for better productivity, Ana";
        QTest::newRow("name with its own exclamation mark")
            << "supportive"
            << "Ana"
            << "focus_session" << QVariantList { 0, 0, 0, 0, 1, 0.9, 0.9, 0.0, 1 }
            << "Great job, Ana! Focus mode:    Start a focus session for better productivity, Ana!"
            << "Great job, Ana! Focus mode    Start a focus session for better productivity, Ana!";
        QTest::newRow("name draw too high") << "supportive"
                                            << "Ana"
                                            << "focus_session" << QVariantList { 0, 0, 0, 0, 1, 0.9, 0.9, 0.3 }
                                            << "Great job! " + kFocusMode << "Great job! " + kRememberedFocusMode;
        QTest::newRow("name before the first full stop")
            << "concise"
            << "Ana"
            << "app_lock" << QVariantList { 0, 0, 0, 0, 0, 0.9, 0.1, 2 }
            << "Summary: App lock status: Check app lock settings apps restricted Ana,.  Configure restrictions to see "
               "data Use app lock to block distracting apps during work"
            << "Summary App lock status Check app lock settings apps restricted Ana,.  Configure restrictions to see "
               "data Use app lock to block distracting apps during work";
        QTest::newRow("name with neither mark, nothing trimmed")
            << "concise"
            << "Ana"
            << "focus_session" << QVariantList { 0, 0, 0, 0, 2, 0.9, 0.1, 0 } << "Summary: Deep work session:    "
            << "Summary Deep work session    ";
    }
    void scripted_replies()
    {
        QFETCH(QString, tone);
        QFETCH(QString, name);
        QFETCH(QString, query_type);
        QFETCH(QVariantList, draws);
        QFETCH(QString, expected);
        QFETCH(QString, remembered);
        TemplateRig rig;
        rig.generator.set_tone(tone);
        if (!name.isEmpty())
            rig.generator.set_user_context({ { "name", name } });
        rig.script(draws);
        QCOMPARE(rig.generator.generate_response(query_type), expected);
        QCOMPARE(rig.random->remaining(), 0);
        QCOMPARE(rig.generator.last_responses(), QStringList { remembered });
    }

    void unknown_query_type_gets_the_plain_fallback_data()
    {
        QTest::addColumn<QString>("query_type");
        QTest::newRow("weather") << QStringLiteral("weather");
        QTest::newRow("empty") << QString();
    }
    void unknown_query_type_gets_the_plain_fallback()
    {
        QFETCH(QString, query_type);
        TemplateRig rig;
        rig.generator.set_user_context({ { "name", "Ana" } });
        QVariantMap data { { "today_total", 60 } };
        QCOMPARE(rig.generator.generate_response(query_type, data),
            QStringLiteral("How can I help with your digital habits today?"));
        QCOMPARE(rig.random->taken(), 0);
        QVERIFY(rig.generator.last_responses().isEmpty());
        QCOMPARE(data, QVariantMap({ { "today_total", 60 } }));
    }

    void data_is_completed_in_place()
    {
        TemplateRig rig(QStringLiteral("2025-06-03 23:30:00"));
        QVariantMap data { { "extra", 1 } };
        rig.script({ 0, 0, 0, 0, 0, 0.9, 0.9 });
        rig.generator.generate_response(QStringLiteral("focus_session"), data);
        QCOMPARE(data, QVariantMap({ { "extra", 1 }, { "current_hour", 23 } }));

        // The user context is laid over the data and the clock's hour; the builder reads the result.
        rig.generator.set_user_context({ { "current_hour", 22 }, { "extra", "mine" } });
        QVariantMap later { { "extra", 2 } };
        rig.script({ 0, 0, 0, 0, 0, 0, 0.9, 0.9 });
        QCOMPARE(rig.generator.generate_response(QStringLiteral("break"), later),
            QStringLiteral("Great job! Break suggestion: Wind down screen-free time for for better sleep quality 30+ "
                           "minutes"));
        QCOMPARE(later, QVariantMap({ { "extra", "mine" }, { "current_hour", 22 } }));
    }

    void hour_comes_from_the_clock()
    {
        // 01:30 in UTC+2 is 23:30 UTC the day before: the builder must see the local hour.
        TemplateRig rig(QStringLiteral("2025-06-03 01:30:00"));
        rig.script({ 0, 0, 0, 0, 0, 1, 0.9, 0.9 });
        QCOMPARE(rig.generator.generate_response(QStringLiteral("greeting")),
            QStringLiteral(
                "Great job! Hey there! Good morning! Ready to optimize your digital wellbeing with Norvellix? "));
    }

    void memory_keeps_the_last_fifteen_cleaned()
    {
        TemplateRig rig;
        rig.generator.set_tone(QStringLiteral("concise"));
        QStringList replies;
        for (int i = 0; i < 16; ++i) {
            const int modifier = i % 4;
            rig.script({ modifier, modifier, modifier, modifier, i / 4, 0.9 });
            replies.append(rig.generator.generate_response(QStringLiteral("focus_session")));
        }
        QCOMPARE(rig.random->remaining(), 0);
        QStringList expected;
        for (int i = 1; i < 16; ++i)
            expected.append(QString(replies.at(i)).remove(QLatin1Char(':')));
        QCOMPARE(rig.generator.last_responses(), expected);
    }

    void fill_follows_the_record_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("values");
        QTest::addColumn<QString>("expected");
        QTest::newRow("defaults, else empty")
            << "{time_context} {data_context} {suggestion} {tip} {recommendation} {other}" << QStringList()
            << "Hello! Norvellix is monitoring your habits. Check your dashboard for insights. Regular breaks improve "
               "productivity. Review your Norvellix data. ";
        QTest::newRow("a value beats its default")
            << "{suggestion}!" << QStringList { "suggestion", "Walk" } << "Walk!";
        QTest::newRow("record order, a before b") << "{a}" << QStringList { "a", "{b}", "b", "B" } << "B";
        QTest::newRow("record order, b before a") << "{a}" << QStringList { "b", "B", "a", "{b}" } << "{b}";
        QTest::newRow("letters of any script") << "Hi {naïve}, {x-y} {ü_1}{Ω}" << QStringList() << "Hi , {x-y} ";
        QTest::newRow("an emoji is no word") << "{💪} {a}" << QStringList() << "{💪} ";
        QTest::newRow("every occurrence") << "{a} and {a}" << QStringList { "a", "x" } << "x and x";
        QTest::newRow("blanks stay") << " {a}  {b} " << QStringList() << "    ";
        QTest::newRow("unused entry") << "{a}" << QStringList { "z", "Z" } << "";
    }
    void fill_follows_the_record()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, values);
        QFETCH(QString, expected);
        PlaceholderValues record;
        for (qsizetype i = 0; i + 1 < values.size(); i += 2)
            record.emplace_back(values.at(i), values.at(i + 1));
        QCOMPARE(ResponseGenerator::_fill_missing_placeholders(text, record), expected);
    }

    // The memory holds cleaned replies while candidates hold braces, so in generation the rule
    // never fires; called on its own it leaves out and weighs as documented.
    void selection_rule_on_its_own()
    {
        TemplateRig rig;
        rig.generator._remember_response(QStringLiteral("A"));
        rig.script({ 0 });
        QCOMPARE(rig.generator._select_template({ "A", "B" }), QStringLiteral("B"));
        // All stay when none would remain; the one left still weighs half, so the draw is a real.
        rig.script({ 0.1 });
        QCOMPARE(rig.generator._select_template({ "A" }), QStringLiteral("A"));
        for (const char *other : { "c", "d", "e", "f", "g" })
            rig.generator._remember_response(QString::fromLatin1(other));
        rig.script({ 0.3, 0.6 });
        QCOMPARE(rig.generator._select_template({ "A", "B" }), QStringLiteral("A"));
        QCOMPARE(rig.generator._select_template({ "A", "B" }), QStringLiteral("B"));
        QCOMPARE(rig.random->remaining(), 0);
    }

    void real_draws_always_fill_the_templates()
    {
        ScopedTimeZone zone(QStringLiteral("XST-2"));
        TestClock clock(QStringLiteral("2025-06-03 15:00:00"));
        auto random = std::make_shared<SystemRandom>();
        int concise_with_emoji = 0;
        for (const QString &tone : ResponseGenerator::valid_tones()) {
            ResponseGenerator generator(nullptr, random, clock);
            generator.set_tone(tone);
            for (int round = 0; round < 120; ++round) {
                if (round == 60)
                    generator.set_user_context({ { "name", "Ana" } });
                for (const QString &type : kNineTypes) {
                    const QString reply = generator.generate_response(type, sample_data(type));
                    QVERIFY2(!reply.contains(QLatin1Char('{')) && !reply.contains(QLatin1Char('}')), qPrintable(reply));
                    QVERIFY(reply != ResponseGenerator::_fallback_response(type));
                    if (tone != QLatin1String("concise"))
                        continue;
                    QString rest = reply;
                    for (const QString &emoji : kGenericEmojis) {
                        if (rest.startsWith(emoji + QLatin1Char(' '))) {
                            rest = rest.mid(emoji.size() + 1);
                            ++concise_with_emoji;
                            break;
                        }
                    }
                    QVERIFY2(std::any_of(kConciseModifiers.cbegin(), kConciseModifiers.cend(),
                                 [&rest](const QString &modifier) { return rest.startsWith(modifier); }),
                        qPrintable(reply));
                    for (const QChar c : rest)
                        QVERIFY2(c.unicode() < 0x2000, qPrintable(reply));
                }
                QVERIFY(generator.last_responses().size() <= 15);
            }
        }
        QVERIFY(concise_with_emoji > 0);
    }

    void works_through_the_controller_seam()
    {
        TemplateRig rig;
        ReplyGenerator &seam = rig.generator;
        seam.set_tone(QStringLiteral("concise"));
        rig.script({ 0, 0, 0, 0, 1, 0.9 });
        QCOMPARE(seam.generate_response(QStringLiteral("suggestion"), { { "condition", "needs_break" } }),
            QStringLiteral("Summary: Smart recommendation:  suggests Review your Norvellix data.  "));
    }
};

NORVELLIX_TEST_CLASS(TestResponseGeneration)
#include "test_response_generation.moc"
