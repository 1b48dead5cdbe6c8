#include "support/fake_assistant_parts.h"

namespace norvellix::test {

FakeAssistantParts::FakeAssistantParts(Clock &clock, std::shared_ptr<ShellLog> log)
    : clock_(clock)
    , log_(std::move(log))
{
}

std::unique_ptr<AssistantEngine> FakeAssistantParts::make_engine(ActivityMonitor *, std::shared_ptr<AssistantStore> db,
    std::shared_ptr<AssistantMemoryStore> memory_store, QObject *)
{
    log_->record(QStringLiteral("parts make_engine"));
    memory = std::move(memory_store);
    if (engine_maker)
        return engine_maker(std::move(db), memory);
    auto made = std::make_unique<FakeAssistantEngine>(log_);
    made->analyzer_for_checks = analyzer;
    engine = made.get();
    return made;
}

std::unique_ptr<CompanionWindow> FakeAssistantParts::make_companion(ActivityMonitor *, std::shared_ptr<AssistantStore>)
{
    log_->record(QStringLiteral("parts make_companion"));
    if (!with_companion)
        return nullptr;
    auto made = std::make_unique<FakeCompanion>(log_);
    made->size = companion_size;
    if (companion_visible)
        made->show();
    companion = made.get();
    return made;
}

std::unique_ptr<ReplyGenerator> FakeAssistantParts::make_generator(std::shared_ptr<AssistantStore>)
{
    log_->record(QStringLiteral("parts make_generator"));
    if (!with_generator) {
        generator = nullptr;
        return nullptr;
    }
    auto made = std::make_unique<FakeReplyGenerator>(log_);
    generator = made.get();
    return made;
}

} // namespace norvellix::test
