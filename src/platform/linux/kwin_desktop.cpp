#include "platform/linux/kwin_desktop.h"

#include "platform/linux/display_clients.h"
#include "platform/linux/session_bus.h"
#include "platform/linux/window_reports.h"

#include "base/diag.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDBusVirtualObject>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <QUuid>

#include <array>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <utility>

namespace norvellix {

namespace {

constexpr char kKWinService[] = "org.kde.KWin";
constexpr char kScriptingPath[] = "/Scripting";
constexpr char kScriptingInterface[] = "org.kde.kwin.Scripting";
// The scripts' names in KWin: fixed, so a load after a crash replaces what the last run left.
constexpr char kWatchScript[] = "norvellix-foreground";
constexpr char kRequestScript[] = "norvellix-window-request";
constexpr char kReceiverPath[] = "/org/norvellix/KWinForeground";
constexpr char kReceiverInterface[] = "org.norvellix.KWinForeground";
constexpr int kReplyTimeoutMs = 2000;
// Reports this long apart are quiet: KWin is then asked whether the script is still loaded, at
// most this often.
constexpr std::chrono::seconds kQuietReports { 3 };

// Reports the active window on each change of it or of its caption. KWin 6 renamed the client
// calls; both names are tried. A desktop background counts as no window. %1 is the receiving
// connection's unique name, %2 its path, %3 its interface, %4 the secret of this load: every KWin
// script calls from KWin's own bus name, and only this one knows it.
constexpr char kWatchSource[] = R"(var watched = null;
function activeWindow() {
    return workspace.activeWindow !== undefined ? workspace.activeWindow : workspace.activeClient;
}
function report() {
    var w = activeWindow();
    if (w && !w.desktopWindow)
        callDBus("%1", "%2", "%3", "Active", "%4", String(w.resourceClass), String(w.caption), w.pid,
            String(w.internalId));
    else
        callDBus("%1", "%2", "%3", "Active", "%4", "", "", 0, "");
}
function follow() {
    if (watched)
        watched.captionChanged.disconnect(report);
    watched = activeWindow();
    if (watched)
        watched.captionChanged.connect(report);
    report();
}
(workspace.windowActivated || workspace.clientActivated).connect(follow);
follow();
)";

// Acts on the window with the KWin ID %1: %2 is the statement, on `w`.
constexpr char kRequestSource[] = R"((function () {
    var list = workspace.windowList ? workspace.windowList() : workspace.clientList();
    for (var i = 0; i < list.length; ++i) {
        var w = list[i];
        if (String(w.internalId) === "%1") {
            %2;
            return;
        }
    }
})();
)";

// Compares in a time that does not depend on where the two differ.
bool same_secret(const QByteArray &given, const QByteArray &secret)
{
    if (secret.isEmpty() || given.size() != secret.size())
        return false;
    unsigned char difference = 0;
    for (qsizetype i = 0; i < secret.size(); ++i)
        difference |= static_cast<unsigned char>(given.at(i) ^ secret.at(i));
    return difference == 0;
}

QByteArray new_secret()
{
    std::array<quint32, 8> words {};
    QRandomGenerator::system()->fillRange(words.data(), words.size());
    return QByteArray(reinterpret_cast<const char *>(words.data()), sizeof words).toHex();
}

} // namespace

struct KWinDesktop::State : QDBusVirtualObject {
    QString connection_name;
    QDBusConnection bus { QString() };
    QTemporaryDir scripts;
    mutable std::mutex mutex;
    std::condition_variable first_report;
    // One window request at a time: each rewrites the same script.
    std::mutex request_mutex;
    // KWin's unique bus name when the script was loaded, checked to be the compositor's: the
    // only sender taken, and the only one asked.
    QString kwin_owner;
    // The owner last checked, whether or not it was KWin.
    QString checked_owner;
    // Why nothing is seen (KWin's name held by another program); empty when reports are taken.
    QString unseen;
    // The secret the loaded script carries, new for each load; a report without it is another
    // script's.
    QByteArray secret;
    // The one before: a late report of the script it replaced is dropped without a word.
    QByteArray previous_secret;
    // The script's file until KWin has read it (its first report): it holds the secret.
    QString script_file;
    // Reports refused for a wrong secret, said once.
    bool told_foreign = false;
    bool reported = false;
    // When the script last reported, and when KWin was last asked whether it has it.
    std::chrono::steady_clock::time_point last_report;
    std::chrono::steady_clock::time_point last_script_check;
    std::optional<ForegroundWindow> active;
    // Windows remembered for their class and KWin ID.
    KWinWindows windows;
    bool request_loaded = false;

    QDBusMessage call_kwin(const QString &method, const QList<QVariant> &arguments = {}) const
    {
        QString service;
        {
            std::lock_guard lock(mutex);
            service = kwin_owner;
        }
        if (service.isEmpty())
            return QDBusMessage::createError(QDBusError::ServiceUnknown, QStringLiteral("KWin is not known"));
        QDBusMessage message = QDBusMessage::createMethodCall(
            service, QString::fromLatin1(kScriptingPath), QString::fromLatin1(kScriptingInterface), method);
        message.setArguments(arguments);
        return bus.call(message, QDBus::Block, kReplyTimeoutMs);
    }

    QString owner_of_kwin() const
    {
        const QDBusReply<QString> owner = bus.interface()->serviceOwner(QString::fromLatin1(kKWinService));
        return owner.isValid() ? owner.value() : QString();
    }

    // Loads and starts a script under `name`, replacing one loaded under it before. The file is
    // readable by its owner alone, in a folder of its own.
    bool load(const QString &name, const QString &source)
    {
        const QString path = scripts.filePath(name + QStringLiteral(".js"));
        QFile::remove(path);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly)
            || !file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)
            || file.write(source.toUtf8()) < 0)
            return false;
        file.close();
        unload(name);
        const QDBusMessage loaded = call_kwin(QStringLiteral("loadScript"), { path, name });
        if (loaded.type() != QDBusMessage::ReplyMessage || loaded.arguments().value(0).toInt() < 0)
            return false;
        return call_kwin(QStringLiteral("start")).type() == QDBusMessage::ReplyMessage;
    }

    void unload(const QString &name) { call_kwin(QStringLiteral("unloadScript"), { name }); }

    QString introspect(const QString &) const override
    {
        return QStringLiteral(R"(<interface name="%1"><method name="Active">
<arg name="secret" type="s" direction="in"/><arg name="resource_class" type="s" direction="in"/><arg name="caption" type="s" direction="in"/>
<arg name="pid" type="i" direction="in"/><arg name="internal_id" type="s" direction="in"/>
</method></interface>)")
            .arg(QLatin1String(kReceiverInterface));
    }

    // Runs on the bus's own thread, so reports arrive whether or not the caller's thread runs an
    // event loop.
    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override
    {
        if (message.type() != QDBusMessage::MethodCallMessage || message.member() != QLatin1String("Active")
            || message.interface() != QLatin1String(kReceiverInterface))
            return false;
        const QList<QVariant> arguments = message.arguments();
        QString read_file;
        {
            std::lock_guard lock(mutex);
            if (message.service() != kwin_owner) {
                connection.send(message.createErrorReply(QDBusError::AccessDenied, QStringLiteral("not KWin")));
                return true;
            }
            // Any client may load a script into KWin, and its calls come from KWin's name too.
            const QByteArray given = arguments.isEmpty() ? QByteArray() : arguments.front().toString().toLatin1();
            if (!same_secret(given, secret) || !read_kwin_report(arguments.mid(1), windows, active)) {
                if (!told_foreign && !same_secret(given, previous_secret)) {
                    told_foreign = true;
                    diag_line(QStringLiteral("Refused a report of the active window from a KWin script that is not "
                                             "this program's"));
                }
                connection.send(message.createErrorReply(QDBusError::AccessDenied, QStringLiteral("not our script")));
                return true;
            }
            reported = true;
            last_report = std::chrono::steady_clock::now();
            read_file = std::exchange(script_file, QString());
        }
        // KWin has read the script: the secret need not stay on disk.
        if (!read_file.isEmpty())
            QFile::remove(read_file);
        first_report.notify_all();
        connection.send(message.createReply());
        return true;
    }
};

bool KWinDesktop::is_session()
{
    if (qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        return false;
    const QStringList desktops = qEnvironmentVariable("XDG_CURRENT_DESKTOP").split(QLatin1Char(':'));
    if (desktops.contains(QLatin1String("KDE"), Qt::CaseInsensitive))
        return true;
    return session_bus_has(QString::fromLatin1(kKWinService));
}

std::shared_ptr<KWinDesktop> KWinDesktop::open(WaylandDesktopOptions options)
{
    // One script and one receiver per process: a second load under the same name would take the
    // reports away from the first.
    static std::mutex shared_mutex;
    static std::weak_ptr<KWinDesktop> shared;
    std::lock_guard shared_lock(shared_mutex);
    if (std::shared_ptr<KWinDesktop> existing = shared.lock())
        return existing;

    options.toplevels_required = false;
    std::shared_ptr<KWinDesktop> desktop(new KWinDesktop);
    desktop->wayland_ = WaylandDesktop::open(options);
    if (!desktop->wayland_ || !session_bus_has(QString::fromLatin1(kKWinService)))
        return nullptr;
    shared = desktop;
    return desktop;
}

KWinDesktop::State &KWinDesktop::started()
{
    std::lock_guard start_lock(start_mutex_);
    if (state_)
        return *state_;
    // Made at the first question, once the program's Qt application (which the bus connection
    // needs to receive calls) exists.
    static std::atomic<int> connections { 0 };
    auto state = std::make_unique<State>();
    state->connection_name = QStringLiteral("norvellix-kwin-%1").arg(connections.fetch_add(1));
    state->bus = connect_session_bus(state->connection_name);
    if (!state->bus.isConnected() || !state->scripts.isValid()) {
        QDBusConnection::disconnectFromBus(state->connection_name);
        throw PlatformError("cannot connect to the session bus");
    }
    // The reports are handled on a thread of their own, so they arrive however busy the thread
    // that reads them is.
    if (!receiver_thread_) {
        receiver_thread_ = std::make_unique<QThread>();
        receiver_thread_->setObjectName(QStringLiteral("KWin foreground"));
        receiver_thread_->start();
    }
    state->moveToThread(receiver_thread_.get());
    if (!state->bus.registerVirtualObject(QString::fromLatin1(kReceiverPath), state.get())) {
        QDBusConnection::disconnectFromBus(state->connection_name);
        throw PlatformError("cannot offer the receiver of KWin's reports on the session bus");
    }
    state_ = std::move(state);
    if (!load_script())
        throw PlatformError("cannot load the foreground script into KWin");
    return *state_;
}

bool KWinDesktop::load_script()
{
    State &s = *state_;
    const std::optional<BusNameOwner> owner = bus_name_owner(s.bus, QString::fromLatin1(kKWinService));
    // The script names this connection; a unique bus name is a colon and dotted numbers.
    static const QRegularExpression unique_name(QStringLiteral("^:[0-9]+(\\.[0-9]+)*$"));
    if (!unique_name.match(s.bus.baseService()).hasMatch())
        return false;
    if (!owner) {
        // KWin's scripting is not on the bus (yet, or any more): nothing is seen until it is; a
        // state, not a failure to report every second.
        std::lock_guard lock(s.mutex);
        s.checked_owner.clear();
        s.kwin_owner.clear();
        s.unseen = QStringLiteral("KWin is not on the session bus (nobody owns org.kde.KWin), so the window in front "
                                  "cannot be asked for");
        s.reported = false;
        s.active.reset();
        return true;
    }
    const std::vector<std::int64_t> compositor = wayland_->display_core_pids();
    const bool trusted
        = owner_is_compositor(*owner, compositor.empty() ? 0 : compositor.front(), QString::fromLatin1(kKWinService));
    {
        std::lock_guard lock(s.mutex);
        s.checked_owner = owner->unique_name;
        s.kwin_owner = trusted ? owner->unique_name : QString();
        s.unseen = trusted ? QString() : QStringLiteral("KWin's bus name is held by a program that is not KWin");
        s.reported = false;
        s.active.reset();
        s.last_report = s.last_script_check = std::chrono::steady_clock::now();
    }
    // Nothing is loaded into, or taken from, a stand-in: the window in front stays unseen.
    if (!trusted)
        return true;
    const QByteArray secret = new_secret();
    {
        std::lock_guard lock(s.mutex);
        s.previous_secret = std::exchange(s.secret, secret);
        s.script_file = s.scripts.filePath(QLatin1String(kWatchScript) + QStringLiteral(".js"));
    }
    const QString source = QString::fromLatin1(kWatchSource)
                               .arg(s.bus.baseService(), QLatin1String(kReceiverPath),
                                   QLatin1String(kReceiverInterface), QString::fromLatin1(secret));
    if (!s.load(QString::fromLatin1(kWatchScript), source))
        return false;
    // The script reports the window in front as soon as it runs: the next answer already knows it.
    std::unique_lock lock(s.mutex);
    s.first_report.wait_for(lock, std::chrono::milliseconds(kReplyTimeoutMs), [&s] { return s.reported; });
    return true;
}

void KWinDesktop::check_script_loaded(State &s)
{
    const auto now = std::chrono::steady_clock::now();
    {
        std::lock_guard lock(s.mutex);
        if (s.kwin_owner.isEmpty() || now - s.last_report < kQuietReports || now - s.last_script_check < kQuietReports)
            return;
        s.last_script_check = now;
    }
    const QDBusMessage loaded = s.call_kwin(QStringLiteral("isScriptLoaded"), { QLatin1String(kWatchScript) });
    if (loaded.type() != QDBusMessage::ReplyMessage || loaded.arguments().value(0).toBool())
        return;
    diag_line(QStringLiteral("KWin no longer runs the foreground script (another program unloaded it); loading it "
                             "again"));
    if (!load_script())
        throw PlatformError("cannot load the foreground script into KWin again");
}

KWinDesktop::~KWinDesktop()
{
    if (state_) {
        if (state_->bus.isConnected()) {
            state_->unload(QString::fromLatin1(kWatchScript));
            if (state_->request_loaded)
                state_->unload(QString::fromLatin1(kRequestScript));
            state_->bus.unregisterObject(QString::fromLatin1(kReceiverPath));
        }
        QDBusConnection::disconnectFromBus(state_->connection_name);
    }
    if (receiver_thread_) {
        receiver_thread_->quit();
        receiver_thread_->wait();
    }
}

QString KWinDesktop::route_line() const
{
    const QString protocol = wayland_->idle_protocol();
    const QString idle = protocol == QLatin1String("ext_idle_notifier_v1") ? QStringLiteral("idle from ext-idle-notify")
        : protocol.isEmpty()                                               ? QStringLiteral("no idle time")
                                                                           : QStringLiteral("idle from ") + protocol;
    return QStringLiteral("Foreground from the KWin script, ") + idle;
}

std::optional<ForegroundWindow> KWinDesktop::foreground()
{
    // A compositor that is gone throws here; the bus must still be there, with KWin on it.
    wayland_->check_connection();
    State &s = started();
    if (!s.bus.isConnected())
        throw PlatformError("lost the connection to the session bus");
    // Empty while nobody owns KWin's name: load_script() then tells that once.
    const QString owner = s.owner_of_kwin();
    bool reload = false;
    {
        std::lock_guard lock(s.mutex);
        reload = owner != s.checked_owner;
    }
    // A restarted KWin keeps no scripts: the new one gets ours again, once it is known to be KWin.
    if (reload && !load_script())
        throw PlatformError("cannot load the foreground script into the restarted KWin");
    check_script_loaded(s);
    std::lock_guard lock(s.mutex);
    if (s.kwin_owner.isEmpty())
        return std::nullopt;
    return s.active;
}

QString KWinDesktop::unseen_reason() const
{
    if (!state_)
        return {};
    std::lock_guard lock(state_->mutex);
    return state_->unseen;
}

QString KWinDesktop::window_class(std::uint64_t window_id)
{
    if (!state_)
        return {};
    std::lock_guard lock(state_->mutex);
    const KWinWindows::Window *window = state_->windows.find(window_id);
    return window ? window->resource_class : QString();
}

bool KWinDesktop::run_on_window(std::uint64_t window_id, const char *statement)
{
    if (!state_)
        return false;
    State &s = *state_;
    QString internal_id;
    {
        std::lock_guard lock(s.mutex);
        const KWinWindows::Window *window = s.windows.find(window_id);
        if (!window)
            return false;
        internal_id = window->internal_id;
    }
    // Only a well-formed ID goes into the script's text.
    const QUuid uuid = QUuid::fromString(internal_id);
    if (uuid.isNull())
        return false;
    const QString source
        = QString::fromLatin1(kRequestSource).arg(uuid.toString(QUuid::WithBraces), QLatin1String(statement));
    // The last request stays loaded until the next: KWin reads and runs a script after start()
    // has answered.
    std::lock_guard request_lock(s.request_mutex);
    s.request_loaded = true;
    return s.load(QString::fromLatin1(kRequestScript), source);
}

bool KWinDesktop::confirm_process(const ForegroundWindow &window)
{
    // Only this program's script reports, but a PID is still checked before a process is ended:
    // the process must be a client of this desktop's compositor (or of its X server).
    return window.pid > 0 && process_connects_to(window.pid, display_socket_names());
}

bool KWinDesktop::minimize(std::uint64_t window_id)
{
    return run_on_window(window_id, "w.minimized = true");
}

bool KWinDesktop::request_close(std::uint64_t window_id)
{
    return run_on_window(window_id, "w.closeWindow()");
}

} // namespace norvellix
