#include "platform/linux/window_reports.h"

#include <algorithm>

namespace norvellix {

std::uint64_t KWinWindows::id_of(const QString &internal_id, const QString &resource_class)
{
    const auto known = ids_.constFind(internal_id);
    if (known != ids_.constEnd()) {
        windows_[*known].resource_class = resource_class;
        return *known;
    }
    const std::uint64_t id = next_id_++;
    windows_[id] = { internal_id, resource_class };
    ids_.insert(internal_id, id);
    if (windows_.size() > kRemembered) {
        ids_.remove(windows_.begin()->second.internal_id);
        windows_.erase(windows_.begin());
    }
    return id;
}

const KWinWindows::Window *KWinWindows::find(std::uint64_t id) const
{
    const auto it = windows_.find(id);
    return it == windows_.end() ? nullptr : &it->second;
}

bool read_kwin_report(const QList<QVariant> &arguments, KWinWindows &windows, std::optional<ForegroundWindow> &active)
{
    if (arguments.size() != 4)
        return false;
    const QString internal_id = arguments.at(3).toString();
    if (internal_id.isEmpty()) {
        active.reset();
        return true;
    }
    ForegroundWindow window;
    window.window_id = windows.id_of(internal_id, arguments.at(0).toString());
    window.title = arguments.at(1).toString();
    window.pid = std::max<qint64>(arguments.at(2).toLongLong(), 0);
    active = window;
    return true;
}

std::optional<GnomeFocus> read_gnome_focus(const QList<QVariant> &values)
{
    if (values.size() != 4)
        throw PlatformError("the GNOME Shell extension answered in an unknown form");
    const std::uint64_t window_id = values.at(3).toULongLong();
    if (window_id == 0)
        return std::nullopt;
    GnomeFocus focus;
    focus.window.window_id = window_id;
    focus.window.title = values.at(1).toString();
    focus.window.pid = values.at(2).toLongLong();
    focus.window_class = values.at(0).toString();
    return focus;
}

} // namespace norvellix
