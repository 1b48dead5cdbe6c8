#include "assistant/analysis/data_analyzer.h"
#include "assistant/analysis/analysis_helpers.h"

#include "assistant/memory/assistant_memory.h"
#include "assistant/memory/assistant_store.h"
#include "base/clock.h"
#include "base/numbers.h"
#include "core/identity/app_identity.h"
#include "core/monitor.h"

#include <QDate>
#include <QHash>

#include <algorithm>
#include <ctime>
#include <stdexcept>

namespace norvellix {

namespace {

using analysis_helpers::guarded;

} // namespace

const QStringList WellbeingAnalyzer::DISTRACTING_KEYWORDS = {
    QStringLiteral("youtube"),
    QStringLiteral("facebook"),
    QStringLiteral("instagram"),
    QStringLiteral("twitter"),
    QStringLiteral("x"),
    QStringLiteral("discord"),
    QStringLiteral("tiktok"),
};

const QSet<QString> WellbeingAnalyzer::PRODUCTIVE_CATEGORIES
    = { QStringLiteral("Productive"), QStringLiteral("Development") };

WellbeingAnalyzer::WellbeingAnalyzer(AssistantStore *db, ActivityMonitor *monitor, const Clock *clock)
    : db_(db)
    , monitor_(monitor)
    , clock_(clock)
{
}

const Clock &WellbeingAnalyzer::clock() const
{
    if (clock_)
        return *clock_;
    static const SystemClock system_clock;
    return system_clock;
}

WellbeingSnapshot WellbeingAnalyzer::_build_snapshot() const
{
    // The dates are fixed before the reads, so a read that runs across midnight still asks
    // about one day.
    const std::tm today_fields = clock().local_now();
    const QDate today(today_fields.tm_year + 1900, today_fields.tm_mon + 1, today_fields.tm_mday);
    const QDate yesterday = today.addDays(-1);

    AssistantStore *db = db_;
    const std::int64_t stored_today
        = guarded<std::int64_t>(db, 0, [&](AssistantStore &s) { return s.get_total_screen_time(today); });
    const std::int64_t stored_yesterday
        = guarded<std::int64_t>(db, 0, [&](AssistantStore &s) { return s.get_total_screen_time(yesterday); });
    const double ratio = guarded(db, 0.0, [](AssistantStore &s) { return s.get_productive_ratio_today(); });
    const std::vector<TopAppEntry> stored_top
        = guarded(db, std::vector<TopAppEntry>(), [](AssistantStore &s) { return s.get_top_apps_today(5); });
    const std::optional<TodayUsage> today_usage = guarded(db, std::optional<TodayUsage>(),
        [](AssistantStore &s) { return std::optional<TodayUsage>(s.get_today_usage(true)); });
    const std::optional<RecentUsageSummary> recent = guarded(db, std::optional<RecentUsageSummary>(),
        [](AssistantStore &s) { return std::optional<RecentUsageSummary>(s.get_recent_usage_summary(1, 5)); });
    const std::vector<AppTransition> transitions = guarded(
        db, std::vector<AppTransition>(), [](AssistantStore &s) { return s.get_app_transition_pattern(1, 7); });
    const std::optional<DaypartProductivity> dayparts = guarded(
        db, std::optional<DaypartProductivity>(), [](AssistantStore &s) { return s.get_daypart_productivity(7); });
    const std::optional<FocusSessionsToday> focus = guarded(db, std::optional<FocusSessionsToday>(),
        [](AssistantStore &s) { return std::optional<FocusSessionsToday>(s.get_focus_sessions_today()); });
    const std::optional<TrendComparison> trend = guarded(db, std::optional<TrendComparison>(),
        [](AssistantStore &s) { return std::optional<TrendComparison>(s.get_trend_comparison(7)); });
    const std::optional<int> best_hour
        = guarded(db, std::optional<int>(), [](AssistantStore &s) { return s.get_most_productive_hour_today(); });

    // Not guarded: a monitor that fails reaches the caller.
    std::optional<MonitorStatus> status;
    if (monitor_)
        status = monitor_->get_current_status();
    // A monitor that is not running reports its state alone.
    const bool running = status && status->status == QLatin1String("running");
    const std::int64_t session_seconds = running ? std::max<std::int64_t>(status->current_session_seconds, 0) : 0;
    const std::int64_t buffered_seconds = running ? std::max<std::int64_t>(status->buffered_active_seconds, 0) : 0;
    const QString live_app = running && status->current_app ? *status->current_app : QString();

    WellbeingSnapshot snapshot;
    const std::int64_t persisted
        = today_usage && today_usage->active_time != 0 ? today_usage->active_time : stored_today;
    const std::int64_t total = persisted + session_seconds;

    snapshot.screen_time_seconds = total;
    snapshot.screen_time_hours = total == 0 ? 0.0 : round_half_even(static_cast<double>(total) / 3600.0, 1);
    snapshot.screen_time_text = _format_duration(total);
    snapshot.persisted_screen_time_seconds = persisted;
    snapshot.live_screen_time_seconds = session_seconds + buffered_seconds;
    snapshot.yesterday_seconds = stored_yesterday;
    snapshot.delta_seconds = total - stored_yesterday;
    snapshot.delta_percent = _percent_change(total, stored_yesterday);
    snapshot.productive_ratio = ratio;
    snapshot.productive_ratio_percent = static_cast<int>(round_half_even(ratio * 100.0, 0));

    snapshot.top_apps = _normalize_top_apps(stored_top);
    if (!live_app.isEmpty() && session_seconds > 0)
        snapshot.top_apps = _merge_live_top_apps(snapshot.top_apps, live_app, session_seconds);

    snapshot.today_usage = today_usage;
    if (recent) {
        snapshot.recent_usage.hours = recent->hours;
        snapshot.recent_usage.total_seconds = recent->total_seconds;
        snapshot.recent_usage.productive_ratio = recent->productive_ratio;
        snapshot.recent_usage.top_apps = _normalize_top_apps(recent->top_apps);
    }
    if (!transitions.empty())
        snapshot.transition_pattern = transitions.front();
    snapshot.daypart_productivity = dayparts;
    for (const AppSeconds &app : snapshot.top_apps) {
        if (_is_distracting(app.app_name))
            snapshot.distracting_apps.push_back(app);
    }
    if (focus)
        snapshot.focus_sessions = *focus;
    if (trend)
        snapshot.trend = *trend;
    else
        snapshot.trend.today = stored_today;
    snapshot.best_hour = best_hour;
    snapshot.monitor_status = status;

    const AppIdentityInfo identity = AppIdentity::identify(live_app);
    snapshot.current_app = identity.display_name;
    snapshot.current_app_category = identity.category;
    snapshot.is_idle = running && status->is_idle;

    // One reading after the reads gives both the day part and the stamp.
    const WallTime now = clock().now();
    snapshot.time_of_day = _time_of_day(local_tm(now).tm_hour);
    snapshot.generated_at = Clock::iso_stamp_text(now);
    return snapshot;
}

std::vector<AppSeconds> WellbeingAnalyzer::_normalize_top_apps(const std::vector<TopAppEntry> &top_apps)
{
    std::vector<AppSeconds> entries;
    entries.reserve(top_apps.size());
    for (const TopAppEntry &entry : top_apps)
        entries.push_back({ entry.app_name, entry.total_duration });
    return entries;
}

std::vector<AppSeconds> WellbeingAnalyzer::_merge_live_top_apps(
    const std::vector<AppSeconds> &top_apps, const QString &current_app_name, std::int64_t current_session_seconds)
{
    std::vector<AppSeconds> totals;
    QHash<QString, std::size_t> index;
    const auto add = [&](const QString &name, std::int64_t seconds) {
        const auto found = index.constFind(name);
        if (found != index.cend()) {
            totals[*found].seconds += seconds;
            return;
        }
        index.insert(name, totals.size());
        totals.push_back({ name, seconds });
    };
    for (const AppSeconds &entry : top_apps)
        add(entry.app_name, entry.seconds);
    add(current_app_name, current_session_seconds);
    // Equal totals keep the order in which the names first appeared.
    std::stable_sort(
        totals.begin(), totals.end(), [](const AppSeconds &a, const AppSeconds &b) { return a.seconds > b.seconds; });
    if (totals.size() > 5)
        totals.resize(5);
    return totals;
}

std::optional<double> WellbeingAnalyzer::_percent_change(std::int64_t current, std::int64_t previous)
{
    if (previous <= 0)
        return std::nullopt;
    return static_cast<double>(current - previous) / static_cast<double>(previous) * 100.0;
}

QString WellbeingAnalyzer::_wellbeing_label(const WellbeingSnapshot &snapshot)
{
    const double hours = snapshot.screen_time_hours;
    const double ratio = snapshot.productive_ratio;
    if (hours >= 8.0 || ratio < 0.35)
        return QStringLiteral("strained");
    if (ratio >= 0.65 && hours <= 6.0)
        return QStringLiteral("pretty balanced");
    return QStringLiteral("mixed");
}

bool WellbeingAnalyzer::_is_distracting(const QString &app_name)
{
    const QString lowered = app_name.toLower();
    for (const QString &keyword : DISTRACTING_KEYWORDS) {
        if (keyword != QLatin1String("x") && lowered.contains(keyword))
            return true;
    }
    // "x" counts only as a whole run of letters and digits, so "Firefox" is not a match.
    QString run;
    const QList<uint> code_points = lowered.toUcs4();
    for (const uint code_point : code_points) {
        if (QChar::isLetterOrNumber(static_cast<char32_t>(code_point))) {
            run.append(QString::fromUcs4(reinterpret_cast<const char32_t *>(&code_point), 1));
            continue;
        }
        if (run == QLatin1String("x"))
            return true;
        run.clear();
    }
    return run == QLatin1String("x");
}

AssistantInsight WellbeingAnalyzer::analyze_query(const QString &user_input, const QVariantMap &context) const
{
    AssistantInsight insight;
    insight.query = user_input.trimmed();
    const QString lowered = insight.query.toLower();
    insight.snapshot = _build_snapshot();
    insight.focus = _detect_focus(lowered, context);
    insight.action = _detect_action(lowered, context, insight.query);
    // A request that was not understood says so, instead of an overview that answers nothing.
    static const QSet<QString> overview_topics
        = { QStringLiteral("general"), QStringLiteral("coaching"), QStringLiteral("break") };
    const QString note = insight.action || !overview_topics.contains(insight.focus)
        ? QString()
        : _unhandled_request_note(lowered, context);
    insight.response = note.isEmpty() ? _compose_response(insight.focus, insight.snapshot, lowered, context) : note;
    insight.generated_at = clock().iso_stamp_text();
    return insight;
}

std::vector<ProactiveSuggestion> WellbeingAnalyzer::analyze_proactive_state() const
{
    const WellbeingSnapshot snapshot = _build_snapshot();
    std::vector<ProactiveSuggestion> suggestions;
    if (snapshot.screen_time_hours >= 6.0) {
        suggestions.push_back({ QStringLiteral("extended_screen_time"),
            QStringLiteral("You've logged ") + snapshot.screen_time_text
                + QStringLiteral(" today. A short screen break would help reduce eye strain."),
            4, snapshot });
    }
    if (snapshot.productive_ratio < 0.4 && snapshot.screen_time_hours >= 3.0) {
        suggestions.push_back({ QStringLiteral("focus_drift"),
            QStringLiteral("Only ") + QString::number(snapshot.productive_ratio_percent)
                + QStringLiteral(
                    "% of today's active time looks productive. It may be a good time to start a focused block."),
            3, snapshot });
    }
    if (!snapshot.distracting_apps.empty()) {
        const AppSeconds &first = snapshot.distracting_apps.front();
        suggestions.push_back({ QStringLiteral("distracting_app_usage"),
            first.app_name + QStringLiteral(" has taken about ") + _format_duration(first.seconds)
                + QStringLiteral(" today. If that's not intentional, consider a short reset."),
            3, snapshot });
    }
    return suggestions;
}

QString WellbeingAnalyzer::_format_duration(std::int64_t seconds)
{
    if (seconds <= 0)
        return QStringLiteral("0m");
    const std::int64_t hours = seconds / 3600;
    const std::int64_t minutes = seconds % 3600 / 60;
    if (hours != 0)
        return QStringLiteral("%1h %2m").arg(hours).arg(minutes);
    return QStringLiteral("%1m").arg(minutes);
}

QString WellbeingAnalyzer::_time_of_day(int hour)
{
    if (hour < 12)
        return QStringLiteral("morning");
    if (hour < 17)
        return QStringLiteral("afternoon");
    return QStringLiteral("evening");
}

nlohmann::ordered_json WellbeingAnalyzer::_assistant_memory(const QVariantMap &context)
{
    const nlohmann::ordered_json memory = json_from_variant(context.value(QStringLiteral("assistant_memory")));
    // Absent, null and empty values count as an empty memory; anything else must be an object.
    if (is_missing(memory))
        return nlohmann::ordered_json::object();
    if (!memory.is_object())
        throw std::invalid_argument("assistant_memory is not an object");
    return memory;
}

} // namespace norvellix
