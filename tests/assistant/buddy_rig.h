#pragma once

#include "assistant/buddy_controller.h"
#include "assistant/companion/buddy_widget.h"
#include "assistant/companion/chat_widgets.h"
#include "assistant/companion/pixel_glide.h"
#include "base/clock.h"
#include "base/random.h"
#include "config.h"
#include "support/diag_capture.h"
#include "support/fake_assistant_parts.h"
#include "support/scoped_config.h"
#include "support/scripted_random.h"
#include "support/temp_data_dir.h"

#include <QPropertyAnimation>
#include <QTimer>

#include <memory>

namespace norvellix::test {

// A companion over fake parts (engine, area, clock at 10:00:00 local), scripted draws and
// captured diagnostic lines, in a private data folder.
struct BuddyRig {
    BuddyRig()
    {
        parts.area = QRect(0, 0, 1920, 1040);
        parts.random_source = random_source;
    }

    // The start point is drawn from the queue: `start` unless the test queued its own.
    DesktopBuddy &build(bool external, QPoint start = QPoint(400, 300))
    {
        if (random.remaining() == 0) {
            random.push_int(start.x());
            random.push_int(start.y());
        }
        buddy = std::make_unique<DesktopBuddy>(nullptr, nullptr, external, &parts);
        return *buddy;
    }
    QStringList buddy_lines() const { return diag.lines().filter(QStringLiteral("[Buddy] ")); }

    TempDataDir dir;
    ScopedTimeZone zone { QStringLiteral("UTC0") };
    Config config { true, QString(), dir.path() + QStringLiteral("/app") };
    ScopedConfig registered { config };
    TestClock clock { QStringLiteral("2025-06-03 10:00:00") };
    std::shared_ptr<ShellLog> log = std::make_shared<ShellLog>();
    FakeAssistantParts parts { clock, log };
    std::shared_ptr<ScriptedRandom> random_source = std::make_shared<ScriptedRandom>();
    ScriptedRandom &random = *random_source;
    DiagCapture diag;
    std::unique_ptr<DesktopBuddy> buddy;
};

} // namespace norvellix::test
