#pragma once

#include "assistant/actions/action_executor.h"

#include <QList>
#include <QString>
#include <QVariantMap>

#include <deque>
#include <functional>
#include <mutex>
#include <variant>

class QThread;

namespace norvellix::test {

// An action executor that answers from a script, from any thread, recording each call's name,
// payload and thread. With nothing scripted every action succeeds with "Done: <name>.". `on_execute`
// runs inside each call before it answers (a stand-in for what a real action changes).
class FakeExecutor final : public ActionExecutor {
public:
    struct Call {
        QString name;
        QVariantMap payload;
        QThread *thread = nullptr;
    };

    ActionResult execute(const QString &action_name, const QVariantMap &payload) override;

    void script(ActionResult result);
    // The next call throws std::runtime_error with this text.
    void script_failure(const QString &error_text);
    // Each call works this long before it answers (work, not a test pause).
    void set_sleep_ms(int milliseconds);

    QList<Call> calls() const;
    int call_count() const;

    std::function<void(const QString &name, const QVariantMap &payload)> on_execute;

private:
    mutable std::mutex mutex_;
    std::deque<std::variant<ActionResult, QString>> script_;
    QList<Call> calls_;
    int sleep_ms_ = 0;
};

} // namespace norvellix::test
