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

const QString &volume_target()
{
    static const QString target = QStringLiteral(
        R"((?:(?:the|my)\s+)?(?:volume|sound|audio|music|speakers?|song|video|tv)|it|that|this)");
    return target;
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

// The media key a request presses: volume, mute, tracks, play and pause, in the words people use.
std::optional<AssistantAction> media_action(const QString &body)
{
    const QString target = volume_target();
    const QString bit = QStringLiteral(R"((?:(?:a\s+)?(?:bit|little|lot|tad)\s+|much\s+|even\s+|slightly\s+|way\s+)?)");
    struct Row {
        const char *name;
        QRegularExpression re;
    };
    static const std::vector<Row> rows = [&] {
        std::vector<Row> made;
        const auto add = [&](const char *name, const QString &re) {
            made.push_back({ name, pattern(QStringLiteral("^(?:") + re + QStringLiteral(R"()(?![\p{L}\p{N}]))")) });
        };
        add("volume_up", QStringLiteral(R"((?:volume|sound)\s+up|more\s+volume|increase\s+volume|turn\s+it\s+up)"));
        add("volume_up", QStringLiteral(R"((?:turn|crank|pump|bump|jack|push)\s+(?:(?:)") + target
                + QStringLiteral(R"()\s+)?)") + bit + QStringLiteral(R"(up)"));
        add("volume_up", QStringLiteral(R"((?:turn|crank|pump|bump|jack)\s+up\s+(?:)") + target + QStringLiteral(")"));
        add("volume_up",
            QStringLiteral(R"((?:raise|increase|boost|up|amplify)\s+(?:the\s+|my\s+)?(?:volume|sound|audio|music|speakers?))"));
        add("volume_up",
            QStringLiteral(R"((?:make\s+(?:)") + target + QStringLiteral(R"()\s+)?)") + bit + QStringLiteral("louder"));
        add("volume_down", QStringLiteral(R"((?:volume|sound)\s+down|less\s+volume|decrease\s+volume|turn\s+it\s+down)"));
        add("volume_down", QStringLiteral(R"((?:turn|dial|tone)\s+(?:(?:)") + target + QStringLiteral(R"()\s+)?)") + bit
                + QStringLiteral("down"));
        add("volume_down", QStringLiteral(R"((?:turn|dial|tone)\s+down\s+(?:)") + target + QStringLiteral(")"));
        add("volume_down", QStringLiteral(
                               R"((?:lower|decrease|reduce|drop|cut|quieten|soften)\s+(?:the\s+|my\s+)?(?:volume|sound|audio|music|speakers?))"));
        add("volume_down", QStringLiteral(R"((?:make\s+(?:)") + target + QStringLiteral(R"()\s+)?)") + bit
                + QStringLiteral(R"((?:quieter|softer|less\s+loud))"));
        add("volume_mute", QStringLiteral(R"((?:mute|unmute)(?:\s+(?:)") + target
                + QStringLiteral(R"(|everything|all|audio))?(?:\s+(?:volume|sound))?\s*$)"));
        add("volume_mute", QStringLiteral(R"(silence(?:\s+(?:)") + target + QStringLiteral(R"(|everything))?\s*$)"));
        add("volume_mute", QStringLiteral(
                               R"((?:turn|switch|shut)\s+(?:off\s+(?:the\s+)?(?:sound|audio|volume)|(?:the\s+)?(?:sound|audio|volume)\s+off)|(?:sound|audio)\s+off|no\s+sound)"));
        add("next_track", QStringLiteral(R"(next\s+(?:song|track|tune)|skip\s+song)"));
        add("next_track", QStringLiteral(
                              R"((?:skip|next)(?:\s+(?:this|that|the|to\s+the\s+next))?(?:\s+(?:one|song|track|tune|number|it))?\s*$)"));
        add("next_track", QStringLiteral(
                              R"((?:skip|next)\s+(?:(?:this|that|the|to\s+the\s+next)\s+)?(?:one|song|track|tune|number))"));
        add("next_track", QStringLiteral(
                              R"((?:play|hear|go\s+to|jump\s+to|move\s+on\s+to|move\s+to|switch\s+to|skip\s+to|change\s+to)\s+(?:the\s+)?next(?:\s+(?:one|song|track|tune)|\s*$))"));
        add("next_track", QStringLiteral(R"((?:change|switch)\s+(?:the\s+|this\s+)?(?:song|track|tune))"));
        add("previous_track", QStringLiteral(R"((?:previous|prev|last)\s+(?:song|track|tune)|previous\s*$)"));
        add("previous_track", QStringLiteral(
                                  R"((?:play|go\s+back\s+to|go\s+to|back\s+to|jump\s+back\s+to|skip\s+back\s+to|replay)\s+(?:the\s+)?(?:previous|last|prior)\s+(?:one|song|track|tune))"));
        add("previous_track", QStringLiteral(
                                  R"((?:skip|jump)\s+back(?:\s+(?:a|one))?(?:\s+(?:song|track|tune))?\s*$|go\s+back\s+(?:a|one)\s+(?:song|track|tune))"));
        add("play_pause_media", QStringLiteral(
                                    R"(play\s+or\s+pause|pause\s+or\s+play|play\s+media|pause\s+media|(?:listen\s+to|hear)\s+(?:some\s+|the\s+|my\s+)?music)"));
        add("volume_down", QStringLiteral(R"((?:way\s+|much\s+|a\s+bit\s+)?too\s+loud\s*$)"));
        add("volume_up", QStringLiteral(R"((?:way\s+|much\s+|a\s+bit\s+)?too\s+quiet\s*$)"));
        add("play_pause_media", QStringLiteral(
                                    R"((?:play|pause|resume|unpause|stop|continue|start|restart)\s+(?:playing\s+)?(?:the\s+|my\s+|some\s+|a\s+|this\s+)?(?:music|songs?|track|tunes?|playback|media|video|podcast|audio|playlist|radio|audiobook))"));
        add("play_pause_media", QStringLiteral(
                                    R"((?:play|pause|resume|unpause|play\s+something|play\s+it|pause\s+it|resume\s+it|continue\s+playing|keep\s+playing|put\s+(?:some\s+|the\s+)?music\s+on|put\s+on\s+(?:some\s+)?music)\s*$)"));
        return made;
    }();
    for (const Row &row : rows) {
        if (row.re.match(body).hasMatch())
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
        if (is_file_object(body, placed.name, targets) && common_folder_named(body.mid(placed.name.start, placed.name.end - placed.name.start)).isEmpty())
            return action("search_path",
                { { QStringLiteral("query"), cut.span(placed.name) }, { QStringLiteral("open_first"), false } });
    }
    return std::nullopt;
}

std::optional<AssistantAction> reminder_action(const QString &body, const Cutter &cut, const Clock &clock)
{
    // The head of a reminder, a timer or an alarm, and where the reminder's text may start.
    static const QRegularExpression reminder_head = pattern(QStringLiteral(
        R"(^(?:(?:(?:in|after)\s+[^,]+?\s*,?\s+)?remind\s+me|(?:set|create|add|make|give\s+me|put\s+in|schedule)\s+(?:a|an|me\s+a|the|my)\s+reminder|reminder)(?![\p{L}\p{N}]))"));
    static const QRegularExpression timer_head = pattern(QStringLiteral(
        R"(^(?:(?:set|start|create|make|put\s+on|give\s+me|run|add)\s+)?(?:(?:a|an|the|my|me\s+a)\s+)?(?:\S+[\s-]+(?:minutes?|mins?|min|hours?|hrs?|seconds?|secs?)[\s-]+)?(?:timer|countdown)(?![\p{L}\p{N}])|^count\s*down(?![\p{L}\p{N}])|^(?:(?:set|make|create)\s+(?:(?:a|an|the|my)\s+)?alarm|alarm|wake\s+me(?:\s+up)?)(?![\p{L}\p{N}])|^(?:tell|let)\s+me\s+(?:know\s+)?(?:in|after|when)\s)"));
    const auto head = reminder_head.match(body);
    const bool timer = !head.hasMatch() && timer_head.match(body).hasMatch();
    if (!head.hasMatch() && !timer)
        return std::nullopt;
    // A break timer is a break.
    if (has_phrase(body, u"break timer"))
        return std::nullopt;

    const std::optional<SpokenLength> length = find_length(body);
    const std::optional<SpokenTime> found_time = length ? std::nullopt : find_clock_time(body);
    const bool has_time = found_time.has_value();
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
        if (when.tomorrow)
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

std::optional<AssistantAction> file_action(const QString &body, const Cutter &cut, const Targets &targets)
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
    const Targets targets { app_finder_, running_finder_, item_finder_ };
    if (body.isEmpty() || form.statement)
        return std::nullopt;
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
        if (!name.empty())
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
    if (leads(body, { u"home screen", u"go home" }))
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
    if (auto key = media_action(body))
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
        if (!name.empty() && (!name.kind || WellbeingAnalyzer::APP_NAMES.contains(words)) && !words.contains(QLatin1String("norvellix"))
            && !words.contains(QLatin1String("window title")) && words != QLatin1String("current")
            && words != QLatin1String("this") && targets.closable(words))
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
    const bool saving = occurs(body, { u"remember", u"save" });
    static const QStringList built_in_routines = { QStringLiteral("work mode"), QStringLiteral("deep work"),
        QStringLiteral("study setup"), QStringLiteral("wind down") };
    for (const QString &routine : built_in_routines) {
        if (has_phrase(body, routine) && !saving)
            return action("execute_routine", { { QStringLiteral("routine_name"), routine } });
    }
    for (const QString &routine : saved_routine_names(context)) {
        if (has_phrase(body, routine.toLower()) && !saving)
            return action("execute_routine", { { QStringLiteral("routine_name"), routine } });
    }

    if (auto change = file_action(body, cut, targets))
        return change;
    return opening_action(body, normalized, cut, targets);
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
