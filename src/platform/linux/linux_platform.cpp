#include "platform/linux/linux_platform.h"

#include "platform/linux/proc_processes.h"
#include "platform/linux/proc_system_load.h"
#include "platform/linux/x11_desktop.h"

namespace norvellix {

Platform make_linux_platform()
{
    auto desktop = std::make_shared<X11Desktop>();
    Platform platform;
    platform.foreground = desktop;
    platform.idle = desktop;
    platform.processes = std::make_shared<ProcProcesses>();
    platform.load = std::make_shared<ProcSystemLoad>();
    return platform;
}

} // namespace norvellix
