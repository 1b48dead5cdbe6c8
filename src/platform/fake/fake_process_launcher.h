#pragma once

#include "platform/process_launcher.h"

#include <QList>

#include <optional>

namespace norvellix {

// Records every start instead of starting anything; fails with a given text on demand.
class FakeProcessLauncher final : public ProcessLauncher {
public:
    struct Start {
        QString program;
        QStringList arguments;
    };

    void start_detached(const QString &program, const QStringList &arguments) override;

    QList<Start> starts; // also the failed ones
    std::optional<QString> failure; // each start throws PlatformError with this text
};

} // namespace norvellix
