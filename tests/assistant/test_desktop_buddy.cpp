#include "assistant/assistant_controller.h"
#include "assistant/companion/buddy_widget.h"
#include "buddy_rig.h"
#include "platform/fake/fake_controls.h"
#include "support/fake_assistant_store.h"
#include "support/temp_resource_roots.h"
#include "support/test_main.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QImage>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QSystemTrayIcon>
#include <QTest>

using namespace norvellix;
using namespace norvellix::test;

namespace {

const QVariant kAbsent;

int top_level_count()
{
    return static_cast<int>(QApplication::topLevelWidgets().size());
}

QVariantMap map_of(std::initializer_list<std::pair<QString, QVariant>> entries)
{
    QVariantMap map;
    for (const auto &[key, value] : entries)
        map.insert(key, value);
    return map;
}

} // namespace

class TestDesktopBuddy : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void construction_reads_mode_and_settings_data()
    {
        QTest::addColumn<bool>("external");
        QTest::addColumn<QVariant>("auto_talk");
        QTest::addColumn<QVariant>("interval");
        QTest::addColumn<QVariant>("threshold");
        QTest::addColumn<bool>("builds");
        QTest::addColumn<bool>("talks");
        QTest::addColumn<int>("interval_ms");
        QTest::addColumn<int>("threshold_s");

        QTest::newRow("stand-alone, defaults")
            << false << kAbsent << kAbsent << kAbsent << true << true << 600000 << 900;
        QTest::newRow("external ignores auto_talk")
            << true << QVariant(true) << kAbsent << kAbsent << true << false << 600000 << 900;
        QTest::newRow("stand-alone, auto_talk off")
            << false << QVariant(false) << kAbsent << kAbsent << true << false << 600000 << 900;
        QTest::newRow("decimal text") << false << kAbsent << QVariant(QStringLiteral("300000")) << kAbsent << true
                                      << true << 300000 << 900;
        QTest::newRow("signed text with blanks")
            << false << kAbsent << kAbsent << QVariant(QStringLiteral(" +120 ")) << true << true << 600000 << 120;
        QTest::newRow("real truncated") << false << kAbsent << QVariant(1500.9) << QVariant(-3.7) << true << true
                                        << 1500 << -3;
        QTest::newRow("integer") << false << kAbsent << QVariant(42000) << QVariant(60) << true << true << 42000 << 60;
        QTest::newRow("word fails") << false << kAbsent << QVariant(QStringLiteral("abc")) << kAbsent << false << false
                                    << 0 << 0;
        QTest::newRow("real text fails") << false << kAbsent << kAbsent << QVariant(QStringLiteral("1.5")) << false
                                         << false << 0 << 0;
    }
    void construction_reads_mode_and_settings()
    {
        QFETCH(bool, external);
        QFETCH(QVariant, auto_talk);
        QFETCH(QVariant, interval);
        QFETCH(QVariant, threshold);
        QFETCH(bool, builds);
        BuddyRig rig;
        if (auto_talk.isValid())
            rig.config.ASSISTANT_CONFIG.insert(QStringLiteral("auto_talk"), auto_talk);
        if (interval.isValid())
            rig.config.ASSISTANT_CONFIG.insert(QStringLiteral("auto_talk_interval_ms"), interval);
        if (threshold.isValid())
            rig.config.ASSISTANT_CONFIG.insert(QStringLiteral("auto_talk_idle_threshold_seconds"), threshold);
        const int windows_before = top_level_count();
        if (!builds) {
            QVERIFY_THROWS_EXCEPTION(std::exception, rig.build(external));
            // The bubble, the chat box and the window itself went with the failure.
            QCOMPARE(top_level_count(), windows_before);
            return;
        }
        DesktopBuddy &buddy = rig.build(external);
        QFETCH(bool, talks);
        QFETCH(int, interval_ms);
        QFETCH(int, threshold_s);
        QCOMPARE(buddy.auto_talk_enabled, talks);
        QCOMPARE(buddy.auto_talk_interval_ms, interval_ms);
        QCOMPARE(buddy.auto_talk_idle_threshold_seconds, threshold_s);
        QCOMPARE(buddy.auto_talk_timer->isActive(), talks);
        if (talks)
            QCOMPARE(buddy.auto_talk_timer->interval(), interval_ms);
        // Stand-alone: an own engine, started after the tray; the welcome 1500 ms later.
        QCOMPARE(buddy.rule_engine != nullptr, !external);
        QCOMPARE(rig.log->calls.contains(QStringLiteral("parts make_engine")), !external);
        QCOMPARE(buddy.welcome_timer != nullptr, !external);
        if (!external) {
            QVERIFY(buddy.rule_engine->isRunning());
            QVERIFY(buddy.welcome_timer->isActive());
            QVERIFY(buddy.welcome_timer->isSingleShot());
            QCOMPARE(buddy.welcome_timer->interval(), 1500);
        }
    }

    void construction_fails_without_room_data()
    {
        QTest::addColumn<std::optional<QRect>>("area");
        QTest::newRow("no screen") << std::optional<QRect>();
        QTest::newRow("too narrow") << std::optional<QRect>(QRect(0, 0, 127, 800));
        QTest::newRow("too low") << std::optional<QRect>(QRect(0, 0, 800, 100));
    }
    void construction_fails_without_room()
    {
        QFETCH(std::optional<QRect>, area);
        BuddyRig rig;
        rig.parts.area = area;
        const int windows_before = top_level_count();
        QVERIFY_THROWS_EXCEPTION(std::exception, rig.build(true));
        QCOMPARE(top_level_count(), windows_before);
    }

    void construction_failure_is_logged_by_the_controller()
    {
        BuddyRig rig;
        rig.config.ASSISTANT_CONFIG.insert(QStringLiteral("auto_talk_interval_ms"), QStringLiteral("abc"));
        ProductionAssistantParts production(rig.clock, nullptr);
        RecordingAssistantLogger logger(rig.log);
        auto store = std::make_shared<FakeAssistantStore>();
        // The production parts make the real companion; its failure is caught and logged there.
        AssistantController controller(nullptr, store, &logger, nullptr, &production);
        QCOMPARE(logger.matching(QStringLiteral("ERROR Failed to initialize buddy: ")).size(), 1);
        QVERIFY(!controller.buddy);
    }

    void production_parts_make_an_external_companion_in_the_corner()
    {
        BuddyRig rig;
        ProductionAssistantParts production(rig.clock, nullptr);
        RecordingAssistantLogger logger(rig.log);
        auto store = std::make_shared<FakeAssistantStore>();
        AssistantController controller(nullptr, store, &logger, nullptr, &production);
        auto *buddy = qobject_cast<DesktopBuddy *>(controller.buddy.get());
        QVERIFY(buddy);
        QVERIFY(buddy->external_response_mode);
        QVERIFY(!buddy->rule_engine);
        const QRect area = *production.available_area();
        const QPoint corner(area.x() + area.width() - 148, area.y() + area.height() - 148);
        QCOMPARE(buddy->pos(), corner);
        QCOMPARE(buddy->home(), corner);
        QCOMPARE(buddy->base_pos, corner);
    }

    void window_is_set_up()
    {
        BuddyRig rig;
        DesktopBuddy &buddy = rig.build(true, QPoint(812, 431));
        QVERIFY(rig.random.remaining() == 0);
        const Qt::WindowFlags flags = buddy.windowFlags();
        QVERIFY(flags.testFlag(Qt::FramelessWindowHint));
        QVERIFY(flags.testFlag(Qt::WindowStaysOnTopHint));
        QVERIFY(flags.testFlag(Qt::Tool));
        QVERIFY(buddy.testAttribute(Qt::WA_ShowWithoutActivating));
        QVERIFY(buddy.testAttribute(Qt::WA_TranslucentBackground));
        QVERIFY(!buddy.testAttribute(Qt::WA_TransparentForMouseEvents));
        QVERIFY(!buddy.buddy_widget->testAttribute(Qt::WA_TransparentForMouseEvents));
        QCOMPARE(buddy.minimumSize(), QSize(128, 128));
        QCOMPARE(buddy.maximumSize(), QSize(128, 128));
        QCOMPARE(buddy.layout()->contentsMargins(), QMargins());
        QCOMPARE(buddy.buddy_widget->size(), QSize(128, 128));
        QCOMPARE(buddy.buddy_widget->cursor().shape(), Qt::OpenHandCursor);
        QVERIFY(!buddy.bubble->isVisible());
        QVERIFY(!buddy.chat_box->isVisible());
        QVERIFY(!buddy.bubble->parent());
        QVERIFY(!buddy.chat_box->parent());
        QVERIFY(buddy.isVisible());
        QCOMPARE(buddy.pos(), QPoint(812, 431));
        QCOMPARE(buddy.home(), QPoint(812, 431));
        QCOMPARE(buddy.base_pos, QPoint(812, 431));
        // Stored in eight bits by the window system.
        QVERIFY(qAbs(buddy.windowOpacity() - 0.88) < 0.005);
        QCOMPARE(buddy.buddy_widget->state(), QStringLiteral("idle"));
        QCOMPARE(buddy.bubble->theme(), QStringLiteral("zephel"));
        // Told once its owner had the chance to place it.
        QVERIFY(rig.buddy_lines().isEmpty());
        QTRY_COMPARE(rig.buddy_lines(), QStringList { QStringLiteral("[Buddy] 10:00:00 Buddy initialized at (812, 431)") });

        QVERIFY(buddy.idle_timer->isActive());
        QCOMPARE(buddy.idle_timer->interval(), 1500);
        QVERIFY(!buddy.hide_timer->isActive());
        QVERIFY(buddy.hide_timer->isSingleShot());
        QCOMPARE(buddy.hover_anim->duration(), 220);
        QCOMPARE(buddy.hover_anim->easingCurve().type(), QEasingCurve::InOutQuad);
        QCOMPARE(buddy.idle_anim->duration(), 1100);
        QCOMPARE(buddy.idle_anim->easingCurve().type(), QEasingCurve::InOutSine);
        QCOMPARE(buddy.anchor(), QPoint(812, 431));
    }

    // A picture the user put in their data folder as images/buddy/buddy.png is the companion
    // on the desktop from the start, framed by the mood's ring.
    void the_users_buddy_picture_shows()
    {
        BuddyRig rig;
        TempResourceRoots roots;
        QVERIFY(TempResourceRoots::write_png(roots.user(), "images/buddy/buddy.png", QSize(96, 96), Qt::blue));
        DesktopBuddy &buddy = rig.build(true);
        buddy.set_character(QStringLiteral("moss"));
        QVERIFY(buddy.buddy_widget->label->isVisibleTo(&buddy));
        const QImage picture = buddy.buddy_widget->label->pixmap().toImage();
        QCOMPARE(picture.pixelColor(picture.width() / 2, picture.height() / 2).rgb(), QColor(Qt::blue).rgb());
    }

    void initialized_line_names_where_the_owner_placed_it()
    {
        BuddyRig rig;
        DesktopBuddy &buddy = rig.build(true, QPoint(812, 431));
        buddy.place_at(QPoint(1120, 662));
        QTRY_COMPARE(rig.buddy_lines(), QStringList { QStringLiteral("[Buddy] 10:00:00 Buddy initialized at (1120, 662)") });
    }

    void start_point_uses_the_area_origin()
    {
        BuddyRig rig;
        rig.parts.area = QRect(1920, 32, 1280, 1000);
        // The draws must lie in 1920..3072 by 32..904, or the scripted source throws.
        DesktopBuddy &buddy = rig.build(true, QPoint(3072, 32));
        QCOMPARE(buddy.pos(), QPoint(3072, 32));
    }

    void animation_steps_place_the_bubble()
    {
        BuddyRig rig;
        DesktopBuddy &buddy = rig.build(true, QPoint(800, 500));
        buddy.say(QStringLiteral("Hello"));
        buddy.bubble->setFixedSize(250, 110);
        buddy.idle_anim->setStartValue(QPoint(800, 500));
        buddy.idle_anim->setEndValue(QPoint(900, 500));
        buddy.idle_anim->start();
        buddy.idle_anim->setCurrentTime(1100);
        QCOMPARE(buddy.pos(), QPoint(900, 500));
        QCOMPARE(buddy.bubble->pos(), QPoint(900 + 64 - 125, 500 - 110 - 15));
    }

    void visibility_follows_show_and_hide()
    {
        BuddyRig rig;
        DesktopBuddy &buddy = rig.build(true);
        QSignalSpy spy(&buddy, &CompanionWindow::visibility_changed);
        buddy.hide_action->trigger();
        buddy.hide_action->trigger(); // already hidden: nothing
        buddy.show_action->trigger();
        buddy.show_action->trigger(); // already shown: raised, nothing emitted
        buddy.cleanup();
        QCOMPARE(spy.size(), 3);
        QCOMPARE(spy.at(0).at(0).toBool(), false);
        QCOMPARE(spy.at(1).at(0).toBool(), true);
        QCOMPARE(spy.at(2).at(0).toBool(), false);
    }

    // The companion's tray icon is its own drawing at rest, in the colours of the companion in
    // force, so it is told from the program's logo at a glance.
    void tray_icon_draws_the_companion_data()
    {
        QTest::addColumn<QString>("character");
        QTest::addColumn<bool>("blue"); // Glint and Zephel are blue, Ember and Moss are not
        QTest::newRow("zephel") << "zephel" << true;
        QTest::newRow("glint") << "glint" << true;
        QTest::newRow("ember") << "ember" << false;
    }
    void tray_icon_draws_the_companion()
    {
        QFETCH(QString, character);
        QFETCH(bool, blue);
        BuddyRig rig;
        DesktopBuddy &buddy = rig.build(true);
        buddy.set_character(character);
        const QImage icon = buddy.tray_icon->icon().pixmap(64, 64).toImage();
        const QImage portrait = BuddyWidget::portrait(character, 64).toImage();
        QCOMPARE(icon.convertToFormat(QImage::Format_ARGB32), portrait.convertToFormat(QImage::Format_ARGB32));
        // The corners stay clear; the body carries the companion's colour.
        QCOMPARE(qAlpha(icon.pixel(0, 0)), 0);
        const QColor body = icon.pixelColor(32, 20);
        QVERIFY(body.alpha() > 0);
        QCOMPARE(body.blue() > body.red(), blue);
    }

    void tray_menu_stays_through_hide_and_cleanup()
    {
        BuddyRig rig;
        DesktopBuddy &buddy = rig.build(true);
        QCOMPARE(buddy.tray_icon->parent(), &buddy);
        QVERIFY(buddy.tray_icon->toolTip().isEmpty());
        QVERIFY(!buddy.tray_icon->icon().isNull());
        const auto entries = [&] {
            QStringList texts;
            for (QAction *action : buddy.tray_icon->contextMenu()->actions())
                texts.append(action->isSeparator() ? QStringLiteral("|") : action->text());
            return texts;
        };
        const QStringList expected { QStringLiteral("Show Buddy"), QStringLiteral("Hide Buddy"), QStringLiteral("Chat"),
            QStringLiteral("|"), QStringLiteral("Quit") };
        QCOMPARE(entries(), expected);

        // "Hide Buddy" hides this window only.
        buddy.say(QStringLiteral("Hello"));
        buddy.hide_action->trigger();
        QVERIFY(!buddy.isVisible());
        QVERIFY(buddy.bubble->isVisible());
        QCOMPARE(entries(), expected);

        buddy.chat_action->trigger();
        QVERIFY(buddy.chat_mode);
        QVERIFY(buddy.chat_box->isVisible());
        buddy.quit_action->trigger();
        QVERIFY(!buddy.bubble->isVisible());
        QVERIFY(!buddy.chat_box->isVisible());
        QVERIFY(!buddy.idle_timer->isActive());
        QCOMPARE(entries(), expected);
        buddy.show_action->trigger();
        QVERIFY(buddy.isVisible());
    }

    void bubble_and_chat_box_are_placed_data()
    {
        QTest::addColumn<QRect>("area");
        QTest::addColumn<QPoint>("window");
        QTest::addColumn<QSize>("bubble_size");
        QTest::addColumn<QPoint>("bubble_at");
        QTest::addColumn<bool>("tail_on_top");
        QTest::addColumn<QPoint>("chat_at");

        const QRect screen(0, 0, 1920, 1040);
        QTest::newRow("near the top: below")
            << screen << QPoint(600, 40) << QSize(250, 110) << QPoint(539, 183) << true << QPoint(421, 188);
        QTest::newRow("exactly at the limit: above")
            << screen << QPoint(600, 145) << QSize(250, 110) << QPoint(539, 20) << false << QPoint(421, 293);
        QTest::newRow("right edge: clamped")
            << screen << QPoint(1792, 500) << QSize(380, 110) << QPoint(1520, 375) << false << QPoint(1414, 648);
        // No room below: the chat box opens above, never over the companion.
        QTest::newRow("left and bottom edge")
            << screen << QPoint(0, 912) << QSize(250, 110) << QPoint(20, 787) << false << QPoint(20, 744);
        const QRect panel(0, 32, 1920, 1048);
        QTest::newRow("top panel: below under its limit")
            << panel << QPoint(600, 150) << QSize(250, 110) << QPoint(539, 293) << true << QPoint(421, 298);
        QTest::newRow("top panel: above at its limit")
            << panel << QPoint(600, 177) << QSize(250, 110) << QPoint(539, 52) << false << QPoint(421, 325);
        const QRect second(1920, 0, 2560, 1440);
        QTest::newRow("second monitor, left edge")
            << second << QPoint(1920, 600) << QSize(250, 110) << QPoint(1940, 475) << false << QPoint(1940, 748);
        QTest::newRow("second monitor, right edge")
            << second << QPoint(4352, 600) << QSize(380, 110) << QPoint(4080, 475) << false << QPoint(3974, 748);
        QTest::newRow("empty range: lower bound wins")
            << QRect(100, 100, 200, 200) << QPoint(100, 100) << QSize(380, 280) << QPoint(120, 120) << true
            << QPoint(120, 132);
    }
    void bubble_and_chat_box_are_placed()
    {
        QFETCH(QRect, area);
        QFETCH(QPoint, window);
        QFETCH(QSize, bubble_size);
        BuddyRig rig;
        rig.parts.area = area;
        DesktopBuddy &buddy = rig.build(true, area.topLeft());
        buddy.bubble->setFixedSize(bubble_size);
        buddy.place_at(window);
        buddy.update_bubble_position();
        QTEST(buddy.bubble->pos(), "bubble_at");
        QTEST(buddy.bubble->tail_on_top(), "tail_on_top");
        // A hidden chat box keeps its place; a visible one goes below the window.
        const QPoint chat_before = buddy.chat_box->pos();
        QVERIFY(!buddy.chat_box->isVisible());
        QCOMPARE(buddy.chat_box->pos(), chat_before);
        buddy.chat_box->show();
        buddy.update_bubble_position();
        QTEST(buddy.chat_box->pos(), "chat_at");
        if (area.width() >= 1000)
            QVERIFY(!buddy.chat_box->geometry().intersects(buddy.geometry()));
    }

    // The open chat box covers neither the companion nor its bubble, wherever the companion
    // stands: in a corner the bubble takes the one side with room and the box goes past both,
    // also under a maximised window, and also while the thinking bubble shows.
    void chat_box_leaves_the_companion_and_bubble_free_data()
    {
        QTest::addColumn<QPoint>("window");
        QTest::addColumn<bool>("maximised");
        const QRect area(0, 0, 1920, 1040);
        const QList<std::pair<const char *, QPoint>> places {
            { "bottom left", QPoint(0, 912) },
            { "bottom right", QPoint(1772, 892) },
            { "top left", QPoint(20, 20) },
            { "top right", QPoint(1792, 0) },
            { "middle", QPoint(900, 450) },
        };
        for (const auto &[name, point] : places) {
            QTest::addRow("%s", name) << point << false;
            QTest::addRow("%s, maximised window", name) << point << true;
        }
    }
    void chat_box_leaves_the_companion_and_bubble_free()
    {
        QFETCH(QPoint, window);
        QFETCH(bool, maximised);
        BuddyRig rig;
        DesktopBuddy &buddy = rig.build(true);
        const QRect area = *rig.parts.area;
        QWidget program_window;
        if (maximised) {
            program_window.setGeometry(area);
            program_window.show();
        }
        buddy.place_at(window);
        buddy.toggle_chat_mode();
        QVERIFY(buddy.chat_box->isVisible());
        QVERIFY(buddy.bubble->isVisible());
        const auto check = [&] {
            const QRect box = buddy.chat_box->geometry();
            QVERIFY2(area.contains(box), qPrintable(QStringLiteral("box %1,%2").arg(box.x()).arg(box.y())));
            QVERIFY(!box.intersects(buddy.geometry()));
            QVERIFY2(!box.intersects(buddy.bubble->geometry()),
                qPrintable(QStringLiteral("box %1,%2 bubble %3,%4")
                        .arg(box.x())
                        .arg(box.y())
                        .arg(buddy.bubble->x())
                        .arg(buddy.bubble->y())));
        };
        check();
        if (QTest::currentTestFailed())
            return;
        // The thinking bubble of a message sent from the box.
        buddy.bubble->hide_bubble();
        buddy.handle_user_message(QStringLiteral("how am I doing today"));
        QVERIFY(buddy.bubble->isVisible());
        check();
    }

    // The program's own windows and dialogs are never under the companion or its bubble. In its
    // corner under a maximised window it sits below the window (and rests there); beside a window
    // that leaves the corner free it is back on top; dropped in the middle where a dialog opens it
    // steps aside of both, its bubble too, and goes back once the dialog has closed.
    void stays_clear_of_the_program_windows()
    {
        BuddyRig rig;
        DesktopBuddy &buddy = rig.build(true);
        const QRect area = *rig.parts.area;
        const QPoint corner(area.right() - 20 - 127, area.bottom() - 20 - 127);
        buddy.place_at(corner);
        QCOMPARE(buddy.pos(), corner);
        QVERIFY(buddy.windowFlags().testFlag(Qt::WindowStaysOnTopHint));

        QWidget window;
        auto *save = new QPushButton(QStringLiteral("Save Settings"), &window);
        window.setGeometry(area);
        save->setGeometry(area.width() - 200, area.height() - 60, 180, 40);
        window.show();
        QTRY_VERIFY(buddy.sits_below());
        QVERIFY(buddy.resting());
        QVERIFY(!buddy.idle_timer->isActive());
        QVERIFY(!buddy.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        // What it says goes below the window with it.
        buddy.say(QStringLiteral("Hello there."), false);
        QVERIFY(!buddy.bubble->windowFlags().testFlag(Qt::WindowStaysOnTopHint));

        window.setGeometry(area.x(), area.y(), 700, 500);
        QTRY_VERIFY(!buddy.sits_below());
        QVERIFY(!buddy.resting());
        QCOMPARE(buddy.pos(), corner);
        QVERIFY(!buddy.aside());
        QVERIFY(buddy.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        QVERIFY(buddy.bubble->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        QVERIFY(buddy.idle_timer->isActive());

        const QPoint middle(900, 450);
        buddy.place_at(middle);
        QCOMPARE(buddy.pos(), middle);
        QDialog dialog(&window);
        dialog.setGeometry(760, 380, 480, 300);
        dialog.show();
        QTRY_VERIFY(buddy.aside().has_value());
        QVERIFY(!buddy.sits_below());
        for (const QRect &frame : { dialog.frameGeometry(), window.frameGeometry() })
            QVERIFY2(!buddy.geometry().intersects(frame), qPrintable(QStringLiteral("%1,%2").arg(buddy.x()).arg(buddy.y())));
        QVERIFY(area.contains(buddy.geometry()));
        buddy.say(QStringLiteral("I moved out of your way."), false);
        QVERIFY(buddy.bubble->isVisible());
        QVERIFY(!buddy.bubble->geometry().intersects(dialog.frameGeometry()));
        QVERIFY(buddy.bubble->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        // Its wander steps stay clear as well.
        for (int i = 0; i < 20; ++i) {
            rig.random.push_real(0.1);
            rig.random.push_int(i % 7);
            rig.random.push_int((i * 3) % 7);
            buddy.move_randomly();
            buddy.idle_anim->setCurrentTime(buddy.idle_anim->duration());
            QVERIFY(!buddy.geometry().intersects(dialog.frameGeometry()));
        }

        dialog.hide();
        QTRY_COMPARE(buddy.pos(), middle);
        QVERIFY(!buddy.aside());
    }

    void saying_times_the_bubble_and_sets_the_mood_data()
    {
        QTest::addColumn<bool>("reply");
        QTest::addColumn<bool>("thinking");
        QTest::addColumn<int>("interval");
        QTest::addColumn<QString>("mood");
        QTest::addColumn<bool>("hovered");
        QTest::addColumn<QString>("mood_after");
        QTest::newRow("plain") << false << false << 5000 << "idle" << false << "idle";
        // The glad look lasts as long as the reply is on show; then the companion rests in its
        // own colours again, as its preview in the settings shows it.
        QTest::newRow("reply") << true << false << 9000 << "happy" << false << "idle";
        QTest::newRow("reply under the pointer") << true << false << 9000 << "happy" << true << "listening";
        QTest::newRow("plain while thinking") << false << true << 9000 << "idle" << false << "idle";
    }
    void saying_times_the_bubble_and_sets_the_mood()
    {
        QFETCH(bool, reply);
        QFETCH(bool, thinking);
        BuddyRig rig;
        DesktopBuddy &buddy = rig.build(true);
        buddy.is_thinking = thinking;
        buddy.say(QStringLiteral("Hello there"), reply);
        QVERIFY(buddy.bubble->isVisible());
        QCOMPARE(buddy.bubble->text(), QStringLiteral("Hello there"));
        QVERIFY(!buddy.bubble->thinking_shown());
        QVERIFY(buddy.hide_timer->isActive());
        QTEST(buddy.hide_timer->interval(), "interval");
        QTEST(buddy.buddy_widget->state(), "mood");
        QVERIFY(!buddy.is_thinking);
        // The timer hides the bubble.
        QFETCH(bool, hovered);
        buddy.hovered = hovered;
        buddy.hide_timer->stop();
        Q_EMIT buddy.hide_timer->timeout({});
        QVERIFY(!buddy.bubble->isVisible());
        QTEST(buddy.buddy_widget->state(), "mood_after");
    }

    // Zephel re-chosen, a reply said and gone: the companion on the desktop looks like Zephel's
    // preview in the picker (blue), not like its glad look (green).
    void at_rest_it_is_drawn_like_its_preview()
    {
        BuddyRig rig;
        DesktopBuddy &buddy = rig.build(true);
        buddy.set_character(QStringLiteral("zephel"));
        buddy.say(QStringLiteral("Hi. Here is how your day looks."), true);
        Q_EMIT buddy.hide_timer->timeout({});
        BuddyWidget preview(DesktopBuddy::BUDDY_SIZE, DesktopBuddy::SHADOW_SIZE);
        preview.set_character(QStringLiteral("zephel"));
        preview.set_state(QStringLiteral("idle"));
        const QImage drawn = buddy.buddy_widget->grab().toImage();
        QCOMPARE(drawn, preview.grab().toImage());
        const QColor middle = drawn.pixelColor(drawn.rect().center());
        QVERIFY2(middle.blue() > middle.green(), qPrintable(middle.name()));
    }

    void message_road_by_mode()
    {
        // External: the message leaves with its context, the companion thinks.
        {
            BuddyRig rig;
            DesktopBuddy &buddy = rig.build(true);
            QSignalSpy spy(&buddy, &CompanionWindow::message_received);
            buddy.say(QStringLiteral("Earlier"));
            buddy.chat_box->show_confirmation_actions();
            rig.clock.advance(30);
            buddy.handle_user_message(QStringLiteral("How am I doing?"));
            QCOMPARE(spy.size(), 1);
            QCOMPARE(spy.at(0).at(0).toString(), QStringLiteral("How am I doing?"));
            QCOMPARE(spy.at(0).at(1).toMap(), map_of({ { QStringLiteral("source"), QStringLiteral("buddy") } }));
            QCOMPARE(buddy.last_interaction, rig.clock.now());
            QVERIFY(buddy.is_thinking);
            QVERIFY(!buddy.hide_timer->isActive());
            QCOMPARE(buddy.buddy_widget->state(), QStringLiteral("listening"));
            QVERIFY(buddy.bubble->isVisible());
            QVERIFY(buddy.bubble->thinking_shown());
            QVERIFY(buddy.chat_box->is_busy());
            QCOMPARE(buddy.chat_box->hint_label->text(), QStringLiteral("Working in the background"));
            QVERIFY(buddy.chat_box->confirm_button->isHidden());
        }
        // Own engine: queued there.
        {
            BuddyRig rig;
            DesktopBuddy &buddy = rig.build(false);
            QSignalSpy spy(&buddy, &CompanionWindow::message_received);
            buddy.handle_user_message(QStringLiteral("hello"));
            QCOMPARE(spy.size(), 0);
            QVERIFY(rig.parts.engine);
            QCOMPARE(rig.parts.engine->queued.size(), 1);
            QCOMPARE(rig.parts.engine->queued.at(0).first, QStringLiteral("hello"));
            QVERIFY(buddy.is_thinking);
        }
        // Stand-alone after cleanup: no engine, the companion says so and is ready again.
        {
            BuddyRig rig;
            DesktopBuddy &buddy = rig.build(false);
            buddy.cleanup();
            QVERIFY(!buddy.rule_engine);
            buddy.handle_user_message(QStringLiteral("hello"));
            QCOMPARE(buddy.bubble->text(), QStringLiteral("I'm not connected to the data yet. Try again in a moment."));
            QCOMPARE(buddy.hide_timer->interval(), 9000);
            QVERIFY(!buddy.is_thinking);
            QVERIFY(!buddy.chat_box->is_busy());
        }
    }

    void typed_message_and_quick_action_end_chat_mode_data()
    {
        QTest::addColumn<bool>("typed");
        QTest::newRow("typed") << true;
        QTest::newRow("quick action") << false;
    }
    void typed_message_and_quick_action_end_chat_mode()
    {
        QFETCH(bool, typed);
        BuddyRig rig;
        DesktopBuddy &buddy = rig.build(true);
        QSignalSpy spy(&buddy, &CompanionWindow::message_received);
        bool chat_mode_at_emission = true;
        bool box_shown_at_emission = true;
        connect(&buddy, &CompanionWindow::message_received, &buddy, [&] {
            chat_mode_at_emission = buddy.chat_mode;
            box_shown_at_emission = buddy.chat_box->isVisible();
        });
        buddy.toggle_chat_mode();
        QVERIFY(buddy.chat_mode);
        if (typed) {
            buddy.chat_box->input_field->setText(QStringLiteral("  plan my day "));
            buddy.chat_box->send();
        } else {
            buddy.chat_box->quick_buttons.at(1)->click();
        }
        QCOMPARE(spy.size(), 1);
        QCOMPARE(spy.at(0).at(0).toString(),
            typed ? QStringLiteral("plan my day") : QStringLiteral("Start a 25 minute focus session"));
        QVERIFY(!chat_mode_at_emission);
        // A quick action closes the box before the message is handled; a typed one after sending.
        QCOMPARE(box_shown_at_emission, typed);
        QVERIFY(!buddy.chat_mode);
        QVERIFY(!buddy.chat_box->isVisible());
        // The next double-click (the tray's "Chat" alike) opens the box again.
        buddy.toggle_chat_mode();
        QVERIFY(buddy.chat_mode);
        QVERIFY(buddy.chat_box->isVisible());
    }

    void own_engine_reply_shows_confirmation_only_when_asked_data()
    {
        QTest::addColumn<QVariantMap>("payload");
        QTest::addColumn<bool>("confirm");
        const QVariantMap asks = map_of({ { QStringLiteral("confirmation_required"), true } });
        QTest::newRow("asks") << map_of(
            { { QStringLiteral("action_result"), map_of({ { QStringLiteral("data"), asks } }) } })
                              << true;
        QTest::newRow("false") << map_of({ { QStringLiteral("action_result"),
            map_of({ { QStringLiteral("data"), map_of({ { QStringLiteral("confirmation_required"), false } }) } }) } })
                               << false;
        QTest::newRow("no payload") << QVariantMap() << false;
        QTest::newRow("null result") << map_of({ { QStringLiteral("action_result"), QVariant() } }) << false;
        QTest::newRow("list result") << map_of({ { QStringLiteral("action_result"), QVariantList { 1, 2 } } }) << false;
        QTest::newRow("empty result") << map_of({ { QStringLiteral("action_result"), QVariantMap() } }) << false;
        QTest::newRow("no data") << map_of(
            { { QStringLiteral("action_result"), map_of({ { QStringLiteral("success"), true } }) } })
                                 << false;
        QTest::newRow("data without the key") << map_of({ { QStringLiteral("action_result"),
            map_of({ { QStringLiteral("data"), map_of({ { QStringLiteral("path"), QStringLiteral("/tmp") } }) } }) } })
                                              << false;
    }
    void own_engine_reply_shows_confirmation_only_when_asked()
    {
        QFETCH(QVariantMap, payload);
        QFETCH(bool, confirm);
        BuddyRig rig;
        rig.config.ASSISTANT_CONFIG.insert(QStringLiteral("auto_talk_interval_ms"), 60000);
        DesktopBuddy &buddy = rig.build(false);
        buddy.chat_box->show_confirmation_actions();
        buddy.handle_user_message(QStringLiteral("delete notes.txt"));
        buddy.auto_talk_timer->stop();
        buddy.handle_rule_response(QStringLiteral("Say yes to confirm."), payload);
        QVERIFY(!buddy.is_thinking);
        QVERIFY(!buddy.chat_box->is_busy());
        QCOMPARE(!buddy.chat_box->confirm_button->isHidden(), confirm);
        QCOMPARE(!buddy.chat_box->cancel_button->isHidden(), confirm);
        QCOMPARE(buddy.bubble->text(), QStringLiteral("Say yes to confirm."));
        // A question waiting for a yes stays up with the chat box; any other reply counts down.
        QCOMPARE(buddy.hide_timer->isActive(), !confirm);
        if (confirm) {
            QCOMPARE(buddy.pending_question(), QStringLiteral("Say yes to confirm."));
            QVERIFY(buddy.chat_box->isVisible());
        } else {
            QCOMPARE(buddy.hide_timer->interval(), 9000);
        }
        QCOMPARE(buddy.buddy_widget->state(), QStringLiteral("happy"));
        QVERIFY(buddy.auto_talk_timer->isActive());
        QCOMPARE(buddy.auto_talk_timer->interval(), 60000);
    }

    void engine_status_data()
    {
        QTest::addColumn<QString>("status");
        QTest::addColumn<bool>("thinking_look");
        QTest::addColumn<bool>("busy");
        QTest::addColumn<QString>("hint");
        QTest::newRow("thinking") << "Thinking..." << true << true << "Thinking...";
        QTest::newRow("processing") << "Processing query..." << true << true << "Processing query...";
        QTest::newRow("analyzing") << "Analyzing patterns..." << true << true << "Analyzing patterns...";
        QTest::newRow("ready") << "Ready" << false << false << "Enter to send";
        QTest::newRow("other") << "Warming up" << false << true << "Please wait";
    }
    void engine_status()
    {
        QFETCH(QString, status);
        BuddyRig rig;
        DesktopBuddy &buddy = rig.build(false);
        buddy.say(QStringLiteral("Earlier line"));
        buddy.chat_box->set_busy(true);
        buddy.is_thinking = false;
        rig.diag.clear();
        buddy.handle_status_update(status);
        QFETCH(bool, thinking_look);
        QCOMPARE(buddy.bubble->thinking_shown(), thinking_look);
        QCOMPARE(buddy.buddy_widget->state(), thinking_look ? QStringLiteral("thinking") : QStringLiteral("idle"));
        QTEST(buddy.chat_box->is_busy(), "busy");
        QTEST(buddy.chat_box->hint_label->text(), "hint");
        // The thinking flag and the bubble's countdown are not the status's business.
        QVERIFY(!buddy.is_thinking);
        QVERIFY(buddy.hide_timer->isActive());
        QCOMPARE(rig.buddy_lines(), QStringList { QStringLiteral("[Buddy] 10:00:00 Status: ") + status });
    }

    void engine_error_ends_concerned()
    {
        BuddyRig rig;
        DesktopBuddy &buddy = rig.build(false);
        buddy.handle_user_message(QStringLiteral("hello"));
        buddy.chat_box->show_confirmation_actions();
        buddy.handle_rule_error(QStringLiteral("database locked"));
        QVERIFY(!buddy.is_thinking);
        QVERIFY(!buddy.chat_box->is_busy());
        QVERIFY(buddy.chat_box->confirm_button->isHidden());
        QCOMPARE(buddy.bubble->text(), QStringLiteral("Hmm, having trouble accessing data. Try again in a moment?"));
        // Said while still thinking? No: thinking ended first, so the plain time.
        QCOMPARE(buddy.hide_timer->interval(), 5000);
        QCOMPARE(buddy.buddy_widget->state(), QStringLiteral("concerned"));
        QVERIFY(rig.diag.contains(QStringLiteral("Rule error: database locked")));
    }

    void thinking_state()
    {
        BuddyRig rig;
        DesktopBuddy &buddy = rig.build(true);
        buddy.say(QStringLiteral("Earlier"));
        buddy.set_thinking(true);
        QVERIFY(buddy.is_thinking);
        QCOMPARE(buddy.buddy_widget->state(), QStringLiteral("thinking"));
        QVERIFY(!buddy.hide_timer->isActive());
        QVERIFY(buddy.bubble->isVisible());
        QVERIFY(buddy.bubble->thinking_shown());
        QCOMPARE(buddy.bubble->eyebrow_text(), QStringLiteral("WORKING"));
        QVERIFY(buddy.chat_box->is_busy());
        QCOMPARE(buddy.chat_box->hint_label->text(), QStringLiteral("Working in the background"));
        buddy.set_thinking(false);
        QVERIFY(!buddy.is_thinking);
        QCOMPARE(buddy.buddy_widget->state(), QStringLiteral("idle"));
        QVERIFY(!buddy.bubble->thinking_shown());
        QCOMPARE(buddy.bubble->text(), QStringLiteral("Earlier"));
        // Visible: the bubble stays for the reply that follows.
        QVERIFY(buddy.bubble->isVisible());
        QVERIFY(!buddy.chat_box->is_busy());
    }

    // The drawing's expression timer, the wander timer and the auto-talk timer wake the program
    // only while the companion can be seen: a hidden one never talks from an empty corner.
    void expression_timer_runs_only_while_shown()
    {
        BuddyRig rig;
        DesktopBuddy &buddy = rig.build(true, QPoint(400, 300));
        QVERIFY(buddy.isVisible());
        QVERIFY(buddy.buddy_widget->is_animating());
        QVERIFY(buddy.idle_timer->isActive());
        buddy.auto_talk_enabled = true;
        buddy._resume_auto_talk();
        QVERIFY(buddy.auto_talk_timer->isActive());
        buddy.hide_action->trigger();
        QVERIFY(!buddy.buddy_widget->is_animating());
        QVERIFY(!buddy.idle_timer->isActive());
        QVERIFY(!buddy.auto_talk_timer->isActive());
        buddy.show_action->trigger();
        QVERIFY(buddy.buddy_widget->is_animating());
        QVERIFY(buddy.idle_timer->isActive());
        QVERIFY(buddy.auto_talk_timer->isActive());
        QCOMPARE(buddy.auto_talk_timer->interval(), buddy.auto_talk_interval_ms);
        buddy.cleanup();
        QVERIFY(!buddy.buddy_widget->is_animating());
    }

    // The controller ends thinking for every reply but says it only while the companion shows.
    void hidden_companion_ends_thinking_and_wanders_again()
    {
        BuddyRig rig;
        DesktopBuddy &buddy = rig.build(true, QPoint(400, 300));
        QSignalSpy spy(&buddy, &CompanionWindow::message_received);
        buddy.hide_action->trigger();
        buddy.chat_action->trigger();
        QVERIFY(buddy.chat_box->isVisible());
        buddy.chat_box->input_field->setText(QStringLiteral("How am I doing?"));
        buddy.chat_box->send();
        QCOMPARE(spy.size(), 1);
        QVERIFY(buddy.bubble->isVisible());
        // The controller's reply while hidden.
        buddy.set_thinking(false);
        QVERIFY(!buddy.bubble->isVisible());
        QVERIFY(!buddy.hide_timer->isActive());
        QVERIFY(!buddy.chat_box->is_busy());
        rig.random.push_real(0.1);
        rig.random.push_int(6);
        rig.random.push_int(6);
        buddy.move_randomly();
        QCOMPARE(buddy.home(), QPoint(418, 316));
        QCOMPARE(buddy.idle_anim->state(), QAbstractAnimation::Running);
        buddy.show_action->trigger();
        QVERIFY(buddy.isVisible());
    }

    void character_reaches_widget_bubble_and_chat_box_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("expected");
        QTest::newRow("ember") << "ember"
                               << "ember";
        QTest::newRow("moss") << "moss"
                              << "moss";
        QTest::newRow("unknown") << "nobody"
                                 << "zephel";
        QTest::newRow("wrong case") << "Ember"
                                    << "zephel";
    }
    void character_reaches_widget_bubble_and_chat_box()
    {
        QFETCH(QString, key);
        QFETCH(QString, expected);
        BuddyRig rig;
        DesktopBuddy &buddy = rig.build(true);
        buddy.set_character(key);
        QCOMPARE(buddy.buddy_widget->character_name(), expected);
        QCOMPARE(buddy.bubble->theme(), expected);
        QCOMPARE(buddy.chat_box->theme(), expected);
    }

    void chat_auto_hide_clears_chat_mode_data()
    {
        QTest::addColumn<bool>("thinking");
        QTest::addColumn<bool>("hovered");
        QTest::addColumn<QString>("mood");
        QTest::newRow("idle") << false << false << "idle";
        QTest::newRow("thinking") << true << false << "listening";
        QTest::newRow("hovered") << false << true << "listening";
    }
    void chat_auto_hide_clears_chat_mode()
    {
        QFETCH(bool, thinking);
        QFETCH(bool, hovered);
        BuddyRig rig;
        DesktopBuddy &buddy = rig.build(true);
        buddy.toggle_chat_mode();
        buddy.is_thinking = thinking;
        buddy.hovered = hovered;
        QVERIFY(buddy.chat_box->auto_hide_timer->isActive());
        QCOMPARE(buddy.chat_box->auto_hide_timer->interval(), 8000);
        Q_EMIT buddy.chat_box->auto_hide_timer->timeout({});
        QVERIFY(!buddy.chat_box->isVisible());
        QVERIFY(!buddy.chat_mode);
        QTEST(buddy.buddy_widget->state(), "mood");
    }

    // Only the drawn figure takes the pointer: the window's see-through corners and the faint glow
    // let clicks through to what lies below (a button half under the companion stays usable).
    // The shape reaches the window system when the window shows and whenever it changes; the
    // bubble's card likewise.
    void only_the_drawn_figure_takes_the_pointer()
    {
        BuddyRig rig;
        FakeWindowControl windows(std::make_shared<FakeControlLog>(rig.clock));
        rig.parts.windows = &windows;
        DesktopBuddy &buddy = rig.build(true);
        const QRegion region = buddy.input_region();
        for (const QPoint inside : { QPoint(64, 64), QPoint(24, 64), QPoint(104, 64), QPoint(64, 24), QPoint(64, 125) })
            QVERIFY2(region.contains(inside), qPrintable(QStringLiteral("%1,%2").arg(inside.x()).arg(inside.y())));
        for (const QPoint outside : { QPoint(2, 2), QPoint(125, 2), QPoint(2, 125), QPoint(125, 125), QPoint(64, 10),
                 QPoint(10, 64), QPoint(30, 120) })
            QVERIFY2(!region.contains(outside), qPrintable(QStringLiteral("%1,%2").arg(outside.x()).arg(outside.y())));
        const auto shape_of = [&windows](QWidget &window) {
            QRegion shape;
            for (const QRect &rect : windows.input_region(window.winId()).value_or(std::vector<QRect> {}))
                shape += rect;
            return shape;
        };
        QCOMPARE(shape_of(buddy), region);

        // The bubble: its card and tail, not the margin around them.
        buddy.say(QStringLiteral("Hello there"));
        const QRegion card = shape_of(*buddy.bubble);
        QVERIFY(!card.isEmpty());
        QCOMPARE(card, buddy.bubble->card_region());
        QVERIFY(card.contains(buddy.bubble->rect().center()));
        QVERIFY(!card.contains(QPoint(1, 1)));
        QVERIFY(!card.contains(QPoint(buddy.bubble->width() - 2, buddy.bubble->height() - 2)));
        // Moved below the companion, the tail points up and the shape follows.
        buddy.place_at(QPoint(600, 30));
        buddy.update_bubble_position();
        QVERIFY(buddy.bubble->tail_on_top());
        QCOMPARE(shape_of(*buddy.bubble), buddy.bubble->card_region());
        QVERIFY(shape_of(*buddy.bubble) != card);
    }

    // "delete plan.txt": the reply asks for a yes. The chat box, which hid itself when the message
    // went out, opens again with Yes and Cancel and stays open past every countdown; closing and
    // opening it again shows the question, not the invitation; Yes answers it.
    void a_question_waiting_for_yes_keeps_the_chat_box_open()
    {
        BuddyRig rig;
        DesktopBuddy &buddy = rig.build(true);
        QSignalSpy sent(&buddy, &CompanionWindow::message_received);
        const QString question = QStringLiteral("I can do that. Say yes to confirm: move plan.txt to the Recycle Bin.");
        buddy.toggle_chat_mode();
        buddy.chat_box->input_field->setText(QStringLiteral("delete plan.txt"));
        buddy.chat_box->send();
        QVERIFY(!buddy.chat_box->isVisible());
        // The reply, handed over as the assistant controller does.
        buddy.set_thinking(false);
        buddy.say(question, true);
        buddy.chat_box->set_busy(false);
        buddy.chat_box->show_confirmation_actions();

        const auto waiting_in_view = [&] {
            return buddy.chat_box->isVisible() && buddy.chat_mode && !buddy.chat_box->confirm_button->isHidden()
                && !buddy.chat_box->cancel_button->isHidden() && !buddy.chat_box->auto_hide_timer->isActive()
                && buddy.bubble->isVisible() && buddy.bubble->text() == question && !buddy.hide_timer->isActive();
        };
        QVERIFY(buddy.confirmation_pending());
        QVERIFY(waiting_in_view());
        // The pointer passing over the controls and leaving, and a countdown that fires anyway.
        for (QWidget *control : { static_cast<QWidget *>(buddy.chat_box->input_field),
                 static_cast<QWidget *>(buddy.chat_box->confirm_button) }) {
            QEvent enter(QEvent::Enter);
            QCoreApplication::sendEvent(control, &enter);
            QEvent leave(QEvent::Leave);
            QCoreApplication::sendEvent(control, &leave);
        }
        Q_EMIT buddy.chat_box->auto_hide_timer->timeout({});
        QVERIFY(waiting_in_view());

        // Closed by the user and opened again: the question comes back with it.
        buddy.toggle_chat_mode();
        QVERIFY(!buddy.chat_box->isVisible());
        Q_EMIT buddy.hide_timer->timeout({});
        buddy.toggle_chat_mode();
        QVERIFY(waiting_in_view());

        buddy.chat_box->confirm_button->click();
        QCOMPARE(sent.size(), 2);
        QCOMPARE(sent.at(1).at(0).toString(), QStringLiteral("yes"));
        QVERIFY(!buddy.confirmation_pending());
        QVERIFY(!buddy.chat_box->isVisible());
        QVERIFY(!buddy.chat_mode);
        QVERIFY(buddy.pending_question().isEmpty());
    }

    // Unanswered, the question expires when the change it asks about would: the buttons go, and
    // the box and the bubble count down as usual again.
    void a_question_waiting_for_yes_expires()
    {
        BuddyRig rig;
        DesktopBuddy &buddy = rig.build(true);
        buddy.say(QStringLiteral("I can do that. Say yes to confirm: close Notes."), true);
        buddy.chat_box->show_confirmation_actions();
        QVERIFY(buddy.chat_box->isVisible());
        QVERIFY(buddy.chat_box->confirmation_timer->isActive());
        QCOMPARE(buddy.chat_box->confirmation_timer->interval(), 300000);
        Q_EMIT buddy.chat_box->confirmation_timer->timeout({});
        QVERIFY(!buddy.confirmation_pending());
        QVERIFY(buddy.chat_box->confirm_button->isHidden());
        QCOMPARE(buddy.chat_box->hint_label->text(), QStringLiteral("Enter to send"));
        QVERIFY(buddy.chat_box->auto_hide_timer->isActive());
        QVERIFY(buddy.hide_timer->isActive());
        Q_EMIT buddy.chat_box->auto_hide_timer->timeout({});
        QVERIFY(!buddy.chat_box->isVisible());
        QVERIFY(!buddy.chat_mode);
    }

    // A hidden companion opens nothing: the question waits in its hidden box.
    void a_question_for_a_hidden_companion_opens_nothing()
    {
        BuddyRig rig;
        DesktopBuddy &buddy = rig.build(true);
        buddy.hide();
        buddy.chat_box->show_confirmation_actions();
        QVERIFY(!buddy.chat_box->isVisible());
        QVERIFY(!buddy.chat_mode);
    }

    // At rest nothing ticks: while the user is away (the monitor's idle) neither the wander
    // timer nor the blink runs, and both start again at the next input, also for a companion
    // hidden meanwhile. Behind a full-screen window the wander tick only looks, and takes no step.
    void rests_while_the_user_is_away_or_covered()
    {
        BuddyRig rig;
        FakeWindowControl windows(std::make_shared<FakeControlLog>(rig.clock));
        rig.parts.windows = &windows;
        DesktopBuddy &buddy = rig.build(true);
        QVERIFY(buddy.idle_timer->isActive());
        QVERIFY(buddy.buddy_widget->is_animating());

        buddy.set_user_idle(true);
        QVERIFY(buddy.resting());
        QVERIFY(!buddy.idle_timer->isActive());
        QVERIFY(!buddy.buddy_widget->is_animating());
        buddy.set_user_idle(false);
        QVERIFY(buddy.idle_timer->isActive());
        QVERIFY(buddy.buddy_widget->is_animating());

        // Away, hidden, back, shown again.
        buddy.set_user_idle(true);
        buddy.hide();
        buddy.set_user_idle(false);
        QVERIFY(!buddy.idle_timer->isActive());
        buddy.show();
        QVERIFY(buddy.idle_timer->isActive());
        QVERIFY(buddy.buddy_widget->is_animating());

        windows.set_full_screen(true);
        rig.random.push_real(0.1);
        rig.random.push_int(6);
        rig.random.push_int(6);
        Q_EMIT buddy.idle_timer->timeout({});
        QVERIFY(buddy.resting());
        QCOMPARE(rig.random.remaining(), 3);
        QVERIFY(!buddy.buddy_widget->is_animating());
        QVERIFY(buddy.idle_timer->isActive());
        windows.set_full_screen(false);
        Q_EMIT buddy.idle_timer->timeout({});
        QVERIFY(!buddy.resting());
        QCOMPARE(rig.random.remaining(), 0);
        QCOMPARE(buddy.idle_anim->state(), QAbstractAnimation::Running);
        QVERIFY(buddy.buddy_widget->is_animating());
        QVERIFY(!rig.diag.contains(QStringLiteral("Error in")));
    }

    void long_messages_in_the_lines()
    {
        BuddyRig rig;
        DesktopBuddy &buddy = rig.build(false);
        const QString text = QString(QStringLiteral("abcdefghij")).repeated(12);
        rig.diag.clear();
        buddy.handle_user_message(text);
        buddy.handle_rule_response(text);
        const QStringList lines = rig.buddy_lines();
        QVERIFY(lines.contains(QStringLiteral("[Buddy] 10:00:00 User message: ") + text));
        QVERIFY(lines.contains(
            QStringLiteral("[Buddy] 10:00:00 Rule response: ") + text.left(100) + QStringLiteral("...")));
        QVERIFY(lines.contains(QStringLiteral("[Buddy] 10:00:00 Buddy says: ") + text));
    }
};

NORVELLIX_TEST_CLASS(TestDesktopBuddy)

#include "test_desktop_buddy.moc"
