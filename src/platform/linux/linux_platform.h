#pragma once

#include "platform/platform.h"

namespace norvellix {

// The real desktop: X11 for the foreground window and idle time, /proc for process names and
// machine load.
Platform make_linux_platform();

} // namespace norvellix
