// An application's identity from a process name and a window title, as the monitor records it:
// display name, category and the names made from titles. The input is the process name, then
// after a NUL byte the title.

#include "fuzz_support.h"

#include "core/identity/app_identity.h"

using namespace norvellix;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QList<QByteArray> parts = fuzz::parts_of(data, size, 2);
    const QString name = QString::fromUtf8(parts[0]);
    const QString title = QString::fromUtf8(parts[1]);

    const AppIdentityInfo info = AppIdentity::identify(name, title);
    FUZZ_CHECK(info.category_key == info.category.toLower());
    (void)AppIdentity::identify(name);
    (void)AppIdentity::categorize(name, title);
    (void)AppIdentity::friendly_name(name, title);
    (void)AppIdentity::normalize_key(name);

    const QString from_title = AppIdentity::title_for_name(title);
    FUZZ_CHECK(AppIdentity::name_length(from_title) <= AppIdentity::kMaxTitleNameLength);
    const QString shown = AppIdentity::shown_name(name);
    FUZZ_CHECK(AppIdentity::name_length(shown) <= AppIdentity::kMaxNameLength + 1);
    // A name made from a title identifies as itself or as a known application; never crashes.
    (void)AppIdentity::identify(from_title, title);
    return 0;
}
