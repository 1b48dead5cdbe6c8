#pragma once

#include "ai_assistant/assistant_engine.h"

#include <QString>
#include <QVariantMap>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <utility>

namespace norvellix {

class ActivityMonitor;
class AssistantStore;
class Clock;

// An engine that answers every query with the analyser's reply and runs no action. Queries wait
// in a first-in-first-out queue; the worker takes one at a time. The store is shared, so the
// engine may outlive whoever made it.
class AnalysisOnlyEngine final : public AssistantEngine {
    Q_OBJECT

public:
    // `clock` may be null (the system clock).
    AnalysisOnlyEngine(std::shared_ptr<AssistantStore> db, ActivityMonitor *monitor, const Clock *clock);
    ~AnalysisOnlyEngine() override;

    void stop() override;
    void process_query(const QString &user_input, const QVariantMap &context) override;
    const WellbeingAnalyzer *analyzer() const override;
    bool is_running() const override { return isRunning() && running_.load(); }

protected:
    void run() override;

private:
    void answer(const QString &text, const QVariantMap &context);

    std::shared_ptr<AssistantStore> db_;
    std::unique_ptr<WellbeingAnalyzer> analyzer_;
    std::atomic<bool> running_ { true };
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::pair<QString, QVariantMap>> queue_;
};

} // namespace norvellix
