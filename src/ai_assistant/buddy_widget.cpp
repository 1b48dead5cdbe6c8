#include "ai_assistant/buddy_widget.h"

#include "config.h"
#include "platform/platform.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <QSet>
#include <QTimer>

namespace norvellix {

namespace {

const QStringList kBuiltInCharacters { QStringLiteral("zephel"), QStringLiteral("ember"), QStringLiteral("glint"),
    QStringLiteral("moss") };

// Frames of the expression timer between two blinks (about three seconds).
constexpr int kBlinkPeriod = 14;

QColor body_colour(const QString &character)
{
    if (character == QLatin1String("zephel"))
        return QColor(0x4F, 0x8B, 0xFF);
    if (character == QLatin1String("ember"))
        return QColor(0xFF, 0x8A, 0x4C);
    if (character == QLatin1String("glint"))
        return QColor(0xF2, 0xC0, 0x3A);
    if (character == QLatin1String("moss"))
        return QColor(0x3F, 0xAE, 0x7A);
    return QColor::fromHsv(static_cast<int>(qHash(character) % 360), 140, 225);
}

} // namespace

const QStringList BuddyWidget::STATES { QStringLiteral("idle"), QStringLiteral("listening"), QStringLiteral("thinking"),
    QStringLiteral("happy"), QStringLiteral("concerned"), QStringLiteral("sleepy") };

BuddyWidget::BuddyWidget(int buddy_size, int shadow_size, QWidget *parent)
    : QWidget(parent)
    , buddy_size_(buddy_size)
    , shadow_size_(shadow_size)
{
    const int side = buddy_size + 2 * shadow_size;
    setFixedSize(side, side);
    setAttribute(Qt::WA_TranslucentBackground);
    expression_timer_ = new QTimer(this);
    expression_timer_->setInterval(220);
    connect(expression_timer_, &QTimer::timeout, this, &BuddyWidget::advance_expression);
}

bool BuddyWidget::is_animating() const
{
    return expression_timer_->isActive();
}

void BuddyWidget::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    expression_timer_->start();
}

void BuddyWidget::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    expression_timer_->stop();
}

void BuddyWidget::set_character(const QString &character_name)
{
    character_ = available_characters().contains(character_name) ? character_name : QStringLiteral("zephel");
    update();
}

void BuddyWidget::set_state(const QString &state)
{
    state_ = STATES.contains(state) ? state : QStringLiteral("idle");
    update();
}

QStringList BuddyWidget::available_characters()
{
    QStringList keys = kBuiltInCharacters;
    QStringList roots { config().RESOURCES_DIR, QDir::currentPath() + QStringLiteral("/resources") };
    const QString executable = executable_path();
    if (!executable.isEmpty())
        roots.append(QFileInfo(executable).path() + QStringLiteral("/resources"));

    QSet<QString> visited;
    for (const QString &root : roots) {
        if (root.isEmpty())
            continue;
        const QFileInfo folder(root + QStringLiteral("/images/buddy/characters"));
        if (!folder.isDir())
            continue;
        const QString canonical = folder.canonicalFilePath();
        if (visited.contains(canonical))
            continue;
        visited.insert(canonical);
        const QStringList names = QDir(canonical).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Unsorted);
        for (const QString &name : names) {
            if (!keys.contains(name))
                keys.append(name);
        }
    }
    return keys;
}

void BuddyWidget::advance_expression()
{
    expression_tick_ = (expression_tick_ + 1) % kBlinkPeriod;
    update();
}

// A drawn stand-in for the companion's artwork: a round body over a soft shadow, eyes that
// blink and a mouth that shows the state.
void BuddyWidget::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal size = buddy_size_;
    const qreal left = shadow_size_;
    const qreal top = shadow_size_ * 0.6;

    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 0, 0, 60));
    painter.drawEllipse(QRectF(left + size * 0.15, top + size * 0.92, size * 0.7, shadow_size_ * 1.1 + 2));

    const QColor colour = body_colour(character_);
    QLinearGradient shade(QPointF(left, top), QPointF(left + size, top + size));
    shade.setColorAt(0, colour.lighter(125));
    shade.setColorAt(1, colour.darker(115));
    painter.setBrush(shade);
    painter.drawEllipse(QRectF(left, top, size, size));

    const qreal eye_y = top + size * 0.42;
    const qreal eye_dx = size * 0.17;
    const qreal centre_x = left + size / 2;
    const qreal eye_w = size * 0.13;
    const qreal eye_h = size * 0.17;
    const bool closed = state_ == QLatin1String("sleepy") || expression_tick_ == 0;
    for (const qreal x : { centre_x - eye_dx, centre_x + eye_dx }) {
        if (closed) {
            painter.setPen(QPen(QColor(30, 30, 40), qMax(1.5, size * 0.035), Qt::SolidLine, Qt::RoundCap));
            painter.drawLine(QPointF(x - eye_w / 2, eye_y), QPointF(x + eye_w / 2, eye_y));
            painter.setPen(Qt::NoPen);
        } else {
            painter.setBrush(Qt::white);
            painter.drawEllipse(QPointF(x, eye_y), eye_w / 2, eye_h / 2);
            painter.setBrush(QColor(30, 30, 40));
            const qreal look = state_ == QLatin1String("thinking") ? -eye_w * 0.2 : 0.0;
            painter.drawEllipse(QPointF(x + look, eye_y + look), eye_w * 0.25, eye_h * 0.25);
        }
    }

    const qreal mouth_y = top + size * 0.66;
    const qreal mouth_w = size * 0.26;
    painter.setPen(QPen(QColor(30, 30, 40), qMax(1.5, size * 0.035), Qt::SolidLine, Qt::RoundCap));
    painter.setBrush(Qt::NoBrush);
    QPainterPath mouth;
    if (state_ == QLatin1String("happy")) {
        mouth.moveTo(centre_x - mouth_w / 2, mouth_y - size * 0.03);
        mouth.quadTo(centre_x, mouth_y + size * 0.12, centre_x + mouth_w / 2, mouth_y - size * 0.03);
    } else if (state_ == QLatin1String("concerned")) {
        mouth.moveTo(centre_x - mouth_w / 2, mouth_y + size * 0.04);
        mouth.quadTo(centre_x, mouth_y - size * 0.06, centre_x + mouth_w / 2, mouth_y + size * 0.04);
    } else if (state_ == QLatin1String("listening") || state_ == QLatin1String("thinking")) {
        const qreal r = size * (state_ == QLatin1String("listening") ? 0.06 : 0.04);
        mouth.addEllipse(QPointF(centre_x + (state_ == QLatin1String("thinking") ? size * 0.06 : 0.0), mouth_y), r, r);
    } else {
        mouth.moveTo(centre_x - mouth_w / 2, mouth_y);
        mouth.quadTo(centre_x, mouth_y + size * 0.06, centre_x + mouth_w / 2, mouth_y);
    }
    painter.drawPath(mouth);
}

} // namespace norvellix
