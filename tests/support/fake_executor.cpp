#include "support/fake_executor.h"

#include <QThread>

#include <chrono>
#include <optional>
#include <stdexcept>
#include <thread>

namespace norvellix::test {

ActionResult FakeExecutor::execute(const QString &action_name, const QVariantMap &payload)
{
    std::optional<std::variant<ActionResult, QString>> next;
    int sleep_ms = 0;
    {
        std::lock_guard lock(mutex_);
        calls_.append(Call { action_name, payload, QThread::currentThread() });
        if (!script_.empty()) {
            next = std::move(script_.front());
            script_.pop_front();
        }
        sleep_ms = sleep_ms_;
    }
    if (sleep_ms > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(sleep_ms));
    if (on_execute)
        on_execute(action_name, payload);
    if (!next)
        return ActionResult { true, QStringLiteral("Done: ") + action_name + QLatin1Char('.'), std::nullopt };
    if (const QString *failure = std::get_if<QString>(&*next))
        throw std::runtime_error(failure->toStdString());
    return std::get<ActionResult>(*next);
}

void FakeExecutor::script(ActionResult result)
{
    std::lock_guard lock(mutex_);
    script_.push_back(std::move(result));
}

void FakeExecutor::script_failure(const QString &error_text)
{
    std::lock_guard lock(mutex_);
    script_.push_back(error_text);
}

void FakeExecutor::set_sleep_ms(int milliseconds)
{
    std::lock_guard lock(mutex_);
    sleep_ms_ = milliseconds;
}

QList<FakeExecutor::Call> FakeExecutor::calls() const
{
    std::lock_guard lock(mutex_);
    return calls_;
}

int FakeExecutor::call_count() const
{
    std::lock_guard lock(mutex_);
    return static_cast<int>(calls_.size());
}

} // namespace norvellix::test
