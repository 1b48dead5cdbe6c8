#include "platform/linux/pidfd_process_control.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <limits>
#include <string>
#include <thread>

#include <poll.h>
#include <signal.h>
// glibc 2.36 declares these without C linkage for C++.
extern "C" {
#include <sys/pidfd.h>
}
#include <unistd.h>

namespace norvellix {

namespace {

using SteadyClock = std::chrono::steady_clock;

[[noreturn]] void throw_errno(const char *what, std::int64_t pid, int error)
{
    throw PlatformError(std::string(what) + " " + std::to_string(pid) + ": " + std::strerror(error));
}

ProcessControlResult result_of_signal_errno(const char *what, std::int64_t pid, int error)
{
    if (error == ESRCH)
        return ProcessControlResult::gone;
    if (error == EPERM)
        return ProcessControlResult::denied;
    throw_errno(what, pid, error);
}

class PidfdHandle final : public ProcessHandle {
public:
    PidfdHandle(std::int64_t pid, int fd)
        : pid_(pid)
        , fd_(fd)
    {
    }
    ~PidfdHandle() override { ::close(fd_); }
    PidfdHandle(const PidfdHandle &) = delete;
    PidfdHandle &operator=(const PidfdHandle &) = delete;

    std::int64_t pid() const override { return pid_; }
    ProcessControlResult terminate() override { return send(SIGTERM); }
    ProcessControlResult kill() override { return send(SIGKILL); }

    ProcessExitWait wait_for_exit(int timeout_ms) override
    {
        // The pidfd becomes readable once the process has ended.
        const auto deadline = SteadyClock::now() + std::chrono::milliseconds(timeout_ms);
        for (;;) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - SteadyClock::now());
            pollfd entry { fd_, POLLIN, 0 };
            const int ready = ::poll(&entry, 1, static_cast<int>(std::max<std::int64_t>(0, left.count())));
            if (ready > 0)
                return ProcessExitWait::exited;
            if (ready == 0)
                return ProcessExitWait::timed_out;
            if (errno != EINTR)
                throw_errno("cannot wait for process", pid_, errno);
        }
    }

private:
    ProcessControlResult send(int signal_number)
    {
        if (::pidfd_send_signal(fd_, signal_number, nullptr, 0) == 0)
            return ProcessControlResult::done;
        return result_of_signal_errno("cannot signal process", pid_, errno);
    }

    std::int64_t pid_;
    int fd_;
};

// Without pidfd: the process is known by its ID and start time, checked right before each
// signal, which leaves only the short gap between the check and the signal.
class IdentityHandle final : public ProcessHandle {
public:
    IdentityHandle(std::shared_ptr<ProcessInfoSource> processes, ProcessRef process)
        : processes_(std::move(processes))
        , process_(process)
    {
    }

    std::int64_t pid() const override { return process_.pid; }
    ProcessControlResult terminate() override { return send(SIGTERM); }
    ProcessControlResult kill() override { return send(SIGKILL); }

    ProcessExitWait wait_for_exit(int timeout_ms) override
    {
        const auto deadline = SteadyClock::now() + std::chrono::milliseconds(timeout_ms);
        for (;;) {
            if (!processes_->process_is_running(process_))
                return ProcessExitWait::exited;
            if (SteadyClock::now() >= deadline)
                return ProcessExitWait::timed_out;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }

private:
    ProcessControlResult send(int signal_number)
    {
        if (!processes_->process_is_running(process_))
            return ProcessControlResult::gone;
        if (::kill(static_cast<pid_t>(process_.pid), signal_number) == 0)
            return ProcessControlResult::done;
        return result_of_signal_errno("cannot signal process", process_.pid, errno);
    }

    std::shared_ptr<ProcessInfoSource> processes_;
    ProcessRef process_;
};

} // namespace

PidfdProcessControl::PidfdProcessControl(
    std::shared_ptr<ProcessInfoSource> processes, PidfdProcessControlOptions options)
    : processes_(std::move(processes))
    , options_(options)
{
}

OpenedProcess PidfdProcessControl::open(std::int64_t pid)
{
    if (pid <= 0 || pid > std::numeric_limits<pid_t>::max())
        return { ProcessControlResult::gone, nullptr };
    if (!options_.use_pidfd)
        return open_by_identity(pid);
    const int fd = ::pidfd_open(static_cast<pid_t>(pid), 0);
    if (fd >= 0)
        return { ProcessControlResult::done, std::make_unique<PidfdHandle>(pid, fd) };
    const int error = errno;
    switch (error) {
    case ESRCH:
        return { ProcessControlResult::gone, nullptr };
    case EPERM:
        return { ProcessControlResult::denied, nullptr };
    case ENOSYS:
        return open_by_identity(pid);
    default:
        throw_errno("cannot open process", pid, error);
    }
}

OpenedProcess PidfdProcessControl::open_by_identity(std::int64_t pid)
{
    if (!processes_)
        throw PlatformError("no process table to hold process " + std::to_string(pid));
    try {
        const ProcessRef process = processes_->look_up_process(pid);
        return { ProcessControlResult::done, std::make_unique<IdentityHandle>(processes_, process) };
    } catch (const ProcessLookupError &error) {
        if (error.failure() == ProcessLookupFailure::access_denied)
            return { ProcessControlResult::denied, nullptr };
        return { ProcessControlResult::gone, nullptr };
    }
}

} // namespace norvellix
