#include "ai_assistant/buddy_widget.h"
#include "config.h"
#include "support/scoped_config.h"
#include "support/temp_data_dir.h"
#include "support/test_main.h"

#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QTest>

using namespace norvellix;

namespace {

QImage render(BuddyWidget &widget)
{
    QImage image(widget.size(), QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

void tick(BuddyWidget &widget, int count)
{
    for (int i = 0; i < count; ++i)
        widget.tick_expression();
}

int colour_distance(const QColor &a, const QColor &b)
{
    return qAbs(a.red() - b.red()) + qAbs(a.green() - b.green()) + qAbs(a.blue() - b.blue());
}

int min_channel(const QColor &c)
{
    return qMin(c.red(), qMin(c.green(), c.blue()));
}

} // namespace

class TestBuddyDrawing : public QObject {
    Q_OBJECT

    // A configuration of its own, so no character folder of the user's is listed.
    test::TempDataDir dir_;
    Config config_ { true, QString(), dir_.path() + QStringLiteral("/app") };
    test::ScopedConfig registered_ { config_ };

private Q_SLOTS:
    // The glow depends on the mood alone; probed with the label shown (and empty) so that no
    // body covers it.
    void glow_by_mood_data()
    {
        QTest::addColumn<QString>("state");
        QTest::addColumn<QString>("character");
        QTest::addColumn<QColor>("colour");
        QTest::newRow("idle") << "idle"
                              << "zephel" << QColor(79, 139, 255, 84);
        QTest::newRow("listening") << "listening"
                                   << "ember" << QColor(126, 197, 255, 104);
        QTest::newRow("thinking") << "thinking"
                                  << "glint" << QColor(255, 196, 92, 110);
        QTest::newRow("happy") << "happy"
                               << "moss" << QColor(18, 184, 134, 110);
        QTest::newRow("concerned") << "concerned"
                                   << "ember" << QColor(255, 138, 76, 98);
        QTest::newRow("sleepy") << "sleepy"
                                << "zephel" << QColor(132, 144, 255, 80);
    }
    void glow_by_mood()
    {
        QFETCH(QString, state);
        QFETCH(QString, character);
        QFETCH(QColor, colour);
        BuddyWidget widget;
        widget.set_character(character);
        widget.set_state(state);
        widget.label->show();
        const QImage image = render(widget);
        const QColor centre = image.pixelColor(63, 63);
        QVERIFY2(qAbs(centre.alpha() - colour.alpha()) <= 4, qPrintable(centre.name(QColor::HexArgb)));
        QVERIFY2(colour_distance(centre, colour) <= 12, qPrintable(centre.name(QColor::HexArgb)));
        // 0.55 of the radius (64 px) from the centre: alpha 36 in the same colour.
        const QColor middle = image.pixelColor(63 - 35, 63);
        QVERIFY2(qAbs(middle.alpha() - 36) <= 4, qPrintable(middle.name(QColor::HexArgb)));
        QVERIFY2(colour_distance(middle, colour) <= 30, qPrintable(middle.name(QColor::HexArgb)));
        // Outside the glow ellipse nothing is painted.
        QCOMPARE(image.pixelColor(1, 63).alpha(), 0);
    }

    // Eyes, brows and the body's middle colour for a table of moods and characters.
    void face_and_body_data()
    {
        QTest::addColumn<QString>("character");
        QTest::addColumn<QString>("state");
        QTest::addColumn<int>("ticks");
        QTest::addColumn<bool>("eye_open");
        QTest::addColumn<bool>("eye_centre_filled");
        QTest::addColumn<bool>("brows");
        QTest::addColumn<QColor>("middle");
        const QColor zephel_shell(22, 38, 63);
        QTest::newRow("zephel idle") << "zephel"
                                     << "idle" << 0 << true << false << false << zephel_shell;
        QTest::newRow("zephel idle blink") << "zephel"
                                           << "idle" << 12 << false << true << false << zephel_shell;
        QTest::newRow("zephel thinking") << "zephel"
                                         << "thinking" << 0 << false << true << false << zephel_shell;
        QTest::newRow("zephel thinking 12th tick") << "zephel"
                                                   << "thinking" << 12 << false << true << false << zephel_shell;
        QTest::newRow("zephel listening 12th tick") << "zephel"
                                                    << "listening" << 12 << true << false << false << zephel_shell;
        QTest::newRow("zephel sleepy") << "zephel"
                                       << "sleepy" << 3 << false << true << false << zephel_shell;
        QTest::newRow("zephel happy") << "zephel"
                                      << "happy" << 0 << true << false << false << QColor(18, 184, 134);
        QTest::newRow("zephel concerned no brows") << "zephel"
                                                   << "concerned" << 0 << true << false << false << zephel_shell;
        QTest::newRow("ember listening brows") << "ember"
                                               << "listening" << 0 << true << false << true << QColor(58, 32, 25);
        QTest::newRow("ember happy") << "ember"
                                     << "happy" << 0 << true << false << false << QColor(255, 196, 92);
        QTest::newRow("glint concerned brows") << "glint"
                                               << "concerned" << 0 << true << false << true << QColor(19, 31, 58);
        QTest::newRow("moss listening no brows") << "moss"
                                                 << "listening" << 0 << true << false << false << QColor(26, 45, 34);
        QTest::newRow("moss happy") << "moss"
                                    << "happy" << 0 << true << false << false << QColor(146, 214, 104);
    }
    void face_and_body()
    {
        QFETCH(QString, character);
        QFETCH(QString, state);
        QFETCH(int, ticks);
        QFETCH(bool, eye_open);
        QFETCH(bool, eye_centre_filled);
        QFETCH(bool, brows);
        QFETCH(QColor, middle);
        BuddyWidget widget;
        widget.set_character(character);
        widget.set_state(state);
        tick(widget, ticks);
        const QImage image = render(widget);
        // Left eye at (cx - 14, cy - 10) = (49, 53): the top of the open oval, and its centre.
        for (const int x : { 49, 77 }) {
            QCOMPARE(min_channel(image.pixelColor(x, 48)) > 190, eye_open);
            QCOMPARE(min_channel(image.pixelColor(x, 53)) > 190, eye_centre_filled);
        }
        QCOMPARE(min_channel(image.pixelColor(48, 42)) > 190, brows);
        QCOMPARE(min_channel(image.pixelColor(78, 42)) > 190, brows);
        // 0.72 of the body's radius from its centre: the middle stop.
        const QColor probe = image.pixelColor(63 - 30, 63);
        QVERIFY2(colour_distance(probe, middle) <= 60, qPrintable(probe.name()));
    }

    void thought_dots_only_when_thinking()
    {
        BuddyWidget widget;
        const QPoint dot(63 + 18 + 4, 63 - 18 + 4); // centre of the largest dot
        const QColor idle = render(widget).pixelColor(dot);
        widget.set_state(QStringLiteral("thinking"));
        const QColor thinking = render(widget).pixelColor(dot);
        QVERIFY2(colour_distance(thinking, QColor(255, 213, 110)) <= 60, qPrintable(thinking.name()));
        QVERIFY2(colour_distance(idle, QColor(255, 213, 110)) > 100, qPrintable(idle.name()));
    }

    // The happy shade is 2 px wider on each side in phases 0-2 of every six.
    void happy_shade_breathes()
    {
        BuddyWidget widget;
        widget.set_state(QStringLiteral("happy"));
        const QImage wide = render(widget); // phase 0
        tick(widget, 3);
        const QImage narrow = render(widget);
        const QPoint edge(47, 104);
        QVERIFY(wide.pixelColor(edge).lightness() < narrow.pixelColor(edge).lightness());
        tick(widget, 3); // phase 6: wide again
        QCOMPARE(render(widget).pixelColor(edge), wide.pixelColor(edge));
        // Other moods never widen.
        widget.set_state(QStringLiteral("idle"));
        const QColor idle_phase6 = render(widget).pixelColor(edge);
        tick(widget, 3);
        QCOMPARE(render(widget).pixelColor(edge), idle_phase6);
    }

    // With a picture shown, only the glow and a thin ring in the mood's accent are painted.
    void image_mode_draws_a_ring_and_no_body_data()
    {
        QTest::addColumn<QString>("character");
        QTest::addColumn<QString>("state");
        QTest::addColumn<QColor>("accent");
        QTest::newRow("zephel concerned") << "zephel"
                                          << "concerned" << QColor(255, 138, 76);
        QTest::newRow("ember idle") << "ember"
                                    << "idle" << QColor(255, 138, 76);
        QTest::newRow("moss happy") << "moss"
                                    << "happy" << QColor(146, 214, 104);
        QTest::newRow("glint listening") << "glint"
                                         << "listening" << QColor(132, 144, 255);
    }
    void image_mode_draws_a_ring_and_no_body()
    {
        QFETCH(QString, character);
        QFETCH(QString, state);
        QFETCH(QColor, accent);
        BuddyWidget widget;
        widget.set_character(character);
        widget.set_state(state);
        const QColor drawn = render(widget).pixelColor(49, 48);
        QVERIFY(min_channel(drawn) > 190); // the open eye
        widget.label->show();
        const QImage image = render(widget);
        QVERIFY(image.pixelColor(49, 48).alpha() < 120); // no face, no body
        // The ring crosses (18, 63) (label rectangle inset 2 px).
        const QColor ring = image.pixelColor(18, 64);
        const QColor beside = image.pixelColor(21, 64);
        QVERIFY(ring.alpha() > beside.alpha());
        QVERIFY2(colour_distance(ring, accent) < colour_distance(beside, accent) + 5, qPrintable(ring.name()));
    }

    // The small previews keep the face's pixel offsets; only the rectangles follow the size.
    void preview_keeps_face_offsets()
    {
        BuddyWidget widget(56, 8);
        QCOMPARE(widget.size(), QSize(72, 72));
        QCOMPARE(widget.label->geometry(), QRect(8, 8, 56, 56));
        const QImage image = render(widget);
        // Body (14, 14, 44, 44), centre (35, 35): eyes at x 21 and 49, top at y 20.
        QVERIFY(min_channel(image.pixelColor(21, 20)) > 190);
        QVERIFY(min_channel(image.pixelColor(49, 20)) > 190);
    }

    void tick_and_blink_data()
    {
        QTest::addColumn<QString>("state");
        QTest::addColumn<int>("ticks");
        QTest::addColumn<int>("phase");
        QTest::addColumn<bool>("closed");
        QTest::newRow("idle 11") << "idle" << 11 << 11 << false;
        QTest::newRow("idle 12") << "idle" << 12 << 0 << true;
        QTest::newRow("idle 13") << "idle" << 13 << 1 << false;
        QTest::newRow("idle 24") << "idle" << 24 << 0 << true;
        QTest::newRow("happy 12") << "happy" << 12 << 0 << true;
        QTest::newRow("sleepy 12") << "sleepy" << 12 << 0 << true;
        QTest::newRow("thinking 12") << "thinking" << 12 << 0 << false;
        QTest::newRow("listening 12") << "listening" << 12 << 0 << false;
    }
    void tick_and_blink()
    {
        QFETCH(QString, state);
        QFETCH(int, ticks);
        BuddyWidget widget;
        widget.set_state(state);
        tick(widget, ticks);
        QTEST(widget.phase(), "phase");
        QTEST(widget.blink_closed(), "closed");
    }

    void mood_and_character_changes_keep_the_phase()
    {
        BuddyWidget widget;
        tick(widget, 12);
        QVERIFY(widget.blink_closed());
        widget.set_state(QStringLiteral("angry"));
        QCOMPARE(widget.state(), QStringLiteral("idle"));
        widget.set_character(QStringLiteral("Zephel"));
        QCOMPARE(widget.character_name(), QStringLiteral("zephel"));
        QCOMPARE(widget.phase(), 0);
        QVERIFY(widget.blink_closed());
    }

    void label_geometry_data()
    {
        QTest::addColumn<int>("buddy");
        QTest::addColumn<int>("shadow");
        QTest::addColumn<int>("side");
        QTest::newRow("window") << 96 << 16 << 128;
        QTest::newRow("settings") << 56 << 8 << 72;
        QTest::newRow("onboarding") << 64 << 10 << 84;
    }
    void label_geometry()
    {
        QFETCH(int, buddy);
        QFETCH(int, shadow);
        QFETCH(int, side);
        BuddyWidget widget(buddy, shadow);
        QCOMPARE(widget.size(), QSize(side, side));
        QCOMPARE(widget.label->geometry(), QRect(shadow, shadow, buddy, buddy));
        QVERIFY(widget.label->testAttribute(Qt::WA_TransparentForMouseEvents));
        QVERIFY(!widget.testAttribute(Qt::WA_TransparentForMouseEvents));
        QVERIFY(widget.label->isHidden());
        QCOMPARE(widget.label->alignment(), Qt::AlignCenter);
    }
};

NORVELLIX_TEST_CLASS(TestBuddyDrawing)
#include "test_buddy_drawing.moc"
