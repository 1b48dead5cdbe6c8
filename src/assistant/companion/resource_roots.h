#pragma once

#include <QString>
#include <QStringList>

namespace norvellix {

// Where the companion's optional art is looked for. The roots, in search order: the user's data
// folder (where a user adds pictures of their own, since an installed program's resources belong
// to the package manager), the configured resources folder, "resources" under the working
// directory (read at each call, so it follows a change of directory) and "resources" beside the
// program. One provider serves the whole process: the static character list, which the settings
// picker reads before any companion exists, and every companion widget search the same folders.
class ResourceRoots {
public:
    static QStringList roots();

    // The folder whose "resources" sub-folder is the last root: the executable's folder unless
    // another was set. An empty text goes back to the executable's folder.
    static void set_program_folder(const QString &folder);
    static QString program_folder();

    // `relative` under each root, made absolute and normalised with links resolved; a path
    // reachable from two roots is listed once (compared ignoring case). When a file does not
    // exist under that exact name, an entry of its folder equal to it ignoring case is used, the
    // first in byte order. Paths that do not exist stay in the list.
    static QStringList candidates(const QString &relative);

    // The names of the folders inside `relative` under each root, each such folder visited once
    // (however many roots reach it), in the order the file system lists them; never "." or "..".
    static QStringList subfolders(const QString &relative);
};

} // namespace norvellix
