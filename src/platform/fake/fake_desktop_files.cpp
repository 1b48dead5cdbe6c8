#include "platform/fake/fake_desktop_files.h"

namespace norvellix {

void FakeRecycleBin::move_to_trash(const QString &path)
{
    if (error)
        throw PlatformError("scripted trash failure", *error);
    trashed.append(path);
}

void FakeDesktopOpener::open_path(const QString &path)
{
    if (refuse)
        throw PlatformError(reason.toStdString());
    opened_paths.append(path);
}

bool FakeDesktopOpener::open_url(const QUrl &url)
{
    if (refuse)
        return false;
    opened_urls.append(url.toString());
    return true;
}

} // namespace norvellix
