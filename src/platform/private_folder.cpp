#include "platform/private_folder.h"

#include "platform/platform.h"

#include <QDir>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <string>

#if defined(Q_OS_UNIX)
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace norvellix {

namespace {

std::string describe(const QString &path)
{
    return "\"" + QDir::toNativeSeparators(path).toStdString() + "\"";
}

} // namespace

void ensure_private_folder(const QString &path)
{
    if (path.isEmpty())
        throw PlatformError("No folder given");
    const QString parent = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(parent))
        throw PlatformError("Could not create the folder " + describe(parent));

#if defined(Q_OS_UNIX)
    const QByteArray native = QFile::encodeName(path);
    if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST)
        throw PlatformError("Could not create the folder " + describe(path) + ": " + std::strerror(errno));
    // lstat: a symbolic link is judged as the link, never followed.
    struct stat status { };
    if (::lstat(native.constData(), &status) != 0)
        throw PlatformError("Could not inspect the folder " + describe(path) + ": " + std::strerror(errno));
    if (S_ISLNK(status.st_mode))
        throw PlatformError("The folder " + describe(path) + " is a symbolic link");
    if (!S_ISDIR(status.st_mode))
        throw PlatformError("The path " + describe(path) + " is not a folder");
    if (status.st_uid != ::geteuid())
        throw PlatformError("The folder " + describe(path) + " belongs to another user");
    if ((status.st_mode & (S_IWGRP | S_IWOTH)) != 0)
        throw PlatformError("The folder " + describe(path) + " can be written by other users");
#else
    const QFileInfo info(path);
    if (info.isSymLink())
        throw PlatformError("The folder " + describe(path) + " is a symbolic link");
    if (!QDir().mkpath(path))
        throw PlatformError("Could not create the folder " + describe(path));
#endif
}

bool is_own_private_folder(const QString &path)
{
#if defined(Q_OS_UNIX)
    struct stat status { };
    if (path.isEmpty() || ::lstat(QFile::encodeName(path).constData(), &status) != 0)
        return false;
    return S_ISDIR(status.st_mode) && status.st_uid == ::geteuid() && (status.st_mode & (S_IWGRP | S_IWOTH)) == 0;
#else
    const QFileInfo info(path);
    return info.isDir() && !info.isSymLink() && info.isWritable();
#endif
}

} // namespace norvellix
