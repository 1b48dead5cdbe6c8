#pragma once

#include <QString>
#include <QVariantMap>
#include <QWidget>

namespace norvellix {

// What a settings save hands to the shell; keys may be absent.
using SettingsSavedPayload = QVariantMap;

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

Q_SIGNALS:
    // After every successful save, once every key is stored.
    void settings_saved(const norvellix::SettingsSavedPayload &payload);
    // Right after settings_saved, only when the saved theme differs from the stored one. The
    // handler may replace the window that holds this view before the save returns.
    void theme_requested(const QString &theme_name);
    void onboarding_requested();
};

} // namespace norvellix
