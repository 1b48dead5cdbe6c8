// A chat message through the assistant's analysis: focus, action and its payload, answer. The
// input is the message; after a NUL byte, the stored memory text the context carries (its
// routine names are matched against the message), and after another, the previous focus. The
// analysis reads a small store of recorded use (today's and the days before, idle time, a focus
// session, a few odd names), so the answers built from recorded names are reached.

#include "fuzz_support.h"

#include "assistant/memory/assistant_memory.h"
#include "assistant/memory/assistant_store.h"
#include "assistant/analysis/data_analyzer.h"
#include "base/clock.h"
#include "config.h"
#include "core/database/database.h"

#include <QVariant>

#include <map>
#include <tuple>

using namespace norvellix;

namespace {

// The seeded database's answers, each read once and then kept: the analysis asks the same few
// questions for every message, and a database read each time would slow the run down a hundredfold.
class KeptStore final : public AssistantStore {
public:
    explicit KeptStore(AssistantStore &inner)
        : inner_(inner)
    {
    }
    std::int64_t get_total_screen_time(const QDate &date) override
    {
        return kept(screen_time_, date.toJulianDay(), [&] { return inner_.get_total_screen_time(date); });
    }
    double get_productive_ratio_today() override
    {
        return kept(ratio_, 0, [&] { return inner_.get_productive_ratio_today(); });
    }
    std::vector<TopAppEntry> get_top_apps_today(int limit) override
    {
        return kept(top_apps_, limit, [&] { return inner_.get_top_apps_today(limit); });
    }
    TodayUsage get_today_usage(bool include_buffered) override
    {
        return kept(usage_, include_buffered, [&] { return inner_.get_today_usage(include_buffered); });
    }
    RecentUsageSummary get_recent_usage_summary(double hours, int limit) override
    {
        return kept(recent_, std::pair { hours, limit }, [&] { return inner_.get_recent_usage_summary(hours, limit); });
    }
    std::vector<AppTransition> get_app_transition_pattern(int limit, int days) override
    {
        return kept(transitions_, std::pair { limit, days }, [&] { return inner_.get_app_transition_pattern(limit, days); });
    }
    std::optional<DaypartProductivity> get_daypart_productivity(int days) override
    {
        return kept(dayparts_, days, [&] { return inner_.get_daypart_productivity(days); });
    }
    FocusSessionsToday get_focus_sessions_today() override
    {
        return kept(focus_, 0, [&] { return inner_.get_focus_sessions_today(); });
    }
    TrendComparison get_trend_comparison(int days) override
    {
        return kept(trends_, days, [&] { return inner_.get_trend_comparison(days); });
    }
    std::optional<int> get_most_productive_hour_today() override
    {
        return kept(best_hour_, 0, [&] { return inner_.get_most_productive_hour_today(); });
    }
    std::optional<QString> get_setting(const QString &key, const std::optional<QString> &default_value) override
    {
        return inner_.get_setting(key, default_value);
    }
    bool set_setting(const QString &key, const QString &value) override { return inner_.set_setting(key, value); }
    std::optional<StoredStatsSummary> get_system_stats_summary(int hours) override
    {
        return kept(stats_, hours, [&] { return inner_.get_system_stats_summary(hours); });
    }
    nlohmann::ordered_json get_active_focus_session() override
    {
        return kept(session_, 0, [&] { return inner_.get_active_focus_session(); });
    }
    std::vector<KnownApp> get_known_apps(int limit) override
    {
        return kept(known_, limit, [&] { return inner_.get_known_apps(limit); });
    }
    PeriodUsage get_usage_between(const QDate &first, const QDate &last, int limit) override
    {
        return kept(periods_, std::tuple { first.toJulianDay(), last.toJulianDay(), limit },
            [&] { return inner_.get_usage_between(first, last, limit); });
    }
    TimeOfDaySeconds get_time_of_day_seconds(int days) override
    {
        return kept(rhythm_, days, [&] { return inner_.get_time_of_day_seconds(days); });
    }

private:
    template <typename Key, typename Value, typename Read> Value kept(std::map<Key, Value> &cache, const Key &key, Read read)
    {
        const auto found = cache.find(key);
        if (found != cache.end())
            return found->second;
        return cache.emplace(key, read()).first->second;
    }

    AssistantStore &inner_;
    std::map<qint64, std::int64_t> screen_time_;
    std::map<int, double> ratio_;
    std::map<int, std::vector<TopAppEntry>> top_apps_;
    std::map<bool, TodayUsage> usage_;
    std::map<std::pair<double, int>, RecentUsageSummary> recent_;
    std::map<std::pair<int, int>, std::vector<AppTransition>> transitions_;
    std::map<int, std::optional<DaypartProductivity>> dayparts_;
    std::map<int, FocusSessionsToday> focus_;
    std::map<int, TrendComparison> trends_;
    std::map<int, std::optional<int>> best_hour_;
    std::map<int, std::optional<StoredStatsSummary>> stats_;
    std::map<int, nlohmann::ordered_json> session_;
    std::map<int, std::vector<KnownApp>> known_;
    std::map<std::tuple<qint64, qint64, int>, PeriodUsage> periods_;
    std::map<int, TimeOfDaySeconds> rhythm_;
};

struct Rig {
    Rig()
    {
        struct Use {
            const char *app;
            const char *title;
            int seconds;
            bool idle;
            const char *at;
        };
        // Names as the recorder stores them, some of them odd on purpose.
        const Use uses[] = {
            { "Firefox", "YouTube - Mozilla Firefox", 2400, false, "2025-06-03 09:10:00.000000" },
            { "Visual Studio Code", "main.cpp - project", 5400, false, "2025-06-03 10:00:00.000000" },
            { "Discord", "#general", 900, false, "2025-06-03 11:35:00.000000" },
            { "Terminal", "bash", 600, false, "2025-06-03 12:00:00.000000" },
            { "Firefox", "Docs", 1200, false, "2025-06-03 13:20:00.000000" },
            { "Unknown", "", 300, true, "2025-06-03 13:45:00.000000" },
            { "C++ (build) [x86]", "$1 \\ %s {0}", 120, false, "2025-06-03 13:55:00.000000" },
            { "Ünïcödé 日本語 App", "タイトル", 200, false, "2025-06-03 14:00:00.000000" },
            { "Spotify", "song", 3000, false, "2025-06-02 20:00:00.000000" },
            { "Visual Studio Code", "notes.md", 7200, false, "2025-06-02 09:00:00.000000" },
            { "Slack", "team", 1800, false, "2025-05-30 15:00:00.000000" },
            { "Firefox", "news", 900, false, "2025-05-29 08:00:00.000000" },
        };
        for (const Use &use : uses) {
            database.log_app_usage(QString::fromUtf8(use.app), QString::fromUtf8(use.title), use.seconds, use.idle,
                false, QString::fromLatin1(use.at));
        }
        FocusSessionRecord session;
        session.start_time = QStringLiteral("2025-06-03 08:00:00.000000");
        session.end_time = QStringLiteral("2025-06-03 08:25:00.000000");
        session.duration = 1500;
        session.apps_blocked = QStringLiteral("Discord, Firefox");
        session.session_goal = QStringLiteral("write the report");
        session.session_mode = QStringLiteral("Deep Work");
        database.save_focus_session(session);
    }
    bool scratch_data = fuzz::use_scratch_data_folder();
    Config config { true, QString(), fuzz::scratch_folder() + QStringLiteral("/app") };
    Config *previous = set_config(&config); // config() answers before the database opens
    TestClock clock { QStringLiteral("2025-06-03 14:05:09") };
    Database database { fuzz::scratch_folder() + QStringLiteral("/chat.db"), clock };
    DatabaseAssistantStore database_store { database };
    KeptStore store { database_store };
    const WellbeingAnalyzer analyzer { &store, nullptr, &clock };
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    static fuzz::QuietDiag quiet;
    static Rig rig;
    const WellbeingAnalyzer &analyzer = rig.analyzer;

    const QList<QByteArray> parts = fuzz::parts_of(data, size, 3);
    QVariantMap context;
    context.insert(QStringLiteral("source"), QStringLiteral("chat"));
    if (!parts[1].isEmpty()) {
        context.insert(QStringLiteral("assistant_memory"),
            QVariant::fromValue(load_assistant_memory(QString::fromUtf8(parts[1]))));
    }
    if (!parts[2].isEmpty())
        context.insert(QStringLiteral("last_assistant_focus"), QString::fromUtf8(parts[2]));

    const AssistantInsight insight = analyzer.analyze_query(QString::fromUtf8(parts[0]), context);
    FUZZ_CHECK(!insight.focus.isEmpty());
    if (insight.action) {
        FUZZ_CHECK(!insight.action->name.isEmpty());
        // The payload travels to the worker as JSON-like values; each must convert.
        if (insight.action->payload)
            (void)json_from_variant(*insight.action->payload);
    }
    (void)insight.to_variant_map();
    return 0;
}
