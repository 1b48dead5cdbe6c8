#include "platform/linux/gnome_desktop.h"

#include "platform/linux/session_bus.h"
#include "platform/linux/window_reports.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>

#include <atomic>
#include <map>
#include <mutex>

namespace norvellix {

namespace {

constexpr char kShellService[] = "org.gnome.Shell";
constexpr char kExtensionPath[] = "/org/norvellix/Foreground";
constexpr char kExtensionInterface[] = "org.norvellix.Foreground";
constexpr char kIdleService[] = "org.gnome.Mutter.IdleMonitor";
constexpr char kIdlePath[] = "/org/gnome/Mutter/IdleMonitor/Core";
constexpr char kIdleInterface[] = "org.gnome.Mutter.IdleMonitor";
constexpr int kReplyTimeoutMs = 2000;
// Windows remembered for their class; the oldest are dropped beyond this.
constexpr std::size_t kRememberedWindows = 256;

// Errors that mean the peer is gone rather than that it refused one call.
bool peer_gone(const QDBusMessage &reply)
{
    const QDBusError::ErrorType type = QDBusError(reply).type();
    return type == QDBusError::ServiceUnknown || type == QDBusError::NoReply || type == QDBusError::Disconnected
        || type == QDBusError::NoServer || type == QDBusError::Timeout || type == QDBusError::TimedOut;
}

} // namespace

struct GnomeDesktop::State {
    QString connection_name;
    QDBusConnection bus { QString() };
    std::mutex mutex;
    std::map<std::uint64_t, QString> classes;

    QDBusMessage call(const char *service, const char *path, const char *interface, const QString &method,
        const QList<QVariant> &arguments = {}) const
    {
        QDBusMessage message = QDBusMessage::createMethodCall(
            QString::fromLatin1(service), QString::fromLatin1(path), QString::fromLatin1(interface), method);
        message.setArguments(arguments);
        return bus.call(message, QDBus::Block, kReplyTimeoutMs);
    }

    QDBusMessage call_extension(const QString &method, const QList<QVariant> &arguments = {}) const
    {
        return call(kShellService, kExtensionPath, kExtensionInterface, method, arguments);
    }

    void check_bus() const
    {
        if (!bus.isConnected())
            throw PlatformError("lost the connection to the session bus");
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
    const QDBusMessage focus = s.call_extension(QStringLiteral("GetFocus"));
    if (focus.type() != QDBusMessage::ReplyMessage) {
        if (peer_gone(focus))
            return refuse(QStringLiteral("GNOME Shell does not answer on the session bus"));
        return refuse(QStringLiteral("the Norvellix GNOME Shell extension is not enabled; enable it with: "
                                     "gnome-extensions enable ")
            + QLatin1String(kGnomeExtensionUuid));
    }
    desktop->has_idle_ = s.call(kIdleService, kIdlePath, kIdleInterface, QStringLiteral("GetIdletime")).type()
        == QDBusMessage::ReplyMessage;
    return desktop;
}

GnomeDesktop::~GnomeDesktop()
{
    if (state_)
        QDBusConnection::disconnectFromBus(state_->connection_name);
}

QString GnomeDesktop::route_line() const
{
    return QStringLiteral("Foreground from the Norvellix GNOME Shell extension, ")
        + (has_idle_ ? QStringLiteral("idle from Mutter's idle monitor") : QStringLiteral("no idle time"));
}

std::optional<ForegroundWindow> GnomeDesktop::foreground()
{
    State &s = *state_;
    s.check_bus();
    const QDBusMessage reply = s.call_extension(QStringLiteral("GetFocus"));
    if (reply.type() != QDBusMessage::ReplyMessage) {
        if (peer_gone(reply))
            throw PlatformError("GNOME Shell does not answer: " + reply.errorMessage().toStdString());
        // The extension was switched off: nothing is seen until it is back.
        return std::nullopt;
    }
    const std::optional<GnomeFocus> focus = read_gnome_focus(reply.arguments());
    if (!focus)
        return std::nullopt;
    std::lock_guard lock(s.mutex);
    s.classes[focus->window.window_id] = focus->window_class;
    if (s.classes.size() > kRememberedWindows)
        s.classes.erase(s.classes.begin());
    return focus->window;
}

QString GnomeDesktop::window_class(std::uint64_t window_id)
{
    std::lock_guard lock(state_->mutex);
    const auto it = state_->classes.find(window_id);
    return it == state_->classes.end() ? QString() : it->second;
}

std::vector<std::int64_t> GnomeDesktop::display_core_pids()
{
    State &s = *state_;
    s.check_bus();
    const QDBusReply<uint> pid = s.bus.interface()->servicePid(QString::fromLatin1(kShellService));
    if (pid.isValid() && pid.value() > 0)
        return { static_cast<std::int64_t>(pid.value()) };
    return {};
}

std::int64_t GnomeDesktop::idle_ms()
{
    if (!has_idle_)
        return 0;
    State &s = *state_;
    s.check_bus();
    const QDBusMessage reply = s.call(kIdleService, kIdlePath, kIdleInterface, QStringLiteral("GetIdletime"));
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        throw PlatformError("Mutter's idle monitor does not answer: " + reply.errorMessage().toStdString());
    return static_cast<std::int64_t>(reply.arguments().front().toULongLong());
}

bool GnomeDesktop::minimize(std::uint64_t window_id)
{
    const QDBusMessage reply
        = state_->call_extension(QStringLiteral("Minimize"), { QVariant::fromValue<qulonglong>(window_id) });
    return reply.type() == QDBusMessage::ReplyMessage && reply.arguments().value(0).toBool();
}

bool GnomeDesktop::request_close(std::uint64_t window_id)
{
    const QDBusMessage reply
        = state_->call_extension(QStringLiteral("Close"), { QVariant::fromValue<qulonglong>(window_id) });
    return reply.type() == QDBusMessage::ReplyMessage && reply.arguments().value(0).toBool();
}

} // namespace norvellix
