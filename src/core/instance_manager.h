#pragma once

#include <QString>

#include <cstdint>
#include <optional>

namespace norvellix {

class ProcessInfoSource;

// The single-instance guard: the lock file "<app name in lower case>.lock" in the data
// directory holds the owner's process ID as bare decimal digits. The lock is advisory; the file
// is never held open. Another process counts as a running instance when it is this user's, its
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
    // The current process ID from the first create_lock on (also when that call fails).
    std::optional<std::int64_t> pid;

    // True when another live instance holds the lock; a stale or unreadable lock is deleted.
    // Never throws for a lock file it cannot read or delete.
    virtual bool is_already_running();
    // Throws ProcessLookupError (invalid ID) or PlatformError for failures other than "no such
    // process", "access denied" and "zombie", which answer false.
    virtual bool is_norvellix_process(std::int64_t pid);
    virtual bool create_lock();
    // Deletes the lock file only while it holds the current process ID; never throws. After a
    // removal, further calls do nothing until the next create_lock.
    virtual void remove_lock();
    virtual bool verify_lock();
    // The process ID the lock file holds. Throws std::runtime_error when the file cannot be read
    // or holds no process ID above zero.
    std::int64_t lock_pid() const;

private:
    ProcessInfoSource &processes_;
    bool removed_ = false;
};

} // namespace norvellix
