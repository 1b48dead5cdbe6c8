#pragma once

#include "platform/platform.h"

#include <QStringList>

#include <optional>

namespace norvellix {

// A trash that records the paths it is handed and moves nothing; it can be made to fail.
class FakeRecycleBin final : public RecycleBin {
public:
    void move_to_trash(const QString &path) override;

    QStringList trashed;
    // Every call throws PlatformError with this error number.
    std::optional<int> error;
};

// An opener that records what it is asked to open; it can be made to refuse, a path with
// `reason`, an address without one (open_url answers false).
class FakeDesktopOpener final : public DesktopOpener {
public:
    void open_path(const QString &path) override;
    bool open_url(const QUrl &url) override;

    QStringList opened_paths;
    QStringList opened_urls;
    bool refuse = false;
    QString reason = QStringLiteral("no program on this desktop is set up to open it");
};

} // namespace norvellix
