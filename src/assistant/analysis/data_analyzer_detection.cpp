#include "assistant/analysis/data_analyzer.h"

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

// Action phrases match as whole words only.
bool says(const QString &text, Phrases phrases)
{
    for (const char16_t *phrase : phrases) {
        if (has_phrase(text, QStringView(phrase)))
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

// Words are the pieces between runs of Unicode whitespace.
qsizetype word_count(const QString &text)
{
    qsizetype words = 0;
    bool in_word = false;
    for (const QChar c : text) {
        if (c.isSpace()) {
            in_word = false;
        } else if (!in_word) {
            in_word = true;
            ++words;
        }
    }
    return words;
}

QRegularExpression pattern(const QString &text)
{
    return QRegularExpression(text, QRegularExpression::UseUnicodePropertiesOption);
}

// The value of a run of decimal digits of any script, saturating at INT_MAX.
int whole_number(const QString &digits)
{
    long long value = 0;
    for (const char32_t code_point : digits.toUcs4()) {
        const int digit = QChar::digitValue(code_point);
        if (digit < 0)
            continue;
        value = value * 10 + digit;
        if (value >= INT_MAX)
            return INT_MAX;
    }
    return static_cast<int>(value);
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
// reads the lower-cased copy. Where lower-casing changed the length, positions no longer line
// up and the lower-cased text is used.
class Cutter {
public:
    Cutter(const QString &lowered, const QString &typed)
        : typed_(typed.size() == lowered.size() ? typed : lowered)
    {
    }

    QString operator()(const QRegularExpressionMatch &match, int group) const
    {
        if (match.capturedStart(group) < 0)
            return {};
        return typed_.mid(match.capturedStart(group), match.capturedLength(group)).trimmed();
    }

private:
    const QString &typed_;
};

// Listing, reading, renaming, moving and deleting: requests that name a file or folder.
std::optional<AssistantAction> file_change_action(const QString &text, const Cutter &cut)
{
    static const QRegularExpression list_pattern = pattern(QStringLiteral(
        R"((?<![\p{L}\p{N}])(?:list|show)(?:\s+me)?\s+(?:the\s+)?(?:files|contents|items)\s+(?:in|inside|of)\s+['"]?(.+?)['"]?$)"));
    if (const auto match = list_pattern.match(text); match.hasMatch())
        return action("list_directory", { { QStringLiteral("path"), cut(match, 1) } });
    static const QRegularExpression read_pattern = pattern(QStringLiteral(
        R"((?<![\p{L}\p{N}])(?:read|show me|open and read)\s+(?:the\s+)?(?:file\s+)?['"]?(.+?\.[a-z0-9]{1,6})['"]?$)"));
    if (const auto match = read_pattern.match(text); match.hasMatch())
        return action("read_text_file", { { QStringLiteral("path"), cut(match, 1) } });
    static const QRegularExpression rename_pattern = pattern(
        QStringLiteral(R"((?<![\p{L}\p{N}])rename\s+['"]?(.+?)['"]?\s+(?:to|as)\s+['"]?(.+?)['"]?$)"));
    if (const auto match = rename_pattern.match(text); match.hasMatch()) {
        return action("rename_path",
            { { QStringLiteral("source"), cut(match, 1) }, { QStringLiteral("new_name"), cut(match, 2) } });
    }
    static const QRegularExpression move_pattern
        = pattern(QStringLiteral(R"((?<![\p{L}\p{N}])move\s+['"]?(.+?)['"]?\s+(?:to|into)\s+['"]?(.+?)['"]?$)"));
    if (const auto match = move_pattern.match(text); match.hasMatch()) {
        return action("move_path",
            { { QStringLiteral("source"), cut(match, 1) }, { QStringLiteral("destination"), cut(match, 2) } });
    }
    static const QRegularExpression delete_pattern
        = pattern(QStringLiteral(R"((?<![\p{L}\p{N}])(?:delete|remove)\s+['"]?(.+?)['"]?$)"));
    if (const auto match = delete_pattern.match(text);
        match.hasMatch() && !occurs(text, { u"history", u"screen time", u"data" }))
        return action("delete_path", { { QStringLiteral("path"), cut(match, 1) } });
    return std::nullopt;
}

// Minutes of a spoken amount and unit: "5" "min", "an" "hour", "half an" "hour"; saturating.
int spoken_minutes(const QString &amount, const QString &unit)
{
    long long value = 1;
    if (amount == QLatin1String("half an"))
        return unit.startsWith(QLatin1Char('h')) ? 30 : 1;
    if (amount != QLatin1String("a") && amount != QLatin1String("an"))
        value = whole_number(amount);
    if (unit.startsWith(QLatin1Char('h')))
        value *= 60;
    return static_cast<int>(std::min<long long>(value, INT_MAX));
}

// The launch verbs that make a short message a request to start something.
const QRegularExpression &launch_verb_pattern()
{
    static const QRegularExpression verb
        = pattern(QRegularExpression::anchoredPattern(QStringLiteral(R"((?:open|launch|start|run)\s+(.+))")));
    return verb;
}

} // namespace

void WellbeingAnalyzer::set_app_finder(AppFinder finder)
{
    app_finder_ = std::move(finder);
}

std::optional<AssistantAction> WellbeingAnalyzer::_detect_action(
    const QString &lowered_query, const QVariantMap &context, const QString &typed_query) const
{
    const QString &text = lowered_query;
    const QString normalized = lowered_query.trimmed();
    const Cutter cut(lowered_query, typed_query.isEmpty() ? lowered_query : typed_query);

    if (is_one_of(normalized, { u"greeting", u"startup", u"welcome" }))
        return std::nullopt;
    if (CONFIRMATIONS.contains(normalized))
        return action("confirm_pending_action");
    if (CANCELLATIONS.contains(normalized))
        return action("cancel_pending_action");

    // A request to close or quit something never opens or starts anything: the steps that open
    // tabs, programs, sites, files or routines are passed over for it.
    const bool closing = says(text, { u"close", u"quit", u"exit", u"kill", u"terminate" });

    const auto preference = [](const char *name, const char *value) {
        return action("save_preference",
            { { QStringLiteral("preference"), QString::fromLatin1(name) },
                { QStringLiteral("value"), QString::fromLatin1(value) } });
    };
    if (says(text, { u"be brief", u"be concise", u"short answers" }))
        return preference("detail_level", "brief");
    if (says(text, { u"be detailed", u"more detail", u"more detailed" }))
        return preference("detail_level", "detailed");
    if (says(text, { u"be warm", u"be warmer", u"be friendly" }))
        return preference("tone", "warm");
    if (says(text, { u"be direct", u"be more direct" }))
        return preference("tone", "direct");

    // "take a note that ..." writes the note; the phrase alone opens the text editor.
    static const QRegularExpression note_pattern = pattern(QStringLiteral(
        R"((?<![\p{L}\p{N}])(?:note this down|write this down|create a note|take a note|make a note)(?![\p{L}\p{N}])\s*([:,-]?)\s*(.+))"));
    const auto note = [&]() -> std::optional<AssistantAction> {
        const auto match = note_pattern.match(text);
        if (!match.hasMatch())
            return std::nullopt;
        QString note_text = strip_quotes(cut(match, 2)).trimmed();
        if (match.captured(1).isEmpty() && note_text.startsWith(QLatin1String("that "), Qt::CaseInsensitive))
            note_text = note_text.mid(5).trimmed();
        if (note_text.isEmpty())
            return std::nullopt;
        return action("create_note", { { QStringLiteral("content"), note_text } });
    };

    struct PhraseAction {
        Phrases phrases;
        const char *name;
        bool opens; // opens a tab or a program: never for a close request
    };
    static const PhraseAction plain_actions[] = {
        { { u"open dashboard", u"show dashboard", u"go to dashboard", u"home screen" }, "show_dashboard", true },
        { { u"open analytics", u"show analytics", u"go to analytics" }, "show_analytics", true },
        { { u"open focus", u"show focus", u"go to focus" }, "show_focus", true },
        { { u"open settings", u"show settings", u"go to settings" }, "show_settings", true },
        { { u"pause monitoring", u"stop monitoring", u"pause tracking" }, "pause_monitoring", false },
        { { u"resume monitoring", u"resume tracking", u"start monitoring again" }, "resume_monitoring", false },
        { { u"show stats", u"quick stats", u"my stats", u"status update" }, "show_stats", false },
        { { u"what's my status", u"current status", u"what app am i using", u"what are you doing" }, "show_status",
            false },
        { { u"open calculator", u"launch calculator", u"show calculator", u"calc" }, "open_calculator", true },
        { { u"open notepad", u"launch notepad", u"take a note", u"notes app" }, "open_notepad", true },
        { { u"open file explorer", u"open explorer", u"show files", u"open my files" }, "open_explorer", true },
        { { u"open task manager", u"launch task manager", u"show task manager" }, "open_task_manager", true },
        { { u"open downloads", u"show downloads", u"downloads folder" }, "open_downloads", true },
        { { u"open documents", u"show documents", u"documents folder" }, "open_documents", true },
    };
    for (const PhraseAction &row : plain_actions) {
        if ((closing && row.opens) || !says(text, row.phrases))
            continue;
        if (qstrcmp(row.name, "open_notepad") == 0) {
            if (auto written = note())
                return written;
            if (closing)
                continue;
        }
        return action(row.name);
    }

    if (auto written = note())
        return written;

    // Both orders: "remind me to stretch in 20 minutes" and "remind me in half an hour to stretch".
    static const QString amount = QStringLiteral(R"((\d+|half an|an|a)\s*(minutes|minute|mins|min|hours|hour|hrs|hr)(?![\p{L}\p{N}]))");
    static const QRegularExpression reminder_pattern = pattern(
        QStringLiteral(R"((?<![\p{L}\p{N}])remind me(?:\s+to)?\s+(.+?)\s+(?:in|after)\s+)") + amount);
    static const QRegularExpression reminder_first_pattern = pattern(
        QStringLiteral(R"((?<![\p{L}\p{N}])remind me\s+(?:in|after)\s+)") + amount
        + QStringLiteral(R"(\s*,?\s+(?:to\s+)?(.+))"));
    if (const auto match = reminder_pattern.match(text); match.hasMatch()) {
        return action("set_reminder",
            { { QStringLiteral("text"), cut(match, 1) },
                { QStringLiteral("minutes"), spoken_minutes(match.captured(2), match.captured(3)) } });
    }
    if (const auto match = reminder_first_pattern.match(text); match.hasMatch() && !cut(match, 3).isEmpty()) {
        return action("set_reminder",
            { { QStringLiteral("text"), cut(match, 3) },
                { QStringLiteral("minutes"), spoken_minutes(match.captured(1), match.captured(2)) } });
    }

    static const PhraseAction media_actions[] = {
        { { u"play music", u"pause music", u"play or pause", u"pause media", u"play media" }, "play_pause_media",
            false },
        { { u"next song", u"next track", u"skip song" }, "next_track", false },
        { { u"previous song", u"previous track", u"last track" }, "previous_track", false },
        { { u"volume up", u"increase volume", u"turn it up" }, "volume_up", false },
        { { u"volume down", u"decrease volume", u"turn it down" }, "volume_down", false },
        { { u"mute", u"mute volume" }, "volume_mute", false },
    };
    for (const PhraseAction &row : media_actions) {
        if (says(text, row.phrases))
            return media(row.name);
    }
    if (says(text, { u"what apps are running", u"list running apps", u"show running apps", u"running apps" }))
        return action("list_running_apps", QVariantMap());
    if (says(text, { u"close current app", u"close the current app", u"close this app", u"quit current app" }))
        return action("close_current_app", QVariantMap());

    static const QRegularExpression force_close_pattern = pattern(
        QStringLiteral(R"((?<![\p{L}\p{N}])(?:force close|force quit|kill|terminate)\s+['"]?(.+?)['"]?$)"));
    if (const auto match = force_close_pattern.match(text); match.hasMatch())
        return action("force_close_app", { { QStringLiteral("app_name"), match.captured(1).trimmed() } });
    static const QRegularExpression close_pattern
        = pattern(QStringLiteral(R"((?<![\p{L}\p{N}])(?:close|quit|exit)\s+['"]?(.+?)['"]?$)"));
    if (const auto match = close_pattern.match(text); match.hasMatch()) {
        const QString candidate = match.captured(1).trimmed();
        // "file explorer" names an application, not a file.
        QString named_app = candidate;
        if (named_app.startsWith(QLatin1String("the ")))
            named_app = named_app.mid(4).trimmed();
        if (APP_NAMES.contains(named_app) && !says(text, { u"norvellix" }))
            return action("close_app", { { QStringLiteral("app_name"), named_app } });
        if (!says(text, { u"file", u"folder", u"window title", u"norvellix" }) && candidate != QLatin1String("current")
            && candidate != QLatin1String("this"))
            return action("close_app", { { QStringLiteral("app_name"), candidate } });
    }

    // Opening, starting and launching: nothing of it for a close request.
    if (closing)
        return file_change_action(text, cut);

    static const QRegularExpression break_timer_pattern = pattern(
        QStringLiteral(R"((?<![\p{L}\p{N}])(?:start|set)\s+(?:a\s+)?\d+\s*(?:minute|min)\s+break\s+timer)"));
    if (break_timer_pattern.match(text).hasMatch()
        || says(text, { u"start a break timer", u"take a break", u"set a break timer", u"break for" })) {
        static const QRegularExpression minutes_pattern = pattern(QStringLiteral(R"((\d+)\s*(minute|min))"));
        const auto minutes = minutes_pattern.match(text);
        const int duration = minutes.hasMatch() ? whole_number(minutes.captured(1)) : 5;
        return action("start_break_timer", { { QStringLiteral("duration_minutes"), duration } });
    }
    if (says(text, { u"start focus", u"begin focus", u"start a focus session", u"focus session" })) {
        int duration = 25;
        if (text.contains(QLatin1String("45")))
            duration = 45;
        else if (text.contains(QLatin1String("60")))
            duration = 60;
        return action("start_focus_session", { { QStringLiteral("duration_minutes"), duration } });
    }

    static const QRegularExpression save_routine_pattern
        = pattern(QStringLiteral(R"((?<![\p{L}\p{N}])remember that ([a-z0-9 ]+?) opens ([a-z0-9, ]+))"));
    if (const auto match = save_routine_pattern.match(text); match.hasMatch()) {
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
    const bool saving = occurs(text, { u"remember", u"save" });
    static const QStringList built_in_routines = { QStringLiteral("work mode"), QStringLiteral("deep work"),
        QStringLiteral("study setup"), QStringLiteral("wind down") };
    for (const QString &routine : built_in_routines) {
        if (has_phrase(text, routine) && !saving)
            return action("execute_routine", { { QStringLiteral("routine_name"), routine } });
    }
    for (const QString &routine : saved_routine_names(context)) {
        if (has_phrase(text, routine.toLower()) && !saving)
            return action("execute_routine", { { QStringLiteral("routine_name"), routine } });
    }

    if (auto change = file_change_action(text, cut))
        return change;

    const auto leaves_to_later_steps
        = [](const QString &name) { return APP_NAMES.contains(name) || WEBSITE_ALIASES.contains(name); };
    static const QRegularExpression open_path_pattern = pattern(QStringLiteral(
        R"((?<![\p{L}\p{N}])open\s+(?:the\s+)?(?:folder|directory|file|document)\s+['"]?(.+?)['"]?$)"));
    if (const auto match = open_path_pattern.match(text); match.hasMatch()) {
        const QString target = match.captured(1).trimmed();
        if (!target.isEmpty() && !leaves_to_later_steps(target))
            return action("open_path", { { QStringLiteral("path"), cut(match, 1) } });
    }
    static const QRegularExpression content_search_pattern = pattern(QStringLiteral(
        R"((?<![\p{L}\p{N}])(?:find|search for|look for)\s+text\s+['"]?(.+?)['"]?\s+(?:in|inside)\s+(?:my\s+)?files)"));
    if (const auto match = content_search_pattern.match(text); match.hasMatch()) {
        return action("search_path",
            { { QStringLiteral("query"), cut(match, 1) }, { QStringLiteral("search_mode"), QStringLiteral("content") },
                { QStringLiteral("open_first"), true } });
    }
    // The request's filler words ("the file", "my", "called") are not part of the name.
    static const QRegularExpression find_pattern = pattern(QStringLiteral(
        R"((?<![\p{L}\p{N}])(?:find|search for|look for|open)\s+(?:(?:the|my|a|an)\s+)*(?:(?:file|folder|document)s?(?![\p{L}\p{N}])\s*)?(?:(?:called|named)\s+)?['"]?([a-z0-9][a-z0-9 _.\-]+)['"]?)"));
    if (const auto match = find_pattern.match(text); match.hasMatch()) {
        const QString query = match.captured(1).trimmed();
        if (!query.isEmpty() && !leaves_to_later_steps(query)) {
            return action(
                "search_path", { { QStringLiteral("query"), cut(match, 1) }, { QStringLiteral("open_first"), true } });
        }
    }

    static const QStringList aliases = longest_first(WEBSITE_ALIASES);
    for (const QString &alias : aliases) {
        if (has_phrase(text, QLatin1String("open ") + alias) || has_phrase(text, QLatin1String("launch ") + alias)
            || has_phrase(text, QLatin1String("go to ") + alias) || has_phrase(text, QLatin1String("visit ") + alias))
            return action("open_website_alias", { { QStringLiteral("alias"), alias } });
    }
    static const QStringList app_names = longest_first(APP_NAMES);
    for (const QString &app : app_names) {
        if (has_phrase(text, QLatin1String("open ") + app) || has_phrase(text, QLatin1String("launch ") + app)
            || has_phrase(text, QLatin1String("start ") + app))
            return action("launch_app", { { QStringLiteral("app_name"), app } });
    }
    if (APP_NAMES.contains(normalized))
        return action("launch_app", { { QStringLiteral("app_name"), normalized } });

    static const QRegularExpression address_pattern
        = pattern(QStringLiteral(R"((https?://[^\s]+|[a-z0-9.-]+\.[a-z]{2,})(?:/[^\s]*)?)"));
    if (const auto match = address_pattern.match(text);
        match.hasMatch() && says(text, { u"open ", u"launch ", u"go to ", u"visit " }))
        return action("open_website", { { QStringLiteral("url"), cut(match, 0) } });

    if (_looks_like_app_request(normalized)) {
        // "launch xterm" asks to start xterm. Without a launch verb the text is taken as an
        // application only when the launcher can find one of that name.
        if (const auto verb = launch_verb_pattern().match(normalized); verb.hasMatch()) {
            const QString name = verb.captured(1).trimmed();
            if (!name.isEmpty())
                return action("launch_app", { { QStringLiteral("app_name"), name } });
        }
        if (!app_finder_ || app_finder_(normalized))
            return action("launch_app", { { QStringLiteral("app_name"), normalized } });
    }
    return std::nullopt;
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
