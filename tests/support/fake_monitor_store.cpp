#include "support/fake_monitor_store.h"

#include <chrono>
#include <stdexcept>
#include <thread>

namespace norvellix::test {

namespace {

size_t index_of(FakeMonitorStore::Call call)
{
    return static_cast<size_t>(call);
}

} // namespace

void FakeMonitorStore::set_outcome(Call call, Outcome outcome)
{
    std::lock_guard lock(mutex_);
    standing_[index_of(call)] = std::move(outcome);
}

void FakeMonitorStore::queue_outcomes(Call call, std::vector<Outcome> outcomes)
{
    std::lock_guard lock(mutex_);
    for (Outcome &outcome : outcomes)
        queued_[index_of(call)].push_back(std::move(outcome));
}

void FakeMonitorStore::set_all_outcomes(Outcome outcome)
{
    std::lock_guard lock(mutex_);
    standing_.fill(outcome);
}

void FakeMonitorStore::set_error_summary(ErrorSummary summary)
{
    std::lock_guard lock(mutex_);
    error_summary_ = std::move(summary);
}

void FakeMonitorStore::set_removed_count(std::int64_t removed)
{
    std::lock_guard lock(mutex_);
    removed_ = removed;
}

void FakeMonitorStore::set_database_info(std::optional<DatabaseInfo> info)
{
    std::lock_guard lock(mutex_);
    info_ = std::move(info);
}

void FakeMonitorStore::put_setting(const QString &key, const QString &value)
{
    std::lock_guard lock(mutex_);
    settings_.insert(key, value);
}

std::optional<QString> FakeMonitorStore::setting(const QString &key) const
{
    std::lock_guard lock(mutex_);
    const auto it = settings_.constFind(key);
    if (it == settings_.constEnd())
        return std::nullopt;
    return *it;
}

std::vector<FakeMonitorStore::Call> FakeMonitorStore::calls() const
{
    std::lock_guard lock(mutex_);
    return calls_;
}

int FakeMonitorStore::call_count(Call call) const
{
    std::lock_guard lock(mutex_);
    int count = 0;
    for (Call made : calls_)
        count += made == call ? 1 : 0;
    return count;
}

std::vector<FakeMonitorStore::Row> FakeMonitorStore::rows() const
{
    std::lock_guard lock(mutex_);
    return rows_;
}

std::vector<FakeMonitorStore::Row> FakeMonitorStore::rows_of(const QString &app_name) const
{
    std::lock_guard lock(mutex_);
    std::vector<Row> found;
    for (const Row &row : rows_) {
        if (row.app_name == app_name)
            found.push_back(row);
    }
    return found;
}

std::vector<std::vector<UsageSessionRecord>> FakeMonitorStore::batches() const
{
    std::lock_guard lock(mutex_);
    return batches_;
}

std::vector<std::pair<QString, QString>> FakeMonitorStore::errors() const
{
    std::lock_guard lock(mutex_);
    return errors_;
}

std::vector<SystemStatsSample> FakeMonitorStore::samples() const
{
    std::lock_guard lock(mutex_);
    return samples_;
}

std::vector<int> FakeMonitorStore::cleanup_days() const
{
    std::lock_guard lock(mutex_);
    return cleanup_days_;
}

bool FakeMonitorStore::begin(Call call)
{
    Outcome outcome;
    {
        std::lock_guard lock(mutex_);
        calls_.push_back(call);
        auto &queue = queued_[index_of(call)];
        if (queue.empty()) {
            outcome = standing_[index_of(call)];
        } else {
            outcome = queue.front();
            queue.pop_front();
        }
    }
    switch (outcome.kind) {
    case Outcome::Kind::Block:
        std::this_thread::sleep_for(std::chrono::milliseconds(outcome.block_ms));
        return end_as(outcome, outcome.then);
    case Outcome::Kind::Hold: {
        std::unique_lock lock(mutex_);
        ++held_;
        gate_changed_.notify_all();
        gate_changed_.wait_for(lock, std::chrono::milliseconds(kGateTimeoutMs), [this] { return gate_open_; });
        --held_;
        gate_changed_.notify_all();
        lock.unlock();
        return end_as(outcome, outcome.then);
    }
    default:
        return end_as(outcome, outcome.kind);
    }
}

bool FakeMonitorStore::end_as(const Outcome &outcome, Outcome::Kind kind)
{
    if (kind == Outcome::Kind::Throw)
        throw std::runtime_error(outcome.message.toStdString());
    return kind != Outcome::Kind::ReturnFalse;
}

bool FakeMonitorStore::wait_until_held(int timeout_ms) const
{
    std::unique_lock lock(mutex_);
    return gate_changed_.wait_for(lock, std::chrono::milliseconds(timeout_ms), [this] { return held_ > 0; });
}

bool FakeMonitorStore::holding() const
{
    std::lock_guard lock(mutex_);
    return held_ > 0;
}

void FakeMonitorStore::open_gate()
{
    std::lock_guard lock(mutex_);
    gate_open_ = true;
    gate_changed_.notify_all();
}

bool FakeMonitorStore::log_app_usage(const QString &app_name, const std::optional<QString> &window_title,
    std::int64_t duration, bool is_idle, bool is_buffered, const std::optional<QString> &timestamp)
{
    if (!begin(Call::log_app_usage))
        return false;
    QString stamp;
    if (timestamp)
        stamp = *timestamp;
    else if (clock_)
        stamp = clock_->stamp_text();
    std::lock_guard lock(mutex_);
    rows_.push_back(Row { stamp, app_name, window_title.value_or(QString()), duration, is_idle, is_buffered });
    return true;
}

std::optional<std::int64_t> FakeMonitorStore::save_app_usage(const std::optional<std::int64_t> &row_id,
    const QString &app_name, const std::optional<QString> &window_title, std::int64_t duration, bool is_idle,
    bool is_buffered, const std::optional<QString> &timestamp, UsageWrite)
{
    if (!begin(Call::save_app_usage))
        return std::nullopt;
    QString stamp;
    if (timestamp)
        stamp = *timestamp;
    else if (clock_)
        stamp = clock_->stamp_text();
    std::lock_guard lock(mutex_);
    const Row row { stamp, app_name, window_title.value_or(QString()), duration, is_idle, is_buffered };
    if (row_id && *row_id >= 1 && *row_id <= static_cast<std::int64_t>(rows_.size())) {
        rows_[static_cast<size_t>(*row_id - 1)] = row;
        return row_id;
    }
    rows_.push_back(row);
    return static_cast<std::int64_t>(rows_.size());
}

bool FakeMonitorStore::log_app_usage_batch(const std::vector<UsageSessionRecord> &app_sessions)
{
    if (!begin(Call::log_app_usage_batch))
        return false;
    std::lock_guard lock(mutex_);
    batches_.push_back(app_sessions);
    for (const UsageSessionRecord &record : app_sessions) {
        rows_.push_back(Row { record.timestamp.value_or(QString()), record.app_name.value_or(QString()),
            record.window_title.value_or(QString()), record.duration.value_or(0), record.is_idle, true });
    }
    return true;
}

void FakeMonitorStore::log_error(const QString &error_type, const QString &error_message)
{
    if (!begin(Call::log_error))
        return;
    std::lock_guard lock(mutex_);
    errors_.emplace_back(error_type, error_message);
}

void FakeMonitorStore::log_system_stats(const SystemStatsSample &sample)
{
    if (!begin(Call::log_system_stats))
        return;
    std::lock_guard lock(mutex_);
    samples_.push_back(sample);
}

ErrorSummary FakeMonitorStore::get_error_summary(double)
{
    if (!begin(Call::get_error_summary))
        return {};
    std::lock_guard lock(mutex_);
    return error_summary_;
}

void FakeMonitorStore::set_cleanup_hook(std::function<void(const std::atomic<bool> *stop)> hook)
{
    std::lock_guard lock(mutex_);
    cleanup_hook_ = std::move(hook);
}

std::int64_t FakeMonitorStore::cleanup_old_data(int days_to_keep, const std::atomic<bool> *stop)
{
    std::function<void(const std::atomic<bool> *)> hook;
    {
        std::lock_guard lock(mutex_);
        cleanup_days_.push_back(days_to_keep);
        hook = cleanup_hook_;
    }
    if (hook)
        hook(stop);
    if (!begin(Call::cleanup_old_data))
        return 0;
    std::lock_guard lock(mutex_);
    return removed_;
}

std::optional<DatabaseInfo> FakeMonitorStore::get_database_info()
{
    if (!begin(Call::get_database_info))
        return std::nullopt;
    std::lock_guard lock(mutex_);
    return info_;
}

std::optional<QString> FakeMonitorStore::get_setting(const QString &key)
{
    if (!begin(Call::get_setting))
        return std::nullopt;
    return setting(key);
}

bool FakeMonitorStore::set_setting(const QString &key, const QString &value)
{
    if (!begin(Call::set_setting))
        return false;
    put_setting(key, value);
    return true;
}

} // namespace norvellix::test
