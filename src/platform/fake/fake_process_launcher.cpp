#include "platform/fake/fake_process_launcher.h"

#include "platform/platform.h"

namespace norvellix {

void FakeProcessLauncher::start_detached(const QString &program, const QStringList &arguments)
{
    starts.append({ program, arguments });
    if (failure)
        throw PlatformError(failure->toStdString());
}

} // namespace norvellix
