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
    // The kind set for the target; else an application when a start of it is scripted to start
    // or fail, and missing when it is not.
    LaunchTargetKind target_kind(const QString &target) override;

    void set_outcome(const QString &target, LaunchOutcome outcome);
    void set_kind(const QString &target, LaunchTargetKind kind);
    void set_started(const QString &target) { set_outcome(target, LaunchOutcome::started_ok()); }
    QStringList starts() const;

private:
    mutable std::mutex mutex_;
    QHash<QString, LaunchOutcome> outcomes_;
    QHash<QString, LaunchTargetKind> kinds_;
    QStringList starts_;
};

// Scripted discovery for tests: the hits set for a requested key (none by default); every
// search is recorded as the key asked for.
class FakeAppDiscovery final : public AppDiscovery {
public:
    QStringList hits(const QString &requested_key, const QStringList &candidates) override;

    void set_hits(const QString &requested_key, QStringList hits);
    QStringList searches() const;

private:
    mutable std::mutex mutex_;
    QHash<QString, QStringList> hits_;
    QStringList searches_;
};

} // namespace norvellix
