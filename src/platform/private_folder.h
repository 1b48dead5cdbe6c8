#pragma once

#include <QString>

namespace norvellix {

// Makes sure `path` is a folder only this user can write to: a missing one is created with
// mode 0700 (its missing parents as usual); an existing one must be a real folder, not a
// symbolic link, owned by this user and writable by nobody else. Throws PlatformError with the
// reason otherwise.
void ensure_private_folder(const QString &path);

// Whether `path` is a real folder (not a symbolic link), owned by this user and writable by
// nobody else: the user's own, so whatever lies in it is the user's to replace. Never throws.
bool is_own_private_folder(const QString &path);

} // namespace norvellix
