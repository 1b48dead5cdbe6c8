#include "platform/linux/x11_desktop.h"
#include "platform/linux/x11_properties.h"
#include "platform/linux/xcb_reply.h"
#include "support/diag_capture.h"
#include "support/temp_data_dir.h"
#include "support/test_main.h"
#include "support/xvfb_server.h"
#include "x_window_driver.h"

#include <QCoreApplication>
#include <QTest>

#include <cstring>
#include <utility>
#include <vector>

using namespace norvellix;
using namespace norvellix::test;

namespace {

const QString kUnicodeTitle = QStringLiteral("Plan — Überblick ✓");

// A get-property reply as xcb hands it over: 32 bytes, then `value` padded to whole 4-byte
// units, which the reply's length field counts; `value_len` is what the reply says of its value.
QByteArray property_reply_bytes(std::uint8_t format, xcb_atom_t type, std::uint32_t value_len, const QByteArray &value)
{
    const qsizetype words = (value.size() + 3) / 4;
    QByteArray bytes(static_cast<qsizetype>(sizeof(xcb_get_property_reply_t)) + words * 4, '\0');
    auto *reply = reinterpret_cast<xcb_get_property_reply_t *>(bytes.data());
    reply->response_type = XCB_GET_PROPERTY;
    reply->format = format;
    reply->type = type;
    reply->value_len = value_len;
    reply->length = static_cast<std::uint32_t>(words);
    std::memcpy(bytes.data() + sizeof(xcb_get_property_reply_t), value.constData(), static_cast<std::size_t>(value.size()));
    return bytes;
}

} // namespace

// Runs against a private Xvfb with no window manager: the test plays the window manager by
// setting the root window's _NET_ACTIVE_WINDOW itself.
class TestLinuxX11 : public QObject {
    Q_OBJECT

private:
    XvfbServer xvfb_;
    std::unique_ptr<XWindowDriver> x_;

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(xvfb_.start(), qPrintable(xvfb_.error()));
        x_ = std::make_unique<XWindowDriver>();
        QVERIFY(x_->connected());
    }

    void cleanupTestCase() { x_.reset(); }

    void active_window_gives_id_own_pid_and_title()
    {
        const std::uint32_t window = x_->create_window();
        x_->set_net_wm_name(window, kUnicodeTitle);
        x_->set_active_window(window);

        X11Desktop desktop;
        const std::optional<ForegroundWindow> found = desktop.foreground();
        QVERIFY(found);
        QCOMPARE(found->window_id, std::uint64_t { window });
        QCOMPARE(found->pid, QCoreApplication::applicationPid());
        QCOMPARE(found->title, kUnicodeTitle);
        x_->destroy_window(window);
    }

    void no_usable_active_window_gives_nothing_data()
    {
        QTest::addColumn<QString>("setup");
        QTest::newRow("root without _NET_ACTIVE_WINDOW") << "remove";
        QTest::newRow("_NET_ACTIVE_WINDOW is 0") << "zero";
        QTest::newRow("window destroyed after it became active") << "destroyed";
        QTest::newRow("the root window") << "root";
        QTest::newRow("_NET_WM_PID names the server") << "server";
    }
    void no_usable_active_window_gives_nothing()
    {
        QFETCH(QString, setup);
        std::uint32_t window = 0;
        if (setup == QLatin1String("remove")) {
            x_->remove_active_window();
        } else if (setup == QLatin1String("zero")) {
            x_->set_active_window(0);
        } else if (setup == QLatin1String("root")) {
            x_->set_active_window(x_->root_window());
        } else {
            window = x_->create_window();
            x_->set_net_wm_name(window, kUnicodeTitle);
            if (setup == QLatin1String("server"))
                x_->set_net_wm_pid(window, static_cast<std::uint32_t>(xvfb_.server_pid()));
            x_->set_active_window(window);
            if (setup == QLatin1String("destroyed"))
                x_->destroy_window(std::exchange(window, 0));
        }
        // Also without the server's record, where a window's own _NET_WM_PID decides (the
        // server's record names this test as the owner of the claiming window).
        for (const bool use_x_resource : { true, false }) {
            if (setup == QLatin1String("server") && use_x_resource)
                continue;
            X11Desktop desktop(X11DesktopOptions { use_x_resource });
            QVERIFY(!desktop.foreground());
            QVERIFY(!desktop.foreground()); // and the connection is still good
        }
        if (window != 0)
            x_->destroy_window(window);
    }

    // The server's PID comes from the connection itself; without a window manager it is the only
    // core process.
    void display_core_pids_name_the_server()
    {
        X11Desktop desktop;
        QCOMPARE(desktop.display_core_pids(), std::vector<std::int64_t> { xvfb_.server_pid() });
    }

    void pid_comes_from_server_before_net_wm_pid_data()
    {
        QTest::addColumn<bool>("use_x_resource");
        QTest::addColumn<int>("net_wm_pid"); // -1: not set
        QTest::addColumn<qint64>("expected"); // -1: the test's own PID
        QTest::newRow("server record beats a false _NET_WM_PID") << true << 1 << qint64 { -1 };
        QTest::newRow("server record without _NET_WM_PID") << true << -1 << qint64 { -1 };
        QTest::newRow("_NET_WM_PID when the server is not asked") << false << 4242 << qint64 { 4242 };
        QTest::newRow("neither gives 0") << false << -1 << qint64 { 0 };
    }
    void pid_comes_from_server_before_net_wm_pid()
    {
        QFETCH(bool, use_x_resource);
        QFETCH(int, net_wm_pid);
        QFETCH(qint64, expected);
        const std::uint32_t window = x_->create_window();
        if (net_wm_pid >= 0)
            x_->set_net_wm_pid(window, static_cast<std::uint32_t>(net_wm_pid));
        x_->set_active_window(window);

        X11Desktop desktop(X11DesktopOptions { use_x_resource });
        const std::optional<ForegroundWindow> found = desktop.foreground();
        x_->destroy_window(window);
        QVERIFY(found);
        QCOMPARE(found->pid, expected < 0 ? QCoreApplication::applicationPid() : expected);
    }

    void title_sources_data()
    {
        QTest::addColumn<QString>("net_wm_name"); // null: not set
        QTest::addColumn<QByteArray>("wm_name"); // null: not set
        QTest::addColumn<QString>("expected");
        QTest::newRow("_NET_WM_NAME over WM_NAME") << kUnicodeTitle << QByteArray("old title") << kUnicodeTitle;
        QTest::newRow("WM_NAME alone is Latin-1") << QString() << QByteArray("Caf\xe9 cr\xe8me") << "Café crème";
        QTest::newRow("empty _NET_WM_NAME falls back") << "" << QByteArray("Terminal") << "Terminal";
        QTest::newRow("neither") << QString() << QByteArray() << "";
        QTest::newRow("long title is cut at 4 KiB")
            << QString(5000, QLatin1Char('x')) << QByteArray() << QString(4096, QLatin1Char('x'));
    }
    void title_sources()
    {
        QFETCH(QString, net_wm_name);
        QFETCH(QByteArray, wm_name);
        QFETCH(QString, expected);
        const std::uint32_t window = x_->create_window();
        if (!net_wm_name.isNull())
            x_->set_net_wm_name(window, net_wm_name);
        if (!wm_name.isNull())
            x_->set_wm_name(window, wm_name);
        x_->set_active_window(window);

        X11Desktop desktop;
        const std::optional<ForegroundWindow> found = desktop.foreground();
        x_->destroy_window(window);
        QVERIFY(found);
        QCOMPARE(found->title, expected);
    }

    void window_class_names_the_class_else_the_instance_data()
    {
        QTest::addColumn<QByteArray>("wm_class"); // null: not set
        QTest::addColumn<QString>("expected");
        QTest::newRow("class") << QByteArray("xterm\0XTerm\0", 12) << "XTerm";
        QTest::newRow("instance only") << QByteArray("xcalc\0\0", 7) << "xcalc";
        QTest::newRow("not set") << QByteArray() << "";
    }
    void window_class_names_the_class_else_the_instance()
    {
        QFETCH(QByteArray, wm_class);
        QFETCH(QString, expected);
        const std::uint32_t window = x_->create_window();
        if (!wm_class.isNull())
            x_->set_wm_class(window, wm_class);
        X11Desktop desktop;
        const QString found = desktop.window_class(window);
        x_->destroy_window(window);
        QCOMPARE(found, expected);
    }

    // The server states a property's length apart from the reply's own; a value said to be longer
    // than the reply is read only as far as the reply reaches.
    void property_values_stay_within_their_reply_data()
    {
        QTest::addColumn<int>("format");
        QTest::addColumn<uint>("value_len");
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("class_name");
        QTest::addColumn<int>("words");
        QTest::newRow("as stated") << 8 << 12u << QByteArray("xterm\0XTerm\0", 12) << QStringLiteral("xterm\u0000XTerm\u0000")
                                   << "XTerm" << 0;
        QTest::newRow("shorter than the reply") << 8 << 5u << QByteArray("xterm\0XTerm\0", 12) << "xterm" << "xterm" << 0;
        QTest::newRow("longer than the reply") << 8 << 0x13000009u << QByteArray("caf\xe9", 4) << QStringLiteral("caf\u00e9")
                                               << QStringLiteral("caf\u00e9") << 0;
        QTest::newRow("beyond int") << 8 << 0x80000000u << QByteArray("menu") << "menu" << "menu" << 0;
        QTest::newRow("words as stated") << 32 << 2u << QByteArray("\x01\0\0\0\x02\0\0\0", 8) << "" << "" << 2;
        QTest::newRow("words beyond the reply") << 32 << 0x40000001u << QByteArray("\x01\0\0\0", 4) << "" << "" << 1;
    }
    void property_values_stay_within_their_reply()
    {
        QFETCH(int, format);
        QFETCH(uint, value_len);
        QFETCH(QByteArray, value);
        QFETCH(QString, text);
        QFETCH(QString, class_name);
        QFETCH(int, words);
        const QByteArray bytes = property_reply_bytes(static_cast<std::uint8_t>(format), XCB_ATOM_STRING, value_len, value);
        const auto *reply = reinterpret_cast<const xcb_get_property_reply_t *>(bytes.constData());
        QCOMPARE(xcb_util::property_text(reply, XCB_ATOM_NONE), text);
        QCOMPARE(xcb_util::class_of(reply), class_name);
        QCOMPARE(static_cast<int>(xcb_util::property_words(reply).size()), words);
    }

    void idle_grows_and_input_resets_it()
    {
        X11Desktop desktop;
        QVERIFY(desktop.idle_available());
        x_->fake_motion();
        QVERIFY2(desktop.idle_ms() < 500, qPrintable(QString::number(desktop.idle_ms())));
        QTRY_VERIFY_WITH_TIMEOUT(desktop.idle_ms() >= 1000, 5000);
        x_->fake_motion();
        QVERIFY2(desktop.idle_ms() < 500, qPrintable(QString::number(desktop.idle_ms())));
    }

    // The idle query sends the active-window request ahead for the read that follows it; an
    // answer nobody read is dropped, so a later read never sees an earlier active window.
    void foreground_after_idle_sees_the_window_active_at_the_query()
    {
        const std::uint32_t first = x_->create_window();
        const std::uint32_t second = x_->create_window();
        x_->set_active_window(first);
        X11Desktop desktop;
        QVERIFY(desktop.idle_ms() >= 0);
        std::optional<ForegroundWindow> found = desktop.foreground();
        QVERIFY(found);
        QCOMPARE(found->window_id, std::uint64_t { first });

        QVERIFY(desktop.idle_ms() >= 0); // a pass that stops at the idle time
        x_->set_active_window(second);
        QVERIFY(desktop.idle_ms() >= 0);
        found = desktop.foreground();
        QVERIFY(found);
        QCOMPARE(found->window_id, std::uint64_t { second });

        x_->set_active_window(first);
        found = desktop.foreground(); // no idle query before it: asked afresh
        QVERIFY(found);
        QCOMPARE(found->window_id, std::uint64_t { first });
        x_->destroy_window(first);
        x_->destroy_window(second);
    }

    void missing_display_is_reported_once_data()
    {
        QTest::addColumn<bool>("set");
        QTest::addColumn<QString>("display");
        QTest::newRow("no DISPLAY") << false << QString();
        QTest::newRow("empty DISPLAY") << true << QString();
        QTest::newRow("display that cannot be opened") << true << QStringLiteral(":65000");
    }
    void missing_display_is_reported_once()
    {
        QFETCH(bool, set);
        QFETCH(QString, display);
        ScopedEnv env("DISPLAY", set ? std::optional<QString>(display) : std::nullopt);
        DiagCapture diag;
        X11Desktop desktop;
        const ForegroundWindowSource &windows = desktop;
        const IdleTimeSource &idle = desktop;
        QVERIFY(!windows.available());
        QVERIFY(!idle.available());
        for (int pass = 0; pass < 3; ++pass) {
            QVERIFY(!desktop.foreground());
            QCOMPARE(desktop.idle_ms(), std::int64_t { 0 });
        }
        QCOMPARE(diag.lines().size(), 1);
        QVERIFY2(diag.lines().first().contains(QLatin1String("not available")), qPrintable(diag.lines().first()));
    }

    void missing_screensaver_disables_idle_only()
    {
        XvfbServer bare;
        QVERIFY2(
            bare.start({ QStringLiteral("-extension"), QStringLiteral("MIT-SCREEN-SAVER") }), qPrintable(bare.error()));
        XWindowDriver x;
        const std::uint32_t window = x.create_window();
        x.set_net_wm_name(window, kUnicodeTitle);
        x.set_active_window(window);

        DiagCapture diag;
        X11Desktop desktop;
        QVERIFY(!desktop.idle_available());
        QVERIFY(desktop.foreground_available());
        QCOMPARE(desktop.idle_ms(), std::int64_t { 0 });
        QCOMPARE(desktop.idle_ms(), std::int64_t { 0 });
        const std::optional<ForegroundWindow> found = desktop.foreground();
        QVERIFY(found);
        QCOMPARE(found->title, kUnicodeTitle);
        QCOMPARE(diag.lines(),
            QStringList { QStringLiteral("The X display has no screen-saver extension: idle time is not available") });
    }

    void lost_server_throws_until_it_is_back()
    {
        XvfbServer server;
        QVERIFY2(server.start(), qPrintable(server.error()));
        X11Desktop desktop;
        {
            XWindowDriver x;
            const std::uint32_t window = x.create_window();
            x.set_active_window(window);
            QVERIFY(desktop.foreground());
        }
        server.stop();
        // Every call tries one reconnect, fails and reports it; none of them hangs or crashes.
        for (int pass = 0; pass < 3; ++pass) {
            QVERIFY_THROWS_EXCEPTION(PlatformError, desktop.foreground());
            QVERIFY_THROWS_EXCEPTION(PlatformError, desktop.idle_ms());
        }
        QVERIFY(desktop.foreground_available()); // a lost connection is not "missing for good"

        QVERIFY2(server.restart(), qPrintable(server.error()));
        XWindowDriver x;
        const std::uint32_t window = x.create_window();
        x.set_net_wm_name(window, kUnicodeTitle);
        x.set_active_window(window);
        const std::optional<ForegroundWindow> found = desktop.foreground();
        QVERIFY(found);
        QCOMPARE(found->title, kUnicodeTitle);
        QVERIFY(desktop.idle_ms() >= 0);
    }
};

NORVELLIX_TEST_CLASS(TestLinuxX11)

#include "test_linux_x11.moc"
