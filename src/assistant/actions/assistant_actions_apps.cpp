// Starting applications by name, with the launch cache; closing and listing running ones.
#include "assistant/actions/assistant_actions.h"

#include "assistant/memory/assistant_store.h"
#include "base/diag.h"
#include "base/json_text.h"
#include "core/identity/app_identity.h"
#include "core/monitor.h"
#include "core/text_case.h"

#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <cerrno>

namespace norvellix {

namespace {

const QString kLaunchCacheKey = QStringLiteral("assistant_launch_cache");
const QString kNoCurrentApp = QStringLiteral("I can't tell which app is currently active.");

ActionResult succeeded(const QString &message, std::optional<QVariantMap> data = std::nullopt)
{
    return ActionResult { true, message, std::move(data) };
}

ActionResult failed(const QString &message)
{
    return ActionResult { false, message, std::nullopt };
}

QString opened(const QString &name)
{
    return QStringLiteral("I opened ") + name + QStringLiteral(" for you.");
}

QString key_of(const QString &name)
{
    return AppIdentity::normalize_key(name);
}

// A failed start that ends the launch: `execute` words it.
[[noreturn]] void throw_start_failure(const LaunchOutcome &outcome)
{
    if (outcome.elevation)
        throw ActionError::elevation(outcome.text);
    throw ActionError::with_errno(outcome.error_number, outcome.text);
}

// "1 process", "2 processes"; the Windows texts keep "process(es)".
QString processes_text(qsizetype count)
{
#if defined(Q_OS_WIN)
    return QString::number(count) + QStringLiteral(" process(es)");
#else
    return QString::number(count) + (count == 1 ? QStringLiteral(" process") : QStringLiteral(" processes"));
#endif
}

// A name as a request gives it, without a leading article: "the terminal" is the terminal.
QString without_article(const QString &key)
{
    for (const QLatin1String article : { QLatin1String("the "), QLatin1String("my ") }) {
        if (key.startsWith(article) && key.size() > article.size())
            return key.mid(article.size());
    }
    return key;
}

// Common words for a kind of application, each standing for entries of the launcher's table.
const std::vector<std::pair<QString, QStringList>> &kind_words()
{
    static const std::vector<std::pair<QString, QStringList>> table {
        { QStringLiteral("browser"),
            { QStringLiteral("chrome"), QStringLiteral("firefox"), QStringLiteral("edge") } },
        { QStringLiteral("web browser"),
            { QStringLiteral("chrome"), QStringLiteral("firefox"), QStringLiteral("edge") } },
        { QStringLiteral("file manager"), { QStringLiteral("file explorer") } },
        { QStringLiteral("text editor"), { QStringLiteral("notepad") } },
        { QStringLiteral("system monitor"), { QStringLiteral("task manager") } },
    };
    return table;
}

// The processes a close would end, each named, with its window's title where it has one
// (xcalc "Calculator"); the same name and title twice is named once with its count. Sorted; at
// most eight entries, then how many more.
QString named_processes(const std::vector<AssistantActionExecutor::AppProcess> &matches)
{
    constexpr qsizetype kShown = 8;
    std::vector<std::pair<QString, int>> entries;
    for (const AssistantActionExecutor::AppProcess &process : matches) {
        const QString name = process.name.isEmpty() ? QStringLiteral("unknown") : process.name;
        const bool titled = !process.title.isEmpty() && process.title.compare(name, Qt::CaseInsensitive) != 0;
        const QString entry = titled ? name + QStringLiteral(" \"") + process.title + QLatin1Char('"') : name;
        const auto it = std::find_if(entries.begin(), entries.end(), [&](const auto &item) { return item.first == entry; });
        if (it != entries.end())
            ++it->second;
        else
            entries.emplace_back(entry, 1);
    }
    std::sort(entries.begin(), entries.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    QStringList shown;
    for (const auto &[entry, count] : entries) {
        if (shown.size() == kShown)
            break;
        shown << (count > 1 ? entry + QStringLiteral(" (%1 processes)").arg(count) : entry);
    }
    if (static_cast<qsizetype>(entries.size()) > kShown)
        shown << QStringLiteral("%1 more").arg(entries.size() - kShown);
    return shown.join(QStringLiteral(", "));
}

QString control_failure_text(ProcessControlResult result)
{
    return result == ProcessControlResult::gone ? QStringLiteral("no such process") : QStringLiteral("access denied");
}

} // namespace

const std::vector<std::pair<QString, AssistantActionExecutor::AppAlias>> &AssistantActionExecutor::APP_ALIASES()
{
    auto entry = [](const char *spoken, const char *command, const char *display, QStringList linux_commands) {
        return std::pair<QString, AppAlias> { QString::fromLatin1(spoken),
            AppAlias { QString::fromLatin1(command), QString::fromLatin1(display), std::move(linux_commands) } };
    };
    const QStringList calculator { QStringLiteral("gnome-calculator"), QStringLiteral("kcalc"),
        QStringLiteral("galculator"), QStringLiteral("mate-calc"), QStringLiteral("xcalc") };
    const QStringList editor { QStringLiteral("gnome-text-editor"), QStringLiteral("gedit"), QStringLiteral("kate"),
        QStringLiteral("kwrite"), QStringLiteral("mousepad"), QStringLiteral("xed"), QStringLiteral("pluma") };
    const QStringList monitor { QStringLiteral("gnome-system-monitor"), QStringLiteral("plasma-systemmonitor"),
        QStringLiteral("xfce4-taskmanager"), QStringLiteral("mate-system-monitor") };
    const QStringList files { QStringLiteral("nautilus"), QStringLiteral("dolphin"), QStringLiteral("thunar"),
        QStringLiteral("nemo"), QStringLiteral("caja"), QStringLiteral("pcmanfm") };
    const QStringList terminal { QStringLiteral("x-terminal-emulator"), QStringLiteral("gnome-terminal"),
        QStringLiteral("konsole"), QStringLiteral("xfce4-terminal"), QStringLiteral("xterm"), QStringLiteral("uxterm"),
        QStringLiteral("foot"), QStringLiteral("alacritty"), QStringLiteral("kitty"), QStringLiteral("tilix"),
        QStringLiteral("terminator"), QStringLiteral("lxterminal"), QStringLiteral("mate-terminal"),
        QStringLiteral("qterminal"), QStringLiteral("kgx"), QStringLiteral("ptyxis") };
    const QStringList sublime { QStringLiteral("subl"), QStringLiteral("sublime_text") };
    static const std::vector<std::pair<QString, AppAlias>> table {
        entry("calculator", "calc.exe", "Calculator", calculator),
        entry("calc", "calc.exe", "Calculator", calculator),
        entry("notepad", "notepad.exe", "Notepad", editor),
        entry("paint", "mspaint.exe", "Paint", { QStringLiteral("pinta"), QStringLiteral("kolourpaint") }),
        entry("task manager", "taskmgr.exe", "Task Manager", monitor),
        entry("taskmgr", "taskmgr.exe", "Task Manager", monitor),
        entry("file explorer", "explorer.exe", "File Explorer", files),
        entry("explorer", "explorer.exe", "File Explorer", files),
        entry("terminal", "wt.exe", "Windows Terminal", terminal),
        entry("windows terminal", "wt.exe", "Windows Terminal", terminal),
        entry("cmd", "cmd.exe", "Command Prompt", terminal),
        entry("command prompt", "cmd.exe", "Command Prompt", terminal),
        entry("powershell", "powershell.exe", "PowerShell", { QStringLiteral("pwsh") }),
        entry("vscode", "Code.exe", "VS Code", { QStringLiteral("code") }),
        entry("vs code", "Code.exe", "VS Code", { QStringLiteral("code") }),
        entry("sublime", "sublime_text.exe", "Sublime Text", sublime),
        entry("sublime text", "sublime_text.exe", "Sublime Text", sublime),
        entry("spotify", "spotify.exe", "Spotify", { QStringLiteral("spotify") }),
        entry("chrome", "chrome.exe", "Google Chrome",
            { QStringLiteral("google-chrome"), QStringLiteral("google-chrome-stable"), QStringLiteral("chromium"),
                QStringLiteral("chromium-browser") }),
        entry("edge", "msedge.exe", "Microsoft Edge",
            { QStringLiteral("microsoft-edge"), QStringLiteral("microsoft-edge-stable") }),
        entry(
            "firefox", "firefox.exe", "Mozilla Firefox", { QStringLiteral("firefox"), QStringLiteral("firefox-esr") }),
        entry("discord", "discord.exe", "Discord", { QStringLiteral("discord") }),
    };
    return table;
}

const std::vector<std::pair<QString, QString>> &AssistantActionExecutor::alias_map()
{
    static const std::vector<std::pair<QString, QString>> table {
        { QStringLiteral("vs code"), QStringLiteral("vscode") },
        { QStringLiteral("google chrome"), QStringLiteral("chrome") },
        { QStringLiteral("microsoft edge"), QStringLiteral("edge") },
        { QStringLiteral("mozilla firefox"), QStringLiteral("firefox") },
        { QStringLiteral("windows terminal"), QStringLiteral("terminal") },
        { QStringLiteral("file explorer"), QStringLiteral("explorer") },
        { QStringLiteral("command prompt"), QStringLiteral("cmd") },
    };
    return table;
}

const QStringList &AssistantActionExecutor::PROTECTED_PROCESS_NAMES()
{
    static const QStringList names {
        QStringLiteral("system"),
        QStringLiteral("system idle process"),
        QStringLiteral("registry"),
        QStringLiteral("smss.exe"),
        QStringLiteral("csrss.exe"),
        QStringLiteral("wininit.exe"),
        QStringLiteral("winlogon.exe"),
        QStringLiteral("services.exe"),
        QStringLiteral("lsass.exe"),
        QStringLiteral("svchost.exe"),
        QStringLiteral("dwm.exe"),
        QStringLiteral("explorer.exe"),
    };
    return names;
}

namespace {

// The names the executor never lists or closes on this system: the fixed table and, on Linux,
// this program's own executable.
bool is_protected_name(const QString &lower_name)
{
    if (AssistantActionExecutor::PROTECTED_PROCESS_NAMES().contains(lower_name))
        return true;
#if !defined(Q_OS_WIN)
    if (lower_name == QLatin1String("norvellix"))
        return true;
#endif
    return false;
}

} // namespace

const AssistantActionExecutor::AppAlias *AssistantActionExecutor::find_alias(const QString &key)
{
    for (const auto &[spoken, alias] : APP_ALIASES()) {
        if (spoken == key)
            return &alias;
    }
    return nullptr;
}

QString AssistantActionExecutor::started_program_name(const QString &command)
{
    QString program = platform_.app_launcher ? platform_.app_launcher->target_name(command) : QString();
    if (!program.isEmpty())
        return program;
    program = platform_.app_launcher ? platform_.app_launcher->program_name(command) : QString();
    if (program.isEmpty())
        program = command;
    // As the recorder names the program's process.
    return AppIdentity::friendly_name(program);
}

LaunchOutcome AssistantActionExecutor::start_target(const QString &target)
{
    if (!platform_.app_launcher)
        return { LaunchOutcome::Kind::failed, ENOSYS, false,
            QStringLiteral("starting applications is not available on this system") };
    return platform_.app_launcher->start(target);
}

QString AssistantActionExecutor::file_friendly_name(const QString &target)
{
    QString last = target;
    const qsizetype slash = std::max(last.lastIndexOf(QLatin1Char('/')), last.lastIndexOf(QLatin1Char('\\')));
    last = last.mid(slash + 1);
    const qsizetype dot = last.lastIndexOf(QLatin1Char('.'));
    if (dot > 0)
        last = last.left(dot);
    last.replace(QLatin1Char('_'), QLatin1Char(' '));
    return title_case(last);
}

QStringList AssistantActionExecutor::_executable_candidates(const QString &key)
{
    QStringList names;
    const auto add = [&](const QString &stem) {
        const QString name = stem + QStringLiteral(".exe");
        if (name != QLatin1String(".exe") && !names.contains(name))
            names << name;
    };
    add(key);
    add(QString(key).remove(QLatin1Char(' ')));
    add(QString(key).replace(QLatin1Char(' '), QLatin1Char('_')));
    add(QString(key).replace(QLatin1Char(' '), QLatin1Char('-')));
    return names;
}

std::vector<std::pair<QString, QString>> AssistantActionExecutor::_load_launch_cache()
{
    std::vector<std::pair<QString, QString>> cache;
    if (!db_)
        return cache;
    try {
        const QString text = db_->get_setting(kLaunchCacheKey, QStringLiteral("{}")).value_or(QString());
        if (text.isEmpty())
            return cache;
        const std::string utf8 = text.toStdString();
        const JsonRead read = read_json_text(utf8);
        if (read.over_limits())
            diag_line(over_limits_line(kLaunchCacheKey, read.failure));
        const nlohmann::ordered_json &parsed = read.value;
        if (!parsed.is_object())
            return cache;
        for (const auto &[key, value] : parsed.items()) {
            const QString target = value.is_string() ? QString::fromStdString(value.get<std::string>()) : QString();
            cache.emplace_back(QString::fromStdString(key), target);
        }
    } catch (...) {
        // An unreadable cache starts empty; the next save replaces it.
        cache.clear();
    }
    return cache;
}

void AssistantActionExecutor::_save_launch_cache()
{
    if (!db_)
        return;
    nlohmann::ordered_json object = nlohmann::ordered_json::object();
    for (const auto &[key, target] : launch_cache)
        object[key.toStdString()] = target.toStdString();
    try {
        db_->set_setting(kLaunchCacheKey, json_text(object));
    } catch (...) {
        // The cache stays in memory; a later save writes it whole.
    }
}

void AssistantActionExecutor::_cache_launch_target(const QString &app_name, const QString &target)
{
    const QString key = key_of(app_name);
    if (key.isEmpty() || target.isEmpty())
        return;
    const auto it
        = std::find_if(launch_cache.begin(), launch_cache.end(), [&](const auto &item) { return item.first == key; });
    if (it != launch_cache.end())
        it->second = target;
    else
        launch_cache.emplace_back(key, target);
    _save_launch_cache();
}

bool AssistantActionExecutor::is_table_command(const QString &target)
{
    const QString program = QFileInfo(target).fileName();
    if (program.isEmpty())
        return false;
    for (const auto &[spoken, alias] : APP_ALIASES()) {
        if (alias.linux_commands.contains(program))
            return true;
    }
    return false;
}

bool AssistantActionExecutor::is_application_target(const QString &target)
{
    if (!platform_.app_launcher)
        return true;
    const LaunchTargetKind kind = platform_.app_launcher->target_kind(target);
    return kind != LaunchTargetKind::tool || is_table_command(target);
}

bool AssistantActionExecutor::is_installed_program(const QString &name)
{
#if defined(Q_OS_WIN)
    (void)name;
    return false;
#else
    static const QRegularExpression not_a_program(QStringLiteral(R"([\s/\\])"));
    if (!platform_.app_launcher || name.isEmpty() || name.contains(not_a_program))
        return false;
    const LaunchTargetKind kind = platform_.app_launcher->target_kind(name);
    return kind == LaunchTargetKind::application || (kind == LaunchTargetKind::tool && is_table_command(name));
#endif
}

std::optional<ActionResult> AssistantActionExecutor::_launch_cached_app(const QString &requested)
{
    const QString key = key_of(requested);
    if (key.isEmpty())
        return std::nullopt;
    const auto it
        = std::find_if(launch_cache.begin(), launch_cache.end(), [&](const auto &item) { return item.first == key; });
    if (it == launch_cache.end() || it->second.isEmpty())
        return std::nullopt;
    const QString target = it->second;
    if (!is_application_target(target)) {
        // A tool without a window is never started for a name, also when it was remembered.
        launch_cache.erase(it);
        _save_launch_cache();
        return std::nullopt;
    }
    const LaunchOutcome outcome = start_target(target);
    if (outcome.kind == LaunchOutcome::Kind::started) {
        QString name = platform_.app_launcher ? platform_.app_launcher->target_name(target) : QString();
        if (name.isEmpty())
            name = file_friendly_name(target);
        return succeeded(opened(name));
    }
    if (outcome.kind == LaunchOutcome::Kind::not_found) {
        launch_cache.erase(it);
        _save_launch_cache();
    }
    return std::nullopt;
}

std::optional<ActionResult> AssistantActionExecutor::_launch_known_app(const QString &requested)
{
    const QString key = key_of(requested);
    if (key.isEmpty() || !db_)
        return std::nullopt;
    for (const KnownApp &app : db_->get_known_apps(30)) {
        const QString display_key = key_of(app.app_name);
        const QString raw = app.raw_app_name.trimmed();
        const QString raw_key = key_of(raw);
        const bool matches
            = (!display_key.isEmpty() && display_key.contains(key)) || (!raw_key.isEmpty() && raw_key.contains(key));
        if (!matches || raw.isEmpty())
            continue;
        QStringList candidates { raw };
        if (!raw.endsWith(QLatin1String(".exe"), Qt::CaseInsensitive))
            candidates << raw + QStringLiteral(".exe");
        for (const QString &candidate : candidates) {
            if (!is_application_target(candidate) || start_target(candidate).kind != LaunchOutcome::Kind::started)
                continue;
            const QString shown = app.app_name.isEmpty() ? raw : app.app_name;
            _cache_launch_target(key, candidate);
            if (!display_key.isEmpty())
                _cache_launch_target(display_key, candidate);
            if (!raw_key.isEmpty())
                _cache_launch_target(raw_key, candidate);
            return succeeded(opened(shown));
        }
    }
    return std::nullopt;
}

std::optional<QString> AssistantActionExecutor::_resolve_known_app_alias(const QString &requested)
{
    const QString key = key_of(requested);
    if (key.isEmpty())
        return std::nullopt;
    if (find_alias(key))
        return key;
    if (!db_)
        return std::nullopt;
    QString best_match;
    for (const KnownApp &app : db_->get_known_apps(30)) {
        for (const QString &stored : { key_of(app.app_name), key_of(app.raw_app_name) }) {
            if (stored.isEmpty())
                continue;
            if (stored == key) {
                best_match = stored;
                break;
            }
            if (stored.contains(key) || key.contains(stored))
                best_match = stored;
        }
        if (!best_match.isEmpty())
            break;
    }
    if (best_match.isEmpty())
        return std::nullopt;
    for (const auto &[known, spoken] : alias_map()) {
        if (known == best_match)
            return spoken;
    }
    if (find_alias(best_match))
        return best_match;
    return std::nullopt;
}

std::optional<ActionResult> AssistantActionExecutor::_launch_discovered_app(const QString &requested)
{
    const QString key = key_of(requested);
    if (key.isEmpty() || !platform_.app_discovery)
        return std::nullopt;
    const QStringList hits = platform_.app_discovery->hits(key, _executable_candidates(key));
    for (const QString &hit : hits.mid(0, 3)) {
        if (!is_application_target(hit) || start_target(hit).kind != LaunchOutcome::Kind::started)
            continue;
        QString shown = platform_.app_launcher ? platform_.app_launcher->target_name(hit) : QString();
        if (shown.isEmpty())
            shown = file_friendly_name(hit);
        _cache_launch_target(key, hit);
        _cache_launch_target(shown, hit);
        return succeeded(opened(shown));
    }
    return std::nullopt;
}

ActionResult AssistantActionExecutor::_launch_app(const QVariantMap &payload)
{
    QString app_name = payload::text(payload.value(QStringLiteral("app_name"))).trimmed().toLower();
    if (app_name.isEmpty())
        return failed(QStringLiteral("I couldn't tell which app to launch."));
    if (auto result = _launch_cached_app(app_name))
        return *result;
    if (auto result = _launch_known_app(app_name))
        return *result;
#if !defined(Q_OS_WIN)
    // A name that is itself an installed program starts that very program: the table's
    // alternatives serve a common word ("calculator"), never "xcalc", which only contains one.
    if (!find_alias(key_of(app_name)) && is_installed_program(app_name)) {
        const LaunchOutcome outcome = start_target(app_name);
        if (outcome.kind == LaunchOutcome::Kind::started)
            return succeeded(opened(started_program_name(app_name)));
        if (outcome.kind == LaunchOutcome::Kind::failed)
            throw_start_failure(outcome);
    }
#endif
    if (const std::optional<QString> resolved = _resolve_known_app_alias(app_name))
        app_name = *resolved;

    // An alias starts through this system's commands: on Linux the first that is installed.
    const auto start_alias = [&](const AppAlias &alias) -> std::optional<ActionResult> {
#if defined(Q_OS_WIN)
        const QStringList commands { alias.command };
#else
        const QStringList &commands = alias.linux_commands;
#endif
        for (const QString &command : commands) {
            const LaunchOutcome outcome = start_target(command);
#if defined(Q_OS_WIN)
            if (outcome.kind == LaunchOutcome::Kind::started)
                return succeeded(opened(alias.display_name));
#else
            // Named as the program that was started: uxterm is no "Windows Terminal".
            if (outcome.kind == LaunchOutcome::Kind::started)
                return succeeded(opened(started_program_name(command)));
#endif
            if (outcome.kind == LaunchOutcome::Kind::failed)
                throw_start_failure(outcome);
        }
        return std::nullopt;
    };
    if (const AppAlias *alias = find_alias(app_name)) {
        if (auto result = start_alias(*alias))
            return *result;
    }
    for (const auto &[spoken, alias] : APP_ALIASES()) {
        if (!spoken.contains(app_name) && !app_name.contains(spoken))
            continue;
        if (auto result = start_alias(alias))
            return *result;
    }
    if (!payload::given(payload.value(QStringLiteral("_skip_discovery")))) {
        if (auto result = _launch_discovered_app(app_name))
            return *result;
    }
#if defined(Q_OS_WIN)
    return failed(QStringLiteral("I couldn't confidently launch ") + app_name
        + QStringLiteral(". I do best with common Windows apps and apps Norvellix has already seen you use."));
#else
    return failed(QStringLiteral("I couldn't confidently launch ") + app_name
        + QStringLiteral(". I do best with common apps and apps Norvellix has already seen you use."));
#endif
}

QStringList AssistantActionExecutor::_process_name_candidates(const QString &normalized_name)
{
    QStringList candidates { normalized_name };
    const QString name = without_article(normalized_name);
    candidates << name;
    const QString resolved = _resolve_known_app_alias(name).value_or(name);
    candidates << resolved;
    QStringList aliases { resolved };
    for (const auto &[word, keys] : kind_words()) {
        if (word == name)
            aliases << keys;
    }
    for (const QString &key : aliases) {
        const AppAlias *alias = find_alias(key);
        if (!alias)
            continue;
        candidates << key_of(QFileInfo(alias->command).completeBaseName()) << key_of(alias->display_name);
#if !defined(Q_OS_WIN)
        for (const QString &command : alias->linux_commands)
            candidates << key_of(command);
#endif
    }
    candidates.removeAll(QString());
    candidates.removeDuplicates();
    return candidates;
}

std::vector<AssistantActionExecutor::AppProcess> AssistantActionExecutor::_find_running_app_processes(
    const QString &app_name)
{
    std::vector<AppProcess> matches;
    const QStringList candidates = _process_name_candidates(key_of(app_name));
    if (candidates.isEmpty() || !platform_.processes)
        return matches;
    ProcessInfoSource &processes = *platform_.processes;
    const std::vector<std::int64_t> display_core = display_core_pids();
    // Only this desktop session's programs. Where the desktop lists its windows with their
    // processes, a program is this desktop's by a window on this display: its environment may
    // name this display while its windows are on another one (started with -display, or its
    // DISPLAY changed), and a program of the same user on another display is never offered nor
    // ended. Where the windows say nothing of their processes, the environment tells; where that
    // cannot be read either and no window list exists, every process counts.
    const std::optional<std::vector<DesktopWindow>> windows
        = platform_.window_list ? platform_.window_list->windows() : std::nullopt;
    QHash<std::int64_t, QString> window_titles;
    for (const DesktopWindow &window : windows.value_or(std::vector<DesktopWindow>())) {
        if (window.pid > 0 && !window_titles.contains(window.pid))
            window_titles.insert(window.pid, window.title.trimmed());
    }
    // An empty list says that no program shows a window here.
    const bool by_windows = windows && (windows->empty() || !window_titles.isEmpty());
    const auto in_this_session = [&](std::int64_t pid) {
        if (by_windows)
            return window_titles.contains(pid);
        return processes.shares_display(pid).value_or(!windows.has_value());
    };
    for (const std::int64_t pid : processes.list_pids()) {
        try {
            if (_is_left_alone(pid, display_core))
                continue;
            // Ended, denied and zombie processes are skipped.
            const ProcessRef ref = processes.look_up_process(pid);
            const QString name = processes.process_name(pid).value_or(QString());
            if (is_protected_name(name.toLower()))
                continue;
            const QString name_key = key_of(name.toLower());
            const QString exe = processes.executable(pid);
            const QString exe_key = exe.isEmpty() ? QString() : key_of(QFileInfo(exe).completeBaseName());
            const QString friendly_key = name.isEmpty() ? QString() : key_of(AppIdentity::friendly_name(name));
            const bool match = std::any_of(candidates.begin(), candidates.end(), [&](const QString &candidate) {
                return candidate == name_key || (!exe_key.isEmpty() && candidate == exe_key)
                    || (!friendly_key.isEmpty() && candidate == friendly_key);
            });
            if (!match || !in_this_session(pid))
                continue;
            matches.push_back(AppProcess { pid, ref.start_time, name, window_titles.value(pid) });
        } catch (const ProcessLookupError &) {
            continue;
        }
    }
    return matches;
}

ActionResult AssistantActionExecutor::request_close(const QString &raw_name, bool force)
{
    const QString app_name = raw_name.trimmed();
    if (app_name.isEmpty()) {
        return failed(force ? QStringLiteral("I need the app name before I force-close anything.")
                            : QStringLiteral("I need the app name before I close anything."));
    }
    const std::vector<AppProcess> matches = _find_running_app_processes(app_name);
    if (matches.empty())
        return failed(QStringLiteral("I couldn't find a running app matching ") + app_name + QStringLiteral("."));
    const QString names = named_processes(matches);
#if defined(Q_OS_WIN)
    const QString running = QString::number(matches.size()) + QStringLiteral(" running process(es)");
#else
    const QString running = QString::number(matches.size())
        + (matches.size() == 1 ? QStringLiteral(" running process") : QStringLiteral(" running processes"));
#endif
    const QString description = (force ? QStringLiteral("Force close ") : QStringLiteral("Close ")) + running
        + QStringLiteral(" for ") + app_name + QStringLiteral(": ") + names;
    // The question names these very processes, and a yes ends only them.
    QVariantList named;
    for (const AppProcess &process : matches) {
        named << QVariantMap { { QStringLiteral("pid"), QVariant::fromValue<qlonglong>(process.pid) },
            { QStringLiteral("start_time"), QVariant::fromValue<qulonglong>(process.start_time) },
            { QStringLiteral("name"), process.name } };
    }
    return _queue_pending_action(QStringLiteral("close_app"),
        QVariantMap { { QStringLiteral("app_name"), app_name }, { QStringLiteral("force"), force },
            { QStringLiteral("processes"), named } },
        description);
}

ActionResult AssistantActionExecutor::_close_app(const QVariantMap &payload)
{
    return request_close(payload::text(payload.value(QStringLiteral("app_name"))), false);
}

ActionResult AssistantActionExecutor::_force_close_app(const QVariantMap &payload)
{
    return request_close(payload::text(payload.value(QStringLiteral("app_name"))), true);
}

ActionResult AssistantActionExecutor::_close_current_app(const QVariantMap &)
{
    // While the user types to the assistant, this program's own window is in front: it is never
    // the application meant.
    if (platform_.foreground && platform_.processes) {
        try {
            const std::optional<ForegroundWindow> window = platform_.foreground->foreground();
            if (window && window->pid != 0 && window->pid == platform_.processes->current_pid())
                return failed(kNoCurrentApp);
        } catch (...) {
            // An unreadable foreground leaves the monitor's word.
        }
    }
    if (!monitor_)
        return failed(kNoCurrentApp);
    const MonitorStatus status = monitor_->get_current_status();
    if (status.status != QLatin1String("running") || !status.current_app || status.current_app->isEmpty()
        || *status.current_app == QLatin1String("Unknown")) {
        return failed(kNoCurrentApp);
    }
    return request_close(*status.current_app, false);
}

ActionResult AssistantActionExecutor::_perform_close_app(const QVariantMap &data)
{
    const QString app_name = payload::text(data.value(QStringLiteral("app_name")));
    const bool force = data.value(QStringLiteral("force")).toBool();
    if (!platform_.processes)
        throw ActionError(QStringLiteral("ending processes is not available on this system"));
    ProcessInfoSource &processes = *platform_.processes;
    const std::vector<std::int64_t> display_core = display_core_pids();

    // Each process the question named, opened if it still runs; one that has ended, or whose ID
    // now belongs to another process, is left out.
    struct Held {
        QString name;
        OpenedProcess opened;
    };
    std::vector<Held> held;
    for (const QVariant &item : data.value(QStringLiteral("processes")).toList()) {
        const QVariantMap entry = item.toMap();
        const ProcessRef ref { entry.value(QStringLiteral("pid")).toLongLong(),
            entry.value(QStringLiteral("start_time")).toULongLong() };
        if (ref.pid <= 0 || !processes.process_is_running(ref) || _is_left_alone(ref.pid, display_core))
            continue;
        if (!platform_.process_control)
            throw ActionError(QStringLiteral("ending processes is not available on this system"));
        OpenedProcess opened = platform_.process_control->open(ref.pid);
        // Checked again once it is held: a handle opened after the process ended and its ID was
        // handed on would hold the newcomer.
        if (opened.result == ProcessControlResult::done && !processes.process_is_running(ref))
            continue;
        if (opened.result == ProcessControlResult::gone)
            continue;
        held.push_back(Held { entry.value(QStringLiteral("name")).toString(), std::move(opened) });
    }
    if (held.empty()) {
        return failed(
            QStringLiteral("I couldn't find any running process for ") + app_name + QStringLiteral(" anymore."));
    }
    QStringList closed;
    QStringList failures;
    for (Held &process : held) {
        if (process.opened.result != ProcessControlResult::done || !process.opened.handle) {
            failures << control_failure_text(process.opened.result);
            continue;
        }
        try {
            const ProcessControlResult result
                = force ? process.opened.handle->kill() : process.opened.handle->terminate();
            if (result == ProcessControlResult::done)
                closed << process.name;
            else
                failures << control_failure_text(result);
        } catch (const PlatformError &error) {
            failures << QString::fromUtf8(error.what());
        }
    }
    if (closed.isEmpty()) {
        return failed(
            QStringLiteral("I couldn't close ") + app_name + QStringLiteral(". It may need administrator permission."));
    }
    QString message = QStringLiteral("I ") + (force ? QStringLiteral("force-closed") : QStringLiteral("asked to close"))
        + QStringLiteral(" ") + processes_text(closed.size()) + QStringLiteral(" for ") + app_name
        + QStringLiteral(".");
    if (!failures.isEmpty())
        message += QStringLiteral(" ") + processes_text(failures.size()) + QStringLiteral(" could not be closed.");
    return succeeded(
        message, QVariantMap { { QStringLiteral("closed"), closed }, { QStringLiteral("failed"), failures } });
}

ActionResult AssistantActionExecutor::_list_running_apps(const QVariantMap &)
{
    std::vector<std::pair<QString, int>> counts;
    const auto count = [&counts](const QString &display) {
        const auto it
            = std::find_if(counts.begin(), counts.end(), [&](const auto &item) { return item.first == display; });
        if (it != counts.end())
            ++it->second;
        else
            counts.emplace_back(display, 1);
    };
    if (platform_.window_list) {
        // The running applications are the user's processes that own a window on the desktop:
        // never a shell, a compiler or a kernel thread that happens to run.
        const std::optional<std::vector<DesktopWindow>> windows = platform_.window_list->windows();
        std::vector<std::int64_t> listed;
        if (windows && platform_.processes)
            listed = platform_.processes->list_pids();
        const std::vector<std::int64_t> display_core = windows ? display_core_pids() : std::vector<std::int64_t>();
        QSet<std::int64_t> seen_pids;
        QSet<QString> seen_classes;
        for (const DesktopWindow &window : windows.value_or(std::vector<DesktopWindow>())) {
            if (window.pid <= 0) {
                // The desktop does not say whose window it is: named by its application class.
                const QString display = window.window_class.isEmpty()
                    ? QString()
                    : AppIdentity::friendly_name(window.window_class);
                const QString lower = window.window_class.toLower();
                if (display.isEmpty() || is_protected_name(lower) || lower.contains(QLatin1String("norvellix"))
                    || seen_classes.contains(lower))
                    continue;
                seen_classes.insert(lower);
                count(display);
                continue;
            }
            if (seen_pids.contains(window.pid) || std::find(listed.begin(), listed.end(), window.pid) == listed.end())
                continue;
            seen_pids.insert(window.pid);
            ProcessInfoSource &processes = *platform_.processes;
            try {
                if (_is_left_alone(window.pid, display_core))
                    continue;
                processes.look_up_process(window.pid);
                // A process without an executable (a kernel thread, one that has ended) is no app.
                if (processes.executable(window.pid).isEmpty())
                    continue;
                const QString name = processes.process_name(window.pid).value_or(QString());
                if (name.isEmpty() || is_protected_name(name.toLower()))
                    continue;
                count(AppIdentity::friendly_name(name));
            } catch (const ProcessLookupError &) {
                continue;
            }
        }
    } else if (platform_.processes) {
        ProcessInfoSource &processes = *platform_.processes;
        const std::vector<std::int64_t> display_core = display_core_pids();
        for (const std::int64_t pid : processes.list_pids()) {
            try {
                if (_is_left_alone(pid, display_core))
                    continue;
                processes.look_up_process(pid);
                const QString name = processes.process_name(pid).value_or(QString());
                if (name.isEmpty() || is_protected_name(name.toLower()))
                    continue;
                count(AppIdentity::friendly_name(name));
            } catch (const ProcessLookupError &) {
                continue;
            }
        }
    }
    std::stable_sort(counts.begin(), counts.end(), [](const auto &a, const auto &b) {
        if (a.second != b.second)
            return a.second > b.second;
        return a.first.toLower() < b.first.toLower();
    });
    if (counts.size() > 12)
        counts.resize(12);
    QVariantList apps;
    QStringList shown;
    for (const auto &[name, count] : counts) {
        apps << QVariantMap { { QStringLiteral("app_name"), name }, { QStringLiteral("process_count"), count } };
        if (shown.size() < 8)
            shown << name;
    }
    if (apps.isEmpty()) {
        return succeeded(QStringLiteral("I don't see any user apps clearly enough to list right now."),
            QVariantMap { { QStringLiteral("apps"), QVariantList {} } });
    }
    return succeeded(
        QStringLiteral("I can see these running apps: ") + shown.join(QStringLiteral(", ")) + QStringLiteral("."),
        QVariantMap { { QStringLiteral("apps"), apps } });
}

} // namespace norvellix
