#include "support/fake_onboarding.h"

#include "core/database/database.h"

#include <utility>

namespace norvellix::test {

FakeOnboardingDialog::FakeOnboardingDialog(
    QWidget *parent, Database &database, OnboardingPayload payload, bool finish, std::function<int()> run)
    : OnboardingDialogBase(parent)
    , database_(database)
    , payload_(std::move(payload))
    , finish_(finish)
    , run_(std::move(run))
{
}

int FakeOnboardingDialog::exec()
{
    setModal(true);
    ran_modal = isModal();
    if (run_)
        return run_();
    if (!finish_)
        return Rejected;
    for (auto it = payload_.cbegin(); it != payload_.cend(); ++it) {
        const QString text = it.value().typeId() == QMetaType::Bool
            ? (it.value().toBool() ? QStringLiteral("true") : QStringLiteral("false"))
            : it.value().toString();
        database_.set_setting(it.key(), text);
    }
    database_.set_setting(QStringLiteral("onboarding_completed"), QStringLiteral("true"));
    Q_EMIT onboarding_completed(payload_);
    return Accepted;
}

std::unique_ptr<OnboardingDialogBase> FakeOnboardingDialogs::create_onboarding_dialog(QWidget *parent)
{
    ++requests;
    if (!available)
        return nullptr;
    auto dialog = std::make_unique<FakeOnboardingDialog>(parent, database_, payload, finish, run);
    dialogs.append(dialog.get());
    parents.append(parent);
    return dialog;
}

} // namespace norvellix::test
