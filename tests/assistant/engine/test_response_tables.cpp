#include "template_rig.h"

#include "support/test_main.h"

#include <QTest>

using namespace norvellix;
using namespace norvellix::test;

namespace {

const QStringList *list_of(const std::vector<std::pair<QString, QStringList>> &table, const QString &key)
{
    for (const auto &[name, list] : table) {
        if (name == key)
            return &list;
    }
    return nullptr;
}

QStringList keys_of(const std::vector<std::pair<QString, QStringList>> &table)
{
    QStringList keys;
    for (const auto &entry : table)
        keys.append(entry.first);
    return keys;
}

} // namespace

class TestResponseTables : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void templates_stand_as_written_data()
    {
        QTest::addColumn<QString>("query_type");
        QTest::addColumn<int>("position");
        QTest::addColumn<QString>("text");
        QTest::newRow("greeting 1") << QStringLiteral("greeting") << 0
                                    << QStringLiteral("Hey there! {time_context} Ready to optimize your digital "
                                                      "wellbeing with Norvellix? {personal_context}");
        QTest::newRow("greeting 2") << QStringLiteral("greeting") << 1
                                    << QStringLiteral("Hello! {time_context} Norvellix is here to help you build "
                                                      "better digital habits. {user_name_context}");
        QTest::newRow("greeting 3")
            << QStringLiteral("greeting") << 2
            << QStringLiteral(
                   "Hi! {time_context} I'm your Norvellix assistant. How can I help with your screen time today?");
        QTest::newRow("greeting 4")
            << QStringLiteral("greeting") << 3
            << QStringLiteral(
                   "Welcome back! {time_context} Norvellix has been monitoring your digital habits. {data_context}");
        QTest::newRow("screen_time 1")
            << QStringLiteral("screen_time") << 0
            << QStringLiteral("Your screen time analysis: {time_summary} {comparison} {app_insights} {suggestion}");
        QTest::newRow("screen_time 2")
            << QStringLiteral("screen_time") << 1
            << QStringLiteral(
                   "Screen time report: {time_breakdown} {trend_analysis} {productivity_context} {recommendation}");
        QTest::newRow("screen_time 3")
            << QStringLiteral("screen_time") << 2
            << QStringLiteral("Digital usage: {time_analysis} {pattern_insight} {category_breakdown} {health_tip}");
        QTest::newRow("screen_time 4")
            << QStringLiteral("screen_time") << 3
            << QStringLiteral(
                   "Looking at your screen time: {hourly_pattern} {focus_periods} {distraction_sources} {action_step}");
        QTest::newRow("app_usage 1")
            << QStringLiteral("app_usage") << 0
            << QStringLiteral(
                   "App usage breakdown: {top_apps} {time_distribution} {category_analysis} {app_suggestion}");
        QTest::newRow("app_usage 2")
            << QStringLiteral("app_usage") << 1
            << QStringLiteral(
                   "Your most used apps today: {app_ranking} {time_per_app} {productivity_score} {balance_tip}");
        QTest::newRow("app_usage 3") << QStringLiteral("app_usage") << 2
                                     << QStringLiteral("App analysis: {primary_app} took most time ({primary_time}). "
                                                       "{secondary_apps} {usage_pattern} {control_tip}");
        QTest::newRow("app_usage 4") << QStringLiteral("app_usage") << 3
                                     << QStringLiteral("Digital habit check: {distracting_apps} vs {productive_apps} "
                                                       "{ratio_analysis} {focus_recommendation}");
        QTest::newRow("productivity 1") << QStringLiteral("productivity") << 0
                                        << QStringLiteral(" Productivity analysis: {focus_score} {deep_work_periods} "
                                                          "{distraction_frequency} {improvement_tip}");
        QTest::newRow("productivity 2")
            << QStringLiteral("productivity") << 1
            << QStringLiteral(
                   "Focus patterns: {concentration_levels} {peak_productivity} {energy_dips} {optimization_strategy}");
        QTest::newRow("productivity 3")
            << QStringLiteral("productivity") << 2
            << QStringLiteral(
                   "Work efficiency: {task_completion} {context_switching} {flow_state_time} {productivity_hack}");
        QTest::newRow("productivity 4") << QStringLiteral("productivity") << 3
                                        << QStringLiteral("Your focus today: {productive_hours}h productive vs "
                                                          "{distracted_hours}h distracted. {insight} {action_plan}");
        QTest::newRow("focus_session 1")
            << QStringLiteral("focus_session") << 0
            << QStringLiteral(" Focus session status: {session_state} {time_remaining} {apps_blocked} {achievement}");
        QTest::newRow("focus_session 2")
            << QStringLiteral("focus_session") << 1
            << QStringLiteral(
                   "Focus mode: {current_session} {distractions_blocked} {productivity_gain} {encouragement}");
        QTest::newRow("focus_session 3")
            << QStringLiteral("focus_session") << 2
            << QStringLiteral(
                   "Deep work session: {duration_completed} {focus_score} {breaks_taken} {continuation_tip}");
        QTest::newRow("focus_session 4")
            << QStringLiteral("focus_session") << 3
            << QStringLiteral(
                   "Pomodoro check: {sessions_completed} {break_due} {productivity_metric} {session_recommendation}");
        QTest::newRow("break 1")
            << QStringLiteral("break") << 0
            << QStringLiteral("Break suggestion: {urgency_level} {break_type} for {reason} {duration_recommendation}");
        QTest::newRow("break 2") << QStringLiteral("break") << 1
                                 << QStringLiteral(
                                        "Time for a pause! {break_activity} will help {benefit} {scientific_backing}");
        QTest::newRow("break 3") << QStringLiteral("break") << 2
                                 << QStringLiteral("Consider stepping away: {current_strain} suggests {break_type}. "
                                                   "{activity_suggestion} {expected_benefit}");
        QTest::newRow("break 4")
            << QStringLiteral("break") << 3
            << QStringLiteral(
                   "Digital wellbeing break: {break_reason} {suggested_activities} {health_benefits} {reminder}");
        QTest::newRow("app_lock 1") << QStringLiteral("app_lock") << 0
                                    << QStringLiteral("App lock status: {locked_apps_count} apps restricted. "
                                                      "{recent_blocks} {compliance_rate} {security_tip}");
        QTest::newRow("app_lock 2")
            << QStringLiteral("app_lock") << 1
            << QStringLiteral(
                   "Digital boundaries: {blocked_distractions} {override_attempts} {success_rate} {encouragement}");
        QTest::newRow("app_lock 3") << QStringLiteral("app_lock") << 2
                                    << QStringLiteral("App restriction report: {focused_time_gained} "
                                                      "{distractions_prevented} {willpower_saved} {continuation_tip}");
        QTest::newRow("app_lock 4") << QStringLiteral("app_lock") << 3
                                    << QStringLiteral("Focus protection: {active_restrictions} {time_saved} "
                                                      "{productivity_boost} {maintenance_suggestion}");
        QTest::newRow("suggestion 1")
            << QStringLiteral("suggestion") << 0
            << QStringLiteral("Norvellix suggestion: {suggestion_type} because {reason} {evidence} {action_step}");
        QTest::newRow("suggestion 2")
            << QStringLiteral("suggestion") << 1
            << QStringLiteral(
                   "Smart recommendation: {observation} suggests {recommendation} {benefit} {implementation_tip}");
        QTest::newRow("suggestion 3")
            << QStringLiteral("suggestion") << 2
            << QStringLiteral(
                   "Pattern detected: {behavior_pattern} {impact_analysis} {suggested_change} {expected_outcome}");
        QTest::newRow("suggestion 4")
            << QStringLiteral("suggestion") << 3
            << QStringLiteral(
                   "Wellbeing tip: {current_habit} could be optimized by {improvement} {benefits} {how_to_start}");
        QTest::newRow("general 1") << QStringLiteral("general") << 0
                                   << QStringLiteral("I can help analyze your {topic} patterns with Norvellix. "
                                                     "{capabilities} {data_availability} {question_prompt}");
        QTest::newRow("general 2") << QStringLiteral("general") << 1
                                   << QStringLiteral("Norvellix tracks {topic} across {time_range}. "
                                                     "{insight_potential} {data_points} {exploration_prompt}");
        QTest::newRow("general 3") << QStringLiteral("general") << 2
                                   << QStringLiteral("For {topic} insights, I can check your {data_sources}. "
                                                     "{analysis_options} {visualization_options} {follow_up}");
        QTest::newRow("general 4") << QStringLiteral("general") << 3
                                   << QStringLiteral("Let me analyze your {topic} with Norvellix's monitoring. "
                                                     "{context_setup} {available_metrics} {action_request}");
    }
    void templates_stand_as_written()
    {
        QFETCH(QString, query_type);
        QFETCH(int, position);
        QFETCH(QString, text);
        const QStringList *templates = list_of(ResponseGenerator::_load_templates(), query_type);
        QVERIFY(templates);
        QCOMPARE(templates->size(), 4);
        QCOMPARE(templates->at(position), text);
    }

    void tables_hold_their_keys_in_order()
    {
        QCOMPARE(keys_of(ResponseGenerator::_load_templates()),
            QStringList({ "greeting", "screen_time", "app_usage", "productivity", "focus_session", "break", "app_lock",
                "suggestion", "general" }));
        QCOMPARE(
            ResponseGenerator::valid_tones(), QStringList({ "supportive", "analytical", "motivational", "concise" }));
        QCOMPARE(keys_of(ResponseGenerator::tone_modifiers()), ResponseGenerator::valid_tones());
        QCOMPARE(*list_of(ResponseGenerator::tone_modifiers(), "supportive"),
            QStringList({ "Great job!", "You're doing well!", "Keep it up!", "I'm here to help!" }));
        QCOMPARE(*list_of(ResponseGenerator::tone_modifiers(), "analytical"),
            QStringList({ "Data shows:", "Analysis indicates:", "Patterns suggest:", "Metrics reveal:" }));
        QCOMPARE(*list_of(ResponseGenerator::tone_modifiers(), "motivational"),
            QStringList({ "You've got this!", "Next level focus!", "Crush your goals!", "Digital mastery!" }));
        QCOMPARE(*list_of(ResponseGenerator::tone_modifiers(), "concise"),
            QStringList({ "Summary:", "Key points:", "Quick update:", "Bottom line:" }));

        const auto &categories = ResponseGenerator::_load_app_categories();
        QCOMPARE(keys_of(categories),
            QStringList({ "social", "entertainment", "productivity", "communication", "development", "creative" }));
        QCOMPARE(*list_of(categories, "social"),
            QStringList({ "facebook", "twitter", "instagram", "whatsapp", "messenger", "discord" }));
        QCOMPARE(*list_of(categories, "entertainment"),
            QStringList({ "youtube", "netflix", "spotify", "twitch", "tiktok", "game" }));
        QCOMPARE(*list_of(categories, "productivity"),
            QStringList({ "chrome", "vscode", "pycharm", "word", "excel", "powerpoint", "slack" }));
        QCOMPARE(*list_of(categories, "communication"), QStringList({ "outlook", "gmail", "teams", "zoom", "skype" }));
        QCOMPARE(*list_of(categories, "development"),
            QStringList({ "vscode", "pycharm", "terminal", "cmd", "powershell", "github" }));
        QCOMPARE(*list_of(categories, "creative"),
            QStringList({ "photoshop", "illustrator", "premiere", "figma", "blender" }));
    }

    void set_tone_takes_only_the_four_tones_data()
    {
        QTest::addColumn<QString>("tone");
        QTest::addColumn<QString>("expected");
        // Every row starts from "motivational", so an ignored value shows as the tone kept.
        QTest::newRow("friendly") << QStringLiteral("friendly") << QStringLiteral("motivational");
        QTest::newRow("capitalised") << QStringLiteral("Concise") << QStringLiteral("motivational");
        QTest::newRow("empty") << QStringLiteral("") << QStringLiteral("motivational");
        QTest::newRow("null") << QString() << QStringLiteral("motivational");
        QTest::newRow("padded") << QStringLiteral(" concise") << QStringLiteral("motivational");
        QTest::newRow("concise") << QStringLiteral("concise") << QStringLiteral("concise");
        QTest::newRow("analytical") << QStringLiteral("analytical") << QStringLiteral("analytical");
        QTest::newRow("supportive") << QStringLiteral("supportive") << QStringLiteral("supportive");
    }
    void set_tone_takes_only_the_four_tones()
    {
        QFETCH(QString, tone);
        QFETCH(QString, expected);
        TemplateRig rig;
        QCOMPARE(rig.generator.tone(), QStringLiteral("supportive"));
        rig.generator.set_tone(QStringLiteral("motivational"));
        rig.generator.set_tone(tone);
        QCOMPARE(rig.generator.tone(), expected);
    }

    void each_generator_keeps_its_own_tone()
    {
        TemplateRig rig;
        ResponseGenerator other(nullptr, rig.random, rig.clock);
        rig.generator.set_tone(QStringLiteral("concise"));
        QCOMPARE(rig.generator.tone(), QStringLiteral("concise"));
        QCOMPARE(other.tone(), QStringLiteral("supportive"));
    }

    void tone_list_draws_a_modifier_per_template()
    {
        TemplateRig rig;
        rig.generator.set_tone(QStringLiteral("concise"));
        rig.script({ 1, 0, 3, 1 });
        const QStringList list = rig.generator._get_tone_specific_templates(QStringLiteral("productivity"));
        QCOMPARE(list,
            QStringList({
                "Key points:  Productivity analysis: {focus_score} {deep_work_periods} {distraction_frequency} "
                "{improvement_tip}",
                "Summary: Focus patterns: {concentration_levels} {peak_productivity} {energy_dips} "
                "{optimization_strategy}",
                "Bottom line: Work efficiency: {task_completion} {context_switching} {flow_state_time} "
                "{productivity_hack}",
                "Key points: Your focus today: {productive_hours}h productive vs {distracted_hours}h distracted. "
                "{insight} {action_plan}",
            }));
        QCOMPARE(rig.random->remaining(), 0);

        rig.generator.set_tone(QStringLiteral("supportive"));
        rig.script({ 2, 2, 2, 2 });
        QCOMPARE(rig.generator._get_tone_specific_templates(QStringLiteral("focus_session")).first(),
            QStringLiteral("Keep it up!  Focus session status: {session_state} {time_remaining} {apps_blocked} "
                           "{achievement}"));
        QCOMPARE(rig.random->remaining(), 0);
        // The table itself keeps its text.
        QCOMPARE(list_of(ResponseGenerator::_load_templates(), "focus_session")->first(),
            QStringLiteral(" Focus session status: {session_state} {time_remaining} {apps_blocked} {achievement}"));
    }

    void unknown_query_type_has_no_templates_data()
    {
        QTest::addColumn<QString>("query_type");
        QTest::newRow("weather") << QStringLiteral("weather");
        QTest::newRow("empty") << QString();
        QTest::newRow("case differs") << QStringLiteral("Greeting");
    }
    void unknown_query_type_has_no_templates()
    {
        QFETCH(QString, query_type);
        TemplateRig rig;
        QVERIFY(rig.generator._get_tone_specific_templates(query_type).isEmpty());
        QCOMPARE(rig.random->taken(), 0);
    }

    void user_context_merges()
    {
        TemplateRig rig;
        rig.generator.set_user_context({ { "name", "Ana" }, { "city", "Lyon" } });
        rig.generator.set_user_context({ { "city", "Porto" }, { "team", 4 } });
        QCOMPARE(rig.generator.user_context(), QVariantMap({ { "name", "Ana" }, { "city", "Porto" }, { "team", 4 } }));
    }
};

NORVELLIX_TEST_CLASS(TestResponseTables)
#include "test_response_tables.moc"
