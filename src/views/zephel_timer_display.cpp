#include "views/zephel_timer_display.h"

#include "config.h"

#include <QColor>
#include <QFont>
#include <QPainter>
#include <QPen>

#include <algorithm>
#include <cmath>
#include <limits>

namespace norvellix {

namespace {

constexpr int kPenWidth = 12;
constexpr int kFullTurn = 360 * 16;
constexpr int kTwelveOClock = 90 * 16;

// The whole part of `value`, at least `minimum`; not-a-number counts as `minimum`.
int whole_at_least(double value, int minimum)
{
    if (std::isnan(value))
        return minimum;
    const double cut = std::trunc(std::min(value, static_cast<double>(std::numeric_limits<int>::max())));
    return std::max(minimum, static_cast<int>(std::max(cut, static_cast<double>(minimum))));
}

QColor role_color(const QString &role)
{
    return QColor(config().COLORS.value(role));
}

// "Segoe UI" where it exists, else the system's sans-serif face.
QFont dial_font(int point_size, QFont::Weight weight)
{
    QFont font;
    font.setFamilies({ QStringLiteral("Segoe UI"), QStringLiteral("sans-serif") });
    font.setPointSize(point_size);
    font.setWeight(weight);
    return font;
}

} // namespace

ZephelTimerDisplay::ZephelTimerDisplay()
{
    setMinimumHeight(320);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

void ZephelTimerDisplay::set_timer(double seconds, const QString &mode, double total_seconds)
{
    seconds_ = whole_at_least(seconds, 0);
    mode_ = mode;
    total_seconds_ = whole_at_least(total_seconds, 1);
    update();
}

QString ZephelTimerDisplay::time_text(int seconds)
{
    return QStringLiteral("%1:%2")
        .arg(seconds / 60, 2, 10, QLatin1Char('0'))
        .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

QString ZephelTimerDisplay::mode_label(QStringView mode)
{
    if (mode == u"focus")
        return QStringLiteral("Quick Sprint");
    if (mode == u"deep")
        return QStringLiteral("Deep Work Session");
    if (mode == u"flow")
        return QStringLiteral("Flow Block");
    if (mode == u"reset")
        return QStringLiteral("Reset Break");
    return QStringLiteral("Focus Session");
}

QString ZephelTimerDisplay::arc_role(QStringView mode)
{
    if (mode == u"deep")
        return QStringLiteral("accent");
    if (mode == u"reset")
        return QStringLiteral("warning");
    return QStringLiteral("primary");
}

int ZephelTimerDisplay::span(int seconds, int total_seconds)
{
    const double progress = 1.0 - seconds / static_cast<double>(std::max(total_seconds, 1));
    return static_cast<int>(progress * 360.0 * 16.0);
}

ZephelTimerDisplay::Geometry ZephelTimerDisplay::geometry(QSize size)
{
    Geometry g;
    g.cx = size.width() / 2;
    g.cy = size.height() / 2;
    g.radius = std::min(g.cx, g.cy) - 42;
    g.disc = QRect(g.cx - g.radius, g.cy - g.radius, g.radius * 2, g.radius * 2);
    const int inset = kPenWidth / 2;
    g.arc = QRect(g.cx - g.radius + inset, g.cy - g.radius + inset, g.radius * 2 - kPenWidth, g.radius * 2 - kPenWidth);
    return g;
}

void ZephelTimerDisplay::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(rect(), role_color(QStringLiteral("dark")));

    const Geometry g = geometry(size());
    // A dial too small for its ring (below 86 px) shows only the texts; a ring whose square
    // would be empty is left out.
    if (g.radius > 0) {
        painter.setBrush(role_color(QStringLiteral("card_bg")));
        painter.setPen(Qt::NoPen);
        painter.drawEllipse(g.disc);
    }
    if (g.arc.width() > 0) {
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(QColor(255, 255, 255, 25), kPenWidth));
        painter.drawArc(g.arc, 0, kFullTurn);

        QPen arc_pen(role_color(arc_role(mode_)), kPenWidth);
        arc_pen.setCapStyle(Qt::RoundCap);
        painter.setPen(arc_pen);
        painter.drawArc(g.arc, kTwelveOClock, -span(seconds_, total_seconds_));
    }

    painter.setPen(role_color(QStringLiteral("text_primary")));
    painter.setFont(dial_font(42, QFont::Bold));
    painter.drawText(rect().adjusted(0, -12, 0, 0), Qt::AlignCenter, time_text(seconds_));

    painter.setPen(role_color(QStringLiteral("text_secondary")));
    painter.setFont(dial_font(12, QFont::DemiBold));
    painter.drawText(rect().adjusted(0, 92, 0, 0), Qt::AlignCenter, _mode_label());
}

} // namespace norvellix
