#pragma once

#include "assistant/analysis/query_analyzer.h"

#include <QList>
#include <QString>
#include <QVariantMap>

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <variant>

class QThread;

namespace norvellix::test {

// An insight with this answer, focus and action; the snapshot and stamp are defaults.
AssistantInsight make_insight(const QString &response, const QString &focus = QStringLiteral("general"),
    std::optional<AssistantAction> action = std::nullopt);

// An analyser that answers from a script, from any thread. Each call is recorded with its text,
// its context and the thread it ran on. With nothing scripted it answers "answer to <text>" under
// the focus "general". While held, a call waits for release() before it answers.
class FakeAnalyzer final : public QueryAnalyzer {
public:
    struct Call {
        QString text;
        QVariantMap context;
        QThread *thread = nullptr;
    };

    AssistantInsight analyze_query(const QString &user_input, const QVariantMap &context) const override;

    void script(AssistantInsight insight);
    // The next call throws std::runtime_error with this text.
    void script_failure(const QString &error_text);
    // The next call throws something that is no std::exception.
    void script_unknown_failure();
    // Each call works this long before it answers (work, not a test pause).
    void set_delay_ms(int milliseconds);
    void set_held(bool held);
    void release(int count = 1);

    QList<Call> calls() const;
    int call_count() const;

private:
    struct Failure {
        std::optional<QString> text; // none: not a std::exception
    };
    mutable std::mutex mutex_;
    mutable std::condition_variable released_;
    mutable std::deque<std::variant<AssistantInsight, Failure>> script_;
    mutable QList<Call> calls_;
    int delay_ms_ = 0;
    bool held_ = false;
    mutable int releases_ = 0;
};

} // namespace norvellix::test
