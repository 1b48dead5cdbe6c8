// The media keys through XTEST on a private Xvfb, through the assistant's media actions: a
// focused client window sees each key go down and up once, with the keycode the server's own
// keyboard mapping gives the key's XF86 keysym.

#include "assistant/actions/assistant_actions.h"
#include "platform/linux/xtest_media_keys.h"
#include "support/temp_data_dir.h"
#include "support/test_main.h"
#include "support/xvfb_server.h"
#include "x_client.h"

#include <QTemporaryDir>
#include <QTest>

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>
#include <vector>

using namespace norvellix;
using namespace norvellix::test;

namespace {

const QString kGeneric = QStringLiteral("I tried to help with that, but something got in the way: ");

// The test's own look at the display's keyboard: which keycode carries a keysym, the input
// focus, and changes to the mapping.
class Keyboard {
public:
    Keyboard()
    {
        int screen = 0;
        c_ = xcb_connect(nullptr, &screen);
    }
    ~Keyboard() { xcb_disconnect(c_); }
    Keyboard(const Keyboard &) = delete;
    Keyboard &operator=(const Keyboard &) = delete;

    bool connected() const { return xcb_connection_has_error(c_) == 0; }

    // Every keycode whose keysym list holds `keysym`, lowest first.
    std::vector<int> keycodes_of(std::uint32_t keysym)
    {
        const xcb_setup_t *setup = xcb_get_setup(c_);
        const int count = setup->max_keycode - setup->min_keycode + 1;
        xcb_get_keyboard_mapping_reply_t *reply = xcb_get_keyboard_mapping_reply(
            c_, xcb_get_keyboard_mapping(c_, setup->min_keycode, static_cast<std::uint8_t>(count)), nullptr);
        std::vector<int> found;
        if (!reply)
            return found;
        const xcb_keysym_t *keysyms = xcb_get_keyboard_mapping_keysyms(reply);
        const int length = xcb_get_keyboard_mapping_keysyms_length(reply);
        for (int i = 0; i < length; ++i) {
            const int keycode = setup->min_keycode + i / reply->keysyms_per_keycode;
            if (keysyms[i] == keysym && (found.empty() || found.back() != keycode))
                found.push_back(keycode);
        }
        std::free(reply);
        return found;
    }

    bool focus(std::uint32_t window)
    {
        xcb_generic_error_t *error = xcb_request_check(
            c_, xcb_set_input_focus_checked(c_, XCB_INPUT_FOCUS_POINTER_ROOT, window, XCB_CURRENT_TIME));
        std::free(error);
        return error == nullptr;
    }

    // Gives `keycode` no keysym at all.
    bool clear(int keycode)
    {
        const xcb_keysym_t none = 0;
        xcb_generic_error_t *error = xcb_request_check(
            c_, xcb_change_keyboard_mapping_checked(c_, 1, static_cast<xcb_keycode_t>(keycode), 1, &none));
        std::free(error);
        return error == nullptr;
    }

private:
    xcb_connection_t *c_ = nullptr;
};

// Lines the client prints up to its "ok" for a sync.
QStringList lines_until_synced(QProcess &client)
{
    client.write("sync\n");
    QStringList lines;
    for (;;) {
        while (!client.canReadLine()) {
            if (!client.waitForReadyRead(10000))
                return lines << QStringLiteral("<no answer>");
        }
        const QString line = QString::fromLatin1(client.readLine()).trimmed();
        if (line == QLatin1String("ok"))
            return lines;
        lines << line;
    }
}

ActionResult run_media_action(const Platform &platform, const QString &action)
{
    TestClock clock(QStringLiteral("2025-06-03 14:07:09"));
    AssistantActionExecutor executor(nullptr, nullptr, nullptr, platform, clock);
    return executor.execute(action, { { QStringLiteral("action_name"), action } });
}

} // namespace

class TestMediaKeysX11 : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY2(xvfb_.start(), qPrintable(xvfb_.error()));
        // Held open for the whole class: Xvfb resets when its last client leaves, and a client
        // that connects during the reset is turned away.
        keyboard_ = std::make_unique<Keyboard>();
        QVERIFY(keyboard_->connected());
    }

    void cleanupTestCase() { keyboard_.reset(); }

    void each_action_presses_its_xf86_key_once_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<uint>("keysym");
        QTest::newRow("play/pause") << "play_pause_media" << 0x1008FF14u; // XF86AudioPlay
        QTest::newRow("next track") << "next_track" << 0x1008FF17u; // XF86AudioNext
        QTest::newRow("previous track") << "previous_track" << 0x1008FF16u; // XF86AudioPrev
        QTest::newRow("volume up") << "volume_up" << 0x1008FF13u; // XF86AudioRaiseVolume
        QTest::newRow("volume down") << "volume_down" << 0x1008FF11u; // XF86AudioLowerVolume
        QTest::newRow("mute") << "volume_mute" << 0x1008FF12u; // XF86AudioMute
    }

    void each_action_presses_its_xf86_key_once()
    {
        QFETCH(QString, action);
        QFETCH(uint, keysym);

        Keyboard &keyboard = *keyboard_;
        const std::vector<int> keycodes = keyboard.keycodes_of(keysym);
        QVERIFY2(!keycodes.empty(), "the server's keymap lacks the key");
        QTemporaryDir folder;
        XClient client;
        QVERIFY(
            client.start(folder.path(), QStringLiteral("media_listener"), { QStringLiteral("keys"), "--print-keys" }));
        QVERIFY(keyboard.focus(client.window));

        Platform platform;
        platform.media_keys = std::make_shared<XTestMediaKeys>();
        const ActionResult result = run_media_action(platform, action);

        QVERIFY2(result.success, qPrintable(result.message));
        const QString keycode = QString::number(keycodes.front());
        QCOMPARE(lines_until_synced(*client.process),
            QStringList({ QStringLiteral("press ") + keycode, QStringLiteral("release ") + keycode }));
    }

    // One connection serves press after press.
    void presses_in_a_row_each_arrive()
    {
        Keyboard &keyboard = *keyboard_;
        QTemporaryDir folder;
        XClient client;
        QVERIFY(
            client.start(folder.path(), QStringLiteral("media_listener"), { QStringLiteral("keys"), "--print-keys" }));
        QVERIFY(keyboard.focus(client.window));
        const QString up = QString::number(keyboard.keycodes_of(0x1008FF13u).front());
        const QString down = QString::number(keyboard.keycodes_of(0x1008FF11u).front());

        XTestMediaKeys keys;
        keys.press(175);
        keys.press(174);
        keys.press(175);

        QCOMPARE(lines_until_synced(*client.process),
            QStringList({ "press " + up, "release " + up, "press " + down, "release " + down, "press " + up,
                "release " + up }));
    }

    // Without a display, or without a key for the keysym, the action fails: never a success
    // without a key event.
    void a_key_that_cannot_be_sent_fails()
    {
        // A code that is no media key is refused before anything is sent.
        QVERIFY_THROWS_EXCEPTION(PlatformError, XTestMediaKeys().press(65));
        {
            ScopedEnv no_display("DISPLAY", std::nullopt);
            Platform platform;
            platform.media_keys = std::make_shared<XTestMediaKeys>();
            const ActionResult result = run_media_action(platform, QStringLiteral("volume_up"));
            QVERIFY(!result.success);
            QCOMPARE(result.message, kGeneric + "media keys need an X display, and none is set");
        }
        {
            XvfbServer own;
            QVERIFY2(own.start(), qPrintable(own.error()));
            Keyboard keyboard;
            for (const int keycode : keyboard.keycodes_of(0x1008FF12u))
                QVERIFY(keyboard.clear(keycode));
            QVERIFY(keyboard.keycodes_of(0x1008FF12u).empty());
            Platform platform;
            platform.media_keys = std::make_shared<XTestMediaKeys>();
            const ActionResult result = run_media_action(platform, QStringLiteral("volume_mute"));
            QVERIFY(!result.success);
            QCOMPARE(result.message, kGeneric + "no key of this keyboard sends XF86AudioMute");
        }
    }

    // A display that went away fails the press; once it is back, presses work again.
    void a_lost_display_fails_then_recovers()
    {
        XvfbServer own;
        QVERIFY2(own.start(), qPrintable(own.error()));
        XTestMediaKeys keys;
        keys.press(175);
        own.stop();
        QVERIFY_THROWS_EXCEPTION(PlatformError, keys.press(175));
        QVERIFY2(own.restart(), qPrintable(own.error()));
        keys.press(175);
    }

private:
    XvfbServer xvfb_;
    std::unique_ptr<Keyboard> keyboard_;
};

NORVELLIX_TEST_CLASS(TestMediaKeysX11)
#include "test_media_keys_x11.moc"
