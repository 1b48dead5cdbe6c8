#pragma once

#include "platform/session_autostart.h"

#include <optional>

namespace norvellix {

// An autostart entry held in memory. Writing or removing can be made to fail, or to throw
// PlatformError; the command is the executable in quotes followed by the arguments.
class FakeSessionAutostart final : public SessionAutostart {
public:
    enum class Mode { ok, write_fails, remove_fails, throws };

    bool exists() override;
    QString command(const QStringList &arguments) override;
    bool write(const QStringList &arguments) override;
    bool remove() override;

    Mode mode = Mode::ok;
    QString executable = QStringLiteral("/opt/norvellix/norvellix");
    bool present = false;
    // The command of the last successful write; kept when the entry is removed.
    std::optional<QString> last_command;
    int writes = 0; // calls of write(), failed ones too
    int removes = 0; // calls of remove(), failed ones too
};

} // namespace norvellix
