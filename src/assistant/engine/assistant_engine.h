#pragma once

#include <QString>
#include <QThread>
#include <QVariantMap>

namespace norvellix {

class WellbeingAnalyzer;

// The worker that answers the assistant's chat queries off the user-interface thread. The object
// lives on the user-interface thread; only run() executes on the worker, and its signals reach
// receivers there as queued calls.
class AssistantEngine : public QThread {
    Q_OBJECT

public:
    using QThread::QThread;

    // Clears the running flag, wakes the worker and waits a bounded time (1000 ms) for it to end;
    // says nothing about whether it ended. An engine is never started again after this.
    virtual void stop() = 0;
    // Queues the text with its context and returns at once.
    virtual void process_query(const QString &user_input, const QVariantMap &context) = 0;
    // The analyser that answers the queries; the proactive check reads it on the user-interface
    // thread. Null when the engine has none.
    virtual const WellbeingAnalyzer *analyzer() const = 0;
    // The worker thread runs and has not been asked to stop: only then is a queued query answered.
    virtual bool is_running() const = 0;

Q_SIGNALS:
    // Once for every queued query, in queue order.
    void response_received(const QString &response_text, const QVariantMap &engine_data);
    void status_update(const QString &status);
};

} // namespace norvellix
