#pragma once

#include "platform/platform.h"

#include <QStringList>

namespace norvellix {

// The folders that hold desktop entries, most important first: $XDG_DATA_HOME/applications
// (else ~/.local/share/applications), then each absolute entry of $XDG_DATA_DIRS (default
// /usr/local/share:/usr/share) + /applications. Relative and empty entries are ignored.
QStringList xdg_application_folders();

// Installed applications on a freedesktop system: desktop entries first, then executables on
// the absolute PATH entries. Nothing is ever looked for in a relative folder.
//
// Only applications with a window are found: desktop entries that do not run in a terminal, and
// programs on PATH that such an entry starts; a command-line tool (date, top) never is.
//
// Desktop entries are taken by desktop file ID (the path below "applications" with "/" turned
// into "-"): the first folder holding an ID decides for it, so a user's entry replaces or, with
// Hidden=true, removes the system's. Only Type=Application entries with an Exec are used; those
// with NoDisplay=true or Terminal=true, or a TryExec that names no executable, are left out. An entry is a hit
// when the name key of its Name is the requested key, or when its file name without ".desktop"
// or its Exec program's file name equals a candidate (without ".exe", in any letter case). The
// hit is the entry's path, started by LinuxAppLauncher through its Exec line.
class XdgAppDiscovery final : public AppDiscovery {
public:
    QStringList hits(const QString &requested_key, const QStringList &candidates) override;
};

} // namespace norvellix
