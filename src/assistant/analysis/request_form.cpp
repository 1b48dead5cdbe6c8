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

// A request put as a question, or handed to the assistant by name.
const QRegularExpression &polite_words()
{
    static const QRegularExpression re = pattern(QStringLiteral(
        R"((?:(?:can|could|would|will|won't|wouldn't|can't|cant|couldn't)\s+(?:you|u|ya)(?:\s+(?:please|kindly|just|maybe|possibly|quickly))*|(?:i\s+(?:want|need|would\s+like)|i'd\s+like|id\s+like)\s+you\s+to|(?:would|do)\s+you\s+mind\s+to)\s+)"));
    return re;
}

// "I want to …", "let's …": the speaker's wish to do something now, which is a request.
const QRegularExpression &wish_words()
{
    static const QRegularExpression re = pattern(QStringLiteral(
        R"((?:i\s+want\s+to|i\s+wanna|i'd\s+like\s+to|id\s+like\s+to|i\s+would\s+like\s+to|let'?s|let\s+me(?!\s+know)|go\s+ahead\s+and|help\s+me|time\s+to)\s+)"));
    return re;
}

// "I'd like a timer", "give me a break": a thing asked for by name.
const QRegularExpression &wish_noun_words()
{
    static const QRegularExpression re = pattern(QStringLiteral(
        R"((?:i\s+(?:want|need)|i'd\s+like|id\s+like|i\s+would\s+like|give\s+me|get\s+me)\s+(?=(?:a|an|some|the|my)\s))"));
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

std::optional<SpokenTime> find_clock_time(const QString &text)
{
    static const QRegularExpression re = pattern(QStringLiteral(
        R"((?<![\p{L}\p{N}])(?:at|for)\s+(?:(\d{1,2})(?:[:.](\d{2}))?\s*(a\.?m\.?|p\.?m\.?|o'clock)?|(noon|midday|midnight))(?![\p{L}\p{N}]))"));
    const QRegularExpressionMatch match = re.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    SpokenTime time;
    time.start = match.capturedStart(0);
    time.end = match.capturedEnd(0);
    if (!match.captured(4).isEmpty()) {
        time.hour = match.captured(4) == QLatin1String("midnight") ? 0 : 12;
    } else {
        time.hour = match.captured(1).toInt();
        time.minute = match.captured(2).isEmpty() ? 0 : match.captured(2).toInt();
        const QString half = match.captured(3);
        // A bare "at 5" without minutes and without am/pm is no clock time ("at 5 stars"), and
        // "for" takes a time only with am/pm ("for 7am", not "for 10:30 minutes").
        if (half.isEmpty() && (match.captured(2).isEmpty() || match.captured(0).startsWith(QLatin1String("for"))))
            return std::nullopt;
        if (half.startsWith(QLatin1Char('p')) && time.hour < 12)
            time.hour += 12;
        if (half.startsWith(QLatin1Char('a')) && time.hour == 12)
            time.hour = 0;
        if (time.hour > 23 || time.minute > 59)
            return std::nullopt;
    }
    static const QRegularExpression tomorrow = pattern(QStringLiteral(R"((?<![\p{L}\p{N}])tomorrow(?![\p{L}\p{N}]))"));
    time.tomorrow = tomorrow.match(text).hasMatch();
    return time;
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
