#pragma once

#include "platform/platform.h"

#include <QStringList>

#include <mutex>
#include <optional>

namespace norvellix {

// Media keys that record each press as its key events, "down 175" then "up 175"; they can be
// made to fail.
class FakeMediaKeys final : public MediaKeys {
public:
    void press(int virtual_key) override;

    QStringList events() const;
    // Every press throws PlatformError with this text, and records nothing.
    void set_failure(const QString &text);

private:
    mutable std::mutex mutex_;
    QStringList events_;
    std::optional<QString> failure_;
};

} // namespace norvellix
