#include "platform/platform.h"

namespace norvellix {

const QStringList &protected_process_names()
{
    // Ending or hiding any of these would take the user's desktop session down with it.
    static const QStringList names {
        QStringLiteral("systemd"),
        QStringLiteral("init"),
        QStringLiteral("Xorg"),
        QStringLiteral("Xwayland"),
        QStringLiteral("gnome-shell"),
        QStringLiteral("gnome-session-binary"),
        QStringLiteral("mutter"),
        QStringLiteral("kwin_x11"),
        QStringLiteral("plasmashell"),
        QStringLiteral("ksmserver"),
        QStringLiteral("xfwm4"),
        QStringLiteral("xfce4-session"),
        QStringLiteral("xfce4-panel"),
        QStringLiteral("xfdesktop"),
        QStringLiteral("openbox"),
        QStringLiteral("lxsession"),
        QStringLiteral("lxpanel"),
        QStringLiteral("marco"),
        QStringLiteral("mate-session"),
        QStringLiteral("mate-panel"),
        QStringLiteral("cinnamon"),
        QStringLiteral("muffin"),
        QStringLiteral("metacity"),
        QStringLiteral("dbus-daemon"),
        QStringLiteral("dbus-broker"),
        QStringLiteral("gdm"),
        QStringLiteral("lightdm"),
        QStringLiteral("sddm"),
    };
    return names;
}

bool is_protected_process(ProcessInfoSource &processes, std::int64_t pid)
{
    if (pid <= 1)
        return true;
    try {
        if (pid == processes.current_pid())
            return true;
        // Finds only this user's processes; another user's reads as access denied.
        processes.look_up_process(pid);
        const std::optional<QString> name = processes.process_name(pid);
        return name && protected_process_names().contains(*name);
    } catch (const ProcessLookupError &error) {
        switch (error.failure()) {
        case ProcessLookupFailure::no_such_process:
        case ProcessLookupFailure::zombie:
            return false;
        case ProcessLookupFailure::access_denied:
        case ProcessLookupFailure::invalid_pid:
            return true;
        }
        return true;
    } catch (...) {
        // What cannot be checked is left alone.
        return true;
    }
}

} // namespace norvellix
