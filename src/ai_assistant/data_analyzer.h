#pragma once

#include "ai_assistant/assistant_records.h"
#include "ai_assistant/query_analyzer.h"

#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <vector>

namespace norvellix {

class ActivityMonitor;
class AssistantStore;
class Clock;

// The assistant's local analysis: today's snapshot from the database and the monitor's live
// status, what a chat message is about, which action it asks for, and the proactive findings.
//
// It keeps only its three pointers and every operation is const, so the engine's worker and the
// user-interface thread share one analyser without a lock: each store read opens its own
// connection and the monitor's status is safe from any thread.
class WellbeingAnalyzer final : public QueryAnalyzer {
public:
    // A null clock is the system clock. None of the three is owned.
    explicit WellbeingAnalyzer(
        AssistantStore *db = nullptr, ActivityMonitor *monitor = nullptr, const Clock *clock = nullptr);

    // Keywords of distracting applications, in order ("x" only as a whole word).
    static const QStringList DISTRACTING_KEYWORDS;
    // Categories that count as work context.
    static const QSet<QString> PRODUCTIVE_CATEGORIES;
    // Whole messages that acknowledge.
    static const QSet<QString> ACKNOWLEDGEMENTS;
    // Sites the companion opens by name.
    static const QSet<QString> WEBSITE_ALIASES;
    // Applications the companion launches by name.
    static const QSet<QString> APP_NAMES;
    // Whole messages that confirm or cancel a pending action.
    static const QSet<QString> CONFIRMATIONS;
    static const QSet<QString> CANCELLATIONS;

    // One chat message: snapshot, focus, action and answer. `context` is the query context;
    // its `assistant_memory` holds an nlohmann::ordered_json object (or, for tests, a map).
    // Failures other than database reads (the monitor, a malformed memory) reach the caller.
    AssistantInsight analyze_query(
        const QString &user_input = QString(), const QVariantMap &context = {}) const override;
    // Zero to three suggestions, in rule order, all made from one snapshot.
    std::vector<ProactiveSuggestion> analyze_proactive_state() const;

    // Today's snapshot. Every database read is guarded; the monitor's status is not.
    WellbeingSnapshot _build_snapshot() const;
    static std::vector<AppSeconds> _normalize_top_apps(const std::vector<TopAppEntry> &top_apps);
    // At most five entries, the live session's seconds added to its application.
    static std::vector<AppSeconds> _merge_live_top_apps(
        const std::vector<AppSeconds> &top_apps, const QString &current_app_name, std::int64_t current_session_seconds);
    // None when `previous` is 0 or less; not rounded.
    static std::optional<double> _percent_change(std::int64_t current, std::int64_t previous);
    // "strained", "pretty balanced" or "mixed".
    static QString _wellbeing_label(const WellbeingSnapshot &snapshot);
    // True when the name holds a distracting keyword ("x" as a whole run of letters and digits).
    static bool _is_distracting(const QString &app_name);

    // One of the twelve focus labels for a trimmed, lower-cased message.
    QString _detect_focus(const QString &lowered_query, const QVariantMap &context = {}) const;
    // The action a trimmed, lower-cased message asks for, or none; a new record every call.
    // Throws std::invalid_argument when the context's memory or its routines are malformed.
    std::optional<AssistantAction> _detect_action(const QString &lowered_query, const QVariantMap &context = {}) const;
    // The last resort of action detection: a short text that reads as an application name.
    static bool _looks_like_app_request(const QString &normalized_query);

    // "0m", "45m", "2h 5m": whole hours and minutes, rounded down, no day unit.
    static QString _format_duration(std::int64_t seconds);
    // "morning" before 12, "afternoon" before 17, else "evening".
    static QString _time_of_day(int hour);

    // The context's `assistant_memory` as a JSON object: an ordered_json held in the QVariant, or
    // a QVariantMap. Absent, null or empty gives an empty object; anything else that is not an
    // object throws std::invalid_argument.
    static nlohmann::ordered_json _assistant_memory(const QVariantMap &context);

    // Answer composition
    QString _compose_response(const QString &focus, const WellbeingSnapshot &snapshot, const QString &lowered_query,
        const QVariantMap &context) const;

private:
    const Clock &clock() const;

    AssistantStore *db_;
    ActivityMonitor *monitor_;
    const Clock *clock_;
};

} // namespace norvellix
