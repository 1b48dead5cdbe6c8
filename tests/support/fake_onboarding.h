#pragma once

#include "views/onboarding_dialog_base.h"

#include <QList>
#include <QPointer>

#include <functional>

namespace norvellix {
class Database;
}

namespace norvellix::test {

// A welcome setup that finishes (or is closed) as soon as it runs: exec() stores every payload
// key in the settings (booleans as "true"/"false"), then emits onboarding_completed when it
// finishes; it returns at once.
class FakeOnboardingDialog final : public OnboardingDialogBase {
    Q_OBJECT

public:
    FakeOnboardingDialog(
        QWidget *parent, Database &database, OnboardingPayload payload, bool finish, std::function<int()> run = {});

    int exec() override;

    // Whether the dialog was modal while it ran, and what it saw of the settings hand-off.
    bool ran_modal = false;

private:
    Database &database_;
    OnboardingPayload payload_;
    bool finish_;
    std::function<int()> run_;
};

// Hands out fake welcome-setup dialogs with the scripted payload; or none at all, as the
// program's own build does, when `available` is false.
class FakeOnboardingDialogs final : public OnboardingDialogFactory {
public:
    explicit FakeOnboardingDialogs(Database &database)
        : database_(database)
    {
    }

    std::unique_ptr<OnboardingDialogBase> create_onboarding_dialog(QWidget *parent) override;

    bool available = true;
    OnboardingPayload payload;
    bool finish = true;
    // When set, exec() runs this in place of the scripted finish and returns its result (a
    // dialog that waits in its own event loop).
    std::function<int()> run;
    // Every dialog made (null once destroyed) and the parent it was given.
    QList<QPointer<FakeOnboardingDialog>> dialogs;
    QList<QWidget *> parents;
    int requests = 0; // calls of create_onboarding_dialog

private:
    Database &database_;
};

} // namespace norvellix::test
