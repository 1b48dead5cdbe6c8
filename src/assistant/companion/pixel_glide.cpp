#include "assistant/companion/pixel_glide.h"

#include "base/clock.h"

#include <QTimer>
#include <QWidget>

#include <chrono>
#include <cmath>

namespace norvellix {

namespace {

// One frame at 60 Hz: moves closer together than this are not told apart on the screen.
constexpr int kFrameMs = 16;

} // namespace

PixelGlide::PixelGlide(QWidget *target, Clock &clock, int duration_ms, QEasingCurve::Type easing, QObject *parent)
    : QObject(parent)
    , target_(target)
    , clock_(clock)
    , duration_ms_(duration_ms)
    , easing_(easing)
{
    timer_ = new QTimer(this);
    timer_->setSingleShot(true);
    // Precise: a coarse timer may fire a little early and wake the program for no move.
    timer_->setTimerType(Qt::PreciseTimer);
    connect(timer_, &QTimer::timeout, this, [this] { advance_to(static_cast<int>(elapsed_us() / 1000)); });
}

QPoint PixelGlide::point_at(int ms) const
{
    if (ms <= 0)
        return start_;
    if (ms >= duration_ms_)
        return end_;
    const double progress = easing_.valueForProgress(static_cast<double>(ms) / duration_ms_);
    const QPointF delta = QPointF(end_ - start_) * progress;
    return start_ + QPoint(static_cast<int>(std::lround(delta.x())), static_cast<int>(std::lround(delta.y())));
}

qint64 PixelGlide::now_us() const
{
    return std::chrono::duration_cast<std::chrono::microseconds>(clock_.monotonic().time_since_epoch()).count();
}

qint64 PixelGlide::elapsed_us() const
{
    return std::min<qint64>(now_us() - started_us_, static_cast<qint64>(duration_ms_) * 1000);
}

void PixelGlide::start()
{
    stop();
    // Each millisecond at which the whole-pixel point changes: at most one move per pixel, whatever
    // the frame rate.
    moves_.clear();
    next_ = 0;
    QPoint last = start_;
    for (int ms = 1; ms <= duration_ms_; ++ms) {
        const QPoint point = point_at(ms);
        if (point == last)
            continue;
        last = point;
        // A change of the other side within one frame of the last move joins it.
        if (!moves_.isEmpty() && ms - moves_.back().ms < kFrameMs)
            moves_.back() = { ms, point };
        else
            moves_.append({ ms, point });
    }
    started_us_ = now_us();
    running_ = true;
    if (target_->pos() != start_)
        move_target(start_);
    schedule();
}

void PixelGlide::stop()
{
    timer_->stop();
    running_ = false;
}

void PixelGlide::setCurrentTime(int ms)
{
    if (!running_)
        return;
    started_us_ = now_us() - static_cast<qint64>(ms) * 1000;
    advance_to(std::min(ms, duration_ms_));
}

// Takes the last move due by `ms` (skipping those a late wake-up missed), then waits for the next.
void PixelGlide::advance_to(int ms)
{
    if (!running_)
        return;
    qsizetype due = next_;
    while (due < moves_.size() && moves_[due].ms <= ms)
        ++due;
    if (due > next_) {
        next_ = due;
        move_target(moves_[due - 1].point);
    }
    schedule();
}

void PixelGlide::schedule()
{
    if (!running_)
        return;
    if (next_ >= moves_.size()) {
        timer_->stop();
        running_ = false;
        Q_EMIT finished();
        return;
    }
    // Rounded up, so the wake-up finds its move due.
    const qint64 wait_us = static_cast<qint64>(moves_[next_].ms) * 1000 - elapsed_us();
    timer_->start(static_cast<int>(std::max<qint64>(0, (wait_us + 999) / 1000)));
}

void PixelGlide::move_target(const QPoint &point)
{
    target_->move(point);
    Q_EMIT valueChanged(point);
}

} // namespace norvellix
