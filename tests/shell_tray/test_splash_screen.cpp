#include "app/splash_screen.h"
#include "config.h"
#include "support/db_fixture.h"
#include "support/test_main.h"

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QScreen>
#include <QTest>

using namespace norvellix;
using namespace norvellix::test;

namespace {

constexpr int kTrackX = 32;
constexpr int kTrackMiddleRow = 319; // the track spans rows 314 to 323

QImage render(NorvellixSplashScreen &splash)
{
    QImage image(splash.size(), QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    splash.render(&image);
    return image;
}

// Pixels of `color` in a row from `x` on, until the first other one.
int run_length(const QImage &image, int x, int y, const QColor &color)
{
    int length = 0;
    while (x + length < image.width() && image.pixelColor(x + length, y).rgb() == color.rgb())
        ++length;
    return length;
}

int count_in_rect(const QImage &image, const QRect &rect, const QColor &color)
{
    int count = 0;
    for (int y = rect.top(); y <= rect.bottom(); ++y) {
        for (int x = rect.left(); x <= rect.right(); ++x) {
            if (image.pixelColor(x, y).rgb() == color.rgb())
                ++count;
        }
    }
    return count;
}

void write_image(const QString &path, const QSize &size, const QColor &color, const char *format)
{
    QImage image(size, QImage::Format_ARGB32);
    image.fill(color);
    QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
    QVERIFY(image.save(path, format));
}

} // namespace

class TestSplashScreen : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void starts_disabled_and_frameless()
    {
        DbFixture fixture;
        NorvellixSplashScreen splash;
        QCOMPARE(splash.size(), QSize(540, 340));
        QCOMPARE(splash.windowFlags(), Qt::SplashScreen | Qt::FramelessWindowHint);
        QVERIFY(!splash.isEnabled());
        QCOMPARE(splash.status_text(), QStringLiteral("Starting Norvellix..."));
        QCOMPARE(splash.progress(), 8);
        const QImage image = render(splash);
        QCOMPARE(image.pixelColor(5, 5), QColor(QStringLiteral("#171A22")));
        QCOMPARE(run_length(image, kTrackX, kTrackMiddleRow, QColor(QStringLiteral("#4F8BFF"))), 38);
    }

    void progress_fills_the_track_data()
    {
        QTest::addColumn<int>("progress");
        QTest::addColumn<int>("filled");
        QTest::newRow("12") << 12 << 57;
        QTest::newRow("42") << 42 << 199;
        QTest::newRow("78") << 78 << 371;
        QTest::newRow("100") << 100 << 476;
        QTest::newRow("150 clamps") << 150 << 476;
        QTest::newRow("-5 clamps") << -5 << 0;
        QTest::newRow("0") << 0 << 0;
    }
    void progress_fills_the_track()
    {
        QFETCH(int, progress);
        QFETCH(int, filled);
        DbFixture fixture;
        NorvellixSplashScreen splash;
        splash.set_stage(QStringLiteral("Building the interface..."), progress);
        QCOMPARE(splash.progress(), std::clamp(progress, 0, 100));
        const QImage image = render(splash);
        const QColor primary(QStringLiteral("#4F8BFF"));
        QCOMPARE(run_length(image, kTrackX, kTrackMiddleRow, primary), filled);
        // Left of the track and right of the fill are not the fill's colour.
        QVERIFY(image.pixelColor(kTrackX - 1, kTrackMiddleRow) != primary);
        QVERIFY(image.pixelColor(kTrackX + filled, kTrackMiddleRow) != primary);
    }

    void stage_without_progress_keeps_it_and_lets_events_run()
    {
        DbFixture fixture;
        NorvellixSplashScreen splash;
        splash.set_stage(QStringLiteral("one"), 42);
        bool ran = false;
        QMetaObject::invokeMethod(
            this, [&ran] { ran = true; }, Qt::QueuedConnection);
        splash.set_stage(QStringLiteral("two"));
        QVERIFY(ran);
        QCOMPARE(splash.status_text(), QStringLiteral("two"));
        QCOMPARE(splash.progress(), 42);
    }

    void repaint_follows_the_live_palette()
    {
        DbFixture fixture;
        NorvellixSplashScreen splash;
        splash.set_stage(QStringLiteral("Ready."), 100);
        fixture.config().set_theme(QStringLiteral("light"));
        const QImage image = render(splash);
        // The card keeps the palette it was built with; the fill takes the live one.
        QCOMPARE(image.pixelColor(5, 5), QColor(QStringLiteral("#171A22")));
        QCOMPARE(run_length(image, kTrackX, kTrackMiddleRow, QColor(QStringLiteral("#2563EB"))), 476);
    }

    void logo_or_name_data()
    {
        QTest::addColumn<QStringList>("files"); // "<name>:<width>x<height>" or "<name>:broken"
        QTest::addColumn<QRect>("logo"); // empty: the name is drawn instead
        QTest::newRow("none") << QStringList() << QRect();
        QTest::newRow("large png") << QStringList { "norvellix.png:480x480" } << QRect(190, 54, 160, 160);
        QTest::newRow("wide png") << QStringList { "norvellix.png:480x120" } << QRect(150, 54, 240, 60);
        QTest::newRow("second name") << QStringList { "imresizer-norvellix.png:240x160" } << QRect(150, 54, 240, 160);
        QTest::newRow("only ico") << QStringList { "norvellix.ico:64x64" } << QRect(190, 54, 160, 160);
        QTest::newRow("broken png, good ico")
            << QStringList { "norvellix.png:broken", "norvellix.ico:32x32" } << QRect(190, 54, 160, 160);
        QTest::newRow("all broken") << QStringList { "norvellix.png:broken", "norvellix.ico:broken" } << QRect();
    }
    void logo_or_name()
    {
        QFETCH(QStringList, files);
        QFETCH(QRect, logo);
        DbFixture fixture;
        const QString logo_dir = fixture.config().RESOURCES_DIR + QStringLiteral("/logo");
        const QColor red(255, 0, 0);
        for (const QString &file : files) {
            const QString name = file.section(QLatin1Char(':'), 0, 0);
            const QString image_spec = file.section(QLatin1Char(':'), 1);
            const QString path = logo_dir + QLatin1Char('/') + name;
            if (image_spec == QLatin1String("broken")) {
                QVERIFY(QDir().mkpath(logo_dir));
                QFile broken(path);
                QVERIFY(broken.open(QIODevice::WriteOnly));
                broken.write("not an image");
            } else {
                const QSize size(
                    image_spec.section(QLatin1Char('x'), 0, 0).toInt(), image_spec.section(QLatin1Char('x'), 1).toInt());
                write_image(path, size, red, name.endsWith(QLatin1String(".ico")) ? "ICO" : "PNG");
            }
        }
        NorvellixSplashScreen splash;
        const QImage image = render(splash);
        const QRect canvas(0, 0, 540, 300);
        if (logo.isNull()) {
            QCOMPARE(count_in_rect(image, canvas, red), 0);
            QVERIFY(count_in_rect(image, QRect(0, 120, 540, 40), QColor(QStringLiteral("#E4E7EC"))) > 20);
        } else {
            QCOMPARE(count_in_rect(image, logo, red), logo.width() * logo.height());
            QCOMPARE(count_in_rect(image, canvas, red), logo.width() * logo.height());
        }
    }

    void centred_on_the_available_size_data()
    {
        QTest::addColumn<QSize>("available");
        QTest::addColumn<QPoint>("position");
        QTest::newRow("1920x1040") << QSize(1920, 1040) << QPoint(690, 350);
        QTest::newRow("odd sizes round down") << QSize(1921, 1041) << QPoint(690, 350);
        QTest::newRow("smaller screen rounds down") << QSize(501, 301) << QPoint(-20, -20);
    }
    void centred_on_the_available_size()
    {
        QFETCH(QSize, available);
        QFETCH(QPoint, position);
        QCOMPARE(NorvellixSplashScreen::centred_position(available, QSize(540, 340)), position);
    }

    void showing_moves_it_to_the_centre()
    {
        DbFixture fixture;
        NorvellixSplashScreen splash;
        splash.show();
        const QSize available = QGuiApplication::primaryScreen()->availableGeometry().size();
        QCOMPARE(splash.pos(), NorvellixSplashScreen::centred_position(available, splash.size()));
        splash.close();
    }
};

NORVELLIX_TEST_CLASS(TestSplashScreen)
#include "test_splash_screen.moc"
