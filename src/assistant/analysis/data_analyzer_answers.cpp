// Answer composition: the companion's English reply to one chat message, built from fixed
// sentences and the snapshot's values, and the user's remembered answer style. Every function
// here is a pure function of its arguments. Nothing is caught: a malformed memory or profile
// ends the answer with its error, and the engine then replies with its fallback text.

#include "assistant/analysis/data_analyzer.h"

#include "assistant/memory/assistant_memory.h"
#include "assistant/memory/assistant_store.h"
#include "base/clock.h"
#include "core/monitor.h"

#include "base/numbers.h"

#include <QRegularExpression>

#include <QSet>

#include <algorithm>
#include <cmath>
#include <ctime>
#include <iterator>
#include <stdexcept>

namespace norvellix {

namespace {

using Json = nlohmann::ordered_json;

const QString kUnknownApp = QStringLiteral("Unknown");

bool is_known_app(const QString &app)
{
    return !app.isEmpty() && app != kUnknownApp;
}

QString number_text(std::int64_t value)
{
    return QString::number(static_cast<qlonglong>(value));
}

// Whole percent of a 0..1 share, an exact half going to the even neighbour (0.125 -> 12).
QString percent_text(double ratio)
{
    return number_text(static_cast<std::int64_t>(round_half_even(ratio * 100, 0)));
}

// "A (25m), B (15m), C (4m)" from the first three entries.
QString app_list_text(const std::vector<AppSeconds> &apps, const WellbeingAnalyzer &analyzer)
{
    QStringList parts;
    for (std::size_t i = 0; i < apps.size() && i < 3; ++i)
        parts << apps[i].app_name + QStringLiteral(" (") + analyzer._format_duration(apps[i].seconds)
                + QStringLiteral(")");
    return parts.join(QStringLiteral(", "));
}

// A memory entry inserted into a sentence: texts as they are, anything else as its JSON text.
QString json_value_text(const Json &value)
{
    if (value.is_string())
        return QString::fromStdString(value.get<std::string>());
    return QString::fromStdString(value.dump());
}

// The object under `key`, an empty object when the entry is missing. A present entry of any
// other kind is a malformed memory.
Json object_entry(const Json &record, const char *key)
{
    const auto it = record.find(key);
    if (it == record.end() || WellbeingAnalyzer::is_missing(*it))
        return Json::object();
    if (!it->is_object())
        throw std::invalid_argument(std::string("assistant memory entry is not an object: ") + key);
    return *it;
}

// The entry under `key` when it is present (not missing), else null.
Json present_entry(const Json &record, const char *key)
{
    const auto it = record.find(key);
    if (it == record.end() || WellbeingAnalyzer::is_missing(*it))
        return Json();
    return *it;
}

// The context's resource profile, an empty map when absent; an entry of another kind is an error.
QVariantMap resource_profile(const QVariantMap &context)
{
    const auto it = context.constFind(QStringLiteral("resource_profile"));
    if (it == context.constEnd())
        return {};
    if (it->typeId() != QMetaType::QVariantMap)
        throw std::invalid_argument("resource_profile is not a map");
    return it->toMap();
}

// Deep analysis is allowed unless the profile holds the entry with a missing value.
bool deep_analysis_allowed(const QVariantMap &context)
{
    const QVariantMap profile = resource_profile(context);
    const auto it = profile.constFind(QStringLiteral("allow_deep_analysis"));
    return it == profile.constEnd() || !WellbeingAnalyzer::is_missing(*it);
}

QString context_text(const QVariantMap &context, const char *key)
{
    const QVariant value = context.value(QString::fromLatin1(key));
    return value.typeId() == QMetaType::QString ? value.toString() : QString();
}

// A memory text field compared with one value; a value of another kind never matches.
bool memory_text_is(const Json &memory, const char *key, const char *expected)
{
    const auto it = memory.find(key);
    return it != memory.end() && it->is_string() && it->get<std::string>() == expected;
}

// The context's memory for the answers' copy of the snapshot, {} when missing. A malformed one
// is kept as it is: only the answers that read the memory reject it, so a message whose answer
// never reads it is still answered.
Json memory_as_given(const QVariantMap &context)
{
    const QVariant memory = context.value(QStringLiteral("assistant_memory"));
    if (memory.metaType() == QMetaType::fromType<Json>())
        return WellbeingAnalyzer::is_missing(memory) ? Json::object() : memory.value<Json>();
    if (WellbeingAnalyzer::is_missing(memory))
        return Json::object();
    if (memory.typeId() == QMetaType::QVariantMap)
        return WellbeingAnalyzer::_assistant_memory(context);
    return Json(memory.toString().toStdString());
}

// Whether the message asks for figures of a period: a topic whose answers are figures, or an
// open message in the words of one ("how did I do last night" is, "who won the match last night"
// is not).
bool asks_for_figures(const QString &focus, const QString &lowered_query)
{
    for (const char *topic : { "screen_time", "apps", "productivity", "comparison", "break" }) {
        if (focus == QLatin1String(topic))
            return true;
    }
    if (focus != QLatin1String("general"))
        return false;
    static const QRegularExpression usage_words(
        QStringLiteral(R"((?<![\p{L}\p{N}])(?:time|use|used|using|usage|screen|apps?|spen[dt]|spending|hours|)"
                       R"(minutes|productive|how\s+did\s+i\s+do|how\s+was\s+my|how\s+am\s+i)(?![\p{L}\p{N}]))"),
        QRegularExpression::UseUnicodePropertiesOption);
    return usage_words.match(lowered_query).hasMatch();
}

// The first sentence of an answer, the short form of it.
QString first_sentence(const QString &text);

const QRegularExpression &sentence_boundary()
{
    static const QRegularExpression pattern(
        QStringLiteral("(?<=[.!?])\\s+"), QRegularExpression::UseUnicodePropertiesOption);
    return pattern;
}

QString first_sentence(const QString &text)
{
    return text.split(sentence_boundary()).value(0);
}

} // namespace

bool WellbeingAnalyzer::is_missing(const nlohmann::ordered_json &value)
{
    return !is_present(value);
}

bool WellbeingAnalyzer::is_missing(const QVariant &value)
{
    return !is_present(value);
}

QString WellbeingAnalyzer::_compose_response(const QString &focus, const WellbeingSnapshot &snapshot,
    const QString &lowered_query, const QVariantMap &context) const
{
    WellbeingSnapshot enriched = snapshot;
    enriched.assistant_memory = memory_as_given(context);

    if (resource_profile(context).value(QStringLiteral("mode")).toString() == QLatin1String("critical"))
        return _resource_constrained_response(enriched, lowered_query, focus, context);

    // A question about the running focus session is answered alone.
    if (const QString session = _focus_session_answer(lowered_query, context); !session.isEmpty())
        return session;
    // A period the reads cannot give is said plainly, never answered with today's figures.
    if (asks_for_figures(focus, lowered_query)) {
        if (const QString unread = _unread_period(lowered_query); !unread.isEmpty())
            return unread;
    }
    // A question about one application's time, about distractions or about the best time of day
    // is answered first; the answer for the period asked, or the focus's own answer, follows.
    const QString app_time = _app_time_sentence(enriched, lowered_query);
    const QString distraction = _distraction_sentence(enriched, lowered_query);
    const QString time_of_day = _time_of_day_answer(focus, lowered_query);
    const QString focus_answer = [&]() -> QString {
        // The day's figures would answer another question than the time of day asked about.
        if (!time_of_day.isEmpty())
            return {};
        // The general overview says nothing about the application asked about.
        if (!app_time.isEmpty() && focus == QLatin1String("general"))
            return {};
        if (const QString period = _period_response(focus, enriched, lowered_query); !period.isEmpty())
            return period;
        // A greeting word found inside another word ("this") is no greeting when the message asks
        // about an application's time.
        if (!app_time.isEmpty() && (focus == QLatin1String("greeting") || focus == QLatin1String("acknowledgement")))
            return _screen_time_response(enriched);
        return _focus_response(focus, enriched, lowered_query, context);
    }();
    QStringList parts;
    for (const QString &part : { app_time, distraction, time_of_day, focus_answer }) {
        if (!part.isEmpty())
            parts << part;
    }
    return _without_repeated_sentences(parts.join(QLatin1Char(' ')));
}

QString WellbeingAnalyzer::_focus_response(const QString &focus, const WellbeingSnapshot &enriched,
    const QString &lowered_query, const QVariantMap &context) const
{
    if (focus == QLatin1String("acknowledgement"))
        return _acknowledgement_response(enriched, context);
    if (focus == QLatin1String("companion"))
        return _companion_response(lowered_query, enriched);
    if (focus == QLatin1String("greeting"))
        return _greeting_response(enriched, context);
    if (focus == QLatin1String("screen_time"))
        return _screen_time_response(enriched);
    if (focus == QLatin1String("recent_activity"))
        return _recent_activity_response(enriched);
    if (focus == QLatin1String("comparison"))
        return _comparison_response(enriched);
    if (focus == QLatin1String("pattern"))
        return _pattern_response(enriched, lowered_query);
    if (focus == QLatin1String("productivity"))
        return _productivity_response(enriched);
    if (focus == QLatin1String("break"))
        return _break_response(enriched);
    if (focus == QLatin1String("apps"))
        return _apps_response(enriched);
    if (focus == QLatin1String("coaching"))
        return _coaching_response(enriched, lowered_query, context);
    return _apply_memory_style(_general_response(enriched, lowered_query, context), context);
}

QString WellbeingAnalyzer::_distraction_sentence(const WellbeingSnapshot &snapshot, const QString &lowered_query) const
{
    if (!lowered_query.contains(QLatin1String("distract")))
        return {};
    if (!snapshot.distracting_apps.empty()) {
        const AppSeconds &top = snapshot.distracting_apps.front();
        return QStringLiteral("Your biggest distraction today is ") + top.app_name + QStringLiteral(" at about ")
            + _format_duration(top.seconds) + QStringLiteral(".");
    }
    if (snapshot.top_apps.empty())
        return {};
    return QStringLiteral("None of your most used apps today looks like a distraction.");
}

QString WellbeingAnalyzer::_without_repeated_sentences(const QString &text)
{
    const QStringList sentences = text.split(sentence_boundary());
    QStringList kept;
    QSet<QString> seen;
    for (const QString &sentence : sentences) {
        const QString key = sentence.trimmed();
        if (!key.isEmpty() && seen.contains(key))
            continue;
        seen.insert(key);
        kept << sentence;
    }
    return kept.size() == sentences.size() ? text : kept.join(QLatin1Char(' '));
}

QString WellbeingAnalyzer::_resource_constrained_response(const WellbeingSnapshot &snapshot,
    const QString &lowered_query, const QString &focus, const QVariantMap &context) const
{
    // Small talk gets small talk.
    if (focus == QLatin1String("greeting"))
        return context_text(context, "source") == QLatin1String("system") || snapshot.time_of_day.isEmpty()
            ? QStringLiteral("Hey, I'm here.")
            : QStringLiteral("Hey, I'm here with you this ") + snapshot.time_of_day + QLatin1Char('.');
    if (focus == QLatin1String("acknowledgement"))
        return QStringLiteral("I'm here.");
    if (focus == QLatin1String("companion"))
        return first_sentence(_companion_response(lowered_query, snapshot));
    if (const QString session = _focus_session_answer(lowered_query, context); !session.isEmpty())
        return first_sentence(session);
    // The question and the period asked, in one sentence each.
    if (asks_for_figures(focus, lowered_query)) {
        if (const QString unread = _unread_period(lowered_query); !unread.isEmpty())
            return first_sentence(unread);
    }
    if (const QString app_time = _app_time_sentence(snapshot, lowered_query); !app_time.isEmpty())
        return first_sentence(app_time);
    if (const QString period = _period_response(focus, snapshot, lowered_query); !period.isEmpty())
        return first_sentence(period);
    if (focus == QLatin1String("screen_time"))
        return QStringLiteral("You're at ") + snapshot.screen_time_text + QStringLiteral(" today.");
    if (focus == QLatin1String("recent_activity"))
        return QStringLiteral("In the last hour you've been active for about ")
            + _format_duration(snapshot.recent_usage.total_seconds) + QStringLiteral(".");
    if (focus == QLatin1String("comparison"))
        return _delta_sentence(snapshot);
    if (focus == QLatin1String("productivity"))
        return QStringLiteral("About ") + number_text(snapshot.productive_ratio_percent)
            + QStringLiteral("% of today's active time looks productive.");
    if (focus == QLatin1String("apps") && !snapshot.top_apps.empty())
        return QStringLiteral("Your top app today is ") + snapshot.top_apps.front().app_name + QStringLiteral(" at ")
            + _format_duration(snapshot.top_apps.front().seconds) + QLatin1Char('.');
    if ((lowered_query.contains(QLatin1String("status")) || focus == QLatin1String("apps"))
        && is_known_app(snapshot.current_app))
        return QStringLiteral("You're in ") + snapshot.current_app + QStringLiteral(" right now.");
    return _next_step(snapshot);
}

QString WellbeingAnalyzer::_greeting_response(const WellbeingSnapshot &snapshot, const QVariantMap &context) const
{
    if (context_text(context, "source") == QLatin1String("system"))
        return QStringLiteral(
            "Hey, I'm here. I can keep you company, help you reset, explain what your day looks like, or do "
            "simple things in the app and on your desktop. If you want, start with something casual like 'how "
            "am I doing', 'open downloads', or 'start a focus session'.");
    const QString short_form = QStringLiteral("Hey, I'm here with you this ") + snapshot.time_of_day
        + QStringLiteral(". ") + _situational_opening(snapshot);
    if (!deep_analysis_allowed(context))
        return short_form;
    const QString full = short_form + QStringLiteral(" So far you've spent ") + snapshot.screen_time_text
        + QStringLiteral(" on screen, with about ") + number_text(snapshot.productive_ratio_percent)
        + QStringLiteral("% of active time looking productive. ") + _top_apps_sentence(snapshot) + QStringLiteral(" ")
        + _wellbeing_takeaway(snapshot);
    return _apply_memory_style(full, context);
}

QString WellbeingAnalyzer::_companion_response(const QString &lowered_query, const WellbeingSnapshot &snapshot) const
{
    const auto contains_any = [&lowered_query](std::initializer_list<const char *> phrases) {
        for (const char *phrase : phrases) {
            if (lowered_query.contains(QLatin1String(phrase)))
                return true;
        }
        return false;
    };
    if (contains_any({ "thank" }))
        return QStringLiteral("You're welcome. I'm here to keep you company, make things lighter, and help "
                              "when your day gets noisy.");
    if (contains_any({ "how are you" }))
        return QStringLiteral("I'm here and paying attention. I can chat, check how your day is going, or "
                              "take a small action in the app for you.");
    if (contains_any({ "overwhelmed", "stressed", "too much", "burned out" }))
        return QStringLiteral("It sounds like the day is heavy right now. You've logged ") + snapshot.screen_time_text
            + QStringLiteral(" so far, so let's shrink the next step: breathe once, relax your shoulders, "
                             "drink some water, and choose one task only.");
    if (contains_any({ "motivate", "motivation", "encourage" }))
        return QStringLiteral("You do not need a perfect day to recover momentum. One deliberate block is "
                              "enough to turn the next hour around, and I can help you begin it.");
    if (contains_any({ "help", "can you" }))
        return QStringLiteral(
            "I can be more than an alert system. I can talk with you, give wellbeing advice, explain your "
            "patterns, open parts of the app, launch common desktop apps, search folders, open files, read text "
            "files, move or rename files with confirmation, save quick notes, open websites, set reminders, and "
            "handle a few media controls.");
    return QStringLiteral("I'm here as a desktop companion, not just a warning light. You can talk to me, ask "
                          "for advice, or ask me to do small things inside Norvellix and on your desktop.");
}

QString WellbeingAnalyzer::_acknowledgement_response(
    const WellbeingSnapshot &snapshot, const QVariantMap &context) const
{
    if (is_known_app(snapshot.current_app))
        return QStringLiteral("Alright. I'm here if you want anything. I can keep you company, help you "
                              "reset, or work with what you're doing in ")
            + snapshot.current_app + QStringLiteral(".");
    if (context_text(context, "last_assistant_focus") == QLatin1String("greeting"))
        return QStringLiteral("Alright. No pressure. If you want, I can do a quick check-in, open something "
                              "for you, or just stay quiet until you need me.");
    return QStringLiteral("Okay. I'm around if you want a quick nudge, a wellbeing check-in, or help with a "
                          "small desktop task.");
}

QString WellbeingAnalyzer::_apply_memory_style(const QString &response, const QVariantMap &context) const
{
    const Json memory = _assistant_memory(context);
    QString styled = response;
    if (memory_text_is(memory, "detail_level", "brief")) {
        styled = styled.trimmed().split(sentence_boundary()).constFirst();
    } else if (memory_text_is(memory, "detail_level", "detailed")) {
        if (!styled.endsWith(QLatin1Char('.')))
            styled += QLatin1Char('.');
    }
    if (memory_text_is(memory, "preferred_tone", "direct")) {
        styled.remove(QStringLiteral("I'm here with you. "));
        styled.remove(QStringLiteral("I'm here with you this "));
    }
    return styled;
}

QString WellbeingAnalyzer::_screen_time_response(const WellbeingSnapshot &snapshot) const
{
    const QString text = QStringLiteral("Your screen time today is ") + snapshot.screen_time_text + QStringLiteral(". ")
        + _delta_sentence(snapshot) + QStringLiteral(" ") + _trend_sentence(snapshot) + QStringLiteral(" ")
        + _top_apps_sentence(snapshot) + QStringLiteral(" ") + _next_step(snapshot);
    return text.trimmed();
}

QString WellbeingAnalyzer::_recent_activity_response(const WellbeingSnapshot &snapshot) const
{
    const RecentUsage &recent = snapshot.recent_usage;
    if (recent.top_apps.empty())
        return QStringLiteral("I don't have much recent activity data yet for the last hour.");
    return QStringLiteral("In the last hour you've been active for about ") + _format_duration(recent.total_seconds)
        + QStringLiteral(". The main apps were ") + app_list_text(recent.top_apps, *this)
        + QStringLiteral(", and about ") + percent_text(recent.productive_ratio)
        + QStringLiteral("% of that time looked productive.");
}

QString WellbeingAnalyzer::_comparison_response(const WellbeingSnapshot &snapshot) const
{
    if (!snapshot.delta_percent)
        return QStringLiteral("I need a little more history before I can compare today with yesterday.");
    const double delta = *snapshot.delta_percent;
    if (std::abs(delta) < 5)
        return QStringLiteral("Today looks very close to yesterday so far. You're at ") + snapshot.screen_time_text
            + QStringLiteral(" today with about ") + number_text(snapshot.productive_ratio_percent)
            + QStringLiteral("% productive time.");
    const QString magnitude = fixed_text(std::abs(delta), 0);
    if (delta > 0)
        return QStringLiteral("Today is running heavier than yesterday by about ") + magnitude
            + QStringLiteral("%. You're at ") + snapshot.screen_time_text + QStringLiteral(" so far, and ")
            + _wellbeing_takeaway(snapshot).toLower();
    return QStringLiteral("Today is lighter than yesterday by about ") + magnitude + QStringLiteral("%. You're at ")
        + snapshot.screen_time_text + QStringLiteral(" so far, which suggests a gentler pace than yesterday.");
}

QString WellbeingAnalyzer::_pattern_response(const WellbeingSnapshot &snapshot, const QString &lowered_query) const
{
    const auto contains_any = [&lowered_query](std::initializer_list<const char *> phrases) {
        for (const char *phrase : phrases) {
            if (lowered_query.contains(QLatin1String(phrase)))
                return true;
        }
        return false;
    };

    if (contains_any({ "what do you know about me", "what have you learned", "what do you remember",
            "do you remember my habits" })) {
        const Json memory = snapshot.assistant_memory && !WellbeingAnalyzer::is_missing(*snapshot.assistant_memory)
            ? *snapshot.assistant_memory
            : Json::object();
        if (!memory.is_object())
            throw std::invalid_argument("assistant memory is not an object");
        const Json inferred = object_entry(memory, "inferred");

        QStringList clauses;
        if (const Json daypart = present_entry(inferred, "preferred_daypart"); !daypart.is_null())
            clauses << QStringLiteral("your stronger window seems to be the ") + json_value_text(daypart);
        if (const Json action = present_entry(inferred, "favorite_action"); !action.is_null()) {
            // Only a text names an action; anything else is a malformed memory.
            const QString name = QString::fromStdString(action.get<std::string>());
            clauses << QStringLiteral("you lean on ") + QString(name).replace(QLatin1Char('_'), QLatin1Char(' '))
                    + QStringLiteral(" quite a bit");
        }
        if (const Json transition = object_entry(inferred, "common_transition"); !transition.empty()) {
            const Json from = present_entry(transition, "from_app");
            const Json to = present_entry(transition, "to_app");
            if (!from.is_null() && !to.is_null())
                clauses << QStringLiteral("you often move from ") + json_value_text(from) + QStringLiteral(" to ")
                        + json_value_text(to);
        }
        if (const Json apps = present_entry(inferred, "top_known_apps"); !apps.is_null()) {
            if (!apps.is_array())
                throw std::invalid_argument("top_known_apps is not a list");
            QStringList names;
            for (std::size_t i = 0; i < apps.size() && i < 3; ++i)
                names << QString::fromStdString(apps[i].get<std::string>());
            clauses << QStringLiteral("the apps I most associate with your routine right now are ")
                    + names.join(QStringLiteral(", "));
        }
        if (clauses.isEmpty())
            return QStringLiteral(
                "I'm still early in learning your rhythm, but I'm paying attention and building that picture.");
        return QStringLiteral("What I'm starting to learn is that ") + clauses.mid(0, 3).join(QStringLiteral("; "))
            + QStringLiteral(".");
    }

    if (contains_any({ "usually", "switch", "after i use", "after using", "move from" })) {
        const std::optional<AppTransition> &transition = snapshot.transition_pattern;
        if (!transition)
            return QStringLiteral("I don't have a strong app-switch pattern yet.");
        return QStringLiteral("One pattern I notice is that you often move from ") + transition->from_app
            + QStringLiteral(" to ") + transition->to_app + QStringLiteral(". I've seen that transition about ")
            + number_text(transition->count) + QStringLiteral(" times recently.");
    }

    const QString strongest = _strongest_daypart(snapshot.daypart_productivity);
    const QString weakest = _weakest_daypart(snapshot.daypart_productivity);
    if (!strongest.isEmpty() && !weakest.isEmpty() && strongest != weakest)
        return QStringLiteral("Your stronger time tends to be the ") + strongest + QStringLiteral(", while the ")
            + weakest
            + QStringLiteral(" looks a bit looser. That suggests your best focused work probably belongs in your "
                             "stronger window.");
    return QStringLiteral("I'm still gathering enough history to describe a reliable pattern.");
}

QString WellbeingAnalyzer::_productivity_response(const WellbeingSnapshot &snapshot) const
{
    QString best_hour;
    if (snapshot.best_hour)
        best_hour = QStringLiteral("Your strongest hour so far looks like %1:00. ")
                        .arg(*snapshot.best_hour, 2, 10, QLatin1Char('0'));
    const QString text = QStringLiteral("About ") + number_text(snapshot.productive_ratio_percent)
        + QStringLiteral("% of today's active time looks productive. ") + best_hour + _focus_sessions_sentence(snapshot)
        + QStringLiteral(" ") + _productivity_takeaway(snapshot);
    return text.trimmed();
}

QString WellbeingAnalyzer::_break_response(const WellbeingSnapshot &snapshot) const
{
    if (snapshot.screen_time_hours >= 6)
        return QStringLiteral("Yes, a break would be a good idea. You're at ") + snapshot.screen_time_text
            + QStringLiteral(" today, which is enough to justify a short walk, stretch, or a few screen-free minutes.");
    if (snapshot.productive_ratio < 0.4 && snapshot.screen_time_hours >= 3)
        return QStringLiteral("A short reset could help. Your productive share is only ")
            + number_text(snapshot.productive_ratio_percent) + QStringLiteral("% so far, which suggests some drift.");
    if (snapshot.is_idle)
        return QStringLiteral("You already look between tasks, so this is a good moment to make the pause real and "
                              "let your eyes rest.");
    return QStringLiteral("You don't look overextended yet: ") + snapshot.screen_time_text
        + QStringLiteral(" of total screen time today. A preventive 5-minute break would still help keep your focus "
                         "steady.");
}

QString WellbeingAnalyzer::_apps_response(const WellbeingSnapshot &snapshot) const
{
    if (snapshot.top_apps.empty())
        return QStringLiteral("I don't have enough app usage data yet to say which apps are dominating your day.");
    return _situational_opening(snapshot) + QStringLiteral(" Your top apps today are ")
        + app_list_text(snapshot.top_apps, *this) + QStringLiteral(". ") + _apps_takeaway(snapshot);
}

QString WellbeingAnalyzer::_general_response(
    const WellbeingSnapshot &snapshot, const QString &lowered_query, const QVariantMap &context) const
{
    if (lowered_query.contains(QLatin1String("wellbeing")) || lowered_query.contains(QLatin1String("how am i"))
        || lowered_query.contains(QLatin1String("doing")))
        return QStringLiteral("From where I'm sitting, your digital wellbeing looks ") + _wellbeing_label(snapshot)
            + QStringLiteral(" today. Screen time is ") + snapshot.screen_time_text
            + QStringLiteral(", productive time is about ") + number_text(snapshot.productive_ratio_percent)
            + QStringLiteral("%, and ") + _top_apps_sentence(snapshot).toLower();
    if (context_text(context, "last_assistant_focus") == QLatin1String("greeting"))
        return QStringLiteral("I'm with you. We can keep this light. I can check in on your day, help you refocus, or "
                              "handle something simple on the computer for you.");
    if (!deep_analysis_allowed(context))
        return _situational_opening(snapshot) + QStringLiteral(" ") + _next_step(snapshot);

    QString overview = _smart_overview_response(snapshot);
    const Json memory = _assistant_memory(context);
    const Json daypart = present_entry(object_entry(memory, "inferred"), "preferred_daypart");
    if (daypart.is_string() && QString::fromStdString(daypart.get<std::string>()) == snapshot.time_of_day)
        overview += QStringLiteral(" This ") + snapshot.time_of_day
            + QStringLiteral(" tends to be one of your better windows, so it's a good moment to use it well.");
    return overview;
}

QString WellbeingAnalyzer::_coaching_response(
    const WellbeingSnapshot &snapshot, const QString & /*lowered_query*/, const QVariantMap & /*context*/) const
{
    if (snapshot.is_idle)
        return QStringLiteral("Right now looks like a pause, which can actually be useful. I'd keep the restart tiny: "
                              "pick one clear task, sit down with only that open, and give it ten calm minutes.");
    // Seven hours here, one below the heavy-day bound of the other answers.
    if (snapshot.screen_time_hours >= 7)
        return QStringLiteral("You've already put in ") + snapshot.screen_time_text
            + QStringLiteral(" today, so I'd avoid forcing a heroic push. A short break, water, and then one "
                             "intentional block would be smarter than grinding.");
    if (is_productive_category(snapshot.current_app_category) && is_known_app(snapshot.current_app))
        return QStringLiteral("You're already in ") + snapshot.current_app
            + QStringLiteral(", which is a good place to build momentum. I'd keep that app in front, close one "
                             "distraction, and work one concrete target before switching contexts.");
    if (!snapshot.distracting_apps.empty())
        return QStringLiteral("The cleanest next move is to protect your attention from ")
            + snapshot.distracting_apps.front().app_name
            + QStringLiteral(". Open only what you need, set a 25-minute focus block, and give yourself permission "
                             "to ignore the rest for a bit.");
    return QStringLiteral("If I were guiding your next step, I'd keep it simple this ") + snapshot.time_of_day
        + QStringLiteral(": ") + _next_step(snapshot);
}

QString WellbeingAnalyzer::_smart_overview_response(const WellbeingSnapshot &snapshot) const
{
    QStringList parts;
    const auto add = [&parts](const QString &sentence) {
        if (!sentence.isEmpty())
            parts << sentence;
    };
    add(_situational_opening(snapshot));
    add(_trend_sentence(snapshot));
    add(_focus_sessions_sentence(snapshot));
    // The opening may already name the app in the same words; it is said once.
    if (is_known_app(snapshot.current_app) && !snapshot.is_idle
        && !_situational_opening(snapshot).contains(QStringLiteral("You're in ") + snapshot.current_app))
        add(QStringLiteral("You're in ") + snapshot.current_app + QStringLiteral(" right now."));
    else if (snapshot.is_idle)
        add(QStringLiteral("You're currently idle."));
    add(_top_apps_sentence(snapshot));
    add(_next_step(snapshot));
    return parts.join(QLatin1Char(' '));
}

} // namespace norvellix
