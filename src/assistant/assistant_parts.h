#pragma once

#include "platform/platform.h"

#include <QRect>

#include <memory>
#include <optional>

class QObject;

namespace norvellix {

class ActivityMonitor;
class AssistantEngine;
class AssistantMemoryStore;
class AssistantStore;
class Clock;
class CompanionWindow;
class RandomSource;
class ReplyGenerator;
class SystemLoadSource;

// What an assistant controller is built from: its engine, companion and reply generator, the
// screen area it places the companion in, the load source it judges the machine by and its clock.
// Used on the user-interface thread; a controller keeps a pointer, so the parts must outlive it.
class AssistantParts {
public:
    virtual ~AssistantParts() = default;

    // A new engine whose thread is not started. The stores are shared: the engine may outlive the
    // controller. `memory` is the controller's memory, which the engine's actions also change.
    // Failures are exceptions.
    virtual std::unique_ptr<AssistantEngine> make_engine(ActivityMonitor *monitor, std::shared_ptr<AssistantStore> db,
        std::shared_ptr<AssistantMemoryStore> memory, QObject *host_app)
        = 0;
    // A companion in external response mode, already shown; null when there is none to make.
    virtual std::unique_ptr<CompanionWindow> make_companion(
        ActivityMonitor *monitor, std::shared_ptr<AssistantStore> db)
        = 0;
    // Null when there is no generator.
    virtual std::unique_ptr<ReplyGenerator> make_generator(std::shared_ptr<AssistantStore> db) = 0;
    // The primary screen's area less the panels; none without a screen.
    virtual std::optional<QRect> available_area() const = 0;
    // The assistant's own load source (not the monitor's, so their readings do not split each
    // other's intervals); null when there is none.
    virtual SystemLoadSource *system_load() = 0;
    virtual Clock &clock() = 0;
    // The source of every random choice of the assistant; shared, as the engine may outlive the
    // parts.
    virtual std::shared_ptr<RandomSource> random() = 0;
    // The desktop's window requests the companion uses (input shapes, the full-screen check);
    // null where there are none.
    virtual WindowControl *window_control() { return nullptr; }
};

// The program's parts: the wellbeing rule engine over the real analyser and the action executor, the
// desktop companion, the template reply generator, the primary screen of the running Qt application.
class ProductionAssistantParts final : public AssistantParts {
public:
    // `load` may be null (the stored load averages then stand in). Both must outlive the parts.
    // `platform` is what the assistant's actions reach the desktop through.
    ProductionAssistantParts(Clock &clock, SystemLoadSource *load, Platform platform = {});

    std::unique_ptr<AssistantEngine> make_engine(ActivityMonitor *monitor, std::shared_ptr<AssistantStore> db,
        std::shared_ptr<AssistantMemoryStore> memory, QObject *host_app) override;
    std::unique_ptr<CompanionWindow> make_companion(
        ActivityMonitor *monitor, std::shared_ptr<AssistantStore> db) override;
    std::unique_ptr<ReplyGenerator> make_generator(std::shared_ptr<AssistantStore> db) override;
    std::optional<QRect> available_area() const override;
    SystemLoadSource *system_load() override { return load_; }
    Clock &clock() override { return clock_; }
    std::shared_ptr<RandomSource> random() override { return random_; }
    WindowControl *window_control() override { return platform_.window_control.get(); }

private:
    Clock &clock_;
    SystemLoadSource *load_;
    Platform platform_;
    std::shared_ptr<RandomSource> random_;
};

} // namespace norvellix
