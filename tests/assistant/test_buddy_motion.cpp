#include "assistant/companion/pixel_glide.h"
#include "buddy_rig.h"
#include "support/test_main.h"

#include <QAction>
#include <QEnterEvent>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTest>

#include <cstdlib>

using namespace norvellix;
using namespace norvellix::test;

namespace {

// A mouse event as the drawing widget receives it, at a global position.
QMouseEvent mouse(QEvent::Type type, QPoint global, Qt::MouseButton button = Qt::LeftButton)
{
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
    return QMouseEvent(type, QPointF(10, 10), QPointF(global), button, held, Qt::NoModifier);
}

// Hands the event to the companion's filter as Qt would (accepted on arrival).
bool filter(DesktopBuddy &buddy, QMouseEvent &&event)
{
    event.setAccepted(true);
    return static_cast<QObject &>(buddy).eventFilter(buddy.buddy_widget, &event);
}

void enter(DesktopBuddy &buddy)
{
    QEnterEvent event(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QApplication::sendEvent(&buddy, &event);
}

void leave(DesktopBuddy &buddy)
{
    QEvent event(QEvent::Leave);
    QApplication::sendEvent(&buddy, &event);
}

} // namespace

class TestBuddyMotion : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void wander_step_data()
    {
        QTest::addColumn<QString>("blocker");
        QTest::addColumn<QPoint>("start");
        QTest::addColumn<double>("chance");
        QTest::addColumn<int>("dx_index");
        QTest::addColumn<int>("dy_index");
        QTest::addColumn<QPoint>("home");
        QTest::addColumn<bool>("glides");

        QTest::newRow("step") << "" << QPoint(400, 300) << 0.1 << 0 << 6 << QPoint(382, 316) << true;
        QTest::newRow("just under the chance")
            << "" << QPoint(400, 300) << 0.3499 << 4 << 2 << QPoint(408, 294) << true;
        QTest::newRow("draw at the chance: nothing")
            << "" << QPoint(400, 300) << 0.35 << -1 << -1 << QPoint(400, 300) << false;
        QTest::newRow("zero step: home only") << "" << QPoint(400, 300) << 0.0 << 3 << 3 << QPoint(400, 300) << false;
        QTest::newRow("clamped at the corner")
            << "" << QPoint(1792, 912) << 0.2 << 6 << 6 << QPoint(1792, 912) << false;
        QTest::newRow("clamped at the origin") << "" << QPoint(0, 0) << 0.2 << 0 << 1 << QPoint(0, 0) << false;
        QTest::newRow("dragging") << "dragging" << QPoint(400, 300) << -1.0 << -1 << -1 << QPoint(400, 300) << false;
        QTest::newRow("hovered") << "hovered" << QPoint(400, 300) << -1.0 << -1 << -1 << QPoint(400, 300) << false;
        QTest::newRow("chat mode") << "chat" << QPoint(400, 300) << -1.0 << -1 << -1 << QPoint(400, 300) << false;
        QTest::newRow("thinking") << "thinking" << QPoint(400, 300) << -1.0 << -1 << -1 << QPoint(400, 300) << false;
        QTest::newRow("gliding") << "gliding" << QPoint(400, 300) << -1.0 << -1 << -1 << QPoint(400, 300) << true;
    }
    void wander_step()
    {
        QFETCH(QString, blocker);
        QFETCH(QPoint, start);
        QFETCH(double, chance);
        QFETCH(int, dx_index);
        QFETCH(int, dy_index);
        BuddyRig rig;
        DesktopBuddy &buddy = rig.build(true, start);
        buddy.dragging = blocker == QLatin1String("dragging");
        buddy.hovered = blocker == QLatin1String("hovered");
        buddy.chat_mode = blocker == QLatin1String("chat");
        buddy.is_thinking = blocker == QLatin1String("thinking");
        if (blocker == QLatin1String("gliding")) {
            buddy.idle_anim->setStartValue(start);
            buddy.idle_anim->setEndValue(start + QPoint(8, 0));
            buddy.idle_anim->start();
        }
        if (chance >= 0)
            rig.random.push_real(chance);
        if (dx_index >= 0) {
            rig.random.push_int(dx_index);
            rig.random.push_int(dy_index);
        }
        buddy.move_randomly();
        // Every queued draw was taken, and no other.
        QVERIFY(rig.random.remaining() == 0);
        QVERIFY(!rig.diag.contains(QStringLiteral("Error in")));
        QTEST(buddy.home(), "home");
        QTEST(buddy.idle_anim->state() == QAbstractAnimation::Running, "glides");
        if (blocker.isEmpty() && buddy.idle_anim->state() == QAbstractAnimation::Running) {
            QCOMPARE(buddy.idle_anim->startValue().toPoint(), start);
            QCOMPARE(buddy.idle_anim->endValue().toPoint(), buddy.home());
        }
    }

    void first_step_after_the_corner_placement_data()
    {
        QTest::addColumn<QRect>("area");
        QTest::addColumn<int>("dx_index");
        QTest::addColumn<int>("dy_index");
        QTest::addColumn<QPoint>("step");
        const QRect screen(0, 0, 1920, 1040);
        const QRect panel(0, 32, 1920, 1048);
        const QRect second(1920, 0, 2560, 1440);
        QTest::newRow("left and up") << screen << 0 << 0 << QPoint(-18, -16);
        QTest::newRow("right and down") << screen << 6 << 6 << QPoint(18, 16);
        QTest::newRow("top panel") << panel << 6 << 6 << QPoint(18, 16);
        QTest::newRow("second monitor") << second << 0 << 6 << QPoint(-18, 16);
    }
    void first_step_after_the_corner_placement()
    {
        QFETCH(QRect, area);
        QFETCH(int, dx_index);
        QFETCH(int, dy_index);
        QFETCH(QPoint, step);
        BuddyRig rig;
        rig.parts.area = area;
        // A far start point: the step must leave from the corner, not from there.
        DesktopBuddy &buddy = rig.build(true, area.topLeft());
        const QPoint corner(area.x() + area.width() - 148, area.y() + area.height() - 148);
        buddy.place_at(corner);
        QCOMPARE(buddy.pos(), corner);
        QCOMPARE(buddy.base_pos, corner);
        rig.random.push_real(0.0);
        rig.random.push_int(dx_index);
        rig.random.push_int(dy_index);
        buddy.move_randomly();
        QCOMPARE(buddy.home(), corner + step);
        QCOMPARE(buddy.idle_anim->endValue().toPoint(), corner + step);
    }

    void dropped_off_the_area_comes_back()
    {
        BuddyRig rig;
        DesktopBuddy &buddy = rig.build(true);
        QVERIFY(filter(buddy, mouse(QEvent::MouseButtonPress, QPoint(410, 310))));
        QVERIFY(filter(buddy, mouse(QEvent::MouseMove, QPoint(2510, 1310))));
        QVERIFY(filter(buddy, mouse(QEvent::MouseButtonRelease, QPoint(2510, 1310))));
        QCOMPARE(buddy.pos(), QPoint(2500, 1300));
        QCOMPARE(buddy.home(), QPoint(2500, 1300));
        rig.random.push_real(0.0);
        rig.random.push_int(0);
        rig.random.push_int(0);
        buddy.move_randomly();
        QCOMPARE(buddy.home(), QPoint(1792, 912));
    }

    void drag_through_the_filter()
    {
        BuddyRig rig;
        rig.config.ASSISTANT_CONFIG.insert(QStringLiteral("auto_talk_interval_ms"), 60000);
        DesktopBuddy &buddy = rig.build(false, QPoint(400, 300));
        buddy.say(QStringLiteral("Hello"));
        buddy.idle_anim->setStartValue(QPoint(400, 300));
        buddy.idle_anim->setEndValue(QPoint(418, 300));
        buddy.idle_anim->start();
        buddy.bubble->setFixedSize(250, 110);

        // The right button starts nothing, but the filter still consumes the press.
        QVERIFY(filter(buddy, mouse(QEvent::MouseButtonPress, QPoint(430, 330), Qt::RightButton)));
        QVERIFY(!buddy.dragging);
        QVERIFY(buddy.idle_timer->isActive());
        QVERIFY(buddy.hide_timer->isActive());

        buddy.idle_anim->stop();
        buddy.move(400, 300);
        QVERIFY(filter(buddy, mouse(QEvent::MouseButtonPress, QPoint(430, 330))));
        QVERIFY(buddy.dragging);
        QVERIFY(!buddy.just_dragged);
        QCOMPARE(buddy.drag_offset, QPoint(30, 30));
        QCOMPARE(buddy.base_pos, QPoint(400, 300));
        QCOMPARE(buddy.cursor().shape(), Qt::ClosedHandCursor);
        QCOMPARE(buddy.buddy_widget->cursor().shape(), Qt::ClosedHandCursor);
        QVERIFY(!buddy.idle_timer->isActive());
        QVERIFY(!buddy.auto_talk_timer->isActive());
        QVERIFY(!buddy.hide_timer->isActive());
        QCOMPARE(QWidget::mouseGrabber(), &buddy);

        QVERIFY(filter(buddy, mouse(QEvent::MouseMove, QPoint(431, 330))));
        QVERIFY(buddy.just_dragged);
        QVERIFY(filter(buddy, mouse(QEvent::MouseMove, QPoint(1000, 120))));
        QCOMPARE(buddy.pos(), QPoint(970, 90));
        QCOMPARE(buddy.base_pos, QPoint(970, 90));
        // The bubble followed: above would be under the limit, so below.
        QCOMPARE(buddy.bubble->pos(), QPoint(970 + 64 - 125, 90 + 128 + 15));
        QVERIFY(buddy.bubble->tail_on_top());
        // The home stays until the drop.
        QCOMPARE(buddy.home(), QPoint(400, 300));

        // A middle release ends the drag as well.
        QVERIFY(filter(buddy, mouse(QEvent::MouseButtonRelease, QPoint(1000, 120), Qt::MiddleButton)));
        QVERIFY(!buddy.dragging);
        QCOMPARE(buddy.home(), QPoint(970, 90));
        QCOMPARE(buddy.base_pos, QPoint(970, 90));
        QVERIFY(!QWidget::mouseGrabber());
        QCOMPARE(buddy.cursor().shape(), Qt::ArrowCursor);
        QCOMPARE(buddy.buddy_widget->cursor().shape(), Qt::OpenHandCursor);
        QVERIFY(buddy.idle_timer->isActive());
        QCOMPARE(buddy.idle_timer->interval(), 1500);
        QVERIFY(buddy.auto_talk_timer->isActive());
        QCOMPARE(buddy.auto_talk_timer->interval(), 60000);
        // As documented: the bubble's countdown is not restarted by the drop.
        QVERIFY(!buddy.hide_timer->isActive());

        // Without a drag, a move is not taken and a release does nothing.
        QVERIFY(!filter(buddy, mouse(QEvent::MouseMove, QPoint(5, 5))));
        QCOMPARE(buddy.pos(), QPoint(970, 90));
        QVERIFY(filter(buddy, mouse(QEvent::MouseButtonRelease, QPoint(5, 5))));
        QCOMPARE(buddy.home(), QPoint(970, 90));

        // Events of other kinds and of other objects go to the base class.
        QEvent other(QEvent::ToolTip);
        QVERIFY(!static_cast<QObject &>(buddy).eventFilter(buddy.buddy_widget, &other));
        QMouseEvent elsewhere = mouse(QEvent::MouseButtonPress, QPoint(0, 0));
        QVERIFY(!static_cast<QObject &>(buddy).eventFilter(buddy.bubble.get(), &elsewhere));
        QVERIFY(!buddy.dragging);
    }

    void press_on_the_drawing_reaches_the_window()
    {
        BuddyRig rig;
        DesktopBuddy &buddy = rig.build(true, QPoint(400, 300));
        QTest::mousePress(buddy.buddy_widget, Qt::LeftButton, Qt::NoModifier, QPoint(40, 40));
        QVERIFY(buddy.dragging);
        QTest::mouseRelease(buddy.buddy_widget, Qt::LeftButton, Qt::NoModifier, QPoint(40, 40));
        QVERIFY(!buddy.dragging);
    }

    void double_click_toggles_chat_mode()
    {
        BuddyRig rig;
        DesktopBuddy &buddy = rig.build(true);
        QVERIFY(filter(buddy, mouse(QEvent::MouseButtonDblClick, QPoint(410, 310), Qt::RightButton)));
        QVERIFY(!buddy.chat_mode);

        buddy.set_thinking(true);
        QVERIFY(filter(buddy, mouse(QEvent::MouseButtonDblClick, QPoint(410, 310))));
        QVERIFY(buddy.chat_mode);
        QVERIFY(buddy.chat_box->isVisible());
        QCOMPARE(buddy.chat_box->auto_hide_timer->interval(), 8000);
        QCOMPARE(
            buddy.bubble->text(), QStringLiteral("Zephel is listening. Try the quick actions below or ask something."));
        QCOMPARE(buddy.buddy_widget->state(), QStringLiteral("listening"));
        QCOMPARE(buddy.chat_box->pos(), QPoint(400 + 64 - 243, 300 + 128 + 20));

        // Closing while a reply is awaited leaves the bubble's countdown alone.
        buddy.is_thinking = true;
        buddy.hide_timer->start(9000);
        QVERIFY(filter(buddy, mouse(QEvent::MouseButtonDblClick, QPoint(410, 310))));
        QVERIFY(!buddy.chat_mode);
        QVERIFY(!buddy.chat_box->isVisible());
        QCOMPARE(buddy.buddy_widget->state(), QStringLiteral("idle"));
        QCOMPARE(buddy.hide_timer->interval(), 9000);

        // Closing otherwise hides the bubble three seconds later.
        buddy.is_thinking = false;
        buddy.toggle_chat_mode();
        buddy.toggle_chat_mode();
        QVERIFY(buddy.hide_timer->isActive());
        QCOMPARE(buddy.hide_timer->interval(), 3000);
    }

    void hover_lifts_and_settles_data()
    {
        QTest::addColumn<bool>("chat");
        QTest::addColumn<bool>("thinking");
        QTest::addColumn<QString>("mood_after");
        QTest::newRow("idle") << false << false << "idle";
        QTest::newRow("chat mode") << true << false << "listening";
        QTest::newRow("thinking") << false << true << "listening";
    }
    void hover_lifts_and_settles()
    {
        QFETCH(bool, chat);
        QFETCH(bool, thinking);
        BuddyRig rig;
        DesktopBuddy &buddy = rig.build(false, QPoint(400, 300));
        buddy.auto_talk_timer->stop();
        // A glide under way stops where it is and the lift starts there.
        buddy.idle_anim->setStartValue(QPoint(400, 300));
        buddy.idle_anim->setEndValue(QPoint(418, 300));
        buddy.idle_anim->start();
        buddy.idle_anim->setCurrentTime(550);
        const QPoint mid_glide = buddy.pos();
        QVERIFY(mid_glide != QPoint(400, 300));
        enter(buddy);
        QVERIFY(buddy.hovered);
        QCOMPARE(buddy.buddy_widget->state(), QStringLiteral("listening"));
        QCOMPARE(buddy.idle_anim->state(), QAbstractAnimation::Stopped);
        QVERIFY(!buddy.idle_timer->isActive());
        QVERIFY(!buddy.auto_talk_timer->isActive());
        QCOMPARE(buddy.base_pos, mid_glide);
        QCOMPARE(buddy.hover_anim->state(), QAbstractAnimation::Running);
        QCOMPARE(buddy.hover_anim->startValue().toPoint(), mid_glide);
        QCOMPARE(buddy.hover_anim->endValue().toPoint(), mid_glide + QPoint(0, -8));
        buddy.hover_anim->setCurrentTime(220);
        QCOMPARE(buddy.pos(), mid_glide + QPoint(0, -8));

        buddy.chat_mode = chat;
        buddy.is_thinking = thinking;
        leave(buddy);
        QVERIFY(!buddy.hovered);
        QTEST(buddy.buddy_widget->state(), "mood_after");
        QCOMPARE(buddy.hover_anim->startValue().toPoint(), mid_glide + QPoint(0, -8));
        QCOMPARE(buddy.hover_anim->endValue().toPoint(), mid_glide);
        QVERIFY(buddy.idle_timer->isActive());
        QVERIFY(buddy.auto_talk_timer->isActive());
        // The hover leaves the home alone.
        QCOMPARE(buddy.home(), QPoint(400, 300));
    }

    void enter_and_leave_right_after_a_drag()
    {
        BuddyRig rig;
        DesktopBuddy &buddy = rig.build(false, QPoint(400, 300));
        filter(buddy, mouse(QEvent::MouseButtonPress, QPoint(410, 310)));
        filter(buddy, mouse(QEvent::MouseMove, QPoint(411, 310)));
        // Leave while dragging: nothing.
        leave(buddy);
        QVERIFY(buddy.just_dragged);
        filter(buddy, mouse(QEvent::MouseButtonRelease, QPoint(411, 310)));
        buddy.idle_timer->stop();
        buddy.auto_talk_timer->stop();
        buddy._set_buddy_state(QStringLiteral("happy"));

        enter(buddy);
        QVERIFY(!buddy.just_dragged);
        QVERIFY(buddy.hovered);
        QCOMPARE(buddy.hover_anim->state(), QAbstractAnimation::Stopped);
        QCOMPARE(buddy.buddy_widget->state(), QStringLiteral("happy"));
        QVERIFY(!buddy.idle_timer->isActive());

        // A second drag, then the leave comes first.
        filter(buddy, mouse(QEvent::MouseButtonPress, QPoint(411, 310)));
        filter(buddy, mouse(QEvent::MouseMove, QPoint(421, 310)));
        filter(buddy, mouse(QEvent::MouseButtonRelease, QPoint(421, 310)));
        buddy.idle_timer->stop();
        buddy.auto_talk_timer->stop();
        leave(buddy);
        QVERIFY(!buddy.just_dragged);
        QVERIFY(!buddy.hovered);
        QCOMPARE(buddy.hover_anim->state(), QAbstractAnimation::Stopped);
        QCOMPARE(buddy.buddy_widget->state(), QStringLiteral("happy"));
        QCOMPARE(buddy.base_pos, QPoint(411, 300));
        QVERIFY(buddy.idle_timer->isActive());
        QVERIFY(buddy.auto_talk_timer->isActive());
    }

    void cleanup_twice_and_show_again()
    {
        BuddyRig rig;
        DesktopBuddy &buddy = rig.build(true);
        buddy.say(QStringLiteral("Hello"));
        buddy.toggle_chat_mode();
        QSignalSpy spy(&buddy, &CompanionWindow::visibility_changed);
        rig.diag.clear();
        buddy.cleanup();
        QCOMPARE(rig.buddy_lines(),
            (QStringList { QStringLiteral("[Buddy] 10:00:00 Cleaning up buddy..."),
                QStringLiteral("[Buddy] 10:00:00 Buddy cleanup complete") }));
        QCOMPARE(spy.size(), 1);
        QVERIFY(!buddy.isVisible());
        QVERIFY(!buddy.bubble->isVisible());
        QVERIFY(!buddy.chat_box->isVisible());
        QVERIFY(!buddy.hide_timer->isActive());
        QVERIFY(!buddy.idle_timer->isActive());
        QVERIFY(!buddy.auto_talk_timer->isActive());
        buddy.cleanup();
        QCOMPARE(spy.size(), 1);
        QVERIFY(buddy.tray_icon);
        QVERIFY(buddy.hover_anim && buddy.idle_anim);

        // Shown from the tray, it stays put until a hover ends.
        buddy.show_action->trigger();
        QVERIFY(buddy.isVisible());
        QVERIFY(!buddy.idle_timer->isActive());
        enter(buddy);
        leave(buddy);
        QVERIFY(buddy.idle_timer->isActive());
    }
    // Step after step, however the draws fall, the companion never strays from its anchor by more
    // than one step: the steps do not add up to a walk across the desk. A drag to a new place moves
    // the anchor there; a click that moves nothing keeps it.
    void wander_stays_by_its_anchor_data()
    {
        QTest::addColumn<QList<int>>("dx_indexes");
        QTest::addColumn<QList<int>>("dy_indexes");
        QTest::newRow("always left and up") << QList<int> { 0 } << QList<int> { 0 };
        QTest::newRow("always right and down") << QList<int> { 6 } << QList<int> { 6 };
        QTest::newRow("mixed") << QList<int> { 0, 6, 3, 1, 5, 2, 4, 0 } << QList<int> { 6, 0, 2, 5, 1, 4, 3 };
    }
    void wander_stays_by_its_anchor()
    {
        QFETCH(QList<int>, dx_indexes);
        QFETCH(QList<int>, dy_indexes);
        BuddyRig rig;
        DesktopBuddy &buddy = rig.build(true);
        const QPoint corner(1920 - 128 - 20, 1040 - 128 - 20);
        buddy.place_at(corner);
        // The farthest any step of 300 takes it from `anchor`.
        const auto wander = [&](QPoint anchor) {
            QPoint farthest;
            for (int i = 0; i < 300; ++i) {
                rig.random.push_real(0.0);
                rig.random.push_int(dx_indexes.at(i % dx_indexes.size()));
                rig.random.push_int(dy_indexes.at(i % dy_indexes.size()));
                buddy.move_randomly();
                buddy.idle_anim->setCurrentTime(1100);
                const QPoint off = buddy.pos() - anchor;
                farthest = QPoint(std::max(farthest.x(), std::abs(off.x())), std::max(farthest.y(), std::abs(off.y())));
            }
            return farthest;
        };
        QPoint farthest = wander(corner);
        QVERIFY2(farthest.x() <= 18 && farthest.y() <= 16,
            qPrintable(QStringLiteral("%1 x %2 px off").arg(farthest.x()).arg(farthest.y())));

        const QPoint grip = buddy.pos() + QPoint(30, 30);
        QVERIFY(filter(buddy, mouse(QEvent::MouseButtonPress, grip)));
        QVERIFY(filter(buddy, mouse(QEvent::MouseMove, QPoint(630, 430))));
        QVERIFY(filter(buddy, mouse(QEvent::MouseButtonRelease, QPoint(630, 430))));
        QCOMPARE(buddy.anchor(), QPoint(600, 400));
        farthest = wander(QPoint(600, 400));
        QVERIFY(farthest.x() <= 18 && farthest.y() <= 16);

        const QPoint here = buddy.pos() + QPoint(30, 30);
        QVERIFY(filter(buddy, mouse(QEvent::MouseButtonPress, here)));
        QVERIFY(filter(buddy, mouse(QEvent::MouseButtonRelease, here)));
        QCOMPARE(buddy.anchor(), QPoint(600, 400));
    }

    // A glide moves the window only when its whole-pixel position changes and wakes the program
    // once per move: at most one per pixel of its longer side plus the shorter side's changes that
    // fall more than a frame apart, far fewer than the 66 frames of the 60 Hz animation rate in
    // 1100 ms. A late wake-up skips to where the glide should be.
    void glide_moves_in_whole_pixels_data()
    {
        QTest::addColumn<QPoint>("step");
        QTest::newRow("longest step") << QPoint(18, 16);
        QTest::newRow("left only") << QPoint(-18, 0);
        QTest::newRow("short") << QPoint(0, 6);
        QTest::newRow("mostly up") << QPoint(8, -16);
    }
    void glide_moves_in_whole_pixels()
    {
        QFETCH(QPoint, step);
        BuddyRig rig;
        DesktopBuddy &buddy = rig.build(true, QPoint(400, 300));
        PixelGlide &glide = *buddy.idle_anim;
        QSignalSpy moves(&glide, &PixelGlide::valueChanged);
        QSignalSpy finished(&glide, &PixelGlide::finished);
        glide.setStartValue(QPoint(400, 300));
        glide.setEndValue(QPoint(400, 300) + step);
        glide.start();
        int wakes = 0;
        QPoint last = buddy.pos();
        while (glide.state() == QAbstractAnimation::Running && wakes < 200) {
            QVERIFY(glide.timer()->isActive());
            rig.clock.advance(glide.timer()->interval() / 1000.0);
            Q_EMIT glide.timer()->timeout({});
            ++wakes;
            QVERIFY(buddy.pos() != last);
            last = buddy.pos();
        }
        QCOMPARE(buddy.pos(), QPoint(400, 300) + step);
        QVERIFY2(wakes <= std::abs(step.x()) + std::abs(step.y()) && wakes <= 1100 / 16,
            qPrintable(QString::number(wakes)));
        if (step.x() == 0 || step.y() == 0)
            QCOMPARE(wakes, std::abs(step.x()) + std::abs(step.y()));
        QCOMPARE(moves.count(), wakes);
        QCOMPARE(finished.count(), 1);
        QVERIFY(!glide.timer()->isActive());

        // Late by the whole glide: one move, straight to the end.
        buddy.move(400, 300);
        moves.clear();
        glide.start();
        rig.clock.advance(2.0);
        Q_EMIT glide.timer()->timeout({});
        QCOMPARE(moves.count(), 1);
        QCOMPARE(buddy.pos(), QPoint(400, 300) + step);
        QCOMPARE(glide.state(), QAbstractAnimation::Stopped);
    }

    // The bubble follows a glide while it is shown; a hidden bubble is left alone.
    void bubble_follows_a_glide_only_while_shown()
    {
        BuddyRig rig;
        DesktopBuddy &buddy = rig.build(true, QPoint(400, 300));
        buddy.bubble->setFixedSize(250, 110);
        buddy.bubble->move(5, 5);
        buddy.idle_anim->setStartValue(QPoint(400, 300));
        buddy.idle_anim->setEndValue(QPoint(418, 316));
        buddy.idle_anim->start();
        buddy.idle_anim->setCurrentTime(1100);
        QCOMPARE(buddy.pos(), QPoint(418, 316));
        QCOMPARE(buddy.bubble->pos(), QPoint(5, 5));
        buddy.say(QStringLiteral("Hello"));
        buddy.idle_anim->setStartValue(QPoint(418, 316));
        buddy.idle_anim->setEndValue(QPoint(400, 300));
        buddy.idle_anim->start();
        buddy.idle_anim->setCurrentTime(1100);
        QCOMPARE(buddy.bubble->pos(), QPoint(400 + 64 - 125, 300 - 110 - 15));
    }
};

NORVELLIX_TEST_CLASS(TestBuddyMotion)

#include "test_buddy_motion.moc"
