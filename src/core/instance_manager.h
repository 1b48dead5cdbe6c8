#pragma once

#include "platform/file_lock.h"

#include <QString>

#include <cstdint>
#include <optional>

namespace norvellix {

class ProcessInfoSource;

// The single-instance guard. The running instance holds an exclusive advisory lock (flock) on
// the lock file "<app name in lower case>.lock" in the data directory for its whole life; that
// lock alone decides whether a start may go on, so two simultaneous starts never both run. The
// file also holds the owner's process ID as bare decimal digits, for people and for messages:
// another process counts as a running instance in those messages when it is this user's, its
// command line contains "norvellix" and it still runs. Operations are virtual so the tray's
// checks can be driven by a guard that fails on purpose.
class InstanceManager {
public:
    // Touches no file. `processes` must outlive the guard.
    explicit InstanceManager(ProcessInfoSource &processes, const QString &app_name = QStringLiteral("Norvellix"));
    virtual ~InstanceManager() = default;
    InstanceManager(const InstanceManager &) = delete;
    InstanceManager &operator=(const InstanceManager &) = delete;

    const QString app_name;
    const QString lock_file;
    // The running instance's channel for later starts (InstanceChannel), beside the lock file.
    const QString channel_file;
    // The current process ID from the first create_lock on (also when that call fails).
    std::optional<std::int64_t> pid;

    // True when another live instance holds the lock; a stale or unreadable lock is deleted.
    // Never throws for a lock file it cannot read or delete.
    virtual bool is_already_running();
    // Throws ProcessLookupError (invalid ID) or PlatformError for failures other than "no such
    // process", "access denied" and "zombie", which answer false.
    virtual bool is_norvellix_process(std::int64_t pid);
    enum class Acquired { acquired, running_elsewhere, failed };
    // Takes the lock for this process and writes its process ID ("Instance lock created: PID
    // n"). Another holder gives running_elsewhere; a lock file that cannot be created or locked
    // gives failed, with the line "Could not create instance lock: <reason>".
    Acquired acquire_lock();
    // acquire_lock for the watchdog and for tests: true when this process holds the lock with
    // its process ID written. A lock still held on a file that was deleted or replaced since is
    // taken again on the file at the path.
    virtual bool create_lock();
    // Deletes the lock file this process holds the lock on, whatever it holds (a failed write of
    // the process ID leaves it empty); a file it does not hold the lock on only while it holds the
    // current process ID. Never throws. After a removal, further calls do nothing until the next
    // create_lock.
    virtual void remove_lock();
    virtual bool verify_lock();
    // The process ID the lock file holds. Throws std::runtime_error when the file cannot be read
    // or holds no process ID above zero.
    std::int64_t lock_pid() const;

private:
    ProcessInfoSource &processes_;
    ExclusiveFileLock file_lock_;
    bool removed_ = false;
};

} // namespace norvellix
