#include "platform/regular_file.h"

#include "platform/platform.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace norvellix {

namespace {

struct Descriptor {
    int fd = -1;
    ~Descriptor()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

[[noreturn]] void fail(const char *what, const QString &path, int error_number)
{
    throw PlatformError(std::string(what) + " " + QFile::encodeName(path).toStdString() + ": "
            + std::strerror(error_number),
        error_number);
}

// Reads up to `size` bytes into `into`; fewer only at the end of the file.
qint64 read_fully(int fd, char *into, qint64 size, const QString &path)
{
    qint64 done = 0;
    while (done < size) {
        const ssize_t got = ::read(fd, into + done, static_cast<size_t>(size - done));
        if (got < 0) {
            if (errno == EINTR)
                continue;
            fail("Could not read", path, errno);
        }
        if (got == 0)
            break;
        done += got;
    }
    return done;
}

} // namespace

std::optional<FileStart> read_regular_file_start(const QString &path, qint64 max_bytes)
{
    Descriptor file;
    // O_NONBLOCK: opening a FIFO for reading would otherwise wait for a writer, and a device
    // could wait for anything.
    file.fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (file.fd < 0)
        fail("Could not open", path, errno);
    struct stat info { };
    if (::fstat(file.fd, &info) != 0)
        fail("Could not read", path, errno);
    if (!S_ISREG(info.st_mode))
        return std::nullopt;
    FileStart start;
    const qint64 wanted = std::max<qint64>(0, max_bytes);
    start.bytes.resize(static_cast<qsizetype>(wanted));
    const qint64 got = read_fully(file.fd, start.bytes.data(), wanted, path);
    start.bytes.resize(static_cast<qsizetype>(got));
    if (got < wanted) {
        start.whole = true;
    } else {
        char next = 0;
        start.whole = read_fully(file.fd, &next, 1, path) == 0;
    }
    return start;
}

} // namespace norvellix
