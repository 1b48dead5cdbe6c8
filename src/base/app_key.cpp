#include "base/app_key.h"

namespace norvellix {

QString app_name_key(const QString &name)
{
    QString text = name.trimmed().toLower();
    if (text.endsWith(QLatin1String(".exe")))
        text.chop(4);
    text.replace(QLatin1Char('_'), QLatin1Char(' '));
    text.replace(QLatin1Char('-'), QLatin1Char(' '));
    return text.simplified();
}

} // namespace norvellix
