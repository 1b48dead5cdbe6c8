#include "platform/file_lock.h"

#include <QFile>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace norvellix {

namespace {

QString errno_text(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

bool same_file(int fd, const QByteArray &path)
{
    struct stat held { };
    struct stat named { };
    if (::fstat(fd, &held) != 0 || ::stat(path.constData(), &named) != 0)
        return false;
    return held.st_dev == named.st_dev && held.st_ino == named.st_ino;
}

} // namespace

ExclusiveFileLock::~ExclusiveFileLock()
{
    release();
}

ExclusiveFileLock::Result ExclusiveFileLock::acquire(const QString &path, QString *error)
{
    release();
    const QByteArray native = QFile::encodeName(path);
    // A holder may delete the file between our open and our lock; the lock then sits on a file
    // nobody else can find, so the path is opened again.
    for (int attempt = 0; attempt < 8; ++attempt) {
        const int fd = ::open(native.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd < 0) {
            const int open_error = errno;
            if (error)
                *error = errno_text(open_error);
            const bool unusable_entry = open_error == EACCES || open_error == EPERM || open_error == ELOOP
                || open_error == ENXIO || open_error == EOPNOTSUPP;
            return unusable_entry ? Result::cannot_open : Result::failed;
        }
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            const int lock_error = errno;
            ::close(fd);
            if (lock_error == EWOULDBLOCK)
                return Result::held_elsewhere;
            if (error)
                *error = errno_text(lock_error);
            return Result::failed;
        }
        if (same_file(fd, native)) {
            fd_ = fd;
            path_ = path;
            return Result::acquired;
        }
        ::close(fd);
    }
    if (error)
        *error = QStringLiteral("the lock file keeps being replaced");
    return Result::failed;
}

bool ExclusiveFileLock::still_at_path() const
{
    return fd_ >= 0 && same_file(fd_, QFile::encodeName(path_));
}

bool ExclusiveFileLock::write_content(const QByteArray &content, QString *error)
{
    if (fd_ < 0) {
        if (error)
            *error = QStringLiteral("the lock is not held");
        return false;
    }
    if (::ftruncate(fd_, 0) != 0 || ::pwrite(fd_, content.constData(), static_cast<size_t>(content.size()), 0)
            != static_cast<ssize_t>(content.size())) {
        if (error)
            *error = errno_text(errno);
        return false;
    }
    return true;
}

bool ExclusiveFileLock::remove_and_release(QString *error)
{
    bool removed = true;
    if (fd_ >= 0 && still_at_path() && ::unlink(QFile::encodeName(path_).constData()) != 0 && errno != ENOENT) {
        removed = false;
        if (error)
            *error = errno_text(errno);
    }
    release();
    return removed;
}

void ExclusiveFileLock::release()
{
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    path_.clear();
}

} // namespace norvellix
