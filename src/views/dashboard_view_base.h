#pragma once

#include "core/assistant_facade.h"
#include "core/monitor_types.h"

#include <QString>
#include <QWidget>

namespace norvellix {

class ActivityMonitor;

// The dashboard page as the shell sees it.
class DashboardViewBase : public QWidget {
    Q_OBJECT

public:
    explicit DashboardViewBase(QWidget *parent = nullptr)
        : QWidget(parent)
    {
    }

    // Reloads every figure and rebuilds the charts. Failures reach the caller.
    virtual void refresh() = 0;
    // Keeps the monitor so the periodic refresh adds its unsaved current session.
    virtual void set_activity_monitor(ActivityMonitor *monitor) = 0;
    // Keeps the latest assistant reply and shows it once the dashboard has its data. Failures
    // reach the caller.
    virtual void show_assistant_response(const QString &response_text, const ReplyData &structured_data = {}) = 0;

public Q_SLOTS:
    // Shows the current application and state; reports its own failures.
    virtual void update_activity_display(const norvellix::ActivityUpdate &update) = 0;
    virtual void on_idle_started() = 0;
    virtual void on_idle_ended() = 0;
    // The monitor's state ("running", "paused", "stopped"), shown at once.
    virtual void on_monitoring_state_changed(const QString &state) = 0;
    // Why the active window cannot be seen on this desktop (empty once it can), shown at once.
    virtual void on_foreground_unseen_changed(const QString &reason) { (void)reason; }
};

} // namespace norvellix
