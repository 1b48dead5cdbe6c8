#include "platform/fake/fake_platform.h"

#include "platform/fake/fake_session_autostart.h"

namespace norvellix {

namespace {

template <typename Step> const Step &take_step(const std::vector<Step> &steps, size_t &index)
{
    const Step &step = steps[std::min(index, steps.size() - 1)];
    if (index < steps.size())
        ++index;
    return step;
}

} // namespace

bool FakeDesktop::available() const
{
    std::lock_guard lock(mutex_);
    return available_;
}

std::optional<ForegroundWindow> FakeDesktop::foreground()
{
    std::lock_guard lock(mutex_);
    ++foreground_calls_;
    const WindowStep &step = take_step(window_steps_, window_index_);
    if (const auto *failure = std::get_if<Throw>(&step))
        throw PlatformError(failure->message.toStdString());
    if (const auto *window = std::get_if<Window>(&step)) {
        if (!window->process_name.isNull())
            names_.insert(window->pid, window->process_name);
        const std::uint64_t id
            = window->window_id ? window->window_id : static_cast<std::uint64_t>(window->pid) + 0x400000;
        classes_.insert(id, window->window_class);
        return ForegroundWindow { id, window->pid, window->title, pids_from_server_ };
    }
    return std::nullopt;
}

void FakeDesktop::set_pids_from_server(bool from_server)
{
    std::lock_guard lock(mutex_);
    pids_from_server_ = from_server;
}

QString FakeDesktop::window_class(std::uint64_t window_id)
{
    std::lock_guard lock(mutex_);
    ++window_class_calls_;
    return classes_.value(window_id);
}

std::vector<std::int64_t> FakeDesktop::display_core_pids()
{
    std::lock_guard lock(mutex_);
    return core_pids_;
}

void FakeDesktop::set_display_core_pids(std::vector<std::int64_t> pids)
{
    std::lock_guard lock(mutex_);
    core_pids_ = std::move(pids);
}

int FakeDesktop::window_class_calls() const
{
    std::lock_guard lock(mutex_);
    return window_class_calls_;
}

std::optional<QString> FakeDesktop::process_name(std::int64_t pid)
{
    std::lock_guard lock(mutex_);
    ++process_name_calls_;
    const auto it = names_.constFind(pid);
    if (it == names_.constEnd())
        return std::nullopt;
    return *it;
}

std::int64_t FakeDesktop::idle_ms()
{
    std::lock_guard lock(mutex_);
    ++idle_calls_;
    const IdleStep &step = take_step(idle_steps_, idle_index_);
    if (const auto *failure = std::get_if<Throw>(&step))
        throw PlatformError(failure->message.toStdString());
    return std::get<std::int64_t>(step);
}

void FakeDesktop::set_available(bool available)
{
    std::lock_guard lock(mutex_);
    available_ = available;
}

bool FakeDesktop::sees_window_processes() const
{
    std::lock_guard lock(mutex_);
    return sees_window_processes_;
}

void FakeDesktop::set_sees_window_processes(bool sees)
{
    std::lock_guard lock(mutex_);
    sees_window_processes_ = sees;
}

void FakeDesktop::set_unseen_reason(const QString &reason)
{
    std::lock_guard lock(mutex_);
    unseen_reason_ = reason;
}

QString FakeDesktop::unseen_reason() const
{
    std::lock_guard lock(mutex_);
    return unseen_reason_;
}

void FakeDesktop::script_windows(std::vector<WindowStep> steps)
{
    std::lock_guard lock(mutex_);
    window_steps_ = steps.empty() ? std::vector<WindowStep> { NoWindow {} } : std::move(steps);
    window_index_ = 0;
}

void FakeDesktop::script_idle(std::vector<IdleStep> steps)
{
    std::lock_guard lock(mutex_);
    idle_steps_ = steps.empty() ? std::vector<IdleStep> { std::int64_t { 0 } } : std::move(steps);
    idle_index_ = 0;
}

void FakeDesktop::show_window(std::int64_t pid, const QString &process_name, const QString &title)
{
    script_windows({ Window { pid, process_name, title, 0 } });
}

void FakeDesktop::show_no_window()
{
    script_windows({ NoWindow {} });
}

void FakeDesktop::set_idle_ms(std::int64_t ms)
{
    script_idle({ ms });
}

void FakeDesktop::set_process_name(std::int64_t pid, const QString &name)
{
    std::lock_guard lock(mutex_);
    names_.insert(pid, name);
}

void FakeDesktop::forget_process(std::int64_t pid)
{
    std::lock_guard lock(mutex_);
    names_.remove(pid);
}

int FakeDesktop::foreground_calls() const
{
    std::lock_guard lock(mutex_);
    return foreground_calls_;
}

int FakeDesktop::idle_calls() const
{
    std::lock_guard lock(mutex_);
    return idle_calls_;
}

int FakeDesktop::process_name_calls() const
{
    std::lock_guard lock(mutex_);
    return process_name_calls_;
}

bool FakeSystemLoad::available() const
{
    std::lock_guard lock(mutex_);
    return available_;
}

LoadReading FakeSystemLoad::read()
{
    std::lock_guard lock(mutex_);
    ++read_calls_;
    const Step &step = take_step(steps_, index_);
    if (const auto *failure = std::get_if<Throw>(&step))
        throw PlatformError(failure->message.toStdString());
    return std::get<LoadReading>(step);
}

void FakeSystemLoad::set_available(bool available)
{
    std::lock_guard lock(mutex_);
    available_ = available;
}

void FakeSystemLoad::script(std::vector<Step> steps)
{
    std::lock_guard lock(mutex_);
    steps_ = steps.empty() ? std::vector<Step> { sample_reading() } : std::move(steps);
    index_ = 0;
}

int FakeSystemLoad::read_calls() const
{
    std::lock_guard lock(mutex_);
    return read_calls_;
}

LoadReading FakeSystemLoad::sample_reading()
{
    LoadReading reading;
    reading.cpu_percent = 12.5;
    reading.cpu_percent_per_core = { 10.0, 15.0 };
    reading.memory_percent = 40.0;
    reading.memory_available_bytes = 8ULL * 1024 * 1024 * 1024;
    reading.disk = DiskTotals { 1024ULL * 1024 * 1024, 512ULL * 1024 * 1024, 1000, 500 };
    reading.network = NetworkTotals { 256ULL * 1024 * 1024, 1024ULL * 1024 * 1024, 2000, 4000 };
    reading.process_count = 123;
    return reading;
}

LoadReading FakeSystemLoad::without_disk(LoadReading reading)
{
    reading.disk.reset();
    return reading;
}

LoadReading FakeSystemLoad::without_network(LoadReading reading)
{
    reading.network.reset();
    return reading;
}

Platform make_fake_platform(const std::shared_ptr<FakeDesktop> &desktop, const std::shared_ptr<FakeSystemLoad> &load)
{
    Platform platform;
    platform.foreground = desktop;
    platform.processes = desktop;
    platform.idle = desktop;
    platform.load = load;
    platform.autostart = std::make_shared<FakeSessionAutostart>();
    return platform;
}

} // namespace norvellix
