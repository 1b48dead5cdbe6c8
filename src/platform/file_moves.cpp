#include "platform/platform.h"

#include <QDir>
#include <QFileInfo>

#include <cerrno>
#include <vector>

namespace norvellix {

namespace {

// What the copy has created so far, newest last, so that a broken copy can be taken back.
struct CreatedItems {
    FileOps &files;
    std::vector<std::pair<QString, bool>> items; // path, is a folder

    void take_back() noexcept
    {
        for (auto it = items.rbegin(); it != items.rend(); ++it) {
            try {
                if (it->second)
                    files.remove_folder(it->first);
                else
                    files.remove_file(it->first);
            } catch (...) {
                // Best effort: the first failure is the one reported.
            }
        }
        items.clear();
    }
};

QStringList folder_entries(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

void copy_item(FileOps &files, const QString &from, const QString &to, CreatedItems &created)
{
    const QFileInfo info(from);
    if (info.isSymLink()) {
        files.copy_link_new(from, to);
        created.items.emplace_back(to, false);
    } else if (info.isDir()) {
        files.make_folder_new(to);
        created.items.emplace_back(to, true);
        for (const QString &name : folder_entries(from))
            copy_item(files, from + QLatin1Char('/') + name, to + QLatin1Char('/') + name, created);
    } else if (info.isFile()) {
        files.copy_file_new(from, to);
        created.items.emplace_back(to, false);
    } else if (!info.exists()) {
        throw PlatformError("No such file or folder: " + from.toStdString(), ENOENT);
    } else {
        throw PlatformError("Cannot copy the special file " + from.toStdString(), EOPNOTSUPP);
    }
}

void remove_item(FileOps &files, const QString &path)
{
    const QFileInfo info(path);
    if (info.isDir() && !info.isSymLink()) {
        for (const QString &name : folder_entries(path))
            remove_item(files, path + QLatin1Char('/') + name);
        files.remove_folder(path);
    } else {
        files.remove_file(path);
    }
}

} // namespace

void move_no_replace(FileOps &files, const QString &from, const QString &to)
{
    try {
        files.rename_no_replace(from, to);
        return;
    } catch (const PlatformError &error) {
        if (error.error_number() != EXDEV)
            throw;
    }
    CreatedItems created { files, {} };
    try {
        copy_item(files, from, to, created);
    } catch (...) {
        created.take_back();
        throw;
    }
    // The copy is complete; only now does the original go.
    remove_item(files, from);
}

} // namespace norvellix
