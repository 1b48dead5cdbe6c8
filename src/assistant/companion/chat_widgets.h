#pragma once

#include "assistant/companion/companion_window.h"

#include <QRect>
#include <QRegion>
#include <QString>
#include <QStringList>
#include <QWidget>

class QLabel;
class QLineEdit;
class QPropertyAnimation;
class QPushButton;
class QTimer;

namespace norvellix {

// The companion's speech bubble: a parentless, frameless, always-on-top tool window that never
// takes the focus. It fits its size to the text between 250 x 110 and 380 x 280 pixels, fades in
// when it shows a text, and carries a tail on its top or bottom edge pointing at the companion.
class SpeechBubble : public QWidget {
    Q_OBJECT

public:
    // The companion keys with a look of their own; any other key gets "zephel".
    static const QStringList THEMES;

    SpeechBubble();

    // Stops a running fade, takes the text, leaves the thinking look, fits its size, then shows,
    // raises and fades in from opacity 0.
    void show_text(const QString &text);
    // The "working" notice in place of the text, or the text again; never shows or hides the bubble.
    void show_thinking(bool thinking);
    // Stops the fade and hides at once.
    void hide_bubble();
    void set_tail_position(bool on_top);
    void set_theme(const QString &character_name);

    // The painted card with its tail, in widget coordinates: the part that takes the pointer.
    QRegion card_region() const;

    bool tail_on_top() const { return tail_on_top_; }
    QString theme() const { return theme_; }
    QString text() const;
    bool thinking_shown() const;
    QString eyebrow_text() const;
    QPropertyAnimation *fade_in = nullptr;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QRect body_rect() const;
    QPolygon tail() const;

    QLabel *eyebrow_ = nullptr;
    QLabel *message_ = nullptr;
    QLabel *thinking_ = nullptr;
    QString theme_;
    bool tail_on_top_ = false;
};

// The companion's chat box: a parentless, frameless, always-on-top tool window of 486 x 148 that
// takes the keyboard focus when shown. It hides itself after a quiet spell (`auto_hide_timer`),
// and hides after sending. While a question waits for the user's yes (Yes and Cancel shown) it
// never hides by itself: the countdown is held until the question is answered, cancelled, or
// expires after CONFIRMATION_MS (`confirmation_timer`), as the change it asks about does.
class ChatInput : public QWidget, public ChatInputControl {
    Q_OBJECT

public:
    static const QStringList THEMES;
    static constexpr int CONFIRMATION_MS = 300000;

    ChatInput();

    void set_busy(bool busy, const QString &status_text = QString()) override;
    void show_confirmation_actions() override;
    void hide_confirmation_actions() override;
    // (Re)starts the countdown after which the box hides itself, replacing one in progress.
    void arm_auto_hide(int timeout_ms = 7000);
    void set_theme(const QString &character_name);
    // Emits the trimmed text unless busy or blank, then clears the field and hides the box.
    void send();

    bool is_busy() const { return busy_; }
    bool confirmation_pending() const;
    QString theme() const { return theme_; }

    QTimer *auto_hide_timer = nullptr;
    QTimer *confirmation_timer = nullptr;
    // The visible shell ("chat-shell") that carries the companion's colours and every control.
    QWidget *inner_widget = nullptr;
    QLabel *title_label = nullptr;
    QLabel *hint_label = nullptr;
    QLineEdit *input_field = nullptr;
    QPushButton *send_button = nullptr;
    QList<QPushButton *> quick_buttons;
    QPushButton *confirm_button = nullptr;
    QPushButton *cancel_button = nullptr;

Q_SIGNALS:
    void send_message(const QString &text);
    void quick_action(const QString &text);
    void auto_hidden();
    // Yes and Cancel came into view for a question (true, again for each new one) or went (false).
    void confirmation_pending_changed(bool pending);

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void auto_hide_fired();

    bool busy_ = false;
    QString theme_;
};

} // namespace norvellix
