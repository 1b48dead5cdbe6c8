#pragma once

#include <QMetaType>
#include <QString>
#include <QVariantMap>

#include <optional>

namespace norvellix {

// What one action did: `message` is the sentence for the user (may be empty); `data` carries
// extra facts, such as `confirmation_required` true when the action now waits for a "yes".
// `success` is true also for an action that was only queued for confirmation.
struct ActionResult {
    bool success = false;
    QString message;
    std::optional<QVariantMap> data;

    // {success, message} and `data` when present.
    QVariantMap to_variant_map() const;
    bool operator==(const ActionResult &) const = default;
};

// Runs one named action of the assistant's catalogue on the calling thread (the engine's worker).
// A failure is a result with `success` false and a message, never an exception; a fake may throw
// to show that the engine survives it.
class ActionExecutor {
public:
    virtual ~ActionExecutor() = default;

    // `payload` is the action's arguments plus `_resource_profile`, the machine's load judgement.
    virtual ActionResult execute(const QString &action_name, const QVariantMap &payload) = 0;
    // Drops the change that waits for a "yes" because the user answered something else, and
    // returns the sentence that says it was cancelled; nothing when no change waited, or when the
    // one that waited had expired (no yes could carry it out any more). Without changes that
    // wait, nothing ever does.
    virtual std::optional<QString> cancel_waiting_change() { return std::nullopt; }
};

// Stands in while the program has no actions: every action fails without a message, so the
// reply keeps the analyser's text.
class NoActionExecutor final : public ActionExecutor {
public:
    ActionResult execute(const QString &action_name, const QVariantMap &payload) override;
};

} // namespace norvellix

Q_DECLARE_METATYPE(norvellix::ActionResult)
