#include "views/app_lock_view.h"

#include "base/diag.h"
#include "config.h"
#include "core/app_lock_facade.h"
#include "core/app_lock_pin.h"
#include "core/database/database.h"
#include "core/database/settings_keys.h"
#include "core/identity/app_identity.h"
#include "views/dialogs.h"
#include "views/format_duration.h"
#include "views/view_styles.h"

#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QScrollArea>
#include <QStyle>
#include <QVBoxLayout>

namespace norvellix {

namespace {

const Palette &colors()
{
    return config().COLORS;
}

QString label_sheet(const QString &color, int size, int weight = 0, const QString &letter_spacing = QString())
{
    QString sheet = QStringLiteral("color: %1; font-size: %2px; ").arg(color).arg(size);
    if (weight > 0)
        sheet += QStringLiteral("font-weight: %1; ").arg(weight);
    if (!letter_spacing.isEmpty())
        sheet += QStringLiteral("letter-spacing: %1; ").arg(letter_spacing);
    return sheet + QStringLiteral("background: transparent;");
}

QLabel *make_label(const QString &text, const QString &sheet, bool wrap = false)
{
    auto *label = new QLabel(text);
    label->setStyleSheet(sheet);
    label->setWordWrap(wrap);
    return label;
}

// Names come from process names and window titles: never read them as rich text.
QLabel *plain_label(const QString &text, const QString &sheet, bool wrap = false)
{
    QLabel *label = make_label(text, sheet, wrap);
    label->setTextFormat(Qt::PlainText);
    return label;
}

QString pin_key()
{
    return settings::app_lock_pin_hash.key();
}

} // namespace

QString app_lock_event_sentence(const QString &app_name, const QString &action_type)
{
    if (action_type == QLatin1String("blocked"))
        return app_name + QStringLiteral(" was closed because it is fully blocked.");
    if (action_type == QLatin1String("limit_exceeded"))
        return app_name + QStringLiteral(" hit its daily time limit and was closed.");
    if (action_type == QLatin1String("focus_blocked"))
        return app_name + QStringLiteral(" was closed because your focus session is holding it back.");
    if (action_type == QLatin1String("soft_blocked"))
        return app_name + QStringLiteral(" was minimized because it is fully blocked.");
    if (action_type == QLatin1String("soft_limit_exceeded"))
        return app_name + QStringLiteral(" hit its daily time limit and was minimized.");
    if (action_type == QLatin1String("soft_focus_blocked"))
        return app_name + QStringLiteral(" was minimized because your focus session is holding it back.");
    return app_name + QStringLiteral(" was restricted by the app lock.");
}

// ---- Cards ----

LockCard::LockCard(const QString &accent)
{
    setObjectName(QStringLiteral("lock-card"));
    const bool light = config().CURRENT_THEME == QLatin1String("light");
    // The accent at a third of its strength.
    const QString border = accent.isEmpty() ? colors()["border"] : with_alpha(accent, 0.33);
    const QString start = light ? QStringLiteral("0.90") : QStringLiteral("0.06");
    const QString end = light ? QStringLiteral("1.00") : QStringLiteral("0.10");
    setStyleSheet(QStringLiteral("QFrame#lock-card { background: qlineargradient(x1:0, y1:0, x2:1, y2:1, "
                                 "stop:0 rgba(255, 255, 255, %1), stop:1 rgba(255, 255, 255, %2)); "
                                 "border-radius: 18px; border: 1px solid %3; }\n"
                                 "QFrame#lock-card[selected=\"true\"] { background: %4; border: 2px solid %5; }")
                      .arg(start, end, border, colors()["selected_surface"], colors()["primary"]));
    auto *shadow = new QGraphicsDropShadowEffect(this);
    shadow->setBlurRadius(18);
    shadow->setColor(QColor(0, 0, 0, light ? 80 : 55));
    shadow->setOffset(0, light ? 6 : 4);
    setGraphicsEffect(shadow);
}

void RuleItemCard::set_selected(bool selected)
{
    if (property("selected").toBool() == selected)
        return;
    setProperty("selected", selected);
    // A property selector is read when the widget is polished.
    style()->unpolish(this);
    style()->polish(this);
    update();
}

RuleItemCard::RuleItemCard(const QString &title, const QString &subtitle, const QString &accent)
    : LockCard(accent)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(14, 12, 14, 12);
    row->setSpacing(10);
    auto *column = new QVBoxLayout;
    column->setSpacing(4);
    column->addWidget(plain_label(title, label_sheet(colors()["text_primary"], 14, 800)));
    column->addWidget(plain_label(subtitle, label_sheet(colors()["text_secondary"], 12), true));
    row->addLayout(column, 1);
}

// ---- The tab ----

AppLockView::AppLockView(AppLockFacade *app_lock_system, Database &db, Dialogs &dialogs)
    : app_lock_(app_lock_system)
    , db_(db)
    , dialogs_(dialogs)
{
    _build_ui();
    refresh();
    _follow_app_lock();
}

void AppLockView::_follow_app_lock()
{
    if (!app_lock_)
        return;
    connect(app_lock_.data(), &AppLockFacade::app_blocked, this, &AppLockView::on_app_blocked, Qt::UniqueConnection);
    // The sentence follows the desktop: an extension switched on or off while the program runs.
    connect(app_lock_.data(), &AppLockFacade::enforcement_limit_changed, this, &AppLockView::_enforcement_limit_changed,
        Qt::UniqueConnection);
}

void AppLockView::_build_ui()
{
    const Palette &c = colors();
    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; border: none; }"));
    root->addWidget(scroll);
    auto *content = new QWidget;
    auto *main = new QVBoxLayout(content);
    main->setContentsMargins(8, 8, 8, 8);
    main->setSpacing(18);

    main->addWidget(_build_hero());

    auto *stats_row = new QHBoxLayout;
    stats_row->setSpacing(14);
    metric_total_ = _metric_card(QStringLiteral("TOTAL RULES"), QStringLiteral("0"), c["primary"]);
    metric_blocked_ = _metric_card(QStringLiteral("BLOCKED APPS"), QStringLiteral("0"), c["danger"]);
    metric_limited_ = _metric_card(QStringLiteral("LIMITED APPS"), QStringLiteral("0"), c["warning"]);
    metric_status_ = _metric_card(QStringLiteral("SYSTEM"), QStringLiteral("Offline"), c["accent"]);
    for (LockCard *card : { metric_total_, metric_blocked_, metric_limited_, metric_status_ })
        stats_row->addWidget(card, 1);
    main->addLayout(stats_row);

    auto *action_card = new LockCard(c["primary"]);
    auto *action_row = new QHBoxLayout(action_card);
    action_row->setContentsMargins(18, 18, 18, 18);
    action_row->setSpacing(16);
    auto *action_text = new QVBoxLayout;
    action_text->setSpacing(6);
    action_text->addWidget(
        make_label(QStringLiteral("Create a new restriction"), label_sheet(c["text_primary"], 16, 800)));
    action_text->addWidget(make_label(
        QStringLiteral("Block an app completely or assign it a daily time limit. When a restricted app is launched, "
                       "Norvellix will close it instead of simply minimizing it."),
        label_sheet(c["text_secondary"], 13), true));
    action_row->addLayout(action_text, 1);
    add_btn_ = new QPushButton(QStringLiteral("Add Restriction"));
    add_btn_->setMinimumHeight(44);
    add_btn_->setStyleSheet(
        QStringLiteral("QPushButton { background: %1; color: %2; border: none; border-radius: 12px; "
                       "padding: 0 18px; font-weight: 800; } QPushButton:hover { background: %3; }\n")
            .arg(c["primary"], c["button_text"], c["primary_hover"])
        + control_rules());
    action_row->addWidget(add_btn_);
    main->addWidget(action_card);

    auto *security_card = new LockCard(c["warning"]);
    auto *security_row = new QHBoxLayout(security_card);
    security_row->setContentsMargins(18, 18, 18, 18);
    security_row->setSpacing(16);
    auto *security_text = new QVBoxLayout;
    security_text->addWidget(
        make_label(QStringLiteral("Restriction Unlock PIN"), label_sheet(c["text_primary"], 16, 800)));
    security_body_
        = make_label(QStringLiteral("Set an optional PIN to require confirmation before restrictions can be removed."),
            label_sheet(c["text_secondary"], 13), true);
    security_text->addWidget(security_body_);
    security_row->addLayout(security_text, 1);
    auto *pin_column = new QVBoxLayout;
    auto *pin_buttons = new QHBoxLayout;
    pin_buttons->setSpacing(10);
    const QString pin_sheet = QStringLiteral("QPushButton { background: %1; color: %2; border: 1px solid %3; "
                                             "border-radius: 12px; padding: 0 16px; font-weight: 700; } "
                                             "QPushButton:hover { background: %4; }\n")
                                  .arg(c["soft_surface"], c["text_primary"], c["border"], c["panel_bg"])
        + control_rules();
    set_pin_btn_ = new QPushButton(QStringLiteral("Set PIN"));
    clear_pin_btn_ = new QPushButton(QStringLiteral("Clear PIN"));
    for (QPushButton *button : { set_pin_btn_, clear_pin_btn_ }) {
        button->setMinimumHeight(40);
        button->setStyleSheet(pin_sheet);
        pin_buttons->addWidget(button);
    }
    pin_column->addLayout(pin_buttons);
    pin_column->addStretch();
    security_row->addLayout(pin_column);
    main->addWidget(security_card);

    auto *lists_row = new QHBoxLayout;
    lists_row->setSpacing(18);
    blocked_panel_ = _list_panel(QStringLiteral("Blocked Apps"),
        QStringLiteral("These apps are closed immediately whenever they become active."));
    limited_panel_ = _list_panel(
        QStringLiteral("Limited Apps"), QStringLiteral("These apps can be used until their daily cap is reached."));
    blocked_list_ = new QListWidget;
    _style_rule_list(blocked_list_);
    remove_blocked_btn_ = _make_remove_button(QStringLiteral("Remove Selected Block"));
    blocked_panel_->layout()->addWidget(blocked_list_);
    blocked_panel_->layout()->addWidget(remove_blocked_btn_);
    limited_list_ = new QListWidget;
    _style_rule_list(limited_list_);
    remove_limited_btn_ = _make_remove_button(QStringLiteral("Remove Selected Limit"));
    limited_panel_->layout()->addWidget(limited_list_);
    limited_panel_->layout()->addWidget(remove_limited_btn_);
    lists_row->addWidget(blocked_panel_, 1);
    lists_row->addWidget(limited_panel_, 1);
    main->addLayout(lists_row);

    activity_panel_ = new LockCard;
    auto *activity = new QVBoxLayout(activity_panel_);
    activity->setContentsMargins(18, 18, 18, 18);
    activity->setSpacing(10);
    activity->addWidget(make_label(QStringLiteral("Restriction Status"), label_sheet(c["text_primary"], 15, 800)));
    activity_label_ = plain_label(
        QStringLiteral("No enforcement events yet in this session."), label_sheet(c["text_secondary"], 13), true);
    activity->addWidget(activity_label_);
    main->addWidget(activity_panel_);

    scroll->setWidget(content);

    connect(add_btn_, &QPushButton::clicked, this, [this] { _guarded([this] { show_add_dialog(); }); });
    connect(set_pin_btn_, &QPushButton::clicked, this, [this] { _guarded([this] { set_pin(); }); });
    connect(clear_pin_btn_, &QPushButton::clicked, this, [this] { _guarded([this] { clear_pin(); }); });
    for (QListWidget *list : { blocked_list_, limited_list_ })
        connect(list, &QListWidget::itemSelectionChanged, this, [this, list] { _show_selection(list); });
    connect(remove_blocked_btn_, &QPushButton::clicked, this,
        [this] { _guarded([this] { remove_selected_restriction(blocked_list_); }); });
    connect(remove_limited_btn_, &QPushButton::clicked, this,
        [this] { _guarded([this] { remove_selected_restriction(limited_list_); }); });
}

LockCard *AppLockView::_build_hero()
{
    const Palette &c = colors();
    auto *hero = new LockCard(c["danger"]);
    hero->setObjectName(QStringLiteral("lock-hero-card"));
    hero->setStyleSheet(
        QStringLiteral("QFrame#lock-hero-card { background: %1; border-radius: 22px; border: 1px solid %2; }")
            .arg(c["hero_bg"], c["border"]));
    auto *row = new QHBoxLayout(hero);
    row->setContentsMargins(20, 18, 20, 18);
    row->setSpacing(16);
    auto *left = new QVBoxLayout;
    left->setSpacing(8);
    left->addWidget(
        make_label(QStringLiteral("APP LOCK"), label_sheet(c["hero_eyebrow"], 12, 800, QStringLiteral("1px"))));
    left->addWidget(make_label(
        QStringLiteral("Create firm boundaries around distracting apps"), label_sheet(c["text_primary"], 26, 900)));
    // It may carry a path or a program's name from the desktop: plain text.
    hero_body_ = plain_label(
        QStringLiteral("Use hard blocks or daily caps to reduce impulsive switching and protect your attention."),
        label_sheet(c["text_secondary"], 13), true);
    left->addWidget(hero_body_);
    auto *right = new QVBoxLayout;
    right->setSpacing(10);
    hero_chip_1_ = _make_chip(QStringLiteral("Worker: inactive"));
    hero_chip_2_ = _make_chip(QStringLiteral("Rules: 0 configured"));
    hero_chip_3_ = _make_chip(QStringLiteral("Last event: none"));
    hero_chip_3_->setTextFormat(Qt::PlainText);
    right->addWidget(hero_chip_1_);
    right->addWidget(hero_chip_2_);
    right->addWidget(hero_chip_3_);
    right->addStretch();
    row->addLayout(left, 3);
    row->addLayout(right, 2);
    return hero;
}

QLabel *AppLockView::_make_chip(const QString &text)
{
    const Palette &c = colors();
    return make_label(text,
        QStringLiteral("color: %1; background: %2; border: 1px solid %3; border-radius: 10px; "
                       "padding: 8px 12px; font-size: 12px; font-weight: 700;")
            .arg(c["text_primary"], c["soft_surface"], c["border"]));
}

LockCard *AppLockView::_metric_card(const QString &title, const QString &value, const QString &accent)
{
    auto *card = new LockCard;
    card->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(14, 12, 14, 12);
    column->setSpacing(4);
    column->addWidget(make_label(title, label_sheet(colors()["text_secondary"], 11, 700, QStringLiteral("0.8px"))));
    card->value_label = make_label(value, label_sheet(accent, 22, 900));
    column->addWidget(card->value_label);
    return card;
}

LockCard *AppLockView::_list_panel(const QString &title, const QString &subtitle)
{
    const Palette &c = colors();
    auto *panel = new LockCard;
    auto *column = new QVBoxLayout(panel);
    column->setContentsMargins(18, 18, 18, 18);
    column->setSpacing(10);
    column->addWidget(make_label(title, label_sheet(c["text_primary"], 15, 800)));
    column->addWidget(make_label(subtitle, label_sheet(c["text_secondary"], 12), true));
    return panel;
}

void AppLockView::_style_rule_list(QListWidget *widget)
{
    widget->setStyleSheet(
        QStringLiteral("QListWidget { background: transparent; border: none; }"
                       "QListWidget::item { padding: 4px 0px; border: none; background: transparent; }"));
}

QPushButton *AppLockView::_make_remove_button(const QString &text)
{
    const Palette &c = colors();
    auto *button = new QPushButton(text);
    button->setMinimumHeight(40);
    button->setStyleSheet(
        QStringLiteral("QPushButton { background: %1; color: %2; border: 1px solid %3; "
                       "border-radius: 12px; font-weight: 700; } QPushButton:hover { background: %4; }\n")
            .arg(c["soft_surface"], c["text_primary"], c["border"], c["panel_bg"])
        + control_rules());
    return button;
}

// ---- Rules ----

void AppLockView::refresh()
{
    _load_rules();
}

void AppLockView::_load_rules()
{
    blocked_list_->clear();
    limited_list_->clear();
    const std::vector<RestrictionRule> rules = db_.get_app_restrictions();
    const Palette &c = colors();
    int blocked = 0;
    int limited = 0;
    for (const RestrictionRule &rule : rules) {
        const QString stored = rule.value(QStringLiteral("app_name")).toString();
        if (rule.value(QStringLiteral("is_blocked")).toLongLong() != 0) {
            _add_rule_card(blocked_list_, AppIdentity::friendly_name(stored),
                QStringLiteral("Closed immediately whenever it becomes active."), c["danger"], stored);
            ++blocked;
        }
    }
    for (const RestrictionRule &rule : rules) {
        const QString stored = rule.value(QStringLiteral("app_name")).toString();
        const qlonglong minutes = rule.value(QStringLiteral("daily_limit")).toLongLong();
        if (minutes > 0) {
            _add_rule_card(limited_list_, AppIdentity::friendly_name(stored),
                QStringLiteral("Daily cap: ") + count_with_unit(minutes, QStringLiteral("minute")) + QLatin1Char('.'),
                c["warning"], stored);
            ++limited;
        }
    }
    if (blocked == 0)
        _add_empty_row(blocked_list_, QStringLiteral("No blocked apps configured."));
    if (limited == 0)
        _add_empty_row(limited_list_, QStringLiteral("No limited apps configured."));

    const int total = blocked + limited;
    metric_total_->value_label->setText(QString::number(total));
    metric_blocked_->value_label->setText(QString::number(blocked));
    metric_limited_->value_label->setText(QString::number(limited));

    const bool active = app_lock_ && app_lock_->worker_running();
    metric_status_->value_label->setText(active ? QStringLiteral("Active") : QStringLiteral("Offline"));
    hero_chip_1_->setText(
        QStringLiteral("Worker: ") + (active ? QStringLiteral("active") : QStringLiteral("inactive")));
    _show_enforcement(active);
    hero_chip_2_->setText(QStringLiteral("Rules: ") + QString::number(total) + QStringLiteral(" configured"));

    const bool pin = _has_pin();
    security_body_->setText(pin
            ? QStringLiteral("A local PIN is active. Restriction removal now requires that PIN.")
            : QStringLiteral("Set an optional PIN to require confirmation before restrictions can be removed."));
    clear_pin_btn_->setEnabled(pin);
}

void AppLockView::_enforcement_limit_changed()
{
    _show_enforcement(app_lock_ && app_lock_->worker_running());
}

void AppLockView::_show_enforcement(bool active)
{
    const QString limit = app_lock_ ? app_lock_->enforcement_limit() : QString();
    if (!limit.isEmpty())
        hero_body_->setText(limit + QLatin1Char('.'));
    else
        hero_body_->setText(active
                ? QStringLiteral("Your restrictions are live and will be enforced as you switch apps.")
                : QStringLiteral("Your rules are saved, but the enforcement worker is not currently active."));
}

void AppLockView::_add_rule_card(QListWidget *list_widget, const QString &title, const QString &subtitle,
    const QString &accent, const QString &raw_app_name)
{
    // A name stored before names were limited is shown cut; the row keeps it whole as its key.
    auto *card = new RuleItemCard(AppIdentity::shown_name(title), subtitle, accent);
    auto *item = new QListWidgetItem;
    item->setSizeHint(card->sizeHint());
    item->setData(Qt::UserRole, raw_app_name.isEmpty() ? title : raw_app_name);
    list_widget->addItem(item);
    list_widget->setItemWidget(item, card);
}

void AppLockView::_show_selection(QListWidget *list_widget)
{
    for (int row = 0; row < list_widget->count(); ++row) {
        QListWidgetItem *item = list_widget->item(row);
        if (auto *card = qobject_cast<RuleItemCard *>(list_widget->itemWidget(item)))
            card->set_selected(item->isSelected());
    }
}

void AppLockView::_add_empty_row(QListWidget *list_widget, const QString &text)
{
    auto *item = new QListWidgetItem(text);
    item->setFlags(Qt::NoItemFlags);
    list_widget->addItem(item);
}

bool AppLockView::_has_pin() const
{
    return !db_.get_setting(pin_key(), QString()).value_or(QString()).trimmed().isEmpty();
}

// ---- PIN ----

bool AppLockView::_verify_pin_if_needed()
{
    QString stored;
    try {
        stored = db_.read_setting(pin_key()).value_or(QString()).trimmed();
    } catch (const std::exception &) {
        // A PIN that cannot be read is no reason to let the change through.
        dialogs_.warning(this, QStringLiteral("PIN Unavailable"),
            QStringLiteral("The app lock PIN could not be read, so nothing was changed."));
        return false;
    }
    if (stored.isEmpty())
        return true;
    const std::optional<PinEntry> entry = dialogs_.ask_pin(this, QStringLiteral("Enter App Lock PIN"), false);
    if (!entry)
        return false;
    const app_lock_pin::PinMatch match = app_lock_pin::verify_pin(stored, entry->first);
    if (match == app_lock_pin::PinMatch::no_match) {
        dialogs_.warning(this, QStringLiteral("Incorrect PIN"), QStringLiteral("The PIN you entered is not correct."));
        return false;
    }
    if (match == app_lock_pin::PinMatch::legacy_match
        && !db_.set_setting(pin_key(), app_lock_pin::make_stored_value(entry->first)))
        diag_line(QStringLiteral("The app lock PIN could not be stored in its new form"));
    return true;
}

void AppLockView::set_pin()
{
    if (!_verify_pin_if_needed())
        return;
    const std::optional<PinEntry> entry = dialogs_.ask_pin(this, QStringLiteral("Set App Lock PIN"), true);
    if (!entry)
        return;
    const QString pin = entry->first.trimmed();
    const QString confirmation = entry->second.value_or(QString()).trimmed();
    if (!app_lock_pin::is_valid_pin(pin)) {
        dialogs_.warning(
            this, QStringLiteral("Invalid PIN"), QStringLiteral("Use a numeric PIN with at least 4 digits."));
        return;
    }
    if (pin != confirmation) {
        dialogs_.warning(this, QStringLiteral("PIN Mismatch"), QStringLiteral("The two PIN entries did not match."));
        return;
    }
    if (!db_.set_setting(pin_key(), app_lock_pin::make_stored_value(pin))) {
        dialogs_.warning(this, QStringLiteral("Save Failed"), QStringLiteral("The PIN could not be saved."));
        return;
    }
    refresh();
    dialogs_.information(
        this, QStringLiteral("PIN Saved"), QStringLiteral("Your app lock PIN is now active for restriction removal."));
}

void AppLockView::clear_pin()
{
    if (!_has_pin()) {
        dialogs_.information(
            this, QStringLiteral("No PIN Set"), QStringLiteral("There is no PIN configured right now."));
        return;
    }
    if (!_verify_pin_if_needed())
        return;
    if (!db_.set_setting(pin_key(), QString())) {
        dialogs_.warning(this, QStringLiteral("Clear Failed"), QStringLiteral("The PIN could not be cleared."));
        return;
    }
    refresh();
    dialogs_.information(
        this, QStringLiteral("PIN Cleared"), QStringLiteral("Restriction removal no longer requires a PIN."));
}

// ---- Rule changes ----

void AppLockView::show_add_dialog()
{
    if (!app_lock_) {
        dialogs_.warning(this, QStringLiteral("App Lock Unavailable"),
            QStringLiteral("The app lock system is not initialized yet."));
        return;
    }
    const std::optional<RestrictionEntry> entry = dialogs_.ask_restriction(this, db_.get_known_apps(25));
    if (!entry)
        return;
    const QString name = entry->first.trimmed();
    const int minutes = entry->second;
    if (name.isEmpty()) {
        dialogs_.warning(this, QStringLiteral("Missing App Name"),
            QStringLiteral("Please enter an app name before saving the restriction."));
        return;
    }
    if (AppIdentity::name_length(name) > AppIdentity::kMaxNameLength) {
        dialogs_.warning(this, QStringLiteral("App Name Too Long"),
            QStringLiteral("An app name can have at most %1 characters. Please enter a shorter name.")
                .arg(AppIdentity::kMaxNameLength));
        return;
    }
    // Replacing a stored rule weakens it as much as removing it does.
    const QString key = AppIdentity::friendly_name(name);
    for (const RestrictionRule &rule : db_.get_app_restrictions()) {
        if (rule.value(QStringLiteral("app_name")).toString() == key) {
            if (!_verify_pin_if_needed())
                return;
            break;
        }
    }
    if (!app_lock_) // the facade may have gone while a dialog was open
        return;
    const bool saved = minutes == 0 ? app_lock_->add_blocked_app(name) : app_lock_->set_app_limit(name, minutes);
    if (!saved) {
        dialogs_.warning(
            this, QStringLiteral("Save Failed"), QStringLiteral("Could not save a restriction for ") + name + u'.');
        return;
    }
    refresh();
    const QString rule_text = minutes == 0
        ? QStringLiteral("blocked completely")
        : QStringLiteral("limited to ") + QString::number(minutes) + QStringLiteral(" min/day");
    dialogs_.information(
        this, QStringLiteral("Restriction Saved"), name + QStringLiteral(" is now ") + rule_text + u'.');
}

void AppLockView::remove_selected_restriction(QListWidget *list_widget)
{
    if (!app_lock_) {
        dialogs_.warning(this, QStringLiteral("App Lock Unavailable"),
            QStringLiteral("The app lock system is not initialized yet."));
        return;
    }
    // Keyboard focus alone can make a row current: only a row also selected counts.
    QListWidgetItem *item = list_widget ? list_widget->currentItem() : nullptr;
    const QString name = item && item->isSelected() ? item->data(Qt::UserRole).toString() : QString();
    if (name.isEmpty()) {
        dialogs_.information(this, QStringLiteral("No Selection"), QStringLiteral("Select a restriction first."));
        return;
    }
    if (!_verify_pin_if_needed() || !app_lock_)
        return;
    if (!app_lock_->remove_restriction(name)) {
        dialogs_.warning(this, QStringLiteral("Remove Failed"),
            QStringLiteral("Could not remove the restriction for ") + AppIdentity::shown_name(name) + u'.');
        return;
    }
    refresh();
    dialogs_.information(this, QStringLiteral("Restriction Removed"),
        AppIdentity::shown_name(name) + QStringLiteral(" has been removed from your restrictions."));
}

void AppLockView::set_app_lock_system(AppLockFacade *app_lock_system)
{
    app_lock_ = app_lock_system;
    _follow_app_lock();
    refresh();
}

void AppLockView::on_app_blocked(const QString &app_name, const QString &action_type)
{
    run_guarded(QStringLiteral("App lock event failed: "), [&] {
        const QString shown = AppIdentity::shown_name(app_name);
        activity_label_->setText(app_lock_event_sentence(shown, action_type));
        hero_chip_3_->setText(QStringLiteral("Last event: ") + shown);
    });
}

template <typename F> void AppLockView::_guarded(F &&action)
{
    try {
        action();
    } catch (const DatabaseError &error) {
        diag_line(QStringLiteral("App lock action failed: ") + error_text(error));
        dialogs_.warning(
            this, QStringLiteral("Database Unavailable"), QStringLiteral("The usage database could not be opened."));
    } catch (...) {
        diag_line(QStringLiteral("App lock action failed: ") + current_error_text());
    }
}

} // namespace norvellix
