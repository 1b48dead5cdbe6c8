#include "views/settings_view.h"

#include "assistant/companion/buddy_widget.h"
#include "base/diag.h"
#include "config.h"
#include "core/mail_sender.h"
#include "core/database/settings_keys.h"
#include "core/stored_preferences.h"
#include "core/text_case.h"
#include "core/version_key.h"
#include "platform/platform.h"
#include "platform/private_folder.h"
#include "platform/process_launcher.h"
#include "platform/session_autostart.h"
#include "views/checked_key.h"
#include "views/companion_names.h"
#include "views/dialogs.h"
#include "views/palette_style.h"
#include "views/session_wording.h"
#include "views/settings_io.h"
#include "views/view_styles.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QTabBar>
#include <QTabWidget>
#include <QTextEdit>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdint>
#include <limits>

namespace norvellix {

namespace {

// "<font>color: <role's colour>;" for a label.
QString label_style(const char *font, const char *role)
{
    return palette_style(
        QString::fromLatin1(font) + QStringLiteral("color: {") + QString::fromLatin1(role) + QStringLiteral("};"));
}

QLabel *plain_label(const QString &text, QWidget *parent = nullptr)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    return label;
}

template <typename Widget> Widget *named(Widget *widget, const char *name)
{
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

// The input style reaches the combo's popup too: its padding and borders leave the items less
// room than the combo's own width, so the popup is widened to show the longest item whole.
void fit_popup_to_items(QComboBox *combo)
{
    const QFontMetrics metrics(combo->font());
    int widest = 0;
    for (int i = 0; i < combo->count(); ++i)
        widest = qMax(widest, metrics.horizontalAdvance(combo->itemText(i)));
    combo->view()->setMinimumWidth(widest + 80);
}

} // namespace

// ---- SettingsCard ----

SettingsCard::SettingsCard(const QString &title, const QString &subtitle)
{
    setObjectName(QStringLiteral("settings-card"));
    setStyleSheet(palette_style(u"QFrame#settings-card {\n"
                                u"    background: {card_bg};\n"
                                u"    border: 1px solid {border};\n"
                                u"    border-radius: 20px;\n"
                                u"}\n"
                                u"QLabel {\n"
                                u"    background: transparent;\n"
                                u"}\n"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 22, 24, 22);
    layout->setSpacing(16);

    auto *title_label = new QLabel(title, this);
    title_label->setStyleSheet(label_style("font-size: 20px; font-weight: 800; ", "text_primary"));
    layout->addWidget(title_label);

    auto *subtitle_label = new QLabel(subtitle, this);
    subtitle_label->setWordWrap(true);
    subtitle_label->setStyleSheet(label_style("font-size: 13px; ", "text_secondary"));
    layout->addWidget(subtitle_label);

    content = new QVBoxLayout;
    content->setSpacing(14);
    layout->addLayout(content);
}

// ---- CompanionPreview ----

CompanionPreview::CompanionPreview(const QString &character_name)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    preview = new BuddyWidget(56, 8, this);
    // At rest, as it stands on the desktop: its own colours, no mood.
    preview->set_character(character_name);
    layout->addWidget(preview, 0, Qt::AlignHCenter);
}

// ---- SettingsView: construction ----

SettingsView::SettingsView(SettingsServices services)
    : services_(services)
{
    _build_ui();
    refresh();
}

void SettingsView::_build_ui()
{
    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(12);
    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    root->addWidget(scroll);
    auto *content = new QWidget;
    scroll->setWidget(content);
    auto *layout = new QVBoxLayout(content);
    layout->setContentsMargins(8, 8, 8, 28);
    layout->setSpacing(18);

    auto *hero = new QFrame;
    hero->setObjectName(QStringLiteral("settings-hero"));
    hero->setStyleSheet(palette_style(u"QFrame#settings-hero {\n"
                                      u"    background: {hero_bg};\n"
                                      u"    border: 1px solid {border};\n"
                                      u"    border-radius: 24px;\n"
                                      u"}\n"));
    auto *hero_layout = new QVBoxLayout(hero);
    hero_layout->setContentsMargins(28, 24, 28, 24);
    hero_layout->setSpacing(10);
    auto *hero_title = new QLabel(QStringLiteral("Settings"));
    hero_title->setStyleSheet(label_style("font-size: 28px; font-weight: 900; ", "text_primary"));
    hero_layout->addWidget(hero_title);
    auto *hero_text
        = new QLabel(QStringLiteral("Shape how Norvellix starts, behaves in the tray, and tracks your day."));
    hero_text->setWordWrap(true);
    hero_text->setStyleSheet(label_style("font-size: 14px; ", "text_secondary"));
    hero_layout->addWidget(hero_text);
    layout->addWidget(hero);

    settings_tabs = named(new QTabWidget, "settings_tabs");
    settings_tabs->setDocumentMode(true);
    settings_tabs->setStyleSheet(_settings_tab_stylesheet());
    // The style would draw a light base line under the rounded tabs, across the page.
    settings_tabs->tabBar()->setDrawBase(false);
    layout->addWidget(settings_tabs, 1);
    const auto [general_page, general_layout] = _settings_page();
    const auto [companion_page, companion_layout] = _settings_page();
    const auto [monitoring_page, monitoring_layout] = _settings_page();
    const auto [system_page, system_layout] = _settings_page();
    const auto [support_page, support_layout] = _settings_page();
    settings_tabs->addTab(general_page, QStringLiteral("General"));
    settings_tabs->addTab(companion_page, QStringLiteral("Companion"));
    settings_tabs->addTab(monitoring_page, QStringLiteral("Monitoring"));
    settings_tabs->addTab(system_page, QStringLiteral("System"));
    settings_tabs->addTab(support_page, QStringLiteral("Support"));

    // General: appearance.
    appearance_card
        = new SettingsCard(QStringLiteral("Appearance"), QStringLiteral("Control the app theme and launch visuals."));
    theme_combo = named(new QComboBox, "theme_combo");
    theme_combo->addItem(QStringLiteral("Dark Mode"), QStringLiteral("dark"));
    theme_combo->addItem(QStringLiteral("Light Mode"), QStringLiteral("light"));
    show_splash_checkbox
        = named(new QCheckBox(QStringLiteral("Show splash screen on manual launch")), "show_splash_checkbox");
    appearance_card->content->addLayout(_row(QStringLiteral("Theme"), theme_combo));
    appearance_card->content->addWidget(show_splash_checkbox);
    general_layout->addWidget(appearance_card);

    // Companion.
    companion_card = new SettingsCard(QStringLiteral("Chatbot Companion"),
        QStringLiteral("Switch the chatbot on or off and choose the companion style."));
    character_group = new QButtonGroup(this);
    character_group->setExclusive(true);
    character_buttons.clear();
    character_previews.clear();
    assistant_enabled_checkbox
        = named(new QCheckBox(QStringLiteral("Enable chatbot companion")), "assistant_enabled_checkbox");
    companion_card->content->addWidget(assistant_enabled_checkbox);
    companion_card->content->addWidget(_build_character_picker());
    companion_layout->addWidget(companion_card);

    // General: start-up and tray.
    startup_card = new SettingsCard(QStringLiteral("Startup And Tray"),
        session_wording(QStringLiteral("Make Norvellix feel like a proper background companion when Windows starts."),
            QStringLiteral("Make Norvellix feel like a proper background companion when you log in.")));
    launch_at_startup_checkbox
        = named(new QCheckBox(session_wording(QStringLiteral("Launch Norvellix when Windows starts"),
                    QStringLiteral("Launch Norvellix when you log in"))),
            "launch_at_startup_checkbox");
    start_minimized_checkbox
        = named(new QCheckBox(QStringLiteral("Start minimized to tray on startup")), "start_minimized_checkbox");
    silent_startup_checkbox = named(
        new QCheckBox(QStringLiteral("Keep startup silent when launching minimized")), "silent_startup_checkbox");
    minimize_to_tray_checkbox
        = named(new QCheckBox(QStringLiteral("Minimize to tray when closing the window")), "minimize_to_tray_checkbox");
    for (QCheckBox *box :
        { launch_at_startup_checkbox, start_minimized_checkbox, silent_startup_checkbox, minimize_to_tray_checkbox })
        startup_card->content->addWidget(box);
    startup_status = named(new QLabel, "startup_status");
    startup_status->setWordWrap(true);
    startup_status->setStyleSheet(label_style("font-size: 12px; ", "text_secondary"));
    startup_card->content->addWidget(startup_status);
    general_layout->addWidget(startup_card);

    // Monitoring.
    monitoring_card = new SettingsCard(QStringLiteral("Monitoring"),
        QStringLiteral("Tune how aggressive tracking should be and how Norvellix responds to inactivity."));
    notifications_checkbox
        = named(new QCheckBox(QStringLiteral("Show desktop notifications")), "notifications_checkbox");
    idle_spin = named(new QSpinBox, "idle_spin");
    idle_spin->setRange(StoredPreferences::kIdleThresholdMin, StoredPreferences::kIdleThresholdMax);
    idle_spin->setSingleStep(1);
    idle_spin->setSuffix(QStringLiteral(" sec"));
    daily_limit_spin = named(new QSpinBox, "daily_limit_spin");
    daily_limit_spin->setRange(StoredPreferences::kDailyLimitMin, StoredPreferences::kDailyLimitMax);
    daily_limit_spin->setSingleStep(1);
    daily_limit_spin->setSuffix(QStringLiteral(" min"));
    monitoring_card->content->addWidget(notifications_checkbox);
    monitoring_card->content->addLayout(_row(QStringLiteral("Idle threshold"), idle_spin));
    monitoring_card->content->addLayout(_row(QStringLiteral("Daily wellbeing limit"), daily_limit_spin));
    monitoring_layout->addWidget(monitoring_card);

    // System status.
    about_card = new SettingsCard(QStringLiteral("System Status"),
        QStringLiteral("A quick summary of where Norvellix stores data and how the app is configured today."));
    app_version = named(plain_label(QStringLiteral("Version: ") + config().APP_VERSION), "app_version");
    about_card->content->addWidget(app_version);
    data_folder_label = named(
        plain_label(QStringLiteral("Data folder: ") + QDir::toNativeSeparators(config().DATA_DIR)), "data_folder_label");
    // The path may be long, and the user may want to copy it.
    data_folder_label->setWordWrap(true);
    data_folder_label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    about_card->content->addWidget(data_folder_label);
    run_onboarding_button = named(new QPushButton(QStringLiteral("Run Welcome Setup Again")), "run_onboarding_button");
    connect(run_onboarding_button, &QPushButton::clicked, this, [this] { Q_EMIT onboarding_requested(); });
    _style_button(run_onboarding_button, false);
    about_card->content->addWidget(run_onboarding_button);
    system_layout->addWidget(about_card);

    // Updates.
    update_card = new SettingsCard(
        QStringLiteral("Updates"), QStringLiteral("Check whether a newer Norvellix release is available."));
    current_version_label
        = named(plain_label(QStringLiteral("Current version: ") + config().APP_VERSION), "current_version_label");
    latest_version_label
        = named(plain_label(QStringLiteral("Latest version: Not checked yet")), "latest_version_label");
    update_status_label
        = named(plain_label(QStringLiteral("Use the button below to check for updates.")), "update_status_label");
    update_status_label->setWordWrap(true);
    update_progress = make_progress_bar(QStringLiteral("update_progress"));
    check_updates_button = named(new QPushButton(QStringLiteral("Check for Updates")), "check_updates_button");
    install_update_button = named(new QPushButton(QStringLiteral("Download and Install")), "install_update_button");
    connect(check_updates_button, &QPushButton::clicked, this, [this] { check_for_updates(); });
    connect(install_update_button, &QPushButton::clicked, this, [this] { download_and_install_update(); });
    _style_button(check_updates_button, true);
    _style_button(install_update_button, false);
    install_update_button->setEnabled(false);
    _pending_release_info.reset();
    auto *update_actions = new QHBoxLayout;
    update_actions->setSpacing(10);
    update_actions->addWidget(check_updates_button);
    update_actions->addWidget(install_update_button);
    update_card->content->addWidget(current_version_label);
    update_card->content->addWidget(latest_version_label);
    update_card->content->addWidget(update_progress);
    update_card->content->addWidget(update_status_label);
    update_card->content->addLayout(update_actions);
    system_layout->addWidget(update_card);

    // Feedback.
    feedback_card = new SettingsCard(QStringLiteral("Feedback"),
        QStringLiteral("Send ideas, bug reports, or general feedback directly from Norvellix."));
    feedback_type_combo = named(new QComboBox, "feedback_type_combo");
    feedback_type_combo->addItems(
        { QStringLiteral("Bug Report"), QStringLiteral("Feature Idea"), QStringLiteral("General Feedback") });
    feedback_email_input = named(new QLineEdit, "feedback_email_input");
    feedback_email_input->setPlaceholderText(QStringLiteral("Your email, optional"));
    feedback_message_input = named(new QTextEdit, "feedback_message_input");
    feedback_message_input->setPlaceholderText(QStringLiteral("What would you like to tell us?"));
    feedback_message_input->setMinimumHeight(140);
    feedback_status_label = named(plain_label(QString()), "feedback_status_label");
    feedback_status_label->setWordWrap(true);
    feedback_status_label->setStyleSheet(label_style("font-size: 12px; ", "text_secondary"));
    feedback_progress = make_progress_bar(QStringLiteral("feedback_progress"));
    send_feedback_button = named(new QPushButton(QStringLiteral("Send Feedback")), "send_feedback_button");
    connect(send_feedback_button, &QPushButton::clicked, this, [this] { send_feedback(); });
    _style_button(send_feedback_button, true);
    feedback_card->content->addLayout(_row(QStringLiteral("Type"), feedback_type_combo));
    feedback_card->content->addWidget(feedback_email_input);
    feedback_card->content->addWidget(feedback_message_input);
    feedback_card->content->addWidget(feedback_progress);
    feedback_card->content->addWidget(feedback_status_label);
    feedback_card->content->addWidget(send_feedback_button);
    support_layout->addWidget(feedback_card);

    for (QVBoxLayout *page_layout :
        { general_layout, companion_layout, monitoring_layout, system_layout, support_layout })
        page_layout->addStretch();

    reset_button = named(new QPushButton(QStringLiteral("Reset To Saved")), "reset_button");
    save_button = named(new QPushButton(QStringLiteral("Save Settings")), "save_button");
    connect(reset_button, &QPushButton::clicked, this,
        [this] { run_guarded(QStringLiteral("Settings refresh failed: "), [this] { refresh(); }); });
    connect(save_button, &QPushButton::clicked, this, [this] { save_settings(); });
    _style_button(reset_button, false);
    _style_button(save_button, true);
    layout->addStretch();

    // Outside the scroll area, so it stays in view on every page and at every scroll position.
    action_bar = named(new QFrame, "action_bar");
    action_bar->setStyleSheet(card_frame_style());
    auto *action_layout = new QHBoxLayout(action_bar);
    action_layout->setContentsMargins(18, 14, 18, 14);
    action_layout->setSpacing(10);
    action_layout->addStretch();
    action_layout->addWidget(reset_button);
    action_layout->addWidget(save_button);
    root->addWidget(action_bar);

    _apply_input_styles();
}

QProgressBar *SettingsView::make_progress_bar(const QString &name)
{
    auto *bar = new QProgressBar;
    bar->setObjectName(name);
    bar->setRange(0, 0);
    bar->setTextVisible(false);
    bar->setMinimumHeight(14);
    bar->setMaximumHeight(14);
    bar->setStyleSheet(palette_style(u"QProgressBar {\n"
                                     u"    background: {input_bg};\n"
                                     u"    border: 1px solid {border};\n"
                                     u"    border-radius: 8px;\n"
                                     u"    min-height: 10px;\n"
                                     u"    max-height: 10px;\n"
                                     u"}\n"
                                     u"QProgressBar::chunk {\n"
                                     u"    background: {primary};\n"
                                     u"    border-radius: 8px;\n"
                                     u"}\n"));
    bar->hide();
    return bar;
}

// ---- Building and styling blocks ----

std::pair<QWidget *, QVBoxLayout *> SettingsView::_settings_page()
{
    auto *page = new QWidget;
    auto *page_layout = new QVBoxLayout(page);
    page_layout->setContentsMargins(4, 16, 4, 4);
    page_layout->setSpacing(18);
    return { page, page_layout };
}

QString SettingsView::_settings_tab_stylesheet() const
{
    return palette_style(u"QTabWidget::pane {\n"
                         u"    border: none;\n"
                         u"    background: transparent;\n"
                         u"}\n"
                         u"QTabBar::tab {\n"
                         u"    background: {input_bg};\n"
                         u"    color: {text_secondary};\n"
                         u"    border: 1px solid {border};\n"
                         u"    border-radius: 10px;\n"
                         u"    padding: 9px 14px;\n"
                         u"    margin-right: 6px;\n"
                         u"    font-weight: 700;\n"
                         u"}\n"
                         u"QTabBar::tab:selected {\n"
                         u"    background: {selected_surface};\n"
                         u"    color: {primary};\n"
                         u"    border: 1px solid {primary};\n"
                         u"}\n"
                         u"QTabBar::tab:hover:!selected {\n"
                         u"    background: {panel_bg};\n"
                         u"    color: {text_primary};\n"
                         u"}\n");
}

QHBoxLayout *SettingsView::_row(const QString &label_text, QWidget *widget)
{
    auto *row = new QHBoxLayout;
    row->setSpacing(16);
    auto *label = new QLabel(label_text);
    label->setStyleSheet(label_style("font-size: 14px; font-weight: 700; ", "text_primary"));
    row->addWidget(label);
    row->addStretch();
    row->addWidget(widget);
    return row;
}

void SettingsView::_style_button(QPushButton *button, bool primary)
{
    if (primary) {
        button->setStyleSheet(palette_style(u"QPushButton {\n"
                                            u"    background: {primary};\n"
                                            u"    color: {button_text};\n"
                                            u"    border: none;\n"
                                            u"    border-radius: 12px;\n"
                                            u"    padding: 10px 18px;\n"
                                            u"    font-weight: 800;\n"
                                            u"}\n"
                                            u"QPushButton:hover {\n"
                                            u"    background: {primary_hover};\n"
                                            u"}\n")
            + control_rules());
    } else {
        button->setStyleSheet(secondary_button_style());
    }
}

QWidget *SettingsView::_wrap_layout(QLayout *layout)
{
    auto *widget = new QWidget;
    widget->setLayout(layout);
    return widget;
}

void SettingsView::_apply_input_styles()
{
    // "*", as a sheet without a selector reads: the rule also reaches the combo popup.
    const QString input_style = palette_style(u"* {background: {input_bg};color: {text_primary};border: 1px solid "
                                              u"{border};border-radius: 12px; padding: 8px 12px;}\n")
        + control_rules();
    for (QWidget *input : std::initializer_list<QWidget *> {
             theme_combo, idle_spin, daily_limit_spin, feedback_type_combo, feedback_email_input })
        input->setStyleSheet(input_style);
    fit_popup_to_items(theme_combo);
    fit_popup_to_items(feedback_type_combo);

    feedback_message_input->setStyleSheet(palette_style(u"QTextEdit {\n"
                                                        u"    background: {input_bg};\n"
                                                        u"    color: {text_primary};\n"
                                                        u"    border: 1px solid {border};\n"
                                                        u"    border-radius: 12px;\n"
                                                        u"    padding: 10px 12px;\n"
                                                        u"}\n"));

    for (QCheckBox *box : { assistant_enabled_checkbox, show_splash_checkbox, launch_at_startup_checkbox,
             start_minimized_checkbox, silent_startup_checkbox, minimize_to_tray_checkbox, notifications_checkbox })
        box->setStyleSheet(checkbox_style());
}

// ---- Companion picker ----

QWidget *SettingsView::_build_character_picker()
{
    auto *picker = new QVBoxLayout;
    picker->setSpacing(10);
    auto *title = new QLabel(QStringLiteral("Companion"));
    title->setStyleSheet(label_style("font-size: 14px; font-weight: 700; ", "text_primary"));
    picker->addWidget(title);

    auto *row = new QHBoxLayout;
    row->setSpacing(10);
    const QString card_style = palette_style(u"QPushButton {\n"
                                             u"    background: {input_bg};\n"
                                             u"    color: {text_primary};\n"
                                             u"    border: 1px solid {border};\n"
                                             u"    border-radius: 16px;\n"
                                             u"    padding: 10px 12px;\n"
                                             u"    text-align: center;\n"
                                             u"    font-size: 12px;\n"
                                             u"    font-weight: 700;\n"
                                             u"}\n"
                                             u"QPushButton:checked {\n"
                                             u"    border: 1px solid {primary};\n"
                                             u"    background: {selected_surface};\n"
                                             u"}\n"
                                             u"QPushButton:hover {\n"
                                             u"    background: {panel_bg};\n"
                                             u"}\n");
    const QString name_style = label_style("font-size: 13px; font-weight: 800; ", "text_primary");
    const QString subtitle_style = label_style("font-size: 11px; ", "text_secondary");

    for (const QString &key : BuddyWidget::available_characters()) {
        const QString name = companion_display_name(key);
        const QString subtitle = companion_description(key);

        auto *card = new QPushButton;
        card->setCheckable(true);
        card->setMinimumHeight(138);
        card->setStyleSheet(card_style);
        auto *card_layout = new QVBoxLayout(card);
        card_layout->setContentsMargins(8, 8, 8, 8);
        card_layout->setSpacing(6);
        auto *preview = new CompanionPreview(key);
        card_layout->addWidget(preview);
        // Plain text without interaction: a folder name is shown as it is, and clicks on the
        // labels reach the card.
        QLabel *name_label = plain_label(name);
        name_label->setAlignment(Qt::AlignCenter);
        name_label->setTextInteractionFlags(Qt::NoTextInteraction);
        name_label->setStyleSheet(name_style);
        card_layout->addWidget(name_label);
        QLabel *subtitle_label = plain_label(subtitle);
        subtitle_label->setAlignment(Qt::AlignCenter);
        subtitle_label->setWordWrap(true);
        subtitle_label->setTextInteractionFlags(Qt::NoTextInteraction);
        subtitle_label->setStyleSheet(subtitle_style);
        card_layout->addWidget(subtitle_label);

        character_group->addButton(card);
        character_buttons.emplace_back(key, card);
        character_previews.emplace_back(key, preview);
        connect(card, &QPushButton::clicked, this, [this, key] { _select_character(key); });
        row->addWidget(card, 1);
    }
    picker->addLayout(row);
    return _wrap_layout(picker);
}

void SettingsView::_select_character(const QString &name)
{
    // The exclusive group refuses to uncheck its checked card, so an unknown key changes nothing.
    for (const auto &[key, button] : character_buttons)
        button->setChecked(key == name);
}

QString SettingsView::selected_character() const
{
    return checked_key(character_buttons, QStringLiteral("zephel"));
}

// ---- Load and save ----

void SettingsView::refresh()
{
    const Database &database = services_.database;
    // The values in force: a stored value the shell replaced by its default shows that default.
    QStringList companions;
    for (const auto &entry : character_buttons)
        companions.append(entry.first);
    const StoredPreferences preferences = read_stored_preferences(database, config(), companions);
    theme_combo->setCurrentIndex(std::max(0, theme_combo->findData(preferences.theme)));
    _select_character(preferences.assistant_character);

    const StoredSettings stored(database,
        { QStringLiteral("assistant_enabled"), QStringLiteral("show_splash_on_manual_launch"),
            QStringLiteral("startup_launch_minimized"), QStringLiteral("silent_startup"),
            QStringLiteral("minimize_to_tray_on_close"), QStringLiteral("notifications_enabled") });
    assistant_enabled_checkbox->setChecked(stored.flag(QStringLiteral("assistant_enabled")));
    show_splash_checkbox->setChecked(stored.flag(QStringLiteral("show_splash_on_manual_launch")));
    launch_at_startup_checkbox->setChecked(_is_startup_enabled());
    start_minimized_checkbox->setChecked(stored.flag(QStringLiteral("startup_launch_minimized")));
    silent_startup_checkbox->setChecked(stored.flag(QStringLiteral("silent_startup")));
    minimize_to_tray_checkbox->setChecked(stored.flag(QStringLiteral("minimize_to_tray_on_close")));
    notifications_checkbox->setChecked(stored.flag(QStringLiteral("notifications_enabled")));

    idle_spin->setValue(preferences.idle_threshold);
    daily_limit_spin->setValue(preferences.daily_limit);

    current_version_label->setText(QStringLiteral("Current version: ") + config().APP_VERSION);
    latest_version_label->setText(QStringLiteral("Latest version: Not checked yet"));
    update_status_label->setText(QStringLiteral("Use the button below to check for updates."));
    update_progress->hide();
    _pending_release_info.reset();
    install_update_button->setEnabled(false);

    _refresh_startup_status();
}

void SettingsView::set_tray_available(bool available)
{
    minimize_to_tray_checkbox->setVisible(available);
    start_minimized_checkbox->setVisible(available);
}

SettingsSavedPayload SettingsView::saved_payload(
    const QString &character, bool startup_enabled, bool start_minimized) const
{
    SettingsSavedPayload payload;
    payload.insert(QStringLiteral("theme"), theme_combo->currentData().toString());
    payload.insert(QStringLiteral("assistant_enabled"), assistant_enabled_checkbox->isChecked());
    payload.insert(QStringLiteral("assistant_character"), character);
    payload.insert(QStringLiteral("startup_enabled"), startup_enabled);
    payload.insert(QStringLiteral("startup_launch_minimized"), start_minimized);
    payload.insert(QStringLiteral("silent_startup"), silent_startup_checkbox->isChecked());
    payload.insert(QStringLiteral("show_splash_on_manual_launch"), show_splash_checkbox->isChecked());
    payload.insert(QStringLiteral("minimize_to_tray_on_close"), minimize_to_tray_checkbox->isChecked());
    payload.insert(QStringLiteral("notifications_enabled"), notifications_checkbox->isChecked());
    payload.insert(QStringLiteral("idle_threshold"), idle_spin->value());
    payload.insert(QStringLiteral("daily_limit"), daily_limit_spin->value());
    return payload;
}

void SettingsView::save_settings()
{
    const bool startup_enabled = launch_at_startup_checkbox->isChecked();
    const bool start_minimized = start_minimized_checkbox->isChecked();
    const QString previous_theme = read_setting(services_.database, QStringLiteral("theme"), QStringLiteral("dark"));
    try {
        const QString character = selected_character();
        const std::pair<QString, QString> values[] = {
            { QStringLiteral("theme"), theme_combo->currentData().toString() },
            { QStringLiteral("assistant_enabled"), flag_text(assistant_enabled_checkbox->isChecked()) },
            { QStringLiteral("assistant_character"), character },
            { QStringLiteral("show_splash_on_manual_launch"), flag_text(show_splash_checkbox->isChecked()) },
            { QStringLiteral("silent_startup"), flag_text(silent_startup_checkbox->isChecked()) },
            { QStringLiteral("minimize_to_tray_on_close"), flag_text(minimize_to_tray_checkbox->isChecked()) },
            { QStringLiteral("notifications_enabled"), flag_text(notifications_checkbox->isChecked()) },
            { QStringLiteral("idle_threshold"), QString::number(idle_spin->value()) },
            { QStringLiteral("daily_limit"), QString::number(daily_limit_spin->value()) },
            { QStringLiteral("startup_launch_minimized"), flag_text(start_minimized) },
        };
        // Every key is tried, so one failure loses no other preference; the failed ones are named.
        QStringList failed;
        for (const auto &[key, value] : values) {
            if (!write_setting(services_.database, key, value))
                failed.append(key);
        }

        if (!_set_startup_enabled(startup_enabled, start_minimized)) {
            services_.dialogs.warning(this, QStringLiteral("Startup Setting"),
                session_wording(QStringLiteral("Norvellix could not update the Windows startup entry."),
                    QStringLiteral("Norvellix could not update its start-up entry for your login.")));
        }
        _refresh_startup_status();

        if (!failed.isEmpty()) {
            // Not a successful save: no signal, and the controls keep the user's edits.
            services_.dialogs.warning(this, QStringLiteral("Settings Error"),
                QStringLiteral("Could not save settings: could not store ") + failed.join(QStringLiteral(", ")));
            return;
        }

        // Delivered at once: the shell's handler reads the stored values back before this returns.
        Q_EMIT settings_saved(saved_payload(character, startup_enabled, start_minimized));
        _refresh_startup_status(true);

        const QString theme = theme_combo->currentData().toString();
        if (theme != previous_theme) {
            // The shell replaces the window holding this view: nothing may follow.
            Q_EMIT theme_requested(theme);
            return;
        }
    } catch (...) {
        services_.dialogs.warning(
            this, QStringLiteral("Settings Error"), QStringLiteral("Could not save settings: ") + current_error_text());
    }
}

// ---- Start with the session ----

QString SettingsView::_startup_command(bool start_minimized)
{
    return services_.autostart.command(
        start_minimized ? QStringList { QStringLiteral("--minimized") } : QStringList {});
}

bool SettingsView::_is_startup_enabled()
{
    return services_.autostart.exists();
}

bool SettingsView::_set_startup_enabled(bool enabled, bool start_minimized)
{
    if (!enabled)
        return services_.autostart.remove();
    return services_.autostart.write(start_minimized ? QStringList { QStringLiteral("--minimized") } : QStringList {});
}

void SettingsView::_refresh_startup_status(bool saved)
{
    const QString suffix = saved ? QStringLiteral(" Changes saved.") : QString();
    QString text;
    if (_is_startup_enabled()) {
        const QString mode = start_minimized_checkbox->isChecked() ? QStringLiteral("minimized to tray")
                                                                   : QStringLiteral("normal window");
        text = session_wording(
                   QStringLiteral("Windows startup is enabled."), QStringLiteral("Start-up at login is enabled."))
            + QStringLiteral(" Norvellix will launch in ") + mode + QStringLiteral(" mode.");
    } else {
        text = session_wording(QStringLiteral("Windows startup is currently disabled."),
            QStringLiteral("Start-up at login is currently disabled."));
    }
    startup_status->setText(text + suffix);
}

// ---- Update card ----

namespace {

const QString kUpdateFailedTitle = QStringLiteral("Update Failed");

// Whole percent of a download, cut off and kept within 0 to 100; 64-bit counts never overflow.
int download_percent(std::int64_t downloaded_bytes, std::int64_t total_bytes)
{
    const double share = static_cast<double>(downloaded_bytes) * 100.0 / static_cast<double>(total_bytes);
    return static_cast<int>(std::clamp(share, 0.0, 100.0));
}

QString non_empty_or(const std::optional<QString> &text, const QString &fallback)
{
    return text && !text->isEmpty() ? *text : fallback;
}

} // namespace

VersionKey SettingsView::_version_key(const std::optional<QString> &version_text)
{
    return version_key(version_text);
}

void SettingsView::check_for_updates()
{
    QPointer<SettingsView> alive(this);
    try {
        check_updates_button->setEnabled(false);
        install_update_button->setEnabled(false);
        check_updates_button->setText(QStringLiteral("Checking..."));
        update_progress->setRange(0, 0);
        update_progress->setTextVisible(false);
        update_progress->show();
        update_status_label->setText(QStringLiteral("Checking for updates..."));
        update_progress->repaint();
        update_status_label->repaint();
        QApplication::processEvents();
        if (!alive)
            return;

        ReleaseInfo release;
        if (services_.updater)
            release = services_.updater->get_latest_release_info();
        else
            release.error = QStringLiteral("No release source configured");

        const QString current = config().APP_VERSION;
        if (!release.success) {
            _pending_release_info.reset();
            update_status_label->setText(QStringLiteral("Update check failed: ")
                + non_empty_or(release.error, QStringLiteral("Unknown update error")));
        } else {
            const QString latest = non_empty_or(release.version, QStringLiteral("Unknown"));
            latest_version_label->setText(QStringLiteral("Latest version: ") + latest);
            if (_version_key(latest) > _version_key(current)) {
                const QString asset = non_empty_or(release.asset_name, QStringLiteral("installer"));
                const QString checksum = release.checksum_asset_name && !release.checksum_asset_name->isEmpty()
                    ? QStringLiteral(" Checksum asset detected: ") + *release.checksum_asset_name + QStringLiteral(".")
                    : QStringLiteral(" No checksum asset was found for this release.");
                _pending_release_info = release;
                install_update_button->setEnabled(true);
                update_status_label->setText(QStringLiteral("An update is available. You are on ") + current
                    + QStringLiteral(", and ") + latest + QStringLiteral(" is ready to download as ") + asset
                    + QStringLiteral(".") + checksum);
            } else {
                _pending_release_info.reset();
                update_status_label->setText(QStringLiteral("You're up to date. Norvellix ") + current
                    + QStringLiteral(" matches the latest release."));
            }
        }
    } catch (...) {
        const QString error = current_error_text();
        if (alive) {
            _pending_release_info.reset();
            install_update_button->setEnabled(false);
            update_status_label->setText(QStringLiteral("Update check failed: ")
                + (error.isEmpty() ? QStringLiteral("Unknown update error") : error));
        }
    }
    if (!alive)
        return;
    update_progress->hide();
    check_updates_button->setText(QStringLiteral("Check for Updates"));
    check_updates_button->setEnabled(true);
}

void SettingsView::download_and_install_update()
{
    // Everything the operation needs is copied first: the download lets events run, and a save
    // with a new theme can delete this view meanwhile. Widgets are touched only while `alive`;
    // boxes then have no parent.
    QPointer<SettingsView> alive(this);
    Dialogs &dialogs = services_.dialogs;
    Updater *const updater = services_.updater;
    ProcessLauncher *const launcher = services_.process_launcher;
    AppHandover *const handover = app_handover();
    const QString folder = services_.update_folder.isEmpty() ? update_folder_path() : services_.update_folder;

    // Back to "Download failed" with the error shown; the release stays held.
    const auto download_failed = [&](const QString &status, const QString &box_text) {
        if (alive) {
            update_progress->hide();
            update_progress->setTextVisible(false);
            check_updates_button->setEnabled(true);
            install_update_button->setText(QStringLiteral("Download and Install"));
            install_update_button->setEnabled(true);
            update_status_label->setText(status);
        }
        dialogs.warning(alive.data(), kUpdateFailedTitle, box_text);
    };
    const auto download_error = [&](const QString &error) {
        download_failed(QStringLiteral("The update download did not complete successfully: ") + error,
            QStringLiteral("Norvellix could not download the installer, so the update was stopped:\n\n") + error);
    };

    try {
        if (!_pending_release_info || !updater) {
            dialogs.information(this, QStringLiteral("No Update Ready"),
                QStringLiteral("Check for updates first so Norvellix knows which installer to download."));
            return;
        }
        const ReleaseInfo release = *_pending_release_info;
        const QString latest_version = release.version.value_or(QString());

        // No busy display: the request processes no events and returns soon.
        const ChecksumResult checksum = updater->fetch_release_checksum(release);
        if (checksum.error) {
            update_status_label->setText(QStringLiteral("Could not fetch the release checksum: ") + *checksum.error);
            dialogs.warning(this, QStringLiteral("Checksum Unavailable"),
                QStringLiteral("Norvellix could not fetch the checksum for this release:\n\n") + *checksum.error);
            return;
        }
        if (!checksum.digest || checksum.digest->isEmpty()) {
            dialogs.warning(this, QStringLiteral("Checksum Missing"),
                QStringLiteral("This release does not include a checksum file, so Norvellix will not run the "
                               "installer automatically. Upload the matching .sha256 asset and try again."));
            return;
        }
        const QMessageBox::StandardButton answer
            = dialogs.message_box({ QMessageBox::Question, this, QStringLiteral("Install Update"),
                QStringLiteral("Norvellix ") + latest_version
                    + QStringLiteral(" is ready.\n\nThe installer will be downloaded, checksum-verified, and then "
                                     "launched. Norvellix will close so the update can finish.\n\nContinue?"),
                QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes, {} });
        if (!alive || answer != QMessageBox::Yes)
            return;

        const QString download_url = release.download_url.value_or(QString());
        QString file_name;
        QString installer_path;
        try {
            file_name = installer_file_name_of(release.asset_name.value_or(QString()));
            ensure_private_folder(folder);
            installer_path = QDir(folder).filePath(file_name);
        } catch (...) {
            download_error(current_error_text());
            return;
        }

        check_updates_button->setEnabled(false);
        install_update_button->setEnabled(false);
        install_update_button->setText(QStringLiteral("Downloading..."));
        update_progress->setRange(0, 100);
        update_progress->setValue(0);
        update_progress->setTextVisible(true);
        update_progress->setFormat(QStringLiteral("%p%"));
        update_progress->show();
        update_status_label->setText(QStringLiteral("Downloading ") + file_name
            + QStringLiteral(" and verifying its checksum. This can take a moment."));
        update_progress->repaint();
        update_status_label->repaint();
        QApplication::processEvents();

        const auto on_progress = [alive](std::int64_t downloaded_bytes, std::int64_t total_bytes) {
            if (alive) {
                QProgressBar *bar = alive->update_progress;
                if (total_bytes > 0) {
                    bar->setRange(0, 100);
                    bar->setValue(download_percent(downloaded_bytes, total_bytes));
                } else {
                    bar->setRange(0, 0);
                }
            }
            QApplication::processEvents();
        };
        const DownloadResult downloaded
            = updater->download_update(download_url, installer_path, checksum.digest, on_progress);

        if (alive) {
            update_progress->hide();
            update_progress->setTextVisible(false);
            check_updates_button->setEnabled(true);
            install_update_button->setText(QStringLiteral("Download and Install"));
        }
        // The download let the event loop run: a quit chosen meanwhile stopped it and wins over
        // the hand-over.
        if (handover && handover->quit_requested()) {
            diag_line(QStringLiteral("Update installer not started: Norvellix is shutting down"));
            return;
        }
        if (!downloaded.path) {
            if (downloaded.checksum_mismatch) {
                download_failed(
                    QStringLiteral(
                        "The update download did not complete successfully, or checksum verification failed."),
                    QStringLiteral("Norvellix could not verify the downloaded installer, so the update was stopped."));
            } else {
                download_error(downloaded.error);
            }
            return;
        }
        try {
            if (!launcher)
                throw PlatformError("No way to start programs is available");
            if (!QFile::setPermissions(
                    *downloaded.path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner))
                throw PlatformError("The installer could not be made executable");
            launcher->start_detached(*downloaded.path, {});
        } catch (...) {
            const QString error = current_error_text();
            if (alive) {
                install_update_button->setEnabled(true);
                update_status_label->setText(QStringLiteral("Update installer could not be launched: ") + error);
            }
            dialogs.warning(alive.data(), QStringLiteral("Installer Launch Failed"),
                QStringLiteral("Norvellix downloaded the installer, but could not launch it:\n\n") + error);
            return;
        }
        if (alive) {
            update_status_label->setText(QStringLiteral("The installer for Norvellix ") + latest_version
                + QStringLiteral(" has been launched. The app will now close so the update can continue."));
        }
        dialogs.information(alive.data(), QStringLiteral("Installer Launched"),
            QStringLiteral("The verified installer has been launched. Norvellix will close now so the update can "
                           "proceed."));
        if (handover)
            handover->quit_for_installer();
    } catch (...) {
        const QString error = current_error_text();
        diag_line(QStringLiteral("Update installation failed: ") + error);
        download_error(error);
    }
}

// ---- Feedback ----

bool SettingsView::_looks_like_email(const QString &value)
{
    const qsizetype at = value.lastIndexOf(QLatin1Char('@'));
    return at >= 0 && value.indexOf(QLatin1Char('.'), at + 1) >= 0;
}

bool SettingsView::_feedback_delivery_ready() const
{
    const Config &settings = config();
    return !settings.FEEDBACK_SMTP_HOST.isEmpty() && settings.FEEDBACK_SMTP_PORT != 0
        && !settings.FEEDBACK_SMTP_USER.isEmpty() && !settings.FEEDBACK_SMTP_PASSWORD.isEmpty()
        && !settings.FEEDBACK_FROM_EMAIL.isEmpty();
}

void SettingsView::_send_feedback_email(const QString &subject, const QString &body, const QString &reply_to_email)
{
    const Config &settings = config();
    const QByteArray raw
        = build_feedback_message(subject, settings.FEEDBACK_FROM_EMAIL, settings.FEEDBACK_EMAIL, reply_to_email, body);
    if (!services_.mail_sender)
        throw MailError(QStringLiteral("This build cannot send mail"));
    services_.mail_sender->send(settings.FEEDBACK_FROM_EMAIL, settings.FEEDBACK_EMAIL, raw);
}

void SettingsView::send_feedback()
{
    QPointer<SettingsView> alive(this);
    Dialogs &dialogs = services_.dialogs;
    try {
        const QString reply_to = feedback_email_input->text().trimmed();
        const QString message = feedback_message_input->toPlainText().trimmed();
        if (!reply_to.isEmpty() && !_looks_like_email(reply_to)) {
            dialogs.information(
                this, QStringLiteral("Feedback"), QStringLiteral("Please enter a valid email address."));
            return;
        }
        if (message.isEmpty()) {
            dialogs.information(this, QStringLiteral("Feedback"),
                QStringLiteral("Please write a message before trying to send feedback."));
            return;
        }
        const QString feedback_type = feedback_type_combo->currentText();
        const QString subject = QStringLiteral("Norvellix Feedback - ") + feedback_type;
        const QString body = QStringLiteral("Feedback type: ") + feedback_type + QStringLiteral("\nContact email: ")
            + (reply_to.isEmpty() ? QStringLiteral("Not provided") : reply_to) + QStringLiteral("\nApp version: ")
            + config().APP_VERSION + QStringLiteral("\nPlatform: ") + QString::fromLatin1(kPlatformName)
            + QStringLiteral("\n\n") + message;

        if (!_feedback_delivery_ready()) {
            dialogs.warning(this, QStringLiteral("Feedback Not Configured"),
                QStringLiteral("Direct feedback sending is not configured yet."));
            if (alive)
                feedback_status_label->setText(QStringLiteral("Feedback is not available in this build yet."));
            return;
        }

        send_feedback_button->setEnabled(false);
        send_feedback_button->setText(QStringLiteral("Sending..."));
        feedback_progress->show();
        feedback_status_label->setText(QStringLiteral("Sending feedback..."));
        feedback_progress->repaint();
        feedback_status_label->repaint();
        QApplication::processEvents();
        if (!alive)
            return;

        try {
            _send_feedback_email(subject, body, reply_to);
        } catch (...) {
            const QString error = current_error_text();
            if (alive) {
                feedback_progress->hide();
                feedback_status_label->setText(QStringLiteral("Feedback could not be sent: ") + error);
            }
            dialogs.warning(alive.data(), QStringLiteral("Feedback Failed"),
                QStringLiteral("Norvellix could not send the feedback email:\n\n") + error);
            if (alive) {
                send_feedback_button->setEnabled(true);
                send_feedback_button->setText(QStringLiteral("Send Feedback"));
                feedback_progress->hide();
            }
            return;
        }
        send_feedback_button->setEnabled(true);
        send_feedback_button->setText(QStringLiteral("Send Feedback"));
        feedback_progress->hide();
        feedback_status_label->setText(QStringLiteral("Feedback sent to Norvellix successfully."));
        feedback_message_input->clear();
    } catch (...) {
        diag_line(QStringLiteral("Feedback could not be sent: ") + current_error_text());
    }
}

} // namespace norvellix
