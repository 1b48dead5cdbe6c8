#pragma once

#include "platform/platform.h"
#include "platform/process_launcher.h"

#include <QStringList>

#include <memory>
#include <optional>

namespace norvellix {

// The parts of a desktop entry ("[Desktop Entry]" group) that starting and naming need.
struct DesktopEntry {
    QString type;
    QString name;
    QString exec;
    QString try_exec;
    bool no_display = false;
    bool hidden = false;
    bool terminal = false; // runs in a terminal: a tool, not a window of its own
};

// Reads the "[Desktop Entry]" group of a desktop entry file; nothing when it cannot be read.
std::optional<DesktopEntry> read_desktop_entry(const QString &path);
// An Exec value split by the desktop-entry quoting rules, field codes removed and "%%" turned
// into "%": the program first, then its arguments. Empty when the value is malformed.
QStringList desktop_exec_arguments(const QString &exec);
// The absolute entries of PATH, in order; empty and relative entries are left out, so the
// working directory is never searched.
QStringList absolute_path_entries();
// Whether a desktop entry's TryExec names an installed executable: empty, an absolute path to an
// executable file, or a bare name found on the absolute PATH entries; a relative path never.
bool try_exec_found(const QString &try_exec);
// What a launch target is (see AppLauncher::target_kind). A desktop entry is an application when
// it is a shown Type=Application entry that does not run in a terminal; a program (a bare name
// on PATH or an absolute path) is one when such an entry in the menu folders starts it, by the
// same executable (links followed) or by its name.
LaunchTargetKind linux_target_kind(const QString &target);

// Starts targets as new processes through a ProcessLauncher. A bare name is resolved on the
// absolute PATH entries and a relative path is never started; nothing found is not_found, a
// file found that is not an executable regular file is a failure (EACCES); a launcher that
// throws is a failure with its text.
class LinuxAppLauncher final : public AppLauncher {
public:
    explicit LinuxAppLauncher(std::shared_ptr<ProcessLauncher> launcher);
    LaunchOutcome start(const QString &target) override;
    // The Name of a desktop entry target; for a program's name or path, the Name of the menu
    // entry that starts the same program (see menu_name_of in the source).
    QString target_name(const QString &target) override;
    // The program's file name on PATH with links followed.
    QString program_name(const QString &target) override;
    LaunchTargetKind target_kind(const QString &target) override;

private:
    LaunchOutcome start_program(const QString &program, const QStringList &arguments);

    std::shared_ptr<ProcessLauncher> launcher_;
};

} // namespace norvellix
