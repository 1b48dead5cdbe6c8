#pragma once

#include "ai_assistant/buddy_controller.h"
#include "ai_assistant/buddy_widget.h"
#include "ai_assistant/chat_widgets.h"
#include "base/clock.h"
#include "base/random.h"
#include "config.h"
#include "support/diag_capture.h"
#include "support/fake_assistant_parts.h"
#include "support/scoped_config.h"
#include "support/temp_data_dir.h"

#include <QPropertyAnimation>
#include <QTimer>

#include <deque>
#include <memory>
#include <stdexcept>
#include <variant>

namespace norvellix::test {

// Draws handed out in the order they were queued; a draw of the wrong kind or past the end
// throws, so a test sees every draw it did not expect.
class QueuedRandom final : public RandomSource {
public:
    void reals(std::initializer_list<double> values)
    {
        for (double value : values)
            draws_.emplace_back(value);
    }
    void ints(std::initializer_list<int> values)
    {
        for (int value : values)
            draws_.emplace_back(value);
    }
    double real01() override { return std::get<double>(next()); }
    int index(int n) override
    {
        const int value = std::get<int>(next());
        if (value < 0 || value >= n)
            throw std::logic_error("scripted index out of range");
        return value;
    }
    int int_inclusive(int a, int b) override
    {
        const int value = std::get<int>(next());
        if (value < a || value > b)
            throw std::logic_error("scripted integer out of range");
        return value;
    }
    bool empty() const { return draws_.empty(); }

private:
    std::variant<double, int> next()
    {
        if (draws_.empty())
            throw std::logic_error("no scripted draw left");
        const std::variant<double, int> value = draws_.front();
        draws_.pop_front();
        return value;
    }

    std::deque<std::variant<double, int>> draws_;
};

// A companion over fake parts (engine, area, clock at 10:00:00 local), scripted draws and
// captured diagnostic lines, in a private data folder.
struct BuddyRig {
    BuddyRig() { parts.area = QRect(0, 0, 1920, 1040); }

    // The start point is drawn from the queue: `start` unless the test queued its own.
    DesktopBuddy &build(bool external, QPoint start = QPoint(400, 300))
    {
        if (random.empty())
            random.ints({ start.x(), start.y() });
        buddy = std::make_unique<DesktopBuddy>(nullptr, nullptr, external, &parts, &random);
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
    QueuedRandom random;
    DiagCapture diag;
    std::unique_ptr<DesktopBuddy> buddy;
};

} // namespace norvellix::test
