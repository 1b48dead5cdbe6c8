#pragma once

#include <QDialog>
#include <QVariantMap>

#include <memory>

namespace norvellix {

// What the welcome setup hands to the shell when it finishes; keys may be absent.
using OnboardingPayload = QVariantMap;

// The welcome setup as the shell sees it: a modal dialog run with exec().
class OnboardingDialogBase : public QDialog {
    Q_OBJECT

public:
    explicit OnboardingDialogBase(QWidget *parent = nullptr)
        : QDialog(parent)
    {
    }

    // Whether the desktop has a system tray: without one the choices that hide the window to
    // the tray are not offered, as in the settings.
    virtual void set_tray_available(bool available) { Q_UNUSED(available); }

Q_SIGNALS:
    // When the user finishes, after every payload key has been stored and before the dialog
    // closes; never when it is closed without finishing.
    void onboarding_completed(const norvellix::OnboardingPayload &payload);
};

// Makes a new welcome-setup dialog for each showing.
class OnboardingDialogFactory {
public:
    virtual ~OnboardingDialogFactory() = default;

    // Null when this build has no welcome setup.
    virtual std::unique_ptr<OnboardingDialogBase> create_onboarding_dialog(QWidget *parent) = 0;
};

// The program's welcome setup: not available yet, so there is none to show.
class NoOnboardingDialogs final : public OnboardingDialogFactory {
public:
    std::unique_ptr<OnboardingDialogBase> create_onboarding_dialog(QWidget *) override { return nullptr; }
};

} // namespace norvellix
