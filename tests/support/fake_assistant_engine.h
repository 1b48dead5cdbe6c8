#pragma once

#include "assistant/engine/assistant_engine.h"
#include "support/fake_shell.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QVariantMap>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>

namespace norvellix::test {

// An engine on a real worker thread. The user-interface side records "engine process_query
// <text>", "engine stop" and "engine connect <signal>" in the shared log and keeps every queued
// pair in `queued`; the worker answers each query with the next scripted reply ("reply to
// <text>" with an empty record when none is left), emitting "Analyzing patterns...", the reply
// and "Ready" as the program's engine does.
class FakeAssistantEngine final : public AssistantEngine {
    Q_OBJECT

public:
    struct Reply {
        QString text;
        QVariantMap data;
    };

    explicit FakeAssistantEngine(std::shared_ptr<ShellLog> log);
    // Ends the worker (whatever it waits for) before the thread object goes.
    ~FakeAssistantEngine() override;

    // Clears the running flag, wakes the worker and waits at most 1000 ms, like the program's.
    void stop() override;
    void process_query(const QString &user_input, const QVariantMap &context) override;
    const WellbeingAnalyzer *analyzer() const override { return analyzer_for_checks; }
    bool is_running() const override { return isRunning() && running_.load(); }

    // Replies for the next queries, in order.
    void script(QList<Reply> replies);
    // While held, the worker waits for release() before each reply.
    void set_held(bool held);
    void release(int count = 1);
    // Each query keeps the worker busy this long before its reply (work, not a test pause).
    void set_busy_ms(int milliseconds) { busy_ms_ = milliseconds; }

    QList<QPair<QString, QVariantMap>> queued;
    const WellbeingAnalyzer *analyzer_for_checks = nullptr;

protected:
    void run() override;
    void connectNotify(const QMetaMethod &signal) override;

private:
    std::shared_ptr<ShellLog> log_;
    std::atomic<bool> running_ { true };
    std::atomic<bool> abort_ { false };
    std::atomic<int> busy_ms_ { 0 };
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<QPair<QString, QVariantMap>> pending_;
    QList<Reply> replies_;
    bool held_ = false;
    int releases_ = 0;
};

} // namespace norvellix::test
