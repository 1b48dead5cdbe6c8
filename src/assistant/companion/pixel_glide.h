#pragma once

#include <QAbstractAnimation>
#include <QEasingCurve>
#include <QList>
#include <QObject>
#include <QPoint>
#include <QVariant>

class QTimer;
class QWidget;

namespace norvellix {

class Clock;

// A window's glide from one point to another along an easing curve, moved in whole pixels only.
// The positions are worked out when the glide starts; a single-shot timer then wakes the program
// once for each new position, so a glide of 18 pixels costs at most 18 moves instead of a frame
// on every tick of the 60 Hz animation timer. A late wake-up skips to where the glide should be.
// It answers the calls of a QPropertyAnimation on "pos" that the companion makes.
class PixelGlide : public QObject {
    Q_OBJECT

public:
    // The elapsed time comes from the clock's monotonic time, so tests can drive a glide.
    PixelGlide(QWidget *target, Clock &clock, int duration_ms, QEasingCurve::Type easing, QObject *parent = nullptr);

    void setStartValue(const QPoint &point) { start_ = point; }
    void setEndValue(const QPoint &point) { end_ = point; }
    QVariant startValue() const { return start_; }
    QVariant endValue() const { return end_; }
    int duration() const { return duration_ms_; }
    QEasingCurve easingCurve() const { return easing_; }
    QAbstractAnimation::State state() const { return running_ ? QAbstractAnimation::Running : QAbstractAnimation::Stopped; }

    // Starts from the start value again, the window moved there at once when it is elsewhere.
    void start();
    // Leaves the window where it is.
    void stop();
    // Moves the running glide to `ms` after its start (the window moves there).
    void setCurrentTime(int ms);

    // The whole-pixel point `ms` into the glide.
    QPoint point_at(int ms) const;
    // The timer that wakes the glide for its next move.
    QTimer *timer() const { return timer_; }

Q_SIGNALS:
    // After each move of the window, with the new position.
    void valueChanged(const QVariant &value);
    void finished();

private:
    struct Move {
        int ms;
        QPoint point;
    };
    qint64 now_us() const;
    qint64 elapsed_us() const;
    void advance_to(int ms);
    void schedule();
    void move_target(const QPoint &point);

    QWidget *target_;
    Clock &clock_;
    const int duration_ms_;
    const QEasingCurve easing_;
    QTimer *timer_ = nullptr;
    QPoint start_;
    QPoint end_;
    bool running_ = false;
    // Monotonic start time in microseconds, shifted by setCurrentTime.
    qint64 started_us_ = 0;
    QList<Move> moves_;
    qsizetype next_ = 0;
};

} // namespace norvellix
