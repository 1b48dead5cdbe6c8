#include "ai_assistant/assistant_parts.h"

#include "ai_assistant/analysis_only_engine.h"
#include "ai_assistant/buddy_controller.h"
#include "ai_assistant/reply_generator.h"

#include <QGuiApplication>
#include <QScreen>

namespace norvellix {

ProductionAssistantParts::ProductionAssistantParts(Clock &clock, SystemLoadSource *load)
    : clock_(clock)
    , load_(load)
{
}

std::unique_ptr<AssistantEngine> ProductionAssistantParts::make_engine(
    ActivityMonitor *monitor, std::shared_ptr<AssistantStore> db, QObject *)
{
    return std::make_unique<AnalysisOnlyEngine>(std::move(db), monitor, &clock_);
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
