// The sentences the answers are built from, and the day-part ranking. Each builder tests its
// rules in order and returns the sentence of the first rule that holds; "or more" bounds include
// the bound and "below" bounds exclude it. The hour bounds compare the snapshot's one-decimal
// hours, not the seconds.

#include "assistant/analysis/data_analyzer.h"

#include "base/numbers.h"

#include <cmath>

namespace norvellix {

namespace {

bool is_known_app(const QString &app)
{
    return !app.isEmpty() && app != QLatin1String("Unknown");
}

// Whole percent of an unrounded figure, sign dropped: the direction word carries it.
QString magnitude_text(double percent)
{
    return fixed_text(std::abs(percent), 0);
}

// Walks the parts in the database's order and replaces the candidate only on a strictly
// better ratio, so the earlier part wins a tie.
QString ranked_daypart(const std::optional<DaypartProductivity> &dayparts, bool strongest)
{
    if (!dayparts)
        return {};
    const std::pair<const char *, const DaypartStats *> parts[] = {
        { "morning", &dayparts->morning },
        { "afternoon", &dayparts->afternoon },
        { "evening", &dayparts->evening },
    };
    QString best;
    double best_ratio = 0.0;
    for (const auto &[name, stats] : parts) {
        if (stats->total_seconds <= 0)
            continue;
        const double ratio = stats->productive_ratio;
        if (best.isEmpty() || (strongest ? ratio > best_ratio : ratio < best_ratio)) {
            best = QString::fromLatin1(name);
            best_ratio = ratio;
        }
    }
    return best;
}

} // namespace

bool WellbeingAnalyzer::is_productive_category(const QString &category)
{
    return PRODUCTIVE_CATEGORIES.contains(category);
}

QString WellbeingAnalyzer::_strongest_daypart(const std::optional<DaypartProductivity> &dayparts) const
{
    return ranked_daypart(dayparts, true);
}

QString WellbeingAnalyzer::_weakest_daypart(const std::optional<DaypartProductivity> &dayparts) const
{
    return ranked_daypart(dayparts, false);
}

QString WellbeingAnalyzer::_top_apps_sentence(const WellbeingSnapshot &snapshot) const
{
    if (snapshot.top_apps.empty())
        return QStringLiteral("I don't have top-app data yet.");
    const AppSeconds &top = snapshot.top_apps.front();
    return QStringLiteral("Your most used app is ") + top.app_name + QStringLiteral(" at about ")
        + _format_duration(top.seconds) + QStringLiteral(".");
}

QString WellbeingAnalyzer::_delta_sentence(const WellbeingSnapshot &snapshot) const
{
    if (!snapshot.delta_percent)
        return QStringLiteral("I don't have enough history yet to compare it with yesterday.");
    const double delta = *snapshot.delta_percent;
    if (std::abs(delta) < 5)
        return QStringLiteral("That's roughly in line with yesterday.");
    const QString direction = delta > 0 ? QStringLiteral("up") : QStringLiteral("down");
    return QStringLiteral("That's ") + magnitude_text(delta) + QStringLiteral("% ") + direction
        + QStringLiteral(" compared with yesterday.");
}

QString WellbeingAnalyzer::_trend_sentence(const WellbeingSnapshot &snapshot) const
{
    if (snapshot.trend.average == 0)
        return {};
    if (snapshot.trend.trend == QLatin1String("stable"))
        return QStringLiteral("Today is tracking pretty close to your recent average.");
    const QString direction
        = snapshot.trend.trend == QLatin1String("up") ? QStringLiteral("heavier") : QStringLiteral("lighter");
    return QStringLiteral("Today is looking ") + direction + QStringLiteral(" than your recent average by about ")
        + magnitude_text(snapshot.trend.comparison) + QStringLiteral("%.");
}

QString WellbeingAnalyzer::_focus_sessions_sentence(const WellbeingSnapshot &snapshot) const
{
    if (snapshot.focus_sessions.total == 0)
        return {};
    return QStringLiteral("You've completed ") + QString::number(snapshot.focus_sessions.completed)
        + QStringLiteral(" of ") + QString::number(snapshot.focus_sessions.total)
        + QStringLiteral(" focus sessions so far.");
}

QString WellbeingAnalyzer::_situational_opening(const WellbeingSnapshot &snapshot) const
{
    if (snapshot.is_idle)
        return QStringLiteral("It looks like you're between tasks at the moment.");
    const QString &app = snapshot.current_app;
    if (is_known_app(app)) {
        const QString &category = snapshot.current_app_category;
        if (is_productive_category(category))
            return QStringLiteral("You're already in a work-friendly context with ") + app + QStringLiteral(".");
        if (category == QLatin1String("Entertainment"))
            return QStringLiteral("You're in ") + app
                + QStringLiteral(" right now, so this moment feels more like recharge than deep work.");
        if (category == QLatin1String("Social"))
            return QStringLiteral("You're in ") + app
                + QStringLiteral(" right now, which can make focus easier to lose.");
        return QStringLiteral("You're in ") + app + QStringLiteral(" right now.");
    }
    return QStringLiteral("I'm looking at the shape of your day as it is right now.");
}

QString WellbeingAnalyzer::_next_step(const WellbeingSnapshot &snapshot) const
{
    if (snapshot.screen_time_hours >= 8)
        return QStringLiteral(
            "My honest take: protect your energy now with a real break and keep the rest of the day lighter.");
    if (snapshot.productive_ratio < 0.35 && !snapshot.distracting_apps.empty())
        return QStringLiteral("My next-step suggestion is to step away from ")
            + snapshot.distracting_apps.front().app_name
            + QStringLiteral(" for 10 minutes, then come back to one task only.");
    if (is_productive_category(snapshot.current_app_category))
        return QStringLiteral(
            "The next good move is to stay with your current task and give it one uninterrupted block.");
    if (snapshot.productive_ratio >= 0.65)
        return QStringLiteral("You're in a decent rhythm, so I'd keep the momentum and avoid unnecessary switching.");
    return QStringLiteral(
        "The next good move is one short focus block with fewer tabs, fewer decisions, and one clear goal.");
}

QString WellbeingAnalyzer::_wellbeing_takeaway(const WellbeingSnapshot &snapshot) const
{
    if (snapshot.screen_time_hours >= 8)
        return QStringLiteral(
            "That's a heavy screen day, so I'd strongly recommend a deliberate break routine tonight.");
    if (snapshot.productive_ratio < 0.4 && snapshot.screen_time_hours >= 4)
        return QStringLiteral(
            "Your time looks a bit scattered, so a focused block with fewer distractions would help.");
    if (snapshot.productive_ratio >= 0.65)
        return QStringLiteral("Your balance looks fairly healthy so far.");
    return QStringLiteral("You're not in a bad spot, but a little more intentional focus would improve the day.");
}

QString WellbeingAnalyzer::_productivity_takeaway(const WellbeingSnapshot &snapshot) const
{
    if (snapshot.productive_ratio >= 0.7)
        return QStringLiteral("That's a strong productivity signal.");
    if (snapshot.productive_ratio >= 0.5)
        return QStringLiteral("That's a decent baseline, though there is room to tighten your focus.");
    if (!snapshot.distracting_apps.empty())
        return snapshot.distracting_apps.front().app_name
            + QStringLiteral(" appears to be pulling some attention away from deeper work.");
    if (snapshot.current_app_category == QLatin1String("Entertainment"))
        return QStringLiteral("Your current app context looks more restorative than productive.");
    return QStringLiteral("Your current pattern suggests more context switching than deep focus.");
}

QString WellbeingAnalyzer::_apps_takeaway(const WellbeingSnapshot &snapshot) const
{
    if (!snapshot.distracting_apps.empty()) {
        const AppSeconds &first = snapshot.distracting_apps.front();
        return first.app_name + QStringLiteral(" looks like the main distraction at ") + _format_duration(first.seconds)
            + QStringLiteral(".");
    }
    if (is_productive_category(snapshot.current_app_category))
        return QStringLiteral("Your current app context looks better aligned with work than with drift.");
    return QStringLiteral("The app mix doesn't look especially distraction-heavy right now.");
}

} // namespace norvellix
