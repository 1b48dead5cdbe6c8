#include "app/splash_screen.h"

#include "config.h"

#include <QColor>
#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QFont>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QShowEvent>
#include <QTimer>
#include <QWindow>

#include <algorithm>

namespace norvellix {

namespace {

constexpr int kWidth = 540;
constexpr int kHeight = 340;
// How long a window may take to paint before the start goes on without it: the splash at most a
// moment, the main window longer (a busy machine), never for good.
constexpr int kSplashPaintWaitMs = 500;
constexpr int kMainWindowPaintWaitMs = 5000;

// Notes the first paint event of the widget it watches.
class PaintWatch final : public QObject {
public:
    explicit PaintWatch(QEventLoop &loop)
        : loop_(loop)
    {
    }
    bool painted = false;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && !painted) {
            painted = true;
            // After this event the widget's children paint and the frame is flushed, all before
            // control returns to the loop.
            QMetaObject::invokeMethod(&loop_, &QEventLoop::quit, Qt::QueuedConnection);
        }
        return false;
    }

private:
    QEventLoop &loop_;
};

// Division rounded toward minus infinity, as positions are rounded down.
int floor_half(int value)
{
    return value >= 0 ? value / 2 : -((-value + 1) / 2);
}

QColor palette_color(const char *role)
{
    return QColor(config().COLORS.value(QString::fromLatin1(role)));
}

QFont segoe_font(int point_size, bool bold)
{
    QFont font(QStringLiteral("Segoe UI"), point_size);
    font.setBold(bold);
    return font;
}

// The card, with the logo or the product name, painted once.
QPixmap paint_canvas()
{
    QPixmap canvas(kWidth, kHeight);
    canvas.fill(palette_color("dark"));

    QPainter painter(&canvas);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(255, 255, 255, 14));
    painter.drawRoundedRect(QRectF(18, 18, canvas.width() - 36, canvas.height() - 36), 28, 28);

    QPixmap logo;
    for (const QString &candidate : NorvellixSplashScreen::logo_candidates()) {
        if (!QFileInfo::exists(candidate))
            continue;
        logo = QPixmap(candidate);
        if (!logo.isNull())
            break;
    }
    if (!logo.isNull()) {
        const QPixmap scaled = logo.scaled(240, 160, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        painter.drawPixmap(floor_half(canvas.width() - scaled.width()), 54, scaled);
    } else {
        painter.setPen(palette_color("light"));
        painter.setFont(segoe_font(24, true));
        painter.drawText(QRect(0, 120, canvas.width(), 40), Qt::AlignCenter, config().APP_NAME);
    }
    painter.end();
    return canvas;
}

} // namespace

void wait_for_first_paint(QWidget *widget, int timeout_ms)
{
    // An exposed window has painted already: Qt paints and flushes on the exposure itself.
    if (!QCoreApplication::instance() || (widget->windowHandle() && widget->windowHandle()->isExposed()))
        return;
    QEventLoop loop;
    PaintWatch watch(loop);
    widget->installEventFilter(&watch);
    QTimer::singleShot(timeout_ms, &loop, &QEventLoop::quit);
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    widget->removeEventFilter(&watch);
    if (watch.painted)
        QCoreApplication::sendPostedEvents();
}

NorvellixSplashScreen::NorvellixSplashScreen()
    : QSplashScreen(paint_canvas())
{
    setWindowFlags(Qt::SplashScreen | Qt::FramelessWindowHint);
    // Disabled, so a click does not close it.
    setEnabled(false);
    _status_text = QStringLiteral("Starting Norvellix...");
    _progress = 8;
}

QStringList NorvellixSplashScreen::logo_candidates()
{
    const QDir logo_dir(config().RESOURCES_DIR + QStringLiteral("/logo"));
    return {
        logo_dir.filePath(QStringLiteral("norvellix.png")),
        logo_dir.filePath(QStringLiteral("imresizer-norvellix.png")),
        logo_dir.filePath(QStringLiteral("norvellix.ico")),
    };
}

QPoint NorvellixSplashScreen::centred_position(const QSize &available, const QSize &splash)
{
    return { floor_half(available.width() - splash.width()), floor_half(available.height() - splash.height()) };
}

int NorvellixSplashScreen::fill_width(int track_width, int progress)
{
    return static_cast<int>(track_width * (progress / 100.0));
}

void NorvellixSplashScreen::set_stage(const QString &text, std::optional<int> progress)
{
    _status_text = text;
    if (progress)
        _progress = std::max(0, std::min(100, *progress));
    repaint();
    if (QCoreApplication::instance())
        QCoreApplication::processEvents();
}

void NorvellixSplashScreen::show()
{
    QSplashScreen::show();
    // Painted before the start-up work goes on, which lets no event run for a while.
    wait_for_first_paint(this, kSplashPaintWaitMs);
}

void NorvellixSplashScreen::finish(QWidget *main_window)
{
    // The splash stays over the main window until that has painted a whole frame, so the first
    // thing seen of it is never an unpainted area.
    if (main_window && main_window->isVisible())
        wait_for_first_paint(main_window, kMainWindowPaintWaitMs);
    QSplashScreen::finish(main_window);
}

void NorvellixSplashScreen::close()
{
    QSplashScreen::close();
}

void NorvellixSplashScreen::showEvent(QShowEvent *event)
{
    QSplashScreen::showEvent(event);
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(centred_position(screen->availableGeometry().size(), size()));
}

void NorvellixSplashScreen::drawContents(QPainter *painter)
{
    QSplashScreen::drawContents(painter);
    const int w = width();
    const int h = height();
    painter->setPen(palette_color("light"));

    painter->setFont(segoe_font(10, false));
    const QString version = QStringLiteral("v") + config().APP_VERSION;
    const int version_width = painter->fontMetrics().boundingRect(version).width();
    painter->drawText(w - version_width - 20, h - 10, version);

    painter->setFont(segoe_font(12, true));
    const int status_width = painter->fontMetrics().boundingRect(_status_text).width();
    painter->drawText(floor_half(w - status_width), h - 40, _status_text);

    const int track_width = std::max(120, w - 64);
    const int x = floor_half(w - track_width);
    const int y = h - 26;
    painter->setPen(Qt::NoPen);
    painter->setBrush(QColor(255, 255, 255, 45));
    painter->drawRoundedRect(QRect(x, y, track_width, 10), 5, 5);

    const int filled = fill_width(track_width, _progress);
    if (filled > 0) {
        painter->setBrush(palette_color("primary"));
        painter->drawRoundedRect(QRect(x, y, filled, 10), 5, 5);
    }
}

} // namespace norvellix
