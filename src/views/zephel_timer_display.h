#pragma once

#include <QRect>
#include <QString>
#include <QStringView>
#include <QWidget>

namespace norvellix {

// The focus tab's countdown dial: the time left as large text on a disc, a progress arc that
// grows clockwise from 12 o'clock as the time runs down, and the session type's name below.
// It keeps no timer; the focus view pushes every change with set_timer().
class ZephelTimerDisplay : public QWidget {
    Q_OBJECT

public:
    // Where the parts of the dial go in a widget of a given size.
    struct Geometry {
        int cx = 0;
        int cy = 0;
        int radius = 0; // zero or negative below 86 px
        QRect disc; // the disc's square
        QRect arc; // the square of both arcs: the disc's, inset by half the pen
    };

    ZephelTimerDisplay();

    // Stores the whole seconds left (at least 0), the mode key and the planned length (at
    // least 1), then schedules a repaint.
    void set_timer(double seconds, const QString &mode, double total_seconds);

    int seconds() const { return seconds_; }
    QString mode() const { return mode_; }
    int total_seconds() const { return total_seconds_; }
    QString _mode_label() const { return mode_label(mode_); }

    // "MM:SS", the minutes at least two digits.
    static QString time_text(int seconds);
    // The name under the time; "Focus Session" for an unknown key.
    static QString mode_label(QStringView mode);
    // The palette role of the progress arc.
    static QString arc_role(QStringView mode);
    // The progress arc's length in 1/16 degree, truncated and not clamped.
    static int span(int seconds, int total_seconds);
    static Geometry geometry(QSize size);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int seconds_ = 1500;
    QString mode_ = QStringLiteral("focus");
    int total_seconds_ = 1500;
};

} // namespace norvellix
