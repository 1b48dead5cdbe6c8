#pragma once

#include "platform/platform.h"

#include <QHash>
#include <QStringList>

#include <mutex>
#include <optional>

namespace norvellix {

// A scripted process table for tests. Unknown IDs are "no such process"; IDs <= 0 are refused
// as invalid, as the real backend does, and are counted as refused look-ups.
class FakeProcessInfo final : public ProcessInfoSource {
public:
    enum class State {
        running,
        zombie,
        denied, // access denied
        other_user, // reported as access denied, like the Linux backend
        failing, // any question about it throws a plain PlatformError
    };
    struct Process {
        QStringList command_line;
        State state = State::running;
        std::uint64_t start_time = 1;
        QString name;
        std::int64_t parent_pid = 1;
        std::int64_t session_id = 0; // the session's leader; 0 when the entry has no lineage
    };

    bool available() const override;
    std::optional<QString> process_name(std::int64_t pid) override;
    std::int64_t current_pid() const override;
    ProcessRef look_up_process(std::int64_t pid) override;
    QStringList process_command_line(const ProcessRef &process) override;
    bool process_is_running(const ProcessRef &process) override;
    // Any state but "failing" has its lineage, when the entry gives a session.
    std::optional<ProcessLineage> process_lineage(std::int64_t pid) override;
    // Every entry, zombies and other users' included, in ascending order.
    std::vector<std::int64_t> list_pids() override;
    QString executable(std::int64_t pid) override;
    std::optional<bool> shares_display(std::int64_t pid) override;

    void set_current_pid(std::int64_t pid);
    void add_process(std::int64_t pid, Process process);
    void remove_process(std::int64_t pid);
    // The full path executable() gives for `pid` while it runs.
    void set_executable(std::int64_t pid, const QString &path);
    // What the environment of `pid` says of this display (nothing by default: cannot tell).
    void set_shares_display(std::int64_t pid, std::optional<bool> shares);
    // Right after the next successful look-up of `pid`, the table entry is replaced by
    // `replacement` (removed when nothing), as when the process ends and its ID is reused.
    void replace_after_look_up(std::int64_t pid, std::optional<Process> replacement);

    int look_up_calls() const; // look-ups that reached the table
    int invalid_look_ups() const; // look-ups refused for an ID <= 0

private:
    const Process &find(std::int64_t pid) const; // throws like a look-up

    mutable std::mutex mutex_;
    std::int64_t current_pid_ = 4000;
    QHash<std::int64_t, Process> processes_;
    QHash<std::int64_t, std::optional<Process>> replacements_;
    QHash<std::int64_t, QString> executables_;
    QHash<std::int64_t, std::optional<bool>> shares_display_;
    int look_up_calls_ = 0;
    int invalid_look_ups_ = 0;
};

} // namespace norvellix
