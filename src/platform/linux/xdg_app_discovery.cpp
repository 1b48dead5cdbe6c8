#include "platform/linux/xdg_app_discovery.h"

#include "base/app_key.h"

#include "platform/linux/linux_app_launcher.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QSet>
#include <QStandardPaths>

#include <algorithm>

namespace norvellix {

namespace {

const QString kDefaultDataDirs = QStringLiteral("/usr/local/share:/usr/share");

bool is_absolute(const QString &path)
{
    return path.startsWith(QLatin1Char('/'));
}


QString without_exe(const QString &name)
{
    return name.endsWith(QLatin1String(".exe"), Qt::CaseInsensitive) ? name.chopped(4) : name;
}

bool equals_any(const QString &name, const QStringList &stems)
{
    return std::any_of(
        stems.begin(), stems.end(), [&](const QString &stem) { return name.compare(stem, Qt::CaseInsensitive) == 0; });
}

// The desktop entries below one applications folder as (desktop file ID, path), sorted by ID.
std::vector<std::pair<QString, QString>> entries_in(const QString &folder)
{
    std::vector<std::pair<QString, QString>> entries;
    const QDir root(folder);
    QDirIterator it(
        folder, { QStringLiteral("*.desktop") }, QDir::Files | QDir::CaseSensitive, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QString id = root.relativeFilePath(path);
        id.replace(QLatin1Char('/'), QLatin1Char('-'));
        entries.emplace_back(id, path);
    }
    std::sort(entries.begin(), entries.end());
    return entries;
}

} // namespace

QStringList xdg_application_folders()
{
    QStringList folders;
    const QString data_home = qEnvironmentVariable("XDG_DATA_HOME");
    folders << (is_absolute(data_home) ? data_home : QDir::homePath() + QStringLiteral("/.local/share"));
    QString data_dirs = qEnvironmentVariable("XDG_DATA_DIRS");
    if (data_dirs.isEmpty())
        data_dirs = kDefaultDataDirs;
    for (const QString &dir : data_dirs.split(QLatin1Char(':'), Qt::SkipEmptyParts)) {
        if (is_absolute(dir))
            folders << dir;
    }
    for (QString &folder : folders)
        folder = QDir::cleanPath(folder) + QStringLiteral("/applications");
    folders.removeDuplicates();
    return folders;
}

QStringList XdgAppDiscovery::hits(const QString &requested_key, const QStringList &candidates)
{
    QStringList stems;
    for (const QString &candidate : candidates) {
        const QString stem = without_exe(candidate);
        if (!stem.isEmpty() && !stems.contains(stem))
            stems << stem;
    }
    if (requested_key.isEmpty() && stems.isEmpty())
        return {};

    QStringList found;
    QSet<QString> seen_ids;
    for (const QString &folder : xdg_application_folders()) {
        for (const auto &[id, path] : entries_in(folder)) {
            if (seen_ids.contains(id))
                continue; // a folder before this one decided for the ID
            seen_ids.insert(id);
            const std::optional<DesktopEntry> entry = read_desktop_entry(path);
            if (!entry || entry->type != QLatin1String("Application") || entry->hidden || entry->no_display
                || entry->terminal || entry->exec.isEmpty() || !try_exec_found(entry->try_exec)) {
                continue;
            }
            const QStringList arguments = desktop_exec_arguments(entry->exec);
            if (arguments.isEmpty())
                continue;
            const QString file_stem
                = QFileInfo(path).fileName().chopped(static_cast<qsizetype>(sizeof(".desktop") - 1));
            const QString program = QFileInfo(arguments.first()).fileName();
            const bool by_name = !requested_key.isEmpty() && app_name_key(entry->name) == requested_key;
            if (by_name || equals_any(file_stem, stems) || equals_any(program, stems))
                found << path;
        }
    }

    // Executables on PATH, each file once however many PATH entries lead to it.
    QSet<QString> seen_files;
    for (const QString &dir : absolute_path_entries()) {
        QStringList in_dir;
        QDirIterator it(dir, QDir::Files | QDir::NoDotAndDotDot);
        while (it.hasNext()) {
            const QString path = it.next();
            if (equals_any(it.fileName(), stems))
                in_dir << path;
        }
        in_dir.sort();
        for (const QString &path : std::as_const(in_dir)) {
            const QFileInfo info(path);
            if (!info.isExecutable())
                continue;
            const QString identity = info.canonicalFilePath();
            if (seen_files.contains(identity))
                continue;
            seen_files.insert(identity);
            // A program without a window of its own (date, top, nice) is no application to open.
            if (linux_target_kind(path) != LaunchTargetKind::application)
                continue;
            found << path;
        }
    }
    return found;
}

} // namespace norvellix
