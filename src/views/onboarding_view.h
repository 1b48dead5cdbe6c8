#pragma once

#include "views/onboarding_dialog_base.h"

#include <QPushButton>
#include <QString>

#include <memory>
#include <utility>
#include <vector>

class QButtonGroup;
class QCheckBox;
class QLabel;
class QStackedWidget;

namespace norvellix {

class BuddyWidget;
class Clock;
class Database;
class Dialogs;

// What the welcome setup works with. Everything must outlive the dialogs built with it.
struct OnboardingServices {
    Database &database;
    Clock &clock;
    Dialogs &dialogs;
};

// A checkable, full-width card for one goal on the goal page.
class GoalCard : public QPushButton {
    Q_OBJECT

public:
    GoalCard(const QString &goal_key, const QString &title, const QString &subtitle);

    const QString goal_key;
};

// A checkable card with a live preview of one companion on the companion page.
class CompanionCard : public QPushButton {
    Q_OBJECT

public:
    CompanionCard(const QString &character_name, const QString &title, const QString &subtitle);

    const QString character_name;
    BuddyWidget *preview = nullptr;
};

// The welcome setup: four pages (welcome, goal, companion, preferences) pre-filled from the
// stored settings. "Finish setup" stores the choices, marks the setup complete once all of them
// are stored and hands them to the shell; "Set up later", Escape and the close button store
// nothing. Styled from the live palette once, when built.
class OnboardingDialog final : public OnboardingDialogBase {
    Q_OBJECT

public:
    explicit OnboardingDialog(OnboardingServices services, QWidget *parent = nullptr);

    void set_tray_available(bool available) override;

    void _build_ui();
    void _load_defaults();
    void _go_back();
    void _go_next();
    void _sync_navigation();
    void _update_summary();
    // Reports its own failures; never throws.
    void _finish();

    QWidget *_build_welcome_page();
    QWidget *_build_goal_page();
    QWidget *_build_companion_page();
    QWidget *_build_preferences_page();
    void _style_button(QPushButton *button, bool primary);

    // Checks the card of the key, else of "focus" / "zephel", then refreshes the summary.
    void _select_goal(const QString &goal_key);
    void _select_character(const QString &character_name);
    // The key of the first checked card in card order, else "focus" / "zephel".
    QString _selected_goal() const;
    QString _selected_character() const;

    int current_index = 0;
    std::vector<std::pair<QString, GoalCard *>> goal_cards;
    std::vector<std::pair<QString, CompanionCard *>> character_cards;
    QButtonGroup *goal_group = nullptr;
    QButtonGroup *character_group = nullptr;
    QLabel *progress_label = nullptr;
    QStackedWidget *stack = nullptr;
    QPushButton *skip_button = nullptr;
    QPushButton *back_button = nullptr;
    QPushButton *next_button = nullptr;
    QPushButton *finish_button = nullptr;
    QCheckBox *notifications_checkbox = nullptr;
    QCheckBox *assistant_enabled_checkbox = nullptr;
    QCheckBox *minimize_to_tray_checkbox = nullptr;
    QCheckBox *start_minimized_checkbox = nullptr;
    QCheckBox *silent_startup_checkbox = nullptr;
    QCheckBox *show_splash_checkbox = nullptr;
    QLabel *summary_label = nullptr;

private:
    OnboardingServices services_;
};

// The program's welcome setup: a new OnboardingDialog for each showing.
class DefaultOnboardingDialogs final : public OnboardingDialogFactory {
public:
    explicit DefaultOnboardingDialogs(OnboardingServices services);

    std::unique_ptr<OnboardingDialogBase> create_onboarding_dialog(QWidget *parent) override;

private:
    OnboardingServices services_;
};

} // namespace norvellix
