#pragma once

// What KDE's and GNOME's Wayland sessions report of the window in front over D-Bus, read into
// the program's own terms: the KWin script's "Active" calls and the GNOME Shell extension's
// GetFocus replies. The arguments come as D-Bus delivers them; any value may have another type
// than the one asked for, which reads as empty text or zero.

#include "platform/platform.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>

namespace norvellix {

// The windows the KWin script has reported: this program's number for each KWin window ID
// ("internalId"), with the resource class last reported for it. The oldest are forgotten beyond
// kRemembered.
class KWinWindows {
public:
    static constexpr std::size_t kRemembered = 256;
    struct Window {
        QString internal_id;
        QString resource_class;
    };

    // The number of a KWin window, its resource class updated; a new number for an ID not seen
    // (or forgotten) before.
    std::uint64_t id_of(const QString &internal_id, const QString &resource_class);
    // The window with that number; null when there is none (any more).
    const Window *find(std::uint64_t id) const;
    std::size_t size() const { return windows_.size(); }

private:
    std::uint64_t next_id_ = 1;
    std::map<std::uint64_t, Window> windows_;
    QHash<QString, std::uint64_t> ids_;
};

// Reads the arguments of one "Active" call (resource class, caption, process ID, KWin window ID)
// into `active`: the window in front, or nothing for none (an empty window ID). False, and
// nothing changed, for arguments that are no report (not four of them).
bool read_kwin_report(const QList<QVariant> &arguments, KWinWindows &windows, std::optional<ForegroundWindow> &active);

// The focused window of a GetFocus reply (application ID, title, process ID, window ID) with its
// class; nothing for no window (window ID 0). Throws PlatformError for a reply of another form.
struct GnomeFocus {
    ForegroundWindow window;
    QString window_class;
};
std::optional<GnomeFocus> read_gnome_focus(const QList<QVariant> &values);

// The UUID of the GNOME Shell extension that shows this program the focused window.
inline constexpr char kGnomeExtensionUuid[] = "norvellix-foreground@quastrel.com";

// What is known of the program's GNOME Shell extension while it does not answer this program.
struct GnomeExtensionFacts {
    // GNOME Shell's GetExtensionInfo of it ("state", "path", "error", ...); empty when GNOME Shell
    // does not know it.
    QVariantMap details;
    // Whether GNOME Shell runs extensions at all (its UserExtensionsEnabled); nothing when unknown.
    std::optional<bool> extensions_enabled;
    QString shell_version;
    // Its folder lies in a data folder although GNOME Shell does not know it (put there after the
    // Shell started).
    bool folder_found = false;
    // It answered this program with AccessDenied: the programs it answers (its metadata's
    // "norvellix-programs") and this program's executable.
    bool refused = false;
    QStringList programs;
    QString program;
};

// Why the extension does not show this program the focused window, with the step that fixes it,
// as a clause that can follow "Can't see the active window: ".
QString gnome_extension_hint(const GnomeExtensionFacts &facts);

} // namespace norvellix
