#pragma once

#include "config.h"

#include <QColor>
#include <QString>

namespace norvellix::test {

// A distinct colour text per role ("#0000" and the role's index in two hex digits), so that
// style sheets built under different palettes can be compared after putting each palette's
// texts in place of these.
inline QString palette_marker(int index)
{
    return QStringLiteral("#0000%1").arg(index, 2, 16, QLatin1Char('0'));
}

inline Palette marker_palette(const Palette &model)
{
    Palette markers;
    for (int i = 0; i < model.size(); ++i)
        markers[model.roles().at(i)] = palette_marker(i);
    return markers;
}

// The start of the rgba() text of a "#RRGGBB" colour at some alpha (see with_alpha).
inline QString rgba_start(const QString &colour)
{
    const QColor c(colour);
    return QStringLiteral("rgba(%1, %2, %3, ").arg(c.red()).arg(c.green()).arg(c.blue());
}

// `text` with each marker, also one turned into an rgba() text or an image name, in the colour of
// its role.
inline QString fill_markers(QString text, const Palette &markers, const Palette &colors)
{
    for (int i = 0; i < markers.size(); ++i) {
        const QString colour = colors[markers.roles().at(i)];
        text.replace(palette_marker(i), colour);
        if (colour.startsWith(u'#')) {
            text.replace(rgba_start(palette_marker(i)), rgba_start(colour));
            // The arrow images of spin and combo boxes are named after their colour.
            text.replace(QLatin1Char('-') + palette_marker(i).mid(1).toUpper() + QStringLiteral(".png"),
                QLatin1Char('-') + colour.mid(1).toUpper() + QStringLiteral(".png"));
        }
    }
    return text;
}

} // namespace norvellix::test
