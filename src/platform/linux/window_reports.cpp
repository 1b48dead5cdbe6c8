#include "platform/linux/window_reports.h"

#include <QDir>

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

namespace {

// GNOME Shell's ExtensionState values.
constexpr int kStateError = 3;
constexpr int kStateOutOfDate = 4;

QString enable_command()
{
    return QStringLiteral("gnome-extensions enable ") + QLatin1String(kGnomeExtensionUuid);
}

// "a", "a or b", "a, b or c".
QString one_of(const QStringList &items)
{
    if (items.size() <= 1)
        return items.value(0);
    return items.mid(0, items.size() - 1).join(QStringLiteral(", ")) + QStringLiteral(" or ") + items.back();
}

} // namespace

QString gnome_extension_hint(const GnomeExtensionFacts &facts)
{
    const QString path = facts.details.value(QStringLiteral("path")).toString();
    if (facts.refused) {
        const QString user_folder = QDir::homePath() + QStringLiteral("/.local/share/gnome-shell/extensions");
        const QString step = path.startsWith(user_folder + QLatin1Char('/'))
            ? QStringLiteral("add \"%1\" to \"norvellix-programs\" in %2/metadata.json").arg(facts.program, path)
            : QStringLiteral("copy the folder %1 into %2, add \"%3\" to \"norvellix-programs\" in the copy's "
                             "metadata.json")
                  .arg(path.isEmpty() ? QLatin1String(kGnomeExtensionUuid) : path, user_folder, facts.program);
        return QStringLiteral("the Norvellix GNOME Shell extension answers only %1, and this program is %2; start "
                              "Norvellix from there, or %3, then log out and back in")
            .arg(one_of(facts.programs), facts.program, step);
    }
    if (facts.details.isEmpty()) {
        // GNOME Shell reads its extension folders only when it starts, at login.
        if (facts.folder_found)
            return QStringLiteral("the Norvellix GNOME Shell extension is installed but GNOME Shell loads it only "
                                  "at login; log out and back in, then run: ")
                + enable_command();
        return QStringLiteral("the Norvellix GNOME Shell extension is not installed; the Norvellix package puts it "
                              "in /usr/share/gnome-shell/extensions (for one user, copy the folder %1 into "
                              "~/.local/share/gnome-shell/extensions); GNOME Shell loads it at the next login, "
                              "then run: %2")
            .arg(QLatin1String(kGnomeExtensionUuid), enable_command());
    }
    if (facts.extensions_enabled == false)
        return QStringLiteral("GNOME Shell's extensions are switched off as a whole, so the Norvellix GNOME Shell "
                              "extension does not run; switch them on in the Extensions app, or with: gsettings set "
                              "org.gnome.shell disable-user-extensions false");
    const int state = facts.details.value(QStringLiteral("state")).toInt();
    if (state == kStateOutOfDate)
        return QStringLiteral("the Norvellix GNOME Shell extension is not marked as made for %1, so GNOME "
                              "Shell does not run it; install the Norvellix release for this GNOME Shell, or let it "
                              "run anyway with: gsettings set org.gnome.shell disable-extension-version-validation "
                              "true, then log out and back in")
            .arg(facts.shell_version.isEmpty() ? QStringLiteral("this GNOME Shell")
                                               : QStringLiteral("GNOME Shell ") + facts.shell_version);
    if (state == kStateError) {
        const QString error = facts.details.value(QStringLiteral("error")).toString();
        return QStringLiteral("the Norvellix GNOME Shell extension failed in GNOME Shell%1; turn it off with: "
                              "gnome-extensions disable %2, then on again with: %3")
            .arg(error.isEmpty() ? QString() : QStringLiteral(" (") + error + QLatin1Char(')'),
                QLatin1String(kGnomeExtensionUuid), enable_command());
    }
    return QStringLiteral("the Norvellix GNOME Shell extension is off; turn it on with: ") + enable_command();
}

} // namespace norvellix
