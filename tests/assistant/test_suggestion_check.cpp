#include "assistant_rig.h"

#include "assistant/analysis/data_analyzer.h"
#include "support/fake_shell.h"
#include "support/test_main.h"

#include <QTest>

#include <stdexcept>

using namespace norvellix;
using namespace norvellix::test;

namespace {

// A rig whose engine answers suggestion checks with a real analyser over the fake store and a
// scripted monitor, under a low load, in UTC.
struct CheckRig {
    CheckRig()
    {
        rig.load.script({ load_reading(10.0, 20.0) });
        rig.parts.load = &rig.load;
        rig.parts.analyzer = &analyzer;
        rig.clock.set_local(QStringLiteral("2025-06-03 16:00:00.000250"));
    }
    // Today: `seconds` of use, `ratio` of it productive, these top applications.
    void day(std::int64_t seconds, double ratio, std::vector<TopAppEntry> top = {})
    {
        script_day(*rig.store, QDate(2025, 6, 3), seconds, ratio, std::move(top));
    }
    AssistantController &build() { return rig.build(); }
    AssistantController &controller() { return *rig.controller; }

    ScopedTimeZone utc { QStringLiteral("UTC0") };
    AssistantRig rig;
    FakeActivityMonitor monitor { rig.clock, rig.log };
    WellbeingAnalyzer analyzer { rig.store.get(), &monitor, &rig.clock };
};

const QString kLongDay
    = QStringLiteral("You've logged 6h 30m today. A short screen break would help reduce eye strain.");

AssistantSuggestion suggestion_of(const QString &type, const QString &timestamp, const QString &id = QString())
{
    AssistantSuggestion suggestion;
    suggestion.id = id.isEmpty() ? QStringLiteral("suggestion_1.000000") : id;
    suggestion.type = type;
    suggestion.timestamp = timestamp;
    return suggestion;
}

} // namespace

class TestSuggestionCheck : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void a_long_day_gives_one_complete_suggestion()
    {
        CheckRig check;
        check.day(23400, 0.9);
        check.build();
        check.controller()._check_for_suggestions();

        QCOMPARE(check.rig.suggestions.size(), 1);
        const AssistantSuggestion suggestion = check.rig.suggestions.at(0);
        // 2025-06-03 16:00:00 UTC.
        QCOMPARE(suggestion.id, QStringLiteral("suggestion_1748966400.000250"));
        QCOMPARE(suggestion.type, QStringLiteral("extended_screen_time"));
        QCOMPARE(suggestion.message, kLongDay);
        QCOMPARE(suggestion.timestamp, QStringLiteral("2025-06-03T16:00:00.000250"));
        QCOMPARE(suggestion.data.value(QStringLiteral("screen_time_seconds")).toLongLong(), 23400);
        QCOMPARE(suggestion.data.value(QStringLiteral("screen_time_text")).toString(), QStringLiteral("6h 30m"));
        const QList<SuggestionAction> actions {
            { QStringLiteral("start_break"), QStringLiteral("Start a break"), QStringLiteral("break") },
            { QStringLiteral("enable_focus"), QStringLiteral("Enable focus mode"), QStringLiteral("focus") },
            { QStringLiteral("dismiss"), QStringLiteral("Dismiss"), QStringLiteral("close") },
        };
        QCOMPARE(suggestion.actions, actions);
        QCOMPARE(suggestion.priority, 4);
        QCOMPARE(check.controller().active_suggestions.size(), 1);
        QCOMPARE(check.controller().active_suggestions.at(0).id, suggestion.id);
        QVERIFY(check.rig.logger.lines.isEmpty() || !check.rig.logger.lines.last().startsWith(QStringLiteral("ERROR")));
    }

    void the_checks_gates_keep_quiet_data()
    {
        QTest::addColumn<QString>("gate");
        QTest::newRow("suggestions switched off") << QStringLiteral("config");
        QTest::newRow("no analyser") << QStringLiteral("analyzer");
        QTest::newRow("constrained machine") << QStringLiteral("constrained");
        QTest::newRow("critical machine") << QStringLiteral("critical");
    }
    void the_checks_gates_keep_quiet()
    {
        QFETCH(QString, gate);
        CheckRig check;
        check.day(23400, 0.9);
        if (gate == QLatin1String("config"))
            check.rig.config.ASSISTANT_CONFIG.insert(QStringLiteral("proactive_suggestions"), false);
        if (gate == QLatin1String("analyzer"))
            check.rig.parts.analyzer = nullptr;
        if (gate == QLatin1String("constrained"))
            check.rig.load.script({ load_reading(75.0, 20.0) });
        if (gate == QLatin1String("critical"))
            check.rig.load.script({ load_reading(20.0, 95.0) });
        check.build();
        check.controller().active_suggestions.append(
            suggestion_of(QStringLiteral("focus_drift"), QStringLiteral("2025-06-03T15:00:00")));
        const QStringList lines = check.rig.logger.lines;
        check.rig.store->calls.clear();

        check.controller()._check_for_suggestions();
        QVERIFY(check.rig.suggestions.isEmpty());
        QCOMPARE(check.rig.logger.lines, lines);
        QCOMPARE(check.controller().active_suggestions.size(), 1);
        // No snapshot was built.
        QVERIFY(!check.rig.store->calls.contains(QStringLiteral("get_today_usage true")));
    }

    void a_type_is_held_back_for_thirty_minutes_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("timestamp");
        QTest::addColumn<bool>("held_back");
        const QString type = QStringLiteral("extended_screen_time");
        QTest::newRow("one microsecond short") << type << QStringLiteral("2025-06-03T10:29:59.999999") << true;
        QTest::newRow("exactly 1800 s") << type << QStringLiteral("2025-06-03T10:30:00") << false;
        QTest::newRow("much later") << type << QStringLiteral("2025-06-03T12:00:00") << false;
        QTest::newRow("the clock was set back") << type << QStringLiteral("2025-06-03T09:00:00") << true;
        QTest::newRow("another type") << QStringLiteral("focus_drift") << QStringLiteral("2025-06-03T10:00:01")
                                      << false;
        QTest::newRow("across midnight") << type << QStringLiteral("2025-06-04T00:00:00") << false;
    }
    void a_type_is_held_back_for_thirty_minutes()
    {
        QFETCH(QString, type);
        QFETCH(QString, timestamp);
        QFETCH(bool, held_back);
        AssistantRig rig;
        rig.build();
        rig.controller->active_suggestions.append(
            suggestion_of(QStringLiteral("extended_screen_time"), QStringLiteral("2025-06-03T10:00:00")));
        QCOMPARE(rig.controller->_is_suggestion_active(suggestion_of(type, timestamp)), held_back);
    }

    void checks_repeat_a_finding_only_after_thirty_minutes()
    {
        CheckRig check;
        check.day(23400, 0.9);
        check.build();
        check.controller()._check_for_suggestions();
        check.rig.clock.advance(300);
        check.controller()._check_for_suggestions();
        QCOMPARE(check.rig.suggestions.size(), 1);
        check.rig.clock.advance(1500);
        check.controller()._check_for_suggestions();
        QCOMPARE(check.rig.suggestions.size(), 2);
        QCOMPARE(check.controller().active_suggestions.size(), 2);
    }

    void the_analysers_priority_wins_over_the_table()
    {
        CheckRig check;
        // Four hours, an eighth of them productive: drift, which the table would rate 1.
        check.day(14400, 0.125);
        check.build();
        check.controller()._check_for_suggestions();
        QCOMPARE(check.rig.suggestions.size(), 1);
        QCOMPARE(check.rig.suggestions.at(0).type, QStringLiteral("focus_drift"));
        QCOMPARE(check.rig.suggestions.at(0).priority, 3);
    }

    void priority_and_reactions_by_type_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<int>("priority");
        QTest::addColumn<QStringList>("reactions"); // "id/label/icon"
        QTest::newRow("long day") << QStringLiteral("extended_screen_time") << 4
                                  << QStringList { QStringLiteral("start_break/Start a break/break"),
                                         QStringLiteral("enable_focus/Enable focus mode/focus"),
                                         QStringLiteral("dismiss/Dismiss/close") };
        QTest::newRow("break") << QStringLiteral("needs_break") << 3
                               << QStringList { QStringLiteral("quick_break/5 min break/timer"),
                                      QStringLiteral("stretch/Stretch now/stretch"),
                                      QStringLiteral("dismiss/Later/close") };
        QTest::newRow("session complete")
            << QStringLiteral("focus_session_complete") << 2
            << QStringList { QStringLiteral("start_break/Take a break/break"),
                   QStringLiteral("new_session/New session/play"), QStringLiteral("dismiss/Dismiss/close") };
        const QStringList refocus { QStringLiteral("enable_focus/Refocus/focus"),
            QStringLiteral("quick_break/Reset/timer"), QStringLiteral("dismiss/Dismiss/close") };
        QTest::newRow("drift") << QStringLiteral("focus_drift") << 1 << refocus;
        QTest::newRow("distracting app") << QStringLiteral("distracting_app_usage") << 3 << refocus;
        QTest::newRow("unknown") << QStringLiteral("something_else") << 1 << QStringList();
    }
    void priority_and_reactions_by_type()
    {
        QFETCH(QString, type);
        QFETCH(int, priority);
        QFETCH(QStringList, reactions);
        QCOMPARE(AssistantController::_get_suggestion_priority(type), priority);
        QStringList found;
        for (const SuggestionAction &action : AssistantController::_get_suggestion_actions(type))
            found.append(action.id + QLatin1Char('/') + action.label + QLatin1Char('/') + action.icon);
        QCOMPARE(found, reactions);
    }

    void a_failing_analyser_ends_only_that_check()
    {
        CheckRig check;
        check.day(23400, 0.9);
        check.build();
        check.controller()._check_for_suggestions();
        check.monitor.status_fails = true;
        check.rig.clock.advance(1800);
        check.controller()._check_for_suggestions();
        QCOMPARE(check.rig.logger.matching(QStringLiteral("ERROR")),
            QStringList { QStringLiteral("ERROR Error checking for suggestions: scripted status failure") });
        QCOMPARE(check.controller().active_suggestions.size(), 1);
        check.monitor.status_fails = false;
        check.controller()._check_for_suggestions();
        QCOMPARE(check.rig.suggestions.size(), 2);
    }

    void the_timer_runs_the_check()
    {
        CheckRig check;
        check.day(23400, 0.9);
        check.rig.config.ASSISTANT_CONFIG.insert(QStringLiteral("suggestion_check_interval"), 10);
        check.build();
        check.controller().start();
        // None at start itself.
        QVERIFY(check.rig.suggestions.isEmpty());
        QTRY_COMPARE(check.rig.suggestions.size(), 1);
        check.controller().stop();
    }

    void reactions_to_a_suggestion_data()
    {
        QTest::addColumn<QString>("suggestion_id");
        QTest::addColumn<QString>("action_id");
        QTest::addColumn<QStringList>("queued"); // "text|source"
        QTest::addColumn<QStringList>("replies");
        QTest::addColumn<int>("remaining");
        QTest::addColumn<QStringList>("log");
        const QString known = QStringLiteral("suggestion_1.000001");
        const QString handled = QStringLiteral("INFO Handled suggestion action: ");
        QTest::newRow("unknown suggestion") << QStringLiteral("suggestion_9.000000") << QStringLiteral("dismiss")
                                            << QStringList() << QStringList() << 3 << QStringList();
        QTest::newRow("dismiss removes every entry of that id")
            << known << QStringLiteral("dismiss") << QStringList() << QStringList() << 1
            << QStringList { handled + QStringLiteral("dismiss") };
        QTest::newRow("start a break") << known << QStringLiteral("start_break")
                                       << QStringList { QStringLiteral("I'm starting a break now|") } << QStringList()
                                       << 3 << QStringList { handled + QStringLiteral("start_break") };
        QTest::newRow("focus mode") << known << QStringLiteral("enable_focus")
                                    << QStringList { QStringLiteral("Enabling focus mode|") } << QStringList() << 3
                                    << QStringList { handled + QStringLiteral("enable_focus") };
        QTest::newRow("quick break") << known << QStringLiteral("quick_break")
                                     << QStringList { QStringLiteral(
                                            "Should I take a quick break right now?|assistant_action") }
                                     << QStringList() << 3 << QStringList { handled + QStringLiteral("quick_break") };
        QTest::newRow("new session") << known << QStringLiteral("new_session")
                                     << QStringList { QStringLiteral(
                                            "How can I improve my focus for the next session?|assistant_action") }
                                     << QStringList() << 3 << QStringList { handled + QStringLiteral("new_session") };
        QTest::newRow("stretch") << known << QStringLiteral("stretch") << QStringList()
                                 << QStringList { QStringLiteral(
                                        "Try a simple reset: roll your shoulders, stretch your neck, and look away "
                                        "from the screen for 20 seconds.") }
                                 << 3 << QStringList { handled + QStringLiteral("stretch") };
        QTest::newRow("no handler") << known << QStringLiteral("snooze") << QStringList() << QStringList() << 3
                                    << QStringList { handled + QStringLiteral("snooze") };
    }
    void reactions_to_a_suggestion()
    {
        QFETCH(QString, suggestion_id);
        QFETCH(QString, action_id);
        QFETCH(QStringList, queued);
        QFETCH(QStringList, replies);
        QFETCH(int, remaining);
        QFETCH(QStringList, log);
        AssistantRig rig;
        rig.parts.companion_visible = false;
        rig.build();
        rig.companion().refuses_show = true;
        rig.controller->start();
        const QString known = QStringLiteral("suggestion_1.000001");
        rig.controller->active_suggestions
            = { suggestion_of(QStringLiteral("focus_drift"), QStringLiteral("2025-06-03T09:00:00"), known),
                  suggestion_of(QStringLiteral("needs_break"), QStringLiteral("2025-06-03T09:10:00"),
                      QStringLiteral("suggestion_2.000000")),
                  suggestion_of(QStringLiteral("focus_drift"), QStringLiteral("2025-06-03T09:20:00"), known) };
        rig.logger.lines.clear();

        rig.controller->handle_suggestion_action(suggestion_id, action_id);
        QStringList found_queued;
        for (const auto &[text, context] : rig.engine().queued) {
            found_queued.append(text + QLatin1Char('|')
                + (context.contains(QStringLiteral("source")) ? context.value(QStringLiteral("source")).toString()
                                                              : QString()));
        }
        QCOMPARE(found_queued, queued);
        QStringList found_replies;
        for (const auto &reply : rig.replies)
            found_replies.append(reply.text);
        QCOMPARE(found_replies, replies);
        if (!replies.isEmpty()) {
            QCOMPARE(
                rig.replies.at(0).data, (QVariantMap { { QStringLiteral("suggestion"), QStringLiteral("stretch") } }));
            QCOMPARE(rig.controller->conversation_history.size(), 0);
        }
        QCOMPARE(rig.controller->active_suggestions.size(), remaining);
        QCOMPARE(rig.logger.lines.filter(QStringLiteral("suggestion action")), log);
        rig.controller->stop();
    }

    void a_failing_reaction_is_logged()
    {
        AssistantRig rig;
        rig.build();
        rig.controller->active_suggestions
            = { suggestion_of(QStringLiteral("needs_break"), QStringLiteral("2025-06-03T09:00:00")) };
        QObject::connect(rig.controller.get(), &AssistantFacade::response_ready, rig.controller.get(),
            [](const QString &, const ReplyData &) { throw std::runtime_error("panel gone"); });
        rig.controller->handle_suggestion_action(QStringLiteral("suggestion_1.000000"), QStringLiteral("stretch"));
        QCOMPARE(rig.logger.matching(QStringLiteral("ERROR")),
            QStringList { QStringLiteral("ERROR Error handling suggestion action: panel gone") });
        QVERIFY(!rig.logger.lines.contains(QStringLiteral("INFO Handled suggestion action: stretch")));
    }

    void conditions_found_in_the_database_data()
    {
        QTest::addColumn<std::int64_t>("seconds");
        QTest::addColumn<QString>("top_app");
        QTest::addColumn<std::int64_t>("top_seconds");
        QTest::addColumn<QString>("focus_start"); // stored start_time, "" for no session
        QTest::addColumn<QVariantMap>("expected");
        QTest::addColumn<bool>("error");
        const auto one = [](const char *key, QVariantMap value) {
            return QVariantMap { { QString::fromLatin1(key), value } };
        };
        QTest::newRow("six and a half hours")
            << std::int64_t(23400) << QString() << std::int64_t(0) << QString()
            << one("extended_screen_time",
                   { { QStringLiteral("hours"), 6 }, { QStringLiteral("minutes"), 30 },
                       { QStringLiteral("threshold"), 6 } })
            << false;
        QTest::newRow("one second short of six hours")
            << std::int64_t(21599) << QString() << std::int64_t(0) << QString() << QVariantMap() << false;
        QTest::newRow("distracting application")
            << std::int64_t(0) << QStringLiteral("YouTube Music") << std::int64_t(1500) << QString()
            << one("distracting_app_usage",
                   { { QStringLiteral("app"), QStringLiteral("YouTube Music") },
                       { QStringLiteral("time_minutes"), 25 } })
            << false;
        QTest::newRow("names are case-sensitive") << std::int64_t(0) << QStringLiteral("youtube music")
                                                  << std::int64_t(1500) << QString() << QVariantMap() << false;
        QTest::newRow("long focus session")
            << std::int64_t(0) << QString() << std::int64_t(0) << QStringLiteral("2025-06-03T15:33:20")
            << one("focus_session_complete", { { QStringLiteral("duration_minutes"), 26 } }) << false;
        QTest::newRow("short focus session") << std::int64_t(0) << QString() << std::int64_t(0)
                                             << QStringLiteral("2025-06-03 15:40:00.000000") << QVariantMap() << false;
        QTest::newRow("unreadable start keeps what was found")
            << std::int64_t(23400) << QString() << std::int64_t(0) << QStringLiteral("soon")
            << one("extended_screen_time",
                   { { QStringLiteral("hours"), 6 }, { QStringLiteral("minutes"), 30 },
                       { QStringLiteral("threshold"), 6 } })
            << true;
    }
    void conditions_found_in_the_database()
    {
        QFETCH(std::int64_t, seconds);
        QFETCH(QString, top_app);
        QFETCH(std::int64_t, top_seconds);
        QFETCH(QString, focus_start);
        QFETCH(QVariantMap, expected);
        QFETCH(bool, error);
        AssistantRig rig;
        rig.clock.set_local(QStringLiteral("2025-06-03 16:00:00"));
        script_day(*rig.store, QDate(2025, 6, 3), seconds, 0.5,
            top_app.isEmpty() ? std::vector<TopAppEntry> {} : std::vector<TopAppEntry> { { top_app, top_seconds } });
        if (!focus_start.isEmpty())
            rig.store->active_focus_session = nlohmann::ordered_json { { "start_time", focus_start.toStdString() } };
        rig.build();
        const QVariantMap found = rig.controller->_analyze_current_conditions();
        QCOMPARE(QVariant(found).toJsonValue(), QVariant(expected).toJsonValue());
        QCOMPARE(rig.logger.matching(QStringLiteral("ERROR Error analyzing conditions: ")).size(), error ? 1 : 0);
    }

    void suggestions_are_worded_by_the_generator()
    {
        AssistantRig rig;
        rig.build();
        const std::optional<AssistantSuggestion> made = rig.controller->_create_proactive_suggestion(
            QStringLiteral("needs_break"), QVariantMap { { QStringLiteral("hours"), 3 } });
        QVERIFY(made);
        QCOMPARE(made->message, QStringLiteral("Time for a pause."));
        QCOMPARE(made->priority, 3);
        QCOMPARE(rig.parts.generator->requests.size(), 1);
        QCOMPARE(rig.parts.generator->requests.at(0).first, QStringLiteral("suggestion"));
        QCOMPARE(rig.parts.generator->requests.at(0).second,
            (QVariantMap {
                { QStringLiteral("condition"), QStringLiteral("needs_break") }, { QStringLiteral("hours"), 3 } }));
        QVERIFY(rig.suggestions.isEmpty());
        QVERIFY(rig.controller->active_suggestions.isEmpty());

        AssistantRig without;
        without.parts.with_generator = false;
        without.build();
        QVERIFY(!without.controller->_create_proactive_suggestion(QStringLiteral("needs_break"), {}));
        QCOMPARE(without.logger.matching(QStringLiteral("ERROR")),
            QStringList { QStringLiteral("ERROR Error creating suggestion: no reply generator") });
    }
};

NORVELLIX_TEST_CLASS(TestSuggestionCheck)
#include "test_suggestion_check.moc"
