#include "views/onboarding_view.h"

#include "assistant/companion/buddy_widget.h"
#include "base/clock.h"
#include "base/diag.h"
#include "core/text_case.h"
#include "views/checked_key.h"
#include "views/companion_names.h"
#include "views/dialogs.h"
#include "views/palette_style.h"
#include "views/session_wording.h"
#include "views/settings_io.h"
#include "views/view_styles.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <QVariant>

namespace norvellix {

namespace {

struct TextRow {
    const char *key;
    const char *title;
    const char *subtitle;
};

constexpr TextRow kGoals[] = {
    { "focus", "Build better focus",
        "Prioritize protected work blocks, calmer nudges, and easier re-entry after drift." },
    { "balance", "Keep healthier screen balance",
        "Track usage more intentionally and make breaks feel easier to respect." },
    { "distraction", "Reduce distractions", "Lean harder into app awareness, app lock, and fewer attention leaks." },
};

QString goal_phrase(const QString &goal)
{
    if (goal == QLatin1String("balance"))
        return QStringLiteral("healthier screen balance");
    if (goal == QLatin1String("distraction"))
        return QStringLiteral("less distraction");
    return QStringLiteral("better focus");
}

int daily_limit_for(const QString &goal)
{
    if (goal == QLatin1String("focus"))
        return 360;
    if (goal == QLatin1String("distraction"))
        return 420;
    return 480;
}

QLabel *label(const QString &text, const QString &style, bool wrap)
{
    auto *result = new QLabel(text);
    result->setStyleSheet(style);
    result->setWordWrap(wrap);
    return result;
}

// A card label: plain text without interaction, so clicks reach the card.
QLabel *card_label(const QString &text, const QString &style, bool wrap)
{
    QLabel *result = label(text, style, wrap);
    result->setTextFormat(Qt::PlainText);
    result->setTextInteractionFlags(Qt::NoTextInteraction);
    return result;
}

QWidget *page_with_layout(int spacing, QVBoxLayout **layout)
{
    auto *page = new QWidget;
    *layout = new QVBoxLayout(page);
    (*layout)->setContentsMargins(8, 8, 8, 8);
    (*layout)->setSpacing(spacing);
    return page;
}

// The title and subtitle at the top of the goal, companion and preferences pages.
void add_page_heading(QVBoxLayout *layout, const QString &title, const QString &subtitle)
{
    layout->addWidget(label(title, QStringLiteral("font-size: 22px; font-weight: 800;"), false));
    layout->addWidget(label(subtitle, palette_style(u"font-size: 13px; color: {text_secondary};"), true));
}

} // namespace

// ---- Cards ----

GoalCard::GoalCard(const QString &goal_key, const QString &title, const QString &subtitle)
    : goal_key(goal_key)
{
    setCheckable(true);
    // Enter goes to the dialog's next page; Space still picks the focused card.
    setAutoDefault(false);
    setCursor(Qt::PointingHandCursor);
    setMinimumHeight(112);
    // The sheet's padding insets only a button's own text, not a layout: the layout carries the
    // same inset, and the two lines sit together in the middle of the card.
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(6);
    layout->addStretch();
    layout->addWidget(
        card_label(title, palette_style(u"font-size: 16px; font-weight: 800; color: {text_primary};"), false));
    layout->addWidget(card_label(subtitle, palette_style(u"font-size: 12px; color: {text_secondary};"), true));
    layout->addStretch();
    setStyleSheet(palette_style(u"QPushButton {\n"
                                u"    background: {input_bg};\n"
                                u"    color: {text_primary};\n"
                                u"    border: 1px solid {border};\n"
                                u"    border-radius: 18px;\n"
                                u"    padding: 16px;\n"
                                u"    text-align: left;\n"
                                u"}\n"
                                u"QPushButton:checked {\n"
                                u"    border: 1px solid {accent};\n"
                                u"    background: rgba(18, 184, 134, 0.16);\n"
                                u"}\n"
                                u"QPushButton:hover {\n"
                                u"    background: {panel_bg};\n"
                                u"}\n"));
}

CompanionCard::CompanionCard(const QString &character_name, const QString &title, const QString &subtitle)
    : character_name(character_name)
{
    setCheckable(true);
    // Enter goes to the dialog's next page; Space still picks the focused card.
    setAutoDefault(false);
    setMinimumHeight(176);
    setCursor(Qt::PointingHandCursor);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 10, 10, 10);
    layout->setSpacing(8);
    preview = new BuddyWidget(64, 10);
    preview->set_character(character_name);
    layout->addWidget(preview, 0, Qt::AlignCenter);
    QLabel *title_label
        = card_label(title, palette_style(u"font-size: 14px; font-weight: 800; color: {text_primary};"), false);
    title_label->setAlignment(Qt::AlignCenter);
    layout->addWidget(title_label);
    QLabel *subtitle_label = card_label(subtitle, palette_style(u"font-size: 12px; color: {text_secondary};"), true);
    subtitle_label->setAlignment(Qt::AlignCenter);
    layout->addWidget(subtitle_label);
    setStyleSheet(palette_style(u"QPushButton {\n"
                                u"    background: {input_bg};\n"
                                u"    color: {text_primary};\n"
                                u"    border: 1px solid {border};\n"
                                u"    border-radius: 18px;\n"
                                u"    padding: 12px;\n"
                                u"    text-align: center;\n"
                                u"}\n"
                                u"QPushButton:checked {\n"
                                u"    border: 1px solid {primary};\n"
                                u"    background: rgba(79, 139, 255, 0.18);\n"
                                u"}\n"
                                u"QPushButton:hover {\n"
                                u"    background: {panel_bg};\n"
                                u"}\n"));
}

// ---- Dialog: construction and frame ----

OnboardingDialog::OnboardingDialog(OnboardingServices services, QWidget *parent)
    : OnboardingDialogBase(parent)
    , services_(services)
{
    setWindowTitle(QStringLiteral("Welcome to Norvellix"));
    setModal(true);
    resize(860, 640);
    goal_group = new QButtonGroup(this);
    goal_group->setExclusive(true);
    character_group = new QButtonGroup(this);
    character_group->setExclusive(true);
    _build_ui();
    _load_defaults();
    _sync_navigation();
}

void OnboardingDialog::_build_ui()
{
    setStyleSheet(
        palette_style(u"QDialog {\n"
                      u"    background: {dark};\n"
                      u"    color: {text_primary};\n"
                      u"}\n"
                      u"QLabel {\n"
                      u"    background: transparent;\n"
                      u"    color: {text_primary};\n"
                      u"}\n"
                      u"QFrame#shell {\n"
                      u"    background: qlineargradient(x1:0, y1:0, x2:1, y2:1, stop:0 {surface_alt}, stop:1 {dark});\n"
                      u"    border: 1px solid {border};\n"
                      u"    border-radius: 28px;\n"
                      u"}\n"
                      u"QFrame#hero {\n"
                      u"    background: qlineargradient(x1:0, y1:0, x2:1, y2:1, stop:0 rgba(37,99,235,0.24), "
                      u"stop:1 rgba(15,159,116,0.16));\n"
                      u"    border-radius: 22px;\n"
                      u"}\n")
        + checkbox_style());

    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(18, 18, 18, 18);
    auto *shell = new QFrame;
    shell->setObjectName(QStringLiteral("shell"));
    root->addWidget(shell);
    auto *shell_layout = new QVBoxLayout(shell);
    shell_layout->setContentsMargins(24, 24, 24, 24);
    shell_layout->setSpacing(18);

    auto *hero = new QFrame;
    hero->setObjectName(QStringLiteral("hero"));
    auto *hero_layout = new QVBoxLayout(hero);
    hero_layout->setContentsMargins(22, 20, 22, 20);
    hero_layout->setSpacing(6);
    hero_layout->addWidget(label(
        QStringLiteral("Set up your desktop companion"), QStringLiteral("font-size: 28px; font-weight: 900;"), false));
    hero_layout->addWidget(
        label(QStringLiteral("A quick guided setup so Norvellix feels warm, useful, and calm from the start."),
            palette_style(u"font-size: 14px; color: {text_secondary};"), true));
    shell_layout->addWidget(hero);

    progress_label
        = label(QString(), palette_style(u"font-size: 12px; font-weight: 700; color: {text_secondary};"), false);
    shell_layout->addWidget(progress_label);

    stack = new QStackedWidget;
    stack->addWidget(_build_welcome_page());
    stack->addWidget(_build_goal_page());
    stack->addWidget(_build_companion_page());
    stack->addWidget(_build_preferences_page());
    shell_layout->addWidget(stack, 1);

    auto *footer = new QHBoxLayout;
    footer->setSpacing(10);
    skip_button = new QPushButton(QStringLiteral("Set up later"));
    back_button = new QPushButton(QStringLiteral("Back"));
    next_button = new QPushButton(QStringLiteral("Next"));
    finish_button = new QPushButton(QStringLiteral("Finish setup"));
    _style_button(skip_button, false);
    _style_button(back_button, false);
    _style_button(next_button, true);
    _style_button(finish_button, true);
    // Enter presses the default button alone: Next, or Finish setup on the last page. A focused
    // card, "Set up later" or Back never takes Enter for itself; Escape means "later".
    for (QPushButton *button : { skip_button, back_button, next_button, finish_button })
        button->setAutoDefault(false);
    connect(skip_button, &QPushButton::clicked, this, &QDialog::reject);
    connect(back_button, &QPushButton::clicked, this, [this] { _go_back(); });
    connect(next_button, &QPushButton::clicked, this, [this] { _go_next(); });
    connect(finish_button, &QPushButton::clicked, this, [this] { _finish(); });
    footer->addWidget(skip_button);
    footer->addStretch();
    footer->addWidget(back_button);
    footer->addWidget(next_button);
    footer->addWidget(finish_button);
    shell_layout->addLayout(footer);
}

void OnboardingDialog::_style_button(QPushButton *button, bool primary)
{
    if (primary) {
        button->setStyleSheet(palette_style(u"QPushButton {\n"
                                            u"    background: {primary};\n"
                                            u"    color: white;\n"
                                            u"    border: none;\n"
                                            u"    border-radius: 12px;\n"
                                            u"    padding: 10px 18px;\n"
                                            u"    font-weight: 800;\n"
                                            u"}\n"
                                            u"QPushButton:hover {\n"
                                            u"    background: #5c98ff;\n"
                                            u"}\n"
                                            u"QPushButton:disabled {\n"
                                            u"    background: rgba(92,152,255,0.35);\n"
                                            u"    color: rgba(255,255,255,0.7);\n"
                                            u"}\n"));
    } else {
        button->setStyleSheet(secondary_button_style());
    }
}

// ---- Pages ----

QWidget *OnboardingDialog::_build_welcome_page()
{
    QVBoxLayout *layout = nullptr;
    QWidget *page = page_with_layout(18, &layout);
    layout->addWidget(
        label(QStringLiteral("Norvellix works best when it feels like a companion, not another dashboard."),
            QStringLiteral("font-size: 24px; font-weight: 800;"), true));
    layout->addWidget(label(QStringLiteral("This setup will help you pick the tone of the app, choose your companion, "
                                           "and decide how visible or quiet it should feel on your desktop."),
        palette_style(u"font-size: 14px; line-height: 1.5; color: {text_secondary};"), true));

    auto *tips = new QFrame;
    // The labels inside carry the card's background, border and corners too.
    tips->setStyleSheet(card_frame_style());
    auto *tips_layout = new QVBoxLayout(tips);
    tips_layout->setContentsMargins(18, 18, 18, 18);
    tips_layout->setSpacing(8);
    const QString tip_style = palette_style(u"font-size: 13px; color: {text_primary};");
    for (const char *tip : { "Track your day without turning your screen into a distraction.",
             "Get a companion that matches your vibe and stays out of the way.",
             "Start with a goal so the dashboard and focus tools feel purposeful immediately." })
        tips_layout->addWidget(label(QStringLiteral("- ") + QString::fromLatin1(tip), tip_style, true));
    layout->addWidget(tips);
    layout->addStretch();
    return page;
}

QWidget *OnboardingDialog::_build_goal_page()
{
    QVBoxLayout *layout = nullptr;
    QWidget *page = page_with_layout(14, &layout);
    add_page_heading(layout, QStringLiteral("What do you want Norvellix to help with first?"),
        QStringLiteral("Pick the outcome that matters most right now. We can tune the rest later in Settings."));
    for (const TextRow &goal : kGoals) {
        const QString key = QString::fromLatin1(goal.key);
        auto *card = new GoalCard(key, QString::fromLatin1(goal.title), QString::fromLatin1(goal.subtitle));
        connect(card, &QPushButton::clicked, this, [this, key] {
            run_guarded(QStringLiteral("Could not select the goal: "), [this, &key] { _select_goal(key); });
        });
        goal_group->addButton(card);
        goal_cards.emplace_back(key, card);
        layout->addWidget(card);
    }
    layout->addStretch();
    return page;
}

QWidget *OnboardingDialog::_build_companion_page()
{
    QVBoxLayout *layout = nullptr;
    QWidget *page = page_with_layout(14, &layout);
    add_page_heading(layout, QStringLiteral("Choose the companion you want around"),
        QStringLiteral("You can switch companions later, but this sets the first impression."));
    // One row that neither wraps nor scrolls: many companions make narrower cards.
    auto *row = new QHBoxLayout;
    row->setSpacing(12);
    for (const QString &key : BuddyWidget::available_characters()) {
        // Named, described and drawn as the settings picker and the desktop show it.
        auto *card = new CompanionCard(key, companion_display_name(key), companion_description(key));
        connect(card, &QPushButton::clicked, this, [this, key] {
            run_guarded(QStringLiteral("Could not select the companion: "), [this, &key] { _select_character(key); });
        });
        character_group->addButton(card);
        character_cards.emplace_back(key, card);
        row->addWidget(card, 1);
    }
    layout->addLayout(row);
    layout->addStretch();
    return page;
}

QWidget *OnboardingDialog::_build_preferences_page()
{
    QVBoxLayout *layout = nullptr;
    QWidget *page = page_with_layout(16, &layout);
    add_page_heading(layout, QStringLiteral("Pick a calm default setup"),
        QStringLiteral("These choices shape how visible the app feels day to day. They are safe defaults, not "
                       "permanent commitments."));

    auto *panel = new QFrame;
    panel->setStyleSheet(card_frame_style());
    auto *panel_layout = new QVBoxLayout(panel);
    panel_layout->setContentsMargins(18, 18, 18, 18);
    panel_layout->setSpacing(12);
    notifications_checkbox = new QCheckBox(QStringLiteral("Show notifications when they are genuinely useful"));
    assistant_enabled_checkbox = new QCheckBox(QStringLiteral("Enable the chatbot companion"));
    minimize_to_tray_checkbox = new QCheckBox(QStringLiteral("Keep Norvellix in the tray when I close the window"));
    start_minimized_checkbox
        = new QCheckBox(session_wording(QStringLiteral("Start minimized when Windows opens Norvellix"),
            QStringLiteral("Start minimized when Norvellix opens at login")));
    silent_startup_checkbox = new QCheckBox(QStringLiteral("Keep startup quiet when launching minimized"));
    show_splash_checkbox = new QCheckBox(QStringLiteral("Show the splash screen on manual launch"));
    for (QCheckBox *box : { notifications_checkbox, assistant_enabled_checkbox, minimize_to_tray_checkbox,
             start_minimized_checkbox, silent_startup_checkbox, show_splash_checkbox })
        panel_layout->addWidget(box);
    summary_label = label(QString(), palette_style(u"font-size: 13px; color: {text_secondary};"), true);
    // It names a companion key, which may come from a folder name.
    summary_label->setTextFormat(Qt::PlainText);
    panel_layout->addWidget(summary_label);
    layout->addWidget(panel);
    layout->addStretch();
    return page;
}

void OnboardingDialog::set_tray_available(bool available)
{
    // Hidden, they keep the stored choice, which finishing stores back unchanged.
    minimize_to_tray_checkbox->setVisible(available);
    start_minimized_checkbox->setVisible(available);
}

// ---- Selection ----

void OnboardingDialog::_select_goal(const QString &goal_key)
{
    bool known = false;
    for (const auto &entry : goal_cards)
        known = known || entry.first == goal_key;
    const QString target = known ? goal_key : QStringLiteral("focus");
    for (const auto &[key, card] : goal_cards)
        card->setChecked(key == target);
    _update_summary();
}

void OnboardingDialog::_select_character(const QString &character_name)
{
    bool known = false;
    for (const auto &entry : character_cards)
        known = known || entry.first == character_name;
    const QString target = known ? character_name : QStringLiteral("zephel");
    for (const auto &[key, card] : character_cards)
        card->setChecked(key == target);
    _update_summary();
}

QString OnboardingDialog::_selected_goal() const
{
    return checked_key(goal_cards, QStringLiteral("focus"));
}

QString OnboardingDialog::_selected_character() const
{
    return checked_key(character_cards, QStringLiteral("zephel"));
}

// ---- Loading, navigation, summary ----

void OnboardingDialog::_load_defaults()
{
    const std::pair<QCheckBox *, const char *> boxes[] = {
        { notifications_checkbox, "notifications_enabled" },
        { assistant_enabled_checkbox, "assistant_enabled" },
        { minimize_to_tray_checkbox, "minimize_to_tray_on_close" },
        { start_minimized_checkbox, "startup_launch_minimized" },
        { silent_startup_checkbox, "silent_startup" },
        { show_splash_checkbox, "show_splash_on_manual_launch" },
    };
    QStringList keys { QStringLiteral("onboarding_primary_goal"), QStringLiteral("assistant_character") };
    for (const auto &[box, key] : boxes)
        keys << QString::fromLatin1(key);
    const StoredSettings stored(services_.database, keys);
    _select_goal(stored.value(QStringLiteral("onboarding_primary_goal"), QStringLiteral("focus")));
    _select_character(stored.value(QStringLiteral("assistant_character"), QStringLiteral("zephel")));
    for (const auto &[box, key] : boxes)
        box->setChecked(stored.flag(QString::fromLatin1(key)));
    _update_summary();
}

void OnboardingDialog::_go_back()
{
    current_index = qMax(0, current_index - 1);
    stack->setCurrentIndex(current_index);
    _sync_navigation();
}

void OnboardingDialog::_go_next()
{
    current_index = qMin(stack->count() - 1, current_index + 1);
    stack->setCurrentIndex(current_index);
    _sync_navigation();
}

void OnboardingDialog::_sync_navigation()
{
    const int pages = stack->count();
    progress_label->setText(
        QStringLiteral("Step %1 of %2").arg(QString::number(current_index + 1), QString::number(pages)));
    back_button->setVisible(current_index > 0);
    next_button->setVisible(current_index < pages - 1);
    finish_button->setVisible(current_index == pages - 1);
    next_button->setDefault(current_index < pages - 1);
    finish_button->setDefault(current_index == pages - 1);
    _update_summary();
}

void OnboardingDialog::_update_summary()
{
    if (!summary_label)
        return;
    summary_label->setText(QStringLiteral("You're setting Norvellix up for ") + goal_phrase(_selected_goal())
        + QStringLiteral(" with ") + title_case(_selected_character()) + QStringLiteral(" as your companion."));
}

// ---- Result ----

void OnboardingDialog::_finish()
{
    try {
        const QString goal = _selected_goal();
        // In the order they are stored; "onboarding_completed" comes first in the record but is
        // stored last, and only when everything else was stored.
        const std::pair<QString, QVariant> entries[] = {
            { QStringLiteral("onboarding_completed"), true },
            { QStringLiteral("onboarding_completed_at"), services_.clock.iso_stamp_text() },
            { QStringLiteral("onboarding_primary_goal"), goal },
            { QStringLiteral("assistant_enabled"), assistant_enabled_checkbox->isChecked() },
            { QStringLiteral("assistant_character"), _selected_character() },
            { QStringLiteral("notifications_enabled"), notifications_checkbox->isChecked() },
            { QStringLiteral("minimize_to_tray_on_close"), minimize_to_tray_checkbox->isChecked() },
            { QStringLiteral("startup_launch_minimized"), start_minimized_checkbox->isChecked() },
            { QStringLiteral("silent_startup"), silent_startup_checkbox->isChecked() },
            { QStringLiteral("show_splash_on_manual_launch"), show_splash_checkbox->isChecked() },
            { QStringLiteral("daily_limit"), daily_limit_for(goal) },
            { QStringLiteral("onboarding_last_prompt"), QStringLiteral("completed") },
        };
        OnboardingPayload payload;
        for (const auto &[key, value] : entries)
            payload.insert(key, value);

        const auto stored_text = [](const QVariant &value) {
            if (value.metaType() == QMetaType::fromType<bool>())
                return flag_text(value.toBool());
            if (value.metaType() == QMetaType::fromType<int>())
                return QString::number(value.toInt());
            return value.toString();
        };
        bool all_stored = true;
        for (const auto &[key, value] : entries) {
            if (key != QLatin1String("onboarding_completed"))
                all_stored = write_setting(services_.database, key, stored_text(value)) && all_stored;
        }
        if (all_stored)
            all_stored = write_setting(services_.database, QStringLiteral("onboarding_completed"), flag_text(true));
        if (!all_stored) {
            // Not complete: the choices stay on screen for another try, and the setup is offered
            // again at the next start.
            services_.dialogs.warning(this, QStringLiteral("Setup Not Saved"),
                QStringLiteral("Norvellix could not save your welcome setup. Your choices are still here: try "
                               "\"Finish setup\" again, or choose \"Set up later\"."));
            return;
        }
        Q_EMIT onboarding_completed(payload);
        accept();
    } catch (...) {
        diag_line(QStringLiteral("Could not finish the welcome setup: ") + current_error_text());
    }
}

// ---- Factory ----

DefaultOnboardingDialogs::DefaultOnboardingDialogs(OnboardingServices services)
    : services_(services)
{
}

std::unique_ptr<OnboardingDialogBase> DefaultOnboardingDialogs::create_onboarding_dialog(QWidget *parent)
{
    return std::make_unique<OnboardingDialog>(services_, parent);
}

} // namespace norvellix
