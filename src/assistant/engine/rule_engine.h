#pragma once

#include <QString>
#include <QThread>
#include <QVariantMap>

#include <atomic>
#include <memory>
#include <utility>

namespace norvellix {

class ActivityMonitor;
class AssistantStore;
class Clock;
class RandomSource;
class ResponseGenerator;

// The older, synchronous assistant engine: classifies a query by fixed keyword lists, reads a
// little usage for two kinds of query, and has a template generator of its own write the answer,
// all on the caller's thread before process_query returns. Its own thread only idles and is not
// needed for answering; the program does not construct this engine.
class TemplateRuleEngine : public QThread {
    Q_OBJECT

public:
    // `monitor` is kept but not read; `db` may be null (no usage is read then); `clock` must
    // outlive the engine; `random` must not be null.
    TemplateRuleEngine(ActivityMonitor *monitor, std::shared_ptr<AssistantStore> db, const Clock &clock,
        std::shared_ptr<RandomSource> random);
    // Stops the idle loop and waits for it (it ends within about 100 ms) before the object goes.
    ~TemplateRuleEngine() override;

    // Answers on the calling thread: "Analyzing patterns...", the reply, "Ready", then returns.
    // Calls must not overlap.
    void process_query(const QString &user_input);
    // Clears the running flag and waits at most 1000 ms for the idle loop to end.
    void stop();

    // The query type and its context data, a new record on every call.
    std::pair<QString, QVariantMap> _analyze_query(const QString &query);
    QVariantMap _gather_screen_time_data();
    QVariantMap _gather_productivity_data();
    QString _natural_fallback(const QString &query);

    // Null until the first query; then the one generator of the engine's life.
    ResponseGenerator *generator() const { return generator_.get(); }
    bool running() const { return running_.load(); }

Q_SIGNALS:
    void response_received(const QString &response_text);
    void status_update(const QString &status);

protected:
    // Idles in 100 ms sleeps while the running flag is set.
    void run() override;

private:
    ActivityMonitor *monitor_;
    std::shared_ptr<AssistantStore> db_;
    const Clock &clock_;
    std::shared_ptr<RandomSource> random_;
    std::atomic<bool> running_ { true };
    std::unique_ptr<ResponseGenerator> generator_;
};

} // namespace norvellix
