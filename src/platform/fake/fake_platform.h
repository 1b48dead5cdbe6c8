#pragma once

#include "platform/platform.h"

#include <QHash>

#include <mutex>
#include <variant>

namespace norvellix {

// A scripted desktop for tests: each call to foreground() takes the next step of its script,
// the last step repeating. The same goes for idle_ms(). Process names come from the window
// steps (a window step registers its pid's name).
class FakeDesktop final : public ForegroundWindowSource, public ProcessInfoSource, public IdleTimeSource {
public:
    struct NoWindow { };
    struct Window {
        Window(std::int64_t pid = 0, QString process_name = {}, QString title = {}, std::uint64_t window_id = 0,
            QString window_class = {})
            : pid(pid)
            , process_name(std::move(process_name))
            , title(std::move(title))
            , window_id(window_id)
            , window_class(std::move(window_class))
        {
        }
        std::int64_t pid;
        QString process_name;
        QString title;
        std::uint64_t window_id;
        QString window_class;
    };
    struct Throw {
        QString message = QStringLiteral("scripted failure");
    };
    using WindowStep = std::variant<NoWindow, Window, Throw>;
    using IdleStep = std::variant<std::int64_t, Throw>;

    bool available() const override;
    std::optional<ForegroundWindow> foreground() override;
    QString window_class(std::uint64_t window_id) override;
    std::vector<std::int64_t> display_core_pids() override;
    bool sees_window_processes() const override;
    std::optional<QString> process_name(std::int64_t pid) override;
    std::int64_t idle_ms() override;

    void set_available(bool available);
    void set_sees_window_processes(bool sees);
    // Whether the windows' PIDs come from the display server (true) or only from the windows' own
    // claims, as with _NET_WM_PID without X-Resource.
    void set_pids_from_server(bool from_server);
    // What unseen_reason() answers.
    void set_unseen_reason(const QString &reason);
    QString unseen_reason() const override;
    void script_windows(std::vector<WindowStep> steps);
    void script_idle(std::vector<IdleStep> steps);
    // Shorthands that replace the script with one repeating step.
    void show_window(std::int64_t pid, const QString &process_name, const QString &title = {});
    void show_no_window();
    void set_idle_ms(std::int64_t ms);
    // Names that process_name() gives regardless of the window script.
    void set_process_name(std::int64_t pid, const QString &name);
    void forget_process(std::int64_t pid);
    // The display server's and window manager's processes display_core_pids() names.
    void set_display_core_pids(std::vector<std::int64_t> pids);
    int window_class_calls() const;

    int foreground_calls() const;
    int idle_calls() const;
    int process_name_calls() const;

private:
    mutable std::mutex mutex_;
    bool available_ = true;
    bool sees_window_processes_ = true;
    bool pids_from_server_ = true;
    QString unseen_reason_;
    std::vector<WindowStep> window_steps_ { NoWindow {} };
    std::vector<IdleStep> idle_steps_ { std::int64_t { 0 } };
    size_t window_index_ = 0;
    size_t idle_index_ = 0;
    QHash<std::int64_t, QString> names_;
    QHash<std::uint64_t, QString> classes_;
    std::vector<std::int64_t> core_pids_;
    int window_class_calls_ = 0;
    int foreground_calls_ = 0;
    int idle_calls_ = 0;
    int process_name_calls_ = 0;
};

// Scripted load readings, the last one repeating.
class FakeSystemLoad final : public SystemLoadSource {
public:
    struct Throw {
        QString message = QStringLiteral("scripted failure");
    };
    using Step = std::variant<LoadReading, Throw>;

    bool available() const override;
    LoadReading read() override;

    void set_available(bool available);
    void script(std::vector<Step> steps);
    int read_calls() const;

    // A plausible reading: 12.5 % processor on two cores, 40 % memory, 8 GiB available,
    // disk and network totals, 123 processes. Tests drop parts with the helpers below.
    static LoadReading sample_reading();
    static LoadReading without_disk(LoadReading reading);
    static LoadReading without_network(LoadReading reading);

private:
    mutable std::mutex mutex_;
    bool available_ = true;
    std::vector<Step> steps_ { sample_reading() };
    size_t index_ = 0;
    int read_calls_ = 0;
};

// A Platform bundle made of the two fakes and an autostart entry held in memory.
Platform make_fake_platform(const std::shared_ptr<FakeDesktop> &desktop, const std::shared_ptr<FakeSystemLoad> &load);

} // namespace norvellix
