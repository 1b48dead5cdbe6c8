#include "config.h"
#include "support/screenshot_child.h"
#include "support/db_fixture.h"
#include "support/test_main.h"
#include "views/zephel_timer_display.h"

#include <QImage>
#include <QPaintEngine>
#include <QPainter>
#include <QPainterPath>
#include <QTest>
#include <QTextItem>

using namespace norvellix;
using namespace norvellix::test;

namespace {

QColor role(const char *name)
{
    return QColor(config().COLORS.value(QString::fromLatin1(name)));
}

QImage paint(ZephelTimerDisplay &dial, QSize size)
{
    dial.resize(size);
    QImage image(size, QImage::Format_ARGB32);
    image.fill(Qt::magenta);
    dial.render(&image);
    return image;
}

// Records what is painted on it, in order: "<kind> pen=<colour>/<width>/<cap> brush=<colour>",
// with the text of a text item.
class RecordingEngine final : public QPaintEngine {
public:
    RecordingEngine()
        : QPaintEngine(QPaintEngine::AllFeatures)
    {
    }
    bool begin(QPaintDevice *) override { return true; }
    bool end() override { return true; }
    Type type() const override { return QPaintEngine::User; }
    void updateState(const QPaintEngineState &state) override
    {
        if (state.state() & DirtyPen)
            pen_ = state.pen();
        if (state.state() & DirtyBrush)
            brush_ = state.brush();
        if (state.state() & DirtyFont)
            font_ = state.font();
    }
    void drawPixmap(const QRectF &, const QPixmap &, const QRectF &) override { record(QStringLiteral("pixmap")); }
    void drawRects(const QRectF *, int count) override
    {
        for (int i = 0; i < count; ++i)
            record(QStringLiteral("rect"));
    }
    void drawEllipse(const QRectF &) override { record(QStringLiteral("ellipse")); }
    void drawPath(const QPainterPath &) override { record(QStringLiteral("path")); }
    void drawPolygon(const QPointF *, int, PolygonDrawMode) override { record(QStringLiteral("polygon")); }
    void drawTextItem(const QPointF &, const QTextItem &item) override
    {
        calls.append(QStringLiteral("text %1 %2 %3pt weight=%4")
                         .arg(item.text(), pen_.color().name())
                         .arg(item.font().pointSize())
                         .arg(item.font().weight()));
        families.append(font_.families());
    }

    QStringList calls;
    QList<QStringList> families;

private:
    void record(const QString &kind)
    {
        const QString pen = pen_.style() == Qt::NoPen ? QStringLiteral("none")
                                                      : QStringLiteral("%1/%2/%3")
                                                            .arg(pen_.color().name(QColor::HexArgb))
                                                            .arg(pen_.width())
                                                            .arg(pen_.capStyle() == Qt::RoundCap ? "round" : "square");
        const QString brush
            = brush_.style() == Qt::NoBrush ? QStringLiteral("none") : brush_.color().name(QColor::HexArgb);
        calls.append(kind + QStringLiteral(" pen=") + pen + QStringLiteral(" brush=") + brush);
    }

    QPen pen_;
    QBrush brush_;
    QFont font_;
};

class RecordingDevice final : public QPaintDevice {
public:
    explicit RecordingDevice(QSize size)
        : size_(size)
    {
    }
    QPaintEngine *paintEngine() const override { return &engine; }

    mutable RecordingEngine engine;

protected:
    int metric(PaintDeviceMetric metric) const override
    {
        switch (metric) {
        case PdmWidth:
            return size_.width();
        case PdmHeight:
            return size_.height();
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY:
            return 96;
        case PdmDepth:
            return 32;
        case PdmDevicePixelRatio:
            return 1;
        case PdmDevicePixelRatioScaled:
            return static_cast<int>(QPaintDevice::devicePixelRatioFScale());
        default:
            return 1;
        }
    }

private:
    QSize size_;
};

} // namespace

class TestFocusRing : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void new_dial_shows_a_full_sprint()
    {
        DbFixture fixture;
        ZephelTimerDisplay dial;
        QCOMPARE(dial.seconds(), 1500);
        QCOMPARE(dial.total_seconds(), 1500);
        QCOMPARE(ZephelTimerDisplay::time_text(dial.seconds()), QStringLiteral("25:00"));
        QCOMPARE(dial._mode_label(), QStringLiteral("Quick Sprint"));
        QCOMPARE(ZephelTimerDisplay::arc_role(dial.mode()), QStringLiteral("primary"));
        QCOMPARE(ZephelTimerDisplay::span(dial.seconds(), dial.total_seconds()), 0);
        QCOMPARE(dial.minimumHeight(), 320);
        QCOMPARE(dial.sizePolicy().horizontalPolicy(), QSizePolicy::Expanding);
        QCOMPARE(dial.sizePolicy().verticalPolicy(), QSizePolicy::Expanding);
    }

    void set_timer_normalises_and_describes_data()
    {
        QTest::addColumn<double>("seconds");
        QTest::addColumn<QString>("mode");
        QTest::addColumn<double>("total");
        QTest::addColumn<int>("stored_seconds");
        QTest::addColumn<int>("stored_total");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("arc_role");
        QTest::addColumn<int>("span");
        QTest::newRow("half a deep session") << 750.0 << "deep" << 1500.0 << 750 << 1500 << "12:30"
                                             << "Deep Work Session"
                                             << "accent" << 2880;
        QTest::newRow("first second truncated") << 1499.0 << "focus" << 1500.0 << 1499 << 1500 << "24:59"
                                                << "Quick Sprint"
                                                << "primary" << 3;
        QTest::newRow("flow run out") << 0.0 << "flow" << 3600.0 << 0 << 3600 << "00:00"
                                      << "Flow Block"
                                      << "primary" << 5760;
        QTest::newRow("negative and zero total") << -5.0 << "reset" << 0.0 << 0 << 1 << "00:00"
                                                 << "Reset Break"
                                                 << "warning" << 5760;
        QTest::newRow("fraction cut") << 59.9 << "focus" << 1500.0 << 59 << 1500 << "00:59"
                                      << "Quick Sprint"
                                      << "primary" << 5533;
        QTest::newRow("unknown key, three-digit minutes") << 6000.0 << "custom" << 12000.0 << 6000 << 12000 << "100:00"
                                                          << "Focus Session"
                                                          << "primary" << 2880;
        QTest::newRow("more than planned runs backwards") << 3000.0 << "focus" << 1500.0 << 3000 << 1500 << "50:00"
                                                          << "Quick Sprint"
                                                          << "primary" << -5760;
    }
    void set_timer_normalises_and_describes()
    {
        QFETCH(double, seconds);
        QFETCH(QString, mode);
        QFETCH(double, total);
        DbFixture fixture;
        ZephelTimerDisplay dial;
        dial.set_timer(seconds, mode, total);
        QTEST(dial.seconds(), "stored_seconds");
        QTEST(dial.total_seconds(), "stored_total");
        QCOMPARE(dial.mode(), mode);
        QTEST(ZephelTimerDisplay::time_text(dial.seconds()), "text");
        QTEST(dial._mode_label(), "label");
        QTEST(ZephelTimerDisplay::arc_role(dial.mode()), "arc_role");
        QTEST(ZephelTimerDisplay::span(dial.seconds(), dial.total_seconds()), "span");
    }

    void geometry_centres_the_ring_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<int>("cx");
        QTest::addColumn<int>("cy");
        QTest::addColumn<int>("radius");
        QTest::addColumn<QRect>("disc");
        QTest::addColumn<QRect>("arc");
        QTest::newRow("400x320") << QSize(400, 320) << 200 << 160 << 118 << QRect(82, 42, 236, 236)
                                 << QRect(88, 48, 224, 224);
        QTest::newRow("odd sizes round down")
            << QSize(401, 321) << 200 << 160 << 118 << QRect(82, 42, 236, 236) << QRect(88, 48, 224, 224);
        QTest::newRow("tall and narrow") << QSize(300, 600) << 150 << 300 << 108 << QRect(42, 192, 216, 216)
                                         << QRect(48, 198, 204, 204);
        QTest::newRow("wide") << QSize(1000, 320) << 500 << 160 << 118 << QRect(382, 42, 236, 236)
                              << QRect(388, 48, 224, 224);
    }
    void geometry_centres_the_ring()
    {
        QFETCH(QSize, size);
        const ZephelTimerDisplay::Geometry g = ZephelTimerDisplay::geometry(size);
        QTEST(g.cx, "cx");
        QTEST(g.cy, "cy");
        QTEST(g.radius, "radius");
        QTEST(g.disc, "disc");
        QTEST(g.arc, "arc");
    }

    void paints_in_order_with_its_pens_and_fonts()
    {
        DbFixture fixture;
        ZephelTimerDisplay dial;
        dial.resize(400, 320);
        dial.set_timer(750, QStringLiteral("deep"), 1500);
        RecordingDevice device(dial.size());
        dial.render(&device, QPoint(), QRegion(), QWidget::RenderFlags());
        QStringList calls = device.engine.calls;
        // Only what the dial itself draws, from its background on.
        while (!calls.isEmpty() && !calls.first().startsWith(QStringLiteral("rect pen=none brush=#ff171a22")))
            calls.removeFirst();
        QCOMPARE(calls,
            QStringList({ "rect pen=none brush=#ff171a22", "ellipse pen=none brush=#ff242933",
                "path pen=#19ffffff/12/square brush=none", "path pen=#ff12b886/12/round brush=none",
                QStringLiteral("text 12:30 #e4e7ec 42pt weight=%1").arg(QFont::Bold),
                QStringLiteral("text Deep Work Session #aeb4bc 12pt weight=%1").arg(QFont::DemiBold) }));
        QCOMPARE(device.engine.families.last().value(0), QStringLiteral("Segoe UI"));
    }

    void half_turn_runs_clockwise_from_the_top_data() { add_theme_rows(); }
    void half_turn_runs_clockwise_from_the_top()
    {
        QFETCH(QString, theme);
        DbFixture fixture;
        fixture.config().set_theme(theme);
        ZephelTimerDisplay dial;
        dial.set_timer(1350, QStringLiteral("deep"), 2700);
        const QImage image = paint(dial, QSize(400, 320));
        const auto g = ZephelTimerDisplay::geometry(image.size());
        const QPoint three_oclock(g.cx + g.radius - 6, g.cy);
        const QPoint nine_oclock(g.cx - g.radius + 6, g.cy);
        QCOMPARE(image.pixelColor(three_oclock).name(), role("accent").name());
        QVERIFY(image.pixelColor(nine_oclock).name() != role("accent").name());
        // Background, then the disc, then the track over it.
        QCOMPARE(image.pixelColor(0, 0).name(), role("dark").name());
        QCOMPARE(image.pixelColor(g.cx - 40, g.cy - g.radius + 30).name(), role("card_bg").name());
        // White at alpha 25 over the disc.
        const QColor track = role("card_bg");
        const QColor on_disc = image.pixelColor(nine_oclock);
        QVERIFY(qAbs(on_disc.red() - (track.red() * 230 + 255 * 25) / 255) <= 2);
    }

    void full_ring_closes_and_empty_ring_draws_no_arc()
    {
        DbFixture fixture;
        ZephelTimerDisplay dial;
        const auto g = ZephelTimerDisplay::geometry(QSize(400, 320));
        const QPoint nine_oclock(g.cx - g.radius + 6, g.cy);
        dial.set_timer(0, QStringLiteral("reset"), 900);
        QCOMPARE(paint(dial, QSize(400, 320)).pixelColor(nine_oclock).name(), role("warning").name());
        dial.set_timer(900, QStringLiteral("reset"), 900);
        const QImage idle = paint(dial, QSize(400, 320));
        QVERIFY(idle.pixelColor(nine_oclock).name() != role("warning").name());
        QVERIFY(idle.pixelColor(g.cx + g.radius - 6, g.cy).name() != role("warning").name());
    }

    void narrow_dial_paints_background_and_texts_only_data()
    {
        QTest::addColumn<int>("width");
        QTest::newRow("60") << 60;
        QTest::newRow("85") << 85;
        QTest::newRow("90, disc without ring") << 90;
        QTest::newRow("1") << 1;
    }
    void narrow_dial_paints_background_and_texts_only()
    {
        QFETCH(int, width);
        DbFixture fixture;
        ZephelTimerDisplay dial;
        dial.set_timer(750, QStringLiteral("deep"), 1500);
        const QImage image = paint(dial, QSize(width, 320));
        QCOMPARE(image.pixelColor(0, 0).name(), role("dark").name());
        // No ring: nothing in the accent colour anywhere.
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x)
                QVERIFY(image.pixelColor(x, y).name() != role("accent").name());
        }
    }
};

NORVELLIX_TEST_CLASS(TestFocusRing)

#include "test_focus_ring.moc"
