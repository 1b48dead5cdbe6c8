#include "platform/linux/proc_processes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <unistd.h>

#include <array>

namespace norvellix {

namespace {

const QString kDeletedSuffix = QStringLiteral(" (deleted)");
const QString kMemfdPrefix = QStringLiteral("/memfd:");

// The executable's full path from the exe link, or nothing when the link cannot be read.
std::optional<QString> exe_path(const QString &link)
{
    std::array<char, 4096> target {};
    const QByteArray path = QFile::encodeName(link);
    // readlink does not terminate the text; a full buffer may mean a cut-off path.
    const ssize_t length = ::readlink(path.constData(), target.data(), target.size());
    if (length <= 0 || static_cast<size_t>(length) >= target.size())
        return std::nullopt;
    QString text = QFile::decodeName(QByteArray(target.data(), static_cast<qsizetype>(length)));
    // The kernel marks an executable replaced or removed since the start.
    if (text.endsWith(kDeletedSuffix))
        text.chop(kDeletedSuffix.size());
    // A program run from an anonymous memory file (container runtimes do this) has no path,
    // only the file's label.
    if (text.isEmpty() || text.startsWith(kMemfdPrefix))
        return std::nullopt;
    return text;
}

// The executable's file name from the exe link, or nothing when the link cannot be read.
std::optional<QString> exe_name(const QString &link)
{
    const std::optional<QString> path = exe_path(link);
    if (!path)
        return std::nullopt;
    const QString &text = *path;
    const QString name = text.mid(text.lastIndexOf(QLatin1Char('/')) + 1);
    if (name.isEmpty())
        return std::nullopt;
    return name;
}

std::optional<QString> comm_name(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QByteArray text = file.readAll();
    if (text.endsWith('\n'))
        text.chop(1);
    if (text.isEmpty())
        return std::nullopt;
    return QString::fromUtf8(text);
}

// An X display name without its screen number, the local host written one way: ":1.0",
// "unix:1" and ":1" are the same display.
QString display_key(QString name)
{
    name = name.trimmed();
    const qsizetype colon = name.lastIndexOf(QLatin1Char(':'));
    if (colon < 0)
        return name;
    QString host = name.left(colon);
    QString number = name.mid(colon + 1);
    const qsizetype dot = number.indexOf(QLatin1Char('.'));
    if (dot >= 0)
        number.truncate(dot);
    if (host == QLatin1String("unix"))
        host.clear();
    return host + QLatin1Char(':') + number;
}

} // namespace

ProcProcesses::ProcProcesses(QString root)
    : proc_(QDir(root).filePath(QStringLiteral("proc")))
    , lookup_(proc_)
{
}

std::int64_t ProcProcesses::current_pid() const
{
    return ProcProcessLookup::current_pid();
}

ProcessRef ProcProcesses::look_up_process(std::int64_t pid)
{
    return lookup_.look_up(pid);
}

QStringList ProcProcesses::process_command_line(const ProcessRef &process)
{
    return lookup_.command_line(process);
}

bool ProcProcesses::process_is_running(const ProcessRef &process)
{
    return lookup_.is_running(process);
}

std::optional<ProcessLineage> ProcProcesses::process_lineage(std::int64_t pid)
{
    return lookup_.lineage(pid);
}

bool ProcProcesses::available() const
{
    // Asked on every pass of the monitor: a /proc once found stays mounted for the process's life.
    if (proc_found_.load(std::memory_order_relaxed))
        return true;
    const bool found = QFileInfo(proc_).isDir();
    if (found)
        proc_found_.store(true, std::memory_order_relaxed);
    return found;
}

std::optional<QString> ProcProcesses::process_name(std::int64_t pid)
{
    if (pid <= 0)
        return std::nullopt;
    const QString dir = proc_ + QLatin1Char('/') + QString::number(pid);
    if (std::optional<QString> name = exe_name(dir + QStringLiteral("/exe")))
        return name;
    return comm_name(dir + QStringLiteral("/comm"));
}

std::vector<std::int64_t> ProcProcesses::list_pids()
{
    std::vector<std::int64_t> pids;
    const QStringList entries = QDir(proc_).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &entry : entries) {
        bool number = false;
        const qlonglong pid = entry.toLongLong(&number);
        if (number && pid > 0)
            pids.push_back(pid);
    }
    return pids;
}

QString ProcProcesses::executable(std::int64_t pid)
{
    if (pid <= 0)
        return {};
    return exe_path(proc_ + QLatin1Char('/') + QString::number(pid) + QStringLiteral("/exe")).value_or(QString());
}

} // namespace norvellix

namespace norvellix {

std::optional<bool> ProcProcesses::shares_display(std::int64_t pid)
{
    if (pid <= 0)
        return std::nullopt;
    const QString own_x = qEnvironmentVariable("DISPLAY");
    const QString own_wayland = qEnvironmentVariable("WAYLAND_DISPLAY");
    if (own_x.isEmpty() && own_wayland.isEmpty())
        return std::nullopt;
    QFile file(proc_ + QLatin1Char('/') + QString::number(pid) + QStringLiteral("/environ"));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QString their_x;
    QString their_wayland;
    for (const QByteArray &entry : file.readAll().split('\0')) {
        if (entry.startsWith("DISPLAY="))
            their_x = QString::fromLocal8Bit(entry.mid(8));
        else if (entry.startsWith("WAYLAND_DISPLAY="))
            their_wayland = QString::fromLocal8Bit(entry.mid(16));
    }
    if (!own_x.isEmpty() && !their_x.isEmpty() && display_key(own_x) == display_key(their_x))
        return true;
    return !own_wayland.isEmpty() && their_wayland == own_wayland;
}

} // namespace norvellix
