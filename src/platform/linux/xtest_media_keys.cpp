#include "platform/linux/xtest_media_keys.h"

#include "platform/linux/xcb_reply.h"

#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <array>
#include <cstdlib>
#include <string>

namespace norvellix {

namespace {

struct MediaKey {
    int virtual_key;
    std::uint32_t keysym;
    const char *keysym_name;
};

constexpr std::array<MediaKey, 6> kMediaKeys { {
    { 179, 0x1008FF14, "XF86AudioPlay" },
    { 176, 0x1008FF17, "XF86AudioNext" },
    { 177, 0x1008FF16, "XF86AudioPrev" },
    { 175, 0x1008FF13, "XF86AudioRaiseVolume" },
    { 174, 0x1008FF11, "XF86AudioLowerVolume" },
    { 173, 0x1008FF12, "XF86AudioMute" },
} };

const MediaKey *find_key(int virtual_key)
{
    for (const MediaKey &key : kMediaKeys) {
        if (key.virtual_key == virtual_key)
            return &key;
    }
    return nullptr;
}

// The first keycode whose keysym list holds `keysym`; 0 when none does. Asked at every press, so
// a keyboard mapping changed since the last one is followed.
xcb_keycode_t keycode_for(xcb_connection_t *c, std::uint32_t keysym)
{
    const xcb_setup_t *setup = xcb_get_setup(c);
    const xcb_keycode_t first = setup->min_keycode;
    const int count = setup->max_keycode - setup->min_keycode + 1;
    const xcb_util::XReply<xcb_get_keyboard_mapping_reply_t> reply(xcb_get_keyboard_mapping_reply(
        c, xcb_get_keyboard_mapping(c, first, static_cast<std::uint8_t>(count)), nullptr));
    if (!reply || reply->keysyms_per_keycode == 0)
        return 0;
    const xcb_keysym_t *keysyms = xcb_get_keyboard_mapping_keysyms(reply.get());
    const int length = xcb_get_keyboard_mapping_keysyms_length(reply.get());
    const int per_keycode = reply->keysyms_per_keycode;
    for (int i = 0; i < length; ++i) {
        if (keysyms[i] == keysym)
            return static_cast<xcb_keycode_t>(first + i / per_keycode);
    }
    return 0;
}

} // namespace

struct XTestMediaKeys::Session : xcb_util::XConnection {
    // Sends one fake key event and waits for the server to have handled it.
    void send(std::uint8_t type, xcb_keycode_t keycode)
    {
        xcb_generic_error_t *error = xcb_request_check(connection,
            xcb_test_fake_input_checked(connection, type, keycode, XCB_CURRENT_TIME, XCB_WINDOW_NONE, 0, 0, 0));
        if (error) {
            const int code = error->error_code;
            std::free(error);
            throw PlatformError("the X server refused a synthetic key press (error " + std::to_string(code) + ")");
        }
    }
};

XTestMediaKeys::XTestMediaKeys()
    : display_name_(qgetenv("DISPLAY"))
{
}

XTestMediaKeys::~XTestMediaKeys() = default;

std::optional<std::uint32_t> XTestMediaKeys::keysym_for(int virtual_key)
{
    if (const MediaKey *key = find_key(virtual_key))
        return key->keysym;
    return std::nullopt;
}

XTestMediaKeys::Session &XTestMediaKeys::session()
{
    if (session_ && xcb_connection_has_error(session_->connection))
        session_.reset();
    if (session_)
        return *session_;
    if (display_name_.isEmpty())
        throw PlatformError("media keys need an X display, and none is set");
    auto opened = std::make_unique<Session>();
    if (!opened->connect(display_name_.constData()))
        throw PlatformError("could not connect to the X display " + display_name_.toStdString());
    const xcb_query_extension_reply_t *xtest = xcb_get_extension_data(opened->connection, &xcb_test_id);
    if (!xtest || !xtest->present)
        throw PlatformError("the X display " + display_name_.toStdString() + " offers no XTEST extension");
    session_ = std::move(opened);
    return *session_;
}

void XTestMediaKeys::press(int virtual_key)
{
    const MediaKey *key = find_key(virtual_key);
    if (!key)
        throw PlatformError("there is no media key with the code " + std::to_string(virtual_key));
    std::lock_guard lock(mutex_);
    Session &s = session();
    const xcb_keycode_t keycode = keycode_for(s.connection, key->keysym);
    if (keycode == 0) {
        if (xcb_connection_has_error(s.connection))
            throw PlatformError("the connection to the X display was lost");
        throw PlatformError(std::string("no key of this keyboard sends ") + key->keysym_name);
    }
    s.send(XCB_KEY_PRESS, keycode);
    s.send(XCB_KEY_RELEASE, keycode);
    xcb_flush(s.connection);
    if (xcb_connection_has_error(s.connection))
        throw PlatformError("the connection to the X display was lost");
}

} // namespace norvellix
