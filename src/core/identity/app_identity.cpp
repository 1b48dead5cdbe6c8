#include "core/identity/app_identity.h"

#include "base/app_key.h"

#include <QHash>
#include <QStringList>
#include <QStringView>

#include <optional>

namespace norvellix {

namespace {

struct ExactIndex {
    QHash<QString, const AppAlias *> by_key; // normalised key -> entry
    QHash<QString, const AppAlias *> by_display_name; // display name as written -> first entry
};

const ExactIndex &exact_index()
{
    static const ExactIndex index = [] {
        ExactIndex built;
        for (const AppAlias &alias : AppIdentity::EXACT_ALIASES()) {
            built.by_key.insert(AppIdentity::normalize_key(alias.key), &alias);
            if (!built.by_display_name.contains(alias.display_name))
                built.by_display_name.insert(alias.display_name, &alias);
        }
        return built;
    }();
    return index;
}

// Title case of one word: its first character (a whole code point) in title case.
QString title_case_word(const QString &word)
{
    const QList<uint> points = word.toUcs4();
    if (points.isEmpty())
        return word;
    const char32_t first = QChar::toTitleCase(static_cast<char32_t>(points.front()));
    QString result = QString::fromUcs4(&first, 1);
    result
        += QString::fromUcs4(reinterpret_cast<const char32_t *>(points.constData()) + 1, points.size() - 1).toLower();
    return result;
}

// The code point that ends right before `at`, or nothing at the start of the text.
std::optional<char32_t> point_before(QStringView text, qsizetype at)
{
    if (at <= 0)
        return std::nullopt;
    const QChar last = text[at - 1];
    if (last.isLowSurrogate() && at >= 2 && text[at - 2].isHighSurrogate())
        return QChar::surrogateToUcs4(text[at - 2], last);
    return last.unicode();
}

// The code point that starts at `at`, or nothing at the end of the text.
std::optional<char32_t> point_at(QStringView text, qsizetype at)
{
    if (at >= text.size())
        return std::nullopt;
    const QChar first = text[at];
    if (first.isHighSurrogate() && at + 1 < text.size() && text[at + 1].isLowSurrogate())
        return QChar::surrogateToUcs4(first, text[at + 1]);
    return first.unicode();
}

bool is_word_character(std::optional<char32_t> point)
{
    return point && QChar::isLetterOrNumber(*point);
}

// Whether `keyword` occurs in `text` as a whole word: no letter or digit right before or right
// after it. "word" is in "microsoft word a.docx" but not in "reset your password".
bool contains_word(QStringView text, QStringView keyword)
{
    for (qsizetype at = text.indexOf(keyword); at >= 0; at = text.indexOf(keyword, at + 1)) {
        if (!is_word_character(point_before(text, at)) && !is_word_character(point_at(text, at + keyword.size())))
            return true;
    }
    return false;
}

} // namespace

const std::vector<AppAlias> &AppIdentity::EXACT_ALIASES()
{
    static const std::vector<AppAlias> table {
        { "chrome", "Google Chrome", "Social" },
        { "msedge", "Microsoft Edge", "Social" },
        { "edge", "Microsoft Edge", "Social" },
        { "firefox", "Mozilla Firefox", "Social" },
        { "opera", "Opera", "Social" },
        { "discord", "Discord", "Social" },
        { "whatsapp", "WhatsApp", "Social" },
        { "telegram", "Telegram", "Social" },
        { "slack", "Slack", "Productive" },
        { "teams", "Microsoft Teams", "Productive" },
        { "outlook", "Microsoft Outlook", "Productive" },
        { "onenote", "Microsoft OneNote", "Productive" },
        { "winword", "Microsoft Word", "Productive" },
        { "word", "Microsoft Word", "Productive" },
        { "excel", "Microsoft Excel", "Productive" },
        { "powerpnt", "Microsoft PowerPoint", "Productive" },
        { "powerpoint", "Microsoft PowerPoint", "Productive" },
        { "code", "VS Code", "Development" },
        { "vscode", "VS Code", "Development" },
        { "devenv", "Visual Studio", "Development" },
        { "visual studio", "Visual Studio", "Development" },
        { "pycharm64", "PyCharm", "Development" },
        { "pycharm", "PyCharm", "Development" },
        { "sublime_text", "Sublime Text", "Development" },
        { "notepad++", "Notepad++", "Development" },
        { "powershell", "PowerShell", "Development" },
        { "pwsh", "PowerShell", "Development" },
        { "cmd", "Command Prompt", "Development" },
        { "windowsterminal", "Windows Terminal", "Development" },
        { "terminal", "Terminal", "Development" },
        { "python", "Python", "Development" },
        { "node", "Node.js", "Development" },
        { "git", "Git", "Development" },
        { "githubdesktop", "GitHub Desktop", "Development" },
        { "docker", "Docker", "Development" },
        { "spotify", "Spotify", "Entertainment" },
        { "vlc", "VLC Media Player", "Entertainment" },
        { "netflix", "Netflix", "Entertainment" },
        { "steam", "Steam", "Entertainment" },
        { "obs64", "OBS Studio", "Productive" },
        { "figma", "Figma", "Productive" },
        { "photoshop", "Adobe Photoshop", "Productive" },
        { "illustrator", "Adobe Illustrator", "Productive" },
    };
    return table;
}

const std::vector<AppAlias> &AppIdentity::KEYWORD_ALIASES()
{
    static const std::vector<AppAlias> table {
        { "youtube", "YouTube", "Entertainment" },
        { "google chrome", "Google Chrome", "Social" },
        { "microsoft edge", "Microsoft Edge", "Social" },
        { "mozilla firefox", "Mozilla Firefox", "Social" },
        { "visual studio code", "VS Code", "Development" },
        { "visual studio", "Visual Studio", "Development" },
        { "pycharm", "PyCharm", "Development" },
        { "spotify", "Spotify", "Entertainment" },
        { "discord", "Discord", "Social" },
        { "whatsapp", "WhatsApp", "Social" },
        { "telegram", "Telegram", "Social" },
        { "slack", "Slack", "Productive" },
        { "teams", "Microsoft Teams", "Productive" },
        { "outlook", "Microsoft Outlook", "Productive" },
        { "excel", "Microsoft Excel", "Productive" },
        { "word", "Microsoft Word", "Productive" },
        { "powerpoint", "Microsoft PowerPoint", "Productive" },
        { "figma", "Figma", "Productive" },
        { "docker", "Docker", "Development" },
        { "powershell", "PowerShell", "Development" },
        { "terminal", "Terminal", "Development" },
        { "steam", "Steam", "Entertainment" },
        { "netflix", "Netflix", "Entertainment" },
    };
    return table;
}

QString AppIdentity::normalize_key(const QString &name)
{
    return app_name_key(name);
}

AppIdentityInfo AppIdentity::identify(const QString &app_name, const QString &window_title)
{
    const QString normalized = normalize_key(app_name);
    const QString title_normalized = normalize_key(window_title);
    QString combined = normalized;
    if (!title_normalized.isEmpty())
        combined = combined.isEmpty() ? title_normalized : combined + QLatin1Char(' ') + title_normalized;

    if (normalized.isEmpty() && title_normalized.isEmpty())
        return _result(QStringLiteral("Unknown"), QString::fromLatin1(CATEGORY_OTHER));

    // A stored display name identifies as itself, so identifying twice changes nothing.
    const ExactIndex &index = exact_index();
    if (const AppAlias *alias = index.by_display_name.value(app_name))
        return _result(alias->display_name, alias->category);

    if (const AppAlias *alias = index.by_key.value(normalized))
        return _result(alias->display_name, alias->category);

    // A process name holds its keyword anywhere ("steamwebhelper" is Steam); a window title
    // only as a whole word, since titles are the user's own text ("Reset your password" is not
    // Microsoft Word). A keyword may span the blank that joins name and title.
    for (const AppAlias &alias : KEYWORD_ALIASES()) {
        if (normalized.contains(alias.key) || contains_word(combined, alias.key))
            return _result(alias.display_name, alias.category);
    }

    if (!app_name.isEmpty())
        return _result(_friendly_label(app_name), QString::fromLatin1(CATEGORY_OTHER));
    // A name made from a title alone is kept short and free of invisible or reordering
    // characters: titles carry private text of any length.
    return _result(title_for_name(_friendly_label(title_for_name(window_title))), QString::fromLatin1(CATEGORY_OTHER));
}

QString AppIdentity::categorize(const QString &app_name, const QString &window_title)
{
    return identify(app_name, window_title).category;
}

QString AppIdentity::friendly_name(const QString &app_name, const QString &window_title)
{
    return identify(app_name, window_title).display_name;
}

QString AppIdentity::_friendly_label(const QString &raw_name)
{
    const QString normalized = normalize_key(raw_name);
    if (normalized.isEmpty())
        return QStringLiteral("Unknown");
    QStringList words = normalized.split(QLatin1Char(' '));
    for (QString &word : words) {
        if (word.toUcs4().size() <= 3)
            word = word.toUpper();
        else
            word = title_case_word(word);
    }
    return words.join(QLatin1Char(' '));
}

QString AppIdentity::title_for_name(const QString &title)
{
    QString kept;
    int taken = 0;
    for (const char32_t code : title.toUcs4()) {
        if (taken >= kMaxTitleNameLength)
            break;
        const QChar::Category category = QChar::category(code);
        if (category == QChar::Other_Control || category == QChar::Other_Format || category == QChar::Other_Surrogate
            || category == QChar::Other_NotAssigned || code == 0xFFFD)
            continue;
        kept += QString::fromUcs4(&code, 1);
        ++taken;
    }
    return kept;
}

qsizetype AppIdentity::name_length(const QString &name)
{
    return QStringView(name).toUcs4().size();
}

QString AppIdentity::shown_name(const QString &name)
{
    // Cheap for the usual short name; a code point never has more than two UTF-16 units.
    if (name.size() <= kMaxNameLength)
        return name;
    const QList<uint> points = QStringView(name).toUcs4();
    if (points.size() <= kMaxNameLength)
        return name;
    return QString::fromUcs4(reinterpret_cast<const char32_t *>(points.constData()), kMaxNameLength - 1)
        + QChar(0x2026);
}

AppIdentityInfo AppIdentity::_result(const QString &display_name, const QString &category)
{
    return AppIdentityInfo { display_name, category, category.toLower() };
}

} // namespace norvellix
