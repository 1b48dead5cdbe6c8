#include "assistant/assistant_parts.h"

#include "assistant/actions/action_executor.h"
#include "assistant/actions/assistant_actions.h"
#include "assistant/buddy_controller.h"
#include "assistant/analysis/data_analyzer.h"
#include "assistant/engine/response_generator.h"
#include "assistant/engine/wellbeing_rule_engine.h"
#include "assistant/memory/message_reads.h"
#include "base/random.h"

#include <QGuiApplication>
#include <QScreen>

namespace norvellix {

ProductionAssistantParts::ProductionAssistantParts(Clock &clock, SystemLoadSource *load, Platform platform)
    : clock_(clock)
    , load_(load)
    , platform_(std::move(platform))
    , random_(std::make_shared<SystemRandom>())
{
}

std::unique_ptr<AssistantEngine> ProductionAssistantParts::make_engine(ActivityMonitor *monitor,
    std::shared_ptr<AssistantStore> db, std::shared_ptr<AssistantMemoryStore> memory, QObject *host_app)
{
    // Both read through one store that keeps each message's answers, so a message reads once.
    auto reads = std::make_shared<MessageReads>(std::move(db));
    auto analyzer = std::make_unique<WellbeingAnalyzer>(reads.get(), monitor, &clock_);
    // The engine holds the database and memory stores, so they outlive its executor.
    auto executor
        = std::make_unique<AssistantActionExecutor>(monitor, reads.get(), host_app, platform_, clock_, memory);
    // Both run on the engine's worker thread and live as long as the engine.
    analyzer->set_app_finder([finder = executor.get()](const QString &name) { return finder->can_find_app(name); });
    analyzer->set_running_app_finder(
        [finder = executor.get()](const QString &name) { return finder->is_app_running(name); });
    analyzer->set_item_finder([finder = executor.get()](const QString &name) { return finder->can_find_item(name); });
    analyzer->set_item_part_finder(
        [finder = executor.get()](const QString &name) { return finder->can_find_item_by_part(name); });
    return std::make_unique<WellbeingRuleEngine>(
        std::move(analyzer), std::move(executor), random_, std::move(reads), std::move(memory));
}

std::unique_ptr<CompanionWindow> ProductionAssistantParts::make_companion(
    ActivityMonitor *monitor, std::shared_ptr<AssistantStore> db)
{
    return std::make_unique<DesktopBuddy>(monitor, std::move(db), true, this);
}

std::unique_ptr<ReplyGenerator> ProductionAssistantParts::make_generator(std::shared_ptr<AssistantStore> db)
{
    return std::make_unique<ResponseGenerator>(std::move(db), random_, clock_);
}

std::optional<QRect> ProductionAssistantParts::available_area() const
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    if (!screen)
        return std::nullopt;
    return screen->availableGeometry();
}

} // namespace norvellix
