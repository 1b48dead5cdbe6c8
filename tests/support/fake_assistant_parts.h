#pragma once

#include "assistant/assistant_logger.h"
#include "assistant/assistant_parts.h"
#include "base/random.h"
#include "support/fake_assistant_engine.h"
#include "support/fake_companion.h"
#include "support/fake_shell.h"

#include <QPointer>
#include <QRect>
#include <QStringList>

#include <functional>

#include <memory>
#include <optional>

namespace norvellix::test {

// Writes "log INFO <text>" and "log ERROR <text>" into the shared log and keeps the lines.
class RecordingAssistantLogger final : public AssistantLogger {
public:
    explicit RecordingAssistantLogger(std::shared_ptr<ShellLog> log)
        : log_(std::move(log))
    {
    }
    void info(const QString &text) override
    {
        lines.append(QStringLiteral("INFO ") + text);
        log_->calls.append(QStringLiteral("log INFO ") + text);
    }
    void error(const QString &text) override
    {
        lines.append(QStringLiteral("ERROR ") + text);
        log_->calls.append(QStringLiteral("log ERROR ") + text);
    }
    // The lines that start with `prefix` ("ERROR Error handling").
    QStringList matching(const QString &prefix) const
    {
        return lines.filter(QRegularExpression(QStringLiteral("^") + QRegularExpression::escape(prefix)));
    }

    QStringList lines;

private:
    std::shared_ptr<ShellLog> log_;
};

// Makes the fakes: "parts make_engine", "parts make_companion", "parts make_generator" are
// recorded (and fail when among the log's failures). The companion is shown when
// `companion_visible`; without `with_companion` or `with_generator` that part is null.
class FakeAssistantParts final : public AssistantParts {
public:
    FakeAssistantParts(Clock &clock, std::shared_ptr<ShellLog> log);

    std::unique_ptr<AssistantEngine> make_engine(ActivityMonitor *monitor, std::shared_ptr<AssistantStore> db,
        std::shared_ptr<AssistantMemoryStore> memory, QObject *host_app) override;
    std::unique_ptr<CompanionWindow> make_companion(
        ActivityMonitor *monitor, std::shared_ptr<AssistantStore> db) override;
    std::unique_ptr<ReplyGenerator> make_generator(std::shared_ptr<AssistantStore> db) override;
    std::optional<QRect> available_area() const override { return area; }
    SystemLoadSource *system_load() override { return load; }
    Clock &clock() override { return clock_; }
    std::shared_ptr<RandomSource> random() override { return random_source; }
    WindowControl *window_control() override { return windows; }

    bool with_companion = true;
    bool companion_visible = true;
    bool with_generator = true;
    int companion_size = 128;
    std::optional<QRect> area = QRect(0, 0, 1920, 1080);
    SystemLoadSource *load = nullptr;
    // What the companion shapes its input and looks for a full-screen window through; none by default.
    WindowControl *windows = nullptr;
    // Given to the engines made from now on.
    const WellbeingAnalyzer *analyzer = nullptr;
    std::shared_ptr<RandomSource> random_source = std::make_shared<SystemRandom>();
    // The memory handed to the last engine made.
    std::shared_ptr<AssistantMemoryStore> memory;
    // When set, makes the engines in place of FakeAssistantEngine (`engine` then stays null).
    std::function<std::unique_ptr<AssistantEngine>(
        std::shared_ptr<AssistantStore> db, std::shared_ptr<AssistantMemoryStore> memory)>
        engine_maker;
    // The objects made last (null once destroyed).
    QPointer<FakeAssistantEngine> engine;
    QPointer<FakeCompanion> companion;
    FakeReplyGenerator *generator = nullptr;

private:
    Clock &clock_;
    std::shared_ptr<ShellLog> log_;
};

} // namespace norvellix::test
