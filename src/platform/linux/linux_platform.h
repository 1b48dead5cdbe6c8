#pragma once

#include "platform/platform.h"

namespace norvellix {

// The real desktop: X11 for the foreground window, idle time and window requests, /proc for
// process names and machine load, pidfd for ending processes. Every call builds new objects
// with X connections of their own.
Platform make_linux_platform();

} // namespace norvellix
