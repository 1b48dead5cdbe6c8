#pragma once

#include <QPoint>
#include <QString>
#include <QVariantMap>
#include <QWidget>

namespace norvellix {

// The companion's chat box, as the assistant drives it.
class ChatInputControl {
public:
    virtual ~ChatInputControl() = default;
    // Busy disables typing and sending; `status_text` replaces the hint when not empty.
    virtual void set_busy(bool busy, const QString &status_text = QString()) = 0;
    // The "Yes" and "Cancel" buttons of an action that waits for the user's word.
    virtual void show_confirmation_actions() = 0;
    virtual void hide_confirmation_actions() = 0;
};

// The floating companion window in external response mode: it answers nothing itself and hands
// every typed message, quick action and confirmation answer to `message_received`.
class CompanionWindow : public QWidget {
    Q_OBJECT

public:
    using QWidget::QWidget;

    // The side of the square window in pixels; 0 when it has no fixed size.
    virtual int window_size() const = 0;
    virtual void set_thinking(bool thinking) = 0;
    virtual void say(const QString &text, bool is_ai_response) = 0;
    // Unknown names give the default character.
    virtual void set_character(const QString &character_name) = 0;
    // Stops its timers and closes its bubble, its chat box and itself.
    virtual void cleanup() = 0;
    // Null when it has no chat box.
    virtual ChatInputControl *chat_input() = 0;
    // Moves the window to `point` (its top-left corner); a companion that wanders goes on from there.
    virtual void place_at(const QPoint &point) { move(point); }

Q_SIGNALS:
    void message_received(const QString &text, const QVariantMap &context);
    void visibility_changed(bool visible);
};

} // namespace norvellix
