#pragma once

#include <QString>
#include <QVariantMap>
#include <QWidget>

namespace norvellix {

// What a settings save hands to the shell; keys may be absent.
using SettingsSavedPayload = QVariantMap;

// What the update card needs of the application around it once an installer runs.
class AppHandover {
public:
    virtual ~AppHandover() = default;

    // Whether the program has been asked to quit (the download lets the tray's Quit run).
    virtual bool quit_requested() const = 0;
    // Hands over to the started installer: the normal stop sequence, then the end of the
    // program, shortly after this returns.
    virtual void quit_for_installer() = 0;
};

// The settings page as the main window sees it.
class SettingsViewBase : public QWidget {
    Q_OBJECT

public:
    explicit SettingsViewBase(QWidget *parent = nullptr)
        : QWidget(parent)
    {
    }

    // Reads every setting into the controls again. Failures reach the caller.
    virtual void refresh() = 0;
    // Whether a system tray is there: without one the choices that hide the window to the tray
    // are not offered (their stored values are kept).
    virtual void set_tray_available(bool available) { Q_UNUSED(available); }

    // Set by the shell where it connects the signals; null: an installer is started, but the
    // program is not ended.
    void set_app_handover(AppHandover *handover) { app_handover_ = handover; }
    AppHandover *app_handover() const { return app_handover_; }

Q_SIGNALS:
    // After every successful save, once every key is stored.
    void settings_saved(const norvellix::SettingsSavedPayload &payload);
    // Right after settings_saved, only when the saved theme differs from the stored one. The
    // handler may replace the window that holds this view before the save returns.
    void theme_requested(const QString &theme_name);
    void onboarding_requested();

private:
    AppHandover *app_handover_ = nullptr;
};

} // namespace norvellix
