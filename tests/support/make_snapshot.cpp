#include "support/make_snapshot.h"

#include "assistant/analysis/data_analyzer.h"
#include "base/numbers.h"

namespace norvellix::test {

SnapshotMaker::SnapshotMaker()
{
    snapshot_.time_of_day = QStringLiteral("morning");
    snapshot_.generated_at = QStringLiteral("2025-06-03T09:00:00");
}

SnapshotMaker &SnapshotMaker::seconds(std::int64_t seconds)
{
    snapshot_.screen_time_seconds = seconds;
    snapshot_.persisted_screen_time_seconds = seconds;
    snapshot_.screen_time_hours = round_half_even(static_cast<double>(seconds) / 3600.0, 1);
    snapshot_.screen_time_text = WellbeingAnalyzer::_format_duration(seconds);
    return *this;
}

SnapshotMaker &SnapshotMaker::hours(double hours)
{
    snapshot_.screen_time_hours = hours;
    return *this;
}

SnapshotMaker &SnapshotMaker::text(const QString &screen_time_text)
{
    snapshot_.screen_time_text = screen_time_text;
    return *this;
}

SnapshotMaker &SnapshotMaker::ratio(double ratio)
{
    snapshot_.productive_ratio = ratio;
    snapshot_.productive_ratio_percent = static_cast<int>(round_half_even(ratio * 100, 0));
    return *this;
}

SnapshotMaker &SnapshotMaker::app(const QString &current_app, const QString &category)
{
    snapshot_.current_app = current_app;
    snapshot_.current_app_category = category;
    return *this;
}

SnapshotMaker &SnapshotMaker::idle(bool idle)
{
    snapshot_.is_idle = idle;
    return *this;
}

SnapshotMaker &SnapshotMaker::top(const std::vector<AppSeconds> &apps)
{
    snapshot_.top_apps = apps;
    snapshot_.distracting_apps.clear();
    for (const AppSeconds &entry : apps) {
        if (WellbeingAnalyzer::_is_distracting(entry.app_name))
            snapshot_.distracting_apps.push_back(entry);
    }
    return *this;
}

SnapshotMaker &SnapshotMaker::distracting(const std::vector<AppSeconds> &apps)
{
    snapshot_.distracting_apps = apps;
    return *this;
}

SnapshotMaker &SnapshotMaker::delta(std::optional<double> percent)
{
    snapshot_.delta_percent = percent;
    return *this;
}

SnapshotMaker &SnapshotMaker::trend(const QString &direction, double comparison, double average)
{
    snapshot_.trend.trend = direction;
    snapshot_.trend.comparison = comparison;
    snapshot_.trend.average = average;
    return *this;
}

SnapshotMaker &SnapshotMaker::sessions(std::int64_t completed, std::int64_t total)
{
    snapshot_.focus_sessions.completed = completed;
    snapshot_.focus_sessions.total = total;
    return *this;
}

SnapshotMaker &SnapshotMaker::best_hour(int hour)
{
    snapshot_.best_hour = hour;
    return *this;
}

SnapshotMaker &SnapshotMaker::recent(std::int64_t total_seconds, double ratio, const std::vector<AppSeconds> &apps)
{
    snapshot_.recent_usage.total_seconds = total_seconds;
    snapshot_.recent_usage.productive_ratio = ratio;
    snapshot_.recent_usage.top_apps = apps;
    return *this;
}

SnapshotMaker &SnapshotMaker::transition(const QString &from, const QString &to, int count)
{
    snapshot_.transition_pattern = AppTransition { from, to, count };
    return *this;
}

SnapshotMaker &SnapshotMaker::dayparts(DaypartStats morning, DaypartStats afternoon, DaypartStats evening)
{
    snapshot_.daypart_productivity = DaypartProductivity { morning, afternoon, evening };
    return *this;
}

SnapshotMaker &SnapshotMaker::time_of_day(const QString &time_of_day)
{
    snapshot_.time_of_day = time_of_day;
    return *this;
}

SnapshotMaker &SnapshotMaker::memory(const nlohmann::ordered_json &memory)
{
    snapshot_.assistant_memory = memory;
    return *this;
}

SnapshotMaker make_snapshot()
{
    return SnapshotMaker();
}

QVariantMap make_context(const QVariantMap &entries, const nlohmann::ordered_json &memory)
{
    QVariantMap context = entries;
    if (!memory.is_null())
        context.insert(QStringLiteral("assistant_memory"), QVariant::fromValue(memory));
    return context;
}

QVariantMap make_profile(const QString &mode, bool allow_deep_analysis)
{
    return {
        { QStringLiteral("mode"), mode },
        { QStringLiteral("allow_deep_analysis"), allow_deep_analysis },
    };
}

} // namespace norvellix::test
