#include "assistant/companion/buddy_widget.h"

#include "assistant/companion/resource_roots.h"

#include "base/diag.h"
#include <QFileInfo>
#include <QLabel>
#include <QMovie>
#include <QPixmap>

#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QTransform>

#include <utility>

namespace norvellix {

namespace {

const QStringList kBuiltInCharacters { QStringLiteral("zephel"), QStringLiteral("ember"), QStringLiteral("glint"),
    QStringLiteral("moss") };

// Ticks of the expression per blink cycle (2.64 s at 220 ms).
constexpr int kPhaseCount = 12;
constexpr int kTickMs = 220;
// Frames kept ready: the happy mood's breath and blink show three, a change of mood one more.
constexpr qsizetype kCachedFrames = 4;
// A painter scaled further than this draws directly rather than keep a frame that large.
constexpr qreal kMaxFrameScale = 8.0;

struct GlowColour {
    const char *state;
    QColor colour;
};

// The glow behind the companion follows the mood only: colour and its alpha at the centre.
const GlowColour kGlow[] = {
    { "idle", QColor(79, 139, 255, 84) },
    { "listening", QColor(126, 197, 255, 104) },
    { "thinking", QColor(255, 196, 92, 110) },
    { "happy", QColor(18, 184, 134, 110) },
    { "concerned", QColor(255, 138, 76, 98) },
    { "sleepy", QColor(132, 144, 255, 80) },
};

QColor with_alpha(QColor colour, int alpha)
{
    colour.setAlpha(alpha);
    return colour;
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
    label = new QLabel(this);
    label->setFixedSize(buddy_size, buddy_size);
    label->move(shadow_size, shadow_size);
    label->setAlignment(Qt::AlignCenter);
    label->setTextFormat(Qt::PlainText); // it shows pictures only; never markup
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    label->hide();
    // Single-shot: it wakes the program only for the next tick that changes the drawing.
    expression_timer_ = new QTimer(this);
    expression_timer_->setSingleShot(true);
    connect(expression_timer_, &QTimer::timeout, this, &BuddyWidget::reach_next_change);
    load_buddy_image();
}

bool BuddyWidget::load_candidate(const QString &path, const QString &error_prefix)
{
    if (!QFileInfo(path).isFile())
        return false;
    try {
        if (path.toLower().endsWith(QLatin1String(".gif"))) {
            auto *movie = new QMovie(path, QByteArray(), this);
            // A GIF cut off after its header still counts as valid; one whose first frame does
            // not decode would show nothing, so the next candidate is tried instead.
            if (!movie->isValid() || !movie->jumpToFrame(0) || movie->currentImage().isNull()) {
                delete movie;
                return false;
            }
            movie->setScaledSize(QSize(buddy_size_ - 12, buddy_size_ - 12));
            label->setMovie(movie);
            if (movie_) {
                movie_->stop();
                delete movie_;
            }
            movie_ = movie;
            label->show();
            movie->start();
            return true;
        }
        const QPixmap pixmap(path);
        if (pixmap.isNull())
            return false;
        label->setPixmap(
            pixmap.scaled(buddy_size_ - 14, buddy_size_ - 14, Qt::KeepAspectRatio, Qt::SmoothTransformation));
        if (movie_)
            movie_->stop();
        label->show();
        return true;
    } catch (const std::exception &error) {
        diag_line(error_prefix + path + QStringLiteral(": ") + QString::fromUtf8(error.what()));
        return false;
    }
}

void BuddyWidget::load_buddy_image()
{
    for (const char *relative : { "images/buddy/buddy.gif", "images/buddy/buddy.png", "images/buddy/avatar.png",
             "logo/norvellix.png", "images/norvellix.png" }) {
        for (const QString &path : ResourceRoots::candidates(QLatin1String(relative))) {
            if (load_candidate(path, QStringLiteral("Could not load image "))) {
                generic_picture_ = path;
                showing_generic_ = true;
                return;
            }
        }
    }
    diag_line(QStringLiteral("Using state-drawn companion fallback"));
}

// Only validated names reach a path: the character is one of available_characters() and the
// mood one of STATES.
void BuddyWidget::load_state_asset()
{
    const QString c = character_;
    const QString s = state_;
    const QStringList relatives { QStringLiteral("characters/%1/states/%2.gif").arg(c, s),
        QStringLiteral("characters/%1/states/%2.png").arg(c, s), QStringLiteral("characters/%1/%2.gif").arg(c, s),
        QStringLiteral("characters/%1/%2.png").arg(c, s), QStringLiteral("states/%1.gif").arg(s),
        QStringLiteral("states/%1.png").arg(s), QStringLiteral("%1.gif").arg(s), QStringLiteral("%1.png").arg(s) };
    for (const QString &relative : relatives) {
        for (const QString &path : ResourceRoots::candidates(QStringLiteral("images/buddy/") + relative)) {
            if (load_candidate(path, QStringLiteral("Could not load state asset "))) {
                showing_generic_ = false;
                return;
            }
        }
    }
    // A mood without a picture of its own shows the generic picture (the user's buddy.png, for
    // one), else the drawing.
    if (!generic_picture_.isEmpty()) {
        if (showing_generic_)
            return;
        if (load_candidate(generic_picture_, QStringLiteral("Could not load image "))) {
            showing_generic_ = true;
            return;
        }
    }
    showing_generic_ = false;
    if (movie_)
        movie_->stop();
    label->clear();
    label->hide();
}

QPixmap BuddyWidget::portrait(const QString &character_name, int side)
{
    BuddyWidget figure(side, 0);
    figure.set_character(character_name);
    QPixmap pixmap(figure.size());
    pixmap.fill(Qt::transparent);
    figure.render(&pixmap, QPoint(), QRegion(), QWidget::DrawChildren);
    return pixmap;
}

bool BuddyWidget::is_animating() const
{
    return expression_timer_->isActive();
}

void BuddyWidget::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    schedule_next_change();
}

void BuddyWidget::set_resting(bool resting)
{
    resting_ = resting;
    schedule_next_change();
}

bool BuddyWidget::closed_at(int phase) const
{
    return phase == 0 && state_ != QLatin1String("thinking") && state_ != QLatin1String("listening");
}

bool BuddyWidget::wide_at(int phase) const
{
    return state_ == QLatin1String("happy") && phase % 6 < 3;
}

int BuddyWidget::ticks_to_next_change() const
{
    // A picture shown over the body hides the face: no tick changes what is drawn.
    if (!label->isHidden())
        return 0;
    for (int ticks = 1; ticks <= kPhaseCount; ++ticks) {
        const int phase = (phase_ + ticks) % kPhaseCount;
        if (closed_at(phase) != blink_closed_ || wide_at(phase) != wide_shade())
            return ticks;
    }
    return 0;
}

void BuddyWidget::schedule_next_change()
{
    const int ticks = (isVisible() && !resting_) ? ticks_to_next_change() : 0;
    if (ticks == 0) {
        expression_timer_->stop();
        pending_ticks_ = 0;
        return;
    }
    // An unchanged plan keeps its timer: a mood set again does not push the blink back.
    if (expression_timer_->isActive() && ticks == pending_ticks_)
        return;
    pending_ticks_ = ticks;
    expression_timer_->start(ticks * kTickMs);
}

void BuddyWidget::reach_next_change()
{
    // The ticks in between changed nothing that is drawn: they are counted, not run.
    const int ticks = std::exchange(pending_ticks_, 0);
    if (ticks > 1)
        phase_ = (phase_ + ticks - 1) % kPhaseCount;
    tick_expression();
}

QRegion BuddyWidget::figure_region() const
{
    const QRect square = label->geometry();
    if (!label->isHidden())
        return QRegion(square.adjusted(2, 2, -2, -2), QRegion::Ellipse);
    const QRect core = square.adjusted(6, 6, -6, -6);
    const int h = core.height();
    // The base shade at its widest, as far as the widget reaches.
    const QRegion shade = QRegion(core.adjusted(8, h - 8, -8, h + 2), QRegion::Ellipse) & rect();
    return QRegion(core, QRegion::Ellipse) | shade;
}

void BuddyWidget::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    schedule_next_change();
}

void BuddyWidget::set_character(const QString &character_name)
{
    character_ = available_characters().contains(character_name) ? character_name : QStringLiteral("zephel");
    load_state_asset();
    update();
    schedule_next_change();
}

void BuddyWidget::set_state(const QString &state)
{
    state_ = STATES.contains(state) ? state : QStringLiteral("idle");
    load_state_asset();
    update();
    schedule_next_change();
}

QStringList BuddyWidget::available_characters()
{
    QStringList keys = kBuiltInCharacters;
    for (const QString &name : ResourceRoots::subfolders(QStringLiteral("images/buddy/characters"))) {
        if (!keys.contains(name))
            keys.append(name);
    }
    return keys;
}

// Most ticks change nothing that is drawn: only a blink and, while happy, the breathing shade do.
// Those alone are repainted, so the companion on screen all day costs a few frames a second
// rather than one every 220 ms.
void BuddyWidget::tick_expression()
{
    const bool was_closed = blink_closed_;
    const bool was_wide = wide_shade();
    phase_ = (phase_ + 1) % kPhaseCount;
    blink_closed_ = closed_at(phase_);
    if (label->isHidden() && (blink_closed_ != was_closed || wide_shade() != was_wide))
        update();
    schedule_next_change();
}

bool BuddyWidget::wide_shade() const
{
    return wide_at(phase_);
}

BuddyWidget::Palette BuddyWidget::character_palette() const
{
    if (character_ == QLatin1String("ember"))
        return { QColor(255, 138, 76), QColor(255, 196, 92), QColor(58, 32, 25), QColor(255, 245, 235), true };
    if (character_ == QLatin1String("glint"))
        return { QColor(126, 197, 255), QColor(132, 144, 255), QColor(19, 31, 58), QColor(232, 244, 255), true };
    if (character_ == QLatin1String("moss"))
        return { QColor(75, 179, 122), QColor(146, 214, 104), QColor(26, 45, 34), QColor(238, 250, 240), false };
    // "zephel", and every custom character.
    return { QColor(79, 139, 255), QColor(18, 184, 134), QColor(22, 38, 63), QColor(242, 247, 255), false };
}

QColor BuddyWidget::state_accent() const
{
    const Palette palette = character_palette();
    if (state_ == QLatin1String("listening") || state_ == QLatin1String("happy"))
        return palette.secondary;
    if (state_ == QLatin1String("thinking"))
        return QColor(255, 196, 92);
    if (state_ == QLatin1String("concerned"))
        return character_ == QLatin1String("zephel") ? QColor(255, 138, 76) : palette.accent;
    if (state_ == QLatin1String("sleepy"))
        return QColor(132, 144, 255);
    return palette.accent;
}

// A repaint copies a ready frame: drawing the glow's and the body's gradients anew for every
// blink would cost far more than the copy. The frame is drawn at the painter's own scale (the
// screen's device pixel ratio), so the copy maps pixel to pixel; a rotated or sheared painter
// (never one of the program's own) is drawn on directly.
void BuddyWidget::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QTransform transform = painter.deviceTransform();
    const qreal scale = transform.m11();
    if (transform.type() <= QTransform::TxScale && scale == transform.m22() && scale > 0 && scale <= kMaxFrameScale)
        painter.drawImage(QPointF(0, 0), frame(frame_key(scale)));
    else
        paint_figure(painter);
}

BuddyWidget::FrameKey BuddyWidget::frame_key(qreal scale) const
{
    FrameKey key { character_, state_, !label->isHidden(), false, false, scale };
    // The ring around a picture neither blinks nor breathes.
    if (!key.ring) {
        key.closed = blink_closed_;
        key.wide = wide_shade();
    }
    return key;
}

const QImage &BuddyWidget::frame(const FrameKey &key)
{
    for (qsizetype i = 0; i < frames_.size(); ++i) {
        if (frames_[i].key == key) {
            frames_.move(i, 0);
            return frames_.front().image;
        }
    }
    QImage image((QSizeF(size()) * key.scale).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(key.scale);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        paint_figure(painter);
    }
    if (frames_.size() >= kCachedFrames)
        frames_.removeLast();
    frames_.prepend({ key, std::move(image) });
    return frames_.front().image;
}

// Glow, then either the drawn companion or a ring around the picture the label shows above it.
// The painter's pen and brush carry over from one step to the next on purpose: the eyes and
// the mouth are filled with the highlight's brush.
void BuddyWidget::paint_figure(QPainter &painter)
{
    painter.setRenderHint(QPainter::Antialiasing);
    paint_glow(painter);
    if (label->isHidden())
        paint_character(painter);
    else
        paint_state_ring(painter);
}

void BuddyWidget::paint_glow(QPainter &painter)
{
    QColor colour = kGlow[0].colour;
    for (const GlowColour &glow : kGlow) {
        if (state_ == QLatin1String(glow.state))
            colour = glow.colour;
    }
    const int side = width();
    QRadialGradient gradient(QPointF(rect().center()), side / 2.0);
    gradient.setColorAt(0.0, colour);
    gradient.setColorAt(0.55, with_alpha(colour, 36));
    gradient.setColorAt(1.0, QColor(0, 0, 0, 0));
    painter.setBrush(gradient);
    painter.setPen(Qt::NoPen);
    painter.drawEllipse(QRect(4, 4, side - 8, side - 8));
}

void BuddyWidget::paint_state_ring(QPainter &painter)
{
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(with_alpha(state_accent(), 76), 1.6));
    painter.drawEllipse(label->geometry().adjusted(2, 2, -2, -2));
}

void BuddyWidget::paint_character(QPainter &painter)
{
    const QRect core_rect = label->geometry().adjusted(6, 6, -6, -6);
    const Palette palette = character_palette();
    const QColor accent = state_accent();
    QRadialGradient core(QPointF(core_rect.center()), core_rect.width() / 2.0);
    core.setColorAt(0.0, with_alpha(accent, 205));
    core.setColorAt(
        0.72, state_ == QLatin1String("happy") ? with_alpha(palette.secondary, 182) : with_alpha(palette.shell, 192));
    core.setColorAt(1.0, QColor(11, 17, 28, 204));
    painter.setBrush(core);
    painter.setPen(QPen(QColor(222, 236, 255, 66), 0.8));
    painter.drawEllipse(core_rect);

    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(255, 255, 255, 22));
    painter.drawEllipse(core_rect.adjusted(10, 10, -24, -40));

    paint_face(painter, core_rect);
    paint_base_shadow(painter, core_rect);
}

// Face measures are fixed pixel offsets from the body's centre, the same at every size.
void BuddyWidget::paint_face(QPainter &painter, const QRect &core_rect)
{
    const Palette palette = character_palette();
    const QPoint c = core_rect.center();
    const int cx = c.x();
    const int cy = c.y();
    painter.setPen(QPen(palette.eye, 3, Qt::SolidLine, Qt::RoundCap));
    const int left_eye_x = cx - 14;
    const int right_eye_x = cx + 14;
    const int eye_y = cy - 10;
    for (const int x : { left_eye_x, right_eye_x }) {
        if (blink_closed_ || state_ == QLatin1String("sleepy"))
            painter.drawLine(QPoint(x - 4, eye_y), QPoint(x + 4, eye_y));
        else if (state_ == QLatin1String("thinking"))
            painter.drawEllipse(QRect(x - 2, eye_y - 2, 4, 4));
        else
            painter.drawEllipse(QRect(x - 3, eye_y - 5, 6, 10));
    }

    int a = 10, b = 18, k = 23;
    if (state_ == QLatin1String("happy"))
        a = 12, b = 16, k = 28;
    else if (state_ == QLatin1String("concerned"))
        a = 10, b = 22, k = 12;
    else if (state_ == QLatin1String("thinking"))
        a = 8, b = 20, k = 18;
    else if (state_ == QLatin1String("sleepy"))
        a = 7, b = 20, k = 24;
    QPainterPath mouth;
    mouth.moveTo(cx - a, cy + b);
    mouth.quadTo(cx, cy + k, cx + a, cy + b);
    painter.drawPath(mouth);

    if (palette.brow && (state_ == QLatin1String("concerned") || state_ == QLatin1String("listening"))) {
        painter.setPen(QPen(with_alpha(palette.eye, 220), 2, Qt::SolidLine, Qt::RoundCap));
        painter.drawLine(QPoint(left_eye_x - 6, eye_y - 10), QPoint(left_eye_x + 5, eye_y - 12));
        painter.drawLine(QPoint(right_eye_x - 5, eye_y - 12), QPoint(right_eye_x + 6, eye_y - 10));
    }
    if (state_ == QLatin1String("thinking"))
        paint_thought_dots(painter, core_rect);
}

void BuddyWidget::paint_thought_dots(QPainter &painter, const QRect &core_rect)
{
    const QPoint c = core_rect.center();
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(255, 213, 110, 220));
    constexpr int offsets[3][3] = { { 18, -18, 4 }, { 25, -26, 3 }, { 31, -33, 2 } };
    for (const auto &dot : offsets)
        painter.drawEllipse(QRect(c.x() + dot[0], c.y() + dot[1], 2 * dot[2], 2 * dot[2]));
}

// A dark dome over the bottom of the body, running past the widget's lower edge; it breathes
// wider and narrower every three ticks while happy.
void BuddyWidget::paint_base_shadow(QPainter &painter, const QRect &core_rect)
{
    const int w = wide_shade() ? 8 : 6;
    const int h = core_rect.height();
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(6, 10, 18, 55));
    painter.drawEllipse(core_rect.adjusted(16 - w, h - 8, w - 16, h + 2));
}

} // namespace norvellix
