#include "core/app_lock.h"

#include "base/diag.h"
#include "core/identity/app_identity.h"
#include "core/database/database.h"
#include "core/database/settings_keys.h"

#include <QDate>
#include <QDeadlineTimer>
#include <QRegularExpression>

#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>

#include <algorithm>
#include <chrono>

namespace norvellix {

namespace {

const QString kFocusBlocked = QStringLiteral("focus_blocked");
const QString kBlocked = QStringLiteral("blocked");
const QString kLimitExceeded = QStringLiteral("limit_exceeded");
const QString kSoftMode = QStringLiteral("soft");

constexpr std::int64_t kMicrosPerMinute = 60LL * 1000 * 1000;

std::string utf8(const QString &text)
{
    return text.toStdString();
}

QString column_as_text(const SQLite::Column &column)
{
    if (column.isNull())
        return QString();
    return QString::fromStdString(column.getString());
}

// "H:MM" with one or two digits each, hour 0-23 and minute 0-59: microseconds after midnight.
std::optional<std::int64_t> parse_time_of_day(const QString &text)
{
    static const QRegularExpression pattern(QStringLiteral("^([0-9]{1,2}):([0-9]{1,2})$"));
    const QRegularExpressionMatch match = pattern.match(text);
    if (!match.hasMatch() || text.endsWith(QLatin1Char('\n')))
        return std::nullopt;
    const int hour = match.captured(1).toInt();
    const int minute = match.captured(2).toInt();
    if (hour > 23 || minute > 59)
        return std::nullopt;
    return (hour * 60LL + minute) * kMicrosPerMinute;
}

// The local time of day of `now` at full precision: microseconds after local midnight.
std::int64_t local_time_of_day(WallTime now)
{
    const std::tm fields = local_tm(now);
    const auto since_second = now.time_since_epoch() - std::chrono::floor<std::chrono::seconds>(now.time_since_epoch());
    const std::int64_t seconds = fields.tm_hour * 3600LL + fields.tm_min * 60LL + fields.tm_sec;
    return seconds * 1'000'000LL + std::chrono::duration_cast<std::chrono::microseconds>(since_second).count();
}

QString process_failure_text(ProcessControlResult result, std::int64_t pid)
{
    const QString id = QString::number(pid);
    if (result == ProcessControlResult::gone)
        return QStringLiteral("process ") + id + QStringLiteral(" has already exited");
    return QStringLiteral("access denied to process ") + id;
}

double seconds_since(MonoTime from, MonoTime to)
{
    return std::chrono::duration<double>(to - from).count();
}

bool has_letter_or_digit(const QString &text)
{
    const QList<uint> code_points = text.toUcs4();
    return std::any_of(
        code_points.begin(), code_points.end(), [](uint code) { return QChar::isLetterOrNumber(char32_t(code)); });
}

// Whether a rule may name `name`. A name without a letter or digit ('', '_', a stored blank) is
// identified as "Unknown", the name of every window whose program cannot be told: a rule on it
// would end whatever the recorder fails to name. Such a rule holds nothing, and "Unknown" is never
// a rule's target, however it was stored.
bool can_be_rule_target(const QString &stored_name, const QString &display_name)
{
    return has_letter_or_digit(stored_name) && has_letter_or_digit(display_name)
        && display_name != QLatin1String("Unknown");
}

} // namespace

// ---- AppLockWorker ----

AppLockWorker::AppLockWorker(Platform platform, Database &database, Clock &clock, QObject *parent)
    : QThread(parent)
    , platform_(std::move(platform))
    , database_(database)
    , clock_(clock)
{
    load_restrictions();
}

AppLockWorker::~AppLockWorker()
{
    // The owner waits for the thread before it lets go of the worker; this is the last guard.
    running_.store(false);
    stop_requested_.store(true);
    wait();
}

void AppLockWorker::load_restrictions()
{
    struct Row {
        QString name;
        std::int64_t is_blocked = 0;
        std::int64_t daily_limit = 0;
        QString schedule_start;
        QString schedule_end;
    };
    std::vector<Row> rows;
    std::optional<QString> failure;
    try {
        Connection conn = database_.get_connection();
        SQLite::Statement query(
            conn, "SELECT app_name, is_blocked, daily_limit, schedule_start, schedule_end FROM app_restrictions");
        while (query.executeStep()) {
            // Schedules have TIME affinity; whatever is stored is read as text.
            const QString stored = column_as_text(query.getColumn(0));
            const QString name = AppIdentity::friendly_name(stored);
            if (!can_be_rule_target(stored, name))
                continue;
            rows.push_back({ name, query.getColumn(1).getInt64(), query.getColumn(2).getInt64(),
                column_as_text(query.getColumn(3)), column_as_text(query.getColumn(4)) });
        }
    } catch (...) {
        failure = current_error_text();
    }
    {
        std::lock_guard lock(rules_lock);
        for (const Row &row : rows) {
            if (row.is_blocked != 0)
                blocked_apps_.insert(row.name);
            if (row.daily_limit > 0) {
                const std::int64_t seconds = row.daily_limit * 60;
                auto it = std::find_if(
                    app_limits_.begin(), app_limits_.end(), [&](const auto &entry) { return entry.first == row.name; });
                if (it != app_limits_.end())
                    it->second = seconds;
                else
                    app_limits_.emplace_back(row.name, seconds);
            }
            if (!row.schedule_start.isEmpty() && !row.schedule_end.isEmpty())
                scheduled_apps_.insert(row.name, { row.schedule_start, row.schedule_end });
        }
    }
    if (failure)
        diag_line(QStringLiteral("Failed to load app restrictions: ") + *failure);
}

void AppLockWorker::clear_restrictions()
{
    std::lock_guard lock(rules_lock);
    blocked_apps_.clear();
    app_limits_.clear();
    scheduled_apps_.clear();
    last_limit_check_.clear();
}

void AppLockWorker::add_temporary_block(const QString &app_name, const std::optional<WallTime> &expires_at)
{
    const QString name = AppIdentity::friendly_name(app_name);
    if (!can_be_rule_target(app_name, name))
        return;
    std::lock_guard lock(rules_lock);
    temporary_blocks_.insert(name, expires_at);
}

void AppLockWorker::clear_temporary_blocks()
{
    std::lock_guard lock(rules_lock);
    temporary_blocks_.clear();
}

std::optional<AppLockWorker::Foreground> AppLockWorker::get_foreground_app()
{
    try {
        ForegroundWindowSource *windows = platform_.foreground.get();
        ProcessInfoSource *processes = platform_.processes.get();
        if (!windows || !processes || !windows->available())
            return std::nullopt;
        const std::optional<ForegroundWindow> window = windows->foreground();
        if (!window || window->window_id == 0 || window->pid == 0)
            return std::nullopt;
        const std::optional<QString> process_name = processes->process_name(window->pid);
        if (!process_name || process_name->isEmpty())
            return std::nullopt;
        return Foreground { AppIdentity::friendly_name(*process_name, window->title), window->window_id, window->pid,
            *process_name, window->pid_from_server };
    } catch (...) {
        return std::nullopt;
    }
}

QStringList AppLockWorker::rule_names(const Foreground &app)
{
    QStringList names;
    if (can_be_rule_target(app.app_name, app.app_name))
        names.append(app.app_name);
    const auto add = [&names](const QString &raw) {
        const QString name = AppIdentity::friendly_name(raw);
        if (can_be_rule_target(raw, name) && !names.contains(name))
            names.append(name);
    };
    add(app.process_name);
    try {
        if (ForegroundWindowSource *windows = platform_.foreground.get())
            add(windows->window_class(app.window_id));
    } catch (...) {
        // The window's class is a further name only; the others still apply.
    }
    return names;
}

bool AppLockWorker::is_schedule_active(const QString &app_name)
{
    std::pair<QString, QString> window;
    {
        std::lock_guard lock(rules_lock);
        const auto it = scheduled_apps_.constFind(app_name);
        if (it == scheduled_apps_.constEnd())
            return true;
        window = *it;
    }
    const std::optional<std::int64_t> start = parse_time_of_day(window.first);
    const std::optional<std::int64_t> end = parse_time_of_day(window.second);
    if (!start || !end)
        return true; // a window that does not parse holds all day
    const std::int64_t now = local_time_of_day(clock_.now());
    if (*start <= *end)
        return *start <= now && now <= *end;
    return now >= *start || now <= *end;
}

bool AppLockWorker::is_temporarily_blocked(const QString &app_name)
{
    const WallTime now = clock_.now();
    std::lock_guard lock(rules_lock);
    const auto it = temporary_blocks_.find(app_name);
    if (it == temporary_blocks_.end())
        return false;
    if (it->has_value() && now >= **it) {
        temporary_blocks_.erase(it);
        return false;
    }
    return true;
}

bool AppLockWorker::check_time_limit(const QString &app_name)
{
    // Monotonic time, so setting the wall clock back cannot hold the queries off.
    const MonoTime now = clock_.monotonic();
    {
        std::lock_guard lock(rules_lock);
        const auto it = last_limit_check_.constFind(app_name);
        if (it != last_limit_check_.constEnd() && seconds_since(*it, now) < kLimitQueryPeriodSeconds)
            return false;
        // Stamped before the query, so a failing query is not repeated within the period either.
        last_limit_check_.insert(app_name, now);
    }
    try {
        const std::tm today = local_tm(clock_.now());
        const QDate date(today.tm_year + 1900, today.tm_mon + 1, today.tm_mday);
        std::int64_t used = 0;
        {
            Connection conn = database_.get_connection();
            // A range on the stamp text, so the timestamp index serves it.
            SQLite::Statement query(conn,
                "SELECT SUM(duration) FROM app_usage WHERE app_name = ? AND is_idle = 0 "
                "AND timestamp >= ? AND timestamp < ?");
            query.bind(1, utf8(app_name));
            query.bind(2, utf8(Database::_date_str(date)));
            query.bind(3, utf8(Database::_date_str(date.addDays(1))));
            if (query.executeStep() && !query.getColumn(0).isNull())
                used = query.getColumn(0).getInt64();
        }
        if (used == 0)
            return false;
        std::lock_guard lock(rules_lock);
        const auto it = std::find_if(
            app_limits_.begin(), app_limits_.end(), [&](const auto &entry) { return entry.first == app_name; });
        return it != app_limits_.end() && used >= it->second;
    } catch (...) {
        diag_line(
            QStringLiteral("Time limit check failed for ") + app_name + QStringLiteral(": ") + current_error_text());
        return false;
    }
}

QString AppLockWorker::enforcement_mode()
{
    const settings::SettingKey &key = settings::app_lock_enforcement_mode;
    return database_.get_setting(key.key(), key.fallback()).value_or(*key.fallback()).toLower();
}

bool AppLockWorker::skip_protected(const Foreground &app)
{
    bool protected_process = true;
    try {
        ProcessInfoSource *processes = platform_.processes.get();
        std::vector<std::int64_t> display_core;
        if (ForegroundWindowSource *windows = platform_.foreground.get())
            display_core = windows->display_core_pids();
        protected_process = !processes || is_protected_process(*processes, app.pid, display_core);
    } catch (...) {
        // A display that cannot name its server and window manager now: nothing is acted on.
    }
    if (!protected_process)
        return false;
    if (!reported_protected_.contains(app.pid)) {
        reported_protected_.insert(app.pid);
        diag_line(QStringLiteral("App lock skipped protected process: ") + app.process_name + QStringLiteral(" (PID ")
            + QString::number(app.pid) + QStringLiteral(")"));
    }
    return true;
}

bool AppLockWorker::process_confirmed(const Foreground &app)
{
    try {
        ForegroundWindowSource *windows = platform_.foreground.get();
        return windows
            && windows->confirm_process(ForegroundWindow { app.window_id, app.pid, {}, app.pid_from_server });
    } catch (...) {
        return false;
    }
}

bool AppLockWorker::pausing_after_failure(std::int64_t pid)
{
    const auto it = failed_terminations_.constFind(pid);
    if (it == failed_terminations_.constEnd())
        return false;
    if (seconds_since(*it, clock_.monotonic()) < kFailedTerminationPauseSeconds)
        return true;
    failed_terminations_.remove(pid);
    return false;
}

void AppLockWorker::enforce_app(const Foreground &app, const QString &reason)
{
    if (skip_protected(app))
        return;
    const QString mode = enforcement_mode();
    QString action_type;
    if (mode == kSoftMode) {
        minimize_app(app.window_id);
        action_type = QStringLiteral("soft_") + reason;
    } else {
        // A process that outlived a termination is left alone for a while, close request included.
        if (pausing_after_failure(app.pid))
            return;
        const Termination ended = process_confirmed(app) ? terminate_app(app.pid, app.window_id) : end_window(app);
        if (ended == Termination::failed) {
            failed_terminations_.insert(app.pid, clock_.monotonic());
            return;
        }
        action_type = reason;
    }
    database_.log_restriction_event(app.app_name, action_type, reason, mode);
    Q_EMIT app_blocked(app.app_name, action_type);
}

bool AppLockWorker::minimize_app(std::uint64_t window_id)
{
    try {
        WindowControl *windows = platform_.window_control.get();
        return windows && window_id != 0 && windows->minimize(window_id);
    } catch (...) {
        return false;
    }
}

AppLockWorker::Termination AppLockWorker::terminate_app(std::int64_t pid, std::uint64_t window_id)
{
    const auto fail_line
        = [](const QString &error) { diag_line(QStringLiteral("Failed to terminate blocked app: ") + error); };
    try {
        ProcessControl *control = platform_.process_control.get();
        if (!control) {
            fail_line(QStringLiteral("ending processes is not supported here"));
            return Termination::failed;
        }
        // Held from before the close request to the end: every signal reaches this process
        // and never a later holder of its ID.
        OpenedProcess opened = control->open(pid);
        if (opened.result != ProcessControlResult::done) {
            fail_line(process_failure_text(opened.result, pid));
            return opened.result == ProcessControlResult::gone ? Termination::ended : Termination::failed;
        }
        ProcessHandle &process = *opened.handle;
        if (WindowControl *windows = platform_.window_control.get(); windows && window_id != 0) {
            try {
                windows->request_close(window_id);
            } catch (...) {
                // The termination follows anyway.
            }
            clock_.sleep_for(kCloseGraceSeconds);
        }
        const ProcessControlResult terminated = process.terminate();
        if (terminated != ProcessControlResult::done) {
            fail_line(process_failure_text(terminated, pid));
            return terminated == ProcessControlResult::gone ? Termination::ended : Termination::failed;
        }
        if (process.wait_for_exit(kExitWaitMs) == ProcessExitWait::timed_out) {
            const ProcessControlResult killed = process.kill();
            if (killed == ProcessControlResult::denied) {
                fail_line(process_failure_text(killed, pid));
                return Termination::failed;
            }
        }
        return Termination::ended;
    } catch (...) {
        fail_line(current_error_text());
        return Termination::failed;
    }
}

AppLockWorker::Termination AppLockWorker::end_window(const Foreground &app)
{
    diag_line(QStringLiteral("App lock closes the window of ") + app.app_name
        + QStringLiteral(" without ending a process: process ") + QString::number(app.pid)
        + QStringLiteral(" is only what the window claims"));
    try {
        WindowControl *windows = platform_.window_control.get();
        if (!windows || app.window_id == 0) {
            diag_line(QStringLiteral("Failed to terminate blocked app: its window cannot be closed here"));
            return Termination::failed;
        }
        bool closed = false;
        try {
            closed = windows->request_close(app.window_id);
        } catch (...) {
            // Its client is ended anyway, where the display can.
        }
        clock_.sleep_for(kCloseGraceSeconds);
        // A window that obeyed is gone already, and so is the client to end.
        const bool ended = windows->end_client(app.window_id);
        if (closed || ended)
            return Termination::ended;
        diag_line(QStringLiteral("Failed to terminate blocked app: its window refused the close request"));
        return Termination::failed;
    } catch (...) {
        diag_line(QStringLiteral("Failed to terminate blocked app: ") + current_error_text());
        return Termination::failed;
    }
}

void AppLockWorker::launch()
{
    // Set before the thread starts, so a stop right after the start ends the loop before its
    // first pass.
    running_.store(!stop_requested_.load());
    start();
}

void AppLockWorker::begin_run()
{
    if (!stop_requested_.load())
        running_.store(true);
}

double AppLockWorker::run_one_pass()
{
    try {
        const std::optional<Foreground> app = get_foreground_app();
        if (!app)
            return kSwitchSleepSeconds;
        bool switched = false;
        {
            std::lock_guard lock(last_app_mutex_);
            switched = last_app_ != app->app_name;
            last_app_ = app->app_name;
        }
        const double sleep = switched ? kSwitchSleepSeconds : kSteadySleepSeconds;
        {
            std::lock_guard lock(rules_lock);
            if (blocked_apps_.isEmpty() && app_limits_.empty() && temporary_blocks_.isEmpty())
                return sleep;
        }
        // Each rule is acted on under its own name, whichever of the window's names it gave.
        const auto acting_as = [&app](const QString &rule_name) {
            Foreground named = *app;
            named.app_name = rule_name;
            return named;
        };
        const QStringList names = rule_names(*app);
        for (const QString &name : names) {
            if (is_temporarily_blocked(name)) {
                enforce_app(acting_as(name), kFocusBlocked);
                return kSwitchSleepSeconds;
            }
        }
        for (const QString &name : names) {
            bool blocked = false;
            {
                std::lock_guard lock(rules_lock);
                blocked = blocked_apps_.contains(name);
            }
            if (blocked && is_schedule_active(name)) {
                enforce_app(acting_as(name), kBlocked);
                return kSwitchSleepSeconds;
            }
        }
        for (const QString &name : names) {
            bool limited = false;
            {
                std::lock_guard lock(rules_lock);
                limited = std::any_of(
                    app_limits_.begin(), app_limits_.end(), [&](const auto &entry) { return entry.first == name; });
            }
            if (limited && is_schedule_active(name) && check_time_limit(name)) {
                enforce_app(acting_as(name), kLimitExceeded);
                break;
            }
        }
        return sleep;
    } catch (...) {
        return kSwitchSleepSeconds;
    }
}

void AppLockWorker::follow_enforcement_limit()
{
    // Read from the state the last look at the desktop left: no question to the desktop here.
    const QString limit = AppLockSystem::enforcement_limit_of(platform_.foreground.get());
    if (told_limit_ == limit)
        return;
    told_limit_ = limit;
    Q_EMIT enforcement_limit_changed(limit);
}

bool AppLockWorker::has_rules() const
{
    std::lock_guard lock(rules_lock);
    return !blocked_apps_.isEmpty() || !app_limits_.empty() || !temporary_blocks_.isEmpty();
}

void AppLockWorker::finish_run()
{
    running_.store(false);
}

void AppLockWorker::run()
{
    try {
        begin_run();
        // Without a rule a pass could act on nothing: the window is not even looked at.
        while (running_.load()) {
            const double sleep = has_rules() ? run_one_pass() : kSteadySleepSeconds;
            follow_enforcement_limit();
            clock_.sleep_for(sleep);
        }
        finish_run();
    } catch (...) {
        // A pass catches its own failures; nothing else in the loop can throw.
    }
}

bool AppLockWorker::stop()
{
    stop_requested_.store(true);
    running_.store(false);
    clock_.wake();
    return wait(QDeadlineTimer(kStopWaitMs));
}

QStringList AppLockWorker::blocked_and_temporary_apps() const
{
    QSet<QString> names;
    {
        std::lock_guard lock(rules_lock);
        names = blocked_apps_;
        for (auto it = temporary_blocks_.constBegin(); it != temporary_blocks_.constEnd(); ++it)
            names.insert(it.key());
    }
    QStringList list(names.begin(), names.end());
    std::sort(list.begin(), list.end()); // by character code: upper case first
    return list;
}

LimitedApps AppLockWorker::limited_apps() const
{
    std::lock_guard lock(rules_lock);
    LimitedApps list;
    for (const auto &[name, seconds] : app_limits_)
        list.append({ name, static_cast<int>(seconds / 60) });
    return list;
}

QSet<QString> AppLockWorker::blocked_apps() const
{
    std::lock_guard lock(rules_lock);
    return blocked_apps_;
}

std::vector<std::pair<QString, std::int64_t>> AppLockWorker::app_limits() const
{
    std::lock_guard lock(rules_lock);
    return app_limits_;
}

QHash<QString, std::pair<QString, QString>> AppLockWorker::scheduled_apps() const
{
    std::lock_guard lock(rules_lock);
    return scheduled_apps_;
}

QHash<QString, std::optional<WallTime>> AppLockWorker::temporary_blocks() const
{
    std::lock_guard lock(rules_lock);
    return temporary_blocks_;
}

int AppLockWorker::limit_check_count() const
{
    std::lock_guard lock(rules_lock);
    return static_cast<int>(last_limit_check_.size());
}

std::optional<QString> AppLockWorker::last_app() const
{
    std::lock_guard lock(last_app_mutex_);
    return last_app_;
}

// ---- AppLockSystem ----

AppLockSystem::AppLockSystem(Platform platform, Database &database, Clock &clock, QObject *parent)
    : AppLockFacade(parent)
    , platform_(std::move(platform))
    , database_(database)
    , clock_(clock)
{
    // Without a process behind the window in front, nothing can be closed or ended (a process
    // whose ID is unknown is never ended); the user is told rather than left to trust the rules.
    enforcement_limit_ = enforcement_limit_of(platform_.foreground.get());
    if (!enforcement_limit_.isEmpty())
        diag_line(enforcement_limit_);
}

QString AppLockSystem::enforcement_limit_of(const ForegroundWindowSource *windows)
{
    if (!windows || windows->sees_window_processes())
        return {};
    const QString reason = windows->unseen_reason();
    return QStringLiteral("The app lock cannot enforce restrictions on this session: ")
        + (reason.isEmpty() ? QStringLiteral("the processes of its windows are not visible") : reason);
}

void AppLockSystem::set_enforcement_limit(const QString &limit)
{
    if (limit == enforcement_limit_)
        return;
    enforcement_limit_ = limit;
    diag_line(limit.isEmpty() ? QStringLiteral("The app lock can enforce restrictions on this session again") : limit);
    Q_EMIT enforcement_limit_changed();
}

AppLockSystem::~AppLockSystem()
{
    std::vector<AppLockWorker *> workers;
    for (const QPointer<AppLockWorker> &held : retiring_) {
        if (held)
            workers.push_back(held.data());
    }
    retiring_.clear();
    if (worker_)
        workers.push_back(std::exchange(worker_, nullptr));
    // The workers use the database and the clock that the owner destroys after this object.
    for (AppLockWorker *worker : workers) {
        disconnect(worker, nullptr, this, nullptr);
        worker->stop();
    }
    for (AppLockWorker *worker : workers) {
        worker->wait();
        delete worker;
    }
}

void AppLockSystem::start()
{
    if (worker_ && worker_->isRunning())
        return;
    if (AppLockWorker *ended = std::exchange(worker_, nullptr)) {
        ended->wait();
        ended->deleteLater();
    }
    auto *worker = new AppLockWorker(platform_, database_, clock_);
    // Queued: the worker emits on its own thread, the facade's listeners run on this one.
    connect(worker, &AppLockWorker::app_blocked, this, &AppLockFacade::app_blocked, Qt::QueuedConnection);
    connect(worker, &AppLockWorker::enforcement_limit_changed, this, &AppLockSystem::set_enforcement_limit,
        Qt::QueuedConnection);
    worker_ = worker;
    worker->launch();
    diag_line(QStringLiteral("App lock system started"));
    Q_EMIT restrictions_changed();
}

void AppLockSystem::stop()
{
    if (!worker_)
        return;
    AppLockWorker *worker = std::exchange(worker_, nullptr);
    if (worker->stop()) {
        // Signals it emitted are already queued and still reach this facade.
        worker->deleteLater();
    } else {
        // Still inside a pass: kept, still connected, until its thread has finished.
        retiring_.push_back(worker);
        connect(
            worker, &QThread::finished, this, [this, worker] { forget_retired(worker); }, Qt::QueuedConnection);
        if (worker->isFinished())
            forget_retired(worker);
    }
    diag_line(QStringLiteral("App lock system stopped"));
}

void AppLockSystem::forget_retired(AppLockWorker *worker)
{
    const auto it = std::find_if(
        retiring_.begin(), retiring_.end(), [worker](const QPointer<AppLockWorker> &held) { return held == worker; });
    if (it == retiring_.end())
        return;
    retiring_.erase(it);
    worker->wait();
    worker->deleteLater();
}

int AppLockSystem::retiring_workers() const
{
    return static_cast<int>(std::count_if(
        retiring_.begin(), retiring_.end(), [](const QPointer<AppLockWorker> &held) { return !held.isNull(); }));
}

bool AppLockSystem::worker_running() const
{
    return worker_ && worker_->isRunning();
}

template <typename Write>
bool AppLockSystem::write_rule(const QString &failure_text, const QString &app_name, Write write, bool adds_rule)
{
    const QString name = AppIdentity::friendly_name(app_name);
    // A rule that could hold nothing is not stored as if it did; removing one stored by hand works.
    if (adds_rule && !can_be_rule_target(app_name, name)) {
        diag_line(failure_text + name + QStringLiteral(": a rule needs an app name with a letter or digit, other than \"Unknown\""));
        return false;
    }
    try {
        Connection conn = database_.get_connection();
        SQLite::Transaction transaction(conn, SQLite::TransactionBehavior::IMMEDIATE);
        write(conn, name);
        transaction.commit();
    } catch (...) {
        diag_line(failure_text + name + QStringLiteral(": ") + current_error_text());
        return false;
    }
    // Stored: a reload that fails afterwards prints its own line and does not undo the save.
    refresh_restrictions();
    return true;
}

bool AppLockSystem::add_blocked_app(const QString &app_name)
{
    return write_rule(
        QStringLiteral("Failed to add blocked app "), app_name, [this](Connection &conn, const QString &name) {
            const QString category = database_.categorize_app(name);
            SQLite::Statement upsert(conn,
                "INSERT INTO app_restrictions (app_name, is_blocked, daily_limit, category) VALUES (?, 1, 0, ?) "
                "ON CONFLICT(app_name) DO UPDATE SET is_blocked = 1, daily_limit = 0, category = excluded.category");
            upsert.bind(1, utf8(name));
            upsert.bind(2, utf8(category));
            upsert.exec();
        });
}

bool AppLockSystem::add_scheduled_block(
    const QString &app_name, const QString &schedule_start, const QString &schedule_end)
{
    return write_rule(
        QStringLiteral("Failed to add scheduled block for "), app_name, [&](Connection &conn, const QString &name) {
            const QString category = database_.categorize_app(name);
            SQLite::Statement upsert(conn,
                "INSERT INTO app_restrictions (app_name, is_blocked, daily_limit, category, schedule_start, "
                "schedule_end) VALUES (?, 1, 0, ?, ?, ?) "
                "ON CONFLICT(app_name) DO UPDATE SET is_blocked = 1, daily_limit = 0, category = excluded.category, "
                "schedule_start = excluded.schedule_start, schedule_end = excluded.schedule_end");
            upsert.bind(1, utf8(name));
            upsert.bind(2, utf8(category));
            upsert.bind(3, utf8(schedule_start));
            upsert.bind(4, utf8(schedule_end));
            upsert.exec();
        });
}

bool AppLockSystem::set_app_limit(const QString &app_name, std::optional<int> minutes)
{
    return write_rule(QStringLiteral("Failed to set limit for "), app_name, [&](Connection &conn, const QString &name) {
        const QString category = database_.categorize_app(name);
        SQLite::Statement upsert(conn,
            "INSERT INTO app_restrictions (app_name, is_blocked, daily_limit, category) VALUES (?, 0, ?, ?) "
            "ON CONFLICT(app_name) DO UPDATE SET is_blocked = 0, daily_limit = excluded.daily_limit, "
            "category = excluded.category");
        upsert.bind(1, utf8(name));
        upsert.bind(2, minutes.value_or(0));
        upsert.bind(3, utf8(category));
        upsert.exec();
    });
}

bool AppLockSystem::remove_restriction(const QString &app_name)
{
    return write_rule(
        QStringLiteral("Failed to remove restriction for "), app_name, [](Connection &conn, const QString &name) {
            SQLite::Statement remove(conn, "DELETE FROM app_restrictions WHERE app_name = ?");
            remove.bind(1, utf8(name));
            remove.exec();
        },
        false);
}

void AppLockSystem::refresh_restrictions()
{
    if (!worker_)
        return;
    try {
        worker_->clear_restrictions();
        worker_->load_restrictions();
    } catch (...) {
        diag_line(QStringLiteral("Failed to reload app restrictions: ") + current_error_text());
    }
    Q_EMIT restrictions_changed();
}

QStringList AppLockSystem::get_blocked_apps()
{
    return worker_ ? worker_->blocked_and_temporary_apps() : QStringList();
}

LimitedApps AppLockSystem::get_limited_apps()
{
    return worker_ ? worker_->limited_apps() : LimitedApps();
}

QString AppLockSystem::focus_label_name(const QString &label)
{
    static const QRegularExpression cap(
        QStringLiteral("\\s*\\(\\d+ min cap\\)$"), QRegularExpression::UseUnicodePropertiesOption);
    QString name = label;
    name.remove(cap);
    return name.trimmed();
}

bool AppLockSystem::start_focus_blocks(const QStringList &labels)
{
    if (!worker_)
        return false;
    for (const QString &label : labels) {
        const QString name = focus_label_name(label);
        // An empty name would be held back as "Unknown".
        if (!name.isEmpty())
            worker_->add_temporary_block(name);
    }
    return true;
}

void AppLockSystem::clear_focus_blocks()
{
    if (worker_)
        worker_->clear_temporary_blocks();
}

} // namespace norvellix
