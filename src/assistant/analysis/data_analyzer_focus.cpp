// What a chat message is about: its focus label and the days it asks about.

#include "assistant/analysis/data_analyzer.h"
#include "assistant/analysis/analysis_helpers.h"

#include "base/clock.h"

#include <QRegularExpression>

#include <algorithm>
#include <ctime>
#include <initializer_list>

namespace norvellix {

namespace {

QRegularExpression pattern(const QString &text)
{
    return QRegularExpression(text, QRegularExpression::UseUnicodePropertiesOption);
}

// One expression for a list of phrases: each matches as whole words, its last word with or
// without a plain ending ("app" finds "apps", "focus" finds "focused", "thank" finds
// "thankful"), so no phrase is found inside another word ("app" in "happy", "rest" in
// "interest", "hi" in "this").
QRegularExpression phrase_list(std::initializer_list<const char *> phrases, bool with_endings = true)
{
    QStringList alternatives;
    for (const char *phrase : phrases)
        alternatives << QRegularExpression::escape(QString::fromUtf8(phrase));
    const QString endings = with_endings ? QStringLiteral("(?:s|es|d|ed|ing|ful|ly)?") : QString();
    return pattern(QStringLiteral("(?<![\\p{L}\\p{N}])(?:") + alternatives.join(QLatin1Char('|')) + QLatin1Char(')')
        + endings + QStringLiteral("(?![\\p{L}\\p{N}])"));
}

struct PhraseList {
    const char *label;
    QRegularExpression phrases;
};

// Tried in this order; the first list with a phrase in the text decides. Companion phrases come
// first; a request for a tip is coaching before any topic its words name ("a tip to focus
// better"); greetings come after the topics, so a greeting with a question gets the question's
// answer. "today" and "yesterday" name a period, not a topic (see below).
const std::vector<PhraseList> &phrase_lists()
{
    static const std::vector<PhraseList> lists = {
        { "companion",
            phrase_list({ "thank", "thanks", "how are you", "who are you", "help me", "can you help", "feeling",
                "overwhelmed", "stressed", "motivate", "encourage" }) },
        { "coaching", phrase_list({ "tip", "tips", "advice", "suggestion", "suggest", "recommend" }) },
        { "comparison",
            phrase_list({ "better than yesterday", "worse than yesterday", "compare to yesterday",
                "compared with yesterday", "compared to yesterday" }) },
        { "screen_time", phrase_list({ "screen time", "screentime", "usage", "how long", "hours" }) },
        { "recent_activity",
            phrase_list({ "last hour", "recently", "recent activity", "what have i been doing", "past hour" }) },
        { "pattern",
            phrase_list({ "pattern", "usually", "habit", "tend to", "switch apps", "after i use", "after using",
                "mornings or afternoons", "what do you know about me", "what have you learned", "what do you remember",
                "do you remember my habits" }) },
        { "productivity", phrase_list({ "productive", "productivity", "focus", "efficient", "distracted" }) },
        { "break", phrase_list({ "break", "rest", "pause", "tired", "burnout", "stop" }) },
        { "apps", phrase_list({ "apps", "application", "app", "youtube", "chrome", "discord" }) },
        { "coaching", phrase_list({ "what should", "what now", "what next", "plan" }) },
        { "greeting",
            phrase_list({ "hello", "hi", "hey", "hiya", "greetings", "good morning", "good afternoon", "good evening" },
                false) },
    };
    return lists;
}

// The text without the punctuation and blanks around it ("morning!" is "morning").
QString bare(const QString &text)
{
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && !text.at(start).isLetterOrNumber())
        ++start;
    while (end > start && !text.at(end - 1).isLetterOrNumber())
        --end;
    return text.mid(start, end - start);
}

using analysis_helpers::word_count;

// A message that only names a period, perhaps after "and", "what about" or "how about".
const QRegularExpression &period_follow_up()
{
    static const QRegularExpression follow_up = pattern(QRegularExpression::anchoredPattern(QStringLiteral(
        R"((?:and|but|ok|okay|so)?\s*(?:(?:what|how)\s+about|and)?\s*(?:for\s+|in\s+|over\s+)?(?:the\s+)?)"
        R"((today|yesterday|this\s+week|last\s+week|(?:last|past)\s+(?:7|seven)\s+days|(?:last|past)\s+week)\s*(?:then)?\s*[?.!]*)")));
    return follow_up;
}

// The labels whose answers can be given for another period.
bool period_topic(const QString &focus)
{
    return focus == QLatin1String("screen_time") || focus == QLatin1String("apps")
        || focus == QLatin1String("productivity") || focus == QLatin1String("comparison");
}

} // namespace

QString WellbeingAnalyzer::_detect_focus(const QString &lowered_query, const QVariantMap &context) const
{
    const QString normalized = lowered_query.trimmed();
    if (normalized == QLatin1String("greeting") || normalized == QLatin1String("startup")
        || normalized == QLatin1String("welcome")
        || context.value(QStringLiteral("source")).toString() == QLatin1String("system"))
        return QStringLiteral("greeting");
    if (ACKNOWLEDGEMENTS.contains(normalized))
        return QStringLiteral("acknowledgement");

    const QString last_focus = context.value(QStringLiteral("last_assistant_focus")).toString();
    // "and yesterday?" asks the previous question again for another day.
    if (period_follow_up().match(normalized).hasMatch())
        return period_topic(last_focus) && last_focus != QLatin1String("comparison") ? last_focus
                                                                                     : QStringLiteral("screen_time");

    for (const PhraseList &list : phrase_lists()) {
        if (list.phrases.match(normalized).hasMatch())
            return QString::fromLatin1(list.label);
    }
    const QString word = bare(normalized);
    if (word == QLatin1String("morning") || word == QLatin1String("afternoon") || word == QLatin1String("evening"))
        return QStringLiteral("greeting");
    // A day named with no topic ("how did I do yesterday") asks how that day went.
    if (!_question_periods(normalized).empty())
        return QStringLiteral("screen_time");

    // A short reply to the companion's own small talk.
    if ((last_focus == QLatin1String("greeting") || last_focus == QLatin1String("companion"))
        && word_count(normalized) <= 3)
        return QStringLiteral("acknowledgement");
    return QStringLiteral("general");
}

std::vector<WellbeingAnalyzer::Period> WellbeingAnalyzer::_question_periods(const QString &lowered_query) const
{
    const std::tm local = clock().local_now();
    const QDate today(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
    const QDate monday = today.addDays(1 - today.dayOfWeek());

    struct Form {
        const char *name;
        QRegularExpression words;
    };
    // Longer forms first where one holds another: "the last week" is the last 7 days, "last
    // week" the calendar week before this one.
    static const Form forms[] = {
        { "last_7_days",
            pattern(QStringLiteral(
                R"((?<![\p{L}\p{N}])(?:(?:last|past)\s+(?:7|seven)\s+days|(?:the|this)\s+(?:last|past)\s+week|past\s+week)(?![\p{L}\p{N}]))")) },
        { "last_week", pattern(QStringLiteral(R"((?<![\p{L}\p{N}])last\s+week(?![\p{L}\p{N}]))")) },
        { "this_week", pattern(QStringLiteral(R"((?<![\p{L}\p{N}])this\s+week(?![\p{L}\p{N}]))")) },
        { "yesterday", pattern(QStringLiteral(R"((?<![\p{L}\p{N}])yesterday(?![\p{L}\p{N}]))")) },
        { "today", pattern(QStringLiteral(R"((?<![\p{L}\p{N}])today(?![\p{L}\p{N}]))")) },
    };

    std::vector<std::pair<qsizetype, Period>> found;
    QString rest = lowered_query;
    for (const Form &form : forms) {
        const QRegularExpressionMatch match = form.words.match(rest);
        if (!match.hasMatch())
            continue;
        // The words are blanked out so a shorter form does not find them again.
        rest.replace(match.capturedStart(), match.capturedLength(), QString(match.capturedLength(), QLatin1Char(' ')));
        const QString name = QString::fromLatin1(form.name);
        Period period { name, today, today, QStringLiteral("today") };
        if (name == QLatin1String("yesterday"))
            period = { name, today.addDays(-1), today.addDays(-1), QStringLiteral("yesterday") };
        else if (name == QLatin1String("this_week"))
            period = { name, monday, today, QStringLiteral("this week") };
        else if (name == QLatin1String("last_week"))
            period = { name, monday.addDays(-7), monday.addDays(-1), QStringLiteral("last week") };
        else if (name == QLatin1String("last_7_days"))
            period = { name, today.addDays(-6), today, QStringLiteral("over the last 7 days") };
        found.emplace_back(match.capturedStart(), period);
    }
    std::sort(found.begin(), found.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    std::vector<Period> periods;
    for (const auto &[position, period] : found)
        periods.push_back(period);
    return periods;
}

} // namespace norvellix
