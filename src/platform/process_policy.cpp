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
        QStringLiteral("Xvfb"),
        QStringLiteral("Xvnc"),
        QStringLiteral("Xephyr"),
        QStringLiteral("Xtigervnc"),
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
        QStringLiteral("pipewire"),
        QStringLiteral("pipewire-pulse"),
        QStringLiteral("wireplumber"),
        QStringLiteral("pulseaudio"),
    };
    return names;
}

namespace {

// A process tree deeper than this is not followed further (and a loop in a damaged tree ends).
constexpr int kMaxAncestors = 64;

// Whether `pid` is `core` or one of its ancestors up to and including its session's leader.
bool in_core_line(ProcessInfoSource &processes, std::int64_t core, std::int64_t pid)
{
    std::int64_t current = core;
    for (int step = 0; step < kMaxAncestors && current > 1; ++step) {
        if (current == pid)
            return true;
        const std::optional<ProcessLineage> lineage = processes.process_lineage(current);
        if (!lineage || lineage->session_id == current)
            return false;
        current = lineage->parent_pid;
    }
    return false;
}

} // namespace

bool is_protected_process(
    ProcessInfoSource &processes, std::int64_t pid, std::span<const std::int64_t> display_core_pids)
{
    if (pid <= 1)
        return true;
    try {
        if (pid == processes.current_pid())
            return true;
        for (const std::int64_t core : display_core_pids) {
            if (in_core_line(processes, core, pid))
                return true;
        }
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
