#pragma once

#include "assistant/analysis/assistant_records.h"
#include "assistant/analysis/query_analyzer.h"

#include <QDate>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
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

    // One of the twelve focus labels for a trimmed, lower-cased message. Phrases match as whole
    // words (a plural or other plain ending allowed: "apps", "focused"); a greeting that comes
    // with a question gives the question's label; a message that only names a period ("and
    // yesterday?") keeps the topic of the previous answer.
    QString _detect_focus(const QString &lowered_query, const QVariantMap &context = {}) const;

    // A run of local calendar days a question asks about.
    struct Period {
        // "today", "yesterday", "day_before_yesterday", "day" (a weekday, a date, days ago),
        // "this_week", "last_week", "last_7_days", "last_n_days", "this_weekend", "last_weekend",
        // "this_month", "last_month", "month" (one by name) or "since" (a day up to today)
        QString name;
        QDate first;
        QDate last;
        QString words; // as an answer says it: "today", "on Monday", "over the last 7 days", ...

        bool includes_today(const QDate &today) const { return last >= today; }
        // The words as a name: "Monday", "the last 7 days", "last week".
        QString named() const
        {
            for (const char *lead : { "on ", "over ", "in " }) {
                if (words.startsWith(QLatin1String(lead)))
                    return words.mid(static_cast<qsizetype>(qstrlen(lead)));
            }
            return words;
        }
        bool operator==(const Period &) const = default;
    };
    // The periods a message names that the reads can give, in the order in which it names them,
    // each once; empty when it names none. Dates are those of the analyser's clock.
    std::vector<Period> _question_periods(const QString &lowered_query) const;
    // For a message that names a period the reads cannot give (a part of a day, a year, a span
    // without fixed days) or one that has not begun: the plain sentence that says so and what can
    // be answered; "" for any other message.
    QString _unread_period(const QString &lowered_query) const;
    // The period's usage: the stored days, and for a period that holds today the monitor's
    // running session as the snapshot counts it.
    PeriodUsage _period_usage(const Period &period, const WellbeingSnapshot &snapshot) const;
    // The answer for a message about a period other than today, or one that sets two periods
    // side by side; "" for any other message.
    QString _period_response(const QString &focus, const WellbeingSnapshot &snapshot, const QString &lowered_query) const;
    // For a question about the time of day that works best: the strongest part of the day of the
    // daily rhythm over the last 7 days, or that there is not enough yet; "" for any other message.
    QString _time_of_day_answer(const QString &focus, const QString &lowered_query) const;
    // For a question about the running focus session: whether one runs and how long it has left,
    // from the context's `focus_session`; "" for any other message.
    QString _focus_session_answer(const QString &lowered_query, const QVariantMap &context) const;
    // The action a trimmed, lower-cased message asks for, or none; a new record every call.
    // Keywords, shortcuts, application and routine names match as whole words. Texts the action
    // keeps (note, reminder, paths, addresses) are cut from `typed_query`, the trimmed message as
    // typed, when given. Throws std::invalid_argument when the context's memory or its routines
    // are malformed.
    std::optional<AssistantAction> _detect_action(
        const QString &lowered_query, const QVariantMap &context = {}, const QString &typed_query = QString()) const;

    // For a message that starts no action but is put as a request to the assistant ("open the
    // fridge", "opne firefox"): one sentence that says nothing was done and gives an example of
    // what works, the message with its first word's slip mended when that asks for an action;
    // "" for any other message.
    QString _unhandled_request_note(const QString &lowered_query, const QVariantMap &context = {}) const;

    // Tells whether the launcher can find an application of that name, without starting it.
    using AppFinder = std::function<bool(const QString &name)>;
    // A short message without a launch verb is taken as an application to start only when the
    // finder knows it; without a finder every short name-like message is. Set before the engine
    // runs; called on the engine's worker thread only.
    void set_app_finder(AppFinder finder);
    // Whether a program of that name runs now, for close requests; without one, only the
    // launcher's answer counts.
    void set_running_app_finder(AppFinder finder);
    // Whether Desktop, Documents or Downloads hold an item of that name (exactly, ignoring case,
    // or by its name without extension), for file requests whose words do not read as a file.
    // Without one no such item exists.
    void set_item_finder(AppFinder finder);
    // Whether the three folders, searched through, hold an item whose name holds every word of
    // the name ("boarding pass" for "boarding pass LIS.pdf"), for find, open and where requests.
    // Without one only the item finder counts.
    void set_item_part_finder(AppFinder finder);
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
    //
    // The companion's English answer, built from fixed sentences and the snapshot's values. Each
    // is a pure function of the snapshot (the composition's copy, which carries the memory), the
    // trimmed, lower-cased message and the query context. Nothing is caught: a malformed memory or
    // resource profile ends the answer with its error.
    QString _compose_response(const QString &focus, const WellbeingSnapshot &snapshot, const QString &lowered_query,
        const QVariantMap &context = {}) const;
    // For a time question that names an application the records know: that application's time
    // for the period the question names (today, yesterday, this week / the last 7 days); "" for
    // any other message. Reads beyond the snapshot are guarded.
    QString _app_time_sentence(const WellbeingSnapshot &snapshot, const QString &lowered_query) const;
    // For a question about distractions: the most used distracting application of the day, or
    // that none of the top applications is one; "" for any other message.
    QString _distraction_sentence(const WellbeingSnapshot &snapshot, const QString &lowered_query) const;
    // The text with every sentence that already occurred earlier in it left out.
    static QString _without_repeated_sentences(const QString &text);
    // Whether `phrase` occurs in `text` as whole words (no letter or digit on either side).
    static bool _has_words(const QString &text, const QString &phrase);
    // The answer of the focus's builder, memory style applied where it belongs.
    QString _focus_response(const QString &focus, const WellbeingSnapshot &enriched, const QString &lowered_query,
        const QVariantMap &context) const;
    // One short sentence for a machine under critical load, for the question and period asked.
    QString _resource_constrained_response(const WellbeingSnapshot &snapshot, const QString &lowered_query,
        const QString &focus, const QVariantMap &context = {}) const;
    QString _greeting_response(const WellbeingSnapshot &snapshot, const QVariantMap &context = {}) const;
    QString _companion_response(const QString &lowered_query, const WellbeingSnapshot &snapshot) const;
    QString _acknowledgement_response(const WellbeingSnapshot &snapshot, const QVariantMap &context = {}) const;
    // The remembered detail level ("brief", "detailed") and tone ("direct") applied to an answer.
    QString _apply_memory_style(const QString &response, const QVariantMap &context = {}) const;

    // Topic answers.
    QString _screen_time_response(const WellbeingSnapshot &snapshot) const;
    QString _recent_activity_response(const WellbeingSnapshot &snapshot) const;
    QString _comparison_response(const WellbeingSnapshot &snapshot) const;
    QString _pattern_response(const WellbeingSnapshot &snapshot, const QString &lowered_query) const;
    QString _productivity_response(const WellbeingSnapshot &snapshot) const;
    QString _break_response(const WellbeingSnapshot &snapshot) const;
    QString _apps_response(const WellbeingSnapshot &snapshot) const;
    QString _general_response(
        const WellbeingSnapshot &snapshot, const QString &lowered_query, const QVariantMap &context = {}) const;
    QString _coaching_response(
        const WellbeingSnapshot &snapshot, const QString &lowered_query, const QVariantMap &context = {}) const;
    QString _smart_overview_response(const WellbeingSnapshot &snapshot) const;

    // Sentence builders: one complete sentence each; the trend and focus-session sentences are
    // empty when they have nothing to say.
    QString _situational_opening(const WellbeingSnapshot &snapshot) const;
    QString _top_apps_sentence(const WellbeingSnapshot &snapshot) const;
    QString _delta_sentence(const WellbeingSnapshot &snapshot) const;
    QString _trend_sentence(const WellbeingSnapshot &snapshot) const;
    QString _focus_sessions_sentence(const WellbeingSnapshot &snapshot) const;
    QString _next_step(const WellbeingSnapshot &snapshot) const;
    QString _wellbeing_takeaway(const WellbeingSnapshot &snapshot) const;
    QString _productivity_takeaway(const WellbeingSnapshot &snapshot) const;
    QString _apps_takeaway(const WellbeingSnapshot &snapshot) const;
    // The day part with the highest (lowest) productive share among those with time, the earlier
    // part winning a tie; "" when no part has time.
    QString _strongest_daypart(const std::optional<DaypartProductivity> &dayparts) const;
    QString _weakest_daypart(const std::optional<DaypartProductivity> &dayparts) const;

    // A value that counts as not given: absent, null, zero, false, "", [] or {}.
    static bool is_missing(const QVariant &value);
    static bool is_missing(const nlohmann::ordered_json &value);
    static bool is_productive_category(const QString &category);

private:
    const Clock &clock() const;

    AssistantStore *db_;
    ActivityMonitor *monitor_;
    const Clock *clock_;
    AppFinder app_finder_;
    AppFinder running_finder_;
    AppFinder item_finder_;
    AppFinder item_part_finder_;
};

} // namespace norvellix
