// The actions that work on the program itself: tabs, focus sessions, break prompts, monitoring
// and the two spoken summaries.

#include "assistant/actions/assistant_actions.h"

#include "assistant/memory/assistant_store.h"
#include "base/numbers.h"
#include "core/monitor.h"

#include <QDate>
#include <QStringList>

#include <algorithm>
#include <limits>

namespace norvellix {

namespace {

ActionResult reply(bool success, const QString &message)
{
    return ActionResult { success, message, std::nullopt };
}

// The payload's `duration_minutes` as a whole number, `fallback` when it is not given.
std::int64_t minutes_of(const QVariantMap &payload, std::int64_t fallback)
{
    const QVariant value = payload.value(QStringLiteral("duration_minutes"));
    return payload::given(value) ? payload::whole_number(value) : fallback;
}

} // namespace

ActionResult AssistantActionExecutor::_show_dashboard(const QVariantMap &)
{
    if (_invoke_host_app("open_tab", { QStringLiteral("dashboard") }))
        return reply(true, QStringLiteral("I opened your dashboard so we can look at the bigger picture together."));
    return reply(false, QStringLiteral("I couldn't open the dashboard from here."));
}

ActionResult AssistantActionExecutor::_show_analytics(const QVariantMap &)
{
    if (_invoke_host_app("open_tab", { QStringLiteral("analytics") }))
        return reply(true, QStringLiteral("I opened analytics for you so we can dig into the patterns."));
    return reply(false, QStringLiteral("I couldn't open analytics from here."));
}

ActionResult AssistantActionExecutor::_show_focus(const QVariantMap &payload)
{
    // Asked to stop a session: the focus tab's own buttons pause or reset it, so it is opened and
    // the reply says how.
    if (payload.value(QStringLiteral("request")).toString() == QLatin1String("stop")) {
        const std::optional<QVariantMap> state = _read_host_state("focus_session_state");
        const bool opened = _invoke_host_app("open_tab", { QStringLiteral("focus") });
        if (state && !state->value(QStringLiteral("open")).toBool())
            return reply(true, QStringLiteral("There's no focus session running right now."));
        const QString where = opened ? QStringLiteral("I opened the focus tab: ") : QStringLiteral("In the focus tab, ");
        QString message = where + QStringLiteral("press Pause to pause your session or Reset to end it.");
        if (state)
            message = QStringLiteral("Your focus session has %1 left. ")
                          .arg(countdown_text(state->value(QStringLiteral("seconds_left")).toLongLong()))
                + message;
        return reply(true, message);
    }
    if (_invoke_host_app("open_tab", { QStringLiteral("focus") }))
        return reply(true, QStringLiteral("I opened the focus workspace for you."));
    return reply(false, QStringLiteral("I couldn't open the focus workspace from here."));
}

ActionResult AssistantActionExecutor::_show_settings(const QVariantMap &)
{
    if (_invoke_host_app("open_tab", { QStringLiteral("settings") }))
        return reply(true, QStringLiteral("I opened settings so you can adjust how I behave."));
    return reply(false, QStringLiteral("I couldn't open settings from here."));
}

ActionResult AssistantActionExecutor::_start_focus_session(const QVariantMap &payload)
{
    // A focus session that is already open keeps going: starting another would drop it unsaved.
    if (const std::optional<QVariantMap> state = _read_host_state("focus_session_state");
        state && state->value(QStringLiteral("open")).toBool() && !state->value(QStringLiteral("break")).toBool()) {
        const QString left = countdown_text(state->value(QStringLiteral("seconds_left")).toLongLong());
        if (state->value(QStringLiteral("paused")).toBool())
            return reply(true,
                QStringLiteral("A focus session is already open and paused with %1 left. Press Start in the focus tab to "
                               "pick it up again.")
                    .arg(left));
        return reply(true,
            QStringLiteral("A focus session is already running with %1 left, so I left it going.").arg(left));
    }
    // The slot takes an int; a larger count is held at the int's bounds and named as sent.
    const int minutes = static_cast<int>(std::clamp<std::int64_t>(
        minutes_of(payload, 25), std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
    if (!_invoke_host_app("start_focus_session", { minutes }))
        return reply(false, QStringLiteral("I couldn't start a focus session right now."));
    // A length the focus tab does not offer was asked for: the reply says which one runs.
    const QVariant requested = payload.value(QStringLiteral("requested_minutes"));
    if (payload::given(requested) && payload::whole_number(requested) != minutes)
        return reply(true,
            QStringLiteral("The focus tab offers 25, 45 or 60 minutes, not %1, so I started the nearest: a "
                           "%2-minute focus session. The focus tab is open.")
                .arg(payload::whole_number(requested))
                .arg(minutes));
    return reply(
        true, QStringLiteral("I started a %1-minute focus session and opened the focus tab for you.").arg(minutes));
}

ActionResult AssistantActionExecutor::_start_break_timer(const QVariantMap &payload)
{
    // A break prompt in the middle of a running focus session would contradict it.
    if (const std::optional<QVariantMap> state = _read_host_state("focus_session_state"); state
        && state->value(QStringLiteral("open")).toBool() && !state->value(QStringLiteral("break")).toBool()
        && !state->value(QStringLiteral("paused")).toBool()) {
        return reply(true,
            QStringLiteral(
                "Your focus session is still running with %1 left, so I didn't start a break prompt. Pause it "
                "in the focus tab when you want to step away.")
                .arg(countdown_text(state->value(QStringLiteral("seconds_left")).toLongLong())));
    }
    // Held to what a timer can wait, so the reply never promises a prompt that is not scheduled.
    const std::int64_t minutes = clamped_delay_minutes(minutes_of(payload, 5));
    _schedule_tray_message(minutes * 60000, QStringLiteral("Norvellix Break"),
        QStringLiteral("Take a %1-minute break. Step away, stretch, and let your eyes rest.").arg(minutes));
    return reply(true,
        QStringLiteral("I started a gentle %1-minute break prompt for you. This is a good time to stand up, breathe, "
                       "and look away from the screen.")
            .arg(minutes));
}

ActionResult AssistantActionExecutor::_pause_monitoring(const QVariantMap &)
{
    ActivityMonitor *monitor = monitor_.data();
    if (!monitor)
        return reply(false, QStringLiteral("I couldn't pause monitoring right now."));
    monitor->pause();
    return reply(true, QStringLiteral("I paused activity monitoring for now."));
}

ActionResult AssistantActionExecutor::_resume_monitoring(const QVariantMap &)
{
    ActivityMonitor *monitor = monitor_.data();
    if (!monitor)
        return reply(false, QStringLiteral("I couldn't resume monitoring right now."));
    monitor->resume();
    return reply(true, QStringLiteral("I resumed activity monitoring."));
}

ActionResult AssistantActionExecutor::_show_stats(const QVariantMap &)
{
    std::int64_t seconds = 0;
    std::vector<TopAppEntry> apps;
    double share = 0.0;
    if (db_) {
        const QDate today = QDate::fromString(clock_.date_text(), Qt::ISODate);
        seconds = db_->get_total_screen_time(today);
        apps = db_->get_top_apps_today(3);
        share = db_->get_productive_ratio_today();
    }
    QStringList names;
    for (std::size_t i = 0; i < apps.size() && i < 2; ++i)
        names.append(apps[i].app_name.isEmpty() ? QStringLiteral("Unknown") : apps[i].app_name);
    QString app_text = names.join(QStringLiteral(", "));
    if (app_text.isEmpty())
        app_text = QStringLiteral("no dominant apps yet");
    const auto percent = static_cast<long long>(round_half_even(share * 100.0, 0));
    return reply(true,
        QStringLiteral("Here's your quick snapshot: %1h %2m of screen time today, about %3% productive time, and your "
                       "main apps are %4.")
            .arg(seconds / 3600)
            .arg((seconds % 3600) / 60)
            .arg(percent)
            .arg(app_text));
}

ActionResult AssistantActionExecutor::_show_status(const QVariantMap &)
{
    QString state = QStringLiteral("unknown");
    bool idle = false;
    QString app;
    if (ActivityMonitor *monitor = monitor_.data()) {
        const MonitorStatus status = monitor->get_current_status();
        if (!status.status.isEmpty())
            state = status.status;
        idle = status.is_idle;
        app = status.current_app.value_or(QString());
    }
    if (app.isEmpty())
        app = QStringLiteral("nothing in particular");
    ActionResult result = reply(true,
        QStringLiteral("Right now the app is ") + state + QStringLiteral(", you're ")
            + (idle ? QStringLiteral("idle") : QStringLiteral("active"))
            + QStringLiteral(", and the current foreground app looks like ") + app + QStringLiteral("."));
    result.data = QVariantMap { { QStringLiteral("generated_at"), local_iso_now() } };
    return result;
}

} // namespace norvellix
