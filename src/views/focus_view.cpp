#include "views/focus_view.h"

#include "base/diag.h"
#include "base/numbers.h"
#include "config.h"
#include "core/app_lock.h"
#include "core/app_lock_facade.h"
#include "core/identity/app_identity.h"
#include "views/dialogs.h"
#include "views/focus_store.h"
#include "views/format_duration.h"
#include "views/view_styles.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QSet>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdint>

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

constexpr int kMaxChoices = 6;
constexpr int kHistoryLimit = 8;

// The rests of the labels' one-line sheets, after their colour.
constexpr QStringView kCardTitle16 = u"; font-size: 16px; font-weight: 800; background: transparent;";
constexpr QStringView kCardTitle15 = u"; font-size: 15px; font-weight: 800; background: transparent;";
constexpr QStringView kBody13 = u"; font-size: 13px; background: transparent;";
constexpr QStringView kBody12 = u"; font-size: 12px; background: transparent;";

QString color(const char *role)
{
    return config().COLORS.value(QString::fromLatin1(role));
}

// A label with a one-line sheet: "color: " and the role's colour, then `rest`.
QLabel *styled_label(const QString &text, const char *role, QStringView rest)
{
    auto *label = new QLabel(text);
    label->setStyleSheet(QStringLiteral("color: ") + color(role) + rest.toString());
    return label;
}

std::int64_t floor_div(std::int64_t a, std::int64_t b)
{
    std::int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0)))
        --q;
    return q;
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
    if (app_lock_system_)
        connect(app_lock_system_, &AppLockFacade::restrictions_changed, this, &FocusView::_on_restrictions_changed);
    refresh();
}

// ---- Page ----

void FocusView::_build_ui()
{
    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);

    auto *scroll = new QScrollArea();
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; border: none; }"));
    root->addWidget(scroll);

    auto *content = new QWidget();
    scroll->setWidget(content);
    auto *main = new QVBoxLayout(content);
    main->setContentsMargins(8, 8, 8, 8);
    main->setSpacing(18);
    main->addWidget(_build_hero(), 0);

    auto *chips_row = new QHBoxLayout();
    chips_row->setSpacing(14);
    chip_sessions = new MetricChip(QStringLiteral("TODAY'S SESSIONS"), QStringLiteral("0"), color("primary"));
    chip_minutes = new MetricChip(QStringLiteral("FOCUS TIME"), QStringLiteral("0m"), color("accent"));
    chip_completion = new MetricChip(QStringLiteral("COMPLETION"), QStringLiteral("0%"), color("warning"));
    chip_mode = new MetricChip(QStringLiteral("CURRENT MODE"), QStringLiteral("Focus"), color("primary"));
    for (MetricChip *chip : { chip_sessions, chip_minutes, chip_completion, chip_mode })
        chips_row->addWidget(chip, 1);
    main->addLayout(chips_row, 0);

    auto *body = new QHBoxLayout();
    body->setSpacing(18);
    auto *left = new QVBoxLayout();
    left->setSpacing(18);
    auto *right = new QVBoxLayout();
    right->setSpacing(18);

    auto *timer_card = new FocusCard(color("primary"));
    auto *timer_layout = new QVBoxLayout(timer_card);
    timer_layout->setContentsMargins(18, 18, 18, 18);
    timer_layout->setSpacing(14);
    timer_layout->addWidget(styled_label(QStringLiteral("Current Session"), "text_primary", kCardTitle16), 0);
    timer_display = new ZephelTimerDisplay();
    timer_layout->addWidget(timer_display, 1);
    session_hint = styled_label(kResetHint, "text_secondary", kBody13);
    // It carries the typed goal.
    session_hint->setTextFormat(Qt::PlainText);
    session_hint->setWordWrap(true);
    timer_layout->addWidget(session_hint, 0);
    left->addWidget(timer_card, 3);

    auto *controls = new FocusCard();
    auto *controls_layout = new QVBoxLayout(controls);
    controls_layout->setContentsMargins(18, 18, 18, 18);
    controls_layout->setSpacing(12);
    controls_layout->addWidget(styled_label(QStringLiteral("Plan This Session"), "text_primary", kCardTitle15));
    // Filled before it is connected, so building the page never switches the mode (the
    // countdown timer does not exist yet).
    mode_box = new QComboBox();
    QStringList labels;
    for (const FocusMode &entry : MODES)
        labels.append(entry.label.toString());
    mode_box->addItems(labels);
    mode_box->setMinimumHeight(42);
    connect(mode_box, &QComboBox::currentIndexChanged, this, &FocusView::change_mode);
    goal_input = new QLineEdit();
    goal_input->setPlaceholderText(QStringLiteral("What is the one outcome that would make this session count?"));
    goal_input->setMinimumHeight(42);
    auto *buttons = new QHBoxLayout();
    buttons->setSpacing(10);
    start_btn = new QPushButton(QStringLiteral("Start Session"));
    pause_btn = new QPushButton(QStringLiteral("Pause"));
    reset_btn = new QPushButton(QStringLiteral("Reset"));
    for (QPushButton *button : { start_btn, pause_btn, reset_btn }) {
        button->setMinimumHeight(42);
        buttons->addWidget(button, 0);
    }
    connect(start_btn, &QPushButton::clicked, this, [this] { start(); });
    connect(pause_btn, &QPushButton::clicked, this, [this] { pause(); });
    connect(reset_btn, &QPushButton::clicked, this, [this] { reset(); });
    controls_layout->addWidget(mode_box);
    controls_layout->addWidget(goal_input);
    controls_layout->addLayout(buttons);
    left->addWidget(controls, 1);

    apps_card = new FocusCard();
    auto *apps_layout = new QVBoxLayout(apps_card);
    apps_layout->setContentsMargins(18, 18, 18, 18);
    apps_layout->setSpacing(8);
    apps_layout->addWidget(styled_label(QStringLiteral("Distractions To Hold Back"), "text_primary", kCardTitle15));
    apps_status = styled_label(
        QStringLiteral("Choose the apps most likely to pull you away while you work."), "text_secondary", kBody12);
    apps_status->setWordWrap(true);
    apps_layout->addWidget(apps_status);
    block_checkboxes.clear();
    apps_checkbox_layout = new QVBoxLayout();
    apps_checkbox_layout->setSpacing(6);
    apps_layout->addLayout(apps_checkbox_layout);
    right->addWidget(apps_card, 0);

    auto *history_card = new FocusCard();
    auto *history_layout = new QVBoxLayout(history_card);
    history_layout->setContentsMargins(18, 18, 18, 18);
    history_layout->setSpacing(10);
    history_layout->addWidget(styled_label(QStringLiteral("Recent Sessions"), "text_primary", kCardTitle15));
    history_list = new QListWidget();
    history_list->setStyleSheet(QStringLiteral("QListWidget {\nbackground: transparent;\nborder: none;\n}\n"
                                               "QListWidget::item {\nbackground: transparent;\nborder: none;\n"
                                               "padding: 4px 0px;\n}\n"));
    history_layout->addWidget(history_list);
    right->addWidget(history_card, 1);

    body->addLayout(left, 3);
    body->addLayout(right, 2);
    main->addLayout(body, 0);

    _apply_button_styles();
    _rebuild_app_choices();
    _sync_timer_display();
}

FocusCard *FocusView::_build_hero()
{
    auto *panel = new FocusCard();
    panel->setObjectName(QStringLiteral("focus-hero-card"));
    panel->setStyleSheet(QStringLiteral("QFrame#focus-hero-card {\nbackground: ") + color("hero_bg")
        + QStringLiteral(";\nborder-radius: 22px;\nborder: 1px solid ") + color("border") + QStringLiteral(";\n}\n"));

    auto *layout = new QHBoxLayout(panel);
    layout->setContentsMargins(20, 18, 20, 18);
    layout->setSpacing(16);

    auto *left = new QVBoxLayout();
    left->setSpacing(8);
    left->addWidget(styled_label(QStringLiteral("FOCUS"), "hero_eyebrow",
                        u"; font-size: 12px; font-weight: 800; letter-spacing: 1px; background: transparent;"),
        0);
    left->addWidget(styled_label(QStringLiteral("Plan one meaningful block, then let the timer protect it"),
                        "text_primary", u"; font-size: 26px; font-weight: 900; background: transparent;"),
        0);
    hero_summary = styled_label(QStringLiteral("Pick a session length, name your intention, choose distractions "
                                               "to keep away, and finish with a clean record of the work you "
                                               "protected."),
        "text_secondary", kBody13);
    hero_summary->setWordWrap(true);
    left->addWidget(hero_summary, 0);

    auto *right = new QVBoxLayout();
    right->setSpacing(10);
    hero_chip_1 = _make_chip(QStringLiteral("Today: 0 sessions"));
    hero_chip_2 = _make_chip(QStringLiteral("Focused time: 0m"));
    hero_chip_3 = _make_chip(QStringLiteral("Next up: Quick Sprint"));
    for (QLabel *chip : { hero_chip_1, hero_chip_2, hero_chip_3 })
        right->addWidget(chip);
    right->addStretch();

    layout->addLayout(left, 3);
    layout->addLayout(right, 2);
    return panel;
}

void FocusView::_apply_button_styles()
{
    start_btn->setStyleSheet(QStringLiteral("QPushButton {\nbackground: ") + color("primary")
        + QStringLiteral(";\ncolor: ") + color("button_text")
        + QStringLiteral(";\nborder: none;\nborder-radius: 12px;\nfont-weight: 800;\n}\n"
                         "QPushButton:hover {\nbackground: ")
        + color("primary_hover") + QStringLiteral(";\n}\n") + control_rules());

    const QString secondary_bg = color("soft_surface");
    const QString secondary = QStringLiteral("QPushButton {\nbackground: ") + secondary_bg
        + QStringLiteral(";\ncolor: ") + color("text_primary") + QStringLiteral(";\nborder: 1px solid ")
        + color("border")
        + QStringLiteral(";\nborder-radius: 12px;\nfont-weight: 700;\n}\nQPushButton:hover {\nbackground: ")
        + color("panel_bg") + QStringLiteral(";\n}\n") + control_rules();
    pause_btn->setStyleSheet(secondary);
    reset_btn->setStyleSheet(secondary);

    // "*" as a sheet without a selector reads: the rule also reaches the combo popup.
    const QString input = QStringLiteral("* {\nbackground: ") + color("input_bg") + QStringLiteral(";\ncolor: ")
        + color("text_primary") + QStringLiteral(";\nborder: 1px solid ") + color("border")
        + QStringLiteral(";\nborder-radius: 12px;\npadding: 10px 12px;\n}\n") + control_rules();
    mode_box->setStyleSheet(input);
    goal_input->setStyleSheet(input);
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
    // The dial turns on the whole seconds of the time left, which a coarse timer would miss by
    // up to 5%.
    timer_->setTimerType(Qt::PreciseTimer);
    connect(timer_, &QTimer::timeout, this, &FocusView::tick);
}

// ---- Applications held back ----

void FocusView::set_app_lock_system(AppLockFacade *app_lock_system)
{
    if (app_lock_system_)
        disconnect(app_lock_system_, &AppLockFacade::restrictions_changed, this, &FocusView::_on_restrictions_changed);
    app_lock_system_ = app_lock_system;
    if (app_lock_system_)
        connect(app_lock_system_, &AppLockFacade::restrictions_changed, this, &FocusView::_on_restrictions_changed);
    _rebuild_app_choices();
}

void FocusView::_on_restrictions_changed()
{
    try {
        _rebuild_app_choices();
    } catch (...) {
        diag_line(QStringLiteral("Could not list the distractions to hold back: ") + current_error_text());
    }
}

void FocusView::_rebuild_app_choices()
{
    // While a session is open the page goes on showing what it holds back: the ticks stay, and
    // what the app lock holds back for this session alone is not offered a second time (a capped
    // application would show under its plain name beside its cap label).
    const QStringList ticked = session_started_at_ ? _selected_blocked_apps() : QStringList();
    QSet<QString> held_for_session;
    if (session_started_at_) {
        for (const QString &label : session_blocked_apps_)
            held_for_session.insert(AppIdentity::friendly_name(AppLockSystem::focus_label_name(label)));
        for (const QString &name : session_rule_blocks_)
            held_for_session.remove(name);
    }

    // The old boxes leave the layout and the list at once; the event loop deletes them.
    while (QLayoutItem *item = apps_checkbox_layout->takeAt(0)) {
        if (QWidget *widget = item->widget())
            widget->deleteLater();
        delete item;
    }
    block_checkboxes.clear();

    // Each choice's label (the name the app lock is handed) and its text on screen, where a name
    // stored before names were limited is shown cut.
    QStringList labels;
    QStringList shown;
    if (app_lock_system_) {
        for (const QString &name : app_lock_system_->get_blocked_apps()) {
            if (held_for_session.contains(name))
                continue;
            labels.append(name);
            shown.append(AppIdentity::shown_name(name));
        }
        for (const auto &[name, minutes] : app_lock_system_->get_limited_apps()) {
            const QString cap = QStringLiteral(" (") + QString::number(minutes) + QStringLiteral(" min cap)");
            labels.append(name + cap);
            shown.append(AppIdentity::shown_name(name) + cap);
        }
    }
    if (labels.isEmpty()) {
        labels = { QStringLiteral("Chrome"), QStringLiteral("Discord"), QStringLiteral("YouTube"),
            QStringLiteral("WhatsApp") };
        shown = labels;
        apps_status->setText(QStringLiteral("Using suggested distractions for now. When App Lock is configured, "
                                            "this list will reflect your real restrictions automatically."));
    } else {
        apps_status->setText(QStringLiteral("These choices come from your configured app restrictions, so one "
                                            "tap can turn them into a protected session."));
    }

    const QString sheet = QStringLiteral("QCheckBox {\ncolor: ") + color("text_primary")
        + QStringLiteral(";\nspacing: 8px;\nbackground: transparent;\n}\n"
                         "QCheckBox::indicator {\nwidth: 16px;\nheight: 16px;\nborder-radius: 4px;\n"
                         "border: 1px solid ")
        + color("border") + QStringLiteral(";\nbackground: ") + color("input_bg")
        + QStringLiteral(";\n}\nQCheckBox::indicator:checked {\nbackground: ") + color("accent")
        + QStringLiteral(";\nborder: 1px solid ") + color("accent")
        + QStringLiteral(";\nimage: url(:/norvellix/checks/check-white.png);\n}\n") + control_rules();
    for (qsizetype i = 0; i < std::min<qsizetype>(labels.size(), kMaxChoices); ++i) {
        const QString &label = labels.at(i);
        // A button text reads "&" as a shortcut mark; doubled, an application's name shows as it is.
        auto *box = new QCheckBox(QString(shown.at(i)).replace(QLatin1Char('&'), QStringLiteral("&&")));
        box->setStyleSheet(sheet);
        box->setChecked(ticked.contains(label));
        block_checkboxes.append({ label, box });
        apps_checkbox_layout->addWidget(box);
    }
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

// ---- Figures and history ----

void FocusView::refresh()
{
    _load_today_stats();
    _load_recent_history();
    _rebuild_app_choices();
    _sync_timer_display();
}

void FocusView::_load_today_stats()
{
    const TodayFocusSessions today = store_->get_today_focus_sessions();
    const std::int64_t total = today.total_sessions;
    const std::int64_t completed = today.completed_sessions;
    const int completion = total == 0
        ? 0
        : static_cast<int>(round_half_even(static_cast<double>(completed) / static_cast<double>(total) * 100.0, 0));
    const QString duration = format_duration(static_cast<double>(today.total_duration));
    const QString name = _mode_name();

    chip_sessions->set_value(QString::number(total));
    chip_minutes->set_value(duration);
    chip_completion->set_value(QString::number(completion) + QLatin1Char('%'));
    chip_mode->set_value(name);
    if (total != 0)
        hero_summary->setText(QStringLiteral("You've completed ") + QString::number(completed)
            + QStringLiteral(" protected work sessions today, totaling ") + duration
            + QStringLiteral(" of intentional work."));
    else
        hero_summary->setText(QStringLiteral("No focus sessions have been completed yet today. Start one when "
                                             "you're ready to create a protected work block."));
    hero_chip_1->setText(QStringLiteral("Today: ") + QString::number(total) + QStringLiteral(" sessions"));
    hero_chip_2->setText(QStringLiteral("Focused time: ") + duration);
    hero_chip_3->setText(QStringLiteral("Next up: ") + name);
}

void FocusView::_load_recent_history()
{
    history_list->clear();
    const std::vector<FocusHistoryRow> rows = store_->get_recent_focus_history(kHistoryLimit);
    if (rows.empty()) {
        auto *placeholder = new QListWidgetItem(QStringLiteral("No completed focus sessions yet."));
        placeholder->setFlags(Qt::NoItemFlags);
        history_list->addItem(placeholder);
        return;
    }
    // The rows come newest first and each card goes on top: oldest first puts the newest on top.
    for (auto row = rows.rbegin(); row != rows.rend(); ++row)
        add_history(history_entry(*row));
}

void FocusView::add_history(const FocusHistoryEntry &data)
{
    auto *card = new SessionHistoryCard(data);
    auto *item = new QListWidgetItem();
    item->setSizeHint(QSize(0, 150));
    history_list->insertItem(0, item);
    history_list->setItemWidget(item, card);
}

std::optional<QDateTime> FocusView::_parse_datetime(const QString &value)
{
    static const QRegularExpression pattern(
        QStringLiteral(R"(^(\d{4})-(\d{2})-(\d{2}) (\d{2}):(\d{2}):(\d{2})(?:\.(\d{1,6}))?$)"));
    const QRegularExpressionMatch match = pattern.match(value);
    if (!match.hasMatch())
        return std::nullopt;
    const QDate date(match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).toInt());
    const int micro = match.captured(7).leftJustified(6, QLatin1Char('0')).toInt();
    const QTime time(match.captured(4).toInt(), match.captured(5).toInt(), match.captured(6).toInt(), micro / 1000);
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    // The stored local fields as they are, so no zone rule (a gap at a clock change) moves them.
    return QDateTime(date, time, Qt::UTC);
}

FocusHistoryEntry FocusView::history_entry(const FocusHistoryRow &row)
{
    FocusHistoryEntry entry;
    const std::optional<QDateTime> started = _parse_datetime(row.start_time);
    entry.date = started ? started->toString(u"MMM dd HH:mm") : row.start_time;
    entry.duration = QString::number(floor_div(row.duration, 60)) + QStringLiteral(":00");
    entry.goal = row.session_goal;
    entry.mode = row.session_mode.isEmpty() ? QStringLiteral("Focus Session") : row.session_mode;
    entry.blocked_apps = row.apps_blocked;
    return entry;
}

SessionHistoryCard::SessionHistoryCard(const FocusHistoryEntry &data)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(14, 12, 14, 12);
    layout->setSpacing(8);

    // Every text may come from outside (a stored date, a typed goal, application names).
    const auto plain = [](const QString &text, const char *role, QStringView rest, bool wrap) {
        QLabel *label = styled_label(text, role, rest);
        label->setTextFormat(Qt::PlainText);
        label->setWordWrap(wrap);
        return label;
    };

    auto *top = new QHBoxLayout();
    top->addWidget(plain(data.date, "text_secondary", kBody12, false));
    top->addStretch();
    auto *badge = new QLabel(data.duration);
    badge->setTextFormat(Qt::PlainText);
    badge->setStyleSheet(QStringLiteral("color: ") + color("primary")
        + QStringLiteral(";\nfont-weight: 700;\nbackground: rgba(79,139,255,0.15);\npadding: 4px 10px;\n"
                         "border-radius: 8px;\n"));
    top->addWidget(badge);
    layout->addLayout(top);

    layout->addWidget(plain(data.mode.isEmpty() ? QStringLiteral("Focus") : data.mode, "text_primary",
        u"; font-size: 13px; font-weight: 700; background: transparent;", false));
    layout->addWidget(plain(
        QStringLiteral("Goal: ") + (data.goal.isEmpty() ? QStringLiteral("No explicit goal captured.") : data.goal),
        "text_primary", u"; font-size: 12px; font-weight: 700; background: transparent;", true));
    layout->addWidget(plain(data.blocked_apps.isEmpty() ? QStringLiteral("Apps held back: none selected")
                                                        : QStringLiteral("Apps held back: ") + data.blocked_apps,
        "text_secondary", kBody12, true));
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
            session_rule_blocks_ = app_lock_system_->get_blocked_apps();
            app_lock_system_->start_focus_blocks(session_blocked_apps_);
        }
    }
    // The countdown runs to a deadline on the monotonic clock, so late ticks (a busy thread, a
    // suspended machine) never make the session longer than its type.
    deadline_ = clock_.monotonic() + time_left_;
    schedule_next_tick();
    session_hint->setText(active_hint(goal_input->text().trimmed()));
    Q_EMIT focus_started();
}

void FocusView::_pause()
{
    // A pause keeps the time left to the deadline.
    if (deadline_) {
        time_left_ = time_left();
        deadline_.reset();
        remaining_ = whole_seconds(time_left_);
        _sync_timer_display();
    }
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
    time_left_ = std::chrono::seconds(mode_seconds_);
    deadline_.reset();
    running_ = false;
    timer_->stop();
    // A session dropped by a change of type releases what it held back.
    _drop_session(true);
    _sync_timer_display();
    const QString name = _mode_name();
    chip_mode->set_value(name);
    hero_chip_3->setText(QStringLiteral("Next up: ") + name);
}

std::optional<OpenFocusSession> FocusView::hand_over_session()
{
    if (!session_started_at_)
        return std::nullopt;
    OpenFocusSession session;
    for (std::size_t i = 0; i < MODES.size(); ++i) {
        if (MODES[i].key == mode_)
            session.mode_index = static_cast<int>(i);
    }
    session.time_left = time_left();
    session.running = running_;
    session.started_at = *session_started_at_;
    session.blocked_apps = session_blocked_apps_;
    session.rule_blocks = session_rule_blocks_;
    session.ticked_apps = _selected_blocked_apps();
    session.goal = goal_input->text();
    // The blocks now belong to the page that takes the session over.
    timer_->stop();
    deadline_.reset();
    running_ = false;
    _drop_session(false);
    return session;
}

bool FocusView::take_over_session(const OpenFocusSession &session)
{
    if (session.mode_index < 0 || session.mode_index >= static_cast<int>(MODES.size()))
        return false;
    if (session_started_at_)
        return false;
    bool taken = false;
    guarded([&] {
        // Switching the type first: this page holds no session yet, so nothing is dropped.
        if (mode_box->currentIndex() != session.mode_index)
            mode_box->setCurrentIndex(session.mode_index);
        else
            _change_mode(session.mode_index);
        goal_input->setText(session.goal);
        session_started_at_ = session.started_at;
        session_blocked_apps_ = session.blocked_apps;
        session_rule_blocks_ = session.rule_blocks;
        // The choices as the other page showed them, without what the session holds back itself.
        _rebuild_app_choices();
        for (const auto &[label, box] : block_checkboxes)
            box->setChecked(session.ticked_apps.contains(label));
        time_left_ = std::max(session.time_left, std::chrono::milliseconds(0));
        remaining_ = whole_seconds(time_left_);
        running_ = session.running;
        if (running_) {
            deadline_ = clock_.monotonic() + time_left_;
            schedule_next_tick();
            session_hint->setText(active_hint(session.goal.trimmed()));
        } else {
            session_hint->setText(kPauseHint);
        }
        _sync_timer_display();
        taken = true;
    });
    return taken;
}

void FocusView::_drop_session(bool release_blocks)
{
    if (release_blocks && session_started_at_ && app_lock_system_)
        app_lock_system_->clear_focus_blocks();
    session_started_at_.reset();
    session_blocked_apps_.clear();
    session_rule_blocks_.clear();
}

std::chrono::milliseconds FocusView::time_left() const
{
    if (!deadline_)
        return time_left_;
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline_ - clock_.monotonic());
    return std::max(left, std::chrono::milliseconds(0));
}

int FocusView::whole_seconds(std::chrono::milliseconds left)
{
    return static_cast<int>(std::chrono::ceil<std::chrono::seconds>(left).count());
}

void FocusView::schedule_next_tick()
{
    // The next tick comes when the time left reaches its next whole second.
    const qint64 part = time_left().count() % 1000;
    timer_->start(part > 0 ? static_cast<int>(part) : 1000);
}

void FocusView::_tick()
{
    if (!running_ || !deadline_)
        return;
    const std::chrono::milliseconds left = time_left();
    remaining_ = whole_seconds(left);
    _sync_timer_display();
    if (left.count() > 0) {
        schedule_next_tick();
        return;
    }
    timer_->stop();
    deadline_.reset();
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
        // which rebuilds the check boxes, no longer for an open session.
        const QString blocked = session_blocked_apps_.join(QStringLiteral(", "));
        const QString goal = goal_input->text().trimmed();
        const QString name = _mode_name();
        const QString end_time = clock_.datetime_text();
        const QString start_time = session_started_at_ ? format_local(*session_started_at_, kDateTimeFormat) : end_time;
        _drop_session(false);
        FocusSessionRecord record;
        record.start_time = start_time;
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
