#include "platform/linux/linux_platform.h"

#include "platform/linux/linux_app_launcher.h"
#include "platform/linux/linux_file_ops.h"
#include "platform/linux/pidfd_process_control.h"
#include "platform/linux/proc_processes.h"
#include "platform/linux/proc_system_load.h"
#include "platform/linux/x11_desktop.h"
#include "platform/linux/x11_window_control.h"
#include "platform/linux/xdg_app_discovery.h"
#include "platform/linux/xdg_autostart.h"
#include "platform/linux/xdg_trash.h"
#include "platform/linux/xtest_media_keys.h"

namespace norvellix {

Platform make_linux_platform()
{
    auto desktop = std::make_shared<X11Desktop>();
    Platform platform;
    platform.foreground = desktop;
    platform.idle = desktop;
    auto processes = std::make_shared<ProcProcesses>();
    platform.processes = processes;
    platform.load = std::make_shared<ProcSystemLoad>();
    platform.window_control = std::make_shared<X11WindowControl>();
    platform.process_control = std::make_shared<PidfdProcessControl>(processes);
    platform.autostart = std::make_shared<XdgAutostart>();
    platform.file_ops = std::make_shared<LinuxFileOps>();
    platform.recycle_bin = std::make_shared<XdgTrash>();
    platform.opener = std::make_shared<QtDesktopOpener>();
    platform.app_launcher = std::make_shared<LinuxAppLauncher>(std::make_shared<SystemProcessLauncher>());
    platform.media_keys = std::make_shared<XTestMediaKeys>();
    platform.app_discovery = std::make_shared<XdgAppDiscovery>();
    return platform;
}

} // namespace norvellix
