#include "platform/fake/fake_process_info.h"

#include <algorithm>
#include <string>

namespace norvellix {

namespace {

std::string id_text(std::int64_t pid)
{
    return std::to_string(pid);
}

} // namespace

bool FakeProcessInfo::available() const
{
    return true;
}

std::optional<QString> FakeProcessInfo::process_name(std::int64_t pid)
{
    std::lock_guard lock(mutex_);
    const auto it = processes_.constFind(pid);
    if (it == processes_.constEnd() || it->state == State::zombie)
        return std::nullopt;
    return it->name;
}

std::int64_t FakeProcessInfo::current_pid() const
{
    std::lock_guard lock(mutex_);
    return current_pid_;
}

const FakeProcessInfo::Process &FakeProcessInfo::find(std::int64_t pid) const
{
    const auto it = processes_.constFind(pid);
    if (it == processes_.constEnd())
        throw ProcessLookupError(ProcessLookupFailure::no_such_process, "no process with ID " + id_text(pid));
    switch (it->state) {
    case State::running:
        break;
    case State::zombie:
        throw ProcessLookupError(ProcessLookupFailure::zombie, "process " + id_text(pid) + " is a zombie");
    case State::denied:
        throw ProcessLookupError(ProcessLookupFailure::access_denied, "access denied to process " + id_text(pid));
    case State::other_user:
        throw ProcessLookupError(
            ProcessLookupFailure::access_denied, "process " + id_text(pid) + " belongs to another user");
    case State::failing:
        throw PlatformError("scripted failure for process " + id_text(pid));
    }
    return *it;
}

std::optional<ProcessLineage> FakeProcessInfo::process_lineage(std::int64_t pid)
{
    std::lock_guard lock(mutex_);
    const auto it = processes_.constFind(pid);
    if (it == processes_.constEnd() || it->state == State::failing || it->session_id == 0)
        return std::nullopt;
    return ProcessLineage { it->parent_pid, it->session_id };
}

ProcessRef FakeProcessInfo::look_up_process(std::int64_t pid)
{
    std::lock_guard lock(mutex_);
    if (pid <= 0) {
        ++invalid_look_ups_;
        throw ProcessLookupError(ProcessLookupFailure::invalid_pid, "invalid process ID " + id_text(pid));
    }
    ++look_up_calls_;
    const ProcessRef found { pid, find(pid).start_time };
    const auto replacement = replacements_.constFind(pid);
    if (replacement != replacements_.constEnd()) {
        if (*replacement)
            processes_.insert(pid, **replacement);
        else
            processes_.remove(pid);
        replacements_.erase(replacement);
    }
    return found;
}

QStringList FakeProcessInfo::process_command_line(const ProcessRef &process)
{
    std::lock_guard lock(mutex_);
    const Process &entry = find(process.pid);
    if (entry.start_time != process.start_time)
        throw ProcessLookupError(
            ProcessLookupFailure::no_such_process, "process " + id_text(process.pid) + " has ended");
    return entry.command_line;
}

bool FakeProcessInfo::process_is_running(const ProcessRef &process)
{
    std::lock_guard lock(mutex_);
    const auto it = processes_.constFind(process.pid);
    return it != processes_.constEnd() && it->state != State::zombie && it->state != State::failing
        && it->start_time == process.start_time;
}

std::optional<bool> FakeProcessInfo::shares_display(std::int64_t pid)
{
    std::lock_guard lock(mutex_);
    return processes_.contains(pid) ? shares_display_.value(pid) : std::nullopt;
}

void FakeProcessInfo::set_shares_display(std::int64_t pid, std::optional<bool> shares)
{
    std::lock_guard lock(mutex_);
    shares_display_.insert(pid, shares);
}

void FakeProcessInfo::set_current_pid(std::int64_t pid)
{
    std::lock_guard lock(mutex_);
    current_pid_ = pid;
}

void FakeProcessInfo::add_process(std::int64_t pid, Process process)
{
    std::lock_guard lock(mutex_);
    processes_.insert(pid, std::move(process));
}

void FakeProcessInfo::remove_process(std::int64_t pid)
{
    std::lock_guard lock(mutex_);
    processes_.remove(pid);
}

void FakeProcessInfo::replace_after_look_up(std::int64_t pid, std::optional<Process> replacement)
{
    std::lock_guard lock(mutex_);
    replacements_.insert(pid, std::move(replacement));
}

int FakeProcessInfo::look_up_calls() const
{
    std::lock_guard lock(mutex_);
    return look_up_calls_;
}

int FakeProcessInfo::invalid_look_ups() const
{
    std::lock_guard lock(mutex_);
    return invalid_look_ups_;
}

std::vector<std::int64_t> FakeProcessInfo::list_pids()
{
    std::lock_guard lock(mutex_);
    std::vector<std::int64_t> pids(processes_.keyBegin(), processes_.keyEnd());
    std::sort(pids.begin(), pids.end());
    return pids;
}

QString FakeProcessInfo::executable(std::int64_t pid)
{
    std::lock_guard lock(mutex_);
    const auto it = processes_.constFind(pid);
    if (it == processes_.constEnd() || it->state != State::running)
        return {};
    return executables_.value(pid);
}

void FakeProcessInfo::set_executable(std::int64_t pid, const QString &path)
{
    std::lock_guard lock(mutex_);
    executables_.insert(pid, path);
}

} // namespace norvellix
