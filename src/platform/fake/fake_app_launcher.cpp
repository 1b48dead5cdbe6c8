#include "platform/fake/fake_app_launcher.h"

namespace norvellix {

LaunchOutcome FakeAppLauncher::start(const QString &target)
{
    std::lock_guard lock(mutex_);
    starts_ << target;
    return outcomes_.value(target, LaunchOutcome::missing(QStringLiteral("no such file: ") + target));
}

void FakeAppLauncher::set_outcome(const QString &target, LaunchOutcome outcome)
{
    std::lock_guard lock(mutex_);
    outcomes_.insert(target, std::move(outcome));
}

QStringList FakeAppLauncher::starts() const
{
    std::lock_guard lock(mutex_);
    return starts_;
}

} // namespace norvellix
