#include "views/focus_view.h"

#include "base/diag.h"
#include "config.h"
#include "core/app_lock_facade.h"
#include "views/dialogs.h"
#include "views/focus_store.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace norvellix {

namespace {

// Runs one entry point of the event loop; a failure is printed and ends it.
template <typename Step> void guarded(Step &&step) noexcept
{
    try {
        step();
    } catch (...) {
        try {
            diag_line(QStringLiteral("Focus session error: ") + current_error_text());
        } catch (...) {
        }
    }
}

// Local time as "Jun 03 09:25", with the English month names Qt's C locale gives.
QString entry_date_text(const std::tm &local)
{
    const QDateTime stamp(QDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday),
        QTime(local.tm_hour, local.tm_min, local.tm_sec), Qt::UTC);
    return stamp.toString(u"MMM dd HH:mm");
}

QString color(const char *role)
{
    return config().COLORS.value(QString::fromLatin1(role));
}

} // namespace

const QString FocusView::kPauseHint
    = QStringLiteral("Session paused. Resume when you are ready to return to the same block of work.");
const QString FocusView::kCompletionHint = QStringLiteral(
    "Session completed. Take a breath, capture what you finished, then choose your next block intentionally.");
const QString FocusView::kResetHint
    = QStringLiteral("Choose a session type, define what matters, and start when you are ready to protect that time.");

QString FocusView::active_hint(const QString &goal)
{
    if (goal.isEmpty())
        return QStringLiteral(
            "Session is active. Stay with the task you chose and let Norvellix hold the line for you.");
    return QStringLiteral("Session is active. Keep pulling toward this outcome: ") + goal;
}

FocusView::FocusView(AppLockFacade *app_lock_system, std::shared_ptr<FocusStore> store, Clock &clock, Dialogs &dialogs)
    : app_lock_system_(app_lock_system)
    , store_(std::move(store))
    , clock_(clock)
    , dialogs_(dialogs)
{
    _build_ui();
    _setup_timer();
    refresh();
}

// ---- Page ----

void FocusView::_build_ui()
{
    auto *root = new QVBoxLayout(this);

    // Filled before it is connected, so building the page never switches the mode.
    mode_box = new QComboBox();
    for (const FocusMode &entry : MODES)
        mode_box->addItem(entry.label.toString());
    connect(mode_box, &QComboBox::currentIndexChanged, this, &FocusView::change_mode);
    root->addWidget(mode_box);

    goal_input = new QLineEdit();
    goal_input->setPlaceholderText(QStringLiteral("What is the one outcome that would make this session count?"));
    root->addWidget(goal_input);

    session_hint = new QLabel(kResetHint);
    // It carries the typed goal.
    session_hint->setTextFormat(Qt::PlainText);
    session_hint->setWordWrap(true);
    root->addWidget(session_hint);

    timer_display = new ZephelTimerDisplay();
    root->addWidget(timer_display, 1);

    chip_mode = new MetricChip(QStringLiteral("CURRENT MODE"), QStringLiteral("Focus"), color("primary"));
    root->addWidget(chip_mode);
    hero_chip_3 = _make_chip(QStringLiteral("Next up: Quick Sprint"));
    root->addWidget(hero_chip_3);

    auto *buttons = new QHBoxLayout();
    start_btn = new QPushButton(QStringLiteral("Start Session"));
    pause_btn = new QPushButton(QStringLiteral("Pause"));
    reset_btn = new QPushButton(QStringLiteral("Reset"));
    for (QPushButton *button : { start_btn, pause_btn, reset_btn })
        buttons->addWidget(button);
    connect(start_btn, &QPushButton::clicked, this, [this] { start(); });
    connect(pause_btn, &QPushButton::clicked, this, [this] { pause(); });
    connect(reset_btn, &QPushButton::clicked, this, [this] { reset(); });
    root->addLayout(buttons);

    _sync_timer_display();
}

QLabel *FocusView::_make_chip(const QString &text)
{
    auto *chip = new QLabel(text);
    chip->setStyleSheet(QStringLiteral("color: ") + color("text_primary") + QStringLiteral(";\n")
        + QStringLiteral("background: ") + color("soft_surface") + QStringLiteral(";\n")
        + QStringLiteral("border: 1px solid ") + color("border") + QStringLiteral(";\n")
        + QStringLiteral("border-radius: 10px;\n") + QStringLiteral("padding: 8px 12px;\n")
        + QStringLiteral("font-size: 12px;\n") + QStringLiteral("font-weight: 700;\n"));
    return chip;
}

void FocusView::_setup_timer()
{
    timer_ = new QTimer(this);
    timer_->setInterval(1000);
    connect(timer_, &QTimer::timeout, this, &FocusView::tick);
}

// ---- Read side ----

void FocusView::refresh()
{
    _sync_timer_display();
}

void FocusView::set_app_lock_system(AppLockFacade *app_lock_system)
{
    app_lock_system_ = app_lock_system;
}

void FocusView::add_history(const FocusHistoryEntry &)
{
}

QStringList FocusView::_selected_blocked_apps() const
{
    QStringList labels;
    for (const auto &[label, box] : block_checkboxes) {
        if (box && box->isChecked())
            labels.append(label);
    }
    return labels;
}

// ---- Engine ----

void FocusView::start()
{
    guarded([this] { _start(); });
}

void FocusView::pause()
{
    guarded([this] { _pause(); });
}

void FocusView::reset()
{
    guarded([this] { _reset(); });
}

void FocusView::change_mode(int index)
{
    guarded([this, index] { _change_mode(index); });
}

void FocusView::tick()
{
    guarded([this] { _tick(); });
}

void FocusView::_start()
{
    if (running_)
        return;
    running_ = true;
    if (!session_started_at_) {
        session_started_at_ = clock_.now();
        if (app_lock_system_ && _is_focus_mode()) {
            // Remembered whatever the answer: the record names what the session asked for.
            session_blocked_apps_ = _selected_blocked_apps();
            app_lock_system_->start_focus_blocks(session_blocked_apps_);
        }
    }
    // A fresh interval on every start, so quick pause and resume never move the countdown.
    timer_->start();
    session_hint->setText(active_hint(goal_input->text().trimmed()));
    Q_EMIT focus_started();
}

void FocusView::_pause()
{
    running_ = false;
    timer_->stop();
    session_hint->setText(kPauseHint);
}

void FocusView::_reset()
{
    _pause();
    if (app_lock_system_)
        app_lock_system_->clear_focus_blocks();
    _drop_session(false);
    _change_mode(mode_box->currentIndex());
    goal_input->clear();
    session_hint->setText(kResetHint);
}

void FocusView::_change_mode(int index)
{
    if (index < 0 || index >= static_cast<int>(MODES.size()))
        return;
    const FocusMode &entry = MODES[static_cast<std::size_t>(index)];
    mode_ = entry.key.toString();
    mode_seconds_ = entry.seconds;
    remaining_ = mode_seconds_;
    running_ = false;
    timer_->stop();
    // A session dropped by a change of type releases what it held back.
    _drop_session(true);
    _sync_timer_display();
    const QString name = _mode_name();
    chip_mode->set_value(name);
    hero_chip_3->setText(QStringLiteral("Next up: ") + name);
}

void FocusView::_drop_session(bool release_blocks)
{
    if (release_blocks && session_started_at_ && app_lock_system_)
        app_lock_system_->clear_focus_blocks();
    session_started_at_.reset();
    session_blocked_apps_.clear();
}

void FocusView::_tick()
{
    if (remaining_ > 0) {
        --remaining_;
        _sync_timer_display();
        return;
    }
    timer_->stop();
    complete_session();
}

void FocusView::complete_session()
{
    running_ = false;
    session_hint->setText(kCompletionHint);
    if (app_lock_system_)
        app_lock_system_->clear_focus_blocks();

    if (_is_focus_mode()) {
        // Everything is computed before the announcement: its handler refreshes this view,
        // which rebuilds the check boxes.
        const QString blocked = session_blocked_apps_.join(QStringLiteral(", "));
        const QString goal = goal_input->text().trimmed();
        const QString name = _mode_name();
        const QString end_time = clock_.datetime_text();
        FocusSessionRecord record;
        record.start_time = session_started_at_ ? format_local(*session_started_at_, kDateTimeFormat) : end_time;
        record.end_time = end_time;
        record.duration = mode_seconds_;
        record.apps_blocked = blocked;
        record.session_goal = goal;
        record.session_mode = name;
        store_->save_focus_session(record);

        const FocusHistoryEntry entry { entry_date_text(clock_.local_now()),
            QString::number(mode_seconds_ / 60) + QStringLiteral(":00"), goal, name, blocked };
        add_history(entry);
        Q_EMIT focus_completed(entry);
        goal_input->clear();
        refresh();
    } else {
        dialogs_.information(this, QStringLiteral("Break Complete"),
            QStringLiteral("Your ") + _mode_name().toLower() + QStringLiteral(" is complete."));
    }

    _drop_session(false);
    _change_mode(mode_box->currentIndex());
}

void FocusView::_sync_timer_display()
{
    timer_display->set_timer(remaining_, mode_, mode_seconds_);
}

QString FocusView::mode_name(QStringView mode)
{
    if (mode == u"focus")
        return QStringLiteral("Quick Sprint");
    if (mode == u"deep")
        return QStringLiteral("Deep Work");
    if (mode == u"flow")
        return QStringLiteral("Flow Block");
    if (mode == u"reset")
        return QStringLiteral("Reset Break");
    return QStringLiteral("Focus Session");
}

bool FocusView::_is_focus_mode() const
{
    return mode_ != u"reset";
}

} // namespace norvellix
