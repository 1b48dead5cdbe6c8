#include "assistant/analysis/data_analyzer.h"
#include "assistant/analysis/analysis_helpers.h"

#include "assistant/analysis/request_form.h"
#include "base/clock.h"

#include <QRegularExpression>

#include <algorithm>
#include <climits>
#include <initializer_list>
#include <stdexcept>

namespace norvellix {

const QSet<QString> WellbeingAnalyzer::ACKNOWLEDGEMENTS = {
    QStringLiteral("ok"),
    QStringLiteral("okay"),
    QStringLiteral("kk"),
    QStringLiteral("alright"),
    QStringLiteral("all right"),
    QStringLiteral("alr"),
    QStringLiteral("sure"),
    QStringLiteral("cool"),
    QStringLiteral("nice"),
    QStringLiteral("yeah"),
    QStringLiteral("ya"),
    QStringLiteral("yep"),
    QStringLiteral("got it"),
    QStringLiteral("hmm"),
    QStringLiteral("hmmm"),
};

const QSet<QString> WellbeingAnalyzer::WEBSITE_ALIASES = {
    QStringLiteral("chatgpt"),
    QStringLiteral("github"),
    QStringLiteral("gmail"),
    QStringLiteral("google"),
    QStringLiteral("netflix"),
    QStringLiteral("reddit"),
    QStringLiteral("spotify"),
    QStringLiteral("stackoverflow"),
    QStringLiteral("twitter"),
    QStringLiteral("x"),
    QStringLiteral("youtube"),
};

const QSet<QString> WellbeingAnalyzer::APP_NAMES = {
    QStringLiteral("calc"),
    QStringLiteral("calculator"),
    QStringLiteral("chrome"),
    QStringLiteral("cmd"),
    QStringLiteral("command prompt"),
    QStringLiteral("discord"),
    QStringLiteral("edge"),
    QStringLiteral("explorer"),
    QStringLiteral("file explorer"),
    QStringLiteral("firefox"),
    QStringLiteral("notepad"),
    QStringLiteral("paint"),
    QStringLiteral("powershell"),
    QStringLiteral("spotify"),
    QStringLiteral("sublime"),
    QStringLiteral("sublime text"),
    QStringLiteral("task manager"),
    QStringLiteral("terminal"),
    QStringLiteral("vs code"),
    QStringLiteral("vscode"),
    QStringLiteral("windows terminal"),
};

const QSet<QString> WellbeingAnalyzer::CONFIRMATIONS = {
    QStringLiteral("yes"),
    QStringLiteral("yes please"),
    QStringLiteral("confirm"),
    QStringLiteral("proceed"),
    QStringLiteral("go ahead"),
    QStringLiteral("do it"),
    QStringLiteral("okay do it"),
};

const QSet<QString> WellbeingAnalyzer::CANCELLATIONS = {
    QStringLiteral("cancel"),
    QStringLiteral("stop"),
    QStringLiteral("no thanks"),
    QStringLiteral("never mind"),
    QStringLiteral("don't do it"),
    QStringLiteral("dont do it"),
};

namespace {

using Phrases = std::initializer_list<const char16_t *>;

bool occurs(const QString &text, Phrases phrases)
{
    for (const char16_t *phrase : phrases) {
        if (text.contains(QStringView(phrase)))
            return true;
    }
    return false;
}

// A letter or digit of any script ends at `end` (exclusive) / starts at `start`; surrogate
// pairs count as one character.
bool letter_or_digit_before(const QString &text, qsizetype end)
{
    if (end <= 0)
        return false;
    char32_t c = text.at(end - 1).unicode();
    if (QChar::isLowSurrogate(c) && end >= 2 && text.at(end - 2).isHighSurrogate())
        c = QChar::surrogateToUcs4(text.at(end - 2), text.at(end - 1));
    return QChar::isLetterOrNumber(c);
}

bool letter_or_digit_at(const QString &text, qsizetype start)
{
    if (start >= text.size())
        return false;
    char32_t c = text.at(start).unicode();
    if (QChar::isHighSurrogate(c) && start + 1 < text.size() && text.at(start + 1).isLowSurrogate())
        c = QChar::surrogateToUcs4(text.at(start), text.at(start + 1));
    return QChar::isLetterOrNumber(c);
}

// Whether `phrase` occurs as whole words: the characters around it are not letters or digits,
// so "mute" is not found in "commute" nor "x" in "xterm".
bool has_phrase(const QString &text, QStringView phrase)
{
    if (phrase.isEmpty())
        return false;
    // A boundary is needed only where the phrase itself begins or ends with a letter or digit
    // ("open " is followed by a name).
    const QString own(phrase.toString());
    const bool word_start = letter_or_digit_at(own, 0);
    const bool word_end = letter_or_digit_before(own, own.size());
    for (qsizetype from = text.indexOf(phrase); from >= 0; from = text.indexOf(phrase, from + 1)) {
        if ((!word_start || !letter_or_digit_before(text, from))
            && (!word_end || !letter_or_digit_at(text, from + phrase.size())))
            return true;
    }
    return false;
}

bool is_one_of(const QString &text, Phrases words)
{
    for (const char16_t *word : words) {
        if (text == QStringView(word))
            return true;
    }
    return false;
}

using analysis_helpers::word_count;

QRegularExpression pattern(const QString &text, QRegularExpression::PatternOptions more = {})
{
    return QRegularExpression(text, QRegularExpression::UseUnicodePropertiesOption | more);
}

QString strip_quotes(QString text)
{
    const auto is_quote = [](QChar c) { return c == QLatin1Char('\'') || c == QLatin1Char('"'); };
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && is_quote(text.at(start)))
        ++start;
    while (end > start && is_quote(text.at(end - 1)))
        --end;
    return text.mid(start, end - start);
}

// Names tried longest first; equal lengths in alphabetical order, so the result never
// depends on the set's hashing.
QStringList longest_first(const QSet<QString> &names)
{
    QStringList sorted(names.cbegin(), names.cend());
    sorted.sort();
    std::stable_sort(
        sorted.begin(), sorted.end(), [](const QString &a, const QString &b) { return a.size() > b.size(); });
    return sorted;
}

AssistantAction action(const char *name)
{
    return { QString::fromLatin1(name), std::nullopt };
}

AssistantAction action(const char *name, QVariantMap payload)
{
    return { QString::fromLatin1(name), std::move(payload) };
}

AssistantAction media(const char *name)
{
    return action(name, { { QStringLiteral("action_name"), QString::fromLatin1(name) } });
}

// The routine names saved in the context's memory, in their saved order.
QStringList saved_routine_names(const QVariantMap &context)
{
    const nlohmann::ordered_json memory = WellbeingAnalyzer::_assistant_memory(context);
    const auto routines = memory.find("routines");
    if (routines == memory.end())
        return {};
    if (!routines->is_object())
        throw std::invalid_argument("assistant_memory routines is not an object");
    QStringList names;
    for (auto it = routines->begin(); it != routines->end(); ++it)
        names.append(QString::fromStdString(it.key()));
    return names;
}

} // namespace

bool WellbeingAnalyzer::_has_words(const QString &text, const QString &phrase)
{
    return has_phrase(text, phrase);
}

namespace {

// The texts an action keeps are cut from the message as the user typed it; only the matching
// reads the lower-cased copy. Positions are those of the request's body, which starts at
// `offset` in the message. Where lower-casing changed the length, positions no longer line up
// and the lower-cased text is used.
class Cutter {
public:
    Cutter(const QString &lowered, const QString &typed, qsizetype offset)
        : typed_(typed.size() == lowered.size() ? typed : lowered)
        , offset_(offset)
    {
    }

    QString operator()(const QRegularExpressionMatch &match, int group) const
    {
        if (match.capturedStart(group) < 0)
            return {};
        return span(match.capturedStart(group), match.capturedEnd(group));
    }

    QString span(qsizetype start, qsizetype end) const
    {
        return typed_.mid(offset_ + start, end - start).trimmed();
    }

    QString span(const ObjectName &name) const { return span(name.start, name.end); }

private:
    const QString &typed_;
    qsizetype offset_;
};

// The match of `re` that starts exactly at `at`, if any.
QRegularExpressionMatch match_from(const QRegularExpression &re, const QString &text, qsizetype at)
{
    return re.match(text, at, QRegularExpression::NormalMatch, QRegularExpression::AnchorAtOffsetMatchOption);
}

// Whether `body` begins with one of the phrases, as whole words.
bool leads(const QString &body, Phrases phrases)
{
    for (const char16_t *phrase : phrases) {
        const QStringView view(phrase);
        if (body.startsWith(view) && !letter_or_digit_at(body, view.size()))
            return true;
    }
    return false;
}

// Only the words of a refusal: "no", "nope", "no wait, don't", "don't do that".
bool is_refusal(const QString &text)
{
    static const QRegularExpression words = pattern(QStringLiteral(R"([\p{L}']+)"));
    static const QSet<QString> first
        = { QStringLiteral("no"), QStringLiteral("nope"), QStringLiteral("nah"), QStringLiteral("don't"),
              QStringLiteral("dont"), QStringLiteral("do"), QStringLiteral("wait"), QStringLiteral("hold"),
              QStringLiteral("cancel"), QStringLiteral("stop"), QStringLiteral("forget"), QStringLiteral("never"),
              QStringLiteral("nevermind"), QStringLiteral("actually") };
    static const QSet<QString> allowed = { QStringLiteral("no"), QStringLiteral("nope"), QStringLiteral("nah"),
        QStringLiteral("don't"), QStringLiteral("dont"), QStringLiteral("do"), QStringLiteral("not"),
        QStringLiteral("wait"), QStringLiteral("hold"), QStringLiteral("on"), QStringLiteral("stop"),
        QStringLiteral("cancel"), QStringLiteral("it"), QStringLiteral("that"), QStringLiteral("this"),
        QStringLiteral("please"), QStringLiteral("never"), QStringLiteral("mind"), QStringLiteral("nevermind"),
        QStringLiteral("forget"), QStringLiteral("thanks"), QStringLiteral("thank"), QStringLiteral("you"),
        QStringLiteral("actually"), QStringLiteral("sorry"), QStringLiteral("i"), QStringLiteral("changed"),
        QStringLiteral("my"), QStringLiteral("leave"), QStringLiteral("keep"), QStringLiteral("way"),
        QStringLiteral("not"), QStringLiteral("now"), QStringLiteral("anymore"), QStringLiteral("then") };
    QStringList found;
    for (auto it = words.globalMatch(text); it.hasNext();)
        found << it.next().captured(0);
    if (found.isEmpty() || !first.contains(found.front()))
        return false;
    // "do it" and "do that" say yes; only "do not" refuses.
    if (found.front() == QLatin1String("do") && !found.contains(QLatin1String("not")))
        return false;
    return std::all_of(found.cbegin(), found.cend(), [](const QString &word) { return allowed.contains(word); });
}

// Only the words of a yes: "yeah", "yes, do it", "sure, go ahead".
bool is_assent(const QString &text)
{
    static const QRegularExpression words = pattern(QStringLiteral(R"([\p{L}']+)"));
    static const QSet<QString> first = { QStringLiteral("yes"), QStringLiteral("yeah"), QStringLiteral("yep"),
        QStringLiteral("yup"), QStringLiteral("sure"), QStringLiteral("go"), QStringLiteral("absolutely"),
        QStringLiteral("definitely"), QStringLiteral("ok"), QStringLiteral("okay"), QStringLiteral("do"),
        QStringLiteral("confirm"), QStringLiteral("confirmed"), QStringLiteral("proceed"), QStringLiteral("yeap"),
        QStringLiteral("affirmative"), QStringLiteral("of"), QStringLiteral("oh") };
    static const QSet<QString> allowed = { QStringLiteral("yes"), QStringLiteral("yeah"), QStringLiteral("yep"),
        QStringLiteral("yup"), QStringLiteral("sure"), QStringLiteral("go"), QStringLiteral("ahead"),
        QStringLiteral("do"), QStringLiteral("it"), QStringLiteral("that"), QStringLiteral("please"),
        QStringLiteral("absolutely"), QStringLiteral("definitely"), QStringLiteral("ok"), QStringLiteral("okay"),
        QStringLiteral("confirm"), QStringLiteral("confirmed"), QStringLiteral("for"), QStringLiteral("thanks"),
        QStringLiteral("proceed"), QStringLiteral("yeap"), QStringLiteral("affirmative"), QStringLiteral("sir"),
        QStringLiteral("thing"), QStringLiteral("of"), QStringLiteral("course"), QStringLiteral("oh") };
    // A word that is a yes by itself ("Yes.", "Absolutely!"); "ok" or "sure" alone only acknowledges.
    static const QSet<QString> alone = { QStringLiteral("yes"), QStringLiteral("yeah"), QStringLiteral("yep"),
        QStringLiteral("yup"), QStringLiteral("absolutely"), QStringLiteral("definitely"), QStringLiteral("confirm"),
        QStringLiteral("confirmed"), QStringLiteral("proceed"), QStringLiteral("yeap"), QStringLiteral("affirmative") };
    // "of" and "oh" open a yes only as "of course" and "oh yes".
    static const QSet<QString> openers_with_next = { QStringLiteral("of"), QStringLiteral("oh") };
    QStringList found;
    for (auto it = words.globalMatch(text); it.hasNext();)
        found << it.next().captured(0);
    if (found.size() == 1 && !alone.contains(found.front()))
        return false;
    if (found.isEmpty() || !first.contains(found.front()))
        return false;
    if (openers_with_next.contains(found.front())
        && found.at(1) != (found.front() == QLatin1String("of") ? QLatin1String("course") : QLatin1String("yes")))
        return false;
    return std::all_of(found.cbegin(), found.cend(), [](const QString &word) { return allowed.contains(word); });
}

// What the launcher, the running programs and the three folders hold, as far as the analyser
// can ask. Without finders (an analyser built alone) a short name-like text passes as an
// application, and nothing passes as an existing item.
struct Targets {
    const WellbeingAnalyzer::AppFinder &app;
    const WellbeingAnalyzer::AppFinder &running;
    const WellbeingAnalyzer::AppFinder &item;
    const WellbeingAnalyzer::AppFinder &part;

    static bool name_like(const QString &name)
    {
        return word_count(name) <= 3 && WellbeingAnalyzer::_looks_like_app_request(name);
    }
    bool launchable(const QString &name) const
    {
        if (WellbeingAnalyzer::APP_NAMES.contains(name))
            return true;
        if (!app)
            return name_like(name);
        return name_like(name) && app(name);
    }
    bool closable(const QString &name) const
    {
        if (WellbeingAnalyzer::APP_NAMES.contains(name))
            return true;
        if (!app && !running)
            return name_like(name);
        return name_like(name) && ((running && running(name)) || (app && app(name)));
    }
    bool exists(const QString &name) const { return item && !name.isEmpty() && item(name); }
    // An item whose name holds every word of `name`, found by searching the folders.
    bool found_by_part(const QString &name) const { return part && !name.isEmpty() && part(name); }
};

// The object of a file action as the action keeps it: one of the three folders by its own
// name, else the words as typed.
QString file_object_text(const QString &body, const ObjectName &name, const Cutter &cut)
{
    const QString words = body.mid(name.start, name.end - name.start);
    const QString folder = common_folder_named(words);
    return folder.isEmpty() ? cut.span(name) : folder;
}

// A file action's object names an item that exists, or reads as a file or folder.
bool is_file_object(const QString &body, const ObjectName &name, const Targets &targets)
{
    if (name.empty())
        return false;
    const QString words = body.mid(name.start, name.end - name.start);
    return name.kind || reads_as_file_name(words) || !common_folder_named(words).isEmpty() || targets.exists(words);
}

// "from my downloads", "in the desktop folder" after a file's name: the folder it is in.
struct PlacedName {
    ObjectName name;
    QString folder;
};
PlacedName placed_name(const QString &body, qsizetype start, qsizetype end)
{
    static const QRegularExpression place = pattern(QStringLiteral(
        R"(\s+(?:from|in|on|inside)\s+((?:my\s+|the\s+)?(?:desktop|documents|downloads)(?:\s+folder)?)$)"));
    const QString part = body.mid(start, end - start);
    if (const auto match = place.match(part); match.hasMatch()) {
        PlacedName placed { object_name(body, start, start + match.capturedStart(0)),
            common_folder_named(match.captured(1)) };
        placed.name.kind = true;
        return placed;
    }
    return { object_name(body, start, end), QString() };
}

QString placed_text(const QString &body, const PlacedName &placed, const Cutter &cut)
{
    const QString name = file_object_text(body, placed.name, cut);
    return placed.folder.isEmpty() ? name : placed.folder + QLatin1Char('/') + name;
}

// Whether the name ends in the extension of a common kind of file, so "report.pdf" is no address.
bool has_file_extension(const QString &name)
{
    static const QSet<QString> extensions = { QStringLiteral("txt"), QStringLiteral("md"), QStringLiteral("pdf"),
        QStringLiteral("doc"), QStringLiteral("docx"), QStringLiteral("odt"), QStringLiteral("rtf"),
        QStringLiteral("csv"), QStringLiteral("xls"), QStringLiteral("xlsx"), QStringLiteral("ods"),
        QStringLiteral("ppt"), QStringLiteral("pptx"), QStringLiteral("odp"), QStringLiteral("jpg"),
        QStringLiteral("jpeg"), QStringLiteral("png"), QStringLiteral("gif"), QStringLiteral("svg"),
        QStringLiteral("webp"), QStringLiteral("mp3"), QStringLiteral("mp4"), QStringLiteral("wav"),
        QStringLiteral("mkv"), QStringLiteral("zip"), QStringLiteral("tar"), QStringLiteral("gz"),
        QStringLiteral("json"), QStringLiteral("xml"), QStringLiteral("log"), QStringLiteral("py"),
        QStringLiteral("cpp"), QStringLiteral("h"), QStringLiteral("js"), QStringLiteral("sh"),
        QStringLiteral("ini"), QStringLiteral("conf"), QStringLiteral("yaml"), QStringLiteral("yml") };
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot > 0 && !name.contains(QLatin1Char('/')) && extensions.contains(name.mid(dot + 1));
}

// The words of an object with only articles, possessives and a trailing "app" taken off:
// "the file manager" stays "file manager".
ObjectName bare_name(const QString &body, qsizetype start, qsizetype end)
{
    static const QRegularExpression tail
        = pattern(QStringLiteral(R"(\s+(?:app|application|program|process|window|tab|website|site|page)$)"));
    ObjectName name = object_name(body, start, end, false);
    const QString words = body.mid(name.start, name.end - name.start);
    if (const auto match = tail.match(words); match.hasMatch() && match.capturedStart(0) > 0)
        name.end = name.start + match.capturedStart(0);
    return name;
}

// The routine a request asks to run, from `known` in its order, or "": the whole request names one
// or a few routines ("deep work", "gaming then music"), after a verb of running one ("run",
// "start", "time for", "switch to"), with at most "routine", "mode" or "setup" after each name. A
// sentence that only contains a name ("deep work is hard after lunch") asks for none.
QString asked_routine(const QString &body, const QStringList &known)
{
    static const QRegularExpression frame = pattern(QStringLiteral(
        R"(^(?:(?:run|start|begin|launch|activate|do|enter|switch\s+(?:to|into)|go\s+into|turn\s+on|enable|kick\s+off|start\s+up|fire\s+up|load|trigger|set\s+up|(?:it's\s+|its\s+)?time\s+for|ready\s+for)\s+)?)"));
    static const QRegularExpression joiner = pattern(QStringLiteral(R"(\s*(?:,|&|\bthen\b|\band\b|\bplus\b)\s*)"));
    static const QRegularExpression article = pattern(QStringLiteral(R"(^(?:the|my|our)\s+)"));
    static const QRegularExpression kind = pattern(QStringLiteral(R"(\s+(?:routine|mode|setup|preset)$)"));
    const auto lead = frame.match(body);
    QSet<QString> named;
    for (QString piece : body.mid(lead.capturedLength()).split(joiner, Qt::SkipEmptyParts)) {
        piece = piece.trimmed().remove(article);
        QString shorter = piece;
        shorter.remove(kind);
        // "work mode" is itself a name; "gaming mode" names "gaming".
        if (known.contains(piece))
            named.insert(piece);
        else if (known.contains(shorter))
            named.insert(shorter);
        else
            return {};
    }
    for (const QString &name : known) {
        if (named.contains(name))
            return name;
    }
    return {};
}

// The media key a request presses. A request is built from an action word (raise, turn up, skip,
// go to, play, put on ...) and an object, and the object must be what the key acts on: the sound
// ("the volume", "your speakers", "the music", "it"), a track ("the next song", "this one") or
// music ("some tunes"). Nothing else may follow but a degree or filler ("a bit", "again", "for
// me"), so "turn up the heat" and "bump up the meeting to 2pm" press nothing. A bare request
// ("louder", "next", "pause") is its own object.
//
// A message told as a statement presses a key only when it asks for it in the passive ("the volume
// should be increased", "the next song should be played").
std::optional<AssistantAction> media_action(const QString &body, bool statement)
{
    struct Row {
        const char *name;
        QRegularExpression re;
        bool passive = false;
    };
    static const std::vector<Row> rows = [] {
        // The parts.
        const QString det = QStringLiteral(R"((?:(?:the|my|your|our|this|that|these|those|some|a|current)\s+)*)");
        const QString sound_word = QStringLiteral(
            R"((?:speaker\s+volume|volume\s+level|sound\s+level|volume|sound|audio|music|speakers?|tunes?|songs?|track|video|tv|radio|podcast|stereo|vocals|voice(?:\s+box)?|headphones))");
        const QString sound = QStringLiteral("(?:") + det + sound_word + QStringLiteral(R"((?:\s+of\s+(?:)") + det
            + sound_word + QStringLiteral(R"(|this|that|it))?))");
        const QString it = QStringLiteral(R"((?:it|this|that))");
        const QString object = QStringLiteral("(?:") + sound + QLatin1Char('|') + it + QLatin1Char(')');
        const QString degree = QStringLiteral(
            R"((?:(?:(?:a\s+)?(?:bit|little|lot|tad|touch|notch|few\s+notches)(?:\s+more)?|much|even|slightly|way|some|more|all\s+the\s+way)\s+)?)");
        const QString tail = QStringLiteral(
            R"((?:\s*,?\s+(?:(?:by\s+)?(?:a\s+)?(?:bit|little|lot|tad|touch|notch)(?:\s+more)?|some|more|again|please|now|for\s+me|overall|then|a\s+little\s+more|in\s+here|all\s+the\s+way|on\s+(?:the\s+|my\s+)?(?:computer|pc|laptop|speakers?|headphones)))*)");
        const QString up_word = QStringLiteral(R"((?:louder|higher|greater|stronger|up))");
        const QString down_word = QStringLiteral(R"((?:quieter|softer|lower|down|less\s+loud|not\s+so\s+loud))");
        const QString up_verb = QStringLiteral(
            R"((?:raise|increase|boost|amplify|rise|up|pump\s+up|crank\s+up|turn\s+up|bring\s+up|bump\s+up|jack\s+up|push\s+up|ramp\s+up|max(?:imi[sz]e)?(?:\s+out)?))");
        const QString down_verb = QStringLiteral(
            R"((?:lower|decrease|reduce|drop|cut|quieten|soften|lessen|limit|turn\s+down|bring\s+down|dial\s+down|tone\s+down|knock\s+down|minimi[sz]e))");
        const QString particle_verb = QStringLiteral(R"((?:turn|crank|pump|bump|jack|push|bring|dial|tone|knock|ramp|put|set))");
        const QString track = QStringLiteral(
            R"((?:songs?|tracks?|tunes?|numbers?|hits?|one|musical\s+number|record|video|episode|podcast))");
        const QString list = QStringLiteral(
            R"((?:\s+(?:on|in|from|of|using)\s+(?:(?:the|my|this|that)\s+)?(?:particular\s+)?(?:playlist|list|queue|album)(?:\s+instead)?|\s+instead|\s+queued\s+up|\s+in\s+line|\s+and\s+skip(?:\s+(?:it|this))?)?)");
        const QString next_verb = QStringLiteral(
            R"((?:play|put\s+on|go(?:\s+forward|\s+on)?\s+to|move(?:\s+on)?\s+to|move\s+onto|move\s+on\s+to|skip\s+(?:ahead\s+)?to|jump(?:\s+ahead)?\s+to|hop\s+to|switch\s+to|change\s+to|advance\s+to|proceed\s+to|continue\s+(?:on\s+)?to|fast\s+forward\s+to|take\s+me\s+to|give\s+me|hear|listen\s+to|start(?:\s+playing)?|begin(?:ning)?\s+playing|find|cue(?:\s+up)?|queue\s+up|bring\s+on|on\s+to))");
        const QString next = QStringLiteral(R"((?:(?:the\s+|my\s+)?(?:very\s+)?(?:next|following)(?:\s+)") + track
            + QStringLiteral(R"()?|(?:the\s+)?)") + track + QStringLiteral(
                R"(\s+(?:after\s+(?:this|that)(?:\s+one)?|that\s+follows(?:\s+(?:this|that)(?:\s+one)?)?|coming\s+(?:on\s+|up\s+)?next|up\s+next)))")
            + list;
        const QString other = QStringLiteral(R"((?:(?:another|a\s+different|a\s+new|some\s+other)\s+(?:song|track|tune)|something\s+else))");
        const QString leave = QStringLiteral(
            R"((?:skip(?:\s+over|\s+past)?|pass(?:\s+on)?|go\s+past|go\s+passed|forget|ditch|drop|stop|pause|change|switch|end|leave))");
        const QString previous = QStringLiteral(R"((?:the\s+)?(?:previous|prior|last)\s+)") + track;
        const QString music = QStringLiteral(
            R"((?:(?:some|the|my|a\s+few|a|your)\s+)?(?:music|tunes|beats|jams?|songs|a\s+song|a\s+tune|something|anything|playback|media|audio|podcast|audiobook|radio)(?:\s+(?:on|back\s+on|again))?)");
        const QString play_verb = QStringLiteral(
            R"((?:play(?:\s+me)?|have|resume|unpause|continue(?:\s+playing)?|start(?:\s+up)?(?:\s+playing)?|restart|commence(?:\s+playing)?|begin(?:\s+playing)?|put\s+on|turn\s+on|switch\s+on|drop|blast|spin|queue\s+up|fire\s+up|hit\s+play\s+on|listen\s+to|hear|pause|stop|turn\s+off|switch\s+off))");

        std::vector<Row> made;
        const auto add = [&](const char *name, const QString &re, bool passive = false) {
            made.push_back(
                { name, pattern(QStringLiteral("^(?:") + re + QStringLiteral(")") + tail + QStringLiteral("$")), passive });
        };
        // Volume: a verb of raising or lowering with the sound as its object; a particle verb
        // with the sound or "it" before or after its particle; "make it louder"; the bare word.
        add("volume_up", up_verb + QStringLiteral(R"(\s+)") + sound);
        add("volume_down", down_verb + QStringLiteral(R"(\s+)") + sound);
        add("volume_up", particle_verb + QStringLiteral(R"(\s+)") + object + QStringLiteral(R"(\s+)") + degree
                + QStringLiteral("up"));
        add("volume_down", particle_verb + QStringLiteral(R"(\s+)") + object + QStringLiteral(R"(\s+)") + degree
                + QStringLiteral("down"));
        add("volume_up", particle_verb + QStringLiteral(R"(\s+up\s+)") + object);
        add("volume_down", particle_verb + QStringLiteral(R"(\s+down\s+)") + object);
        add("volume_up", QStringLiteral(R"((?:crank|pump)\s+(?:it\s+)?up|(?:raise|increase|boost)\s+it)"));
        add("volume_down", QStringLiteral(R"((?:lower|decrease|reduce)\s+it)"));
        add("volume_up", QStringLiteral(R"((?:make|get|set|keep|have|speak|talk|play|sing)\s+(?:)") + object
                + QStringLiteral(R"(\s+)?(?:to\s+be\s+)?)") + degree + QStringLiteral(R"((?:louder|higher|greater|stronger))"));
        add("volume_down", QStringLiteral(R"((?:make|get|set|keep|have|speak|talk|play|sing)\s+(?:)") + object
                + QStringLiteral(R"(\s+)?(?:to\s+be\s+)?)") + degree + QStringLiteral(R"((?:quieter|softer|lower|less\s+loud))"));
        add("volume_up", object + QStringLiteral(R"(\s+(?:to\s+be\s+)?)") + degree + QStringLiteral(R"((?:louder|higher))"));
        add("volume_down", object + QStringLiteral(R"(\s+(?:to\s+be\s+)?)") + degree + QStringLiteral(R"((?:quieter|softer|lower))"));
        add("volume_up", degree + QStringLiteral(R"((?:louder|more\s+volume|(?:volume|sound)\s+up|not\s+loud\s+enough|(?:way\s+|much\s+)?too\s+quiet))"));
        add("volume_down", degree + QStringLiteral(R"((?:quieter|softer|less\s+loud|not\s+so\s+loud|less\s+volume|(?:volume|sound)\s+down|(?:way\s+|much\s+)?too\s+loud))"));
        add("volume_up", QStringLiteral(R"((?:volume|sound)\s+)") + up_word);
        add("volume_down", QStringLiteral(R"((?:volume|sound)\s+)") + down_word);
        // The sound as a passive request: "the volume should be increased".
        add("volume_up", sound + QStringLiteral(R"(\s+(?:should|needs?\s+to|must|has\s+to|ought\s+to)\s+be\s+)") + degree
                + QStringLiteral(R"((?:increased|raised|boosted|turned\s+up|louder|higher))"),
            true);
        add("volume_down", sound + QStringLiteral(R"(\s+(?:should|needs?\s+to|must|has\s+to|ought\s+to)\s+be\s+)")
                + degree + QStringLiteral(R"((?:decreased|lowered|reduced|turned\s+down|quieter|softer|lower))"),
            true);
        // Mute.
        add("volume_mute", QStringLiteral(R"((?:mute|unmute|silence)(?:\s+(?:)") + object
                + QStringLiteral(R"(|everything|all))?(?:\s+(?:volume|sound))?)"));
        add("volume_mute", QStringLiteral(
                               R"((?:turn|switch|shut)\s+(?:off\s+(?:the\s+)?(?:sound|audio|volume)|(?:the\s+)?(?:sound|audio|volume)\s+off)|(?:sound|audio)\s+off|no\s+sound)"));
        // Tracks: "next", "the next song", going to it, leaving this one for it.
        add("next_track", QStringLiteral(R"((?:)") + next_verb + QStringLiteral(R"(\s+)?)") + next);
        add("next_track", next_verb + QStringLiteral(R"(\s+)") + other);
        add("next_track", QStringLiteral(R"((?:another|a\s+different)\s+(?:song|track|tune))"));
        add("next_track", QStringLiteral(R"(next(?:\s+)") + track + QStringLiteral(R"()?\s+(?:play|please)|next\s+one)"));
        add("next_track", leave + QStringLiteral(R"(\s+(?:(?:the|this|that|my)\s+)?(?:current\s+)?)") + track);
        add("next_track", QStringLiteral(R"(skip(?:\s+(?:it|this|that|ahead|forward))?)"));
        add("next_track", leave + QStringLiteral(R"((?:\s+(?:(?:the|this|that|my)\s+)?(?:current\s+)?(?:)") + track
                + QStringLiteral(R"(|it)|\s+(?:this|that))?(?:\s*,?\s*(?:and|then|&|to)?\s+|\s*,\s*)(?:(?:do|play|go\s+to)\s+|)") + next_verb + QStringLiteral(R"(\s+)?)") + next);
        add("next_track", QStringLiteral(R"((?:go|skip|move|jump|play|fast\s+forward)\s+(?:forward|ahead)\s+(?:a|one)\s+)") + track
                + QStringLiteral(R"(|(?:play|go)\s+(?:a|one)\s+)") + track + QStringLiteral(R"(\s+(?:forward|ahead))"));
        add("next_track", QStringLiteral(R"((?:the\s+)?next\s+)") + track
                + QStringLiteral(R"(\s+(?:should|needs\s+to|must)\s+be\s+(?:played|on))"),
            true);
        add("next_track", QStringLiteral(R"((?:hit|press|click|tap)\s+(?:the\s+)?(?:next|skip)(?:\s+button)?)"));
        add("previous_track", QStringLiteral(R"((?:(?:play|go\s+back\s+to|go\s+to|back\s+to|jump\s+back\s+to|skip\s+back\s+to|replay|put\s+on|hear)\s+)?)")
                + previous);
        add("previous_track", QStringLiteral(
                                  R"((?:skip|jump|go)\s+back(?:\s+(?:a|one))?(?:\s+(?:song|track|tune))?|go\s+back\s+(?:a|one)\s+(?:song|track|tune)|previous)"));
        add("play_pause_media", QStringLiteral(R"((?:hit|press|click|tap)\s+(?:the\s+)?(?:play|pause)(?:\s+button)?)"));
        // Play and pause: music, a song, or nothing named.
        add("play_pause_media", QStringLiteral(R"(play\s+or\s+pause|pause\s+or\s+play|play\s+media|pause\s+media)"));
        add("play_pause_media", play_verb + QStringLiteral(R"(\s+)") + music);
        add("play_pause_media", QStringLiteral(R"((?:play|pause|resume|stop|restart|continue|unpause)\s+(?:the\s+|this\s+|my\s+)?(?:song|track|tune|video|playlist|playback|it)(?:\s+(?:again|back|on))?)"));
        add("play_pause_media", QStringLiteral(R"((?:put|turn|switch)\s+)") + music + QStringLiteral(R"(\s+(?:back\s+)?(?:on|off))"));
        add("play_pause_media", QStringLiteral(
                                    R"(play|pause|resume|unpause|play\s+something|continue\s+playing|keep\s+playing|(?:some\s+)?music(?:\s+on)?|tunes)"));
        return made;
    }();
    for (const Row &row : rows) {
        if ((row.passive || !statement) && row.re.match(body).hasMatch())
            return media(row.name);
    }
    return std::nullopt;
}

// The lengths the focus tab offers, in minutes.
constexpr int kFocusLengths[] = { 25, 45, 60 };
std::optional<AssistantAction> answering_action(const QString &body, const Cutter &cut, const Targets &targets)
{
    if (leads(body,
            { u"what's my status", u"whats my status", u"what is my status", u"what app am i using",
                u"which app am i using", u"what are you doing" }))
        return action("show_status");
    if (leads(body, { u"what are my stats", u"what's my stats", u"how are my stats" }))
        return action("show_stats");
    if (leads(body,
            { u"what apps are running", u"which apps are running", u"what apps are open", u"which apps are open",
                u"what's running", u"what is running", u"what programs are running" }))
        return action("list_running_apps", QVariantMap());
    // "what's on my desktop?", "what files are in downloads?"
    static const QRegularExpression contents_pattern = pattern(QStringLiteral(
        R"(^(?:what(?:'s|s|\s+is|\s+are)?|which)\s+(?:files\s+|things\s+|stuff\s+)?(?:(?:are|is)\s+)?(?:there\s+)?(?:in|on|inside)\s+(.+)$)"));
    if (const auto match = contents_pattern.match(body); match.hasMatch()) {
        const ObjectName name = object_name(body, match.capturedStart(1), match.capturedEnd(1));
        const QString words = body.mid(name.start, name.end - name.start);
        if (!name.empty() && (!common_folder_named(words).isEmpty() || (name.kind && !reads_as_file_name(words))))
            return action("list_directory", { { QStringLiteral("path"), file_object_text(body, name, cut) } });
        if (!name.empty() && (reads_as_file_name(words) || targets.exists(words)))
            return action("read_text_file", { { QStringLiteral("path"), file_object_text(body, name, cut) } });
    }
    // "where is my budget file?": found and named, not opened.
    static const QRegularExpression where_pattern = pattern(QStringLiteral(
        R"(^(?:where(?:'s|s|\s+is|\s+are)|where\s+did\s+i\s+(?:put|save|leave))\s+(.+)$)"));
    if (const auto match = where_pattern.match(body); match.hasMatch()) {
        const PlacedName placed = placed_name(body, match.capturedStart(1), match.capturedEnd(1));
        const QString words = body.mid(placed.name.start, placed.name.end - placed.name.start);
        if ((is_file_object(body, placed.name, targets) || targets.found_by_part(words)) && common_folder_named(words).isEmpty())
            return action("search_path",
                { { QStringLiteral("query"), cut.span(placed.name) }, { QStringLiteral("open_first"), false } });
    }
    return std::nullopt;
}

// A reminder, a timer or an alarm. A reminder is asked for with something to be reminded of or a
// time ("remind me to stretch", "remind me in 10 minutes"); "remind me what …", "remind me why …"
// and "remind me of …" without a time ask a question. A timer or an alarm is named as the thing
// to set, in any words ("i need a 10 minute timer", "set a 5 am alarm", "start counting down from
// two minutes"), or asked for by its effect with a time ("alert me in 20 minutes", "wake me up at
// 6"); "tell me when …" and "wake me up when …" are timers only when a length or a time follows.
// `told` is a message put as a statement: only "I need to set a timer" and the like ask for one.
std::optional<AssistantAction> reminder_action(const QString &body, const Cutter &cut, const Clock &clock, bool told = false)
{
    static const QRegularExpression need_frame = pattern(QStringLiteral(
        R"(^(?:i\s+(?:really\s+|just\s+|will\s+|do\s+)?(?:need|have|got|want|wish)\s+to|i\s+gotta|i\s+must|i'll\s+need\s+you\s+to|i\s+will\s+need\s+you\s+to|you\s+(?:need|have|must)\s+to|you\s+must)\s+(?:(?:have|get|set|make)\s+(?=(?:a|an|the|my|one)\s)|(?=set|start|create|make|get|have|be\s))?)"));
    qsizetype start = 0;
    if (told) {
        const auto frame = need_frame.match(body);
        if (!frame.hasMatch())
            return std::nullopt;
        start = frame.capturedEnd(0);
    }
    // The head of a reminder, and where the reminder's text may start.
    static const QRegularExpression reminder_head = pattern(QStringLiteral(
        R"((?:(?:(?:in|after|at|by|on|tomorrow|tonight|this)\s+[^,]+?\s*,?\s+)?remind\s+me|be\s+reminded|(?:(?:set(?:\s+up)?|create|add|make(?:\s+up)?|give(?:\s+me)?|put\s+in|schedule|get|open(?:\s+up)?|need|want|have)\s+)?(?:me\s+)?(?:(?:a|an|the|my|one)\s+)?(?:new\s+)?reminder)(?![\p{L}\p{N}]))"));
    // A timer or an alarm named as the thing to set.
    static const QRegularExpression timer_head = pattern(QStringLiteral(
        R"((?:(?:set(?:\s+up)?|start|create|make(?:\s+up)?|put\s+(?:on|in)|give(?:\s+me)?|get|run|add|schedule|initiate|have|need|want|program|sound|play|ring)\s+)?(?:me\s+)?(?:(?:a|an|the|my|one|another|two|three|some)\s+)?(?:(?:new|brand\s+new|quick|short)\s+)?(?:(?:\S+[\s-]+){1,2}?(?:minutes?|mins?|min|hours?|hrs?|hr|seconds?|secs?|sec|a\.?m\.?|p\.?m\.?|o'clock)[\s-]+)?(timer|countdown|count\s*down|alarm)s?(?:\s+clock)?(?![\p{L}\p{N}]))"));
    // What may follow a timer's name: its length or time, what it is for, or nothing.
    static const QRegularExpression timer_rest = pattern(QStringLiteral(
        R"(^(?:$|[,:]|\s+(?:for|of|to|at|in|on|that|set|going|started|starting|please|from|tomorrow|today|tonight|this|now|and|after|with|by|which|so|one|wake|ring|go\s+off|sound|\d)))"));
    // A timer or an alarm asked for by what it does.
    static const QRegularExpression effect_head = pattern(QStringLiteral(
        R"((?:(?:wake|alert|notify|ping|buzz|nudge|warn|call|time)\s+me(?:\s+up)?|be\s+(?:woken|awoken|awakened|notified|alerted)(?:\s+up)?|get\s+(?:me\s+)?up|wake\s+up|(?:start\s+)?count(?:ing)?\s*down(?:\s+from)?|(?:tell|let)\s+me(?:\s+know)?(?:\s+when)?)(?![\p{L}\p{N}]))"));
    static const QRegularExpression question_word = pattern(QStringLiteral(
        R"(^\s*(?:what|what's|why|who|whom|whose|how|where|which|whether|if|when|of|about|the|a|an|my|your|his|her|their|our)(?![\p{L}\p{N}']))"));
    static const QRegularExpression length_first = pattern(QStringLiteral(
        R"(^(?:in|after)\s+[^,]+?\s*,?\s+(?:the\s+|my\s+|a\s+)?(?:timer|alarm)\s+(?:should|must|needs\s+to|has\s+to|will|to|can)\s+(?:go\s+off|ring|sound|beep|buzz))"));

    const QString rest_of = body.mid(start);
    const auto head = match_from(reminder_head, body, start);
    const auto named = head.hasMatch() ? QRegularExpressionMatch() : match_from(timer_head, body, start);
    const auto effect = head.hasMatch() || named.hasMatch() ? QRegularExpressionMatch() : match_from(effect_head, body, start);
    const bool timer = named.hasMatch() || effect.hasMatch() || length_first.match(rest_of).hasMatch();
    if (!head.hasMatch() && !timer)
        return std::nullopt;
    // A break timer is a break.
    if (has_phrase(body, u"break timer"))
        return std::nullopt;
    const bool alarm = (named.hasMatch() && named.captured(1) == QLatin1String("alarm"))
        || (effect.hasMatch() && (effect.captured(0).contains(QLatin1String("wake")) || effect.captured(0).contains(QLatin1String("up"))));
    const std::optional<SpokenLength> length = find_length(body);
    const std::optional<SpokenTime> found_time = length ? std::nullopt : find_clock_time(body, alarm);
    const bool has_time = found_time.has_value();
    if (head.hasMatch() && head.captured(0).endsWith(QLatin1String("remind me"))) {
        // "remind me what the capital is", "remind me of my childhood": a question, or a remark.
        const QString after = body.mid(head.capturedEnd(0));
        if (question_word.match(after).hasMatch() && !length && !has_time)
            return std::nullopt;
    }
    if (named.hasMatch()) {
        const QString after = body.mid(named.capturedEnd(0));
        if (!timer_rest.match(after).hasMatch())
            return std::nullopt;
    }
    // "reminder apps are useless" talks about reminders.
    static const QRegularExpression about_reminders = pattern(QStringLiteral(
        R"(^\s*(?:is|are|was|were|isn't|wasn't|apps?|didn't|doesn't|don't|keeps?|went|goes|sounds?|tones?|lists?|features?|settings?|notifications?|'s|will|won't|never)(?![\p{L}\p{N}']))"));
    if (head.hasMatch() && about_reminders.match(body.mid(head.capturedEnd(0))).hasMatch())
        return std::nullopt;
    // "tell me how busy it will be at 7pm" asks a question: "tell me" and "let me know" set a
    // timer only when a length or a time follows them ("tell me in 10 minutes", "let me know
    // when two minutes are up").
    if (effect.hasMatch() && (effect.captured(0).startsWith(QLatin1String("tell")) || effect.captured(0).startsWith(QLatin1String("let")))) {
        static const QRegularExpression passed = pattern(QStringLiteral(
            R"(^\s+(?:is|are|has|have)\s+(?:up|passed|over|gone(?:\s+by)?|elapsed|done|finished))"));
        const qsizetype at = effect.capturedEnd(0);
        const bool when = effect.captured(0).endsWith(QLatin1String("when"));
        const bool length_next = length && length->start <= at + 1 && (!when || passed.match(body.mid(length->end)).hasMatch());
        const bool time_next = has_time && found_time->start <= at + 1 && !when;
        if (!length_next && !time_next)
            return std::nullopt;
    }
    if (effect.hasMatch() && !length && !has_time) {
        // Only "wake me up" alone asks for an alarm without saying when.
        const QString said = effect.captured(0);
        if (!(said.startsWith(QLatin1String("wake me")) || said.startsWith(QLatin1String("count")))
            || effect.capturedEnd(0) != body.size())
            return std::nullopt;
    }
    const SpokenTime when = found_time.value_or(SpokenTime {});
    QString text;
    if (head.hasMatch()) {
        // The text is what is left once the head and the time are taken out.
        qsizetype from = head.capturedEnd(0);
        qsizetype to = body.size();
        QString before;
        QString after;
        const qsizetype cut_start = length ? length->start : has_time ? when.start : -1;
        const qsizetype cut_end = length ? length->end : has_time ? when.end : -1;
        if (cut_start >= from) {
            before = cut.span(from, cut_start);
            after = cut.span(cut_end, to);
        } else {
            before = cut.span(from, to);
        }
        static const QRegularExpression joiner = pattern(
            QStringLiteral(R"(^(?:[:,\-]\s*)*(?:(?:to|that|about|of|for)(?![\p{L}\p{N}])\s*)?(?:[:,\-]\s*)*)"));
        static const QRegularExpression end_marks = pattern(QStringLiteral(R"([\s:,.\-]+$)"));
        const auto clean = [&](QString piece) {
            piece.remove(end_marks);
            const auto lead = joiner.match(piece);
            return piece.mid(lead.capturedLength()).trimmed();
        };
        before = clean(before);
        after = clean(after);
        if (has_time && when.tomorrow) {
            static const QRegularExpression tomorrow = pattern(QStringLiteral(R"((?<![\p{L}\p{N}])tomorrow(?![\p{L}\p{N}]))"),
                QRegularExpression::CaseInsensitiveOption);
            before = clean(before.remove(tomorrow).simplified());
            after = clean(after.remove(tomorrow).simplified());
        }
        text = before.isEmpty() ? after : after.isEmpty() ? before : before + QLatin1Char(' ') + after;
        text = strip_quotes(text).trimmed();
    }
    if (text.isEmpty())
        text = QStringLiteral("Time's up");

    QVariantMap payload { { QStringLiteral("text"), text } };
    if (length) {
        payload.insert(QStringLiteral("minutes"), std::max(length->minutes, 0));
        return action("set_reminder", payload);
    }
    if (has_time) {
        const std::tm now = clock.local_now();
        int minutes = (when.hour * 60 + when.minute) - (now.tm_hour * 60 + now.tm_min);
        // An alarm rings the next time the clock shows its time.
        if (when.tomorrow || (alarm && minutes <= 0))
            minutes += 24 * 60;
        static const QRegularExpression lead = pattern(QStringLiteral(R"(^(?:at|for)\s+)"), QRegularExpression::CaseInsensitiveOption);
        const QString said = cut.span(when.start, when.end).remove(lead);
        payload.insert(QStringLiteral("at"), said);
        if (minutes > 0)
            payload.insert(QStringLiteral("minutes"), minutes);
        return action("set_reminder", payload);
    }
    // No time given: the reply asks for one.
    payload.insert(QStringLiteral("at"), QString());
    return action("set_reminder", payload);
}

std::optional<AssistantAction> file_action(
    const QString &body, const QString &whole, const Cutter &cut, const Targets &targets)
{
    // Reading: a file by its extension or one that exists.
    static const QRegularExpression read_pattern = pattern(QStringLiteral(
        R"(^(?:read(?:\s+me)?|open\s+and\s+read|show\s+me\s+(?:the\s+)?(?:start|beginning|top|first\s+lines?|contents?)\s+of|show\s+me\s+what(?:'s|\s+is)\s+in|show\s+me)\s+(.+?)$)"));
    if (const auto match = read_pattern.match(body); match.hasMatch()) {
        const PlacedName placed = placed_name(body, match.capturedStart(1), match.capturedEnd(1));
        const QString words = body.mid(placed.name.start, placed.name.end - placed.name.start);
        const bool shows = body.startsWith(QLatin1String("show me")) && !body.startsWith(QLatin1String("show me the start"))
            && !body.startsWith(QLatin1String("show me the beginning"));
        if (!placed.name.empty() && common_folder_named(words).isEmpty()
            && (reads_as_file_name(words) || (!shows && targets.exists(words))))
            return action("read_text_file", { { QStringLiteral("path"), placed_text(body, placed, cut) } });
    }
    static const QRegularExpression rename_pattern
        = pattern(QStringLiteral(R"(^rename\s+(.+?)\s+(?:to|as)\s+(.+)$)"));
    if (const auto match = rename_pattern.match(body); match.hasMatch()) {
        const PlacedName placed = placed_name(body, match.capturedStart(1), match.capturedEnd(1));
        const ObjectName new_name = object_name(body, match.capturedStart(2), match.capturedEnd(2));
        if (is_file_object(body, placed.name, targets) && !new_name.empty())
            return action("rename_path",
                { { QStringLiteral("source"), placed_text(body, placed, cut) },
                    { QStringLiteral("new_name"), strip_quotes(cut.span(new_name)) } });
    }
    // A new name made of marks alone ("rename notes.txt to .") is the name asked for, not end
    // punctuation: the rename is tried and refused with its reason.
    static const QRegularExpression marks_name_pattern
        = pattern(QStringLiteral(R"(^rename\s+(.+?)\s+(?:to|as)\s+['"]?([.\-_~]+)['"]?$)"));
    if (const auto match = marks_name_pattern.match(whole); match.hasMatch()) {
        const PlacedName placed = placed_name(whole, match.capturedStart(1), match.capturedEnd(1));
        if (is_file_object(whole, placed.name, targets))
            return action("rename_path",
                { { QStringLiteral("source"), placed_text(whole, placed, cut) },
                    { QStringLiteral("new_name"), cut(match, 2) } });
    }
    static const QRegularExpression move_pattern
        = pattern(QStringLiteral(R"(^(?:move|put|transfer)\s+(.+?)\s+(?:to|into|in)\s+(.+)$)"));
    if (const auto match = move_pattern.match(body); match.hasMatch()) {
        const PlacedName placed = placed_name(body, match.capturedStart(1), match.capturedEnd(1));
        const ObjectName destination = object_name(body, match.capturedStart(2), match.capturedEnd(2));
        if (is_file_object(body, placed.name, targets) && !destination.empty()) {
            const QString place = body.mid(destination.start, destination.end - destination.start);
            const QString folder = common_folder_named(place);
            return action("move_path",
                { { QStringLiteral("source"), placed_text(body, placed, cut) },
                    { QStringLiteral("destination"), folder.isEmpty() ? cut.span(destination) : folder } });
        }
    }
    static const QRegularExpression delete_pattern = pattern(
        QStringLiteral(R"(^(?:delete|remove|trash|erase|bin|throw\s+away|get\s+rid\s+of)\s+(.+)$)"));
    if (const auto match = delete_pattern.match(body);
        match.hasMatch() && !occurs(body, { u"history", u"screen time", u"data" })) {
        const PlacedName placed = placed_name(body, match.capturedStart(1), match.capturedEnd(1));
        const QString words = body.mid(placed.name.start, placed.name.end - placed.name.start);
        if (is_file_object(body, placed.name, targets) && common_folder_named(words).isEmpty())
            return action("delete_path", { { QStringLiteral("path"), placed_text(body, placed, cut) } });
    }
    return std::nullopt;
}

std::optional<AssistantAction> opening_action(
    const QString &body, const QString &normalized, const Cutter &cut, const Targets &targets)
{
    static const QRegularExpression open_path_pattern = pattern(QStringLiteral(
        R"(^open\s+(?:the\s+)?(?:folder|directory|file|document)\s+['"]?(.+?)['"]?$)"));
    if (const auto match = open_path_pattern.match(body); match.hasMatch()) {
        const QString target = match.captured(1).trimmed();
        // "the file manager" and "file explorer" name programs.
        const bool program = leads(body,
            { u"open the file manager", u"open file manager", u"open the file explorer", u"open file explorer",
                u"open the file browser", u"open file browser" });
        if (!target.isEmpty() && !program && !WellbeingAnalyzer::APP_NAMES.contains(target)
            && !WellbeingAnalyzer::WEBSITE_ALIASES.contains(target))
            return action("open_path", { { QStringLiteral("path"), cut(match, 1) } });
    }
    static const QRegularExpression content_search_pattern = pattern(QStringLiteral(
        R"(^(?:find|search\s+for|look\s+for)\s+text\s+['"]?(.+?)['"]?\s+(?:in|inside)\s+(?:my\s+)?files)"));
    if (const auto match = content_search_pattern.match(body); match.hasMatch()) {
        return action("search_path",
            { { QStringLiteral("query"), cut(match, 1) }, { QStringLiteral("search_mode"), QStringLiteral("content") },
                { QStringLiteral("open_first"), true } });
    }
    // "search my documents for taxes": the request says it is about files.
    static const QRegularExpression search_in_pattern = pattern(QStringLiteral(
        R"(^(?:search|look\s+through|go\s+through|check)\s+(?:my|the)\s+(?:files|documents|downloads|desktop|computer|folders)\s+for\s+(.+)$)"));
    if (const auto match = search_in_pattern.match(body); match.hasMatch()) {
        const ObjectName name = object_name(body, match.capturedStart(1), match.capturedEnd(1));
        if (!name.empty())
            return action("search_path",
                { { QStringLiteral("query"), cut.span(name) }, { QStringLiteral("open_first"), true } });
    }
    static const QRegularExpression find_pattern = pattern(
        QStringLiteral(R"(^(?:find|search\s+for|search|look\s+for|locate|look\s+up)\s+(?:me\s+)?(.+)$)"));
    if (const auto match = find_pattern.match(body); match.hasMatch()) {
        static const QRegularExpression on_computer = pattern(QStringLiteral(
            R"(\s+(?:on\s+(?:my|this)\s+(?:computer|pc|laptop|machine)|in\s+my\s+files)$)"));
        qsizetype end = match.capturedEnd(1);
        bool says_files = false;
        if (const auto where = on_computer.match(body); where.hasMatch() && where.capturedStart(0) > match.capturedStart(1)) {
            end = where.capturedStart(0);
            says_files = true;
        }
        const PlacedName placed = placed_name(body, match.capturedStart(1), end);
        const QString words = body.mid(placed.name.start, placed.name.end - placed.name.start);
        if (!placed.name.empty() && common_folder_named(words).isEmpty()
            && (says_files || is_file_object(body, placed.name, targets)))
            return action("search_path",
                { { QStringLiteral("query"), cut.span(placed.name) }, { QStringLiteral("open_first"), true } });
        // A file named by part of its name is found and named, not opened.
        if (!placed.name.empty() && common_folder_named(words).isEmpty() && targets.found_by_part(words))
            return action("search_path",
                { { QStringLiteral("query"), cut.span(placed.name) }, { QStringLiteral("open_first"), false } });
        return std::nullopt;
    }

    // Opening, launching, visiting: an application, a site, one of the folders or a file.
    static const QRegularExpression open_pattern = pattern(QStringLiteral(
        R"(^(open(?:\s+up)?|launch|start|run|go\s+to|visit|bring\s+up|pull\s+up|fire\s+up|show(?:\s+me)?|take\s+me\s+to)\s+(.+)$)"));
    const auto match = open_pattern.match(body);
    if (!match.hasMatch()) {
        // A message that is only an application's name.
        if (WellbeingAnalyzer::APP_NAMES.contains(normalized))
            return action("launch_app", { { QStringLiteral("app_name"), normalized } });
        if (WellbeingAnalyzer::_looks_like_app_request(normalized) && (!targets.app || targets.app(normalized)))
            return action("launch_app", { { QStringLiteral("app_name"), normalized } });
        return std::nullopt;
    }
    const QString verb = match.captured(1);
    const bool shows = verb.startsWith(QLatin1String("show"));
    const bool launches = is_one_of(verb, { u"launch", u"start", u"run", u"fire up" });
    const bool visits = is_one_of(verb, { u"go to", u"visit", u"take me to" });
    const ObjectName name = bare_name(body, match.capturedStart(2), match.capturedEnd(2));
    const QString words = body.mid(name.start, name.end - name.start);
    const ObjectName file = object_name(body, match.capturedStart(2), match.capturedEnd(2));
    const QString file_words = body.mid(file.start, file.end - file.start);
    if (name.empty())
        return std::nullopt;

    // Names of the program's own openers.
    if (!visits) {
        if (is_one_of(words, { u"calculator", u"calc" }))
            return action("open_calculator");
        if (is_one_of(words, { u"notepad", u"text editor", u"notes" }))
            return action("open_notepad");
        if (is_one_of(words, { u"file explorer", u"explorer", u"file manager", u"files", u"file browser" }))
            return action("open_explorer");
        if (is_one_of(words, { u"task manager", u"system monitor" }))
            return action("open_task_manager");
        const QString folder = common_folder_named(words);
        if (folder == QLatin1String("downloads"))
            return action("open_downloads");
        if (folder == QLatin1String("documents"))
            return action("open_documents");
        if (folder == QLatin1String("desktop"))
            return action("open_path", { { QStringLiteral("path"), folder } });
    }
    // A site by its word, also inside an address ("reddit.com").
    static const QStringList aliases = longest_first(WellbeingAnalyzer::WEBSITE_ALIASES);
    // "launch spotify" starts the installed program before any website.
    const bool launches_installed = launches && targets.app && targets.app(words);
    if (!shows && !launches_installed) {
        for (const QString &alias : aliases) {
            if (words == alias
                || (words.startsWith(alias) && words.mid(alias.size()).startsWith(QLatin1Char('.'))
                    && !launches))
                return action("open_website_alias", { { QStringLiteral("alias"), alias } });
        }
    }
    static const QRegularExpression address_pattern = pattern(QRegularExpression::anchoredPattern(
        QStringLiteral(R"((?:https?://\S+|(?:www\.)?[a-z0-9-]+(?:\.[a-z0-9-]+)*\.[a-z]{2,}(?:/\S*)?))")));
    if (!shows && !launches && address_pattern.match(words).hasMatch() && !has_file_extension(words))
        return action("open_website", { { QStringLiteral("url"), cut.span(name) } });
    if (visits)
        return std::nullopt;
    if (WellbeingAnalyzer::APP_NAMES.contains(words))
        return action("launch_app", { { QStringLiteral("app_name"), words } });
    // A file or folder: named as one, or one that exists.
    if (!launches && !file.empty()) {
        if (file.kind || (targets.exists(file_words) && !reads_as_file_name(file_words)))
            return action("open_path", { { QStringLiteral("path"), cut.span(file) } });
        if (reads_as_file_name(file_words))
            return action("search_path",
                { { QStringLiteral("query"), cut.span(file) }, { QStringLiteral("open_first"), true } });
        if (!targets.launchable(words) && targets.found_by_part(file_words))
            return action("open_path", { { QStringLiteral("path"), cut.span(file) } });
    }
    if (!shows && targets.launchable(words))
        return action("launch_app", { { QStringLiteral("app_name"), cut.span(name) } });
    return std::nullopt;
}

} // namespace

void WellbeingAnalyzer::set_app_finder(AppFinder finder)
{
    app_finder_ = std::move(finder);
}

void WellbeingAnalyzer::set_running_app_finder(AppFinder finder)
{
    running_finder_ = std::move(finder);
}

void WellbeingAnalyzer::set_item_finder(AppFinder finder)
{
    item_finder_ = std::move(finder);
}

void WellbeingAnalyzer::set_item_part_finder(AppFinder finder)
{
    item_part_finder_ = std::move(finder);
}

std::optional<AssistantAction> WellbeingAnalyzer::_detect_action(
    const QString &lowered_query, const QVariantMap &context, const QString &typed_query) const
{
    const QString normalized = lowered_query.trimmed();

    if (is_one_of(normalized, { u"greeting", u"startup", u"welcome" }))
        return std::nullopt;
    if (CONFIRMATIONS.contains(normalized))
        return action("confirm_pending_action");
    if (CANCELLATIONS.contains(normalized))
        return action("cancel_pending_action");
    // Other plain answers to the question that waits for a yes: "no", "nope", "no wait, don't",
    // "yeah, go ahead".
    const bool asked = context.value(QStringLiteral("last_assistant_message"))
                           .toString()
                           .contains(QLatin1String("Say yes to confirm"), Qt::CaseInsensitive);
    if (asked && is_refusal(normalized))
        return action("cancel_pending_action");
    if (asked && is_assent(normalized))
        return action("confirm_pending_action");

    // Only a request addressed to the assistant is carried out. A question is answered (the
    // actions that answer it only show something); a statement is talked about.
    const RequestForm form = read_request(lowered_query);
    const QString &body = form.body;
    const Cutter cut(lowered_query, typed_query.isEmpty() ? lowered_query : typed_query, form.offset);
    const Targets targets { app_finder_, running_finder_, item_finder_, item_part_finder_ };
    if (body.isEmpty())
        return std::nullopt;
    if (form.statement) {
        // A statement asks only in the few ways people put a request as one: "I need to set a
        // timer", "the volume should be lower", "i'm cooking an egg, timer for 3 mins".
        if (auto reminder = reminder_action(body, cut, clock(), true))
            return reminder;
        static const QRegularExpression last_clause = pattern(QStringLiteral(R"([,;]\s+(?=\S)(?!.*[,;]\s))"));
        if (const auto clause = last_clause.match(body); clause.hasMatch()) {
            const qsizetype at = clause.capturedEnd(0);
            const Cutter clause_cut(lowered_query, typed_query.isEmpty() ? lowered_query : typed_query, form.offset + at);
            const QString rest = body.mid(at);
            const RequestForm clause_form = read_request(rest);
            if (!clause_form.statement && !clause_form.question) {
                if (find_length(rest))
                    if (auto reminder = reminder_action(rest, clause_cut, clock()))
                        return reminder;
                // "i don't want this song, move to the next"
                if (auto key = media_action(rest, false))
                    return key;
            }
        }
        return media_action(body, true);
    }
    if (form.question)
        return answering_action(body, cut, targets);

    const auto preference = [](const char *name, const char *value) {
        return action("save_preference",
            { { QStringLiteral("preference"), QString::fromLatin1(name) },
                { QStringLiteral("value"), QString::fromLatin1(value) } });
    };
    if (leads(body, { u"be brief", u"be concise", u"short answers", u"keep it short", u"shorter answers" }))
        return preference("detail_level", "brief");
    if (leads(body, { u"be detailed", u"more detail", u"more detailed", u"more details" }))
        return preference("detail_level", "detailed");
    if (leads(body, { u"be warm", u"be warmer", u"be friendly", u"be friendlier" }))
        return preference("tone", "warm");
    if (leads(body, { u"be direct", u"be more direct" }))
        return preference("tone", "direct");

    // Listing a folder comes before opening one: "list my documents folder" lists it.
    static const QRegularExpression list_pattern = pattern(QStringLiteral(
        R"(^(?:list|show(?:\s+me)?|display|give\s+me)\s+(?:all\s+)?(?:of\s+)?(?:the\s+|my\s+)?(?:files|contents|items|things|stuff|everything)\s+(?:that(?:'s|\s+is|\s+are)\s+|are\s+)?(?:in|inside|of|on|from)\s+(.+)$)"));
    if (const auto match = list_pattern.match(body); match.hasMatch()) {
        const ObjectName name = object_name(body, match.capturedStart(1), match.capturedEnd(1));
        // "everything on my shopping list" names no folder.
        if (is_file_object(body, name, targets))
            return action("list_directory", { { QStringLiteral("path"), file_object_text(body, name, cut) } });
    }
    static const QRegularExpression list_named_pattern = pattern(QStringLiteral(R"(^list\s+(?:out\s+)?(.+)$)"));
    if (const auto match = list_named_pattern.match(body); match.hasMatch()) {
        const ObjectName name = object_name(body, match.capturedStart(1), match.capturedEnd(1));
        if (is_file_object(body, name, targets))
            return action("list_directory", { { QStringLiteral("path"), file_object_text(body, name, cut) } });
    }

    // The program's own tabs.
    static const QRegularExpression tab_pattern = pattern(QStringLiteral(
        R"(^(?:open|show(?:\s+me)?|go\s+to|take\s+me\s+to|switch\s+to|bring\s+up|pull\s+up|display)\s+(?:the\s+|my\s+)?(dashboard|analytics|focus|settings)(?![\p{L}\p{N}]))"));
    if (const auto match = tab_pattern.match(body); match.hasMatch()) {
        const QString tab = match.captured(1);
        if (tab == QLatin1String("dashboard"))
            return action("show_dashboard");
        if (tab == QLatin1String("analytics"))
            return action("show_analytics");
        if (tab == QLatin1String("focus") && !leads(body.mid(match.capturedEnd(1)).trimmed(), { u"session" }))
            return action("show_focus");
        if (tab == QLatin1String("settings"))
            return action("show_settings");
    }
    // "Go home" is where the user is going ("let's go home"), not the program's home screen.
    if (leads(body, { u"home screen" }))
        return action("show_dashboard");
    if (leads(body,
            { u"pause monitoring", u"stop monitoring", u"pause tracking", u"stop tracking", u"turn off tracking",
                u"turn off monitoring" }))
        return action("pause_monitoring");
    if (leads(body,
            { u"resume monitoring", u"resume tracking", u"start monitoring again", u"start tracking again",
                u"turn on tracking", u"turn on monitoring", u"turn tracking back on" }))
        return action("resume_monitoring");
    if (leads(body,
            { u"show stats", u"quick stats", u"my stats", u"status update", u"show my stats", u"show me my stats",
                u"give me my stats" }))
        return action("show_stats");
    if (leads(body, { u"current status", u"show status", u"show my status", u"show me my status" }))
        return action("show_status");
    if (leads(body, { u"calc", u"notes app" }))
        return action(leads(body, { u"calc" }) ? "open_calculator" : "open_notepad");

    // "take a note that ..." writes the note; the phrase alone opens the text editor.
    static const QRegularExpression note_pattern = pattern(QStringLiteral(
        R"(^(?:note this down|write this down|create a note|take a note|make a note|add a note|write a note|jot down|note down|note to self)(?![\p{L}\p{N}])\s*([:,-]?)\s*(.*)$)"));
    if (const auto match = note_pattern.match(body); match.hasMatch()) {
        QString note_text = strip_quotes(cut(match, 2)).trimmed();
        if (match.captured(1).isEmpty() && note_text.startsWith(QLatin1String("that "), Qt::CaseInsensitive))
            note_text = note_text.mid(5).trimmed();
        if (!note_text.isEmpty())
            return action("create_note", { { QStringLiteral("content"), note_text } });
        if (leads(body, { u"take a note", u"make a note", u"write a note" }))
            return action("open_notepad");
        return std::nullopt;
    }

    // Stopping a focus session: the focus tab does it; it is never started for that.
    static const QRegularExpression focus_stop_pattern = pattern(QStringLiteral(
        R"(^(?:stop|end|pause|cancel|finish|quit|exit|abort|halt|turn\s+off|switch\s+off|leave|kill)\s+(?:(?:the|my|this|current|our)\s+)*(?:focus|focusing|deep\s+work)(?:\s+(?:session|block|sprint|timer|mode|period))?(?![\p{L}\p{N}]))"));
    if (focus_stop_pattern.match(body).hasMatch())
        return action("show_focus", { { QStringLiteral("request"), QStringLiteral("stop") } });

    if (auto reminder = reminder_action(body, cut, clock()))
        return reminder;
    if (auto key = media_action(body, false))
        return key;

    if (leads(body,
            { u"what apps are running", u"list running apps", u"show running apps", u"running apps",
                u"list open apps", u"show open apps", u"list apps", u"show me the running apps" }))
        return action("list_running_apps", QVariantMap());
    static const QRegularExpression current_app_pattern = pattern(QStringLiteral(
        R"(^(?:force\s+)?(?:close|quit|exit)\s+(?:the\s+)?(?:current|this)(?:\s+(?:app|application|program|window))(?![\p{L}\p{N}]))"));
    if (current_app_pattern.match(body).hasMatch())
        return action("close_current_app", QVariantMap());

    // Closing names an application that runs or that the launcher knows.
    static const QRegularExpression close_pattern = pattern(QStringLiteral(
        R"(^(force\s+close|force\s+quit|kill|terminate|end\s+task(?:\s+(?:for|on))?|close|quit|exit|shut\s+down)\s+(.+)$)"));
    if (const auto match = close_pattern.match(body); match.hasMatch()) {
        const ObjectName name = bare_name(body, match.capturedStart(2), match.capturedEnd(2));
        const QString words = body.mid(name.start, name.end - name.start);
        const bool force = !is_one_of(match.captured(1), { u"close", u"quit", u"exit", u"shut down" });
        // Killing or terminating is done to a program that runs: "kill time" names none.
        const bool runs = !force || !targets.running || targets.running(words) || WellbeingAnalyzer::APP_NAMES.contains(words);
        if (!name.empty() && (!name.kind || WellbeingAnalyzer::APP_NAMES.contains(words)) && !words.contains(QLatin1String("norvellix"))
            && !words.contains(QLatin1String("window title")) && words != QLatin1String("current")
            && words != QLatin1String("this") && runs && targets.closable(words))
            return action(force ? "force_close_app" : "close_app",
                { { QStringLiteral("app_name"), WellbeingAnalyzer::APP_NAMES.contains(words) ? words : cut.span(name) } });
        // A close request never opens or starts anything.
        return std::nullopt;
    }

    // A break: its object is a length, or nothing.
    static const QRegularExpression break_pattern = pattern(QStringLiteral(
        R"(^(?:(?:take|start|begin|have|set|give\s+me)\s+)?(?:a|an|my|me\s+a)?\s*(?:short\s+|quick\s+|little\s+)?(?:\S+[\s-]+(?:minutes?|mins?|hours?)[\s-]+)?break(?:\s+timer)?(?:\s+(?:for|of)\s+(?:a\s+(?:while|bit|moment|few\s+minutes)|\S+(?:\s+\S+)?\s+(?:minutes?|mins?|hours?)|an\s+hour|half\s+an\s+hour))?$)"));
    if (break_pattern.match(body).hasMatch() || leads(body, { u"break for", u"start a break timer", u"set a break timer" })) {
        const auto length = find_length(body);
        const int duration = length ? length->minutes : 5;
        return action("start_break_timer", { { QStringLiteral("duration_minutes"), duration } });
    }

    // A focus session, at a length the focus tab offers: "start a focus session", "a 45 minute
    // focus block", "focus for half an hour".
    static const QString length_words = QStringLiteral(R"((?:\S+[\s-]+(?:minutes?|mins?|min|hours?|hrs?|hr)[\s-]+)?)");
    static const QRegularExpression focus_start_pattern = pattern(QStringLiteral(
        R"(^(?:start|begin|run|do|launch|kick\s+off|set|go\s+into|enter|turn\s+on|switch\s+on|set\s+up)\s+(?:(?:a|an|the|my|another|one|new)\s+)?)")
        + length_words + QStringLiteral(R"((?:deep\s+)?focus(?:ed)?(?:\s+(?:session|block|sprint|timer|time|mode|period))?(?![\p{L}\p{N}]))"));
    static const QRegularExpression focus_noun_pattern = pattern(QStringLiteral(R"(^(?:(?:a|an|one|another)\s+)?)")
        + length_words + QStringLiteral(R"((?:deep\s+)?focus\s+(?:session|block|sprint)(?![\p{L}\p{N}]))"));
    static const QRegularExpression focus_for_pattern
        = pattern(QStringLiteral(R"(^focus\s+(?:for\s+)?(?:\S+\s+)?(?:\S+[\s-]*)(?:minutes?|mins?|min|hours?|hrs?|hr)(?![\p{L}\p{N}]))"));
    const bool focus_start = (focus_start_pattern.match(body).hasMatch() && !leads(body, { u"set focus", u"enter focus" }))
        || focus_noun_pattern.match(body).hasMatch() || (focus_for_pattern.match(body).hasMatch() && find_length(body));
    if (focus_start) {
        int duration = 25;
        QVariantMap payload;
        if (const auto length = find_length(body)) {
            duration = kFocusLengths[0];
            for (const int offered : kFocusLengths) {
                if (std::abs(offered - length->minutes) < std::abs(duration - length->minutes))
                    duration = offered;
            }
            if (duration != length->minutes)
                payload.insert(QStringLiteral("requested_minutes"), length->minutes);
        } else if (body.contains(QLatin1String("45"))) {
            duration = 45;
        } else if (body.contains(QLatin1String("60"))) {
            duration = 60;
        }
        payload.insert(QStringLiteral("duration_minutes"), duration);
        return action("start_focus_session", payload);
    }

    static const QRegularExpression save_routine_pattern
        = pattern(QStringLiteral(R"((?<![\p{L}\p{N}])remember that ([a-z0-9 ]+?) opens ([a-z0-9, ]+))"));
    if (const auto match = save_routine_pattern.match(body); match.hasMatch()) {
        QVariantList steps;
        const QStringList items = match.captured(2).split(QLatin1Char(','));
        for (const QString &item : items) {
            const QString app = item.trimmed();
            if (!app.isEmpty())
                steps.append(action("launch_app", { { QStringLiteral("app_name"), app } }).to_variant_map());
        }
        if (!steps.isEmpty()) {
            return action("save_routine",
                { { QStringLiteral("routine_name"), cut(match, 1) }, { QStringLiteral("steps"), steps } });
        }
    }
    // A routine runs when the request asks for it, never for its name inside a sentence about
    // something else ("deep work is hard for me after lunch").
    const bool saving = occurs(body, { u"remember", u"save" });
    static const QStringList built_in_routines = { QStringLiteral("work mode"), QStringLiteral("deep work"),
        QStringLiteral("study setup"), QStringLiteral("wind down") };
    const QStringList saved = saved_routine_names(context);
    if (!saving) {
        QStringList known = built_in_routines;
        for (const QString &routine : saved)
            known << routine.toLower();
        const QString asked = asked_routine(body, known);
        if (!asked.isEmpty()) {
            const qsizetype at = known.indexOf(asked);
            return action("execute_routine",
                { { QStringLiteral("routine_name"),
                    at < built_in_routines.size() ? asked : saved.at(at - built_in_routines.size()) } });
        }
    }

    if (auto change = file_action(body, form.whole, cut, targets))
        return change;
    return opening_action(body, normalized, cut, targets);
}

namespace {

// The verbs of the things the assistant does, each with the example a note gives for it.
struct RequestVerb {
    const char16_t *verb;
    const char16_t *example;
};
constexpr RequestVerb kRequestVerbs[] = {
    { u"open", u"\"open firefox\" or \"open my budget spreadsheet\"" },
    { u"launch", u"\"launch firefox\"" },
    { u"start", u"\"start a 25 minute focus session\" or \"start firefox\"" },
    { u"run", u"\"run deep work\" or \"run firefox\"" },
    { u"close", u"\"close firefox\"" },
    { u"quit", u"\"quit firefox\"" },
    { u"play", u"\"play some music\" or \"next song\"" },
    { u"pause", u"\"pause the music\"" },
    { u"resume", u"\"resume the music\"" },
    { u"skip", u"\"skip this song\"" },
    { u"mute", u"\"mute the sound\"" },
    { u"turn", u"\"turn the volume down\"" },
    { u"set", u"\"set a 10 minute timer\" or \"set an alarm for 7am\"" },
    { u"remind", u"\"remind me in 20 minutes to stretch\"" },
    { u"delete", u"\"delete old-notes.txt\"" },
    { u"remove", u"\"remove old-notes.txt\"" },
    { u"rename", u"\"rename notes.txt to ideas.txt\"" },
    { u"move", u"\"move report.pdf to documents\"" },
    { u"find", u"\"find my boarding pass\"" },
    { u"search", u"\"search my documents for invoices\"" },
    { u"locate", u"\"locate budget.xlsx\"" },
    { u"read", u"\"read notes.txt\"" },
    { u"list", u"\"list my downloads\"" },
    { u"show", u"\"show my downloads\" or \"show analytics\"" },
    { u"create", u"\"create a note: buy milk\"" },
    { u"note", u"\"note this down: buy milk\"" },
    { u"volume", u"\"volume up\"" },
    { u"timer", u"\"timer for 10 minutes\"" },
    { u"alarm", u"\"alarm at 7am\"" },
};

// Whether `typed` is `verb` with one slip of the keys: two neighbouring letters swapped ("opne"),
// or, in a verb of five letters or more, one letter left out or one too many ("remnd"). Real
// words that are such a slip ("lunch", "lose", "star") are no slip.
bool slip_of(const QString &typed, QStringView verb)
{
    static const QSet<QString> words = { QStringLiteral("lunch"), QStringLiteral("lose"), QStringLiteral("star"),
        QStringLiteral("tart"), QStringLiteral("stat"), QStringLiteral("sets"), QStringLiteral("mover"),
        QStringLiteral("lists"), QStringLiteral("finds"), QStringLiteral("reads"), QStringLiteral("closet"),
        QStringLiteral("closed"), QStringLiteral("closer"), QStringLiteral("closes"), QStringLiteral("starts"),
        QStringLiteral("played"), QStringLiteral("player"), QStringLiteral("plays"), QStringLiteral("paused"),
        QStringLiteral("pauses"), QStringLiteral("opens"), QStringLiteral("opened"), QStringLiteral("reminds"),
        QStringLiteral("deleted"), QStringLiteral("removed"), QStringLiteral("renamed"), QStringLiteral("search"),
        QStringLiteral("shows"), QStringLiteral("showed"), QStringLiteral("shown"), QStringLiteral("moved"),
        QStringLiteral("moves"), QStringLiteral("skips"), QStringLiteral("muted"), QStringLiteral("timers"),
        QStringLiteral("alarms"), QStringLiteral("notes"), QStringLiteral("noted"), QStringLiteral("kills"),
        QStringLiteral("quite"), QStringLiteral("quiet"), QStringLiteral("tune"), QStringLiteral("turns"),
        QStringLiteral("launched"), QStringLiteral("created"), QStringLiteral("resumed"), QStringLiteral("resume") };
    if (words.contains(typed) || typed == verb)
        return false;
    const QString target = verb.toString();
    if (typed.size() == target.size() && target.size() >= 4) {
        for (qsizetype i = 0; i + 1 < typed.size(); ++i) {
            QString swapped = typed;
            std::swap(swapped[i], swapped[i + 1]);
            if (swapped == target)
                return true;
        }
        return false;
    }
    if (target.size() < 5)
        return false;
    const QString &longer = typed.size() > target.size() ? typed : target;
    const QString &shorter = typed.size() > target.size() ? target : typed;
    if (longer.size() != shorter.size() + 1)
        return false;
    // A letter more or less at the end makes another form or another word ("time" and "timer",
    // "notes", "player"), which people write on purpose: a slip is inside the word.
    if (longer.startsWith(shorter))
        return false;
    for (qsizetype i = 0; i < longer.size(); ++i) {
        if (QString(longer).remove(i, 1) == shorter)
            return true;
    }
    return false;
}

} // namespace

QString WellbeingAnalyzer::_unhandled_request_note(const QString &lowered_query, const QVariantMap &context) const
{
    const RequestForm form = read_request(lowered_query.trimmed());
    if (form.body.isEmpty() || form.question || form.statement)
        return {};
    static const QRegularExpression first_word = pattern(QStringLiteral(R"(^[\p{L}']+)"));
    const QString word = first_word.match(form.body).captured(0);
    if (word.isEmpty())
        return {};
    for (const RequestVerb &known : kRequestVerbs) {
        if (word != QStringView(known.verb))
            continue;
        // An example that is the message itself would only repeat it back.
        const QString example = QString::fromUtf16(known.example);
        if (example.contains(QLatin1Char('"') + lowered_query.simplified() + QLatin1Char('"')))
            return QStringLiteral("I didn't do anything, as I couldn't tell what to act on: nothing here matches "
                                  "what you named.");
        return QStringLiteral("I didn't do anything, as I couldn't tell what to act on; I can, for example, ")
            + example + QLatin1Char('.');
    }
    for (const RequestVerb &known : kRequestVerbs) {
        if (!slip_of(word, known.verb))
            continue;
        const QString lowered = lowered_query.trimmed();
        const QString mended = lowered.left(form.offset) + QString::fromUtf16(known.verb) + lowered.mid(form.offset + word.size());
        const QString trimmed = mended.simplified();
        if (_detect_action(mended, context))
            return QStringLiteral("I didn't do anything yet: did you mean \"") + trimmed + QStringLiteral("\"?");
        return QStringLiteral("I didn't do anything, as I didn't know the word \"") + word
            + QStringLiteral("\"; I can, for example, ") + QString::fromUtf16(known.example) + QLatin1Char('.');
    }
    return {};
}

bool WellbeingAnalyzer::_looks_like_app_request(const QString &normalized_query)
{
    if (normalized_query.isEmpty())
        return false;
    if (normalized_query.contains(QLatin1Char(' ')) && word_count(normalized_query) > 3)
        return false;
    static const QSet<QString> blocked_terms = {
        QStringLiteral("alright"),
        QStringLiteral("analytics"),
        QStringLiteral("break"),
        QStringLiteral("dashboard"),
        QStringLiteral("focus"),
        QStringLiteral("greeting"),
        QStringLiteral("hello"),
        QStringLiteral("help"),
        QStringLiteral("hey"),
        QStringLiteral("hi"),
        QStringLiteral("how am i doing"),
        QStringLiteral("how are you"),
        QStringLiteral("log off"),
        QStringLiteral("okay"),
        QStringLiteral("reboot"),
        QStringLiteral("restart"),
        QStringLiteral("settings"),
        QStringLiteral("shut down"),
        QStringLiteral("shutdown"),
        QStringLiteral("sign out"),
        QStringLiteral("sleep"),
        QStringLiteral("startup"),
        QStringLiteral("status"),
        QStringLiteral("thank you"),
        QStringLiteral("thanks"),
        QStringLiteral("welcome"),
        QStringLiteral("what now"),
        QStringLiteral("who are you"),
    };
    if (blocked_terms.contains(normalized_query))
        return false;
    static const QRegularExpression app_name_pattern
        = pattern(QRegularExpression::anchoredPattern(QStringLiteral(R"([a-z0-9][a-z0-9 .+\-_]{1,30})")));
    return app_name_pattern.match(normalized_query).hasMatch();
}

} // namespace norvellix
