#include "ai_assistant/analysis_only_engine.h"

#include "ai_assistant/assistant_store.h"
#include "ai_assistant/data_analyzer.h"
#include "base/diag.h"


namespace norvellix {

AnalysisOnlyEngine::AnalysisOnlyEngine(std::shared_ptr<AssistantStore> db, ActivityMonitor *monitor, const Clock *clock)
    : db_(std::move(db))
    , analyzer_(std::make_unique<WellbeingAnalyzer>(db_.get(), monitor, clock))
{
}

AnalysisOnlyEngine::~AnalysisOnlyEngine() = default;

const WellbeingAnalyzer *AnalysisOnlyEngine::analyzer() const
{
    return analyzer_.get();
}

void AnalysisOnlyEngine::process_query(const QString &user_input, const QVariantMap &context)
{
    {
        std::lock_guard lock(mutex_);
        queue_.emplace_back(user_input, context);
    }
    wake_.notify_one();
}

void AnalysisOnlyEngine::stop()
{
    running_ = false;
    process_query(QString(), QVariantMap());
    wait(QDeadlineTimer(1000));
}

void AnalysisOnlyEngine::run()
{
    try {
        while (running_) {
            std::pair<QString, QVariantMap> item;
            {
                // No polling: stop() always queues its wake-up item, so a worker at rest costs
                // nothing while the program runs all day.
                std::unique_lock lock(mutex_);
                wake_.wait(lock, [this] { return !queue_.empty(); });
                item = std::move(queue_.front());
                queue_.pop_front();
            }
            // The wake-up item of stop() is no query.
            if (!running_ && item.first.isEmpty() && item.second.isEmpty())
                break;
            answer(item.first, item.second);
        }
    } catch (...) {
        diag_line(QStringLiteral("Assistant engine stopped after an error: ") + current_error_text());
    }
}

void AnalysisOnlyEngine::answer(const QString &text, const QVariantMap &context)
{
    Q_EMIT status_update(QStringLiteral("Analyzing patterns..."));
    try {
        const AssistantInsight insight = analyzer_->analyze_query(text, context);
        const QVariantMap full = insight.to_variant_map();
        const QVariantMap payload { { QStringLiteral("focus"), full.value(QStringLiteral("focus")) },
            { QStringLiteral("snapshot"), full.value(QStringLiteral("snapshot")) },
            { QStringLiteral("action"), full.value(QStringLiteral("action")) },
            { QStringLiteral("generated_at"), full.value(QStringLiteral("generated_at")) } };
        Q_EMIT response_received(insight.response, payload);
    } catch (...) {
        diag_line(QStringLiteral("Response generation error: ") + current_error_text());
        Q_EMIT response_received(QStringLiteral("Let me check today's activity patterns before I answer."),
            QVariantMap { { QStringLiteral("error"), true } });
    }
    Q_EMIT status_update(QStringLiteral("Ready"));
}

} // namespace norvellix
