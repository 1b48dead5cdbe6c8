// The window requests the desktop companion relies on, against a private Xvfb with a compositor:
// an input shape lets a click on the rest of the window through to the window below, and the
// full-screen state of the active window is read from the window manager's properties.

#include "platform/linux/x11_window_control.h"
#include "support/test_main.h"
#include "support/xvfb_server.h"

#include <QTest>

#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <poll.h>

#include <cstdlib>
#include <cstring>
#include <memory>

using namespace norvellix;
using namespace norvellix::test;

namespace {

// The test's own connection: windows that report presses, fake clicks, and the properties a
// window manager would set.
class Desk {
public:
    Desk()
    {
        int screen_number = 0;
        c_ = xcb_connect(nullptr, &screen_number);
        if (xcb_connection_has_error(c_))
            return;
        xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(c_));
        for (int i = 0; screens.rem && i < screen_number; ++i)
            xcb_screen_next(&screens);
        root_ = screens.data->root;
    }
    ~Desk() { xcb_disconnect(c_); }
    Desk(const Desk &) = delete;
    Desk &operator=(const Desk &) = delete;

    bool connected() const { return xcb_connection_has_error(c_) == 0 && root_ != XCB_WINDOW_NONE; }

    // A mapped window outside the window manager's care that reports button presses.
    xcb_window_t window(const QRect &geometry)
    {
        const xcb_window_t window = xcb_generate_id(c_);
        const std::uint32_t values[] = { 0xffffffu, 1u, XCB_EVENT_MASK_BUTTON_PRESS };
        xcb_create_window(c_, XCB_COPY_FROM_PARENT, window, root_, static_cast<std::int16_t>(geometry.x()),
            static_cast<std::int16_t>(geometry.y()), static_cast<std::uint16_t>(geometry.width()),
            static_cast<std::uint16_t>(geometry.height()), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT,
            XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK, values);
        xcb_map_window(c_, window);
        sync();
        return window;
    }

    // Clicks the left button at a point of the screen; returns the window that got the press,
    // or none when nothing arrived within five seconds.
    xcb_window_t click(const QPoint &at)
    {
        xcb_test_fake_input(c_, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, root_, static_cast<std::int16_t>(at.x()),
            static_cast<std::int16_t>(at.y()), 0);
        xcb_test_fake_input(c_, XCB_BUTTON_PRESS, 1, XCB_CURRENT_TIME, XCB_WINDOW_NONE, 0, 0, 0);
        xcb_test_fake_input(c_, XCB_BUTTON_RELEASE, 1, XCB_CURRENT_TIME, XCB_WINDOW_NONE, 0, 0, 0);
        sync();
        QDeadlineTimer deadline(5000);
        while (!deadline.hasExpired()) {
            while (xcb_generic_event_t *event = xcb_poll_for_event(c_)) {
                xcb_window_t pressed = XCB_WINDOW_NONE;
                if ((event->response_type & 0x7f) == XCB_BUTTON_PRESS)
                    pressed = reinterpret_cast<xcb_button_press_event_t *>(event)->event;
                std::free(event);
                if (pressed != XCB_WINDOW_NONE)
                    return pressed;
            }
            pollfd fd { xcb_get_file_descriptor(c_), POLLIN, 0 };
            ::poll(&fd, 1, static_cast<int>(deadline.remainingTime()));
        }
        return XCB_WINDOW_NONE;
    }

    void destroy(xcb_window_t window)
    {
        xcb_destroy_window(c_, window);
        sync();
    }
    void set_active(xcb_window_t window)
    {
        xcb_change_property(c_, XCB_PROP_MODE_REPLACE, root_, atom("_NET_ACTIVE_WINDOW"), XCB_ATOM_WINDOW, 32, 1,
            &window);
        sync();
    }
    void set_states(xcb_window_t window, const QList<QByteArray> &names)
    {
        std::vector<xcb_atom_t> atoms;
        for (const QByteArray &name : names)
            atoms.push_back(atom(name.constData()));
        xcb_change_property(c_, XCB_PROP_MODE_REPLACE, window, atom("_NET_WM_STATE"), XCB_ATOM_ATOM, 32,
            static_cast<std::uint32_t>(atoms.size()), atoms.data());
        sync();
    }

private:
    xcb_atom_t atom(const char *name)
    {
        xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(
            c_, xcb_intern_atom(c_, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr);
        const xcb_atom_t result = reply ? reply->atom : xcb_atom_t { XCB_ATOM_NONE };
        std::free(reply);
        return result;
    }
    void sync() { std::free(xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr)); }

    xcb_connection_t *c_ = nullptr;
    xcb_window_t root_ = XCB_WINDOW_NONE;
};

} // namespace

class TestX11InputShape : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(xvfb_.start(), qPrintable(xvfb_.error()));
        QVERIFY2(xvfb_.start_compositor(), qPrintable(xvfb_.error()));
        // Held open for the whole class: Xvfb resets when its last client leaves.
        desk_ = std::make_unique<Desk>();
        QVERIFY(desk_->connected());
    }
    void cleanupTestCase() { desk_.reset(); }

    // A window 128 x 128 over another; only a circle-like patch in its middle takes the pointer.
    void clicks_outside_the_shape_reach_the_window_below_data()
    {
        QTest::addColumn<QPoint>("at");
        QTest::addColumn<bool>("on_top");
        QTest::newRow("transparent corner") << QPoint(305, 305) << false;
        QTest::newRow("edge beside the shape") << QPoint(330, 364) << false;
        QTest::newRow("inside the shape") << QPoint(364, 364) << true;
        QTest::newRow("second rectangle") << QPoint(364, 410) << true;
    }
    void clicks_outside_the_shape_reach_the_window_below()
    {
        QFETCH(QPoint, at);
        QFETCH(bool, on_top);
        const xcb_window_t below = desk_->window(QRect(200, 200, 400, 400));
        const xcb_window_t top = desk_->window(QRect(300, 300, 128, 128));
        X11WindowControl control;
        QVERIFY(control.set_input_region(top, { QRect(40, 40, 48, 48), QRect(56, 88, 16, 40) }));
        QCOMPARE(desk_->click(at), on_top ? top : below);
    }

    void full_screen_active_window_data()
    {
        QTest::addColumn<bool>("active");
        QTest::addColumn<QList<QByteArray>>("states");
        QTest::addColumn<bool>("full_screen");
        QTest::newRow("full screen") << true << QList<QByteArray> { "_NET_WM_STATE_ABOVE", "_NET_WM_STATE_FULLSCREEN" }
                                     << true;
        QTest::newRow("maximised") << true
                                   << QList<QByteArray> { "_NET_WM_STATE_MAXIMIZED_VERT", "_NET_WM_STATE_MAXIMIZED_HORZ" }
                                   << false;
        QTest::newRow("no state") << true << QList<QByteArray> {} << false;
        QTest::newRow("full screen but not active") << false << QList<QByteArray> { "_NET_WM_STATE_FULLSCREEN" }
                                                    << false;
    }
    void full_screen_active_window()
    {
        QFETCH(bool, active);
        QFETCH(QList<QByteArray>, states);
        const xcb_window_t window = desk_->window(QRect(0, 0, 64, 64));
        desk_->set_states(window, states);
        desk_->set_active(active ? window : xcb_window_t { XCB_WINDOW_NONE });
        X11WindowControl control;
        QTEST(control.active_window_full_screen(), "full_screen");
    }

    // One control asked again and again, as the companion's wander tick does: a window that goes
    // full screen or back while it stays active, another window taking over, and the active
    // window closing are each seen at the next check.
    void full_screen_follows_the_active_window()
    {
        X11WindowControl control;
        const xcb_window_t first = desk_->window(QRect(0, 0, 64, 64));
        const xcb_window_t second = desk_->window(QRect(100, 0, 64, 64));
        desk_->set_states(first, {});
        desk_->set_states(second, { "_NET_WM_STATE_FULLSCREEN" });
        desk_->set_active(first);
        QVERIFY(!control.active_window_full_screen());
        desk_->set_states(first, { "_NET_WM_STATE_FULLSCREEN" });
        QVERIFY(control.active_window_full_screen());
        QVERIFY(control.active_window_full_screen());
        desk_->set_states(first, { "_NET_WM_STATE_ABOVE" });
        QVERIFY(!control.active_window_full_screen());
        desk_->set_active(second);
        QVERIFY(control.active_window_full_screen());
        desk_->destroy(second);
        desk_->set_active(first);
        QVERIFY(!control.active_window_full_screen());
        desk_->set_active(XCB_WINDOW_NONE);
        QVERIFY(!control.active_window_full_screen());
        desk_->set_states(first, { "_NET_WM_STATE_FULLSCREEN" });
        desk_->set_active(first);
        QVERIFY(control.active_window_full_screen());
    }

private:
    XvfbServer xvfb_;
    std::unique_ptr<Desk> desk_;
};

NORVELLIX_TEST_CLASS(TestX11InputShape)
#include "test_x11_input_shape.moc"
