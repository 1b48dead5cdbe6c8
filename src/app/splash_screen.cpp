#include "app/splash_screen.h"

#include "config.h"

#include <QColor>
#include <QCoreApplication>
#include <QPixmap>

#include <algorithm>

namespace norvellix {

namespace {

QPixmap canvas()
{
    QPixmap pixmap(540, 340);
    pixmap.fill(QColor(config().COLORS.value(QStringLiteral("dark"))));
    return pixmap;
}

} // namespace

NorvellixSplashScreen::NorvellixSplashScreen()
    : QSplashScreen(canvas())
{
    setWindowFlags(Qt::SplashScreen | Qt::FramelessWindowHint);
    setEnabled(false);
    _status_text = QStringLiteral("Starting Norvellix...");
    _progress = 8;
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
}

void NorvellixSplashScreen::finish(QWidget *main_window)
{
    QSplashScreen::finish(main_window);
}

void NorvellixSplashScreen::close()
{
    QSplashScreen::close();
}

} // namespace norvellix
