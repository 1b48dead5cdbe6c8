#include "platform/platform.h"

#include <QFileInfo>

namespace norvellix {

QString executable_path()
{
#if defined(__linux__)
    // Works before any QCoreApplication exists (the configuration is built first).
    return QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget();
#else
    return {};
#endif
}

} // namespace norvellix
