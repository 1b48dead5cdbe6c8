#include "platform/linux/linux_file_ops.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace norvellix {

namespace {

[[noreturn]] void fail(const std::string &what, const QString &path, int error_number)
{
    throw PlatformError(what + " " + path.toStdString() + ": " + std::strerror(error_number), error_number);
}

QByteArray encoded(const QString &path)
{
    return QFile::encodeName(path);
}

// Closes a descriptor when it goes out of scope.
struct Descriptor {
    int fd = -1;
    ~Descriptor()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

void write_all(int fd, const char *data, ssize_t size, const QString &to)
{
    while (size > 0) {
        const ssize_t written = ::write(fd, data, static_cast<size_t>(size));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            fail("Could not write", to, errno);
        }
        data += written;
        size -= written;
    }
}

} // namespace

void LinuxFileOps::rename_no_replace(const QString &from, const QString &to)
{
    const QByteArray source = encoded(from);
    const QByteArray target = encoded(to);
    if (::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) == 0)
        return;
    const int error = errno;
    if (error != EINVAL && error != ENOSYS)
        fail("Could not rename", from, error);
    // The file system cannot refuse to replace on its own.
    struct stat source_info { };
    if (::lstat(source.constData(), &source_info) != 0)
        fail("Could not rename", from, errno);
    if (!S_ISDIR(source_info.st_mode)) {
        // link() fails when the new name is taken, so nothing is replaced.
        if (::link(source.constData(), target.constData()) != 0)
            fail("Could not rename", from, errno);
        if (::unlink(source.constData()) != 0) {
            const int unlink_error = errno;
            ::unlink(target.constData());
            fail("Could not rename", from, unlink_error);
        }
        return;
    }
    struct stat target_info { };
    if (::lstat(target.constData(), &target_info) == 0)
        fail("Could not rename", from, EEXIST);
    if (!QDir().rename(from, to))
        fail("Could not rename", from, EIO);
}

void LinuxFileOps::copy_file_new(const QString &from, const QString &to)
{
    const QByteArray target = encoded(to);
    Descriptor in;
    // Non-blocking, so a FIFO swapped in after the caller looked is refused below, not waited on.
    in.fd = ::open(encoded(from).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (in.fd < 0)
        fail("Could not read", from, errno);
    struct stat info { };
    if (::fstat(in.fd, &info) != 0)
        fail("Could not read", from, errno);
    if (!S_ISREG(info.st_mode))
        fail("Could not copy", from, EINVAL);
    Descriptor out;
    out.fd = ::open(target.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, info.st_mode & 07777);
    if (out.fd < 0)
        fail("Could not create", to, errno);
    try {
        std::vector<char> buffer(1 << 16);
        for (;;) {
            const ssize_t got = ::read(in.fd, buffer.data(), buffer.size());
            if (got < 0) {
                if (errno == EINTR)
                    continue;
                fail("Could not read", from, errno);
            }
            if (got == 0)
                break;
            write_all(out.fd, buffer.data(), got, to);
        }
        const int fd = out.fd;
        out.fd = -1;
        if (::close(fd) != 0)
            fail("Could not write", to, errno);
    } catch (...) {
        ::unlink(target.constData());
        throw;
    }
}

void LinuxFileOps::copy_link_new(const QString &from, const QString &to)
{
    std::vector<char> buffer(4096);
    for (;;) {
        const ssize_t size = ::readlink(encoded(from).constData(), buffer.data(), buffer.size());
        if (size < 0)
            fail("Could not read the link", from, errno);
        if (static_cast<size_t>(size) < buffer.size()) {
            const std::string link_target(buffer.data(), static_cast<size_t>(size));
            if (::symlink(link_target.c_str(), encoded(to).constData()) != 0)
                fail("Could not create the link", to, errno);
            return;
        }
        buffer.resize(buffer.size() * 2);
    }
}

void LinuxFileOps::make_folder_new(const QString &path)
{
    if (::mkdir(encoded(path).constData(), 0777) != 0)
        fail("Could not create the folder", path, errno);
}

void LinuxFileOps::remove_file(const QString &path)
{
    if (::unlink(encoded(path).constData()) != 0)
        fail("Could not remove", path, errno);
}

void LinuxFileOps::remove_folder(const QString &path)
{
    if (::rmdir(encoded(path).constData()) != 0)
        fail("Could not remove the folder", path, errno);
}

} // namespace norvellix
