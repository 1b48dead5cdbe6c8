#include "template_rig.h"

#include "base/random.h"
#include "support/test_main.h"

#include <QTest>

#include <limits>

using namespace norvellix;
using namespace norvellix::test;

namespace {

// Application entries with names only.
QVariantList named(const QStringList &names)
{
    QVariantList entries;
    for (const QString &name : names)
        entries.append(QVariantMap { { "app_name", name } });
    return entries;
}

QVariantMap app(const QString &name, qlonglong seconds)
{
    return { { "app_name", name }, { "total_duration", seconds } };
}

PlaceholderValues build(ResponseGenerator &generator, const QString &type, const GenerationData &data)
{
    if (type == QLatin1String("greeting"))
        return generator._generate_greeting_context(data);
    if (type == QLatin1String("screen_time"))
        return generator._generate_screen_time_context(data);
    if (type == QLatin1String("app_usage"))
        return generator._generate_app_usage_context(data);
    if (type == QLatin1String("productivity"))
        return generator._generate_productivity_context(data);
    if (type == QLatin1String("focus_session"))
        return generator._generate_focus_session_context(data);
    if (type == QLatin1String("break"))
        return generator._generate_break_context(data);
    if (type == QLatin1String("app_lock"))
        return generator._generate_app_lock_context(data);
    if (type == QLatin1String("suggestion"))
        return generator._generate_suggestion_context(data);
    return generator._generate_general_context(data);
}

QString value_of(const PlaceholderValues &values, const QString &key)
{
    for (const auto &[name, value] : values) {
        if (name == key)
            return value;
    }
    return QStringLiteral("<missing>");
}

} // namespace

class TestContextBuilders : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Whole records: every key, in the builder's order.
    void records_data()
    {
        QTest::addColumn<QString>("query_type");
        QTest::addColumn<QVariantMap>("data");
        QTest::addColumn<QVariantList>("draws");
        QTest::addColumn<QStringList>("expected");

        QTest::newRow("greeting, late morning")
            << "greeting" << QVariantMap { { "current_hour", 11 } } << QVariantList { 1 }
            << QStringList { "time_context=Good morning!",
                   "personal_context=", "user_name_context=", "data_context=Digital wellbeing monitoring active. " };
        QTest::newRow("greeting, noon, named")
            << "greeting" << QVariantMap { { "current_hour", 12 }, { "name", "Ana" } } << QVariantList { 3 }
            << QStringList { "time_context=Day in progress!", "personal_context=Hi Ana! ", "user_name_context=Hi Ana! ",
                   "data_context=Digital wellbeing monitoring active. " };
        QTest::newRow("greeting, evening, empty name")
            << "greeting" << QVariantMap { { "current_hour", 17 }, { "name", "" } } << QVariantList { 2 }
            << QStringList { "time_context=Night time!",
                   "personal_context=", "user_name_context=", "data_context=Digital wellbeing monitoring active. " };

        QTest::newRow("screen time without data")
            << "screen_time" << QVariantMap { { "current_hour", 10 } } << QVariantList {}
            << QStringList { "time_summary=Total: no data", "time_analysis=Collecting today's data",
                   "time_breakdown=Patterns emerging soon",
                   "comparison=", "app_insights=", "pattern_insight=Morning usage patterns detected.",
                   "category_breakdown=", "suggestion=Keep Norvellix running to get personalized suggestions.",
                   "recommendation=Tip: Keep Norvellix running to get personalized suggestions.",
                   "trend_analysis=", "hourly_pattern=Morning usage patterns detected." };
        QTest::newRow("screen time of a day")
            << "screen_time"
            << QVariantMap { { "current_hour", 14 }, { "today_total", 9000 }, { "yesterday_total", 8000 },
                   { "top_apps", QVariantList { app("Firefox", 4800), app("YouTube", 3000), app("Netflix", 1200) } } }
            << QVariantList { 2 }
            << QStringList { "time_summary=Total: 2h 30m", "time_analysis=Light usage at 2h",
                   "time_breakdown=Healthy digital habits!", "comparison=(12% up from yesterday)",
                   "app_insights=Most time on Firefox (1h 20m).", "pattern_insight=Afternoon digital habits.",
                   "category_breakdown=Mainly entertainment apps.", "suggestion=Share your tips with others!",
                   "recommendation=Tip: Share your tips with others!", "trend_analysis=(12% up from yesterday)",
                   "hourly_pattern=Afternoon digital habits." };

        QTest::newRow("app usage, no key")
            << "app_usage" << QVariantMap {} << QVariantList {}
            << QStringList { "top_apps=No app data yet", "app_ranking=Collecting app usage patterns",
                   "app_suggestion=Keep using Norvellix to track apps" };
        QTest::newRow("app usage, empty list")
            << "app_usage" << QVariantMap { { "top_apps", QVariantList {} } } << QVariantList {}
            << QStringList { "top_apps=No app data yet", "app_ranking=Collecting app usage patterns",
                   "app_suggestion=Keep using Norvellix to track apps" };
        QTest::newRow("app usage, two and a half hours")
            << "app_usage" << QVariantMap { { "top_apps", QVariantList { app("Firefox", 9000) } } } << QVariantList {}
            << QStringList { "top_apps=1. Firefox (2h30m)", "app_ranking=1. Firefox (2h30m)", "primary_app=Firefox",
                   "primary_time=2h", "time_distribution=Firefox takes 100% of top 3 app time.",
                   "category_analysis=", "app_suggestion=Consider limiting Firefox with app lock." };
        QTest::newRow("app usage, just under two hours")
            << "app_usage" << QVariantMap { { "top_apps", QVariantList { app("Firefox", 7140) } } } << QVariantList {}
            << QStringList { "top_apps=1. Firefox (1h59m)", "app_ranking=1. Firefox (1h59m)", "primary_app=Firefox",
                   "primary_time=1h", "time_distribution=Firefox takes 100% of top 3 app time.",
                   "category_analysis=", "app_suggestion=Good app diversity." };
        QTest::newRow("app usage, three of four, share truncated")
            << "app_usage"
            << QVariantMap { { "top_apps",
                   QVariantList { app("A", 7200), app("B", 3600), app("C", 0), app("D", 9999) } } }
            << QVariantList {}
            << QStringList { "top_apps=1. A (2h0m); 2. B (1h0m); 3. C (0m)",
                   "app_ranking=1. A (2h0m); 2. B (1h0m); 3. C (0m)", "primary_app=A", "primary_time=2h",
                   "time_distribution=A takes 66% of top 3 app time.",
                   "category_analysis=", "app_suggestion=Consider limiting A with app lock." };
        QTest::newRow("app usage, nothing measured")
            << "app_usage" << QVariantMap { { "top_apps", QVariantList { app("X", 0), app("Y", 0), app("Z", 0) } } }
            << QVariantList {}
            << QStringList { "top_apps=1. X (0m); 2. Y (0m); 3. Z (0m)", "app_ranking=1. X (0m); 2. Y (0m); 3. Z (0m)",
                   "primary_app=X", "primary_time=0h",
                   "time_distribution=", "category_analysis=", "app_suggestion=Good app diversity." };
        QTest::newRow("app usage, social first")
            << "app_usage" << QVariantMap { { "top_apps", QVariantList { app("Discord", 3600), app("Notepad", 60) } } }
            << QVariantList {}
            << QStringList { "top_apps=1. Discord (1h0m); 2. Notepad (1m)",
                   "app_ranking=1. Discord (1h0m); 2. Notepad (1m)", "primary_app=Discord", "primary_time=1h",
                   "time_distribution=Discord takes 98% of top 3 app time.",
                   "category_analysis=Mostly social category.",
                   "app_suggestion=Social apps usage detected. Balance with productive apps." };
        QTest::newRow("app usage, social third is not looked at")
            << "app_usage"
            << QVariantMap { { "top_apps",
                   QVariantList { app("Notepad", 600), app("Editor", 600), app("Discord", 600) } } }
            << QVariantList {}
            << QStringList { "top_apps=1. Notepad (10m); 2. Editor (10m); 3. Discord (10m)",
                   "app_ranking=1. Notepad (10m); 2. Editor (10m); 3. Discord (10m)", "primary_app=Notepad",
                   "primary_time=0h", "time_distribution=Notepad takes 33% of top 3 app time.",
                   "category_analysis=", "app_suggestion=Good app diversity." };
        QTest::newRow("app usage, long social use is limited")
            << "app_usage" << QVariantMap { { "top_apps", QVariantList { app("Discord", 7200) } } } << QVariantList {}
            << QStringList { "top_apps=1. Discord (2h0m)", "app_ranking=1. Discord (2h0m)", "primary_app=Discord",
                   "primary_time=2h", "time_distribution=Discord takes 100% of top 3 app time.",
                   "category_analysis=Mostly social category.",
                   "app_suggestion=Consider limiting Discord with app lock." };
        QTest::newRow("app usage, names cut and missing")
            << "app_usage"
            << QVariantMap { { "top_apps",
                   QVariantList { QVariantMap { { "app_name", "com.vendor.Player" }, { "time_seconds", 2700 } },
                       QVariantMap { { "time_seconds", 900 } } } } }
            << QVariantList {}
            << QStringList { "top_apps=1. Player (45m); 2. Unknown (15m)",
                   "app_ranking=1. Player (45m); 2. Unknown (15m)", "primary_app=Player", "primary_time=0h",
                   "time_distribution=Player takes 75% of top 3 app time.",
                   "category_analysis=", "app_suggestion=Good app diversity." };

        QTest::newRow("productivity without data")
            << "productivity" << QVariantMap { { "current_hour", 10 } } << QVariantList { 0 }
            << QStringList { "focus_score=Moderate focus: 50/100", "concentration_levels=Some distractions present.",
                   "peak_productivity=Morning peak focus time.", "insight=Room for improvement.",
                   "improvement_tip=Batch similar tasks together.", "productivity_hack=Tackle hardest tasks now.",
                   "productive_hours=2", "distracted_hours=2" };

        QTest::newRow("break, evening")
            << "break" << QVariantMap { { "current_hour", 21 } } << QVariantList { 1 }
            << QStringList { "urgency_level=Evening transition", "break_type=digital detox",
                   "reason=to separate work from personal time", "duration_recommendation=15-30 minutes",
                   "break_activity=Eye exercises, distant viewing, blinking practice",
                   "benefit=Regular pauses reduce cognitive fatigue significantly.",
                   "scientific_backing=Regular pauses reduce cognitive fatigue significantly.",
                   "suggested_activities=Eye exercises, distant viewing, blinking practice",
                   "health_benefits=Reduces eye strain, improves posture, boosts focus" };
        QTest::newRow("break, working hours")
            << "break" << QVariantMap { { "current_hour", 10 } } << QVariantList { 0, 2, 3 }
            << QStringList { "urgency_level=Productivity boost", "break_type=micro-break",
                   "reason=to boost circulation", "duration_recommendation=5-10 minutes",
                   "break_activity=Look out a window, deep breathing, quick stretch",
                   "benefit=Eye breaks prevent digital eye strain symptoms.",
                   "scientific_backing=Eye breaks prevent digital eye strain symptoms.",
                   "suggested_activities=Look out a window, deep breathing, quick stretch",
                   "health_benefits=Reduces eye strain, improves posture, boosts focus" };

        QTest::newRow("focus session") << "focus_session" << QVariantMap { { "current_hour", 3 } } << QVariantList {}
                                       << QStringList { "session_state=No active focus session",
                                              "time_remaining=Start a session to track",
                                              "apps_blocked=Configure in app lock settings",
                                              "encouragement=Start a focus session for better productivity!" };
        QTest::newRow("app lock") << "app_lock" << QVariantMap {} << QVariantList {}
                                  << QStringList { "locked_apps_count=Check app lock settings",
                                         "compliance_rate=Configure restrictions to see data",
                                         "security_tip=Use app lock to block distracting apps during work" };

        const QStringList general_wellbeing { "suggestion_type=Digital wellbeing check",
            "reason=maintaining healthy digital habits is important",
            "evidence=Balanced screen time improves both productivity and wellbeing",
            "action_step=Review your Norvellix dashboard for personalized insights" };
        QTest::newRow("suggestion, long screen time")
            << "suggestion" << QVariantMap { { "condition", "extended_screen_time" } } << QVariantList {}
            << QStringList {
                   "suggestion_type=Screen time reduction", "reason=you've exceeded 6+ hours of screen time",
                   "evidence=Extended screen time can cause eye strain and reduce sleep quality",
                   "action_step=Try the 20-20-20 rule: every 20 minutes, look at something 20 feet away for 20 seconds"
               };
        QTest::newRow("suggestion, break needed")
            << "suggestion" << QVariantMap { { "condition", "needs_break" } } << QVariantList {}
            << QStringList { "suggestion_type=Take a break", "reason=you've been working continuously for 2+ hours",
                   "evidence=Research shows breaks every 90 minutes optimize productivity",
                   "action_step=Take a 5-minute walk or stretch break now" };
        QTest::newRow("suggestion, other condition")
            << "suggestion" << QVariantMap { { "condition", "focus_session_complete" } } << QVariantList {}
            << general_wellbeing;
        QTest::newRow("suggestion, no condition")
            << "suggestion" << QVariantMap {} << QVariantList {} << general_wellbeing;
        QTest::newRow("suggestion, number as condition")
            << "suggestion" << QVariantMap { { "condition", 7 } } << QVariantList {} << general_wellbeing;

        QTest::newRow("general") << "general" << QVariantMap {} << QVariantList { 5, 2 }
                                 << QStringList { "topic=app lock effectiveness",
                                        "capabilities=I'll help you understand and optimize your digital lifestyle.",
                                        "data_availability=I have access to your usage data for personalized insights.",
                                        "question_prompt=What would you like to know about your digital habits?" };
    }
    void records()
    {
        QFETCH(QString, query_type);
        QFETCH(QVariantMap, data);
        QFETCH(QVariantList, draws);
        QFETCH(QStringList, expected);
        TemplateRig rig;
        rig.script(draws);
        QCOMPARE(flat(build(rig.generator, query_type, data)), expected);
        QCOMPARE(rig.random->remaining(), 0);
    }

    // One value of a record: bands, rounding, hour windows, truncation, names and categories.
    void values_data()
    {
        QTest::addColumn<QString>("query_type");
        QTest::addColumn<QVariantMap>("data");
        QTest::addColumn<QVariantList>("draws");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("expected");

        const auto day = [](qlonglong today, qlonglong yesterday = 0) {
            return QVariantMap { { "current_hour", 9 }, { "today_total", today }, { "yesterday_total", yesterday } };
        };
        QTest::newRow("summary") << "screen_time" << day(11520) << QVariantList { 0 } << "time_summary"
                                 << "Total: 3h 12m";
        QTest::newRow("under an hour") << "screen_time" << day(1800) << QVariantList { 0 } << "time_analysis"
                                       << "Light usage at 0h";
        QTest::newRow("light breakdown") << "screen_time" << day(1800) << QVariantList { 0 } << "time_breakdown"
                                         << "Healthy digital habits!";
        QTest::newRow("light tip") << "screen_time" << day(1800) << QVariantList { 3 } << "suggestion"
                                   << "Consider a digital wellbeing challenge.";
        QTest::newRow("four hours") << "screen_time" << day(14400) << QVariantList { 0 } << "time_analysis"
                                    << "Moderate usage at 4h";
        QTest::newRow("five and a half hours") << "screen_time" << day(19800) << QVariantList { 0 } << "time_analysis"
                                               << "Moderate usage at 5h";
        QTest::newRow("moderate breakdown") << "screen_time" << day(28799) << QVariantList { 0 } << "time_breakdown"
                                            << "Good balance maintained.";
        QTest::newRow("moderate tip") << "screen_time" << day(14400) << QVariantList { 0 } << "recommendation"
                                      << "Tip: Good balance! Maintain with regular breaks.";
        QTest::newRow("eight hours") << "screen_time" << day(28800) << QVariantList { 0 } << "time_analysis"
                                     << "Heavy usage day at 8h";
        QTest::newRow("heavy breakdown") << "screen_time" << day(28800) << QVariantList { 0 } << "time_breakdown"
                                         << "Consider more offline activities.";
        QTest::newRow("heavy tip") << "screen_time" << day(28800) << QVariantList { 3 } << "suggestion"
                                   << "Use blue light filtering in the evening.";
        QTest::newRow("12.5 up rounds to even")
            << "screen_time" << day(9000, 8000) << QVariantList { 0 } << "comparison"
            << "(12% up from yesterday)";
        QTest::newRow("10.5 up passes, rounds to even")
            << "screen_time" << day(1105, 1000) << QVariantList { 0 } << "comparison"
            << "(10% up from yesterday)";
        QTest::newRow("13.5 up rounds to even")
            << "screen_time" << day(2270, 2000) << QVariantList { 0 } << "comparison"
            << "(14% up from yesterday)";
        QTest::newRow("exactly 10 up") << "screen_time" << day(6600, 6000) << QVariantList { 0 } << "comparison"
                                       << "";
        QTest::newRow("exactly 10 down") << "screen_time" << day(5400, 6000) << QVariantList { 0 } << "comparison"
                                         << "";
        QTest::newRow("half down") << "screen_time" << day(3600, 7200) << QVariantList { 0 } << "trend_analysis"
                                   << "(50% down from yesterday)";
        QTest::newRow("no yesterday") << "screen_time" << day(5000, 0) << QVariantList { 0 } << "comparison"
                                      << "";
        QTest::newRow("no today") << "screen_time" << day(0, 5000) << QVariantList {} << "comparison"
                                  << "";

        const auto first = [](const QVariantMap &entry) {
            return QVariantMap { { "current_hour", 9 }, { "top_apps", QVariantList { entry } } };
        };
        QTest::newRow("first app") << "screen_time" << first(app("Firefox", 4800)) << QVariantList {} << "app_insights"
                                   << "Most time on Firefox (1h 20m).";
        QTest::newRow("first app without time")
            << "screen_time" << first(QVariantMap { { "app_name", "Firefox" } }) << QVariantList {} << "app_insights"
            << "Most time on Firefox (no data).";
        QTest::newRow("first app in seconds")
            << "screen_time" << first(QVariantMap { { "app_name", "Firefox" }, { "time_seconds", 600 } })
            << QVariantList {} << "app_insights"
            << "Most time on Firefox (0h 10m).";
        QTest::newRow("duration before seconds")
            << "screen_time"
            << first(QVariantMap { { "app_name", "Firefox" }, { "total_duration", 60 }, { "time_seconds", 6000 } })
            << QVariantList {} << "app_insights"
            << "Most time on Firefox (0h 1m).";
        QTest::newRow("name after its last full stop")
            << "screen_time" << first(app("com.vendor.Player", 4800)) << QVariantList {} << "app_insights"
            << "Most time on Player (1h 20m).";
        QTest::newRow("no name") << "screen_time" << first(QVariantMap { { "total_duration", 4800 } })
                                 << QVariantList {} << "app_insights"
                                 << "Most time on Unknown (1h 20m).";

        const auto at_hour = [](int hour) { return QVariantMap { { "current_hour", hour } }; };
        QTest::newRow("hour 0") << "screen_time" << at_hour(0) << QVariantList {} << "pattern_insight"
                                << "Morning usage patterns detected.";
        QTest::newRow("hour 11") << "screen_time" << at_hour(11) << QVariantList {} << "hourly_pattern"
                                 << "Morning usage patterns detected.";
        QTest::newRow("hour 12") << "screen_time" << at_hour(12) << QVariantList {} << "pattern_insight"
                                 << "Afternoon digital habits.";
        QTest::newRow("hour 16") << "screen_time" << at_hour(16) << QVariantList {} << "pattern_insight"
                                 << "Afternoon digital habits.";
        QTest::newRow("hour 17") << "screen_time" << at_hour(17) << QVariantList {} << "pattern_insight"
                                 << "Evening screen time analysis.";

        const auto apps = [](const QStringList &names) {
            return QVariantMap { { "current_hour", 9 }, { "top_apps", named(names) } };
        };
        QTest::newRow("entertainment by count")
            << "screen_time" << apps({ "YouTube", "Netflix", "Slack" }) << QVariantList {} << "category_breakdown"
            << "Mainly entertainment apps.";
        QTest::newRow("tie to the first counted")
            << "screen_time" << apps({ "Discord", "Spotify" }) << QVariantList {} << "category_breakdown"
            << "Mainly social apps.";
        QTest::newRow("tie to the first counted, swapped")
            << "screen_time" << apps({ "Spotify", "Discord" }) << QVariantList {} << "category_breakdown"
            << "Mainly entertainment apps.";
        QTest::newRow("count beats the first counted")
            << "screen_time" << apps({ "Slack", "YouTube", "Netflix" }) << QVariantList {} << "category_breakdown"
            << "Mainly entertainment apps.";
        QTest::newRow("fourth entry not counted")
            << "screen_time" << apps({ "Discord", "Spotify", "Notepad", "YouTube" }) << QVariantList {}
            << "category_breakdown"
            << "Mainly social apps.";
        QTest::newRow("two categories, first wins")
            << "screen_time" << apps({ "VSCode" }) << QVariantList {} << "category_breakdown"
            << "Mainly productivity apps.";
        QTest::newRow("substring of a longer name")
            << "screen_time" << apps({ "GitHub Desktop" }) << QVariantList {} << "category_breakdown"
            << "Mainly development apps.";
        QTest::newRow("no category") << "screen_time" << apps({ "Notepad", "Calculator" }) << QVariantList {}
                                     << "category_breakdown"
                                     << "";
        QTest::newRow("app usage category from the first entry")
            << "app_usage" << apps({ "YouTube Music", "Chrome" }) << QVariantList {} << "category_analysis"
            << "Mostly entertainment category.";

        const auto ratio = [](const QVariant &value, int hour = 9) {
            return QVariantMap { { "current_hour", hour }, { "productive_ratio", value } };
        };
        QTest::newRow("0.29 rounds to 29") << "productivity" << ratio(0.29) << QVariantList { 0 } << "focus_score"
                                           << "Low focus: 29/100";
        QTest::newRow("0.75") << "productivity" << ratio(0.75) << QVariantList { 0 } << "focus_score"
                              << "Good focus: 75/100";
        QTest::newRow("0.8") << "productivity" << ratio(0.8) << QVariantList { 0 } << "focus_score"
                             << "Excellent focus: 80/100";
        QTest::newRow("0.6") << "productivity" << ratio(0.6) << QVariantList { 0 } << "concentration_levels"
                             << "Steady work flow.";
        QTest::newRow("0.59") << "productivity" << ratio(0.59) << QVariantList { 0 } << "focus_score"
                              << "Moderate focus: 59/100";
        QTest::newRow("0.39") << "productivity" << ratio(0.39) << QVariantList { 0 } << "insight"
                              << "Consider focus sessions.";
        QTest::newRow("whole one") << "productivity" << ratio(1) << QVariantList { 0 } << "insight"
                                   << "You're in the zone!";
        QTest::newRow("0.0 productive") << "productivity" << ratio(0.0) << QVariantList { 0 } << "productive_hours"
                                        << "0";
        QTest::newRow("0.0 distracted") << "productivity" << ratio(0.0) << QVariantList { 0 } << "distracted_hours"
                                        << "5";
        QTest::newRow("1.0 productive") << "productivity" << ratio(1.0) << QVariantList { 0 } << "productive_hours"
                                        << "5";
        QTest::newRow("1.0 distracted") << "productivity" << ratio(1.0) << QVariantList { 0 } << "distracted_hours"
                                        << "0";
        QTest::newRow("tip") << "productivity" << ratio(0.5) << QVariantList { 3 } << "improvement_tip"
                             << "Try the 52-17 work rhythm (52 min work, 17 min break).";
        const QString variable = QStringLiteral("Variable focus period.");
        const QString morning = QStringLiteral("Morning peak focus time.");
        const QString dip = QStringLiteral("Afternoon energy dip common.");
        const QString evening = QStringLiteral("Evening wind-down time.");
        for (const auto &[hour, text] : std::vector<std::pair<int, QString>> { { 0, variable }, { 7, variable },
                 { 8, morning }, { 11, morning }, { 12, variable }, { 13, variable }, { 14, dip }, { 16, dip },
                 { 17, variable }, { 19, variable }, { 20, evening }, { 23, evening } }) {
            QTest::addRow("peak at hour %d", hour)
                << "productivity" << ratio(0.5, hour) << QVariantList { 0 } << "peak_productivity" << text;
        }
        QTest::newRow("hack at 14") << "productivity" << ratio(0.5, 14) << QVariantList { 0 } << "productivity_hack"
                                    << "Short breaks help focus.";
        QTest::newRow("hack at 20") << "productivity" << ratio(0.5, 20) << QVariantList { 0 } << "productivity_hack"
                                    << "Digital detox recommended.";
        QTest::newRow("hack at 17") << "productivity" << ratio(0.5, 17) << QVariantList { 0 } << "productivity_hack"
                                    << "Pomodoro technique helps.";

        QTest::newRow("break at 22") << "break" << at_hour(22) << QVariantList { 0 } << "urgency_level"
                                     << "Wind down";
        QTest::newRow("break at 23") << "break" << at_hour(23) << QVariantList { 0 } << "break_type"
                                     << "screen-free time";
        QTest::newRow("break at 22, reason") << "break" << at_hour(22) << QVariantList { 0 } << "reason"
                                             << "for better sleep quality";
        QTest::newRow("break at 22, length")
            << "break" << at_hour(22) << QVariantList { 0 } << "duration_recommendation"
            << "30+ minutes";
        QTest::newRow("break at 18") << "break" << at_hour(18) << QVariantList { 0 } << "urgency_level"
                                     << "Evening transition";
        QTest::newRow("break at 17") << "break" << at_hour(17) << QVariantList { 1, 0, 0 } << "urgency_level"
                                     << "Productivity boost";
        QTest::newRow("break at 0") << "break" << at_hour(0) << QVariantList { 1, 0, 0 } << "break_type"
                                    << "stretch break";
        QTest::newRow("stretch activity") << "break" << at_hour(9) << QVariantList { 1, 0, 0 } << "break_activity"
                                          << "Neck rolls, shoulder stretches, wrist exercises";
        QTest::newRow("hydration activity")
            << "break" << at_hour(9) << QVariantList { 2, 3, 0 } << "suggested_activities"
            << "Drink water, herbal tea, healthy snack";
        QTest::newRow("eye rest activity") << "break" << at_hour(9) << QVariantList { 3, 0, 0 } << "break_activity"
                                           << "Eye exercises, distant viewing, blinking practice";
        QTest::newRow("drawn reason") << "break" << at_hour(9) << QVariantList { 3, 3, 0 } << "reason"
                                      << "for mental reset";
    }
    void values()
    {
        QFETCH(QString, query_type);
        QFETCH(QVariantMap, data);
        QFETCH(QVariantList, draws);
        QFETCH(QString, key);
        QFETCH(QString, expected);
        TemplateRig rig;
        rig.script(draws);
        QCOMPARE(value_of(build(rig.generator, query_type, data), key), expected);
        QCOMPARE(rig.random->remaining(), 0);
    }

    void format_time_data()
    {
        QTest::addColumn<qlonglong>("seconds");
        QTest::addColumn<QString>("expected");
        QTest::newRow("zero") << 0LL << "no data";
        QTest::newRow("negative") << -5LL << "no data";
        QTest::newRow("59 s") << 59LL << "0h 0m";
        QTest::newRow("45 min") << 2700LL << "0h 45m";
        QTest::newRow("2 h 5 min") << 7530LL << "2h 5m";
        QTest::newRow("3 h 12 min") << 11520LL << "3h 12m";
    }
    void format_time()
    {
        QFETCH(qlonglong, seconds);
        QFETCH(QString, expected);
        QCOMPARE(ResponseGenerator::format_time(seconds), expected);
    }

    // Data of the wrong kind stops the builder with a checked error, never a guess.
    void wrong_kind_throws_data()
    {
        QTest::addColumn<QString>("query_type");
        QTest::addColumn<QVariantMap>("data");
        const double nan = std::numeric_limits<double>::quiet_NaN();
        const double inf = std::numeric_limits<double>::infinity();
        QTest::newRow("total as text") << "screen_time" << QVariantMap { { "today_total", "3600" } };
        QTest::newRow("total as bool") << "screen_time" << QVariantMap { { "yesterday_total", true } };
        QTest::newRow("total not a number") << "screen_time" << QVariantMap { { "today_total", nan } };
        QTest::newRow("total out of range") << "screen_time" << QVariantMap { { "today_total", 1e300 } };
        QTest::newRow("apps not a list") << "screen_time" << QVariantMap { { "top_apps", "Firefox" } };
        QTest::newRow("entry not a record")
            << "screen_time" << QVariantMap { { "top_apps", QVariantList { "Firefox" } } };
        QTest::newRow("name not text") << "screen_time"
                                       << QVariantMap { { "top_apps",
                                              QVariantList { QVariantMap { { "app_name", 42 } } } } };
        QTest::newRow("duration as text")
            << "screen_time"
            << QVariantMap { { "top_apps", QVariantList { QVariantMap { { "total_duration", "long" } } } } };
        QTest::newRow("app usage entry not a record")
            << "app_usage" << QVariantMap { { "top_apps", QVariantList { app("A", 1), 5 } } };
        QTest::newRow("app usage name a list")
            << "app_usage"
            << QVariantMap { { "top_apps", QVariantList { QVariantMap { { "app_name", QVariantList { "A" } } } } } };
        QTest::newRow("app usage seconds as text")
            << "app_usage" << QVariantMap { { "top_apps", QVariantList { QVariantMap { { "time_seconds", "x" } } } } };
        QTest::newRow("ratio as text") << "productivity" << QVariantMap { { "productive_ratio", "high" } };
        QTest::newRow("ratio not a number") << "productivity" << QVariantMap { { "productive_ratio", nan } };
        QTest::newRow("ratio infinite") << "productivity" << QVariantMap { { "productive_ratio", inf } };
        QTest::newRow("ratio out of range") << "productivity" << QVariantMap { { "productive_ratio", 1e300 } };
        QTest::newRow("hour as text") << "productivity" << QVariantMap { { "current_hour", "ten" } };
        QTest::newRow("hour not whole") << "break" << QVariantMap { { "current_hour", 10.5 } };
        QTest::newRow("greeting name a number") << "greeting" << QVariantMap { { "current_hour", 9 }, { "name", 42 } };
        QTest::newRow("condition a list") << "suggestion" << QVariantMap { { "condition", QVariantList { "a" } } };
    }
    void wrong_kind_throws()
    {
        QFETCH(QString, query_type);
        QFETCH(QVariantMap, data);
        ScopedTimeZone zone(QStringLiteral("XST-2"));
        TestClock clock;
        ResponseGenerator generator(nullptr, std::make_shared<SystemRandom>(), clock);
        QVERIFY_THROWS_EXCEPTION(GenerationDataError, build(generator, query_type, data));
    }
};

NORVELLIX_TEST_CLASS(TestContextBuilders)
#include "test_context_builders.moc"
