#pragma once

#include <QList>
#include <QMetaType>
#include <QObject>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

namespace norvellix {

// The structured part of an assistant reply, handed on unchanged.
using ReplyData = QVariantMap;

// One reaction offered with a suggestion: the id the assistant understands, a button text and an
// icon key.
struct SuggestionAction {
    QString id;
    QString label;
    QString icon;

    QVariantMap to_variant_map() const
    {
        return { { QStringLiteral("id"), id }, { QStringLiteral("label"), label }, { QStringLiteral("icon"), icon } };
    }
    bool operator==(const SuggestionAction &) const = default;
};

// A proactive suggestion as the assistant announces it; the shell reads only its text.
struct AssistantSuggestion {
    QString id; // "suggestion_" and the epoch seconds with six decimals
    QString type;
    QString message;
    QVariantMap data; // the wellbeing snapshot it was found in
    QString timestamp; // local ISO 8601 time, no zone
    QList<SuggestionAction> actions;
    int priority = 1; // 1 to 5, 5 highest

    // The record with its seven keys (QVariantMap keeps them sorted by name).
    QVariantMap to_variant_map() const
    {
        QVariantList action_list;
        for (const SuggestionAction &action : actions)
            action_list.append(action.to_variant_map());
        return { { QStringLiteral("id"), id }, { QStringLiteral("type"), type }, { QStringLiteral("message"), message },
            { QStringLiteral("data"), data }, { QStringLiteral("timestamp"), timestamp },
            { QStringLiteral("actions"), action_list }, { QStringLiteral("priority"), priority } };
    }
};

// What the shell needs of the assistant controller, used on the user-interface thread only.
class AssistantFacade : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    // Reports its own failures through `status_changed`.
    virtual void start() = 0;
    // Ends the assistant's worker within a bounded wait and closes the companion.
    virtual void stop() = 0;
    // Merges preference changes (the shell passes `assistant_character` only).
    virtual void update_preferences(const QVariantMap &changes) = 0;
    // Whether start() greets through the companion (on unless turned off before the start).
    virtual void set_greeting(bool greet) { Q_UNUSED(greet); }

Q_SIGNALS:
    void response_ready(const QString &response_text, const norvellix::ReplyData &structured_data);
    void status_changed(const QString &status);
    void proactive_suggestion(const norvellix::AssistantSuggestion &suggestion);
};

} // namespace norvellix

Q_DECLARE_METATYPE(norvellix::AssistantSuggestion)
