#include "support/fake_assistant_engine.h"

#include <QMetaMethod>

#include <chrono>

namespace norvellix::test {

FakeAssistantEngine::FakeAssistantEngine(std::shared_ptr<ShellLog> log)
    : log_(std::move(log))
{
}

FakeAssistantEngine::~FakeAssistantEngine()
{
    running_ = false;
    abort_ = true;
    wake_.notify_all();
    wait();
}

void FakeAssistantEngine::stop()
{
    log_->record(QStringLiteral("engine stop"));
    running_ = false;
    {
        std::lock_guard lock(mutex_);
        pending_.push_back({ QString(), QVariantMap() });
    }
    wake_.notify_all();
    wait(QDeadlineTimer(1000));
}

void FakeAssistantEngine::process_query(const QString &user_input, const QVariantMap &context)
{
    log_->record(QStringLiteral("engine process_query ") + user_input);
    queued.append({ user_input, context });
    {
        std::lock_guard lock(mutex_);
        pending_.push_back({ user_input, context });
    }
    wake_.notify_all();
}

void FakeAssistantEngine::script(QList<Reply> replies)
{
    std::lock_guard lock(mutex_);
    replies_ = std::move(replies);
}

void FakeAssistantEngine::set_held(bool held)
{
    std::lock_guard lock(mutex_);
    held_ = held;
}

void FakeAssistantEngine::release(int count)
{
    {
        std::lock_guard lock(mutex_);
        releases_ += count;
    }
    wake_.notify_all();
}

void FakeAssistantEngine::connectNotify(const QMetaMethod &signal)
{
    if (signal.methodSignature().startsWith("response_received")
        || signal.methodSignature().startsWith("status_update"))
        log_->calls.append(QStringLiteral("engine connect ") + QString::fromLatin1(signal.name()));
}

void FakeAssistantEngine::run()
{
    while (!abort_) {
        QPair<QString, QVariantMap> item;
        {
            std::unique_lock lock(mutex_);
            wake_.wait_for(lock, std::chrono::milliseconds(100), [this] { return !pending_.empty() || abort_; });
            if (abort_)
                return;
            if (pending_.empty()) {
                if (!running_)
                    return;
                continue;
            }
            item = pending_.front();
            pending_.pop_front();
        }
        if (!running_ && item.first.isEmpty() && item.second.isEmpty())
            return;
        Reply reply { QStringLiteral("reply to ") + item.first, {} };
        {
            std::unique_lock lock(mutex_);
            if (const int busy = busy_ms_.load(); busy > 0)
                wake_.wait_for(lock, std::chrono::milliseconds(busy), [this] { return abort_.load(); });
            wake_.wait(lock, [this] { return !held_ || releases_ > 0 || abort_; });
            if (abort_)
                return;
            if (held_)
                --releases_;
            if (!replies_.isEmpty())
                reply = replies_.takeFirst();
        }
        Q_EMIT status_update(QStringLiteral("Analyzing patterns..."));
        Q_EMIT response_received(reply.text, reply.data);
        Q_EMIT status_update(QStringLiteral("Ready"));
        if (!running_)
            return;
    }
}

} // namespace norvellix::test
