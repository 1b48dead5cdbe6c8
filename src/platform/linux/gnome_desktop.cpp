#include "platform/linux/gnome_desktop.h"

#include "platform/linux/linux_platform.h"
#include "platform/linux/session_bus.h"
#include "platform/linux/window_reports.h"
#include "platform/linux/x11_desktop.h"
#include "platform/linux/x11_window_control.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDBusVariant>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>
#include <QVariantMap>

#include <atomic>
#include <chrono>
#include <map>
#include <mutex>

namespace norvellix {

namespace {

constexpr char kShellService[] = "org.gnome.Shell";
constexpr char kShellPath[] = "/org/gnome/Shell";
constexpr char kExtensionsInterface[] = "org.gnome.Shell.Extensions";
constexpr char kExtensionPath[] = "/org/norvellix/Foreground";
constexpr char kExtensionInterface[] = "org.norvellix.Foreground";
constexpr char kIdleService[] = "org.gnome.Mutter.IdleMonitor";
constexpr char kIdlePath[] = "/org/gnome/Mutter/IdleMonitor/Core";
constexpr char kIdleInterface[] = "org.gnome.Mutter.IdleMonitor";
constexpr int kReplyTimeoutMs = 2000;
// How long a hint for an extension that does not answer stands before it is worked out again.
constexpr std::chrono::seconds kHintAge { 3 };
// Windows remembered for their class; the oldest are dropped beyond this.
constexpr std::size_t kRememberedWindows = 256;

// Errors that mean the peer is gone rather than that it refused one call.
bool peer_gone(const QDBusMessage &reply)
{
    const QDBusError::ErrorType type = QDBusError(reply).type();
    return type == QDBusError::ServiceUnknown || type == QDBusError::NoReply || type == QDBusError::Disconnected
        || type == QDBusError::NoServer || type == QDBusError::Timeout || type == QDBusError::TimedOut;
}

// Where the package installs the program: the programs the extension answers when its metadata
// names none.
const QStringList &default_programs()
{
    static const QStringList programs { QStringLiteral("/usr/lib/norvellix/norvellix"),
        QStringLiteral("/usr/local/lib/norvellix/norvellix") };
    return programs;
}

// The programs the extension in `folder` answers, from its metadata.json.
QStringList answered_programs(const QString &folder)
{
    QFile file(folder + QStringLiteral("/metadata.json"));
    if (folder.isEmpty() || !file.open(QIODevice::ReadOnly))
        return default_programs();
    QStringList programs;
    for (const QJsonValue &value :
        QJsonDocument::fromJson(file.readAll()).object().value(QLatin1String("norvellix-programs")).toArray()) {
        if (value.isString())
            programs << value.toString();
    }
    return programs.isEmpty() ? default_programs() : programs;
}

} // namespace

struct GnomeDesktop::State {
    QString connection_name;
    QDBusConnection bus { QString() };
    // One look at the foreground at a time: it keeps the route below current.
    std::mutex look_mutex;
    // Guards the fields below.
    mutable std::mutex mutex;
    std::map<std::uint64_t, QString> classes;
    // GNOME Shell's unique bus name once its process was found to be the compositor.
    QString shell;
    // The same for Mutter's idle monitor, which any client may take over.
    QString idle_monitor;
    bool extension_on = false;
    // Why nothing (or only XWayland) is seen while the extension is off, and when that was
    // worked out: asked again every few seconds, as the user may be fixing it step by step.
    QString unseen;
    std::chrono::steady_clock::time_point unseen_since;
    // While the extension is off: XWayland's windows, where an X display exists.
    std::shared_ptr<X11Desktop> x11;
    std::shared_ptr<X11WindowControl> x11_control;

    QDBusMessage call(const QString &service, const char *path, const char *interface, const QString &method,
        const QList<QVariant> &arguments = {}) const
    {
        QDBusMessage message = QDBusMessage::createMethodCall(
            service, QString::fromLatin1(path), QString::fromLatin1(interface), method);
        message.setArguments(arguments);
        return bus.call(message, QDBus::Block, kReplyTimeoutMs);
    }

    // The unique name of `service`'s owner, kept in `verified`; empty while a process that is
    // not the compositor holds the well-known name. Throws when nobody holds it or the
    // compositor is gone.
    QString verified_owner(const char *service, QString &verified)
    {
        {
            std::lock_guard lock(mutex);
            if (!verified.isEmpty())
                return verified;
        }
        // A compositor that cannot be reached is gone, whoever still holds the name.
        const std::int64_t compositor = wayland_compositor_pid();
        if (compositor == 0)
            throw PlatformError("the Wayland compositor cannot be reached");
        const std::optional<BusNameOwner> owner = bus_name_owner(bus, QString::fromLatin1(service));
        if (!owner)
            throw PlatformError(std::string(service) + " is not on the session bus");
        if (!owner_is_compositor(*owner, compositor, QString::fromLatin1(service)))
            return {};
        std::lock_guard lock(mutex);
        verified = owner->unique_name;
        return verified;
    }

    // The Shell's unique name; empty while a process that is not the compositor holds its
    // well-known name. Throws when the Shell is not on the bus.
    QString verified_shell() { return verified_owner(kShellService, shell); }

    // Asks GNOME Shell itself; nothing when another process holds its name. A Shell that has
    // left is looked up and checked again once.
    std::optional<QDBusMessage> ask_shell(
        const char *path, const char *interface, const QString &method, const QList<QVariant> &arguments = {})
    {
        for (int attempt = 0;; ++attempt) {
            const QString name = verified_shell();
            if (name.isEmpty())
                return std::nullopt;
            QDBusMessage reply = call(name, path, interface, method, arguments);
            if (reply.type() == QDBusMessage::ReplyMessage || !peer_gone(reply) || attempt > 0)
                return reply;
            std::lock_guard lock(mutex);
            shell.clear();
        }
    }

    // A property of GNOME Shell's; invalid when it cannot be read.
    QVariant shell_property(const char *interface, const char *name)
    {
        const std::optional<QDBusMessage> reply = ask_shell(kShellPath, "org.freedesktop.DBus.Properties",
            QStringLiteral("Get"), { QLatin1String(interface), QLatin1String(name) });
        if (!reply || reply->type() != QDBusMessage::ReplyMessage || reply->arguments().isEmpty())
            return {};
        return reply->arguments().front().value<QDBusVariant>().variant();
    }

    // What is missing while the extension does not answer (or refuses this program, `refused`),
    // and how to fix it.
    QString extension_hint(bool refused)
    {
        GnomeExtensionFacts facts;
        const std::optional<QDBusMessage> info = ask_shell(kShellPath, kExtensionsInterface,
            QStringLiteral("GetExtensionInfo"), { QLatin1String(kGnomeExtensionUuid) });
        if (info && info->type() == QDBusMessage::ReplyMessage && !info->arguments().isEmpty())
            info->arguments().front().value<QDBusArgument>() >> facts.details;
        const QVariant enabled = shell_property(kExtensionsInterface, "UserExtensionsEnabled");
        if (enabled.isValid())
            facts.extensions_enabled = enabled.toBool();
        facts.shell_version = shell_property(kExtensionsInterface, "ShellVersion").toString();
        const QString folder = QStringLiteral("gnome-shell/extensions/") + QLatin1String(kGnomeExtensionUuid);
        facts.folder_found
            = !QStandardPaths::locate(QStandardPaths::GenericDataLocation, folder + QStringLiteral("/metadata.json"))
                   .isEmpty();
        facts.refused = refused;
        if (refused) {
            facts.programs = answered_programs(facts.details.value(QStringLiteral("path")).toString());
            facts.program = executable_path();
        }
        return gnome_extension_hint(facts);
    }
};

bool GnomeDesktop::is_session()
{
    if (qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        return false;
    const QStringList desktops = qEnvironmentVariable("XDG_CURRENT_DESKTOP").split(QLatin1Char(':'));
    if (desktops.contains(QLatin1String("GNOME"), Qt::CaseInsensitive))
        return true;
    return session_bus_has(QString::fromLatin1(kShellService));
}

std::shared_ptr<GnomeDesktop> GnomeDesktop::open(QString *why_not)
{
    // One object serves the whole process, so whoever looks at the foreground (the monitor, every
    // second) keeps the state current for all (the app lock's sentence).
    static std::mutex shared_mutex;
    static std::weak_ptr<GnomeDesktop> shared;
    std::lock_guard shared_lock(shared_mutex);
    if (std::shared_ptr<GnomeDesktop> existing = shared.lock())
        return existing;
    const auto refuse = [why_not](const QString &reason) {
        if (why_not)
            *why_not = reason;
        return nullptr;
    };
    static std::atomic<int> connections { 0 };
    auto state = std::make_unique<State>();
    state->connection_name = QStringLiteral("norvellix-gnome-%1").arg(connections.fetch_add(1));
    state->bus = connect_session_bus(state->connection_name);
    std::shared_ptr<GnomeDesktop> desktop(new GnomeDesktop);
    desktop->state_ = std::move(state);
    State &s = *desktop->state_;
    if (!s.bus.isConnected())
        return refuse(QStringLiteral("the session bus cannot be reached"));
    if (!qEnvironmentVariableIsEmpty("DISPLAY")) {
        X11DesktopOptions options;
        options.wayland_session = true;
        options.idle_wanted = false;
        s.x11 = std::make_shared<X11Desktop>(options);
        s.x11_control = std::make_shared<X11WindowControl>();
    }
    // Mutter's idle monitor is there; whose word is taken is checked at each question.
    desktop->has_idle_ = s.bus.interface()->isServiceRegistered(QString::fromLatin1(kIdleService)).value();
    try {
        desktop->look();
    } catch (const PlatformError &) {
        return refuse(QStringLiteral("GNOME Shell does not answer on the session bus"));
    }
    shared = desktop;
    return desktop;
}

GnomeDesktop::~GnomeDesktop()
{
    if (state_)
        QDBusConnection::disconnectFromBus(state_->connection_name);
}

QString GnomeDesktop::route_line() const
{
    const QString idle = has_idle_ ? QStringLiteral("idle from Mutter's idle monitor") : QStringLiteral("no idle time");
    std::lock_guard lock(state_->mutex);
    if (state_->extension_on)
        return QStringLiteral("Foreground from the Norvellix GNOME Shell extension, ") + idle;
    return (state_->x11 ? QStringLiteral("Foreground from XWayland's windows only (")
                        : QStringLiteral("Foreground cannot be seen ("))
        + state_->unseen + QStringLiteral("), ") + idle;
}

bool GnomeDesktop::sees_window_processes() const
{
    std::lock_guard lock(state_->mutex);
    return state_->extension_on;
}

QString GnomeDesktop::unseen_reason() const
{
    std::lock_guard lock(state_->mutex);
    return state_->unseen;
}

std::optional<ForegroundWindow> GnomeDesktop::look()
{
    State &s = *state_;
    if (!s.bus.isConnected())
        throw PlatformError("lost the connection to the session bus");
    std::lock_guard look_lock(s.look_mutex);
    const std::optional<QDBusMessage> reply
        = s.ask_shell(kExtensionPath, kExtensionInterface, QStringLiteral("GetFocus"));
    if (reply && reply->type() != QDBusMessage::ReplyMessage && peer_gone(*reply))
        throw PlatformError("GNOME Shell does not answer: " + reply->errorMessage().toStdString());
    const bool on = reply && reply->type() == QDBusMessage::ReplyMessage;
    bool changed = false;
    {
        std::lock_guard lock(s.mutex);
        changed = on != s.extension_on
            || (!on && (s.unseen.isEmpty() || std::chrono::steady_clock::now() - s.unseen_since >= kHintAge));
    }
    if (changed) {
        QString unseen;
        if (!reply)
            unseen = QStringLiteral("GNOME Shell's bus name is held by a program that is not GNOME Shell");
        else if (!on)
            unseen = s.extension_hint(QDBusError(*reply).type() == QDBusError::AccessDenied);
        {
            std::lock_guard lock(s.mutex);
            s.extension_on = on;
            s.unseen = unseen;
            s.unseen_since = std::chrono::steady_clock::now();
        }
        tell_route(route_line());
    }
    if (!on) {
        if (!s.x11)
            return std::nullopt;
        return s.x11->foreground();
    }
    const std::optional<GnomeFocus> focus = read_gnome_focus(reply->arguments());
    if (!focus)
        return std::nullopt;
    std::lock_guard lock(s.mutex);
    s.classes[focus->window.window_id] = focus->window_class;
    if (s.classes.size() > kRememberedWindows)
        s.classes.erase(s.classes.begin());
    return focus->window;
}

std::optional<ForegroundWindow> GnomeDesktop::foreground()
{
    return look();
}

QString GnomeDesktop::window_class(std::uint64_t window_id)
{
    State &s = *state_;
    {
        std::lock_guard lock(s.mutex);
        const auto it = s.classes.find(window_id);
        if (it != s.classes.end())
            return it->second;
    }
    if (!s.x11)
        return {};
    std::lock_guard look_lock(s.look_mutex);
    return s.x11->window_class(window_id);
}

std::vector<std::int64_t> GnomeDesktop::display_core_pids()
{
    if (const std::int64_t compositor = wayland_compositor_pid(); compositor > 0)
        return { compositor };
    return {};
}

std::int64_t GnomeDesktop::idle_ms()
{
    if (!has_idle_)
        return 0;
    State &s = *state_;
    if (!s.bus.isConnected())
        throw PlatformError("lost the connection to the session bus");
    // Any client may take the idle monitor's name over: only the compositor's own answer counts,
    // and while another holds the name the user counts as active.
    const QString monitor = s.verified_owner(kIdleService, s.idle_monitor);
    if (monitor.isEmpty())
        return 0;
    const QDBusMessage reply = s.call(monitor, kIdlePath, kIdleInterface, QStringLiteral("GetIdletime"));
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
        if (peer_gone(reply)) {
            std::lock_guard lock(s.mutex);
            s.idle_monitor.clear();
        }
        throw PlatformError("Mutter's idle monitor does not answer: " + reply.errorMessage().toStdString());
    }
    return static_cast<std::int64_t>(reply.arguments().front().toULongLong());
}

namespace {

// A window the extension named goes to the extension, one seen through XWayland to X11.
template <typename X11Call>
bool window_request(GnomeDesktop::State &s, std::uint64_t window_id, const QString &method, X11Call x11_call)
{
    bool from_extension = false;
    {
        std::lock_guard lock(s.mutex);
        from_extension = s.classes.count(window_id) > 0;
    }
    if (!from_extension)
        return s.x11_control && x11_call(*s.x11_control);
    try {
        const std::optional<QDBusMessage> reply
            = s.ask_shell(kExtensionPath, kExtensionInterface, method, { QVariant::fromValue<qulonglong>(window_id) });
        return reply && reply->type() == QDBusMessage::ReplyMessage && reply->arguments().value(0).toBool();
    } catch (const PlatformError &) {
        return false;
    }
}

} // namespace

bool GnomeDesktop::minimize(std::uint64_t window_id)
{
    return window_request(*state_, window_id, QStringLiteral("Minimize"),
        [window_id](X11WindowControl &x11) { return x11.minimize(window_id); });
}

bool GnomeDesktop::request_close(std::uint64_t window_id)
{
    return window_request(*state_, window_id, QStringLiteral("Close"),
        [window_id](X11WindowControl &x11) { return x11.request_close(window_id); });
}

} // namespace norvellix
