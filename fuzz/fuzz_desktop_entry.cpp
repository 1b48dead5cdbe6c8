// A desktop entry as the application discovery and the launcher read it: the file is found in
// the applications folder, matched by name, file name and Exec program, then started through
// its Exec line (split by the desktop-entry quoting rules) and named by its Name.

#include "fuzz_support.h"

#include "platform/fake/fake_process_launcher.h"
#include "platform/linux/linux_app_launcher.h"
#include "platform/linux/xdg_app_discovery.h"

#include <QFile>

#include <cstdlib>
#include <memory>

using namespace norvellix;

namespace {

struct Rig {
    Rig()
    {
        const QString root = fuzz::scratch_folder();
        // Only the scratch folders are searched: the entry's own, and one program on PATH.
        setenv("XDG_DATA_HOME", QFile::encodeName(root + QStringLiteral("/data")).constData(), 1);
        setenv("XDG_DATA_DIRS", QFile::encodeName(root + QStringLiteral("/none")).constData(), 1);
        setenv("PATH", QFile::encodeName(root + QStringLiteral("/bin")).constData(), 1);
        fuzz::write_file(program, "#!/bin/sh\n");
        QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    const QString entry = fuzz::scratch_folder() + QStringLiteral("/data/applications/fuzz-app.desktop");
    const QString program = fuzz::scratch_folder() + QStringLiteral("/bin/fuzzprog");
    std::shared_ptr<FakeProcessLauncher> processes = std::make_shared<FakeProcessLauncher>();
    LinuxAppLauncher launcher { processes };
    XdgAppDiscovery discovery;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    static Rig rig;
    const QByteArray content = QByteArray::fromRawData(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    fuzz::write_file(rig.entry, content);

    const std::optional<DesktopEntry> entry = read_desktop_entry(rig.entry);
    FUZZ_CHECK(entry.has_value());
    const QStringList arguments = desktop_exec_arguments(entry->exec);
    for (const QString &argument : arguments)
        FUZZ_CHECK(!argument.contains(QLatin1Char('"')) || entry->exec.contains(QLatin1Char('\\')));

    (void)rig.discovery.hits(entry->name.toLower(), { QStringLiteral("fuzzprog.exe"), QStringLiteral("fuzz-app") });
    (void)rig.launcher.target_name(rig.entry);
    const LaunchOutcome outcome = rig.launcher.start(rig.entry);
    (void)outcome;
    // The fake launcher records each start; kept from one input to the next they would grow
    // without end, and libFuzzer would take that for a leak and stop looking for leaks at all.
    rig.processes->starts.clear();
    return 0;
}
