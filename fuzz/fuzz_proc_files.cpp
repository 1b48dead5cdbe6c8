// /proc text as the process look-ups and the system load read it. The input holds, separated by
// NUL bytes, a process's stat, status and comm, then /proc/stat, meminfo, loadavg, diskstats and
// net/dev, the whole disks under /sys/block (one name a line), the target of the process's exe
// link, and last its cmdline, which takes the rest of the input with its NUL bytes. They are
// written to a fixture tree the readers are pointed at.

#include "fuzz_support.h"

#include "platform/linux/proc_process_lookup.h"
#include "platform/linux/proc_processes.h"
#include "platform/linux/proc_system_load.h"

#include <QFile>

#include <filesystem>
#include <system_error>

#include <fcntl.h>
#include <unistd.h>

using namespace norvellix;

namespace {

constexpr std::int64_t kPid = 4242;

const char *const kFiles[] = {
    "proc/4242/stat",
    "proc/4242/status",
    "proc/4242/comm",
    "proc/stat",
    "proc/meminfo",
    "proc/loadavg",
    "proc/diskstats",
    "proc/net/dev",
};
constexpr int kBlockPart = static_cast<int>(std::size(kFiles));
constexpr int kExePart = kBlockPart + 1;
constexpr int kCmdlinePart = kExePart + 1;
// More disks than a fixture needs; the rest of the list is left out.
constexpr int kMaxDisks = 16;
// The longest name a folder entry can have.
constexpr qsizetype kMaxName = 255;

// The folder /sys/block with one empty entry for each usable name of `names`.
void write_block_folder(const QString &folder, const QByteArray &names)
{
    // Removed byte by byte: an entry whose name is no UTF-8 is one QDir cannot name.
    const std::filesystem::path native(QFile::encodeName(folder).toStdString());
    std::error_code error;
    std::filesystem::remove_all(native, error);
    std::filesystem::create_directories(native, error);
    int made = 0;
    for (const QByteArray &name : names.split('\n')) {
        if (made == kMaxDisks)
            break;
        if (name.isEmpty() || name == "." || name == ".." || name.contains('/') || name.size() > kMaxName)
            continue;
        // The name's bytes as they are: a name that is no UTF-8 is one the kernel may give too.
        const int fd = ::open((QFile::encodeName(folder) + '/' + name).constData(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600);
        if (fd >= 0) {
            ::close(fd);
            ++made;
        }
    }
}

// The exe link pointing at `target` (no link for an empty one: an unreadable link).
void write_exe_link(const QString &link, const QByteArray &target)
{
    const QByteArray path = QFile::encodeName(link);
    ::unlink(path.constData());
    if (!target.isEmpty() && ::symlink(target.constData(), path.constData()) != 0 && target.size() < 4096)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    static fuzz::QuietDiag quiet;
    const QString root = fuzz::scratch_folder();
    const QList<QByteArray> parts = fuzz::parts_of(data, size, kCmdlinePart + 1);
    for (int i = 0; i < kBlockPart; ++i)
        fuzz::write_file(root + QLatin1Char('/') + QLatin1String(kFiles[i]), parts[i]);
    write_block_folder(root + QStringLiteral("/sys/block"), parts[kBlockPart]);
    write_exe_link(root + QStringLiteral("/proc/4242/exe"), parts[kExePart]);
    fuzz::write_file(root + QStringLiteral("/proc/4242/cmdline"), parts[kCmdlinePart]);

    const ProcProcessLookup lookup(root + QStringLiteral("/proc"));
    try {
        const ProcessRef process = lookup.look_up(kPid);
        FUZZ_CHECK(process.pid == kPid);
        (void)lookup.is_running(process);
        const QStringList arguments = lookup.command_line(process);
        // One argument for each NUL-ended piece; a last piece without its NUL counts too.
        QByteArray cmdline = parts[kCmdlinePart];
        if (cmdline.endsWith('\0'))
            cmdline.chop(1);
        FUZZ_CHECK(arguments.size() == (cmdline.isEmpty() ? 0 : cmdline.count('\0') + 1));
    } catch (const PlatformError &) {
        // Refused or unreadable: what the callers handle.
    }
    (void)lookup.lineage(kPid);

    ProcProcesses processes(root);
    const std::optional<QString> name = processes.process_name(kPid);
    FUZZ_CHECK(!name || !name->isEmpty());
    const QString executable = processes.executable(kPid);
    FUZZ_CHECK(!executable.startsWith(QStringLiteral("/memfd:")));

    ProcSystemLoad load(root);
    for (int reading = 0; reading < 2; ++reading) {
        try {
            const LoadReading figures = load.read();
            (void)figures;
        } catch (const PlatformError &) {
        }
    }
    return 0;
}
