#pragma once

#include "assistant/companion/companion_window.h"
#include "base/clock.h"

#include <QList>
#include <QPoint>
#include <QRect>
#include <QRegion>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <memory>
#include <optional>

class QAction;
class QEnterEvent;
class QMenu;
class QMouseEvent;
class QSystemTrayIcon;
class QTimer;

namespace norvellix {

class ActivityMonitor;
class AssistantEngine;
class AssistantParts;
class AssistantStore;
class BuddyWidget;
class ChatInput;
class PixelGlide;
class RandomSource;
class SpeechBubble;
class WindowControl;

// One companion's texts; `label` is its display name.
struct CompanionPersona {
    QStringList welcome;
    QString follow_up;
    QStringList idle;
    QString label;
};

// The desktop companion: a 128 x 128 frameless, translucent, always-on-top tool window holding
// the drawn companion, with its own speech bubble, chat box and tray icon. It wanders, can be
// dragged, lifts while the pointer rests on it and opens its chat box on a double-click.
//
// In external response mode (the program's) every message leaves through `message_received`
// and the assistant controller drives it. Stand-alone, it answers with an engine of its own,
// greets the user and talks unprompted after a long silence.
//
// It wanders in small steps around an anchor (the corner it was placed in, or where the user last
// dropped it), never farther from it than the largest step. Only the drawn figure and the
// bubble's card take the pointer; clicks elsewhere in their windows reach what lies below. At rest
// (the user idle past the monitor's threshold, or a full-screen window in front) nothing moves or
// blinks. A question that waits for the user's yes keeps the chat box open until it is answered,
// cancelled or expires.
//
// All geometry is taken inside the available area of the primary screen, from its origin.
class DesktopBuddy final : public CompanionWindow {
    Q_OBJECT

public:
    static constexpr int BUDDY_SIZE = 96;
    static constexpr int SHADOW_SIZE = 16;
    static constexpr int WINDOW_SIZE = BUDDY_SIZE + 2 * SHADOW_SIZE;
    static constexpr int HOVER_OFFSET = 8;
    static constexpr int IDLE_INTERVAL_MS = 1500;

    // Persona table by companion key; custom characters use "zephel".
    static const QList<QPair<QString, CompanionPersona>> &CHARACTER_PERSONAS();

    // Without `parts` the program's parts on the system clock; the draws come from the parts'
    // random source. Throws when there is no screen, the available area is smaller than the window,
    // a number in ASSISTANT_CONFIG does not read as a whole number, or a window cannot be built.
    explicit DesktopBuddy(ActivityMonitor *monitor = nullptr, std::shared_ptr<AssistantStore> db = nullptr,
        bool external_response_mode = false, AssistantParts *parts = nullptr);
    ~DesktopBuddy() override;

    // CompanionWindow
    int window_size() const override { return WINDOW_SIZE; }
    void set_thinking(bool thinking = true) override;
    void say(const QString &text, bool is_ai_response = false) override;
    void set_character(const QString &character_name) override;
    void cleanup() override;
    ChatInputControl *chat_input() override;
    // Moves the window there and wanders around that point from now on.
    void place_at(const QPoint &point) override;

    void show_buddy();
    void hide_buddy();
    void show_message(const QString &text);
    void hide_bubble();
    // Places the bubble by the companion and the open chat box clear of both; `showing` when the
    // bubble is about to show.
    void update_bubble_position(bool showing = false);
    void handle_user_message(const QString &message);
    void handle_quick_action(const QString &message);
    void handle_rule_response(const QString &response, const QVariantMap &payload = {});
    void handle_status_update(const QString &status);
    void handle_rule_error(const QString &error);
    void move_randomly();
    void toggle_chat_mode();
    void auto_talk();
    void initialize_buddy();

    // The user went idle past the monitor's threshold (true), or came back (false).
    void set_user_idle(bool idle);
    // Nothing moves or blinks: the user is idle, a full-screen window covers the companion, or it
    // sits below this program's own windows.
    bool resting() const { return user_idle_ || covered_ || below_; }
    // Keeps this program's own windows and dialogs clear of the companion and its bubble: when
    // one would be under them, the companion steps aside to the nearest free place in the
    // available area and goes back to its anchor once that is free again; with no free place
    // (a maximised window) it sits below the program's windows, no longer on top, until one
    // opens up. Run on every show, hide, move, resize and state change of the program's windows.
    void keep_clear();
    // The frames of this program's own visible windows and dialogs: the companion, its bubble,
    // its chat box, menus and tooltips left out.
    QList<QRect> program_windows() const;
    // The companion stands aside of its anchor for the program's windows.
    std::optional<QPoint> aside() const { return aside_; }
    // The companion sits below the program's windows instead of on top of everything.
    bool sits_below() const { return below_; }
    // The part of the window that takes the pointer, in window coordinates: the drawn figure.
    QRegion input_region() const;
    // A question waits for the user's yes (Yes and Cancel shown).
    bool confirmation_pending() const;
    QString pending_question() const { return pending_question_; }

    void _set_buddy_state(const QString &state);
    void _handle_chat_auto_hidden();
    void _resume_auto_talk();
    QStringList _get_context_messages() const;
    CompanionPersona _current_persona() const;

    QPoint home() const { return home_; }
    QPoint anchor() const { return anchor_; }
    QRect area() const { return area_; }

    const bool external_response_mode;
    bool auto_talk_enabled = true;
    int auto_talk_interval_ms = 600000;
    int auto_talk_idle_threshold_seconds = 900;

    BuddyWidget *buddy_widget = nullptr;
    std::unique_ptr<SpeechBubble> bubble;
    std::unique_ptr<ChatInput> chat_box;
    AssistantEngine *rule_engine = nullptr;

    WallTime last_interaction;
    bool dragging = false;
    bool hovered = false;
    bool just_dragged = false;
    QPoint drag_offset;
    QPoint base_pos;
    bool chat_mode = false;
    bool is_thinking = false;

    QTimer *hide_timer = nullptr;
    QTimer *idle_timer = nullptr;
    QTimer *auto_talk_timer = nullptr;
    // Stand-alone only: the welcome 1500 ms after construction and its follow-up 4000 ms later.
    QTimer *welcome_timer = nullptr;
    QTimer *follow_up_timer = nullptr;
    PixelGlide *hover_anim = nullptr;
    PixelGlide *idle_anim = nullptr;
    QSystemTrayIcon *tray_icon = nullptr;
    std::unique_ptr<QMenu> tray_menu;
    QAction *show_action = nullptr;
    QAction *hide_action = nullptr;
    QAction *chat_action = nullptr;
    QAction *quit_action = nullptr;

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void setup_ui();
    void setup_timers();
    void create_system_tray();
    void debug_log(const QString &message) const;
    void stop_own_engine();
    void press(QMouseEvent *event);
    void move_while_dragging(QMouseEvent *event);
    void release(QMouseEvent *event);
    void double_click(QMouseEvent *event);
    void enter();
    void leave();
    // The wander timer's tick: a check for a full-screen window in front, then the step.
    void wander_tick();
    void apply_rest();
    void follow_glide();
    // `force` sends the shapes even when unchanged: a window manager that framed the window
    // after the last one was set learns it that way.
    void update_input_shape(bool force = false);
    void confirmation_changed(bool pending);
    // The place nearest `from` where the companion's window clears every obstacle; none when the
    // available area holds none.
    std::optional<QPoint> free_place_near(const QPoint &from, const QList<QRect> &obstacles) const;
    // Whether a window of the companion's size at `point` clears every obstacle.
    bool clear_at(const QPoint &point, const QList<QRect> &obstacles) const;
    // The point the wander steps are taken around: the anchor, or the place stood aside to.
    QPoint wander_centre() const { return aside_.value_or(anchor_); }
    void set_below(bool below);
    // Puts `window` on top of everything, or below the program's windows; `applied` is what it
    // has now.
    void stack(QWidget *window, bool below, bool &applied);
    // Runs keep_clear once the program's windows have settled (a burst of moves is one run).
    void schedule_keep_clear();
    // Places the chat box beside the companion, on the screen, never over it nor over the bubble
    // at `bubble_rect` (the bubble's place when it is on show).
    void place_chat_box(const std::optional<QRect> &bubble_rect);
    void show_thinking_bubble();
    bool is_own_window(const QWidget *widget) const;
    // Runs a slot's or handler's step; a failure becomes one diagnostic line.
    template <typename Step> void guarded(const char *where, Step &&step);

    std::unique_ptr<AssistantParts> own_parts_;
    AssistantParts *parts_ = nullptr;
    std::shared_ptr<RandomSource> random_;
    Clock *clock_ = nullptr;
    WindowControl *window_control_ = nullptr;
    QRect area_;
    QPoint home_;
    // The point the wander steps are taken around.
    QPoint anchor_;
    bool user_idle_ = false;
    bool covered_ = false;
    bool below_ = false;
    bool bubble_below_ = false;
    std::optional<QPoint> aside_;
    QTimer *clear_timer_ = nullptr;
    // Watches the program's top-level windows for keep_clear.
    QObject *window_watch_ = nullptr;
    // The wander timer was stopped for the user's absence and starts again when they are back.
    bool wander_asleep_ = false;
    // The input shapes last handed to the window system, so an unchanged one is not sent again.
    QRegion applied_input_;
    QRegion applied_bubble_input_;
    QString pending_question_;
    // The wander and auto-talk timers that ran when the window was hidden, started again when it shows.
    QList<QTimer *> paused_while_hidden_;
    CompanionPersona welcome_persona_;
};

} // namespace norvellix
