// The JSON text of sway's GET_TREE reply, as the Wayland backend reads the focused window from it.

#include "fuzz_support.h"

#include "platform/linux/sway_ipc.h"

using namespace norvellix;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray tree(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    const std::optional<SwayFocusedWindow> window = sway_focused_window_in_tree(tree);
    (void)window;
    return 0;
}
