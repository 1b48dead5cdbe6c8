#pragma once

#include "assistant/engine/reply_generator.h"

#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <utility>
#include <vector>

namespace norvellix {

class AssistantStore;
class Clock;
class RandomSource;

// The record a context builder reads: the caller's data, the local hour as `current_hour`, then
// the user context laid over it.
using GenerationData = QVariantMap;
// Placeholder name -> text, in the order the builder wrote them; filling replaces in this order.
using PlaceholderValues = std::vector<std::pair<QString, QString>>;

// Data of the wrong kind in a GenerationData (a total that is not a number, an application entry
// that is not a record, a name that is not text). Generation stops with it; the caller answers
// otherwise.
class GenerationDataError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Writes replies from fixed templates: picks one of the query type's templates opened by a
// phrase of the current tone, fills its placeholders from the query type's context builder, adds
// some random variety and the user's name, and remembers what it said. Every random choice goes
// through the RandomSource, the hour through the Clock. No lock: one owner uses it on one thread.
class ResponseGenerator final : public ReplyGenerator {
public:
    // `db` is kept for the owner's sake; neither the generator nor its builders read it. `random`
    // must not be null; `clock` must outlive the generator.
    ResponseGenerator(std::shared_ptr<AssistantStore> db, std::shared_ptr<RandomSource> random, const Clock &clock);

    // The nine query types, four templates each, in order.
    static const std::vector<std::pair<QString, QStringList>> &_load_templates();
    // Six categories, each with its lower-case keywords, in order.
    static const std::vector<std::pair<QString, QStringList>> &_load_app_categories();
    // Tone -> its four opening phrases, in the order of valid_tones().
    static const std::vector<std::pair<QString, QStringList>> &tone_modifiers();
    static const QStringList &valid_tones();

    // Keys already present take the new values; others stay.
    void set_user_context(const QVariantMap &context);
    const QVariantMap &user_context() const { return user_context_; }
    // Exactly one of the four tones, case included; anything else is ignored.
    void set_tone(const QString &tone) override;
    QString tone() const { return tone_; }
    // Cleaned texts of the last replies, oldest first, at most 15.
    const QStringList &last_responses() const { return last_responses_; }

    // One reply for the query type. `data` is completed in place (the caller sees `current_hour`
    // and the user context afterwards). Data of the wrong kind throws GenerationDataError.
    QString generate_response(const QString &query_type, GenerationData &data);
    // The same on a copy of `data`.
    QString generate_response(const QString &query_type, const QVariantMap &data = {}) override;

    // The steps of generate_response, in calling order.
    QStringList _get_tone_specific_templates(const QString &query_type);
    QString _select_template(const QStringList &candidates);
    void _enhance_with_norvellix_context(GenerationData &data) const;
    QString _customize_template(const QString &template_text, const GenerationData &data, const QString &query_type);
    static QString _fill_missing_placeholders(const QString &template_text, PlaceholderValues values);
    QString _add_tone_variety(const QString &text);
    QString _apply_personalization(const QString &text);
    void _remember_response(const QString &text);
    static QString _fallback_response(const QString &query_type);

    // The context builders, one per query type: each reads only its data (and, for a missing
    // `current_hour`, the clock) and returns a new record.
    PlaceholderValues _generate_greeting_context(const GenerationData &data);
    PlaceholderValues _generate_screen_time_context(const GenerationData &data);
    QString _generate_screen_time_suggestion(std::int64_t total_seconds);
    PlaceholderValues _generate_app_usage_context(const GenerationData &data) const;
    PlaceholderValues _generate_productivity_context(const GenerationData &data);
    PlaceholderValues _generate_focus_session_context(const GenerationData &data) const;
    PlaceholderValues _generate_break_context(const GenerationData &data);
    PlaceholderValues _generate_app_lock_context(const GenerationData &data) const;
    PlaceholderValues _generate_suggestion_context(const GenerationData &data) const;
    PlaceholderValues _generate_general_context(const GenerationData &data);

    // "Hh Mm" of whole seconds; "no data" for 0 or less.
    static QString format_time(std::int64_t seconds);

private:
    int hour_of(const GenerationData &data) const;
    QString draw(const QStringList &items);

    std::shared_ptr<AssistantStore> db_;
    std::shared_ptr<RandomSource> random_;
    const Clock &clock_;
    QStringList last_responses_;
    QVariantMap user_context_;
    QString tone_ = QStringLiteral("supportive");
};

} // namespace norvellix
