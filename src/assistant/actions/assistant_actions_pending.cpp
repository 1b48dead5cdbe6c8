// The one change that waits for the user's "yes": queuing, expiry, confirmation and
// cancellation.

#include "assistant/actions/assistant_actions.h"

#include <QDir>
#include <QFileInfo>

#include <cerrno>
#include <chrono>

namespace norvellix {

namespace {

ActionResult reply(bool success, const QString &message)
{
    return ActionResult { success, message, std::nullopt };
}

// The last name of a path, also for one that ends in a separator.
QString final_name(const QString &path)
{
    QString trimmed = path;
    while (trimmed.size() > 1 && trimmed.endsWith(QLatin1Char('/')))
        trimmed.chop(1);
    return QFileInfo(trimmed).fileName();
}

QString parent_path(const QString &path)
{
    QString trimmed = path;
    while (trimmed.size() > 1 && trimmed.endsWith(QLatin1Char('/')))
        trimmed.chop(1);
    return QFileInfo(trimmed).path();
}

} // namespace

ActionResult AssistantActionExecutor::_queue_pending_action(
    const QString &action_name, const QVariantMap &data, const QString &description)
{
    pending_action = PendingAction { action_name, data, description, local_iso_now(), clock_.monotonic() };
    return ActionResult { true,
        QStringLiteral("I can do that. Say yes to confirm: ") + description + QStringLiteral("."),
        QVariantMap {
            { QStringLiteral("confirmation_required"), true }, { QStringLiteral("description"), description } } };
}

bool AssistantActionExecutor::_pending_action_expired(const PendingAction &action, int max_age_seconds) const
{
    // The stamp is read for its validity only ("2025-06-03T14:07:09.000042", the fraction
    // optional); the age comes from the monotonic clock.
    QString stamp = action.created_at;
    if (stamp.size() > 10 && stamp[10] == QLatin1Char('T'))
        stamp[10] = QLatin1Char(' ');
    WallTime parsed;
    if (stamp.size() <= 10 || !parse_local(stamp, &parsed))
        return true;
    const auto age = clock_.monotonic() - action.created_monotonic;
    return age > std::chrono::seconds(max_age_seconds);
}

ActionResult AssistantActionExecutor::_confirm_pending_action(const QVariantMap &)
{
    if (!pending_action)
        return reply(false, QStringLiteral("There isn't a pending file action waiting for confirmation."));
    const PendingAction action = *pending_action;
    // Cleared before the change: a change that fails is not retried by a second "yes".
    pending_action.reset();
    if (_pending_action_expired(action))
        return reply(false, QStringLiteral("That pending action expired, so I didn't change anything."));

    const QVariantMap &data = action.data;
    // The folders may have changed since the change was queued (a folder swapped for a link that
    // leads elsewhere): every path is tested again, and a failure changes nothing.
    if (action.name == QLatin1String("rename_path")) {
        const QString source = payload::text(data.value(QStringLiteral("source")));
        const QString destination = payload::text(data.value(QStringLiteral("destination")));
        if (_protected_folder_name(source) || !_is_safe_file_action_target(source)
            || !_is_safe_file_action_target(parent_path(destination)))
            return reply(false, QStringLiteral("I can only rename files inside Desktop, Documents, or Downloads."));
        file_ops().rename_no_replace(source, destination);
        return reply(true,
            QStringLiteral("I renamed ") + final_name(source) + QStringLiteral(" to ") + final_name(destination)
                + QStringLiteral("."));
    }
    if (action.name == QLatin1String("move_path")) {
        const QString source = payload::text(data.value(QStringLiteral("source")));
        const QString destination = payload::text(data.value(QStringLiteral("destination")));
        const QString parent = parent_path(destination);
        if (_protected_folder_name(source) || !_is_safe_file_action_target(source))
            return reply(false, QStringLiteral("I can only move files inside Desktop, Documents, or Downloads."));
        if (!_is_safe_file_action_target(parent))
            return reply(false, QStringLiteral("I can only move files into Desktop, Documents, or Downloads."));
        if (!QDir().mkpath(parent) || !QFileInfo(parent).isDir())
            throw ActionError(QStringLiteral("could not create the folder ") + parent);
        move_no_replace(file_ops(), source, destination);
        // The exact place: the folder when the item kept its name, else its new path.
        const QString place = final_name(destination) == final_name(source) ? parent : destination;
        return reply(true,
            QStringLiteral("I moved ") + final_name(source) + QStringLiteral(" to ") + place + QStringLiteral("."));
    }
    if (action.name == QLatin1String("delete_path")) {
        const QString target = payload::text(data.value(QStringLiteral("target")));
        if (_protected_folder_name(target) || !_is_safe_file_action_target(target))
            return reply(false, QStringLiteral("I can only delete files inside Desktop, Documents, or Downloads."));
        _move_to_recycle_bin(target);
        ActionResult result
            = reply(true, QStringLiteral("I moved ") + final_name(target) + QStringLiteral(" to ") + trash_name() + '.');
        result.data = QVariantMap { { QStringLiteral("target"), target } };
        return result;
    }
    if (action.name == QLatin1String("close_app"))
        return _perform_close_app(data);
    return reply(false, QStringLiteral("I lost track of the pending action, so I didn't do anything."));
}

ActionResult AssistantActionExecutor::_cancel_pending_action(const QVariantMap &)
{
    if (!pending_action)
        return reply(false, QStringLiteral("There isn't anything waiting for cancellation."));
    const QString description = pending_action->description;
    pending_action.reset();
    if (description.isEmpty())
        return reply(true, QStringLiteral("Okay, I cancelled that action."));
    // The description is a request ("Move /home/ana/Downloads/Recipe.txt to the trash"): only its
    // first letter is lowered, so paths and names keep their case.
    return reply(true,
        QStringLiteral("Okay, I cancelled the request to ") + description.left(1).toLower() + description.mid(1)
            + QStringLiteral("."));
}

std::optional<QString> AssistantActionExecutor::cancel_waiting_change()
{
    if (!pending_action)
        return std::nullopt;
    if (_pending_action_expired(*pending_action)) {
        pending_action.reset();
        return std::nullopt;
    }
    return _cancel_pending_action({}).message;
}

} // namespace norvellix
