#include "platform/fake/fake_app_launcher.h"

namespace norvellix {

LaunchOutcome FakeAppLauncher::start(const QString &target)
{
    std::lock_guard lock(mutex_);
    starts_ << target;
    return outcomes_.value(target, LaunchOutcome::missing(QStringLiteral("no such file: ") + target));
}

LaunchTargetKind FakeAppLauncher::target_kind(const QString &target)
{
    std::lock_guard lock(mutex_);
    if (const auto it = kinds_.constFind(target); it != kinds_.constEnd())
        return *it;
    const auto outcome = outcomes_.constFind(target);
    return outcome == outcomes_.constEnd() || outcome->kind == LaunchOutcome::Kind::not_found
        ? LaunchTargetKind::missing
        : LaunchTargetKind::application;
}

void FakeAppLauncher::set_kind(const QString &target, LaunchTargetKind kind)
{
    std::lock_guard lock(mutex_);
    kinds_.insert(target, kind);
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

QStringList FakeAppDiscovery::hits(const QString &requested_key, const QStringList &)
{
    std::lock_guard lock(mutex_);
    searches_ << requested_key;
    return hits_.value(requested_key);
}

void FakeAppDiscovery::set_hits(const QString &requested_key, QStringList hits)
{
    std::lock_guard lock(mutex_);
    hits_.insert(requested_key, std::move(hits));
}

QStringList FakeAppDiscovery::searches() const
{
    std::lock_guard lock(mutex_);
    return searches_;
}

} // namespace norvellix
