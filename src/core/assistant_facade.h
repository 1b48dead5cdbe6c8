#pragma once

#include <QMetaType>
#include <QObject>
#include <QString>
#include <QVariantMap>

namespace norvellix {

// The structured part of an assistant reply, handed on unchanged.
using ReplyData = QVariantMap;

// A proactive suggestion; the shell reads only its text.
struct AssistantSuggestion {
    QString message;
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

Q_SIGNALS:
    void response_ready(const QString &response_text, const norvellix::ReplyData &structured_data);
    void status_changed(const QString &status);
    void proactive_suggestion(const norvellix::AssistantSuggestion &suggestion);
};

} // namespace norvellix

Q_DECLARE_METATYPE(norvellix::AssistantSuggestion)
