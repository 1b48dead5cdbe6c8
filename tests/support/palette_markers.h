#pragma once

#include "config.h"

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

inline QString fill_markers(QString text, const Palette &markers, const Palette &colors)
{
    for (int i = 0; i < markers.size(); ++i)
        text.replace(palette_marker(i), colors[markers.roles().at(i)]);
    return text;
}

} // namespace norvellix::test
