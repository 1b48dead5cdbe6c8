#include "platform/fake/fake_controls.h"

namespace norvellix {

void FakeControlLog::record(const QString &action, std::int64_t target)
{
    const MonoTime at = clock_.monotonic();
    std::lock_guard lock(mutex_);
    calls_.push_back({ action, target, at });
}

std::vector<FakeControlLog::Call> FakeControlLog::calls() const
{
    std::lock_guard lock(mutex_);
    return calls_;
}

QStringList FakeControlLog::actions() const
{
    std::lock_guard lock(mutex_);
    QStringList texts;
    for (const Call &call : calls_)
        texts.append(call.action + QLatin1Char(' ') + QString::number(call.target));
    return texts;
}

void FakeControlLog::clear()
{
    std::lock_guard lock(mutex_);
    calls_.clear();
}

struct FakeProcessControl::State {
    explicit State(Clock &c)
        : clock(c)
    {
    }

    Clock &clock;
    mutable std::mutex mutex;
    QHash<std::int64_t, Behaviour> behaviours;
    QSet<std::int64_t> ended;
    std::function<void(std::int64_t)> on_terminate;

    bool running(std::int64_t pid) const
    {
        const auto it = behaviours.constFind(pid);
        return it != behaviours.constEnd() && *it != Behaviour::gone && !ended.contains(pid);
    }
};

class FakeProcessControl::Handle final : public ProcessHandle {
public:
    Handle(std::int64_t pid, std::shared_ptr<State> state, std::shared_ptr<FakeControlLog> log)
        : pid_(pid)
        , state_(std::move(state))
        , log_(std::move(log))
    {
    }

    std::int64_t pid() const override { return pid_; }

    ProcessControlResult terminate() override
    {
        log_->record(QStringLiteral("terminate"), pid_);
        std::function<void(std::int64_t)> hook;
        {
            std::lock_guard lock(state_->mutex);
            hook = state_->on_terminate;
        }
        if (hook)
            hook(pid_);
        std::lock_guard lock(state_->mutex);
        if (!state_->running(pid_))
            return ProcessControlResult::gone;
        switch (state_->behaviours.value(pid_)) {
        case Behaviour::refuses_signals:
            return ProcessControlResult::denied;
        case Behaviour::ignores_terminate:
            return ProcessControlResult::done;
        default:
            state_->ended.insert(pid_);
            return ProcessControlResult::done;
        }
    }

    ProcessExitWait wait_for_exit(int timeout_ms) override
    {
        log_->record(QStringLiteral("wait"), pid_);
        {
            std::lock_guard lock(state_->mutex);
            if (!state_->running(pid_))
                return ProcessExitWait::exited;
        }
        state_->clock.sleep_for(timeout_ms / 1000.0);
        return ProcessExitWait::timed_out;
    }

    ProcessControlResult kill() override
    {
        log_->record(QStringLiteral("kill"), pid_);
        std::lock_guard lock(state_->mutex);
        if (!state_->running(pid_))
            return ProcessControlResult::gone;
        if (state_->behaviours.value(pid_) == Behaviour::refuses_signals)
            return ProcessControlResult::denied;
        state_->ended.insert(pid_);
        return ProcessControlResult::done;
    }

private:
    std::int64_t pid_;
    std::shared_ptr<State> state_;
    std::shared_ptr<FakeControlLog> log_;
};

FakeProcessControl::FakeProcessControl(Clock &clock, std::shared_ptr<FakeControlLog> log)
    : state_(std::make_shared<State>(clock))
    , log_(std::move(log))
{
}

OpenedProcess FakeProcessControl::open(std::int64_t pid)
{
    log_->record(QStringLiteral("open"), pid);
    std::lock_guard lock(state_->mutex);
    if (!state_->running(pid))
        return { ProcessControlResult::gone, nullptr };
    if (state_->behaviours.value(pid) == Behaviour::denied)
        return { ProcessControlResult::denied, nullptr };
    return { ProcessControlResult::done, std::make_unique<Handle>(pid, state_, log_) };
}

void FakeProcessControl::set_behaviour(std::int64_t pid, Behaviour behaviour)
{
    std::lock_guard lock(state_->mutex);
    state_->behaviours.insert(pid, behaviour);
    state_->ended.remove(pid);
}

void FakeProcessControl::close_requested(std::int64_t pid)
{
    std::lock_guard lock(state_->mutex);
    if (state_->behaviours.value(pid) == Behaviour::exits_on_close)
        state_->ended.insert(pid);
}

void FakeProcessControl::client_ended(std::int64_t pid)
{
    std::lock_guard lock(state_->mutex);
    state_->ended.insert(pid);
}

bool FakeProcessControl::is_running(std::int64_t pid) const
{
    std::lock_guard lock(state_->mutex);
    return state_->running(pid);
}

void FakeProcessControl::set_on_terminate(std::function<void(std::int64_t)> hook)
{
    std::lock_guard lock(state_->mutex);
    state_->on_terminate = std::move(hook);
}

FakeWindowControl::FakeWindowControl(std::shared_ptr<FakeControlLog> log, std::shared_ptr<FakeProcessControl> processes)
    : log_(std::move(log))
    , processes_(std::move(processes))
{
}

bool FakeWindowControl::minimize(std::uint64_t window_id)
{
    log_->record(QStringLiteral("minimize"), static_cast<std::int64_t>(window_id));
    std::lock_guard lock(mutex_);
    if (minimize_result_)
        minimized_.insert(window_id);
    return minimize_result_;
}

bool FakeWindowControl::request_close(std::uint64_t window_id)
{
    log_->record(QStringLiteral("close"), static_cast<std::int64_t>(window_id));
    std::int64_t pid = 0;
    bool result = false;
    {
        std::lock_guard lock(mutex_);
        pid = window_pids_.value(window_id, 0);
        result = close_result_;
    }
    if (result && pid != 0 && processes_)
        processes_->close_requested(pid);
    return result;
}

bool FakeWindowControl::end_client(std::uint64_t window_id)
{
    log_->record(QStringLiteral("end_client"), static_cast<std::int64_t>(window_id));
    std::int64_t pid = 0;
    {
        std::lock_guard lock(mutex_);
        pid = window_pids_.value(window_id, 0);
    }
    if (pid == 0)
        return false;
    if (processes_)
        processes_->client_ended(pid);
    return true;
}

bool FakeWindowControl::set_input_region(std::uint64_t window_id, const std::vector<QRect> &rects)
{
    std::lock_guard lock(mutex_);
    input_regions_.insert(window_id, rects);
    return true;
}

bool FakeWindowControl::active_window_full_screen()
{
    std::lock_guard lock(mutex_);
    ++full_screen_checks_;
    return full_screen_;
}

void FakeWindowControl::set_full_screen(bool full_screen)
{
    std::lock_guard lock(mutex_);
    full_screen_ = full_screen;
}

std::optional<std::vector<QRect>> FakeWindowControl::input_region(std::uint64_t window_id) const
{
    std::lock_guard lock(mutex_);
    const auto found = input_regions_.constFind(window_id);
    if (found == input_regions_.constEnd())
        return std::nullopt;
    return *found;
}

int FakeWindowControl::full_screen_checks() const
{
    std::lock_guard lock(mutex_);
    return full_screen_checks_;
}

void FakeWindowControl::add_window(std::uint64_t window_id, std::int64_t pid)
{
    std::lock_guard lock(mutex_);
    window_pids_.insert(window_id, pid);
}

void FakeWindowControl::set_results(bool minimize_result, bool close_result)
{
    std::lock_guard lock(mutex_);
    minimize_result_ = minimize_result;
    close_result_ = close_result;
}

bool FakeWindowControl::is_minimized(std::uint64_t window_id) const
{
    std::lock_guard lock(mutex_);
    return minimized_.contains(window_id);
}

} // namespace norvellix
