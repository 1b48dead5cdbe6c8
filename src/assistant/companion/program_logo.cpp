#include "assistant/companion/program_logo.h"

#include <QDir>
#include <QFileInfo>

namespace norvellix {

QIcon program_logo(const QString &resources_dir)
{
    const QDir logo_dir(resources_dir + QStringLiteral("/logo"));
    for (const QString &name : { QStringLiteral("norvellix.ico"), QStringLiteral("norvellix.png") }) {
        const QString path = logo_dir.filePath(name);
        if (!QFileInfo::exists(path))
            continue;
        // A file Qt cannot read still gives a non-null QIcon, but one without any size.
        const QIcon icon(path);
        if (!icon.isNull() && !icon.availableSizes().isEmpty())
            return icon;
    }
    return {};
}

} // namespace norvellix
