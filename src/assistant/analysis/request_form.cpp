#include "assistant/analysis/request_form.h"

#include <QRegularExpression>

#include <algorithm>
#include <climits>
#include <cmath>

namespace norvellix {

namespace {

QRegularExpression pattern(const QString &text)
{
    return QRegularExpression(text, QRegularExpression::UseUnicodePropertiesOption);
}

// The match of `re` that starts exactly at `at`, if any.
QRegularExpressionMatch match_at(const QRegularExpression &re, const QString &text, qsizetype at)
{
    return re.match(text, at, QRegularExpression::NormalMatch, QRegularExpression::AnchorAtOffsetMatchOption);
}

// Words that open a message without being part of the request.
const QRegularExpression &address_words()
{
    static const QRegularExpression re = pattern(QStringLiteral(
        R"((?:hey there|hey|hi|hello|ok|okay|so|and|also|oh|um|uh|well|alright|now|just|please|pls|plz|kindly|norvellix|buddy)(?![\p{L}\p{N}'])[\s,.!:;-]*)"));
    return re;
}

// A request put as a question ("can you …", "can we …"), or handed to the assistant by name.
const QRegularExpression &polite_words()
{
    static const QRegularExpression re = pattern(QStringLiteral(
        R"((?:(?:can|could|would|will|won't|wouldn't|can't|cant|couldn't)\s+(?:you|u|ya)(?:\s+(?:please|kindly|just|maybe|possibly|quickly))*|(?:can|could|shall)\s+we(?:\s+(?:please|just|maybe))*|you\s+(?:must|need\s+to|have\s+to)|(?:i\s+(?:want|need|would\s+like)|i'd\s+like|id\s+like)\s+you\s+to|(?:would|do)\s+you\s+mind\s+to)\s+)"));
    return re;
}

// "I want to …", "let's …": the speaker's wish to do something now, which is a request. "Time to
// …" is not: it tells what the moment is for ("time to go home", "time to play!").
const QRegularExpression &wish_words()
{
    static const QRegularExpression re = pattern(QStringLiteral(
        R"((?:i\s+want\s+to|i\s+wanna|i'd\s+like\s+to|id\s+like\s+to|i\s+would\s+like\s+to|let'?s|let\s+me(?!\s+know)|go\s+ahead\s+and|help\s+me)\s+)"));
    return re;
}

// "I'd like a timer", "give me a break", "I need it louder": a thing asked for by name, or a
// change asked for of what plays.
const QRegularExpression &wish_noun_words()
{
    static const QRegularExpression re = pattern(QStringLiteral(
        R"((?:(?:tomorrow|tonight|today)\s+)?(?:i\s+(?:want|need)|i'd\s+like|id\s+like|i\s+would\s+like|give\s+me|get\s+me)\s+(?=(?:(?:a|an|some|the|my|your|one|two)\s|(?:timers?|alarms?|reminders?|countdowns?)(?![\p{L}\p{N}'])|(?:it|this|that)\s+(?:to\s+be\s+)?(?:(?:a\s+)?(?:bit|little|lot|tad)\s+|much\s+|even\s+)?(?:louder|quieter|softer|lower|higher))))"));
    return re;
}

const QRegularExpression &trailing_filler()
{
    static const QRegularExpression re = pattern(QStringLiteral(
        R"((?:[\s,]+(?:please|pls|plz|thanks|thank\s+you|thx|for\s+me|right\s+now|now|asap|norvellix|buddy))+[\s?!.,;:]*$|[\s?!.,;:]+$)"));
    return re;
}

const QRegularExpression &question_start()
{
    static const QRegularExpression re = pattern(QStringLiteral(
        R"((?:is|isn't|isnt|am|are|aren't|arent|was|wasn't|were|weren't|how|how's|what|what's|whats|what're|why|when|when's|where|where's|wheres|who|who's|whom|whose|which|should|shouldn't|shall|would|will|can|could|may|might|must|(?:do|does|did|don't|doesn't|didn't|have|has|had|haven't|hasn't)\s+(?:i|you|we|they|he|she|it|my|your|our|their|people|anyone|anybody|this|that|these|those))(?![\p{L}\p{N}']))"));
    return re;
}

const QRegularExpression &statement_start()
{
    static const QRegularExpression re = pattern(QStringLiteral(
        R"((?:(?:i|i'm|im|i've|ive|i'll|i'd|we|we're|we've|we'll|we'd|you're|youre|you've|you'll|you|he|he's|she|she's|they|they're|they've|it|it's|its|there|there's|theres|here's|that's|thats|these|those|everyone|everybody|someone|somebody|nobody|people)(?![\p{L}\p{N}'])|(?:my|our|the|his|her|their|your|a|an|some|this|that)\s+(?:[\p{L}\p{N}'\-]+\s+){0,5}?(?:is|isn't|are|aren't|was|wasn't|were|has|have|had|wants|want|needs|need|said|says|keeps|got|gets|will|won't|can't|cannot|did|does|doesn't|didn't|looks|seems|made|told|asked|went|goes|came|comes|should|would|could|might|must|may|starts|started|opened|closed|ran|broke|left)(?![\p{L}\p{N}'])))"));
    return re;
}

// Whether the character that starts at `at` (or, with `forward` false, ends at `at`) is a picture,
// a symbol or a joiner that decorates a message: emoji, music notes, arrows, variation selectors.
bool is_decoration(const QString &text, qsizetype at, bool forward)
{
    char32_t c = 0;
    if (forward) {
        c = text.at(at).unicode();
        if (QChar::isHighSurrogate(c) && at + 1 < text.size() && text.at(at + 1).isLowSurrogate())
            c = QChar::surrogateToUcs4(text.at(at), text.at(at + 1));
    } else {
        c = text.at(at - 1).unicode();
        if (QChar::isLowSurrogate(c) && at >= 2 && text.at(at - 2).isHighSurrogate())
            c = QChar::surrogateToUcs4(text.at(at - 2), text.at(at - 1));
    }
    const QChar::Category category = QChar::category(c);
    return category == QChar::Symbol_Other || category == QChar::Symbol_Math || category == QChar::Mark_NonSpacing
        || category == QChar::Mark_Enclosing || category == QChar::Other_Format || c == U'\uFE0F';
}

} // namespace

RequestForm read_request(const QString &lowered)
{
    RequestForm form;
    qsizetype start = 0;
    qsizetype end = lowered.size();
    while (start < end && lowered.at(start).isSpace())
        ++start;
    while (end > start && lowered.at(end - 1).isSpace())
        --end;
    // Pictures and marks around the words are no part of them ("🎵 next song 🎵").
    while (start < end && is_decoration(lowered, start, true))
        start += lowered.at(start).isHighSurrogate() ? 2 : 1;
    while (end > start && is_decoration(lowered, end, false))
        end -= lowered.at(end - 1).isLowSurrogate() && end - start >= 2 ? 2 : 1;
    // A quote opened and never closed ("\"please set a timer") is a slip of the keys.
    if (start < end && (lowered.at(start) == QLatin1Char('"') || lowered.at(start) == QChar(0x201C))
        && lowered.count(lowered.at(start)) == 1 && !lowered.contains(QChar(0x201D)))
        ++start;
    while (start < end && lowered.at(start).isSpace())
        ++start;
    while (end > start && lowered.at(end - 1).isSpace())
        --end;
    const bool asks = end > start && lowered.at(end - 1) == QLatin1Char('?');

    // The address, the politeness and a wish come off the front in any order, each as often as
    // it is said ("hey, could you please just …").
    bool wish_noun = false;
    for (bool changed = true; changed && start < end;) {
        changed = false;
        for (const QRegularExpression *words : { &address_words(), &polite_words(), &wish_words(), &wish_noun_words() }) {
            const auto match = match_at(*words, lowered, start);
            if (!match.hasMatch() || match.capturedEnd() > end || match.capturedLength() == 0)
                continue;
            // A word alone is the message itself ("please", "hello"), not its address.
            if (match.capturedEnd() >= end)
                continue;
            if (words == &polite_words())
                form.polite = true;
            if (words == &wish_noun_words())
                wish_noun = true;
            start = match.capturedEnd();
            while (start < end && lowered.at(start).isSpace())
                ++start;
            changed = true;
        }
    }
    const qsizetype whole_end = end;
    // Trailing filler, as often as it comes.
    for (bool changed = true; changed && end > start;) {
        changed = false;
        const QString part = lowered.mid(start, end - start);
        const auto match = trailing_filler().match(part);
        if (match.hasMatch() && match.capturedStart() > 0) {
            end = start + match.capturedStart();
            changed = true;
        }
    }
    form.offset = start;
    form.body = lowered.mid(start, end - start);
    form.whole = lowered.mid(start, std::max(whole_end, end) - start);
    if (form.polite || wish_noun)
        return form;
    form.question = asks || match_at(question_start(), form.body, 0).hasMatch();
    form.statement = !form.question && match_at(statement_start(), form.body, 0).hasMatch();
    return form;
}

namespace {

const char16_t *const kNumberWords[] = { u"zero", u"one", u"two", u"three", u"four", u"five", u"six", u"seven",
    u"eight", u"nine", u"ten", u"eleven", u"twelve", u"thirteen", u"fourteen", u"fifteen", u"sixteen", u"seventeen",
    u"eighteen", u"nineteen" };
const char16_t *const kTens[] = { u"twenty", u"thirty", u"forty", u"fifty", u"sixty", u"seventy", u"eighty", u"ninety" };

// The value of an amount said in digits or words; -1 when it is none.
double amount_value(const QString &said)
{
    QString text = said.simplified();
    text.replace(QLatin1Char('-'), QLatin1Char(' '));
    if (text.isEmpty())
        return -1;
    if (text == QLatin1String("a") || text == QLatin1String("an"))
        return 1;
    if (text.endsWith(QLatin1String("couple of")) || text == QLatin1String("couple"))
        return 2;
    if (text.endsWith(QLatin1String("few")))
        return 3;
    if (text.at(0).isDigit()) {
        // Digits of any script; a decimal part ("1.5") is kept.
        QString ascii;
        for (const char32_t c : text.toUcs4()) {
            const int digit = QChar::digitValue(c);
            if (digit >= 0)
                ascii.append(QChar(u'0' + digit));
            else if (c == U'.' || c == U',')
                ascii.append(QLatin1Char('.'));
        }
        bool ok = false;
        const double value = ascii.toDouble(&ok);
        if (ok)
            return value;
        // Too many digits for a double's text form: as large as it gets.
        return static_cast<double>(INT_MAX);
    }
    double value = 0;
    for (const QString &word : text.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        bool known = false;
        for (std::size_t i = 0; i < std::size(kNumberWords); ++i) {
            if (word == QStringView(kNumberWords[i])) {
                value += static_cast<double>(i);
                known = true;
            }
        }
        for (std::size_t i = 0; i < std::size(kTens); ++i) {
            if (word == QStringView(kTens[i])) {
                value += static_cast<double>((i + 2) * 10);
                known = true;
            }
        }
        if (!known)
            return -1;
    }
    return value;
}

QString number_words_pattern()
{
    QStringList words;
    for (const char16_t *word : kTens)
        words << QString::fromUtf16(word) + QStringLiteral(R"((?:[\s-](?:one|two|three|four|five|six|seven|eight|nine))?)");
    for (const char16_t *word : kNumberWords)
        words << QString::fromUtf16(word);
    return words.join(QLatin1Char('|'));
}

} // namespace

std::optional<SpokenLength> find_length(const QString &text, qsizetype from)
{
    // Groups: 1 lead word, 2 amount, 3 unit, 4 "and a half"; or 5 a half or quarter hour.
    static const QRegularExpression re = [] {
        const QString amount = QStringLiteral(R"((\p{Nd}+(?:[.,]\p{Nd}+)?|a\s+couple\s+of|couple\s+of|a\s+few|an|a|)")
            + number_words_pattern() + QStringLiteral(")");
        const QString unit = QStringLiteral(
            R"((minutes|minute|mins|min|m|hours|hour|hrs|hr|h|seconds|second|secs|sec|s)(?![\p{L}\p{N}])(\s+and\s+a\s+half)?)");
        const QString half = QStringLiteral(
            R"((half\s+an?\s+hour|a\s+quarter\s+(?:of\s+an\s+)?hour|quarter\s+of\s+an\s+hour)(?![\p{L}\p{N}]))");
        return pattern(QStringLiteral(R"((?<![\p{L}\p{N}])(?:(in|after|for)\s+)?(?:)") + amount
            + QStringLiteral(R"([\s-]*)") + unit + QLatin1Char('|') + half + QLatin1Char(')'));
    }();
    for (auto it = re.globalMatch(text, from); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        double minutes = -1;
        if (!match.captured(5).isEmpty()) {
            minutes = match.captured(5).startsWith(QLatin1String("half")) ? 30 : 15;
        } else {
            const QString unit = match.captured(3);
            const QString amount = match.captured(2);
            // Single letters only right after digits: "15m", "2 h".
            if (unit.size() == 1 && !amount.at(0).isDigit())
                continue;
            double value = amount_value(amount);
            if (value < 0)
                continue;
            if (!match.captured(4).isEmpty())
                value += 0.5;
            if (unit.startsWith(QLatin1Char('h')))
                minutes = value * 60;
            else if (unit.startsWith(QLatin1Char('s')))
                minutes = std::ceil(value / 60);
            else
                minutes = value;
        }
        SpokenLength length;
        length.start = match.capturedStart(0);
        length.end = match.capturedEnd(0);
        length.minutes = minutes >= static_cast<double>(INT_MAX) ? INT_MAX : static_cast<int>(std::lround(minutes));
        return length;
    }
    return std::nullopt;
}

std::optional<SpokenTime> find_clock_time(const QString &text, bool bare_hours)
{
    // Groups: 1 lead word, 2 hour, 3 minutes in digits, 4 minutes in words, 5 am/pm/o'clock, 6 part
    // of the day; 7 noon or midnight.
    static const QRegularExpression re = pattern(QStringLiteral(
        R"((?<![\p{L}\p{N}])(?:(at|for|by|around|until|till)\s+)?(?:(\d{1,2}|one|two|three|four|five|six|seven|eight|nine|ten|eleven|twelve)(?:[:.]?(\d{2})|\s+(fifteen|thirty|forty[\s-]five|o'?\s*five))?\s*(a\.?m\.?|p\.?m\.?|o'clock)?(?:\s+(?:tomorrow\s+|today\s+|this\s+)?(?:in\s+the\s+)?(morning|afternoon|evening|night|tonight))?|(?:12\s+)?(noon|midday|mid\s+day|midnight))(?![\p{L}\p{N}]))"));
    static const QRegularExpression tomorrow = pattern(QStringLiteral(R"((?<![\p{L}\p{N}])(?:tomorrow|tommorow|tomorrows)(?![\p{L}\p{N}]))"));
    static const QRegularExpression after_hour = pattern(QStringLiteral(R"(^\s+(?:tomorrow|today|tonight)(?![\p{L}\p{N}]))"));
    for (auto it = re.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        SpokenTime time;
        time.start = match.capturedStart(0);
        time.end = match.capturedEnd(0);
        const QString lead = match.captured(1);
        if (!match.captured(7).isEmpty()) {
            time.hour = match.captured(7) == QLatin1String("midnight") ? 0 : 12;
        } else {
            const QString hour = match.captured(2);
            bool digits = false;
            time.hour = hour.toInt(&digits);
            if (!digits) {
                static const QStringList words = { QStringLiteral("one"), QStringLiteral("two"), QStringLiteral("three"),
                    QStringLiteral("four"), QStringLiteral("five"), QStringLiteral("six"), QStringLiteral("seven"),
                    QStringLiteral("eight"), QStringLiteral("nine"), QStringLiteral("ten"), QStringLiteral("eleven"),
                    QStringLiteral("twelve") };
                time.hour = int(words.indexOf(hour)) + 1;
            }
            const QString minute_words = match.captured(4);
            if (!match.captured(3).isEmpty())
                time.minute = match.captured(3).toInt();
            else if (minute_words.startsWith(QLatin1String("fifteen")))
                time.minute = 15;
            else if (minute_words.startsWith(QLatin1String("thirty")))
                time.minute = 30;
            else if (minute_words.startsWith(QLatin1String("forty")))
                time.minute = 45;
            else if (!minute_words.isEmpty())
                time.minute = 5;
            const QString half = match.captured(5);
            const QString daypart = match.captured(6);
            const bool minutes_said = !match.captured(3).isEmpty() || !minute_words.isEmpty();
            // An hour needs a mark that it is one: am/pm, a part of the day, minutes after "at"
            // ("at 10:15"), or, where the request is for an alarm, "at 7". "At 5 stars" is none,
            // nor "for 10:30 minutes"; words without a lead are none ("one thirty" of anything).
            const bool marked = !half.isEmpty() || !daypart.isEmpty();
            if (lead.isEmpty() && !marked)
                continue;
            if (!marked) {
                if (lead != QLatin1String("at") && !(bare_hours && (lead == QLatin1String("for") || lead == QLatin1String("by"))))
                    continue;
                if (!minutes_said && !bare_hours && !after_hour.match(text.mid(time.end)).hasMatch())
                    continue;
                if (!digits && !bare_hours)
                    continue;
            }
            const bool evening = half.startsWith(QLatin1Char('p')) || daypart == QLatin1String("afternoon")
                || daypart == QLatin1String("evening") || daypart == QLatin1String("tonight")
                || (daypart == QLatin1String("night") && time.hour >= 6);
            if (evening && time.hour < 12)
                time.hour += 12;
            if ((half.startsWith(QLatin1Char('a')) || daypart == QLatin1String("morning")) && time.hour == 12)
                time.hour = 0;
            if (time.hour > 23 || time.minute > 59)
                continue;
        }
        time.tomorrow = tomorrow.match(text).hasMatch();
        return time;
    }
    return std::nullopt;
}

ObjectName object_name(const QString &text, qsizetype start, qsizetype end, bool drop_kind)
{
    static const QRegularExpression lead = pattern(QStringLiteral(
        R"((?:(?:the|my|a|an|this|that|our|your|some|me)\s+|(?:(?:text\s+)?files?|folders?|directory|directories|documents?|docs?)\s+(?=\S)|(?:called|named)\s+|['"“‘]))"));
    static const QRegularExpression article
        = pattern(QStringLiteral(R"((?:(?:the|my|a|an|this|that|our|your|some|me)\s+|['"“‘]))"));
    static const QRegularExpression tail = pattern(QStringLiteral(
        R"((?:\s+(?:files?|folders?|directory|document|doc|please|for\s+me|now|again|too)|['"”’?!.,;:]|\s+)$)"));
    static const QRegularExpression kind_tail = pattern(QStringLiteral(R"(\s(?:files?|folders?|directory|document|doc)$)"));
    static const QRegularExpression kind_word = pattern(QStringLiteral(
        R"((?<![\p{L}\p{N}])(?:files?|folders?|directory|directories|documents?|photos?|pictures?|images?|spreadsheets?|screenshots?|pdfs?)(?![\p{L}\p{N}]))"));
    ObjectName name;
    name.start = start;
    name.end = end;
    name.kind = kind_word.match(text.mid(start, end - start)).hasMatch();
    for (bool changed = true; changed && name.start < name.end;) {
        changed = false;
        const auto match = match_at(drop_kind ? lead : article, text, name.start);
        if (match.hasMatch() && match.capturedEnd() < name.end) {
            name.start = match.capturedEnd();
            changed = true;
        }
        const QString part = text.mid(name.start, name.end - name.start);
        const auto ending = tail.match(part);
        if (ending.hasMatch() && ending.capturedStart() > 0 && (drop_kind || !kind_tail.match(part).hasMatch())) {
            name.end = name.start + ending.capturedStart();
            changed = true;
        }
    }
    return name;
}

bool reads_as_file_name(const QString &name)
{
    static const QRegularExpression extension
        = pattern(QStringLiteral(R"([^\s.]\.(?=[a-z0-9]{0,5}[a-z])[a-z0-9]{1,6}$)"));
    if (name.contains(QLatin1Char(' ')) && name.count(QLatin1Char(' ')) > 5)
        return false;
    return extension.match(name).hasMatch() || name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\'))
        || name.startsWith(QLatin1Char('~'));
}

QString common_folder_named(const QString &name)
{
    static const QRegularExpression re = pattern(QRegularExpression::anchoredPattern(
        QStringLiteral(R"((?:(?:my|the)\s+)?(desktop|documents|downloads|download)(?:\s+folder)?)")));
    const auto match = re.match(name.trimmed());
    if (!match.hasMatch())
        return {};
    const QString folder = match.captured(1);
    return folder == QLatin1String("download") ? QStringLiteral("downloads") : folder;
}

} // namespace norvellix
