#include "platform/file_identity.h"

#include <QFile>

#include <sys/stat.h>

namespace norvellix {

std::optional<FileIdentity> file_identity(const QString &path)
{
    struct stat info { };
    if (path.isEmpty() || ::stat(QFile::encodeName(path).constData(), &info) != 0)
        return std::nullopt;
    return FileIdentity { static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino) };
}

} // namespace norvellix
