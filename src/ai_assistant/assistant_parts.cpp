#include "ai_assistant/assistant_parts.h"

#include "ai_assistant/action_executor.h"
#include "ai_assistant/buddy_controller.h"
#include "ai_assistant/data_analyzer.h"
#include "ai_assistant/reply_generator.h"
#include "ai_assistant/wellbeing_rule_engine.h"
#include "base/random.h"

#include <QGuiApplication>
#include <QScreen>

namespace norvellix {

ProductionAssistantParts::ProductionAssistantParts(Clock &clock, SystemLoadSource *load)
    : clock_(clock)
    , load_(load)
    , random_(std::make_shared<SystemRandom>())
{
}

std::unique_ptr<AssistantEngine> ProductionAssistantParts::make_engine(ActivityMonitor *monitor,
    std::shared_ptr<AssistantStore> db, std::shared_ptr<AssistantMemoryStore> memory, QObject *)
{
    auto analyzer = std::make_unique<WellbeingAnalyzer>(db.get(), monitor, &clock_);
    // Until the program carries out actions, every action fails without a sentence, so the
    // analyser's answer stands alone.
    return std::make_unique<WellbeingRuleEngine>(
        std::move(analyzer), std::make_unique<NoActionExecutor>(), random_, std::move(db), std::move(memory));
}

std::unique_ptr<CompanionWindow> ProductionAssistantParts::make_companion(
    ActivityMonitor *monitor, std::shared_ptr<AssistantStore> db)
{
    return std::make_unique<DesktopBuddy>(monitor, std::move(db), true, this);
}

std::unique_ptr<ReplyGenerator> ProductionAssistantParts::make_generator(std::shared_ptr<AssistantStore>)
{
    return nullptr;
}

std::optional<QRect> ProductionAssistantParts::available_area() const
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    if (!screen)
        return std::nullopt;
    return screen->availableGeometry();
}

} // namespace norvellix
