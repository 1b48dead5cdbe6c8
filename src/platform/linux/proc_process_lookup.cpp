#include "platform/linux/proc_process_lookup.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <limits>
#include <optional>
#include <utility>

#include <fcntl.h>
#include <sys/types.h>
#include <unistd.h>

namespace norvellix {

namespace {

constexpr std::int64_t kMaxPid = std::numeric_limits<pid_t>::max();

// Reads a whole /proc entry; returns 0 or the errno of the failing call.
int read_entry(const QString &path, QByteArray &out)
{
    const QByteArray native = QFile::encodeName(path);
    int fd;
    do {
        fd = ::open(native.constData(), O_RDONLY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return errno;
    char buffer[4096];
    int error = 0;
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            error = errno;
            break;
        }
        if (n == 0)
            break;
        out.append(buffer, static_cast<qsizetype>(n));
    }
    ::close(fd);
    return error;
}

[[noreturn]] void throw_for_errno(int error, std::int64_t pid, const QString &path)
{
    const std::string id = std::to_string(pid);
    switch (error) {
    case ENOENT:
    case ESRCH:
    case ENOTDIR:
        throw ProcessLookupError(ProcessLookupFailure::no_such_process, "no process with ID " + id);
    case EACCES:
    case EPERM:
        throw ProcessLookupError(ProcessLookupFailure::access_denied, "access denied to process " + id);
    default:
        throw PlatformError("cannot read " + path.toStdString() + ": " + std::strerror(error));
    }
}

QByteArray read_or_throw(const QString &path, std::int64_t pid)
{
    QByteArray data;
    if (const int error = read_entry(path, data))
        throw_for_errno(error, pid, path);
    return data;
}

void check_pid(std::int64_t pid)
{
    if (pid <= 0 || pid > kMaxPid)
        throw ProcessLookupError(ProcessLookupFailure::invalid_pid, "invalid process ID " + std::to_string(pid));
}

struct StatFields {
    char state = '?';
    std::int64_t parent_pid = 0;
    std::int64_t session_id = 0;
    std::uint64_t start_time = 0;
};

// The command name in parentheses may hold blanks and parentheses itself, so the fields are
// counted from the last ")": state is field 3, the parent field 4, the session field 6, the
// start time field 22.
std::optional<StatFields> parse_stat(const QByteArray &text)
{
    const qsizetype close = text.lastIndexOf(')');
    if (close < 0)
        return std::nullopt;
    const QList<QByteArray> fields = text.mid(close + 1).simplified().split(' ');
    constexpr int kParentIndex = 4 - 3;
    constexpr int kSessionIndex = 6 - 3;
    constexpr int kStartTimeIndex = 22 - 3;
    if (fields.size() <= kStartTimeIndex || fields[0].size() != 1)
        return std::nullopt;
    bool ok = false;
    bool parent_ok = false;
    bool session_ok = false;
    const qulonglong start_time = fields[kStartTimeIndex].toULongLong(&ok);
    const qlonglong parent = fields[kParentIndex].toLongLong(&parent_ok);
    const qlonglong session = fields[kSessionIndex].toLongLong(&session_ok);
    if (!ok || !parent_ok || !session_ok)
        return std::nullopt;
    return StatFields { fields[0].at(0), parent, session, start_time };
}

bool is_zombie(char state)
{
    return state == 'Z' || state == 'X' || state == 'x';
}

// The real UID: the first number of the "Uid:" line.
std::optional<std::uint32_t> parse_real_uid(const QByteArray &status)
{
    for (const QByteArray &line : status.split('\n')) {
        if (!line.startsWith("Uid:"))
            continue;
        const QList<QByteArray> fields = line.mid(4).simplified().split(' ');
        bool ok = false;
        const uint uid = fields.value(0).toUInt(&ok);
        if (ok)
            return static_cast<std::uint32_t>(uid);
        return std::nullopt;
    }
    return std::nullopt;
}

} // namespace

ProcProcessLookup::ProcProcessLookup(QString proc_root)
    : proc_root_(std::move(proc_root))
{
}

std::int64_t ProcProcessLookup::current_pid()
{
    return static_cast<std::int64_t>(::getpid());
}

std::uint32_t ProcProcessLookup::current_real_uid()
{
    return static_cast<std::uint32_t>(::getuid());
}

QString ProcProcessLookup::path_of(std::int64_t pid, const char *entry) const
{
    return proc_root_ + QLatin1Char('/') + QString::number(pid) + QLatin1Char('/') + QLatin1String(entry);
}

ProcessRef ProcProcessLookup::look_up(std::int64_t pid) const
{
    check_pid(pid);
    const QString stat_path = path_of(pid, "stat");
    const std::optional<StatFields> stat = parse_stat(read_or_throw(stat_path, pid));
    if (!stat)
        throw PlatformError("unexpected contents of " + stat_path.toStdString());
    if (is_zombie(stat->state))
        throw ProcessLookupError(ProcessLookupFailure::zombie, "process " + std::to_string(pid) + " is a zombie");

    // The command line of every process is world-readable, so the owner is checked here.
    const QString status_path = path_of(pid, "status");
    const std::optional<std::uint32_t> uid = parse_real_uid(read_or_throw(status_path, pid));
    if (!uid)
        throw PlatformError("unexpected contents of " + status_path.toStdString());
    if (*uid != current_real_uid())
        throw ProcessLookupError(
            ProcessLookupFailure::access_denied, "process " + std::to_string(pid) + " belongs to another user");
    return ProcessRef { pid, stat->start_time };
}

QStringList ProcProcessLookup::command_line(const ProcessRef &process) const
{
    check_pid(process.pid);
    QByteArray data = read_or_throw(path_of(process.pid, "cmdline"), process.pid);
    if (!is_running(process))
        throw ProcessLookupError(
            ProcessLookupFailure::no_such_process, "process " + std::to_string(process.pid) + " has ended");
    if (data.endsWith('\0'))
        data.chop(1);
    QStringList arguments;
    if (data.isEmpty())
        return arguments;
    for (const QByteArray &argument : data.split('\0'))
        arguments.append(QString::fromLocal8Bit(argument));
    return arguments;
}

std::optional<ProcessLineage> ProcProcessLookup::lineage(std::int64_t pid) const
{
    if (pid <= 0 || pid > kMaxPid)
        return std::nullopt;
    QByteArray data;
    if (read_entry(path_of(pid, "stat"), data) != 0)
        return std::nullopt;
    const std::optional<StatFields> stat = parse_stat(data);
    if (!stat)
        return std::nullopt;
    return ProcessLineage { stat->parent_pid, stat->session_id };
}

bool ProcProcessLookup::is_running(const ProcessRef &process) const
{
    if (process.pid <= 0 || process.pid > kMaxPid)
        return false;
    QByteArray data;
    if (read_entry(path_of(process.pid, "stat"), data) != 0)
        return false;
    const std::optional<StatFields> stat = parse_stat(data);
    return stat && !is_zombie(stat->state) && stat->start_time == process.start_time;
}

} // namespace norvellix
