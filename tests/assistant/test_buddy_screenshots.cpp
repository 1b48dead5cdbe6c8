#include "assistant/assistant_parts.h"
#include "assistant/buddy_controller.h"
#include "assistant/companion/buddy_widget.h"
#include "assistant/companion/chat_widgets.h"
#include "app/main_window.h"
#include "config.h"
#include "platform/fake/fake_session_autostart.h"
#include "support/db_fixture.h"
#include "support/fake_dialogs.h"
#include "support/screenshot_child.h"
#include "support/test_main.h"
#include "views/view_factory.h"

#include <QCoreApplication>
#include <QImage>
#include <QMainWindow>
#include <QPropertyAnimation>
#include <QTest>
#include <QTimer>

using namespace norvellix;
using namespace norvellix::test;

namespace {

// Waits until the windows are on the screen, faded in and composited, then saves the screen.
bool shoot(DesktopBuddy &buddy, const QString &name)
{
    if (!QTest::qWaitForWindowExposed(&buddy))
        return false;
    if (buddy.bubble->isVisible() && !QTest::qWaitForWindowExposed(buddy.bubble.get()))
        return false;
    if (buddy.chat_box->isVisible() && !QTest::qWaitForWindowExposed(buddy.chat_box.get()))
        return false;
    // The fade-in ends at full opacity; wait for it rather than for a fixed time.
    const auto faded = [&] { return buddy.bubble->fade_in->state() == QAbstractAnimation::Stopped; };
    if (!QTest::qWaitFor(faded, 3000))
        return false;
    // Laid out and painted now; then the compositor has drawn it once two grabs in a row agree
    // and the companion's middle is no longer the page colour behind it.
    QCoreApplication::processEvents();
    for (QWidget *window : { static_cast<QWidget *>(&buddy), static_cast<QWidget *>(buddy.bubble.get()),
             static_cast<QWidget *>(buddy.chat_box.get()) }) {
        if (window->isVisible())
            window->repaint();
    }
    const QPoint middle = buddy.mapToGlobal(QPoint(64, 64));
    const QColor behind = grab_screen().pixelColor(middle - QPoint(200, 0));
    QImage shot;
    QImage previous;
    const bool drawn = QTest::qWaitFor(
        [&] {
            shot = grab_screen();
            const bool settled = !shot.isNull() && shot == previous && shot.pixelColor(middle) != behind;
            previous = shot;
            return settled;
        },
        5000);
    return drawn && save_shot(shot, name);
}

} // namespace

// Runs inside a child of this test program on a private X server with openbox and xcompmgr (see
// TestBuddyScreenshots); does nothing in the ordinary offscreen run.
class TestBuddyScreenshotChild : public ScreenshotChildTest {
    Q_OBJECT

private Q_SLOTS:
    void companion_over_the_window_data() { add_theme_rows(); }
    void companion_over_the_window()
    {
        QFETCH(QString, theme);
        DbFixture db;
        FakeDialogs dialogs;
        FakeSessionAutostart autostart;
        QVERIFY(db.database().set_setting(QStringLiteral("theme"), theme));
        apply_theme(config(), theme);
        DefaultViewFactory views(db.database(), db.clock(), dialogs, autostart);
        QMainWindow host;
        QVERIFY(show_host(host, new MainWindow(views)));

        // The program's companion at the controller's corner; it holds still for the pictures.
        SystemClock clock;
        ProductionAssistantParts parts(clock, nullptr);
        auto buddy_owner = parts.make_companion(nullptr, nullptr);
        auto *buddy = qobject_cast<DesktopBuddy *>(buddy_owner.get());
        QVERIFY(buddy);
        const QRect area = *parts.available_area();
        // The window leaves room for the companion: it never stands over the program's windows.
        host.showNormal();
        host.setGeometry(QRect(area.topLeft() + QPoint(0, 180), QSize(420, 520)));
        const QPoint corner(area.x() + area.width() - 148, area.y() + area.height() - 148);
        buddy->place_at(corner);
        buddy->idle_timer->stop();

        buddy->say(QStringLiteral("Midday check-in: this could be a good moment to reset."));
        QVERIFY(!buddy->bubble->tail_on_top());
        QVERIFY(buddy->bubble->y() + buddy->bubble->height() <= buddy->y());
        QVERIFY(shoot(*buddy, QStringLiteral("companion_said_%1.png").arg(theme)));

        // Each mood at the corner, with a line in the bubble.
        const QList<QPair<QString, QString>> moods {
            { QStringLiteral("idle"), QStringLiteral("Midday check-in: this could be a good moment to reset.") },
            { QStringLiteral("listening"), QStringLiteral("I'm listening. Ask me about your day.") },
            { QStringLiteral("thinking"), QStringLiteral("Let me look at your last hour...") },
            { QStringLiteral("happy"), QStringLiteral("Nice work: two hours of focus so far today.") },
            { QStringLiteral("concerned"), QStringLiteral("Three hours without a break. Your eyes could use one.") },
            { QStringLiteral("sleepy"), QStringLiteral("It's getting late. Time to wind down?") },
        };
        for (const auto &[mood, line] : moods) {
            buddy->say(line);
            buddy->_set_buddy_state(mood);
            QCOMPARE(buddy->buddy_widget->state(), mood);
            QVERIFY(shoot(*buddy, QStringLiteral("companion_%1_%2.png").arg(mood, theme)));
        }
        buddy->_set_buddy_state(QStringLiteral("idle"));

        buddy->toggle_chat_mode();
        QVERIFY(buddy->chat_box->isVisible());
        QVERIFY(shoot(*buddy, QStringLiteral("companion_chat_%1.png").arg(theme)));
        buddy->toggle_chat_mode();

        buddy->set_thinking(true);
        QVERIFY(buddy->bubble->thinking_shown());
        QVERIFY(shoot(*buddy, QStringLiteral("companion_working_%1.png").arg(theme)));
        buddy->set_thinking(false);

        buddy->place_at(QPoint(area.x() + 500, area.y() + 40));
        buddy->say(QStringLiteral("Near the top edge the bubble moves below me."));
        QVERIFY(buddy->bubble->tail_on_top());
        QVERIFY(buddy->bubble->y() >= buddy->y() + 128);
        QVERIFY(shoot(*buddy, QStringLiteral("companion_top_%1.png").arg(theme)));

        buddy->place_at(QPoint(area.x() + area.width() - 128, area.y() + 400));
        buddy->say(QStringLiteral("You've logged 6h 30m today, most of it in VS Code and Chrome. A short screen "
                                  "break would help reduce eye strain, and a glass of water would not hurt either. "
                                  "Want me to start a five minute break timer?"),
            true);
        QCOMPARE(buddy->bubble->x() + buddy->bubble->width(), area.x() + area.width() - 20);
        QVERIFY(shoot(*buddy, QStringLiteral("companion_right_%1.png").arg(theme)));
        buddy->cleanup();
    }
};

NORVELLIX_MANAGED_SCREENSHOT_TESTS(TestBuddyScreenshots, TestBuddyScreenshotChild, "1280x800x24")

#include "test_buddy_screenshots.moc"
