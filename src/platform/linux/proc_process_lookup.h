#pragma once

#include "platform/platform.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

namespace norvellix {

// Looks processes up in /proc. A process counts only when it belongs to this user (its real UID
// in "status" equals ours); another user's process is reported as access denied. The start
// time in "stat" identifies the process, so a later process with the same ID is told apart.
// The /proc root is a parameter so tests can point it at fixture trees.
class ProcProcessLookup {
public:
    explicit ProcProcessLookup(QString proc_root = QStringLiteral("/proc"));

    static std::int64_t current_pid();
    static std::uint32_t current_real_uid();

    // Throws ProcessLookupError (no such process, access denied, zombie, invalid ID) or
    // PlatformError; an ID <= 0 or beyond the range of process IDs is refused before any file
    // is opened.
    ProcessRef look_up(std::int64_t pid) const;
    // The NUL-separated arguments of "cmdline"; throws like look_up, and reports a process that
    // has ended since the look-up as no such process.
    QStringList command_line(const ProcessRef &process) const;
    bool is_running(const ProcessRef &process) const;
    // Parent and session from "stat", for any process; nothing when it cannot be read.
    std::optional<ProcessLineage> lineage(std::int64_t pid) const;

private:
    QString path_of(std::int64_t pid, const char *entry) const;

    QString proc_root_;
};

} // namespace norvellix
