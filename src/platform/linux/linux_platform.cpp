#include "platform/linux/linux_platform.h"

#include "platform/linux/linux_app_launcher.h"
#include "platform/linux/gnome_desktop.h"
#include "platform/linux/kwin_desktop.h"
#include "platform/linux/linux_file_ops.h"
#include "platform/linux/pidfd_process_control.h"
#include "platform/linux/proc_processes.h"
#include "platform/linux/proc_system_load.h"
#include "platform/linux/wayland_desktop.h"
#include "platform/linux/x11_desktop.h"
#include "platform/linux/x11_window_control.h"
#include "platform/linux/x11_window_list.h"
#include "platform/linux/xdg_app_discovery.h"
#include "platform/linux/xdg_autostart.h"
#include "platform/linux/xdg_opener.h"
#include "platform/linux/xdg_trash.h"
#include "platform/linux/xtest_media_keys.h"

#include "base/diag.h"

#include <QMutex>

namespace norvellix {

void tell_route(const QString &line)
{
    static QMutex mutex;
    static QString told;
    QMutexLocker lock(&mutex);
    if (line == told)
        return;
    told = line;
    diag_line(line);
}

namespace {

template <typename Desktop> void use_desktop(Platform &platform, const std::shared_ptr<Desktop> &desktop)
{
    platform.foreground = desktop;
    platform.idle = desktop;
    platform.window_control = desktop;
}

} // namespace

Platform make_linux_platform()
{
    Platform platform;
    // A native Wayland session whose compositor lists its windows: they come from there; on KWin
    // from a script of ours. Anything else (an X11 session, or a compositor that lists nothing,
    // where XWayland shows only its own windows) stays with X11.
    QString x11_reason = QStringLiteral("the Wayland compositor does not list its windows");
    if (std::shared_ptr<WaylandDesktop> wayland = WaylandDesktop::open()) {
        tell_route(QStringLiteral("Foreground and idle from ") + wayland->route());
        use_desktop(platform, wayland);
        platform.window_list = wayland;
    } else if (KWinDesktop::is_session()) {
        if (std::shared_ptr<KWinDesktop> kwin = KWinDesktop::open()) {
            tell_route(kwin->route_line());
            use_desktop(platform, kwin);
        } else {
            x11_reason = QStringLiteral("KWin's scripting interface cannot be reached over D-Bus");
        }
    } else if (GnomeDesktop::is_session()) {
        // Chosen with the extension off too: it follows the extension being switched on.
        if (std::shared_ptr<GnomeDesktop> gnome = GnomeDesktop::open(&x11_reason)) {
            tell_route(gnome->route_line());
            use_desktop(platform, gnome);
        }
    }
    if (!platform.foreground) {
        X11DesktopOptions options;
        options.wayland_session = !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
        if (options.wayland_session)
            options.unseen_reason = x11_reason + QStringLiteral("; only XWayland's windows are seen");
        if (options.wayland_session)
            tell_route(QStringLiteral("Foreground and idle from X11 (%1)").arg(x11_reason));
        auto desktop = std::make_shared<X11Desktop>(options);
        platform.foreground = desktop;
        platform.idle = desktop;
        platform.window_control = std::make_shared<X11WindowControl>();
        platform.window_list = std::make_shared<X11WindowList>();
    }
    auto processes = std::make_shared<ProcProcesses>();
    platform.processes = processes;
    platform.load = std::make_shared<ProcSystemLoad>();
    platform.process_control = std::make_shared<PidfdProcessControl>(processes);
    platform.autostart = std::make_shared<XdgAutostart>();
    platform.file_ops = std::make_shared<LinuxFileOps>();
    platform.recycle_bin = std::make_shared<XdgTrash>();
    platform.opener = std::make_shared<XdgOpener>(std::make_shared<QtDesktopOpener>());
    platform.app_launcher = std::make_shared<LinuxAppLauncher>(
        std::make_shared<SystemProcessLauncher>(SystemProcessLauncher::Output::discarded));
    platform.media_keys = std::make_shared<XTestMediaKeys>();
    platform.app_discovery = std::make_shared<XdgAppDiscovery>();
    return platform;
}

} // namespace norvellix
