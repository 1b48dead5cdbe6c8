#pragma once

#include "assistant/actions/action_executor.h"
#include "assistant/engine/assistant_engine.h"

#include <QSet>
#include <QString>
#include <QVariantMap>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace norvellix {

class AssistantMemoryStore;
class AssistantStore;
class MessageReads;
class QueryAnalyzer;
class RandomSource;

// The live assistant engine. Chat queries wait in a first-in-first-out queue; the worker takes
// one at a time, has it analysed, runs the action the analysis asks for through the executor,
// merges the action's sentence into the answer and emits exactly one reply per query, between
// "Analyzing patterns..." and "Ready". Nothing of a query runs on the user-interface thread.
//
// The engine owns its analyser and executor and shares the database and memory stores they
// use, so an engine whose worker is still busy when its owner goes touches nothing freed.
class WellbeingRuleEngine final : public AssistantEngine {
    Q_OBJECT

public:
    // The actions whose sentence may stand alone as the whole reply to a general question.
    static const QSet<QString> ACTION_ONLY_NAMES;

    // `db` and `memory` are what the analyser and the executor read and write; held here so
    // they outlive both. When `db` is a MessageReads, each message is answered within one of its
    // scopes. `random` picks the fallback texts. The thread is not started.
    WellbeingRuleEngine(std::unique_ptr<QueryAnalyzer> analyzer, std::unique_ptr<ActionExecutor> executor,
        std::shared_ptr<RandomSource> random, std::shared_ptr<AssistantStore> db = nullptr,
        std::shared_ptr<AssistantMemoryStore> memory = nullptr);
    // Waits for a worker that still runs, so the thread object never goes before its thread.
    ~WellbeingRuleEngine() override;

    // Clears the running flag for good, queues the wake-up item and waits at most 1000 ms.
    void stop() override;
    // Queues (text, context) and returns at once; from any thread, checking nothing.
    void process_query(const QString &user_input, const QVariantMap &context) override;
    // The real analyser, or null when the engine answers through another one.
    const WellbeingAnalyzer *analyzer() const override;
    bool is_running() const override { return isRunning() && running_.load(); }

    // The reply text for an analyser's answer and an action's result (the first rule that holds):
    // no result or a blank message keeps the answer; an action-only name under the focus
    // "general" gives the message alone, as does an empty answer; otherwise the message, a blank
    // and the answer, or the answer first when the message asks for a yes, with no sentence said
    // twice. Whether the action succeeded plays no part.
    static QString _merge_action_response(const QString &base_response, const std::optional<ActionResult> &result,
        const QString &action_name, const QString &focus);
    // Whether a taken item is the one stop() queued: empty text, empty context and the flag
    // cleared. Any other item is answered, also one taken after the stop.
    static bool _is_wake_up_item(bool running, const QString &text, const QVariantMap &context);
    // One of two apologies for a query that failed, chosen by the query's words.
    QString _natural_fallback(const QString &query) const;

protected:
    void run() override;

private:
    using Item = std::pair<QString, QVariantMap>;

    bool take(Item &item);
    void answer(const Item &item);
    void reply(const Item &item);

    std::shared_ptr<AssistantStore> db_;
    MessageReads *reads_ = nullptr; // db_ itself, when it is one
    std::shared_ptr<AssistantMemoryStore> memory_;
    std::shared_ptr<RandomSource> random_;
    std::unique_ptr<QueryAnalyzer> analyzer_;
    std::unique_ptr<ActionExecutor> executor_;
    std::atomic<bool> running_ { true };
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Item> queue_;
};

} // namespace norvellix
