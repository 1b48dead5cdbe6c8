#include "base/diag.h"
#include "core/monitor.h"
#include "core/monitor_store.h"

#include <QDeadlineTimer>
#include <QMutexLocker>

#include <algorithm>

namespace norvellix {

namespace {

// Deleter of the facade's counted worker references: a thread object is never destroyed while
// its thread runs, so a worker still running is deleted once it has finished.
void release_worker(MonitorWorker *worker)
{
    if (!worker->isRunning() && QThread::currentThread() == worker->thread()) {
        worker->wait();
        delete worker;
        return;
    }
    QObject::connect(worker, &QThread::finished, worker, &QObject::deleteLater);
    // The thread may have finished before the connection existed.
    if (!worker->isRunning())
        worker->deleteLater();
}

} // namespace

ActivityMonitor::ActivityMonitor(Platform platform, std::shared_ptr<MonitorStore> store, Clock &clock, QObject *parent)
    : QObject(parent)
    , platform_(std::move(platform))
    , store_(std::move(store))
    , clock_(clock)
{
    register_monitor_types();
}

ActivityMonitor::ActivityMonitor(Platform platform, const Database &database, Clock &clock, QObject *parent)
    : ActivityMonitor(std::move(platform), std::make_shared<DatabaseMonitorStore>(database), clock, parent)
{
}

ActivityMonitor::~ActivityMonitor()
{
    std::vector<std::shared_ptr<MonitorWorker>> workers;
    {
        QMutexLocker lock(&worker_mutex_);
        workers = std::move(stopping_);
        stopping_.clear();
        if (worker_)
            workers.push_back(std::move(worker_));
        worker_.reset();
    }
    for (const auto &worker : workers) {
        disconnect(worker.get(), nullptr, this, nullptr);
        worker->request_stop();
    }
    // The workers use the store and clock the owner destroys after us.
    for (const auto &worker : workers)
        worker->wait();
}

void ActivityMonitor::start()
{
    {
        QMutexLocker lock(&worker_mutex_);
        if (worker_ && worker_->isRunning())
            return;
    }
    std::shared_ptr<MonitorWorker> worker(new MonitorWorker(platform_, store_, clock_), &release_worker);
    // Queued: listeners of the facade run on its thread, never under the worker's lock.
    MonitorWorker *w = worker.get();
    connect(w, &MonitorWorker::activity_updated, this, &ActivityMonitor::activity_updated, Qt::QueuedConnection);
    connect(w, &MonitorWorker::idle_started, this, &ActivityMonitor::idle_started, Qt::QueuedConnection);
    connect(w, &MonitorWorker::idle_ended, this, &ActivityMonitor::idle_ended, Qt::QueuedConnection);
    connect(
        w, &MonitorWorker::system_stats_updated, this, &ActivityMonitor::system_stats_updated, Qt::QueuedConnection);
    connect(w, &MonitorWorker::day_changed, this, &ActivityMonitor::day_changed, Qt::QueuedConnection);
    connect(w, &MonitorWorker::buffer_flushed, this, &ActivityMonitor::buffer_flushed, Qt::QueuedConnection);
    connect(w, &MonitorWorker::error_occurred, this, &ActivityMonitor::error_occurred, Qt::QueuedConnection);
    connect(w, &MonitorWorker::foreground_unseen_changed, this, &ActivityMonitor::foreground_unseen_changed,
        Qt::QueuedConnection);
    std::shared_ptr<MonitorWorker> previous;
    {
        QMutexLocker lock(&worker_mutex_);
        previous = std::exchange(worker_, worker);
    }
    if (previous)
        disconnect(previous.get(), nullptr, this, nullptr);
    w->start();
    diag_line(QStringLiteral("Activity monitoring started"));
    Q_EMIT state_changed(QStringLiteral("running"));
}

void ActivityMonitor::stop()
{
    const std::shared_ptr<MonitorWorker> worker = this->worker();
    if (!worker)
        return;
    worker->request_stop();
    const bool finished = worker->wait(QDeadlineTimer(kStopWaitMs));
    {
        QMutexLocker lock(&worker_mutex_);
        if (worker_ == worker)
            worker_.reset();
    }
    if (!finished) {
        // Still busy (a stalled write): its late signals are not this monitor's any more, and it
        // is kept until its thread has finished its final steps.
        disconnect(worker.get(), nullptr, this, nullptr);
        {
            QMutexLocker lock(&worker_mutex_);
            stopping_.push_back(worker);
        }
        MonitorWorker *raw = worker.get();
        connect(
            raw, &QThread::finished, this, [this, raw] { forget_stopped_worker(raw); }, Qt::QueuedConnection);
        if (raw->isFinished())
            forget_stopped_worker(raw);
    }
    diag_line(QStringLiteral("Activity monitoring stopped"));
    Q_EMIT state_changed(QStringLiteral("stopped"));
}

void ActivityMonitor::forget_stopped_worker(MonitorWorker *worker)
{
    std::shared_ptr<MonitorWorker> released;
    QMutexLocker lock(&worker_mutex_);
    auto it = std::find_if(stopping_.begin(), stopping_.end(),
        [worker](const auto &held) { return held.get() == worker && !held->isRunning(); });
    if (it == stopping_.end())
        return;
    released = std::move(*it);
    stopping_.erase(it);
    lock.unlock(); // the worker is released outside the lock
}

void ActivityMonitor::pause()
{
    if (const std::shared_ptr<MonitorWorker> worker = this->worker()) {
        worker->pause();
        Q_EMIT state_changed(QStringLiteral("paused"));
    }
}

void ActivityMonitor::resume()
{
    if (const std::shared_ptr<MonitorWorker> worker = this->worker()) {
        worker->resume();
        Q_EMIT state_changed(QStringLiteral("running"));
    }
}

MonitorStatus ActivityMonitor::get_current_status() const
{
    const std::shared_ptr<MonitorWorker> worker = this->worker();
    if (!worker || !worker->isRunning())
        return MonitorStatus {};
    return worker->live_status();
}

std::optional<LiveStatsSummary> ActivityMonitor::get_system_stats_summary(double last_n_seconds) const
{
    const std::shared_ptr<MonitorWorker> worker = this->worker();
    if (!worker || !worker->isRunning())
        return std::nullopt;
    return worker->get_system_stats_summary(last_n_seconds);
}

std::optional<MonitorErrorStats> ActivityMonitor::get_error_report() const
{
    if (const std::shared_ptr<MonitorWorker> worker = this->worker())
        return worker->get_error_report();
    return std::nullopt;
}

std::optional<MonitorPerformanceStats> ActivityMonitor::get_performance_stats() const
{
    if (const std::shared_ptr<MonitorWorker> worker = this->worker())
        return worker->get_performance_stats();
    return std::nullopt;
}

std::optional<BufferInfo> ActivityMonitor::get_buffer_info() const
{
    if (const std::shared_ptr<MonitorWorker> worker = this->worker())
        return worker->get_buffer_info();
    return std::nullopt;
}

std::shared_ptr<MonitorWorker> ActivityMonitor::worker() const
{
    QMutexLocker lock(&worker_mutex_);
    return worker_;
}

} // namespace norvellix
