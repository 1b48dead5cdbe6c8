// The file actions: finding, opening, listing and reading anything the user names, and renaming,
// moving and deleting inside Desktop, Documents and Downloads only, after the user's "yes".

#include "assistant/actions/assistant_actions.h"

#include "platform/regular_file.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>
#include <QStringDecoder>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace norvellix {

namespace {

namespace fs = std::filesystem;

// Suffixes of files read as text.
const QStringList TEXT_FILE_EXTENSIONS { QStringLiteral(".txt"), QStringLiteral(".md"), QStringLiteral(".csv"),
    QStringLiteral(".json"), QStringLiteral(".yaml"), QStringLiteral(".yml"), QStringLiteral(".toml"),
    QStringLiteral(".ini"), QStringLiteral(".cfg"), QStringLiteral(".log"), QStringLiteral(".py"),
    QStringLiteral(".js"), QStringLiteral(".ts"), QStringLiteral(".tsx"), QStringLiteral(".jsx"),
    QStringLiteral(".html"), QStringLiteral(".css"), QStringLiteral(".xml"), QStringLiteral(".sql"),
    QStringLiteral(".bat"), QStringLiteral(".ps1"), QStringLiteral(".sh") };
// Suffixes of files that start a program when opened.
const QStringList kExecutableExtensions { QStringLiteral(".desktop"), QStringLiteral(".appimage"),
    QStringLiteral(".sh"), QStringLiteral(".run"), QStringLiteral(".bin"), QStringLiteral(".exe"),
    QStringLiteral(".msi"), QStringLiteral(".bat"), QStringLiteral(".cmd"), QStringLiteral(".ps1") };

constexpr int kMaxCollected = 20;
constexpr int kMaxReturned = 5;
constexpr qint64 kMaxContentBytes = 512000;
constexpr qsizetype kReadCodePoints = 1600;
constexpr int kListedNames = 8;
constexpr int kListedEntries = 50;

const QString kRenameOutside = QStringLiteral("I can only rename files inside Desktop, Documents, or Downloads.");
const QString kMoveOutside = QStringLiteral("I can only move files inside Desktop, Documents, or Downloads.");
const QString kMoveInto = QStringLiteral("I can only move files into Desktop, Documents, or Downloads.");
const QString kDeleteOutside = QStringLiteral("I can only delete files inside Desktop, Documents, or Downloads.");

ActionResult reply(bool success, const QString &message, std::optional<QVariantMap> data = std::nullopt)
{
    return ActionResult { success, message, std::move(data) };
}

// The refusal for a change of one of the allowed folders or the home folder itself.
ActionResult folder_itself(const char *verb, const QString &folder)
{
    return reply(false,
        QStringLiteral("I won't ") + QLatin1String(verb) + QLatin1Char(' ') + folder
            + QStringLiteral(" itself, only what's inside Desktop, Documents, or Downloads."));
}

QString without_trailing_slashes(QString path)
{
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    return path;
}

QString final_name(const QString &path)
{
    const QString trimmed = without_trailing_slashes(path);
    const QString name = QFileInfo(trimmed).fileName();
    return name.isEmpty() ? trimmed : name;
}

QString parent_of(const QString &path)
{
    return QFileInfo(without_trailing_slashes(path)).path();
}

QString home_folder()
{
    return QStandardPaths::writableLocation(QStandardPaths::HomeLocation);
}

fs::path to_fs(const QString &path)
{
    return fs::path(QFile::encodeName(path).toStdString());
}

// Whether anything is there, a dangling link included.
bool lexists(const QString &path)
{
    if (path.isEmpty())
        return false;
    std::error_code error;
    const fs::file_status status = fs::symlink_status(to_fs(path), error);
    return !error && fs::exists(status);
}

// The suffix from the last dot, lower-cased; none for a name that only starts with a dot.
QString suffix_of(const QString &path)
{
    const QString name = final_name(path);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot > 0 ? name.mid(dot).toLower() : QString();
}

bool is_text_like(const QString &path)
{
    return TEXT_FILE_EXTENSIONS.contains(suffix_of(path));
}

// A file that would start a program when opened: links followed, a regular file with an execute
// bit, or a launcher or script by its suffix.
bool is_executable(const QString &path)
{
    if (kExecutableExtensions.contains(suffix_of(path)))
        return true;
    std::error_code error;
    const fs::file_status status = fs::status(to_fs(path), error);
    if (error || !fs::is_regular_file(status))
        return false;
    const auto exec = fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec;
    return (status.permissions() & exec) != fs::perms::none;
}

// Trims, then strips every quote character from both ends.
QString strip_quotes(const QString &text)
{
    QString result = text.trimmed();
    auto quote = [](QChar c) { return c == QLatin1Char('"') || c == QLatin1Char('\''); };
    while (!result.isEmpty() && quote(result.front()))
        result.remove(0, 1);
    while (!result.isEmpty() && quote(result.back()))
        result.chop(1);
    return result;
}

// The value of an environment variable: by its exact name, else by a name equal to it ignoring
// case (chat lower-cases what the user typed).
std::optional<QString> variable_value(const QString &name)
{
    if (name.isEmpty())
        return std::nullopt;
    if (qEnvironmentVariableIsSet(name.toLocal8Bit().constData()))
        return qEnvironmentVariable(name.toLocal8Bit().constData());
    const QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const QString &key : environment.keys()) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return environment.value(key);
    }
    return std::nullopt;
}

} // namespace

QString expand_variables(const QString &text)
{
    static const QRegularExpression pattern(
        QStringLiteral("%([A-Za-z_][A-Za-z0-9_]*)%|\\$\\{([A-Za-z_][A-Za-z0-9_]*)\\}|\\$([A-Za-z_][A-Za-z0-9_]*)"));
    QString result;
    qsizetype at = 0;
    auto matches = pattern.globalMatch(text);
    while (matches.hasNext()) {
        const QRegularExpressionMatch match = matches.next();
        result += text.mid(at, match.capturedStart() - at);
        QString name;
        for (int group = 1; group <= 3 && name.isEmpty(); ++group)
            name = match.captured(group);
        const std::optional<QString> value = variable_value(name);
        result += value ? *value : match.captured(0);
        at = match.capturedEnd();
    }
    result += text.mid(at);
    return result;
}

QString expand_tilde(const QString &text)
{
    if (!text.startsWith(QLatin1Char('~')))
        return text;
    const QString home = home_folder();
    if (text.size() == 1 || text[1] == QLatin1Char('/'))
        return home + text.mid(1);
    return QFileInfo(home).path() + QLatin1Char('/') + text.mid(1);
}

namespace {

QString cleaned_path_text(const QString &text)
{
    return expand_tilde(expand_variables(strip_quotes(text)));
}

// The path with each missing component replaced by the one entry of its folder equal to it
// ignoring case; from the first component that has none (or several) the rest stays as typed.
QString case_insensitive_path(const QString &path)
{
    if (path.isEmpty())
        return path;
    const bool absolute = path.startsWith(QLatin1Char('/'));
    const QStringList parts = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    QString built = absolute ? QStringLiteral("/") : QString();
    auto join = [](const QString &base, const QString &name) {
        if (base.isEmpty())
            return name;
        return base.endsWith(QLatin1Char('/')) ? base + name : base + QLatin1Char('/') + name;
    };
    for (qsizetype i = 0; i < parts.size(); ++i) {
        const QString exact = join(built, parts[i]);
        if (lexists(exact)) {
            built = exact;
            continue;
        }
        const QDir folder(built.isEmpty() ? QStringLiteral(".") : built);
        QStringList found;
        for (const QString &entry :
            folder.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
            if (entry.compare(parts[i], Qt::CaseInsensitive) == 0)
                found.append(entry);
        }
        if (found.size() != 1) {
            for (qsizetype rest = i; rest < parts.size(); ++rest)
                built = join(built, parts[rest]);
            return built;
        }
        built = join(built, found.front());
    }
    return built;
}

// The path as it exists, exactly or ignoring case; none when neither exists.
std::optional<QString> existing_variant(const QString &path)
{
    if (lexists(path))
        return path;
    const QString folded = case_insensitive_path(path);
    if (lexists(folded))
        return folded;
    return std::nullopt;
}

bool is_folder(const QString &path)
{
    return !path.isEmpty() && QFileInfo(path).isDir();
}

// A folder, exactly or ignoring case.
std::optional<QString> existing_folder(const QString &path)
{
    if (is_folder(path))
        return path;
    const QString folded = case_insensitive_path(path);
    if (is_folder(folded))
        return folded;
    return std::nullopt;
}

QString joined(const QString &base, const QString &name)
{
    return QDir::cleanPath(base + QLatin1Char('/') + name);
}

// The allowed folder that a bare name such as "documents" names, whatever its case.
std::optional<QString> allowed_folder_named(const QString &text)
{
    const QString name = without_trailing_slashes(text);
    if (name.contains(QLatin1Char('/')))
        return std::nullopt;
    for (const QString &folder : AssistantActionExecutor::_allowed_folders()) {
        if (final_name(folder).compare(name, Qt::CaseInsensitive) == 0)
            return folder;
    }
    return std::nullopt;
}

// A relative path whose first component names an allowed folder ("downloads/archive") as the path
// below the home folder; any other text unchanged. The working folder never plays a part.
QString below_home_when_allowed(const QString &named)
{
    if (QDir::isAbsolutePath(named))
        return named;
    const qsizetype slash = named.indexOf(QLatin1Char('/'));
    if (slash <= 0)
        return named;
    if (const auto folder = allowed_folder_named(named.left(slash)))
        return QDir::cleanPath(*folder + named.mid(slash));
    return named;
}

// The first folder above `path` that exists, or the first item on the way that is no folder.
QString first_existing_ancestor(const QString &path)
{
    QString at = parent_of(path);
    while (!lexists(at) && at != parent_of(at))
        at = parent_of(at);
    return at;
}

// Length in code points, a surrogate pair counting once.
qsizetype code_points(const QString &text)
{
    qsizetype count = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
            ++i;
        ++count;
    }
    return count;
}

// The first `limit` code points of `text`.
QString first_code_points(const QString &text, qsizetype limit)
{
    qsizetype count = 0;
    qsizetype i = 0;
    while (i < text.size() && count < limit) {
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
            ++i;
        ++i;
        ++count;
    }
    return text.left(i);
}

// Character order by code point; QString's own order compares UTF-16 units, which puts a
// character beyond U+FFFF before one from U+E000 to U+FFFF.
bool code_point_less(const QString &a, const QString &b)
{
    return a.toUcs4() < b.toUcs4();
}

QString with_lf_line_ends(QString text)
{
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text;
}

// The start of the regular file `path` as text: at most `limit` code points after line ends are
// made LF, from a bounded read. A leading byte order mark is kept, invalid bytes become U+FFFD.
// Nothing when `path` is no regular file (a FIFO, a device), which is never waited on.
std::optional<QString> read_text_start(const QString &path, qsizetype limit)
{
    // A code point takes at most four bytes: this many hold `limit` of them and a CR's partner.
    const qint64 wanted = static_cast<qint64>(limit) * 4 + 4;
    std::optional<FileStart> start;
    try {
        start = read_regular_file_start(path, wanted);
    } catch (const PlatformError &error) {
        throw ActionError(QStringLiteral("could not read ") + path + QStringLiteral(": ")
            + QString::fromStdString(std::strerror(error.error_number())));
    }
    if (!start)
        return std::nullopt;
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom | QStringDecoder::Flag::Stateless);
    const QString decoded = decoder.decode(start->bytes);
    return first_code_points(with_lf_line_ends(decoded), limit);
}

QString joined_names(const QStringList &paths, qsizetype count)
{
    QStringList names;
    for (qsizetype i = 0; i < std::min(count, paths.size()); ++i)
        names.append(final_name(paths[i]));
    return names.join(QStringLiteral(", "));
}

} // namespace

DesktopOpener &AssistantActionExecutor::opener() const
{
    if (!platform_.opener)
        throw ActionError(QStringLiteral("opening files is not available on this system"));
    return *platform_.opener;
}

QString AssistantActionExecutor::trash_name()
{
#if defined(Q_OS_WIN)
    return QStringLiteral("the Recycle Bin");
#else
    return QStringLiteral("the trash");
#endif
}

QStringList AssistantActionExecutor::_allowed_folders()
{
    const QString home = home_folder();
    return { home + QStringLiteral("/Desktop"), home + QStringLiteral("/Documents"),
        home + QStringLiteral("/Downloads") };
}

// Blanks, "_" and "-" as one separator, so "project plan" names project_plan.txt.
static QString one_separator(QString text)
{
    text.replace(QLatin1Char('_'), QLatin1Char(' ')).replace(QLatin1Char('-'), QLatin1Char(' '));
    return text.simplified();
}

int AssistantActionExecutor::_path_match_score(const QString &path, const QString &raw_needle)
{
    const QString needle = one_separator(raw_needle);
    const QString name = one_separator(final_name(path).toLower());
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    const QString stem = dot > 0 ? name.left(dot) : name;
    if (name == needle)
        return 120;
    if (stem == needle)
        return 110;
    if (name.startsWith(needle))
        return 95;
    if (name.contains(needle))
        return 80;
    if (one_separator(path.toLower()).contains(needle))
        return 60;
    return _part_match_score(path, needle);
}

// A word as its singular, roughly: "recipes" and "recipe" are one word.
static QString word_stem(const QString &word)
{
    if (word.size() > 4 && word.endsWith(QLatin1String("ies")))
        return word.left(word.size() - 3) + QLatin1Char('y');
    if (word.size() > 3 && word.endsWith(QLatin1Char('s')) && !word.endsWith(QLatin1String("ss")))
        return word.left(word.size() - 1);
    return word;
}

int AssistantActionExecutor::_part_match_score(const QString &path, const QString &needle)
{
    // The kinds of item people name beside a name, and the suffixes each stands for.
    static const QHash<QString, QStringList> kinds = {
        { QStringLiteral("spreadsheet"), { QStringLiteral("xlsx"), QStringLiteral("xls"), QStringLiteral("ods"), QStringLiteral("csv") } },
        { QStringLiteral("document"), {} },
        { QStringLiteral("doc"), {} },
        { QStringLiteral("file"), {} },
        { QStringLiteral("folder"), {} },
        { QStringLiteral("photo"), { QStringLiteral("jpg"), QStringLiteral("jpeg"), QStringLiteral("png"), QStringLiteral("heic"), QStringLiteral("webp"), QStringLiteral("gif") } },
        { QStringLiteral("picture"), { QStringLiteral("jpg"), QStringLiteral("jpeg"), QStringLiteral("png"), QStringLiteral("heic"), QStringLiteral("webp"), QStringLiteral("gif") } },
        { QStringLiteral("image"), { QStringLiteral("jpg"), QStringLiteral("jpeg"), QStringLiteral("png"), QStringLiteral("heic"), QStringLiteral("webp"), QStringLiteral("gif"), QStringLiteral("svg") } },
        { QStringLiteral("pdf"), { QStringLiteral("pdf") } },
        { QStringLiteral("presentation"), { QStringLiteral("pptx"), QStringLiteral("ppt"), QStringLiteral("odp"), QStringLiteral("pdf") } },
        { QStringLiteral("slide"), { QStringLiteral("pptx"), QStringLiteral("ppt"), QStringLiteral("odp"), QStringLiteral("pdf") } },
    };
    static const QSet<QString> filler = { QStringLiteral("the"), QStringLiteral("my"), QStringLiteral("a"),
        QStringLiteral("an"), QStringLiteral("of"), QStringLiteral("for"), QStringLiteral("called"),
        QStringLiteral("named"), QStringLiteral("our"), QStringLiteral("this"), QStringLiteral("that") };
    static const QRegularExpression word_pattern(QStringLiteral(R"([\p{L}\p{N}]+)"),
        QRegularExpression::UseUnicodePropertiesOption);
    const auto words_of = [](const QString &text) {
        QStringList words;
        for (auto it = word_pattern.globalMatch(text); it.hasNext();)
            words << word_stem(it.next().captured(0));
        return words;
    };
    QStringList wanted;
    QStringList suffixes;
    for (const QString &word : words_of(one_separator(needle))) {
        if (filler.contains(word))
            continue;
        if (const auto kind = kinds.constFind(word); kind != kinds.cend()) {
            suffixes << *kind;
            continue;
        }
        wanted << word;
    }
    // A name of one word is matched whole above; the parts of a longer one are matched here.
    if (wanted.size() < 2 && !(wanted.size() == 1 && !suffixes.isEmpty()))
        return 0;
    const QString name = final_name(path).toLower();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (!suffixes.isEmpty() && (dot <= 0 || !suffixes.contains(name.mid(dot + 1))))
        return 0;
    const QStringList name_words = words_of(one_separator(dot > 0 ? name.left(dot) : name));
    // The item's own name, and the two folders it is in.
    const QStringList parts = path.toLower().split(QLatin1Char('/'), Qt::SkipEmptyParts);
    QStringList near_words = name_words;
    for (qsizetype i = std::max<qsizetype>(0, parts.size() - 3); i + 1 < parts.size(); ++i)
        near_words << words_of(one_separator(parts.at(i)));
    const auto all_in = [&](const QStringList &words) {
        return std::all_of(wanted.cbegin(), wanted.cend(), [&](const QString &word) { return words.contains(word); });
    };
    if (all_in(name_words))
        return 70;
    if (all_in(near_words))
        return 50;
    return 0;
}

bool AssistantActionExecutor::can_find_item_by_part(const QString &name) const
{
    try {
        if (name.trimmed().isEmpty() || name.split(QLatin1Char(' '), Qt::SkipEmptyParts).size() > 6)
            return false;
        return can_find_item(name) || !_find_paths(name, QStringLiteral("name")).isEmpty();
    } catch (...) {
        return false;
    }
}

QStringList AssistantActionExecutor::_find_paths(const QString &query, const QString &mode) const
{
    const QString needle = query.toLower().trimmed();
    const bool content = mode == QLatin1String("content");
    struct Hit {
        QString path;
        int score;
    };
    std::vector<Hit> hits;
    for (const QString &root : _allowed_folders()) {
        if (static_cast<int>(hits.size()) >= kMaxCollected)
            break;
        if (!QFileInfo(root).isDir())
            continue;
        // Links to folders are not entered, so the walk never leaves the root nor loops.
        QDirIterator walk(
            root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
        while (static_cast<int>(hits.size()) < kMaxCollected && walk.hasNext()) {
            const QString path = walk.next();
            const int name_score = _path_match_score(path, needle);
            if (!content) {
                if (name_score > 0)
                    hits.push_back({ path, name_score });
                continue;
            }
            const QFileInfo info = walk.fileInfo();
            if (!info.isFile() || !is_text_like(path) || info.size() > kMaxContentBytes)
                continue;
            std::optional<FileStart> bytes;
            try {
                bytes = read_regular_file_start(path, kMaxContentBytes);
            } catch (const PlatformError &) {
                continue; // a file that cannot be read is passed over; the rest of its folder is not
            }
            // Swapped for a FIFO or device since the walk looked, or grown past the limit.
            if (!bytes || !bytes->whole)
                continue;
            QStringDecoder decoder(QStringDecoder::Utf8);
            // Bytes that are no UTF-8 are left out, so a word they interrupt still matches.
            QString text = QString(decoder.decode(bytes->bytes)).toLower();
            text.remove(QChar(QChar::ReplacementCharacter));
            if (text.contains(needle))
                hits.push_back({ path, name_score + 5 });
        }
    }
    std::stable_sort(hits.begin(), hits.end(), [](const Hit &a, const Hit &b) {
        if (a.score != b.score)
            return a.score > b.score;
        const qsizetype length_a = code_points(a.path);
        const qsizetype length_b = code_points(b.path);
        if (length_a != length_b)
            return length_a < length_b;
        return code_point_less(final_name(a.path).toLower(), final_name(b.path).toLower());
    });
    QStringList best;
    for (const Hit &hit : hits) {
        if (best.size() >= kMaxReturned)
            break;
        best.append(hit.path);
    }
    return best;
}

std::optional<QString> AssistantActionExecutor::_resolve_user_path(
    const QString &path_value, bool *found_by_search) const
{
    if (found_by_search)
        *found_by_search = false;
    QString named = cleaned_path_text(path_value);
    if (named.isEmpty())
        return std::nullopt;
    // "documents" means the folder, never the best match found inside it.
    if (const auto folder = allowed_folder_named(named))
        return lexists(*folder) ? std::optional<QString>(*folder) : std::nullopt;
    // A relative path is taken below the allowed folders only: the working folder of a program
    // started with the session is arbitrary.
    named = below_home_when_allowed(named);
    if (QDir::isAbsolutePath(named))
        return existing_variant(named);
    for (const QString &root : _allowed_folders()) {
        if (const auto existing = existing_variant(joined(root, named)))
            return existing;
    }
    const QStringList found = _find_paths(path_value, QStringLiteral("name"));
    if (found.isEmpty())
        return std::nullopt;
    if (found_by_search)
        *found_by_search = true;
    return found.front();
}

bool AssistantActionExecutor::can_find_item(const QString &name) const
{
    try {
        QString named = cleaned_path_text(name.trimmed());
        if (named.isEmpty())
            return false;
        if (const auto folder = allowed_folder_named(named))
            return lexists(*folder);
        named = below_home_when_allowed(named);
        if (QDir::isAbsolutePath(named))
            return existing_variant(named).has_value() && _is_safe_file_action_target(named);
        for (const QString &root : _allowed_folders()) {
            if (existing_variant(joined(root, named)))
                return true;
        }
        // Blanks, underscores and hyphens are one separator in a spoken name.
        const auto spoken = [](QString text) {
            text = text.toLower();
            for (QChar &c : text) {
                if (c == QLatin1Char('_') || c == QLatin1Char('-'))
                    c = QLatin1Char(' ');
            }
            return text.simplified();
        };
        const QString wanted = spoken(named);
        if (wanted.contains(QLatin1Char('/')))
            return false;
        for (const QString &root : _allowed_folders()) {
            const QFileInfoList entries = QDir(root).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot);
            for (const QFileInfo &entry : entries) {
                if (spoken(entry.completeBaseName()) == wanted || spoken(entry.fileName()) == wanted)
                    return true;
            }
        }
        return false;
    } catch (...) {
        return false;
    }
}

bool AssistantActionExecutor::_is_safe_file_action_target(const QString &path)
{
    try {
        const QString expanded = expand_tilde(path);
        if (expanded.isEmpty())
            return false;
        auto resolved = [](const QString &text) {
            fs::path real = fs::weakly_canonical(fs::absolute(to_fs(without_trailing_slashes(text))));
            if (!real.empty() && real.filename().empty())
                real = real.parent_path();
            return real;
        };
        const fs::path target = resolved(expanded);
        for (const QString &folder : _allowed_folders()) {
            const fs::path root = resolved(folder);
            // Component by component, exactly: "Documents-evil" is no descendant of "Documents".
            auto t = target.begin();
            auto r = root.begin();
            while (r != root.end() && t != target.end() && *r == *t) {
                ++r;
                ++t;
            }
            if (r == root.end())
                return true;
        }
        return false;
    } catch (...) {
        return false;
    }
}

std::optional<QString> AssistantActionExecutor::_protected_folder_name(const QString &path)
{
    try {
        // The item itself, its folder resolved: a link to Documents is only a link, but a path
        // that leads to Documents through links or ".." is Documents.
        auto item = [](const QString &text) {
            const fs::path absolute = fs::absolute(to_fs(without_trailing_slashes(text))).lexically_normal();
            fs::path named = absolute;
            if (named.filename().empty())
                named = named.parent_path();
            if (!named.has_parent_path() || named.parent_path() == named)
                return named;
            return fs::weakly_canonical(named.parent_path()) / named.filename();
        };
        const QString expanded = expand_tilde(path);
        if (expanded.isEmpty())
            return std::nullopt;
        const fs::path target = item(expanded);
        const fs::path resolved_target = fs::weakly_canonical(target);
        const QString home = home_folder();
        if (target == item(home) || resolved_target == fs::weakly_canonical(to_fs(home)))
            return QStringLiteral("your home folder");
        for (const QString &folder : _allowed_folders()) {
            if (target == item(folder))
                return QStringLiteral("the ") + final_name(folder) + QStringLiteral(" folder");
        }
        return std::nullopt;
    } catch (...) {
        // A path that cannot be examined is judged by the allowed-folder test.
        return std::nullopt;
    }
}

QString AssistantActionExecutor::_resolve_destination_path(
    const QString &destination_value, const QString &source) const
{
    QString named = cleaned_path_text(destination_value);
    const QString name = final_name(source);
    // "desktop", "documents" and "downloads" name those folders, whatever their case.
    if (const auto folder = allowed_folder_named(named))
        return joined(*folder, name);
    named = below_home_when_allowed(named);
    if (QDir::isAbsolutePath(named)) {
        if (const auto folder = existing_folder(named))
            return joined(QFileInfo(*folder).absoluteFilePath(), name);
        // A place that does not exist yet: with a file suffix it is the item's new name,
        // without one a new folder that receives the item under its own name.
        const QString place = QDir::cleanPath(case_insensitive_path(named));
        return suffix_of(place).isEmpty() ? joined(place, name) : place;
    }
    // Relative: below the allowed folders only, never the program's working folder.
    for (const QString &root : _allowed_folders()) {
        if (const auto folder = existing_folder(joined(root, named)))
            return joined(*folder, name);
    }
    const QString home = home_folder();
    if (named.split(QLatin1Char('/'), Qt::SkipEmptyParts).size() > 1)
        return QDir::cleanPath(case_insensitive_path(joined(home, named)));
    return joined(joined(home + QStringLiteral("/Documents"), named), name);
}

ActionResult AssistantActionExecutor::_open_path(const QString &path, const QString &message, const QString &what)
{
    if (!lexists(path))
        return reply(false, QStringLiteral("I couldn't find ") + path + QStringLiteral(" on this computer."));
    try {
        opener().open_path(path);
    } catch (const PlatformError &error) {
        // The desktop's word, as a sentence: the item was not opened, and why.
        return reply(false,
            QStringLiteral("I couldn't open ") + (what.isEmpty() ? final_name(path) : what) + QStringLiteral(": ")
                + QString::fromUtf8(error.what()) + QLatin1Char('.'));
    }
    return reply(true, message);
}

ActionResult AssistantActionExecutor::_search_path(const QVariantMap &payload)
{
    const QString query = payload::text(payload.value(QStringLiteral("query"))).trimmed();
    if (query.isEmpty())
        return reply(false, QStringLiteral("I need a file or folder name to search for."));
    QString mode = payload::text(payload.value(QStringLiteral("search_mode"))).trimmed().toLower();
    if (mode.isEmpty())
        mode = QStringLiteral("name");
    const bool content = mode == QLatin1String("content");
    const bool open_first = !payload.contains(QStringLiteral("open_first"))
        || payload::given(payload.value(QStringLiteral("open_first")));

    const QStringList matches = _find_paths(query, mode);
    const QString quoted = QLatin1Char('\'') + query + QLatin1Char('\'');
    if (matches.isEmpty()) {
        if (content)
            return reply(false,
                QStringLiteral("I couldn't find any text files mentioning ") + quoted
                    + QStringLiteral(" in your common folders."));
        return reply(false,
            QStringLiteral("I couldn't find anything matching ") + quoted + QStringLiteral(" in your common folders."));
    }

    const QString best = matches.front();
    const QString best_name = final_name(best);
    // A program or script is never started by a search: its folder is opened instead.
    const bool executable = is_executable(best);
    if (open_first) {
        try {
            opener().open_path(executable ? parent_of(best) : best);
        } catch (const PlatformError &error) {
            // Found all the same: the reply says so, and that the desktop did not open it.
            const QVariantMap data { { QStringLiteral("matches"), matches }, { QStringLiteral("search_mode"), mode } };
            return reply(true,
                QStringLiteral("I found ") + best_name + QStringLiteral(", but couldn't open ")
                    + (executable ? QStringLiteral("its folder") : QStringLiteral("it")) + QStringLiteral(": ")
                    + QString::fromUtf8(error.what()) + QLatin1Char('.'),
                data);
        }
    }

    if (matches.size() == 1) {
        const QVariantMap data { { QStringLiteral("matches"), QStringList { best } } };
        QString message;
        if (!open_first)
            message = QStringLiteral("I found ") + best_name + QStringLiteral(" for you.");
        else if (content && executable)
            message = QStringLiteral("I found one text match for ") + quoted
                + QStringLiteral(" and opened the folder of ") + best_name + QLatin1Char('.');
        else if (content)
            message = QStringLiteral("I found one text match for ") + quoted + QStringLiteral(" and opened ")
                + best_name + '.';
        else if (executable)
            message = QStringLiteral("I found ") + best_name + QStringLiteral(" and opened its folder for you.");
        else
            message = QStringLiteral("I found and opened ") + best_name + QStringLiteral(" for you.");
        return reply(true, message, data);
    }

    const QVariantMap data { { QStringLiteral("matches"), matches }, { QStringLiteral("search_mode"), mode } };
    const QString names = joined_names(matches, 3);
    // The reply names what was opened, and the others beside it.
    const QString others = joined_names(matches.mid(1), 3);
    QString message;
    if (!open_first)
        message = QStringLiteral("I found these for ") + quoted + QStringLiteral(": ") + names + QLatin1Char('.');
    else if (executable)
        message = QStringLiteral("I opened the folder of ") + best_name + QStringLiteral(", the closest match for ")
            + quoted + QStringLiteral(". I also found ") + others + QLatin1Char('.');
    else
        message = QStringLiteral("I opened ") + best_name + QStringLiteral(", the closest match for ") + quoted
            + QStringLiteral(". I also found ") + others + QLatin1Char('.');
    return reply(true, message, data);
}

ActionResult AssistantActionExecutor::_open_path_action(const QVariantMap &payload)
{
    const QString text = payload::text(payload.value(QStringLiteral("path"))).trimmed();
    if (text.isEmpty())
        return reply(false, QStringLiteral("I need a file or folder path to open."));
    bool found_by_search = false;
    const std::optional<QString> path = _resolve_user_path(text, &found_by_search);
    if (!path)
        return reply(false, QStringLiteral("I couldn't find ") + text + QStringLiteral(" on this computer."));
    // A name the search guessed never starts a program; a path the user named opens as asked.
    if (found_by_search && is_executable(*path))
        return _open_path(parent_of(*path),
            QStringLiteral("I opened the folder of ") + final_name(*path) + QStringLiteral(" for you."));
    return _open_path(*path, QStringLiteral("I opened ") + final_name(*path) + QStringLiteral(" for you."));
}

ActionResult AssistantActionExecutor::_list_directory(const QVariantMap &payload)
{
    const QString text = payload::text(payload.value(QStringLiteral("path"))).trimmed();
    std::optional<QString> path;
    if (text.isEmpty())
        path = lexists(home_folder()) ? std::optional<QString>(home_folder()) : std::nullopt;
    else
        path = _resolve_user_path(text);
    if (!path)
        return reply(false,
            QStringLiteral("I couldn't find ") + (text.isEmpty() ? QStringLiteral("that folder") : text)
                + QStringLiteral(" on this computer."));
    const QString name = final_name(*path);
    if (!is_folder(*path))
        return reply(false, name + QStringLiteral(" is a file, not a folder."));

    QFileInfoList entries = QDir(*path).entryInfoList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::NoSort);
    std::stable_sort(entries.begin(), entries.end(), [](const QFileInfo &a, const QFileInfo &b) {
        if (a.isDir() != b.isDir())
            return a.isDir();
        return code_point_less(a.fileName().toLower(), b.fileName().toLower());
    });
    QStringList bare;
    QStringList shown;
    for (const QFileInfo &entry : entries) {
        if (bare.size() < kListedEntries)
            bare.append(entry.fileName());
        if (shown.size() < kListedNames)
            shown.append(entry.fileName() + (entry.isDir() ? QStringLiteral("/") : QString()));
    }
    QVariantMap data { { QStringLiteral("path"), *path }, { QStringLiteral("entries"), bare } };
    if (entries.isEmpty())
        return reply(true, name + QStringLiteral(" is empty."), data);
    return reply(true,
        QStringLiteral("In ") + name + QStringLiteral(" I can see: ") + shown.join(QStringLiteral(", ")) + '.', data);
}

ActionResult AssistantActionExecutor::_read_text_file(const QVariantMap &payload)
{
    const QString text = payload::text(payload.value(QStringLiteral("path"))).trimmed();
    if (text.isEmpty())
        return reply(false, QStringLiteral("I need a file path to read."));
    const std::optional<QString> path = _resolve_user_path(text);
    if (!path)
        return reply(false, QStringLiteral("I couldn't find ") + text + QStringLiteral(" on this computer."));
    const QString name = final_name(*path);
    if (is_folder(*path))
        return reply(false, name + QStringLiteral(" is a folder. Ask me to list it instead."));
    if (!is_text_like(*path))
        return reply(false, name + QStringLiteral(" doesn't look like a text file I can read safely yet."));

    // One character past the limit tells whether there is more.
    const std::optional<QString> read = read_text_start(*path, kReadCodePoints + 1);
    if (!read)
        return reply(false, name + QStringLiteral(" isn't a regular file, so I won't read it."));
    const QString &start = *read;
    const QString content = first_code_points(start, kReadCodePoints).trimmed();
    if (content.isEmpty())
        return reply(true, name + QStringLiteral(" is empty."),
            QVariantMap { { QStringLiteral("path"), *path }, { QStringLiteral("content"), QString() } });
    return reply(true, QStringLiteral("Here's the start of ") + name + QStringLiteral(": ") + content,
        QVariantMap { { QStringLiteral("path"), *path }, { QStringLiteral("content"), content },
            { QStringLiteral("truncated"), code_points(start) > code_points(content) } });
}

ActionResult AssistantActionExecutor::_rename_path(const QVariantMap &payload)
{
    const QString source_text = payload::text(payload.value(QStringLiteral("source"))).trimmed();
    const QString new_name = payload::text(payload.value(QStringLiteral("new_name"))).trimmed();
    if (source_text.isEmpty() || new_name.isEmpty())
        return reply(false, QStringLiteral("I need the current file name and the new name to rename something."));
    const std::optional<QString> source = _resolve_user_path(source_text);
    if (!source || !lexists(*source))
        return reply(false, QStringLiteral("I couldn't find ") + source_text + QStringLiteral(" on this computer."));
    if (const auto folder = _protected_folder_name(*source))
        return folder_itself("rename", *folder);
    if (!_is_safe_file_action_target(*source))
        return reply(false, kRenameOutside);
    if (new_name.contains(QLatin1Char('/')) || new_name.contains(QLatin1Char('\\')) || new_name == QLatin1String(".")
        || new_name == QLatin1String(".."))
        throw ActionError(QStringLiteral("\"") + new_name + QStringLiteral("\" is not a valid name"));
    const QString destination = parent_of(*source) + QLatin1Char('/') + new_name;
    if (lexists(destination))
        return reply(false, final_name(destination) + QStringLiteral(" already exists, so I won't overwrite it."));
    return _queue_pending_action(QStringLiteral("rename_path"),
        { { QStringLiteral("source"), *source }, { QStringLiteral("destination"), destination } },
        QStringLiteral("Rename ") + *source + QStringLiteral(" to ") + destination);
}

ActionResult AssistantActionExecutor::_move_path(const QVariantMap &payload)
{
    const QString source_text = payload::text(payload.value(QStringLiteral("source"))).trimmed();
    const QString destination_text = payload::text(payload.value(QStringLiteral("destination"))).trimmed();
    if (source_text.isEmpty() || destination_text.isEmpty())
        return reply(false, QStringLiteral("I need both the item to move and where it should go."));
    const std::optional<QString> source = _resolve_user_path(source_text);
    if (!source || !lexists(*source))
        return reply(false, QStringLiteral("I couldn't find ") + source_text + QStringLiteral(" on this computer."));
    if (const auto folder = _protected_folder_name(*source))
        return folder_itself("move", *folder);
    if (!_is_safe_file_action_target(*source))
        return reply(false, kMoveOutside);
    const QString destination = _resolve_destination_path(destination_text, *source);
    const QString parent = parent_of(destination);
    if (!_is_safe_file_action_target(parent) || _protected_folder_name(destination))
        return reply(false, kMoveInto);
    if (lexists(destination))
        return reply(false,
            final_name(destination) + QStringLiteral(" already exists at the destination, so I won't overwrite it."));
    QString description = QStringLiteral("Move ") + *source + QStringLiteral(" to ") + destination;
    if (!lexists(parent)) {
        // Folders that do not exist yet are made at "yes"; the question says so. An item on the
        // way that is no folder would stop that: refused now.
        const QString ancestor = first_existing_ancestor(destination);
        if (!is_folder(ancestor))
            return reply(false,
                final_name(ancestor) + QStringLiteral(" is a file, not a folder, so I can't move anything into it."));
        description += QStringLiteral(", making the new folder ") + parent;
    } else if (!is_folder(parent)) {
        return reply(
            false, final_name(parent) + QStringLiteral(" is a file, not a folder, so I can't move anything into it."));
    }
    return _queue_pending_action(QStringLiteral("move_path"),
        { { QStringLiteral("source"), *source }, { QStringLiteral("destination"), destination } }, description);
}

ActionResult AssistantActionExecutor::_delete_path(const QVariantMap &payload)
{
    const QString text = payload::text(payload.value(QStringLiteral("path"))).trimmed();
    if (text.isEmpty())
        return reply(false, QStringLiteral("I need the file or folder name you want deleted."));
    const std::optional<QString> target = _resolve_user_path(text);
    if (!target || !lexists(*target))
        return reply(false, QStringLiteral("I couldn't find ") + text + QStringLiteral(" on this computer."));
    if (const auto folder = _protected_folder_name(*target))
        return folder_itself("delete", *folder);
    if (!_is_safe_file_action_target(*target))
        return reply(false, kDeleteOutside);
    return _queue_pending_action(QStringLiteral("delete_path"), { { QStringLiteral("target"), *target } },
        QStringLiteral("Move ") + *target + QStringLiteral(" to ") + trash_name());
}

void AssistantActionExecutor::_move_to_recycle_bin(const QString &target)
{
    if (!lexists(target))
        throw ActionError(target);
    if (!platform_.recycle_bin)
        throw ActionError(trash_name() + QStringLiteral(" is not available on this system"));
    try {
        platform_.recycle_bin->move_to_trash(target);
    } catch (const PlatformError &error) {
        const int code = error.error_number() != 0 ? error.error_number() : 1;
#if defined(Q_OS_WIN)
        throw ActionError(QStringLiteral("Recycle Bin operation failed with code %1").arg(code));
#else
        throw ActionError(QStringLiteral("moving to the trash failed with code %1").arg(code));
#endif
    }
}

} // namespace norvellix
