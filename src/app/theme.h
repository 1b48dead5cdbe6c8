#pragma once

#include <QIcon>
#include <QPalette>
#include <QString>
#include <QStringView>

namespace norvellix {

class Palette;

// Replaces every "{role}" in `style_template` by that colour role's text, unchanged. Text
// outside the braces is copied as it is.
QString fill_palette(QStringView style_template, const Palette &colors);

// The application palette: window, text, base, button, tooltip and highlight roles from the
// colour roles, in every colour group; every other role is left unset.
QPalette build_palette(const Palette &colors);

// The style sheet of the application window.
QString build_app_stylesheet(const Palette &colors);

// The share (0 to 1) of the opaque pixels of `icon` at `extent` pixels whose lightness stands
// clearly apart from `background`'s; 0 when none is opaque.
double icon_contrast_share(const QIcon &icon, const QColor &background, int extent);
// `icon` as it is, or recoloured in `ink` where hardly any of it stands apart from `background`
// (a black glyph on a dark tab).
QIcon legible_icon(const QIcon &icon, const QColor &background, const QColor &ink);

} // namespace norvellix
