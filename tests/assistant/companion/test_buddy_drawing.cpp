#include "assistant/companion/buddy_widget.h"
#include "assistant/companion/chat_widgets.h"
#include "config.h"
#include "support/companion_folders.h"
#include "support/scoped_config.h"
#include "support/temp_data_dir.h"
#include "support/test_main.h"

#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QPainter>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <memory>

using namespace norvellix;

namespace {

QImage render(QWidget &widget)
{
    widget.ensurePolished();
    if (widget.layout())
        widget.layout()->activate();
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

// Counts the paint events a widget receives while it lives.
struct PaintCounter : QObject {
    explicit PaintCounter(QWidget &widget) { widget.installEventFilter(this); }
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
    int paints = 0;
};

// A companion drawing in `state`, shown, with its picture label shown too where asked.
std::unique_ptr<BuddyWidget> shown_in(const QString &state, bool picture)
{
    auto widget = std::make_unique<BuddyWidget>();
    widget->set_state(state);
    if (picture)
        widget->label->show();
    widget->show();
    return widget;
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

    // A state picture found by a case-variant name shows in the label, keeping its aspect; a
    // mood without art goes back to the drawn companion.
    void state_picture_then_drawn()
    {
        test::CompanionFolders folders;
        const QString states = folders.resources() + QStringLiteral("/images/buddy/states");
        QVERIFY(QDir().mkpath(states));
        QImage picture(300, 100, QImage::Format_ARGB32);
        picture.fill(Qt::red);
        QVERIFY(picture.save(states + QStringLiteral("/happy.PNG"), "PNG"));
        BuddyWidget widget;
        QVERIFY(widget.label->isHidden());
        widget.set_state(QStringLiteral("happy"));
        QVERIFY(!widget.label->isHidden());
        QCOMPARE(widget.label->pixmap().size(), QSize(82, 27));
        widget.set_state(QStringLiteral("idle"));
        QVERIFY(widget.label->isHidden());
        QVERIFY(widget.label->pixmap().isNull());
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

    // The companion is on screen all day: a tick repaints only when the frame changes (a blink,
    // the happy shade's breath), never while a picture is shown.
    void ticks_repaint_only_changes_data()
    {
        QTest::addColumn<QString>("state");
        QTest::addColumn<bool>("picture");
        QTest::addColumn<int>("paints");
        // Over 24 ticks from phase 0: the eyes close at ticks 12 and 24 and open at 13.
        QTest::newRow("idle") << "idle" << false << 3;
        QTest::newRow("listening never blinks") << "listening" << false << 0;
        QTest::newRow("thinking never blinks") << "thinking" << false << 0;
        // Happy: the shade narrows at phases 3 and 9 and widens at 0 and 6, besides the blinks.
        QTest::newRow("happy") << "happy" << false << 9;
        QTest::newRow("picture shown") << "idle" << true << 0;
    }
    void ticks_repaint_only_changes()
    {
        QFETCH(QString, state);
        QFETCH(bool, picture);
        const std::unique_ptr<BuddyWidget> shown = shown_in(state, picture);
        QVERIFY(QTest::qWaitForWindowExposed(shown.get()));
        BuddyWidget &widget = *shown;
        for (QTimer *timer : widget.findChildren<QTimer *>())
            timer->stop(); // the test ticks by hand
        QCoreApplication::processEvents();
        PaintCounter counter(widget);
        for (int i = 0; i < 24; ++i) {
            widget.tick_expression();
            QCoreApplication::processEvents();
        }
        QTEST(counter.paints, "paints");
    }

    // The program wakes only for the tick that changes the drawing: the blink's close and open
    // while idle, the shade's breath every third tick while happy; never while thinking or while
    // a picture is shown. Each row lists the waits in ticks of 220 ms, from phase 0.
    void wakes_only_for_a_change_data()
    {
        QTest::addColumn<QString>("state");
        QTest::addColumn<bool>("picture");
        QTest::addColumn<QList<int>>("waits");
        QTest::newRow("idle") << "idle" << false << QList<int> { 12, 1, 11, 1 };
        QTest::newRow("happy") << "happy" << false << QList<int> { 3, 3, 3, 3, 1, 2 };
        QTest::newRow("thinking") << "thinking" << false << QList<int> {};
        QTest::newRow("picture shown") << "idle" << true << QList<int> {};
    }
    void wakes_only_for_a_change()
    {
        QFETCH(QString, state);
        QFETCH(bool, picture);
        QFETCH(QList<int>, waits);
        const std::unique_ptr<BuddyWidget> shown = shown_in(state, picture);
        QVERIFY(QTest::qWaitForWindowExposed(shown.get()));
        BuddyWidget &widget = *shown;
        QTimer *timer = nullptr;
        for (QTimer *candidate : widget.findChildren<QTimer *>()) {
            if (candidate->isSingleShot())
                timer = candidate;
        }
        QVERIFY(timer);
        QCOMPARE(widget.is_animating(), !waits.isEmpty());
        int phase = 0;
        for (const int wait : waits) {
            QVERIFY(timer->isActive());
            QCOMPARE(timer->interval(), wait * 220);
            Q_EMIT timer->timeout({});
            phase = (phase + wait) % 12;
            QCOMPARE(widget.phase(), phase);
        }
        // Hidden, nothing is planned.
        widget.hide();
        QVERIFY(!timer->isActive());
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

    // A repaint copies a frame drawn earlier: after each change of character, mood, blink, breath
    // or picture, and on coming back to a look shown before, the companion looks exactly like a
    // new one set up the same way.
    void drawing_follows_every_change()
    {
        struct Look {
            const char *character;
            const char *state;
            int ticks;
            bool picture;
        };
        const Look looks[] = {
            { "zephel", "idle", 0, false },
            { "ember", "idle", 0, false },
            { "ember", "idle", 12, false }, // eyes closed
            { "ember", "idle", 13, false }, // open again
            { "ember", "happy", 13, false }, // wide shade
            { "ember", "happy", 15, false }, // narrow shade
            { "ember", "happy", 15, true }, // ring around a picture
            { "ember", "concerned", 15, true },
            { "moss", "sleepy", 15, false },
            { "ember", "idle", 24, false }, // closed again, after the first frames were dropped
            { "ember", "idle", 25, false },
        };
        BuddyWidget widget;
        int ticks = 0;
        for (const Look &look : looks) {
            widget.set_character(QString::fromLatin1(look.character));
            widget.set_state(QString::fromLatin1(look.state));
            tick(widget, look.ticks - ticks);
            ticks = look.ticks;
            widget.label->setVisible(look.picture);
            BuddyWidget fresh;
            fresh.set_character(QString::fromLatin1(look.character));
            fresh.set_state(QString::fromLatin1(look.state));
            tick(fresh, look.ticks);
            fresh.label->setVisible(look.picture);
            const QByteArray name = QByteArray(look.character) + ' ' + look.state + ' '
                + QByteArray::number(look.ticks) + (look.picture ? " picture" : "");
            QVERIFY2(render(widget) == render(fresh), name.constData());
        }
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

// The speech bubble and the chat panel, painted offscreen.
class TestCompanionPanels : public QObject {
    Q_OBJECT

    test::TempDataDir dir_;
    Config config_ { true, QString(), dir_.path() + QStringLiteral("/app") };
    test::ScopedConfig registered_ { config_ };

private Q_SLOTS:
    // At 250 x 110 the tail stands 2 px left of the body's centre, on the side facing the companion.
    void bubble_tail_side_data()
    {
        QTest::addColumn<bool>("on_top");
        QTest::addColumn<QPoint>("in_tail");
        QTest::addColumn<QPoint>("beside_tail");
        QTest::newRow("below") << false << QPoint(121, 102) << QPoint(100, 102);
        QTest::newRow("on top") << true << QPoint(121, 7) << QPoint(100, 7);
    }
    void bubble_tail_side()
    {
        QFETCH(bool, on_top);
        QFETCH(QPoint, in_tail);
        QFETCH(QPoint, beside_tail);
        SpeechBubble bubble;
        bubble.resize(250, 110);
        bubble.set_tail_position(on_top);
        QCOMPARE(bubble.size(), QSize(250, 110));
        const QImage image = render(bubble);
        QVERIFY2(image.pixelColor(in_tail).alpha() > 200, qPrintable(image.pixelColor(in_tail).name(QColor::HexArgb)));
        QVERIFY(image.pixelColor(beside_tail).alpha() < 80);
        QCOMPARE(image.pixelColor(0, 0).alpha(), 0);
    }

    void bubble_theme_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("theme");
        QTest::addColumn<QColor>("body");
        QTest::newRow("zephel") << "zephel"
                                << "zephel" << QColor(20, 28, 46);
        QTest::newRow("ember") << "ember"
                               << "ember" << QColor(56, 30, 24);
        QTest::newRow("moss") << "moss"
                              << "moss" << QColor(22, 36, 30);
        QTest::newRow("capital Ember") << "Ember"
                                       << "zephel" << QColor(20, 28, 46);
        QTest::newRow("custom") << "robot"
                                << "zephel" << QColor(20, 28, 46);
    }
    void bubble_theme()
    {
        QFETCH(QString, key);
        QFETCH(QColor, body);
        SpeechBubble bubble;
        bubble.resize(250, 110);
        bubble.set_theme(key);
        QTEST(bubble.theme(), "theme");
        // Below the sheen, near the middle of the gradient.
        const QColor probe = render(bubble).pixelColor(150, 80);
        QVERIFY2(colour_distance(probe, body) <= 24, qPrintable(probe.name()));
    }

    // Replies carry file names and excerpts: a tag stays visible text.
    void outside_text_stays_text()
    {
        SpeechBubble bubble;
        bubble.show_text(QStringLiteral("<b>x</b>"));
        QCOMPARE(bubble.text(), QStringLiteral("<b>x</b>"));
        for (const QLabel *label : bubble.findChildren<QLabel *>())
            QCOMPARE(label->textFormat(), Qt::PlainText);
        bubble.hide_bubble();
        ChatInput chat;
        chat.set_busy(true, QStringLiteral("<i>working</i>"));
        QCOMPARE(chat.hint_label->textFormat(), Qt::PlainText);
        QCOMPARE(chat.title_label->textFormat(), Qt::PlainText);
    }

    void chat_shell_theme_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("theme");
        QTest::addColumn<QString>("border");
        QTest::newRow("glint") << "glint"
                               << "glint"
                               << "rgba(151, 210, 255, 120)";
        QTest::newRow("ember") << "ember"
                               << "ember"
                               << "rgba(255, 161, 98, 120)";
        QTest::newRow("custom") << "robot"
                                << "zephel"
                                << "rgba(118, 162, 255, 120)";
        QTest::newRow("empty") << ""
                               << "zephel"
                               << "rgba(118, 162, 255, 120)";
    }
    void chat_shell_theme()
    {
        QFETCH(QString, key);
        QFETCH(QString, border);
        ChatInput chat;
        chat.set_theme(key);
        QTEST(chat.theme(), "theme");
        QCOMPARE(chat.inner_widget->objectName(), QStringLiteral("chat-shell"));
        QVERIFY(chat.inner_widget->styleSheet().startsWith(QStringLiteral("QWidget#chat-shell {")));
        QVERIFY(chat.inner_widget->styleSheet().contains(QStringLiteral("border: 1px solid ") + border));
    }

    // The panel paints a soft shadow that shows below the shell.
    void chat_shadow()
    {
        ChatInput chat;
        const QImage image = render(chat);
        QCOMPARE(chat.size(), QSize(486, 148));
        QVERIFY(qAbs(image.pixelColor(40, 140).alpha() - 52) <= 3);
        QCOMPARE(image.pixelColor(5, 140).alpha(), 0);
        QVERIFY(image.pixelColor(240, 20).alpha() > 200); // the shell
    }

    // While Yes and Cancel wait for an answer the panel stays open: activity on them arms no
    // countdown at all.
    void confirmation_buttons_keep_the_panel_open()
    {
        ChatInput chat;
        chat.show_confirmation_actions();
        for (QPushButton *button : { chat.confirm_button, chat.cancel_button }) {
            chat.auto_hide_timer->stop();
            QKeyEvent press(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier);
            QCoreApplication::sendEvent(button, &press);
            QVERIFY(!chat.auto_hide_timer->isActive());
            QEvent enter(QEvent::Enter);
            QCoreApplication::sendEvent(button, &enter);
            QVERIFY(!chat.auto_hide_timer->isActive());
        }
    }

    // Sheets of every built-in companion and of the bubble and panel in each theme, for a look.
    void screenshots()
    {
        const QString folder = QStringLiteral(NORVELLIX_SCREENSHOT_DIR);
        QDir().mkpath(folder);
        for (const QString &character : QStringList { "zephel", "ember", "glint", "moss" }) {
            QImage sheet(128 * 9, 128, QImage::Format_ARGB32);
            sheet.fill(QColor(30, 30, 36));
            QPainter painter(&sheet);
            int x = 0;
            auto draw = [&](BuddyWidget &widget) {
                painter.drawImage(x, 0, render(widget));
                x += 128;
            };
            for (const QString &state : BuddyWidget::STATES) {
                BuddyWidget widget;
                widget.set_character(character);
                widget.set_state(state);
                draw(widget);
            }
            BuddyWidget blink;
            blink.set_character(character);
            tick(blink, 12);
            draw(blink);
            BuddyWidget narrow;
            narrow.set_character(character);
            narrow.set_state(QStringLiteral("happy"));
            tick(narrow, 3);
            draw(narrow);
            BuddyWidget ring;
            ring.set_character(character);
            ring.label->show();
            draw(ring);
            painter.end();
            const QString path = folder + QStringLiteral("/companion_sheet_%1.png").arg(character);
            QVERIFY(sheet.save(path));
            qInfo("screenshot: %s", qPrintable(path));

            QImage panels(486, 110 * 3 + 148 * 3, QImage::Format_ARGB32);
            panels.fill(QColor(200, 204, 210));
            QPainter panel_painter(&panels);
            int y = 0;
            for (const int look : { 0, 1, 2 }) {
                SpeechBubble bubble;
                bubble.set_theme(character);
                bubble.resize(250, 110);
                bubble.set_tail_position(look == 1);
                bubble.show_text(QStringLiteral("A short line from your companion."));
                bubble.show_thinking(look == 2);
                bubble.resize(250, 110);
                panel_painter.drawImage(0, y, render(bubble));
                bubble.hide_bubble();
                y += 110;
            }
            for (const int look : { 0, 1, 2 }) {
                ChatInput chat;
                chat.set_theme(character);
                if (look == 1)
                    chat.set_busy(true, QStringLiteral("Working in the background"));
                if (look == 2)
                    chat.show_confirmation_actions();
                panel_painter.drawImage(0, y, render(chat));
                y += 148;
            }
            panel_painter.end();
            const QString panels_path = folder + QStringLiteral("/companion_panels_%1.png").arg(character);
            QVERIFY(panels.save(panels_path));
            qInfo("screenshot: %s", qPrintable(panels_path));
        }
    }
};

NORVELLIX_TEST_CLASS(TestBuddyDrawing)
NORVELLIX_TEST_CLASS(TestCompanionPanels)
#include "test_buddy_drawing.moc"
