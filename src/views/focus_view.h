#pragma once

#include "base/clock.h"
#include "views/focus_cards.h"
#include "views/focus_view_base.h"
#include "views/zephel_timer_display.h"

#include <QDateTime>
#include <QList>
#include <QPair>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTimer;
class QVBoxLayout;

namespace norvellix {

class AppLockFacade;
class Dialogs;
class FocusStore;
struct FocusHistoryRow;

// One completed session in the "Recent Sessions" list: date and length badge, then the mode,
// the goal and the applications held back.
class SessionHistoryCard : public FocusCard {
    Q_OBJECT

public:
    explicit SessionHistoryCard(const FocusHistoryEntry &data);
};

// The focus tab: one focus session or break at a time, of the four MODES, counted down once a
// second on the dial; a completed focus session is stored, added to the history and announced.
//
// States: idle (no start time), running, paused (start time kept, not running). Start opens or
// resumes a session, Pause stops the countdown, Reset and a change of type drop the session
// unstored. The countdown runs to a deadline on the monotonic clock: the dial shows the time
// left to it, a pause keeps the time left, and the session ends at the deadline however late
// the ticks come.
class FocusView final : public FocusViewBase {
    Q_OBJECT

public:
    // `app_lock_system` may be null; the store, clock and dialogs must outlive the view.
    FocusView(AppLockFacade *app_lock_system, std::shared_ptr<FocusStore> store, Clock &clock, Dialogs &dialogs);

    void refresh() override;
    void set_app_lock_system(AppLockFacade *app_lock_system) override;
    QComboBox *mode_combo() const override { return mode_box; }
    // Never throws, like the other entry points below: a failure is printed and ends the step.
    void start() override;
    bool has_open_session() const override { return session_started_at_.has_value(); }
    int seconds_left() const override { return remaining_; }
    bool counting_down() const override { return running_; }
    std::optional<OpenFocusSession> hand_over_session() override;
    bool take_over_session(const OpenFocusSession &session) override;

    void pause();
    void reset();
    // Switches to MODES[index], idle with a full countdown; an open session is dropped unstored.
    void change_mode(int index);
    // Brings the dial to the time left; the tick at or after the deadline completes.
    void tick();

    // Puts one card at the top of the history.
    void add_history(const FocusHistoryEntry &data);
    // Reloads today's figures into the chips and the hero.
    void _load_today_stats();
    // Reloads the last eight completed sessions, newest on top.
    void _load_recent_history();
    // Replaces the check boxes: the app lock's blocked names and daily limits, else four
    // suggestions; at most six. Unticked, except while a session is open: the page then keeps
    // its ticks and leaves out what the app lock holds back for that session alone.
    void _rebuild_app_choices();
    // The app lock's rules changed: the choices are rebuilt. A session already running keeps
    // what it asked to hold back. Reports its own failures.
    void _on_restrictions_changed();
    // The ticked labels, in display order.
    QStringList _selected_blocked_apps() const;
    void _sync_timer_display();
    // The mode's name in chips and records ("Deep Work"); the dial names modes on its own.
    QString _mode_name() const { return mode_name(mode_); }
    static QString mode_name(QStringView mode);
    bool _is_focus_mode() const;
    // A pill-shaped label for the hero, without a parent.
    static QLabel *_make_chip(const QString &text);
    // A stored start time "YYYY-MM-DD HH:MM:SS" with an optional fraction of one to six digits,
    // its fields as stored; nothing for any other text.
    static std::optional<QDateTime> _parse_datetime(const QString &value);
    // The history entry of a stored session.
    static FocusHistoryEntry history_entry(const FocusHistoryRow &row);

    QString mode() const { return mode_; }
    int mode_seconds() const { return mode_seconds_; }
    int remaining() const { return remaining_; }
    bool running() const { return running_; }
    std::optional<WallTime> session_started_at() const { return session_started_at_; }
    QTimer *timer() const { return timer_; }

    // Hints of session_hint.
    static QString active_hint(const QString &goal);
    static const QString kPauseHint;
    static const QString kCompletionHint;
    static const QString kResetHint;

    QLabel *hero_summary = nullptr;
    QLabel *hero_chip_1 = nullptr;
    QLabel *hero_chip_2 = nullptr;
    QLabel *hero_chip_3 = nullptr;
    MetricChip *chip_sessions = nullptr;
    MetricChip *chip_minutes = nullptr;
    MetricChip *chip_completion = nullptr;
    MetricChip *chip_mode = nullptr;
    ZephelTimerDisplay *timer_display = nullptr;
    QLabel *session_hint = nullptr;
    QComboBox *mode_box = nullptr;
    QLineEdit *goal_input = nullptr;
    QPushButton *start_btn = nullptr;
    QPushButton *pause_btn = nullptr;
    QPushButton *reset_btn = nullptr;
    FocusCard *apps_card = nullptr;
    QLabel *apps_status = nullptr;
    // Label and check box of each application offered for holding back, in display order.
    QList<QPair<QString, QCheckBox *>> block_checkboxes;
    QVBoxLayout *apps_checkbox_layout = nullptr;
    QListWidget *history_list = nullptr;

private:
    void _build_ui();
    FocusCard *_build_hero();
    void _apply_button_styles();
    void _setup_timer();
    void _start();
    void _pause();
    void _reset();
    void _change_mode(int index);
    void _tick();
    void complete_session();
    // Forgets the open session; an app lock holding its applications back releases them.
    void _drop_session(bool release_blocks);
    // The time left: to the deadline while running, as kept otherwise; never below 0.
    std::chrono::milliseconds time_left() const;
    // Seconds shown for a time left, rounded up: the dial reads 00:00 only at the deadline.
    static int whole_seconds(std::chrono::milliseconds left);
    void schedule_next_tick();

    QPointer<AppLockFacade> app_lock_system_;
    std::shared_ptr<FocusStore> store_;
    Clock &clock_;
    Dialogs &dialogs_;

    QString mode_ = QStringLiteral("focus");
    int mode_seconds_ = 1500;
    int remaining_ = 1500;
    std::chrono::milliseconds time_left_ { std::chrono::seconds(1500) };
    std::optional<MonoTime> deadline_;
    bool running_ = false;
    std::optional<WallTime> session_started_at_;
    // The labels the open session asked the app lock to hold back; none without an app lock
    // or for a break. This, not the ticks at completion, is what the record names.
    QStringList session_blocked_apps_;
    // What the app lock held back by its own rules when the session asked for its applications:
    // a name held back for the session alone is not offered again while it runs.
    QStringList session_rule_blocks_;
    QTimer *timer_ = nullptr;
};

} // namespace norvellix
