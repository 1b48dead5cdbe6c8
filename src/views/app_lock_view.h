#pragma once

#include "views/app_lock_view_base.h"

#include <QFrame>
#include <QPointer>
#include <QString>

#include <optional>

class QLabel;
class QListWidget;
class QPushButton;

namespace norvellix {

class AppLockFacade;
class Database;
class Dialogs;

// A translucent rounded card; the accent, when given, tints its border.
class LockCard : public QFrame {
    Q_OBJECT

public:
    explicit LockCard(const QString &accent = QString());

    // The value label of a metric card; null on other cards.
    QLabel *value_label = nullptr;
};

// One rule row of a list: the display name and what the rule does.
class RuleItemCard final : public LockCard {
    Q_OBJECT

public:
    RuleItemCard(const QString &title, const QString &subtitle, const QString &accent);

    // Draws the card as the selected row (the "selected" property) or as any other.
    void set_selected(bool selected);
};

// The app-lock tab: the stored full blocks and daily caps, the worker and PIN states, adding and
// removing rules, the optional removal PIN and the latest enforcement event.
class AppLockView final : public AppLockViewBase {
    Q_OBJECT

public:
    // Builds the tab, refreshes it, then follows the facade's blocking events when one is given.
    AppLockView(AppLockFacade *app_lock_system, Database &db, Dialogs &dialogs);

    void set_app_lock_system(AppLockFacade *app_lock_system) override;
    void refresh() override;

    void show_add_dialog();
    void remove_selected_restriction(QListWidget *list_widget);
    void set_pin();
    void clear_pin();

    QLabel *hero_body() const { return hero_body_; }
    QLabel *hero_chip_1() const { return hero_chip_1_; }
    QLabel *hero_chip_2() const { return hero_chip_2_; }
    QLabel *hero_chip_3() const { return hero_chip_3_; }
    LockCard *metric_total() const { return metric_total_; }
    LockCard *metric_blocked() const { return metric_blocked_; }
    LockCard *metric_limited() const { return metric_limited_; }
    LockCard *metric_status() const { return metric_status_; }
    QLabel *security_body() const { return security_body_; }
    QPushButton *add_btn() const { return add_btn_; }
    QPushButton *set_pin_btn() const { return set_pin_btn_; }
    QPushButton *clear_pin_btn() const { return clear_pin_btn_; }
    LockCard *blocked_panel() const { return blocked_panel_; }
    QListWidget *blocked_list() const { return blocked_list_; }
    QPushButton *remove_blocked_btn() const { return remove_blocked_btn_; }
    LockCard *limited_panel() const { return limited_panel_; }
    QListWidget *limited_list() const { return limited_list_; }
    QPushButton *remove_limited_btn() const { return remove_limited_btn_; }
    LockCard *activity_panel() const { return activity_panel_; }
    QLabel *activity_label() const { return activity_label_; }

    // True when the guarded change may go ahead; otherwise the message that applies was shown.
    bool _verify_pin_if_needed();
    bool _has_pin() const;

public Q_SLOTS:
    void on_app_blocked(const QString &app_name, const QString &action_type);

private:
    void _build_ui();
    LockCard *_build_hero();
    QLabel *_make_chip(const QString &text);
    LockCard *_metric_card(const QString &title, const QString &value, const QString &accent);
    LockCard *_list_panel(const QString &title, const QString &subtitle);
    void _style_rule_list(QListWidget *widget);
    QPushButton *_make_remove_button(const QString &text);
    void _load_rules();
    // The hero's sentence: what the app lock can do on this desktop now, `active` its worker's
    // state.
    void _show_enforcement(bool active);
    void _enforcement_limit_changed();
    // Connects to the facade's events, once each.
    void _follow_app_lock();
    void _add_rule_card(QListWidget *list_widget, const QString &title, const QString &subtitle, const QString &accent,
        const QString &raw_app_name);
    void _add_empty_row(QListWidget *list_widget, const QString &text);
    // Marks the card of each selected row of `list_widget` as selected, and only those.
    void _show_selection(QListWidget *list_widget);
    // Runs a button's action; a database that cannot be opened is reported, nothing leaves.
    template <typename F> void _guarded(F &&action);

    QPointer<AppLockFacade> app_lock_;
    Database &db_;
    Dialogs &dialogs_;

    QLabel *hero_body_ = nullptr;
    QLabel *hero_chip_1_ = nullptr;
    QLabel *hero_chip_2_ = nullptr;
    QLabel *hero_chip_3_ = nullptr;
    LockCard *metric_total_ = nullptr;
    LockCard *metric_blocked_ = nullptr;
    LockCard *metric_limited_ = nullptr;
    LockCard *metric_status_ = nullptr;
    QLabel *security_body_ = nullptr;
    QPushButton *add_btn_ = nullptr;
    QPushButton *set_pin_btn_ = nullptr;
    QPushButton *clear_pin_btn_ = nullptr;
    LockCard *blocked_panel_ = nullptr;
    QListWidget *blocked_list_ = nullptr;
    QPushButton *remove_blocked_btn_ = nullptr;
    LockCard *limited_panel_ = nullptr;
    QListWidget *limited_list_ = nullptr;
    QPushButton *remove_limited_btn_ = nullptr;
    LockCard *activity_panel_ = nullptr;
    QLabel *activity_label_ = nullptr;
};

// The sentence shown for one enforcement event.
QString app_lock_event_sentence(const QString &app_name, const QString &action_type);

} // namespace norvellix
