#pragma once

#include "platform/linux/proc_process_lookup.h"
#include "platform/platform.h"

#include <atomic>

namespace norvellix {

// Process names from /proc. The file-system root is a parameter so tests can point it at a
// folder that holds a fixture "proc" tree.
class ProcProcesses final : public ProcessInfoSource {
public:
    explicit ProcProcesses(QString root = QStringLiteral("/"));

    bool available() const override;
    // The file name of /proc/PID/exe's target, which keeps the full name (comm is cut to 15
    // characters); /proc/PID/comm when the link cannot be read (another user's process, a
    // kernel thread). Nothing when the process does not exist.
    std::optional<QString> process_name(std::int64_t pid) override;

    // Look-ups of this user's processes (see ProcProcessLookup).
    std::int64_t current_pid() const override;
    ProcessRef look_up_process(std::int64_t pid) override;
    QStringList process_command_line(const ProcessRef &process) override;
    bool process_is_running(const ProcessRef &process) override;
    std::optional<ProcessLineage> process_lineage(std::int64_t pid) override;
    // The numeric entries of /proc.
    std::vector<std::int64_t> list_pids() override;
    // The target of /proc/PID/exe without the kernel's " (deleted)" mark.
    QString executable(std::int64_t pid) override;
    // DISPLAY and WAYLAND_DISPLAY of /proc/PID/environ (the environment the process started
    // with) against this program's own, an X display named alike however it is written (":1",
    // ":1.0", "unix:1").
    std::optional<bool> shares_display(std::int64_t pid) override;

private:
    QString proc_;
    ProcProcessLookup lookup_;
    mutable std::atomic<bool> proc_found_ { false };
};

} // namespace norvellix
