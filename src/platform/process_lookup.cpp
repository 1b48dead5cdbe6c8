#include "platform/platform.h"

#include <QCoreApplication>

namespace norvellix {

ProcessLookupError::ProcessLookupError(ProcessLookupFailure failure, const std::string &what)
    : PlatformError(what)
    , failure_(failure)
{
}

std::int64_t ProcessInfoSource::current_pid() const
{
    return QCoreApplication::applicationPid();
}

ProcessRef ProcessInfoSource::look_up_process(std::int64_t pid)
{
    throw ProcessLookupError(ProcessLookupFailure::no_such_process, "no process with ID " + std::to_string(pid));
}

QStringList ProcessInfoSource::process_command_line(const ProcessRef &process)
{
    throw ProcessLookupError(
        ProcessLookupFailure::no_such_process, "no process with ID " + std::to_string(process.pid));
}

bool ProcessInfoSource::process_is_running(const ProcessRef &)
{
    return false;
}

std::optional<ProcessLineage> ProcessInfoSource::process_lineage(std::int64_t)
{
    return std::nullopt;
}

std::vector<std::int64_t> ProcessInfoSource::list_pids()
{
    return {};
}

QString ProcessInfoSource::executable(std::int64_t)
{
    return {};
}

std::optional<bool> ProcessInfoSource::shares_display(std::int64_t)
{
    return std::nullopt;
}

} // namespace norvellix
