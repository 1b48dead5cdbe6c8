#include "platform/linux/x11_properties.h"

#include "platform/linux/xcb_reply.h"

#include <QStringList>

namespace norvellix::xcb_util {

QString property_text(const xcb_get_property_reply_t *reply, xcb_atom_t utf8_string)
{
    if (!reply || reply->format != 8)
        return {};
    const std::span<const char> value = property_bytes(reply);
    const auto length = static_cast<qsizetype>(value.size());
    if (reply->type == utf8_string)
        return QString::fromUtf8(value.data(), length);
    return QString::fromLatin1(value.data(), length);
}

QString class_in_wm_class(const QString &text)
{
    const QStringList parts = text.split(QLatin1Char('\0'));
    const QString class_name = parts.value(1).trimmed();
    return class_name.isEmpty() ? parts.value(0).trimmed() : class_name;
}

QString class_of(const xcb_get_property_reply_t *reply)
{
    if (!reply || reply->format != 8)
        return {};
    const std::span<const char> value = property_bytes(reply);
    return class_in_wm_class(QString::fromLatin1(value.data(), static_cast<qsizetype>(value.size())));
}

} // namespace norvellix::xcb_util
