// /proc text as the process look-ups and the system load read it. The input holds, separated by
// NUL bytes, a process's stat, status, cmdline and comm, then /proc/stat, meminfo, loadavg,
// diskstats and net/dev; they are written to a fixture tree the readers are pointed at.

#include "fuzz_support.h"

#include "platform/linux/proc_process_lookup.h"
#include "platform/linux/proc_processes.h"
#include "platform/linux/proc_system_load.h"

using namespace norvellix;

namespace {

constexpr std::int64_t kPid = 4242;

const char *const kFiles[] = {
    "proc/4242/stat",
    "proc/4242/status",
    "proc/4242/cmdline",
    "proc/4242/comm",
    "proc/stat",
    "proc/meminfo",
    "proc/loadavg",
    "proc/diskstats",
    "proc/net/dev",
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    static fuzz::QuietDiag quiet;
    const QString root = fuzz::scratch_folder();
    const QList<QByteArray> parts = fuzz::parts_of(data, size, std::size(kFiles));
    for (std::size_t i = 0; i < std::size(kFiles); ++i)
        fuzz::write_file(root + QLatin1Char('/') + QLatin1String(kFiles[i]), parts[static_cast<int>(i)]);

    const ProcProcessLookup lookup(root + QStringLiteral("/proc"));
    try {
        const ProcessRef process = lookup.look_up(kPid);
        FUZZ_CHECK(process.pid == kPid);
        (void)lookup.is_running(process);
        (void)lookup.command_line(process);
    } catch (const PlatformError &) {
        // Refused or unreadable: what the callers handle.
    }
    (void)lookup.lineage(kPid);

    ProcProcesses processes(root);
    (void)processes.process_name(kPid);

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
