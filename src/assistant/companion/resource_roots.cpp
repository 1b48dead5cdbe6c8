#include "assistant/companion/resource_roots.h"

#include "config.h"
#include "platform/platform.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>

#include <filesystem>

namespace norvellix {

namespace {

QString &program_folder_override()
{
    static QString folder;
    return folder;
}

// Absolute, normalised and with links resolved, also for a path that does not exist (yet).
QString resolved(const QString &path)
{
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(std::filesystem::path(path.toStdString()), error);
    if (error)
        return {};
    const std::filesystem::path canonical = std::filesystem::weakly_canonical(absolute, error);
    if (error)
        return {};
    return QString::fromStdString(canonical.string());
}

} // namespace

QStringList ResourceRoots::roots()
{
    QStringList roots { config().DATA_DIR, config().RESOURCES_DIR, QDir::currentPath() + QStringLiteral("/resources") };
    const QString program = program_folder();
    if (!program.isEmpty())
        roots.append(program + QStringLiteral("/resources"));
    return roots;
}

void ResourceRoots::set_program_folder(const QString &folder)
{
    program_folder_override() = folder;
}

QString ResourceRoots::program_folder()
{
    if (!program_folder_override().isEmpty())
        return program_folder_override();
    const QString executable = executable_path();
    return executable.isEmpty() ? QString() : QFileInfo(executable).path();
}

QStringList ResourceRoots::candidates(const QString &relative)
{
    QStringList candidates;
    QSet<QString> seen;
    for (const QString &root : roots()) {
        if (root.isEmpty())
            continue;
        QString path = resolved(root + QLatin1Char('/') + relative);
        if (path.isEmpty())
            continue;
        if (!QFileInfo::exists(path)) {
            const QFileInfo info(path);
            QStringList entries = QDir(info.path()).entryList(QDir::Files);
            entries.sort(Qt::CaseSensitive);
            for (const QString &entry : std::as_const(entries)) {
                if (entry.compare(info.fileName(), Qt::CaseInsensitive) == 0) {
                    path = info.path() + QLatin1Char('/') + entry;
                    break;
                }
            }
        }
        const QString key = path.toLower();
        if (seen.contains(key))
            continue;
        seen.insert(key);
        candidates.append(path);
    }
    return candidates;
}

QStringList ResourceRoots::subfolders(const QString &relative)
{
    QStringList names;
    QSet<QString> visited;
    for (const QString &root : roots()) {
        if (root.isEmpty())
            continue;
        const QFileInfo folder(root + QLatin1Char('/') + relative);
        if (!folder.isDir())
            continue;
        const QString canonical = folder.canonicalFilePath();
        if (visited.contains(canonical))
            continue;
        visited.insert(canonical);
        names += QDir(canonical).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Unsorted);
    }
    return names;
}

} // namespace norvellix
