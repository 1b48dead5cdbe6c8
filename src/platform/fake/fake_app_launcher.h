#pragma once

#include "platform/platform.h"

#include <QHash>
#include <QStringList>

#include <mutex>

namespace norvellix {

// Scripted application starts for tests: each target has an outcome (not_found by default) and
// every start is recorded in order.
class FakeAppLauncher final : public AppLauncher {
public:
    LaunchOutcome start(const QString &target) override;

    void set_outcome(const QString &target, LaunchOutcome outcome);
    void set_started(const QString &target) { set_outcome(target, LaunchOutcome::started_ok()); }
    QStringList starts() const;

private:
    mutable std::mutex mutex_;
    QHash<QString, LaunchOutcome> outcomes_;
    QStringList starts_;
};

} // namespace norvellix
