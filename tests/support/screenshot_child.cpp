#include "support/screenshot_child.h"

#include "app/theme.h"
#include "config.h"
#include "support/xvfb_server.h"

#include <QApplication>
#include <QColor>
#include <QCoreApplication>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QMainWindow>
#include <QPixmap>
#include <QProcess>
#include <QScreen>
#include <QTest>
#include <QtGlobal>

namespace norvellix::test {

QString run_screenshot_child(
    const char *child_class, const QString &shot_dir, const QString &screen, bool window_manager)
{
    XvfbServer xvfb;
    if (!xvfb.start({ QStringLiteral("-screen"), QStringLiteral("0"), screen }))
        return xvfb.error();
    if (window_manager && !(xvfb.start_window_manager() && xvfb.start_compositor()))
        return xvfb.error();
    if (!QDir().mkpath(shot_dir))
        return QStringLiteral("cannot create ") + shot_dir;
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    environment.insert(QStringLiteral("NORVELLIX_TEST_ONLY"), QString::fromLatin1(child_class));
    environment.insert(QString::fromLatin1(kShotDirVariable), shot_dir);
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(), {});
    if (!child.waitForFinished(110000))
        return QStringLiteral("the screenshot child did not finish");
    const QByteArray output = child.readAll();
    for (const QByteArray &line : output.split('\n')) {
        if (line.contains("screenshot: "))
            qInfo("%s", line.constData() + line.indexOf("screenshot: "));
    }
    if (child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0)
        return QString::fromLocal8Bit(output);
    return {};
}

ScreenshotRunTest::ScreenshotRunTest(
    const char *child_class, const QString &shot_dir, const QString &screen, bool window_manager)
    : child_class_(child_class)
    , shot_dir_(shot_dir)
    , screen_(screen)
    , window_manager_(window_manager)
{
}

void ScreenshotRunTest::screenshots_on_a_private_display()
{
    if (in_screenshot_child())
        QSKIP("already the child");
    const QString failure = run_screenshot_child(child_class_, shot_dir_, screen_, window_manager_);
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
}

bool in_screenshot_child()
{
    return qEnvironmentVariableIsSet(kShotDirVariable);
}

void ScreenshotChildTest::init()
{
    if (!in_screenshot_child())
        QSKIP("runs only as the screenshot child");
}

void add_theme_rows()
{
    QTest::addColumn<QString>("theme");
    QTest::newRow("dark") << QStringLiteral("dark");
    QTest::newRow("light") << QStringLiteral("light");
}

void apply_theme(Config &cfg, const QString &theme)
{
    cfg.set_theme(theme);
    QApplication::setStyle(QStringLiteral("Fusion"));
    QApplication::setPalette(build_palette(cfg.COLORS));
}

bool show_host(QMainWindow &host, QWidget *central)
{
    host.setStyleSheet(build_app_stylesheet(config().COLORS));
    if (central)
        host.setCentralWidget(central);
    host.setGeometry(0, 0, 1280, 800);
    host.show();
    return QTest::qWaitForWindowExposed(&host);
}

QImage grab_screen()
{
    QScreen *screen = QGuiApplication::primaryScreen();
    return screen ? screen->grabWindow(0).toImage() : QImage();
}

int count_color(const QImage &image, const QColor &color)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (image.pixelColor(x, y).rgb() == color.rgb())
                ++count;
        }
    }
    return count;
}

bool save_shot(const QImage &shot, const QString &file_name)
{
    const QString path = qEnvironmentVariable(kShotDirVariable) + QLatin1Char('/') + file_name;
    if (!shot.save(path))
        return false;
    qInfo("screenshot: %s", qPrintable(path));
    return true;
}

} // namespace norvellix::test
