// The escaper for texts shown by a notification server that reads markup: the result holds no
// markup, and undoing the three entities gives the text back.

#include "fuzz_support.h"

#include "platform/notification_markup.h"

using namespace norvellix;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    const QString escaped = escape_notification_markup(text);
    FUZZ_CHECK(!escaped.contains(QLatin1Char('<')) && !escaped.contains(QLatin1Char('>')));
    QString back = escaped;
    back.replace(QLatin1String("&lt;"), QLatin1String("<"));
    back.replace(QLatin1String("&gt;"), QLatin1String(">"));
    back.replace(QLatin1String("&amp;"), QLatin1String("&"));
    FUZZ_CHECK(back == text);
    return 0;
}
