#include "support/fake_analyzer.h"

#include <QThread>

#include <chrono>
#include <stdexcept>
#include <thread>

namespace norvellix::test {

AssistantInsight make_insight(const QString &response, const QString &focus, std::optional<AssistantAction> action)
{
    AssistantInsight insight;
    insight.focus = focus;
    insight.action = std::move(action);
    insight.response = response;
    insight.generated_at = QStringLiteral("2025-06-03T10:00:00");
    insight.snapshot.generated_at = insight.generated_at;
    return insight;
}

AssistantInsight FakeAnalyzer::analyze_query(const QString &user_input, const QVariantMap &context) const
{
    std::unique_lock lock(mutex_);
    calls_.append(Call { user_input, context, QThread::currentThread() });
    if (held_) {
        released_.wait(lock, [this] { return releases_ > 0 || !held_; });
        if (releases_ > 0)
            --releases_;
    }
    std::optional<std::variant<AssistantInsight, Failure>> next;
    if (!script_.empty()) {
        next = std::move(script_.front());
        script_.pop_front();
    }
    const int delay = delay_ms_;
    lock.unlock();

    if (delay > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(delay));
    if (!next) {
        AssistantInsight insight = make_insight(QStringLiteral("answer to ") + user_input);
        insight.query = user_input.trimmed();
        return insight;
    }
    if (const Failure *failure = std::get_if<Failure>(&*next)) {
        if (failure->text)
            throw std::runtime_error(failure->text->toStdString());
        throw 42;
    }
    return std::get<AssistantInsight>(*next);
}

void FakeAnalyzer::script(AssistantInsight insight)
{
    std::lock_guard lock(mutex_);
    script_.push_back(std::move(insight));
}

void FakeAnalyzer::script_failure(const QString &error_text)
{
    std::lock_guard lock(mutex_);
    script_.push_back(Failure { error_text });
}

void FakeAnalyzer::script_unknown_failure()
{
    std::lock_guard lock(mutex_);
    script_.push_back(Failure { std::nullopt });
}

void FakeAnalyzer::set_delay_ms(int milliseconds)
{
    std::lock_guard lock(mutex_);
    delay_ms_ = milliseconds;
}

void FakeAnalyzer::set_held(bool held)
{
    {
        std::lock_guard lock(mutex_);
        held_ = held;
    }
    released_.notify_all();
}

void FakeAnalyzer::release(int count)
{
    {
        std::lock_guard lock(mutex_);
        releases_ += count;
    }
    released_.notify_all();
}

QList<FakeAnalyzer::Call> FakeAnalyzer::calls() const
{
    std::lock_guard lock(mutex_);
    return calls_;
}

int FakeAnalyzer::call_count() const
{
    std::lock_guard lock(mutex_);
    return static_cast<int>(calls_.size());
}

} // namespace norvellix::test
