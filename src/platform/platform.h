#pragma once

#include <QRect>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <vector>

namespace norvellix {

class SessionAutostart;

// The platform's short name in reports such as the feedback mail: "linux", "win32".
#if defined(Q_OS_WIN)
inline constexpr char kPlatformName[] = "win32";
#else
inline constexpr char kPlatformName[] = "linux";
#endif

// A transient failure of an operating-system facility (a lost display connection, an
// unreadable file that should be there). Facilities missing for good report available() false
// instead of throwing.
class PlatformError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
    // `error_number` is the system's errno for the failure (0: none).
    PlatformError(const std::string &what, int error_number)
        : std::runtime_error(what)
        , error_number_(error_number)
    {
    }
    int error_number() const { return error_number_; }

private:
    int error_number_ = 0;
};

struct ForegroundWindow {
    std::uint64_t window_id = 0;
    std::int64_t pid = 0; // 0 when unknown
    QString title;
    // Whether `pid` comes from the display server or the compositor. False when only the window's
    // own word names it (_NET_WM_PID without X-Resource, which its client can set to any process):
    // the process is then good for a name, never for ending.
    bool pid_from_server = true;
};

class ForegroundWindowSource {
public:
    virtual ~ForegroundWindowSource() = default;
    virtual bool available() const = 0;
    // The window that has the input focus, or nothing when there is none.
    virtual std::optional<ForegroundWindow> foreground() = 0;
    // The window's application class (WM_CLASS: the class, else the instance), for a window whose
    // process cannot be read; empty when it has none. Asked only then, so it costs nothing in
    // the common case.
    virtual QString window_class(std::uint64_t window_id)
    {
        (void)window_id;
        return {};
    }
    // The processes the display cannot go on without: the display server, known from the
    // connection itself, and the window manager. Those that cannot be found are left out.
    virtual std::vector<std::int64_t> display_core_pids() { return {}; }
    // Whether the windows the user works in are seen here with their processes. False on a
    // Wayland session whose native windows this source cannot see (XWayland shows only X11
    // windows) or whose compositor gives no process IDs: nothing there can be closed or ended.
    virtual bool sees_window_processes() const { return true; }
    // Why the window in front cannot be seen on this desktop, in a few words with the way to fix
    // it (a GNOME Shell extension that is off, a Wayland session without a usable route); empty
    // when it can be seen. Kept current by foreground().
    virtual QString unseen_reason() const { return {}; }
    // Whether `window.pid` is, as far as can be checked now, the process that shows the window:
    // asked before that process is ended for it. The default trusts a PID the server gave.
    virtual bool confirm_process(const ForegroundWindow &window) { return window.pid_from_server; }
};

// Why one process could not be looked up or asked about.
enum class ProcessLookupFailure {
    no_such_process,
    access_denied, // also: a process of another user
    zombie, // the process has ended and only its entry remains
    invalid_pid, // zero, negative or beyond the range of process IDs
};

class ProcessLookupError : public PlatformError {
public:
    ProcessLookupError(ProcessLookupFailure failure, const std::string &what);
    ProcessLookupFailure failure() const { return failure_; }

private:
    ProcessLookupFailure failure_;
};

// Where a process stands in the process tree.
struct ProcessLineage {
    std::int64_t parent_pid = 0;
    std::int64_t session_id = 0; // the ID of its session's leader
};

// A process found by look_up_process: its ID and its start time, which tells it apart from a
// later process that is handed the same ID.
struct ProcessRef {
    std::int64_t pid = 0;
    std::uint64_t start_time = 0;
};

class ProcessInfoSource {
public:
    virtual ~ProcessInfoSource() = default;
    virtual bool available() const = 0;
    // The executable's file name, or nothing when the process does not exist.
    virtual std::optional<QString> process_name(std::int64_t pid) = 0;

    // The ID of the calling process, asked of the system at each call.
    virtual std::int64_t current_pid() const;
    // Finds a running process of this user. Throws ProcessLookupError for the four failures,
    // PlatformError for any other. The default finds no process.
    virtual ProcessRef look_up_process(std::int64_t pid);
    // The argument list of that process, program first; empty for a process without one.
    // Throws like look_up_process.
    virtual QStringList process_command_line(const ProcessRef &process);
    // Whether that same process still runs (false once it has ended, become a zombie or its ID
    // has been reused). Never throws.
    virtual bool process_is_running(const ProcessRef &process);
    // The parent and the session of any process, another user's too; nothing when it cannot be
    // read. The default knows none.
    virtual std::optional<ProcessLineage> process_lineage(std::int64_t pid);
    // The IDs of the running processes, in the system's order. The default knows none.
    virtual std::vector<std::int64_t> list_pids();
    // The full path of the process's executable; empty when it cannot be read (another user's
    // process, a kernel thread, a process that has ended).
    virtual QString executable(std::int64_t pid);
    // Whether the process belongs to this program's desktop session by its environment: it shows
    // its windows on the same X display (DISPLAY) or Wayland display (WAYLAND_DISPLAY) as this
    // program. Nothing when that cannot be told (its environment is unreadable, or this program
    // has no display). The default cannot tell.
    virtual std::optional<bool> shares_display(std::int64_t pid);
};

// One application window on the desktop and the process that made it.
struct DesktopWindow {
    std::int64_t pid = 0; // 0 when the desktop does not say
    QString window_class; // WM_CLASS's class (X11) or the app_id (Wayland); empty when none
    QString title; // empty when it has none
};

// The windows the user works with: the window manager's client list on X11, the compositor's
// toplevels on Wayland. Safe to call from any thread.
class DesktopWindowList {
public:
    virtual ~DesktopWindowList() = default;
    // Every application window, in the desktop's order; nothing when the desktop cannot be asked
    // (no display, no window manager that keeps a client list).
    virtual std::optional<std::vector<DesktopWindow>> windows() = 0;
};

class IdleTimeSource {
public:
    virtual ~IdleTimeSource() = default;
    virtual bool available() const = 0;
    // Milliseconds since the last user input; 0 when unavailable.
    virtual std::int64_t idle_ms() = 0;
};

struct DiskTotals {
    std::uint64_t read_bytes = 0;
    std::uint64_t write_bytes = 0;
    std::uint64_t read_count = 0;
    std::uint64_t write_count = 0;
};

struct NetworkTotals {
    std::uint64_t bytes_sent = 0;
    std::uint64_t bytes_received = 0;
    std::uint64_t packets_sent = 0;
    std::uint64_t packets_received = 0;
};

// One non-blocking reading of the machine's load. Processor figures cover the time since the
// previous reading (the first reading covers the time since boot).
struct LoadReading {
    double cpu_percent = 0.0;
    std::vector<double> cpu_percent_per_core;
    double memory_percent = 0.0;
    std::uint64_t memory_available_bytes = 0;
    std::optional<DiskTotals> disk; // totals since boot; nothing when not readable
    std::optional<NetworkTotals> network; // totals since boot; nothing when not readable
    std::int64_t process_count = 0;
};

class SystemLoadSource {
public:
    virtual ~SystemLoadSource() = default;
    virtual bool available() const = 0;
    virtual LoadReading read() = 0;
};

// Requests to a top-level window, sent through the window manager where the desktop has one.
// Both return whether the request was sent, not whether the window obeyed. Safe to call from
// several threads.
class WindowControl {
public:
    virtual ~WindowControl() = default;
    // Asks for the window to be iconified (the window manager unmaps it).
    virtual bool minimize(std::uint64_t window_id) = 0;
    // Asks the window to close: through the window manager when it offers that, else straight
    // to a window that accepts WM_DELETE_WINDOW; false when neither is possible.
    virtual bool request_close(std::uint64_t window_id) = 0;
    // Limits the part of one of this program's top-level windows that takes the pointer to
    // `rects` (window coordinates); a click elsewhere in it reaches the window below. What it
    // draws is not clipped. False when the display cannot shape a window's input.
    virtual bool set_input_region(std::uint64_t window_id, const std::vector<QRect> &rects)
    {
        (void)window_id;
        (void)rects;
        return false;
    }
    // Whether the window with the input focus is in the full-screen state: in front of the windows
    // that stay on top, which it then covers.
    virtual bool active_window_full_screen() { return false; }
    // Ends the display connection of the client that made the window (X11's KillClient: the server
    // destroys its windows, and the client loses its connection); false where the display cannot.
    // For a window whose process is not known for sure.
    virtual bool end_client(std::uint64_t window_id)
    {
        (void)window_id;
        return false;
    }
};

// The outcome of an operation on one process: done, the process no longer exists (it has ended
// and was reaped), or the system refused (another user's process).
enum class ProcessControlResult { done, gone, denied };

enum class ProcessExitWait { exited, timed_out };

// One process held from the moment it was opened: its signals reach that process and never a
// later one that is handed the same ID. Failures other than the three results throw
// PlatformError.
class ProcessHandle {
public:
    virtual ~ProcessHandle() = default;
    virtual std::int64_t pid() const = 0;
    // Asks the process to end (SIGTERM).
    virtual ProcessControlResult terminate() = 0;
    // Waits at most `timeout_ms` for the process to end.
    virtual ProcessExitWait wait_for_exit(int timeout_ms) = 0;
    // Ends the process at once (SIGKILL).
    virtual ProcessControlResult kill() = 0;
};

struct OpenedProcess {
    ProcessControlResult result = ProcessControlResult::gone;
    std::unique_ptr<ProcessHandle> handle; // set when result is done
};

// Ends processes. Callers check is_protected_process() before they open one.
class ProcessControl {
public:
    virtual ~ProcessControl() = default;
    // Throws PlatformError for failures other than gone and denied.
    virtual OpenedProcess open(std::int64_t pid) = 0;
};

// How one start of an application went.
struct LaunchOutcome {
    enum class Kind { started, not_found, failed };
    Kind kind = Kind::failed;
    int error_number = 0; // the system's errno of a failure (0: none)
    bool elevation = false; // the system asks for administrator rights to start it
    QString text; // what went wrong, for a failure

    static LaunchOutcome started_ok() { return { Kind::started, 0, false, {} }; }
    static LaunchOutcome missing(const QString &text) { return { Kind::not_found, 2, false, text }; }
};

// What a launch target is on this system: nothing installed, a tool without a window of its own
// (a command-line program, a terminal program's menu entry), or an application with a window.
enum class LaunchTargetKind { missing, tool, application };

// Starts applications for the assistant, never through a command shell and never waiting for
// them. A target is a bare program name (looked up on the absolute entries of PATH), the path of
// an executable file, or the path of a desktop entry (".desktop") whose Exec line is started.
class AppLauncher {
public:
    virtual ~AppLauncher() = default;
    virtual LaunchOutcome start(const QString &target) = 0;
    // The name a target shows itself under (a desktop entry's Name); empty when it has none of
    // its own.
    virtual QString target_name(const QString &target)
    {
        (void)target;
        return {};
    }
    // The file name of the program a bare name or path starts, links followed (an alternatives
    // link such as x-terminal-emulator gives the terminal it leads to); empty when it cannot tell.
    virtual QString program_name(const QString &target)
    {
        (void)target;
        return {};
    }
    // What the target is: an application is a desktop entry that does not run in a terminal, or
    // a program that such an entry starts. A launcher that cannot tell takes every target for an
    // application.
    virtual LaunchTargetKind target_kind(const QString &target)
    {
        (void)target;
        return LaunchTargetKind::application;
    }
};

// Finds installed applications that a name may mean, for the assistant's launcher.
class AppDiscovery {
public:
    virtual ~AppDiscovery() = default;
    // Launch targets for an AppLauncher that are applications with a window (never a tool
    // without one), best first: `requested_key` is the name key asked for,
    // `candidates` the executable file names it may go by (a trailing ".exe" is ignored where
    // executables have no such suffix). Never throws; what cannot be searched gives no hits.
    virtual QStringList hits(const QString &requested_key, const QStringList &candidates) = 0;
};

// File changes that never replace an item already there. Every failure throws PlatformError
// with the system's error number (EEXIST when the new name is taken, EXDEV when a rename would
// cross volumes, ENOENT when the item is gone).
class FileOps {
public:
    virtual ~FileOps() = default;
    // Renames `from` to `to` on one volume; fails when `to` exists, whatever its kind.
    virtual void rename_no_replace(const QString &from, const QString &to) = 0;
    // Creates the file `to`, which must not exist, with the bytes and permission bits of the
    // regular file `from`. A failure leaves no `to` behind.
    virtual void copy_file_new(const QString &from, const QString &to) = 0;
    // Creates the symbolic link `to`, which must not exist, pointing where the link `from` points.
    virtual void copy_link_new(const QString &from, const QString &to) = 0;
    // Creates the folder `path`, which must not exist.
    virtual void make_folder_new(const QString &path) = 0;
    // Removes a file or link, or an empty folder.
    virtual void remove_file(const QString &path) = 0;
    virtual void remove_folder(const QString &path) = 0;
};

// The desktop's trash. Moves the named item (a link as the link, never its target) into the
// trash, from where the user can restore it; nothing is ever deleted for good. Throws
// PlatformError with the system's error number (1 when it is not known) on any failure.
class RecycleBin {
public:
    virtual ~RecycleBin() = default;
    virtual void move_to_trash(const QString &path) = 0;
};

// Hands paths and addresses to the desktop's default application, never through a shell. Both
// calls may come from any thread and throw PlatformError when the desktop does not answer in
// time. A PlatformError's text says why nothing opened, as a clause that can follow a colon
// ("no program on this desktop is set up to open it").
class DesktopOpener {
public:
    virtual ~DesktopOpener() = default;
    // Opens a file or folder; throws PlatformError when the desktop refuses.
    virtual void open_path(const QString &path) = 0;
    // Opens an address; returns the desktop's answer, or throws PlatformError when the desktop
    // refused and said why.
    virtual bool open_url(const QUrl &url) = 0;
};

// Presses the keyboard's media keys (play/pause, tracks, volume) for whatever plays media or
// controls the volume. The keys are named by their Windows virtual-key codes (173 to 179).
// press() sends one key-down and one key-up; it throws PlatformError when the key cannot be sent
// (no display, a code it does not know, a key the keyboard lacks).
class MediaKeys {
public:
    virtual ~MediaKeys() = default;
    virtual void press(int virtual_key) = 0;
};

// Moves the file, link or folder `from` to `to` without ever replacing an item at `to`: a rename
// on one volume; across volumes a copy made with `to` created exclusively (links copied as links)
// followed by the removal of `from`. A copy that breaks off is removed and `from` is kept.
void move_no_replace(FileOps &files, const QString &from, const QString &to);

// The facilities one component needs, shared by whoever holds the bundle. Members a backend
// does not offer are null.
struct Platform {
    std::shared_ptr<ForegroundWindowSource> foreground;
    std::shared_ptr<ProcessInfoSource> processes;
    std::shared_ptr<IdleTimeSource> idle;
    std::shared_ptr<SystemLoadSource> load;
    std::shared_ptr<WindowControl> window_control;
    std::shared_ptr<ProcessControl> process_control;
    std::shared_ptr<SessionAutostart> autostart;
    std::shared_ptr<FileOps> file_ops;
    std::shared_ptr<RecycleBin> recycle_bin;
    std::shared_ptr<DesktopOpener> opener;
    std::shared_ptr<AppLauncher> app_launcher;
    std::shared_ptr<MediaKeys> media_keys;
    std::shared_ptr<AppDiscovery> app_discovery;
    std::shared_ptr<DesktopWindowList> window_list;
};

// Whether the program must never act on the process `pid` (close, minimise, signal): an ID <= 1,
// this program's own process, the display's core processes given (see
// ForegroundWindowSource::display_core_pids) with every ancestor of theirs up to their session's
// leader, whatever their names, a process that cannot be checked (another user's, or one whose
// look-up fails for another reason) and, as a second line, the desktop session's core processes
// by exact process name. A process that no longer exists is not protected: there is nothing left
// to act on.
bool is_protected_process(
    ProcessInfoSource &processes, std::int64_t pid, std::span<const std::int64_t> display_core_pids = {});
// The process names of the desktop session's core processes.
const QStringList &protected_process_names();

// Absolute path of the running executable (empty when it cannot be determined).
QString executable_path();

} // namespace norvellix
