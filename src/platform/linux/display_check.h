#pragma once

#include <QString>
#include <QStringList>

namespace norvellix {

// Why the program cannot show anything here, asked before the Qt application is made: Qt's X11
// backend aborts the process when it finds no display, after files may have been made. Empty
// when a display can be opened, or when the Qt platform is chosen explicitly (QT_QPA_PLATFORM or
// -platform) and is not X11's, such as "offscreen". The arguments are the program's own.
QString display_unavailable_reason(int argc, char **argv);

// Makes the X display named by a "-display" option (as Qt's X11 backend reads it) the one DISPLAY
// names, so the program's own connections (the monitor's, the app lock's, window requests) and the
// programs it starts use the display its window is on. Nothing without the option.
void adopt_display_option(int argc, char **argv);

// Whether the running Qt application's own X11 connection has broken: its X server went away
// (on a Wayland session, XWayland with a compositor that restarted). False on any other Qt
// platform.
bool qt_x11_connection_broken();

// Waits up to `timeout_ms` for the X display named by DISPLAY to take connections again; true
// once it does.
bool x_display_returns(int timeout_ms);

// Replaces this process with a new run of its own executable given `arguments` (the program's
// name first). Returns only when that fails, with the system's reason.
QString restart_process(const QStringList &arguments);

} // namespace norvellix
