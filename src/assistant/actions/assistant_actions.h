#pragma once

#include "assistant/actions/action_executor.h"
#include "assistant/memory/assistant_memory.h"
#include "base/clock.h"
#include "platform/platform.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <utility>
#include <vector>

namespace norvellix {

class ActivityMonitor;
class AssistantMemoryStore;
class AssistantStore;

// The failure of an action, as handlers and the executor's own platform calls throw it. `execute`
// alone turns it into a reply: an elevation refusal and a missing item get their own sentences,
// everything else the generic one with the text.
class ActionError : public std::runtime_error {
public:
    enum class Kind { plain, error_number, elevation };

    explicit ActionError(const QString &text);
    static ActionError with_errno(int error_number, const QString &text);
    static ActionError elevation(const QString &text);

    Kind kind() const { return kind_; }
    int error_number() const { return error_number_; }

private:
    ActionError(Kind kind, int error_number, const QString &text);

    Kind kind_ = Kind::plain;
    int error_number_ = 0;
};

// Readings of payload values shared by every handler.
namespace payload {
// Absent, null, false, 0, 0.0, "", and an empty list or map are not given.
bool given(const QVariant &value);
// The value as text (empty for absent or null).
QString text(const QVariant &value);
// A whole number: a number with a fraction cut toward zero, true as 1, a text of optional
// blanks, sign and decimal digits read into 64 bits (saturating). Anything else throws
// ActionError.
std::int64_t whole_number(const QVariant &value);
} // namespace payload

// How the file actions read a path the user typed, after its quotes are stripped.
// Replaces %NAME%, ${NAME} and $NAME by their values (a name matched exactly, else ignoring case);
// a variable that is not set stays as written.
QString expand_variables(const QString &text);
// A leading "~" is the home folder; "~name" the folder "name" beside it (no account look-up).
QString expand_tilde(const QString &text);

// The one change that waits for the user's "yes". `created_at` is the local time of queuing
// ("2025-06-03T14:07:09.000042"); the age is measured on the monotonic clock, so a change of the
// wall clock neither extends nor shortens the wait.
struct PendingAction {
    QString name;
    QVariantMap data;
    QString description;
    QString created_at;
    MonoTime created_monotonic {};
};

// Carries out the assistant's actions. `execute` runs on the rule engine's worker thread (which
// runs no event loop), one action at a time, and always returns a result: no failure leaves it.
// The user interface is reached only through queued calls of the host application's slots,
// invoked by name, and through functors posted to the user-interface thread.
class AssistantActionExecutor final : public ActionExecutor {
public:
    using Handler = ActionResult (AssistantActionExecutor::*)(const QVariantMap &);

    // Pending actions older than this are not carried out.
    static constexpr int kPendingMaxAgeSeconds = 300;
    // The largest number of minutes a delayed balloon may wait: minutes x 60000 still fits the
    // timer's int milliseconds.
    static constexpr std::int64_t kMaxDelayMinutes = 35791;

    // Monitor, database and host may each be null. Built on the user-interface thread; walks no
    // folder and lists no process. Without a memory store the executor keeps routines in one of
    // its own that writes nothing.
    AssistantActionExecutor(ActivityMonitor *monitor, AssistantStore *db, QObject *host_app, const Platform &platform,
        Clock &clock, std::shared_ptr<AssistantMemoryStore> memory = nullptr);
    ~AssistantActionExecutor() override;

    ActionResult execute(const QString &action_name, const QVariantMap &payload) override;
    std::optional<QString> cancel_waiting_change() override;

    // The 43 action names in catalogue order, each with its handler.
    static const std::vector<std::pair<QString, Handler>> &catalogue();

    // Host operations.
    // Queues a call of the host's slot `method` with `args` (integers and booleans as int, the
    // rest as text); false, and nothing queued, without a host or without a slot of that name
    // and argument types.
    bool _invoke_host_app(const char *method, const QVariantList &args = {});
    // The record the host's invokable `method` returns, read on the host's thread; none without
    // a host, without that method, or when the host does not answer within two seconds.
    std::optional<QVariantMap> _read_host_state(const char *method);
    // A tray balloon now: through the host's slot, else on the host's tray icon, else dropped.
    void _show_tray_message(const QString &title, const QString &message);
    // A tray balloon after `delay_ms`: through the host's slot, else a single-shot timer armed on
    // the user-interface thread.
    void _schedule_tray_message(std::int64_t delay_ms, const QString &title, const QString &message);
    // Minutes clamped to what a delayed balloon can wait, both ways.
    static std::int64_t clamped_delay_minutes(std::int64_t minutes);

    // Whether the process `pid` must be left alone (never closed, signalled or listed): every
    // process is while no process source is at hand. `display_core` names the display server
    // and window manager (see display_core_pids()).
    bool _is_left_alone(std::int64_t pid, std::span<const std::int64_t> display_core = {}) const;
    // The display server's and window manager's processes, as the foreground source knows them;
    // none when it cannot tell.
    std::vector<std::int64_t> display_core_pids() const;

    // In-program actions.
    ActionResult _show_dashboard(const QVariantMap &payload);
    ActionResult _show_analytics(const QVariantMap &payload);
    ActionResult _show_focus(const QVariantMap &payload);
    ActionResult _show_settings(const QVariantMap &payload);
    ActionResult _start_focus_session(const QVariantMap &payload);
    ActionResult _start_break_timer(const QVariantMap &payload);
    ActionResult _pause_monitoring(const QVariantMap &payload);
    ActionResult _resume_monitoring(const QVariantMap &payload);
    ActionResult _show_stats(const QVariantMap &payload);
    ActionResult _show_status(const QVariantMap &payload);

    // Pending confirmation.
    ActionResult _queue_pending_action(const QString &action_name, const QVariantMap &data, const QString &description);
    bool _pending_action_expired(const PendingAction &action, int max_age_seconds = kPendingMaxAgeSeconds) const;
    ActionResult _confirm_pending_action(const QVariantMap &payload);
    ActionResult _cancel_pending_action(const QVariantMap &payload);

    // Openers, websites and media keys.
    ActionResult _open_calculator(const QVariantMap &payload);
    ActionResult _open_notepad(const QVariantMap &payload);
    ActionResult _open_explorer(const QVariantMap &payload);
    ActionResult _open_task_manager(const QVariantMap &payload);
    ActionResult _open_documents(const QVariantMap &payload);
    ActionResult _open_downloads(const QVariantMap &payload);
    ActionResult _open_website(const QVariantMap &payload);
    ActionResult _open_website_alias(const QVariantMap &payload);
    ActionResult _send_media_key(const QVariantMap &payload);
    // Web shortcut words and their addresses, in their fixed order.
    static const std::vector<std::pair<QString, QString>> &WEBSITE_ALIASES();
    // Media action names and the virtual-key codes they press, in their fixed order.
    static const std::vector<std::pair<QString, int>> &MEDIA_KEYS();
    // Applications.
    ActionResult _launch_app(const QVariantMap &payload);
    ActionResult _close_app(const QVariantMap &payload);
    ActionResult _force_close_app(const QVariantMap &payload);
    ActionResult _close_current_app(const QVariantMap &payload);
    ActionResult _list_running_apps(const QVariantMap &payload);
    // Ends the processes that the question named (`data`'s `processes`), those still running
    // only; never another process, even of the same name or with a reused ID.
    ActionResult _perform_close_app(const QVariantMap &data);
    // Files.
    ActionResult _search_path(const QVariantMap &payload);
    ActionResult _open_path_action(const QVariantMap &payload);
    ActionResult _list_directory(const QVariantMap &payload);
    ActionResult _read_text_file(const QVariantMap &payload);
    ActionResult _rename_path(const QVariantMap &payload);
    ActionResult _move_path(const QVariantMap &payload);
    ActionResult _delete_path(const QVariantMap &payload);
    void _move_to_recycle_bin(const QString &target);
    // The three folders file changes may touch: home + Desktop, Documents, Downloads, read from the
    // home folder at each call.
    static QStringList _allowed_folders();
    // One existing path for the user's words, or none; `found_by_search` tells a name found only
    // by the search below from a path the user named.
    std::optional<QString> _resolve_user_path(const QString &path_value, bool *found_by_search = nullptr) const;
    // The best (at most five) entries below the allowed folders for `query`, best first; `mode`
    // "content" searches inside text files.
    QStringList _find_paths(const QString &query, const QString &mode) const;
    static int _path_match_score(const QString &path, const QString &needle);
    // Every word of `needle` in the item's name (70) or in it and the two folders it is in (50),
    // kinds such as "spreadsheet" or "photo" taken as its suffix; 0 for a name of one word.
    static int _part_match_score(const QString &path, const QString &needle);
    // Whether `path`, links and ".." resolved, is one of the allowed folders or lies beneath one.
    // Never throws: any error means no.
    static bool _is_safe_file_action_target(const QString &path);
    // How replies name the place deleted items go: "the trash" (on Windows "the Recycle Bin").
    static QString trash_name();
    // For one of the allowed folders or the home folder itself (reached by any path, links and
    // ".." resolved, but not through a link that is itself the item), how a reply names it
    // ("the Documents folder", "your home folder"); nothing for anything else. These are never
    // renamed, moved or deleted: only what lies beneath them is.
    static std::optional<QString> _protected_folder_name(const QString &path);
    // The full destination path of a move of `source` to where the user said.
    QString _resolve_destination_path(const QString &destination_value, const QString &source) const;
    // Opens an existing path and answers `message`; when the desktop does not open it, a failure
    // that names it as `what` (its file name when empty) and says why.
    ActionResult _open_path(const QString &path, const QString &message, const QString &what = {});
    // Notes, reminders, preferences and routines.
    ActionResult _create_note(const QVariantMap &payload);
    ActionResult _set_reminder(const QVariantMap &payload);
    ActionResult _save_preference(const QVariantMap &payload);
    ActionResult _save_routine(const QVariantMap &payload);
    ActionResult _execute_routine(const QVariantMap &payload);
    // A note title as part of a file name: letters and digits of any script lower-cased, every
    // other character a hyphen, hyphens trimmed and never doubled; "quick-note" when nothing is left.
    static QString _slugify(const QString &value);
    // The four built-in routines with the saved ones put over them, by name.
    AssistantMemory _routine_catalog() const;
    // A copy of the shared memory record.
    AssistantMemory _load_assistant_memory() const;
    // Changes the shared memory record and writes it whole, through its one holder; false when
    // the change was refused because the stored memory would pass its size limit.
    bool _save_assistant_memory(const std::function<void(AssistantMemory &)> &change);
    // The reply to a change the memory refused: what was not saved (`what`), and why.
    static ActionResult _memory_full_reply(const QString &what);

    // Application launching and closing.
    struct AppAlias {
        QString command; // the Windows executable
        QString display_name;
        QStringList linux_commands; // tried in order on Linux, each looked up on PATH
    };
    // Spoken names in their fixed order; the containment pass takes the first that fits.
    static const std::vector<std::pair<QString, AppAlias>> &APP_ALIASES();
    // Name keys of applications the usage database knows, mapped to APP_ALIASES keys.
    static const std::vector<std::pair<QString, QString>> &alias_map();
    // Lower-case process names never listed or closed, beside is_protected_process.
    static const QStringList &PROTECTED_PROCESS_NAMES();
    static const AppAlias *find_alias(const QString &key);

    // One process that matched a name, known by its ID and start time, so a later process that
    // is handed the same ID is never taken for it.
    struct AppProcess {
        std::int64_t pid = 0;
        std::uint64_t start_time = 0;
        QString name;
        QString title; // the title of its first window on this desktop; empty when it has none
    };

    // Whether launching `name` would find an application (a launch table name, one started
    // before, one the usage records know by that name, or one installed under it), without
    // starting anything. Never throws.
    bool can_find_app(const QString &name);
    // Whether a program of that name runs now (one this executor may close). Never throws.
    bool is_app_running(const QString &name);
    // Whether Desktop, Documents or Downloads hold an item by that name: the path below one of
    // them exactly or ignoring case, one of the folders itself, or an entry directly inside one
    // whose name without its extension is the name ("project plan" for "Project_Plan.txt").
    // Searches no deeper. Never throws.
    bool can_find_item(const QString &name) const;
    // As `can_find_item`, or an item anywhere below the three folders whose name holds every word
    // of the name ("boarding pass" for "boarding pass LIS.pdf", "banana bread recipe" for
    // "Recipes/banana bread.txt"). Never throws.
    bool can_find_item_by_part(const QString &name) const;
    // Whether `target` (a program name or path) is one of the launch table's commands, which the
    // launcher knows as applications whether or not a menu entry starts them (xcalc, xterm).
    static bool is_table_command(const QString &target);
    // Whether starting `target` would open something the user can see: not a tool without a
    // window (date, top), unless the launch table knows it.
    bool is_application_target(const QString &target);
    // Whether `name` (lower case, as typed) is itself an installed program to open: one with a
    // window of its own, or one of the launch table's commands. Always false on Windows.
    bool is_installed_program(const QString &name);
    std::optional<ActionResult> _launch_cached_app(const QString &requested);
    std::optional<ActionResult> _launch_known_app(const QString &requested);
    std::optional<ActionResult> _launch_discovered_app(const QString &requested);
    std::optional<QString> _resolve_known_app_alias(const QString &requested);
    static QStringList _executable_candidates(const QString &key);
    // Last component without its last extension, "_" as a blank, in title case.
    static QString file_friendly_name(const QString &target);
    std::vector<std::pair<QString, QString>> _load_launch_cache();
    void _save_launch_cache();
    void _cache_launch_target(const QString &app_name, const QString &target);
    // The processes of this desktop that match a name: with a window on this display where the
    // desktop lists its windows with their processes, else started for this display.
    std::vector<AppProcess> _find_running_app_processes(const QString &app_name);
    QStringList _process_name_candidates(const QString &normalized_name);

    // Name key -> launch target, in first-added order.
    std::vector<std::pair<QString, QString>> launch_cache;

    // The one change waiting for "yes"; read and written on the worker thread only.
    std::optional<PendingAction> pending_action;

private:
    // The local time of now as "2025-06-03T14:07:09.000042".
    QString local_iso_now() const;
    FileOps &file_ops() const;
    DesktopOpener &opener() const;
    ActionResult request_close(const QString &raw_name, bool force);
    // How a reply names the program a launcher command started (Linux): a desktop entry's Name,
    // else the program the command leads to, named as the recorder names its process.
    QString started_program_name(const QString &command);
    // Starts one target; throws nothing and never waits.
    LaunchOutcome start_target(const QString &target);

    QPointer<ActivityMonitor> monitor_;
    AssistantStore *db_ = nullptr;
    QPointer<QObject> host_app_;
    Platform platform_;
    Clock &clock_;
    std::shared_ptr<AssistantMemoryStore> memory_;
    // Routines running right now, to keep one from running another.
    int routine_depth_ = 0;
};

} // namespace norvellix
