#pragma once

#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QStringList>

namespace norvellix {

// Applications under a daily limit with the limit in whole minutes, in the engine's order.
using LimitedApps = QList<QPair<QString, int>>;

// What the shell needs of the app lock: one facade for the life of the process, used on the
// user-interface thread only. Its `app_blocked` is re-emitted from the current enforcement
// worker, so connections survive stops and starts.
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
    // Releases the applications a focus session holds back.
    virtual void clear_focus_blocks() = 0;
    // Fully blocked names and those a focus session holds back, each once, sorted; empty
    // without a worker.
    virtual QStringList get_blocked_apps() = 0;
    // Empty without a worker.
    virtual LimitedApps get_limited_apps() = 0;
    // Holds back the application each label names until clear_focus_blocks(); false without a
    // worker.
    virtual bool start_focus_blocks(const QStringList &labels) = 0;

Q_SIGNALS:
    void app_blocked(const QString &app_name, const QString &action_type);
};

} // namespace norvellix
