#pragma once

#include <QString>
#include <QStringList>
#include <QWidget>

class QPaintEvent;
class QTimer;

namespace norvellix {

// The drawn, animated companion as an ordinary child widget: a fixed square of `buddy_size`
// plus a `shadow_size` margin on each side, with a translucent background. It handles no mouse
// input itself: presses go on to its parent, or to a watcher such as the companion window's
// event filter. It starts as "zephel" in the state
// "idle" and runs its 220 ms expression timer (blinking) while it is shown: a hidden companion or
// settings preview wakes nobody.
class BuddyWidget : public QWidget {
    Q_OBJECT

public:
    // "idle", "listening", "thinking", "happy", "concerned", "sleepy".
    static const QStringList STATES;

    explicit BuddyWidget(int buddy_size = 96, int shadow_size = 16, QWidget *parent = nullptr);

    // A key that available_characters() does not list (compared case-sensitively) becomes
    // "zephel".
    void set_character(const QString &character_name);
    // A state outside STATES becomes "idle".
    void set_state(const QString &state);

    QString character_name() const { return character_; }
    QString state() const { return state_; }

    // The companion keys: "zephel", "ember", "glint", "moss", then every folder under
    // images/buddy/characters of each resource root (the configured resources folder, then
    // "resources" under the working directory and beside the executable), each characters folder
    // visited once, in the order the file system lists them, each name once (case-sensitive).
    // Scanned anew on every call.
    static QStringList available_characters();

    bool is_animating() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void advance_expression();

    const int buddy_size_;
    const int shadow_size_;
    QString character_ = QStringLiteral("zephel");
    QString state_ = QStringLiteral("idle");
    QTimer *expression_timer_ = nullptr;
    int expression_tick_ = 1; // eyes open first; they close at 0
};

} // namespace norvellix
