#include "platform/linux/linux_app_launcher.h"

#include "platform/linux/xdg_app_discovery.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QStandardPaths>

#include <cerrno>

namespace norvellix {

namespace {

bool is_executable_file(const QFileInfo &info)
{
    return info.isFile() && info.isExecutable();
}

bool desktop_boolean(const QString &value)
{
    return value.trimmed() == QLatin1String("true");
}

// Undoes the escapes of a desktop-entry string value (\s \n \t \r \\).
QString unescape_value(const QString &value)
{
    QString out;
    out.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value[i];
        if (c != QLatin1Char('\\') || i + 1 == value.size()) {
            out += c;
            continue;
        }
        const QChar next = value[++i];
        switch (next.unicode()) {
        case 's':
            out += QLatin1Char(' ');
            break;
        case 'n':
            out += QLatin1Char('\n');
            break;
        case 't':
            out += QLatin1Char('\t');
            break;
        case 'r':
            out += QLatin1Char('\r');
            break;
        default:
            out += next;
            break;
        }
    }
    return out;
}

} // namespace

std::optional<DesktopEntry> read_desktop_entry(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return std::nullopt;
    DesktopEntry entry;
    bool in_group = false;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        if (line.startsWith(QLatin1Char('['))) {
            in_group = line == QLatin1String("[Desktop Entry]");
            continue;
        }
        if (!in_group)
            continue;
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        if (equals <= 0)
            continue;
        const QString key = line.left(equals).trimmed();
        const QString value = unescape_value(line.mid(equals + 1).trimmed());
        if (key == QLatin1String("Type"))
            entry.type = value;
        else if (key == QLatin1String("Name"))
            entry.name = value;
        else if (key == QLatin1String("Exec"))
            entry.exec = value;
        else if (key == QLatin1String("TryExec"))
            entry.try_exec = value;
        else if (key == QLatin1String("NoDisplay"))
            entry.no_display = desktop_boolean(value);
        else if (key == QLatin1String("Hidden"))
            entry.hidden = desktop_boolean(value);
        else if (key == QLatin1String("Terminal"))
            entry.terminal = desktop_boolean(value);
    }
    return entry;
}

QStringList desktop_exec_arguments(const QString &exec)
{
    // Split into words: a quoted word keeps blanks, and inside quotes a backslash escapes
    // " ` $ and \.
    QStringList words;
    QString word;
    bool in_word = false;
    bool quoted = false;
    for (qsizetype i = 0; i < exec.size(); ++i) {
        const QChar c = exec[i];
        if (quoted) {
            if (c == QLatin1Char('"')) {
                quoted = false;
            } else if (c == QLatin1Char('\\') && i + 1 < exec.size()) {
                word += exec[++i];
            } else {
                word += c;
            }
            continue;
        }
        if (c == QLatin1Char('"')) {
            quoted = true;
            in_word = true;
        } else if (c == QLatin1Char(' ') || c == QLatin1Char('\t')) {
            if (in_word)
                words << word;
            word.clear();
            in_word = false;
        } else {
            word += c;
            in_word = true;
        }
    }
    if (quoted)
        return {};
    if (in_word)
        words << word;

    // Field codes: a word that is one code alone is dropped; "%%" becomes "%", other codes
    // inside a word are removed.
    QStringList arguments;
    for (const QString &item : std::as_const(words)) {
        if (item.size() == 2 && item[0] == QLatin1Char('%') && item[1] != QLatin1Char('%'))
            continue;
        QString out;
        for (qsizetype i = 0; i < item.size(); ++i) {
            if (item[i] == QLatin1Char('%') && i + 1 < item.size()) {
                if (item[i + 1] == QLatin1Char('%'))
                    out += QLatin1Char('%');
                ++i;
                continue;
            }
            out += item[i];
        }
        arguments << out;
    }
    return arguments;
}

bool try_exec_found(const QString &try_exec)
{
    if (try_exec.isEmpty())
        return true;
    if (try_exec.contains(QLatin1Char('/'))) {
        const QFileInfo info(try_exec);
        return try_exec.startsWith(QLatin1Char('/')) && info.isFile() && info.isExecutable();
    }
    return !QStandardPaths::findExecutable(try_exec, absolute_path_entries()).isEmpty();
}

QStringList absolute_path_entries()
{
    QStringList entries;
    const QStringList parts = qEnvironmentVariable("PATH").split(QLatin1Char(':'), Qt::SkipEmptyParts);
    for (const QString &part : parts) {
        if (part.startsWith(QLatin1Char('/')))
            entries << part;
    }
    return entries;
}

LinuxAppLauncher::LinuxAppLauncher(std::shared_ptr<ProcessLauncher> launcher)
    : launcher_(std::move(launcher))
{
}

LaunchOutcome LinuxAppLauncher::start(const QString &target)
{
    if (target.isEmpty())
        return LaunchOutcome::missing(QStringLiteral("nothing to start"));
    if (target.endsWith(QLatin1String(".desktop")) && target.contains(QLatin1Char('/'))) {
        if (!QFileInfo(target).isFile())
            return LaunchOutcome::missing(QStringLiteral("no desktop entry at ") + target);
        const std::optional<DesktopEntry> entry = read_desktop_entry(target);
        if (!entry)
            return { LaunchOutcome::Kind::failed, EACCES, false, QStringLiteral("cannot read ") + target };
        const QStringList arguments = desktop_exec_arguments(entry->exec);
        if (arguments.isEmpty())
            return { LaunchOutcome::Kind::failed, EINVAL, false, QStringLiteral("no usable Exec in ") + target };
        return start_program(arguments.first(), arguments.mid(1));
    }
    return start_program(target, {});
}

namespace {

// The executable a program name or path starts, links followed; empty when there is none.
QString canonical_program(const QString &program)
{
    QString found;
    if (program.startsWith(QLatin1Char('/')))
        found = program;
    else if (!program.contains(QLatin1Char('/')))
        found = QStandardPaths::findExecutable(program, absolute_path_entries());
    return found.isEmpty() ? QString() : QFileInfo(found).canonicalFilePath();
}

// The Name of the desktop menu entry that starts `program` (a bare name or a path): an entry
// whose Exec starts the same executable, links followed on both sides, or names the program
// itself. Of several, one that starts it without arguments and whose file is named after it
// comes first ("foot.desktop" before "foot-server.desktop", which runs "foot --server"); entries
// hidden from the menu come last. Empty when no entry starts it.
// Calls `visit` with each desktop entry of the applications menu, in the order the menu decides
// them: the first folder that holds an ID decides for it. `visit` returns true to stop.
template <typename Visit> void visit_menu_entries(Visit visit)
{
    QSet<QString> seen_ids;
    for (const QString &folder : xdg_application_folders()) {
        const QDir root(folder);
        QDirIterator it(
            folder, { QStringLiteral("*.desktop") }, QDir::Files | QDir::CaseSensitive, QDirIterator::Subdirectories);
        QStringList paths;
        while (it.hasNext())
            paths << it.next();
        paths.sort();
        for (const QString &path : std::as_const(paths)) {
            const QString id = root.relativeFilePath(path).replace(QLatin1Char('/'), QLatin1Char('-'));
            if (seen_ids.contains(id))
                continue;
            seen_ids.insert(id);
            const std::optional<DesktopEntry> entry = read_desktop_entry(path);
            if (!entry || entry->type != QLatin1String("Application") || entry->hidden)
                continue;
            const QStringList arguments = desktop_exec_arguments(entry->exec);
            if (!arguments.isEmpty() && visit(path, *entry, arguments))
                return;
        }
    }
}

QString menu_name_of(const QString &program)
{
    const QString wanted = canonical_program(program);
    const QString wanted_name = QFileInfo(program).fileName();
    if (wanted.isEmpty() && wanted_name.isEmpty())
        return {};
    QString best;
    int best_score = -1;
    visit_menu_entries([&](const QString &path, const DesktopEntry &entry, const QStringList &arguments) {
        if (entry.name.isEmpty())
            return false;
        const QString exec_name = QFileInfo(arguments.first()).fileName();
        const bool same_name = !wanted_name.isEmpty() && exec_name == wanted_name;
        const bool same_file = !wanted.isEmpty() && canonical_program(arguments.first()) == wanted;
        if (!same_name && !same_file)
            return false;
        const QString stem = QFileInfo(path).completeBaseName();
        const int score = (arguments.size() == 1 ? 4 : 0)
            + (stem == exec_name || stem.endsWith(QLatin1Char('.') + exec_name) ? 2 : 0)
            + (entry.no_display ? 0 : 1) + (same_name ? 8 : 0);
        if (score > best_score) {
            best_score = score;
            best = entry.name;
        }
        return false;
    });
    return best;
}

// Whether a menu entry starts `program` and shows a window of its own: a shown Type=Application
// entry, not run in a terminal, whose Exec program is the same executable or has the same name.
bool application_entry_starts(const QString &program)
{
    const QString wanted = canonical_program(program);
    const QString wanted_name = QFileInfo(program).fileName();
    bool found = false;
    visit_menu_entries([&](const QString &, const DesktopEntry &entry, const QStringList &arguments) {
        if (entry.no_display || entry.terminal || !try_exec_found(entry.try_exec))
            return false;
        found = QFileInfo(arguments.first()).fileName() == wanted_name
            || (!wanted.isEmpty() && canonical_program(arguments.first()) == wanted);
        return found;
    });
    return found;
}

} // namespace

LaunchTargetKind linux_target_kind(const QString &target)
{
    if (target.endsWith(QLatin1String(".desktop")) && target.contains(QLatin1Char('/'))) {
        if (!QFileInfo(target).isFile())
            return LaunchTargetKind::missing;
        const std::optional<DesktopEntry> entry = read_desktop_entry(target);
        const bool application = entry && entry->type == QLatin1String("Application") && !entry->hidden
            && !entry->terminal && !desktop_exec_arguments(entry->exec).isEmpty();
        return application ? LaunchTargetKind::application : LaunchTargetKind::tool;
    }
    if (canonical_program(target).isEmpty())
        return LaunchTargetKind::missing;
    return application_entry_starts(target) ? LaunchTargetKind::application : LaunchTargetKind::tool;
}

LaunchTargetKind LinuxAppLauncher::target_kind(const QString &target)
{
    return linux_target_kind(target);
}

QString LinuxAppLauncher::target_name(const QString &target)
{
    if (target.endsWith(QLatin1String(".desktop"))) {
        const std::optional<DesktopEntry> entry = read_desktop_entry(target);
        return entry ? entry->name : QString();
    }
    // A program started by name or path is named as the menu calls it; the program it leads to
    // counts when the name itself has no entry (x-terminal-emulator is whichever terminal).
    return menu_name_of(target);
}

QString LinuxAppLauncher::program_name(const QString &target)
{
    QString program = target;
    if (target.endsWith(QLatin1String(".desktop")) && target.contains(QLatin1Char('/'))) {
        const std::optional<DesktopEntry> entry = read_desktop_entry(target);
        const QStringList arguments = entry ? desktop_exec_arguments(entry->exec) : QStringList();
        if (arguments.isEmpty())
            return {};
        program = arguments.first();
    }
    const QString found = program.startsWith(QLatin1Char('/'))
        ? program
        : (program.contains(QLatin1Char('/')) ? QString()
                                               : QStandardPaths::findExecutable(program, absolute_path_entries()));
    if (found.isEmpty())
        return {};
    const QString real = QFileInfo(found).canonicalFilePath();
    return QFileInfo(real.isEmpty() ? found : real).fileName();
}

LaunchOutcome LinuxAppLauncher::start_program(const QString &program, const QStringList &arguments)
{
    QString resolved;
    if (program.contains(QLatin1Char('/'))) {
        // A relative path would be found from the working folder, which is never searched.
        if (!program.startsWith(QLatin1Char('/')))
            return LaunchOutcome::missing(QStringLiteral("not an absolute path: ") + program);
        const QFileInfo info(program);
        if (!info.exists())
            return LaunchOutcome::missing(QStringLiteral("no such file: ") + program);
        if (!is_executable_file(info))
            return { LaunchOutcome::Kind::failed, EACCES, false, QStringLiteral("not an executable file: ") + program };
        resolved = info.absoluteFilePath();
    } else {
        resolved = QStandardPaths::findExecutable(program, absolute_path_entries());
        if (resolved.isEmpty())
            return LaunchOutcome::missing(QStringLiteral("no program named ") + program);
    }
    try {
        launcher_->start_detached(resolved, arguments);
    } catch (const PlatformError &error) {
        return { LaunchOutcome::Kind::failed, error.error_number(), false, QString::fromUtf8(error.what()) };
    }
    return LaunchOutcome::started_ok();
}

} // namespace norvellix
