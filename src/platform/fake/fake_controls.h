#pragma once

#include "base/clock.h"
#include "platform/platform.h"

#include <QHash>
#include <QSet>
#include <QStringList>

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace norvellix {

// The calls made on a FakeWindowControl and a FakeProcessControl, in order, each with the
// clock's monotonic time.
class FakeControlLog {
public:
    struct Call {
        QString action; // "minimize", "close", "end_client", "open", "terminate", "wait", "kill"
        std::int64_t target = 0; // window ID for window calls, else process ID
        MonoTime at {};
    };

    explicit FakeControlLog(const Clock &clock)
        : clock_(clock)
    {
    }

    void record(const QString &action, std::int64_t target);
    std::vector<Call> calls() const;
    // "<action> <target>" per call, e.g. {"open 42", "close 1042", "terminate 42"}.
    QStringList actions() const;
    void clear();

private:
    const Clock &clock_;
    mutable std::mutex mutex_;
    std::vector<Call> calls_;
};

// Scripted processes. Each process ID has a behaviour; an ID without one is gone. Nothing ever
// waits for real: a wait that would time out sleeps its time on the clock (virtual on a
// TestClock) and times out.
class FakeProcessControl final : public ProcessControl {
public:
    enum class Behaviour {
        exits_on_close, // ends when its window gets a close request
        exits_on_terminate, // ends on SIGTERM
        ignores_terminate, // only SIGKILL ends it
        denied, // opening it is refused
        refuses_signals, // opens, but every signal is refused
        gone, // has already ended
    };

    FakeProcessControl(Clock &clock, std::shared_ptr<FakeControlLog> log);

    OpenedProcess open(std::int64_t pid) override;

    void set_behaviour(std::int64_t pid, Behaviour behaviour);
    // A close request reached a window of `pid`.
    void close_requested(std::int64_t pid);
    // The display connection of `pid` was ended: it ends, whatever its behaviour.
    void client_ended(std::int64_t pid);
    bool is_running(std::int64_t pid) const;
    // Runs inside terminate(), after the call is recorded and before its result; tests block
    // there to hold the enforcement at that step.
    void set_on_terminate(std::function<void(std::int64_t pid)> hook);

    const std::shared_ptr<FakeControlLog> &log() const { return log_; }

private:
    class Handle;
    struct State;

    std::shared_ptr<State> state_;
    std::shared_ptr<FakeControlLog> log_;
};

// Scripted window requests. Windows registered with add_window() belong to a process of the
// linked FakeProcessControl, which hears of their close requests.
class FakeWindowControl final : public WindowControl {
public:
    explicit FakeWindowControl(
        std::shared_ptr<FakeControlLog> log, std::shared_ptr<FakeProcessControl> processes = nullptr);

    bool minimize(std::uint64_t window_id) override;
    bool request_close(std::uint64_t window_id) override;
    // Ends the process of a window registered with add_window(); false for any other window.
    bool end_client(std::uint64_t window_id) override;

    // Records the rectangles by window; the full-screen answer is set by the test.
    bool set_input_region(std::uint64_t window_id, const std::vector<QRect> &rects) override;
    bool active_window_full_screen() override;

    void add_window(std::uint64_t window_id, std::int64_t pid);
    void set_full_screen(bool full_screen);
    // The input rectangles last set for the window; none when never set.
    std::optional<std::vector<QRect>> input_region(std::uint64_t window_id) const;
    int full_screen_checks() const;
    // What the two requests answer (true by default).
    void set_results(bool minimize_result, bool close_result);
    bool is_minimized(std::uint64_t window_id) const;

private:
    std::shared_ptr<FakeControlLog> log_;
    std::shared_ptr<FakeProcessControl> processes_;
    mutable std::mutex mutex_;
    QHash<std::uint64_t, std::int64_t> window_pids_;
    QSet<std::uint64_t> minimized_;
    bool minimize_result_ = true;
    bool close_result_ = true;
    bool full_screen_ = false;
    int full_screen_checks_ = 0;
    QHash<std::uint64_t, std::vector<QRect>> input_regions_;
};

} // namespace norvellix
