#pragma once

#include <QObject>
#include <QString>

namespace norvellix {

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

Q_SIGNALS:
    void app_blocked(const QString &app_name, const QString &action_type);
};

} // namespace norvellix
