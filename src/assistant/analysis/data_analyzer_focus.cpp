// What a chat message is about: its focus label and the days it asks about.

#include "assistant/analysis/data_analyzer.h"
#include "assistant/analysis/analysis_helpers.h"

#include "base/clock.h"

#include <QDate>
#include <QLocale>
#include <QRegularExpression>

#include <algorithm>
#include <ctime>
#include <functional>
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

// The labels whose answers can be given for another period.
bool period_topic(const QString &focus)
{
    return focus == QLatin1String("screen_time") || focus == QLatin1String("apps")
        || focus == QLatin1String("productivity") || focus == QLatin1String("comparison");
}

} // namespace

namespace {

const char *const kMonthWords
    = "january|february|march|april|may|june|july|august|september|october|november|december|jan|feb|mar|apr|jun|"
      "jul|aug|sept|sep|oct|nov|dec";
const char *const kWeekdayWords = "monday|tuesday|wednesday|thursday|friday|saturday|sunday";
const char *const kCountWords = "\\d{1,3}|one|two|three|four|five|six|seven|eight|nine|ten|eleven|twelve|thirteen|"
                                "fourteen|fifteen|twenty|thirty";

int count_of(const QString &text)
{
    static const QStringList words { QStringLiteral("zero"), QStringLiteral("one"), QStringLiteral("two"),
        QStringLiteral("three"), QStringLiteral("four"), QStringLiteral("five"), QStringLiteral("six"),
        QStringLiteral("seven"), QStringLiteral("eight"), QStringLiteral("nine"), QStringLiteral("ten"),
        QStringLiteral("eleven"), QStringLiteral("twelve"), QStringLiteral("thirteen"), QStringLiteral("fourteen"),
        QStringLiteral("fifteen") };
    if (text == QLatin1String("twenty"))
        return 20;
    if (text == QLatin1String("thirty"))
        return 30;
    const qsizetype word = words.indexOf(text);
    return word >= 0 ? static_cast<int>(word) : text.toInt();
}

// 1 to 12 for a month's name or its short form.
int month_of(const QString &word)
{
    static const QStringList months { QStringLiteral("jan"), QStringLiteral("feb"), QStringLiteral("mar"),
        QStringLiteral("apr"), QStringLiteral("may"), QStringLiteral("jun"), QStringLiteral("jul"),
        QStringLiteral("aug"), QStringLiteral("sep"), QStringLiteral("oct"), QStringLiteral("nov"),
        QStringLiteral("dec") };
    return static_cast<int>(months.indexOf(word.left(3))) + 1;
}

// 1 (Monday) to 7 (Sunday).
int weekday_of(const QString &word)
{
    return static_cast<int>(QString::fromLatin1(kWeekdayWords).split(QLatin1Char('|')).indexOf(word)) + 1;
}

QString english_date(const QDate &date, const QDate &today)
{
    return QLocale::c().toString(
        date, date.year() == today.year() ? QStringLiteral("MMMM d") : QStringLiteral("MMMM d, yyyy"));
}

QString english_weekday(const QDate &date)
{
    return QLocale::c().toString(date, QStringLiteral("dddd"));
}

// What a phrase of a message names: a run of days, a run that has not begun, or a period the
// reads cannot give (a part of a day, a year, a span that has no fixed days).
struct PeriodMatch {
    enum Kind { Days, Future, Unread } kind = Days;
    WellbeingAnalyzer::Period period;
};

struct PeriodForm {
    QRegularExpression words;
    std::function<PeriodMatch(const QRegularExpressionMatch &, const QDate &)> read;
};

PeriodMatch days(const char *name, const QDate &first, const QDate &last, const QString &words)
{
    return { PeriodMatch::Days, { QString::fromLatin1(name), first, last, words } };
}

PeriodMatch unread(const QRegularExpressionMatch &match)
{
    return { PeriodMatch::Unread, { QStringLiteral("unread"), {}, {}, match.captured(0).simplified() } };
}

PeriodMatch future(const QString &words)
{
    const QString day = words.startsWith(QLatin1String("on ")) ? words.mid(3) : words;
    return { PeriodMatch::Future, { QStringLiteral("future"), {}, {}, day } };
}

QString readable_periods()
{
    return QStringLiteral("I can answer for today, yesterday, the day before yesterday, a weekday or a date, this "
                          "week, last week, the last 7 or 30 days, this or last weekend, and this, last or a named "
                          "month.");
}

// A single day: the future is not read, today is today.
PeriodMatch one_day(const QDate &day, const QDate &today, const QString &words)
{
    if (!day.isValid())
        return { PeriodMatch::Unread, { QStringLiteral("unread"), {}, {}, words } };
    if (day > today)
        return future(words);
    if (day == today)
        return days("today", today, today, QStringLiteral("today"));
    return days("day", day, day, words);
}

// A month of a year; the current one up to today.
PeriodMatch month_period(int year, int month, const QDate &today, const QString &words)
{
    const QDate first(year, month, 1);
    if (first > today)
        return future(words);
    const QDate last = std::min(first.addMonths(1).addDays(-1), today);
    return days("month", first, last, words);
}

// Longer forms first where one holds another ("the day before yesterday" before "yesterday",
// "last monday" before "monday"); each form's words are blanked once found.
const std::vector<PeriodForm> &period_forms()
{
    const auto re = [](const QString &inner) {
        return QRegularExpression(
            QStringLiteral("(?<![\\p{L}\\p{N}])(?:") + inner + QStringLiteral(")(?![\\p{L}\\p{N}])"),
            QRegularExpression::UseUnicodePropertiesOption);
    };
    const QString month = QString::fromLatin1(kMonthWords);
    const QString weekday = QString::fromLatin1(kWeekdayWords);
    const QString count = QString::fromLatin1(kCountWords);
    const QString day_part = QStringLiteral("morning|afternoon|evening|night");
    static const std::vector<PeriodForm> forms = {
        // Parts of a day, years, future days and spans without fixed days are not read.
        { re(QStringLiteral("(?:this|last|yesterday|today|tomorrow|") + weekday + QStringLiteral(")\\s+(?:") + day_part
              + QStringLiteral(")|tonight")),
            [](const QRegularExpressionMatch &m, const QDate &) { return unread(m); } },
        { re(QStringLiteral(
                 "(?:this|last|past|next)\\s+(?:year|decade|quarter)|(?:in|during|for)\\s+(?:19|20)\\d\\d|all\\s+time|")
              + QStringLiteral("(?:(?:last|past|next)\\s+(?:few|couple\\s+of|") + count
              + QStringLiteral(")\\s+(?:months|years|hours))|(?:") + count
              + QStringLiteral(
                  "|a|few|couple\\s+of)\\s+(?:weeks?|months?|years?)\\s+ago|(?:last|past)\\s+few\\s+(?:days|weeks)")),
            [](const QRegularExpressionMatch &m, const QDate &) { return unread(m); } },
        { re(QStringLiteral("tomorrow|next\\s+(?:week|weekend|month|") + weekday + QStringLiteral(")")),
            [](const QRegularExpressionMatch &m, const QDate &) { return future(m.captured(0).simplified()); } },
        // Dates.
        { re(QStringLiteral("(\\d{4})-(\\d{2})-(\\d{2})")),
            [](const QRegularExpressionMatch &m, const QDate &today) {
                const QDate day(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
                return one_day(day, today, QStringLiteral("on ") + english_date(day, today));
            } },
        { re(QStringLiteral("(") + month + QStringLiteral(")\\.?\\s+(\\d{1,2})(?:st|nd|rd|th)?(?:,?\\s+(\\d{4}))?|")
              + QStringLiteral("(\\d{1,2})(?:st|nd|rd|th)?\\s+(?:of\\s+)?(") + month
              + QStringLiteral(")(?:,?\\s+(\\d{4}))?")),
            [](const QRegularExpressionMatch &m, const QDate &today) {
                const bool month_first = !m.captured(1).isEmpty();
                const int month_number = month_of(month_first ? m.captured(1) : m.captured(5));
                const int day_number = (month_first ? m.captured(2) : m.captured(4)).toInt();
                const QString year_text = month_first ? m.captured(3) : m.captured(6);
                QDate day(year_text.isEmpty() ? today.year() : year_text.toInt(), month_number, day_number);
                // A date without a year is the latest one that has been.
                if (year_text.isEmpty() && day.isValid() && day > today)
                    day = QDate(today.year() - 1, month_number, day_number);
                return one_day(
                    day, today, QStringLiteral("on ") + (day.isValid() ? english_date(day, today) : m.captured(0)));
            } },
        { re(QStringLiteral("the\\s+day\\s+before\\s+yesterday|day\\s+before\\s+yesterday")),
            [](const QRegularExpressionMatch &, const QDate &today) {
                return days("day_before_yesterday", today.addDays(-2), today.addDays(-2),
                    QStringLiteral("the day before yesterday"));
            } },
        { re(QStringLiteral("(") + count + QStringLiteral("|a)\\s+days?\\s+ago")),
            [](const QRegularExpressionMatch &m, const QDate &today) {
                const int back = m.captured(1) == QLatin1String("a") ? 1 : count_of(m.captured(1));
                return one_day(today.addDays(-back), today,
                    back == 1 ? QStringLiteral("yesterday") : QString::number(back) + QStringLiteral(" days ago"));
            } },
        // Runs of days that end today.
        { re(QStringLiteral("(?:last|past)\\s+(") + count
              + QStringLiteral(")\\s+(days|weeks)|(?:the|this)\\s+(?:last|past)\\s+week|past\\s+week|(?:the\\s+)?(?:"
                               "last|past)\\s+fortnight")),
            [](const QRegularExpressionMatch &m, const QDate &today) {
                int length = 7;
                if (m.captured(0).endsWith(QLatin1String("fortnight")))
                    length = 14;
                else if (!m.captured(1).isEmpty())
                    length = count_of(m.captured(1)) * (m.captured(2) == QLatin1String("weeks") ? 7 : 1);
                if (length < 1 || length > 366)
                    return unread(m);
                if (length == 1)
                    return days("today", today, today, QStringLiteral("today"));
                return days(length == 7 ? "last_7_days" : "last_n_days", today.addDays(-(length - 1)), today,
                    QStringLiteral("over the last ") + QString::number(length) + QStringLiteral(" days"));
            } },
        // Weekends and calendar weeks.
        { re(QStringLiteral("(?:last|past|this\\s+past)\\s+weekend")),
            [](const QRegularExpressionMatch &, const QDate &today) {
                const QDate monday = today.addDays(1 - today.dayOfWeek());
                return days("last_weekend", monday.addDays(-2), monday.addDays(-1), QStringLiteral("last weekend"));
            } },
        // "this weekend" on a weekday is the coming one; "the weekend" is the latest that has begun.
        { re(QStringLiteral("this\\s+weekend|the\\s+weekend")),
            [](const QRegularExpressionMatch &m, const QDate &today) {
                const QDate saturday = today.addDays(6 - today.dayOfWeek());
                if (saturday <= today)
                    return days("this_weekend", saturday, today, QStringLiteral("this weekend"));
                if (m.captured(0).startsWith(QLatin1String("this")))
                    return future(QStringLiteral("this weekend"));
                return days("last_weekend", saturday.addDays(-7), saturday.addDays(-6), QStringLiteral("last weekend"));
            } },
        { re(QStringLiteral("last\\s+week")),
            [](const QRegularExpressionMatch &, const QDate &today) {
                const QDate monday = today.addDays(1 - today.dayOfWeek());
                return days("last_week", monday.addDays(-7), monday.addDays(-1), QStringLiteral("last week"));
            } },
        { re(QStringLiteral("this\\s+week")),
            [](const QRegularExpressionMatch &, const QDate &today) {
                return days("this_week", today.addDays(1 - today.dayOfWeek()), today, QStringLiteral("this week"));
            } },
        // Calendar months.
        { re(QStringLiteral("last\\s+month|previous\\s+month")),
            [](const QRegularExpressionMatch &, const QDate &today) {
                const QDate first = QDate(today.year(), today.month(), 1).addMonths(-1);
                return days("last_month", first, first.addMonths(1).addDays(-1), QStringLiteral("last month"));
            } },
        { re(QStringLiteral("this\\s+month")),
            [](const QRegularExpressionMatch &, const QDate &today) {
                return days("this_month", QDate(today.year(), today.month(), 1), today, QStringLiteral("this month"));
            } },
        { re(QStringLiteral("(?:in|during|for|of|over)\\s+(") + month + QStringLiteral(")(?:\\s+(\\d{4}))?")),
            [](const QRegularExpressionMatch &m, const QDate &today) {
                const int month_number = month_of(m.captured(1));
                int year = m.captured(2).isEmpty() ? today.year() : m.captured(2).toInt();
                if (m.captured(2).isEmpty() && month_number > today.month())
                    --year;
                const QDate first(year, month_number, 1);
                const QString name = QLocale::c().toString(
                    first, year == today.year() ? QStringLiteral("MMMM") : QStringLiteral("MMMM yyyy"));
                return month_period(year, month_number, today, QStringLiteral("in ") + name);
            } },
        // Named days: the latest one that has been ("last friday" on a Friday is a week ago).
        { re(QStringLiteral("(last\\s+|this\\s+past\\s+|past\\s+)?(") + weekday + QStringLiteral(")")),
            [](const QRegularExpressionMatch &m, const QDate &today) {
                const int weekday_number = weekday_of(m.captured(2));
                int back = (today.dayOfWeek() - weekday_number + 7) % 7;
                if (back == 0 && !m.captured(1).isEmpty())
                    back = 7;
                const QDate day = today.addDays(-back);
                return one_day(day, today, QStringLiteral("on ") + english_weekday(day));
            } },
        { re(QStringLiteral("yesterday")),
            [](const QRegularExpressionMatch &, const QDate &today) {
                return days("yesterday", today.addDays(-1), today.addDays(-1), QStringLiteral("yesterday"));
            } },
        { re(QStringLiteral("today|so\\s+far\\s+today")),
            [](const QRegularExpressionMatch &, const QDate &today) {
                return days("today", today, today, QStringLiteral("today"));
            } },
    };
    return forms;
}

struct FoundPeriod {
    qsizetype start = 0;
    qsizetype length = 0;
    PeriodMatch read;
};

// Every period phrase of the message, in the order of the message; "since <day>" runs on to today.
std::vector<FoundPeriod> period_matches(const QString &lowered_query, const QDate &today)
{
    std::vector<FoundPeriod> found;
    QString rest = lowered_query;
    for (const PeriodForm &form : period_forms()) {
        std::vector<FoundPeriod> of_form;
        for (auto it = form.words.globalMatch(rest); it.hasNext();) {
            const QRegularExpressionMatch match = it.next();
            PeriodMatch read = form.read(match, today);
            const QString before = lowered_query.left(match.capturedStart()).trimmed();
            if (read.kind == PeriodMatch::Days && before.endsWith(QLatin1String("since"))
                && (before.size() == 5 || !before.at(before.size() - 6).isLetterOrNumber())) {
                read.period.name = QStringLiteral("since");
                read.period.last = today;
                read.period.words = QStringLiteral("since ") + read.period.named();
            }
            of_form.push_back({ match.capturedStart(), match.capturedLength(), read });
        }
        // The words are blanked out so a shorter form does not find them again.
        for (const FoundPeriod &period : of_form) {
            rest.replace(period.start, period.length, QString(period.length, QLatin1Char(' ')));
            found.push_back(period);
        }
    }
    std::stable_sort(found.begin(), found.end(), [](const auto &a, const auto &b) { return a.start < b.start; });
    return found;
}

// Whether the text names periods and nothing else ("what about last month?"). Which days they are
// does not matter here, so the clock is not read.
bool only_periods(const QString &text)
{
    QString rest = text;
    for (const FoundPeriod &found : period_matches(text, QDate(2000, 1, 1)))
        rest.replace(found.start, found.length, QString(found.length, QLatin1Char(' ')));
    static const QRegularExpression filler(
        QStringLiteral(
            R"(^(?:\s|[?.!,]|(?<![\p{L}\p{N}])(?:and|but|ok|okay|so|what|how|about|for|in|over|on|the|then|since)(?![\p{L}\p{N}]))*$)"),
        QRegularExpression::UseUnicodePropertiesOption);
    return rest != text && filler.match(rest).hasMatch();
}

QDate today_on(const Clock &clock)
{
    const std::tm local = clock.local_now();
    return QDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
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
    if (only_periods(normalized))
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
    std::vector<Period> periods;
    for (const FoundPeriod &found : period_matches(lowered_query, today_on(clock()))) {
        if (found.read.kind == PeriodMatch::Days
            && std::find(periods.begin(), periods.end(), found.read.period) == periods.end())
            periods.push_back(found.read.period);
    }
    return periods;
}

QString WellbeingAnalyzer::_unread_period(const QString &lowered_query) const
{
    for (const FoundPeriod &found : period_matches(lowered_query, today_on(clock()))) {
        const QString &words = found.read.period.words;
        if (found.read.kind == PeriodMatch::Future)
            return words.left(1).toUpper() + words.mid(1)
                + QStringLiteral(" hasn't come yet, so there is nothing recorded for it. ") + readable_periods();
        if (found.read.kind == PeriodMatch::Unread)
            return QStringLiteral("I can't give figures for \"") + words + QStringLiteral("\". ") + readable_periods();
    }
    return {};
}

} // namespace norvellix
