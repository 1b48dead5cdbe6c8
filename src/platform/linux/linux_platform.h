#pragma once

#include "platform/platform.h"

namespace norvellix {

// The real desktop: for the foreground window, idle time and window requests, the Wayland
// compositor where it lists its windows (wlroots foreign-toplevel), KWin's script on a Plasma
// session, the program's Shell extension on GNOME (when enabled), else X11; /proc for process
// names and machine load, pidfd for ending processes. Every call builds new objects with
// display connections of their own.
Platform make_linux_platform();

// Says which route gives the foreground window and idle time: once, and again only when it
// changes (several platform objects of one process say it once).
void tell_route(const QString &line);

} // namespace norvellix
