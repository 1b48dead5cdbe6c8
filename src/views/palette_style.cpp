#include "views/palette_style.h"

#include "config.h"

#include <QRegularExpression>

#include <stdexcept>

namespace norvellix {

QString palette_style(QStringView style_template)
{
    static const QRegularExpression placeholder(QStringLiteral("\\{([a-z_]+)\\}"));
    const Palette &colors = config().COLORS;
    QString result;
    qsizetype copied = 0;
    auto it = placeholder.globalMatch(style_template);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        const QString role = match.captured(1);
        if (!colors.contains(role))
            throw std::runtime_error("colour role missing from the palette: " + role.toStdString());
        result += style_template.mid(copied, match.capturedStart() - copied);
        result += colors.value(role);
        copied = match.capturedEnd();
    }
    result += style_template.mid(copied);
    return result;
}

} // namespace norvellix
