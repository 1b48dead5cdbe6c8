#pragma once

#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QStringList>

#include <optional>

namespace norvellix {

// Daily limits as the focus view lists them: (display name, whole minutes per day), in the order
// the rules were first loaded.
using LimitedApps = QList<QPair<QString, int>>;

// The app lock as the shell and the views see it: one facade for the life of the process, used
// on the user-interface thread only. Its `app_blocked` is re-emitted from the current
// enforcement worker, so connections survive stops and starts; `restrictions_changed` tells
// whoever lists the rules that the worker's rules were read again.
class AppLockFacade : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    // Starts a new enforcement worker unless one is running.
    virtual void start() = 0;
    // Ends the worker within a bounded wait; nothing without one.
    virtual void stop() = 0;
    // Whether an enforcement worker is held.
    virtual bool has_worker() const = 0;
    // Whether a worker is held and its thread runs.
    virtual bool worker_running() const = 0;

    // Rule writes, keyed by the display name of `app_name` (any name of the application). Each
    // returns true once the rule is stored, then has the worker reload its rules.
    virtual bool add_blocked_app(const QString &app_name) = 0;
    virtual bool add_scheduled_block(
        const QString &app_name, const QString &schedule_start, const QString &schedule_end)
        = 0;
    // No minutes stores a limit of 0, which limits nothing.
    virtual bool set_app_limit(const QString &app_name, std::optional<int> minutes) = 0;
    virtual bool remove_restriction(const QString &app_name) = 0;
    // Has the worker read its rules from the table again.
    virtual void refresh_restrictions() = 0;

    // For the focus view: the worker's full and temporary blocks, each name once, sorted; its
    // daily limits. Empty without a worker.
    virtual QStringList get_blocked_apps() = 0;
    virtual LimitedApps get_limited_apps() = 0;
    // Holds the applications of the focus view's labels back until cleared; false without a
    // worker.
    virtual bool start_focus_blocks(const QStringList &labels) = 0;
    // Releases the applications a focus session holds back.
    virtual void clear_focus_blocks() = 0;
    // Why the rules cannot be enforced on this session now; empty when they can.
    virtual QString enforcement_limit() const { return {}; }

Q_SIGNALS:
    void app_blocked(const QString &app_name, const QString &action_type);
    // enforcement_limit() has changed (a desktop route switched on or off while the program runs).
    void enforcement_limit_changed();
    // After a rule was stored, a reload was asked for or a new worker started.
    void restrictions_changed();
};

} // namespace norvellix
