#pragma once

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

} // namespace norvellix
