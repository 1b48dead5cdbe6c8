#pragma once

#include <QString>

namespace norvellix {

// Why the program cannot show anything here, asked before the Qt application is made: Qt's X11
// backend aborts the process when it finds no display, after files may have been made. Empty
// when a display can be opened, or when the Qt platform is chosen explicitly (QT_QPA_PLATFORM or
// -platform) and is not X11's, such as "offscreen". The arguments are the program's own.
QString display_unavailable_reason(int argc, char **argv);

} // namespace norvellix
