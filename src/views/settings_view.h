#pragma once

#include "core/updater.h"
#include "core/version_key.h"
#include "views/settings_services.h"
#include "views/settings_view_base.h"

#include <QFrame>
#include <QString>
#include <QWidget>

#include <optional>
#include <utility>
#include <vector>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QHBoxLayout;
class QLabel;
class QLayout;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QSpinBox;
class QTabWidget;
class QTextEdit;
class QVBoxLayout;

namespace norvellix {

class BuddyWidget;

// A titled card of a settings page; callers fill `content`.
class SettingsCard : public QFrame {
    Q_OBJECT

public:
    SettingsCard(const QString &title, const QString &subtitle);

    QVBoxLayout *content = nullptr;
};

// The 72 x 72 live preview of one companion in the picker, drawn at rest as on the desktop.
class CompanionPreview : public QWidget {
    Q_OBJECT

public:
    explicit CompanionPreview(const QString &character_name);

    BuddyWidget *preview = nullptr;
};

// The SETTINGS tab: a hero, five pages of cards and an action bar fixed below the scrolling
// area. Every preference is loaded by refresh() and stored by save_settings(); start with the
// session is the one preference applied here. Styled from the live palette once, when built.
class SettingsView final : public SettingsViewBase {
    Q_OBJECT

public:
    // Builds every widget, then loads the stored settings; a failure reaches the caller.
    explicit SettingsView(SettingsServices services);

    // Loads the settings, the start-with-session state and the update card's first state.
    // A failed settings read gives its default; other failures reach the caller.
    void refresh() override;
    void set_tray_available(bool available) override;
    // Stores every control, updates the start-with-session entry and tells the shell. Reports
    // its own failures; never throws.
    void save_settings();

    // The update card and the feedback form.
    void check_for_updates();
    void download_and_install_update();
    void send_feedback();
    // The key of version_key ("5-rc2" gives 5 with the suffix "-rc2").
    static VersionKey _version_key(const std::optional<QString> &version_text);
    // Contains "@" and a "." after the last "@"; nothing else is tested.
    static bool _looks_like_email(const QString &value);
    // Server, port, user, password and sender all set in the configuration.
    bool _feedback_delivery_ready() const;
    // Builds the mail and hands it to the mail sender. Throws MailError (or what the sender
    // throws); catches nothing.
    void _send_feedback_email(const QString &subject, const QString &body, const QString &reply_to_email);

    // Start with the session.
    QString _startup_command(bool start_minimized);
    bool _is_startup_enabled();
    bool _set_startup_enabled(bool enabled, bool start_minimized);
    void _refresh_startup_status(bool saved = false);

    // Companion picker. Selecting checks the card of `name`; an unknown key leaves the check as
    // it was. It stores nothing and emits nothing.
    QWidget *_build_character_picker();
    void _select_character(const QString &name);

    // Building and styling blocks.
    std::pair<QWidget *, QVBoxLayout *> _settings_page();
    QString _settings_tab_stylesheet() const;
    QHBoxLayout *_row(const QString &label_text, QWidget *widget);
    void _style_button(QPushButton *button, bool primary);
    QWidget *_wrap_layout(QLayout *layout);
    void _apply_input_styles();

    QTabWidget *settings_tabs = nullptr;
    SettingsCard *appearance_card = nullptr;
    SettingsCard *startup_card = nullptr;
    SettingsCard *companion_card = nullptr;
    SettingsCard *monitoring_card = nullptr;
    SettingsCard *about_card = nullptr;
    SettingsCard *update_card = nullptr;
    SettingsCard *feedback_card = nullptr;

    QComboBox *theme_combo = nullptr;
    QCheckBox *show_splash_checkbox = nullptr;
    QCheckBox *launch_at_startup_checkbox = nullptr;
    QCheckBox *start_minimized_checkbox = nullptr;
    QCheckBox *silent_startup_checkbox = nullptr;
    QCheckBox *minimize_to_tray_checkbox = nullptr;
    QLabel *startup_status = nullptr;
    QCheckBox *assistant_enabled_checkbox = nullptr;
    QCheckBox *notifications_checkbox = nullptr;
    QSpinBox *idle_spin = nullptr;
    QSpinBox *daily_limit_spin = nullptr;
    QLabel *app_version = nullptr;
    QPushButton *run_onboarding_button = nullptr;
    QLabel *current_version_label = nullptr;
    QLabel *data_folder_label = nullptr; // the System card's data directory
    QLabel *latest_version_label = nullptr;
    QProgressBar *update_progress = nullptr;
    QLabel *update_status_label = nullptr;
    QPushButton *check_updates_button = nullptr;
    QPushButton *install_update_button = nullptr;
    QComboBox *feedback_type_combo = nullptr;
    QLineEdit *feedback_email_input = nullptr;
    QTextEdit *feedback_message_input = nullptr;
    QProgressBar *feedback_progress = nullptr;
    QLabel *feedback_status_label = nullptr;
    QPushButton *send_feedback_button = nullptr;
    QFrame *action_bar = nullptr;
    QPushButton *reset_button = nullptr;
    QPushButton *save_button = nullptr;

    // The companion cards in card order; exactly one is checked once loaded.
    QButtonGroup *character_group = nullptr;
    std::vector<std::pair<QString, QPushButton *>> character_buttons;
    std::vector<std::pair<QString, CompanionPreview *>> character_previews;
    // A newer release found by the last update check.
    std::optional<ReleaseInfo> _pending_release_info;

private:
    void _build_ui();
    QProgressBar *make_progress_bar(const QString &name);
    QString selected_character() const;
    SettingsSavedPayload saved_payload(const QString &character, bool startup_enabled, bool start_minimized) const;

    SettingsServices services_;
};

} // namespace norvellix
