// Window properties as the X11 backends read them from the server's get-property replies: the
// title (UTF8_STRING or STRING), WM_CLASS split at its NUL bytes, and 32-bit lists (_NET_WM_PID,
// _NET_ACTIVE_WINDOW, _NET_CLIENT_LIST). The input is the reply as xcb hands it over: a byte for
// the format, a byte for the type (0 UTF8_STRING, 1 STRING, else CARDINAL), four bytes of the
// value's length as the reply states it (in units of the format), then the value. The reply is
// allocated as xcb allocates it, at the size its length field gives.

#include "fuzz_support.h"

#include "platform/linux/x11_properties.h"
#include "platform/linux/xcb_reply.h"

#include <cstring>
#include <memory>

using namespace norvellix;

namespace {

constexpr xcb_atom_t kUtf8String = 300; // an atom the server made up for UTF8_STRING
constexpr std::size_t kHeader = 6;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size < kHeader)
        return 0;
    const std::size_t value_size = size - kHeader;
    // 32 bytes of reply, then the value padded to 4 bytes, as the reply's length field counts it.
    const std::size_t words = (value_size + 3) / 4;
    const std::size_t total = sizeof(xcb_get_property_reply_t) + words * 4;
    std::unique_ptr<std::uint8_t, xcb_util::FreeDeleter> buffer(static_cast<std::uint8_t *>(std::calloc(1, total)));
    if (!buffer)
        return 0;
    auto *reply = reinterpret_cast<xcb_get_property_reply_t *>(buffer.get());
    reply->response_type = XCB_GET_PROPERTY;
    reply->format = data[0];
    reply->type = data[1] == 0 ? kUtf8String : data[1] == 1 ? xcb_atom_t { XCB_ATOM_STRING } : XCB_ATOM_CARDINAL;
    std::memcpy(&reply->value_len, data + 2, sizeof reply->value_len);
    reply->length = static_cast<std::uint32_t>(words);
    if (value_size > 0)
        std::memcpy(buffer.get() + sizeof(xcb_get_property_reply_t), data + kHeader, value_size);

    const QString title = xcb_util::property_text(reply, kUtf8String);
    FUZZ_CHECK(title.size() <= static_cast<qsizetype>(words * 4));
    const QString class_name = xcb_util::class_of(reply);
    FUZZ_CHECK(!class_name.contains(QLatin1Char('\0')));
    FUZZ_CHECK(xcb_util::class_in_wm_class(xcb_util::property_text(reply, kUtf8String)).size() <= title.size());
    const std::span<const std::uint32_t> list = xcb_util::property_words(reply);
    FUZZ_CHECK(list.size() <= words);
    std::uint64_t sum = 0;
    for (const std::uint32_t item : list)
        sum += item;
    (void)sum;
    return 0;
}
