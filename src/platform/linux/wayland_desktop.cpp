#include "platform/linux/wayland_desktop.h"

#include "platform/linux/sway_ipc.h"

#include "ext-idle-notify-v1-client-protocol.h"
#include "idle-client-protocol.h"
#include "wlr-foreign-toplevel-management-unstable-v1-client-protocol.h"

#include <wayland-client.h>

#include <QStringList>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <string>

#include <poll.h>
#include <sys/socket.h>

namespace norvellix {

namespace {

// The protocol versions this client knows; a compositor offering less is bound at its version.
constexpr std::uint32_t kToplevelManagerVersion = 3;

using SteadyClock = std::chrono::steady_clock;

// Window IDs handed out in this process; a reconnect never gives an old number to a new window.
std::atomic<std::uint64_t> next_window_id { 1 };

struct Toplevel {
    WaylandDesktop::Session *session = nullptr;
    zwlr_foreign_toplevel_handle_v1 *handle = nullptr;
    std::uint64_t id = 0;
    QString app_id;
    QString title;
    bool activated = false;
    // Sent since the last "done": applied together, as the compositor means them.
    QString pending_app_id;
    QString pending_title;
    bool pending_activated = false;
    // When it last became the activated one: the newest wins should two claim it.
    std::uint64_t activated_serial = 0;
    std::int64_t pid = 0; // learnt once, from sway's IPC
};

std::int64_t peer_pid(int fd)
{
    ucred credentials {};
    socklen_t length = sizeof credentials;
    if (fd < 0 || ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0 || length != sizeof credentials)
        return 0;
    return credentials.pid > 0 ? credentials.pid : 0;
}

} // namespace

struct WaylandDesktop::Session {
    wl_display *display = nullptr;
    wl_registry *registry = nullptr;
    wl_seat *seat = nullptr;
    zwlr_foreign_toplevel_manager_v1 *manager = nullptr;
    ext_idle_notifier_v1 *ext_notifier = nullptr;
    org_kde_kwin_idle *kde_idle = nullptr;
    ext_idle_notification_v1 *ext_notification = nullptr;
    org_kde_kwin_idle_timeout *kde_timeout = nullptr;
    std::map<std::uint64_t, std::unique_ptr<Toplevel>> toplevels;
    std::uint64_t activation_serial = 0;
    // Set by the idle notification: since when the seat has been idle (the notification's
    // time-out already passed by then).
    std::optional<SteadyClock::time_point> idle_since;

    Session() = default;
    Session(const Session &) = delete;
    Session &operator=(const Session &) = delete;

    ~Session()
    {
        for (auto &[id, toplevel] : toplevels)
            zwlr_foreign_toplevel_handle_v1_destroy(toplevel->handle);
        toplevels.clear();
        if (ext_notification)
            ext_idle_notification_v1_destroy(ext_notification);
        if (kde_timeout)
            org_kde_kwin_idle_timeout_release(kde_timeout);
        if (ext_notifier)
            ext_idle_notifier_v1_destroy(ext_notifier);
        if (kde_idle)
            org_kde_kwin_idle_destroy(kde_idle);
        if (manager)
            zwlr_foreign_toplevel_manager_v1_destroy(manager);
        if (seat)
            wl_seat_destroy(seat);
        if (registry)
            wl_registry_destroy(registry);
        if (display)
            wl_display_disconnect(display);
    }

    bool failed() const { return wl_display_get_error(display) != 0; }

    Toplevel *find(std::uint64_t id)
    {
        const auto it = toplevels.find(id);
        return it == toplevels.end() ? nullptr : it->second.get();
    }

    Toplevel *activated()
    {
        Toplevel *best = nullptr;
        for (auto &[id, toplevel] : toplevels) {
            if (toplevel->activated && (!best || toplevel->activated_serial > best->activated_serial))
                best = toplevel.get();
        }
        return best;
    }

    // Sends a sync and reads events until its answer comes: everything the compositor sent
    // before has then been handled. False on a time-out or a broken connection.
    bool round_trip(int timeout_ms)
    {
        bool done = false;
        static const wl_callback_listener listener {
            .done =
                [](void *data, wl_callback *callback, std::uint32_t) {
                    *static_cast<bool *>(data) = true;
                    wl_callback_destroy(callback);
                },
        };
        wl_callback *callback = wl_display_sync(display);
        if (!callback)
            return false;
        wl_callback_add_listener(callback, &listener, &done);
        const SteadyClock::time_point deadline = SteadyClock::now() + std::chrono::milliseconds(timeout_ms);
        const int fd = wl_display_get_fd(display);
        while (!done) {
            while (wl_display_prepare_read(display) != 0) {
                if (wl_display_dispatch_pending(display) < 0)
                    return false;
            }
            if (done) {
                wl_display_cancel_read(display);
                break;
            }
            if (wl_display_flush(display) < 0 && errno != EAGAIN) {
                wl_display_cancel_read(display);
                return false;
            }
            const auto left
                = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - SteadyClock::now()).count();
            pollfd entry { fd, POLLIN, 0 };
            const int ready = left > 0 ? ::poll(&entry, 1, static_cast<int>(left)) : 0;
            if (ready <= 0) {
                wl_display_cancel_read(display);
                if (ready < 0 && errno == EINTR)
                    continue;
                // An answer that comes later finds its callback destroyed and is dropped unread.
                wl_callback_destroy(callback);
                return false;
            }
            if (wl_display_read_events(display) < 0)
                return false;
            if (wl_display_dispatch_pending(display) < 0)
                return false;
        }
        return !failed();
    }
};

namespace {

QString text_of(const char *utf8)
{
    return utf8 ? QString::fromUtf8(utf8) : QString();
}

const zwlr_foreign_toplevel_handle_v1_listener toplevel_listener {
    .title = [](void *data, zwlr_foreign_toplevel_handle_v1 *,
                 const char *title) { static_cast<Toplevel *>(data)->pending_title = text_of(title); },
    .app_id = [](void *data, zwlr_foreign_toplevel_handle_v1 *,
                  const char *app_id) { static_cast<Toplevel *>(data)->pending_app_id = text_of(app_id); },
    .output_enter = [](void *, zwlr_foreign_toplevel_handle_v1 *, wl_output *) {},
    .output_leave = [](void *, zwlr_foreign_toplevel_handle_v1 *, wl_output *) {},
    .state =
        [](void *data, zwlr_foreign_toplevel_handle_v1 *, wl_array *states) {
            auto *toplevel = static_cast<Toplevel *>(data);
            toplevel->pending_activated = false;
            const auto *state = static_cast<const std::uint32_t *>(states->data);
            for (std::size_t i = 0; i < states->size / sizeof *state; ++i) {
                if (state[i] == ZWLR_FOREIGN_TOPLEVEL_HANDLE_V1_STATE_ACTIVATED)
                    toplevel->pending_activated = true;
            }
        },
    .done =
        [](void *data, zwlr_foreign_toplevel_handle_v1 *) {
            auto *toplevel = static_cast<Toplevel *>(data);
            if (toplevel->pending_app_id != toplevel->app_id)
                toplevel->pid = 0; // another application in the same window: asked again
            toplevel->app_id = toplevel->pending_app_id;
            toplevel->title = toplevel->pending_title;
            if (toplevel->pending_activated && !toplevel->activated)
                toplevel->activated_serial = ++toplevel->session->activation_serial;
            toplevel->activated = toplevel->pending_activated;
        },
    .closed =
        [](void *data, zwlr_foreign_toplevel_handle_v1 *handle) {
            auto *toplevel = static_cast<Toplevel *>(data);
            WaylandDesktop::Session *session = toplevel->session;
            zwlr_foreign_toplevel_handle_v1_destroy(handle);
            session->toplevels.erase(toplevel->id); // frees `toplevel`
        },
    .parent = [](void *, zwlr_foreign_toplevel_handle_v1 *, zwlr_foreign_toplevel_handle_v1 *) {},
};

const zwlr_foreign_toplevel_manager_v1_listener manager_listener {
    .toplevel =
        [](void *data, zwlr_foreign_toplevel_manager_v1 *, zwlr_foreign_toplevel_handle_v1 *handle) {
            auto *session = static_cast<WaylandDesktop::Session *>(data);
            auto toplevel = std::make_unique<Toplevel>();
            toplevel->session = session;
            toplevel->handle = handle;
            toplevel->id = next_window_id.fetch_add(1);
            zwlr_foreign_toplevel_handle_v1_add_listener(handle, &toplevel_listener, toplevel.get());
            session->toplevels.emplace(toplevel->id, std::move(toplevel));
        },
    .finished =
        [](void *data, zwlr_foreign_toplevel_manager_v1 *manager) {
            auto *session = static_cast<WaylandDesktop::Session *>(data);
            zwlr_foreign_toplevel_manager_v1_destroy(manager);
            session->manager = nullptr;
        },
};

// The idle notification's two events, the same for either idle protocol.
template <typename Notification> void mark_idle(void *data, Notification *)
{
    static_cast<WaylandDesktop::Session *>(data)->idle_since = SteadyClock::now();
}

template <typename Notification> void mark_resumed(void *data, Notification *)
{
    static_cast<WaylandDesktop::Session *>(data)->idle_since.reset();
}

const ext_idle_notification_v1_listener ext_idle_listener {
    .idled = mark_idle<ext_idle_notification_v1>,
    .resumed = mark_resumed<ext_idle_notification_v1>,
};

const org_kde_kwin_idle_timeout_listener kde_idle_listener {
    .idle = mark_idle<org_kde_kwin_idle_timeout>,
    .resumed = mark_resumed<org_kde_kwin_idle_timeout>,
};

const wl_registry_listener registry_listener {
    .global =
        [](void *data, wl_registry *registry, std::uint32_t name, const char *interface, std::uint32_t version) {
            auto *session = static_cast<WaylandDesktop::Session *>(data);
            if (std::strcmp(interface, zwlr_foreign_toplevel_manager_v1_interface.name) == 0 && !session->manager) {
                session->manager = static_cast<zwlr_foreign_toplevel_manager_v1 *>(wl_registry_bind(registry, name,
                    &zwlr_foreign_toplevel_manager_v1_interface, std::min(version, kToplevelManagerVersion)));
                // Listened to from the start: the toplevels it announces are new objects that
                // would otherwise go by unseen.
                zwlr_foreign_toplevel_manager_v1_add_listener(session->manager, &manager_listener, session);
            } else if (std::strcmp(interface, wl_seat_interface.name) == 0 && !session->seat) {
                session->seat = static_cast<wl_seat *>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
            } else if (std::strcmp(interface, ext_idle_notifier_v1_interface.name) == 0 && !session->ext_notifier) {
                session->ext_notifier = static_cast<ext_idle_notifier_v1 *>(
                    wl_registry_bind(registry, name, &ext_idle_notifier_v1_interface, 1));
            } else if (std::strcmp(interface, org_kde_kwin_idle_interface.name) == 0 && !session->kde_idle) {
                session->kde_idle = static_cast<org_kde_kwin_idle *>(
                    wl_registry_bind(registry, name, &org_kde_kwin_idle_interface, 1));
            }
        },
    .global_remove = [](void *, wl_registry *, std::uint32_t) {},
};

// Connects and lists what the compositor offers; nothing when it lists no toplevels.
std::unique_ptr<WaylandDesktop::Session> open_session(
    const QByteArray &display_name, const WaylandDesktopOptions &options)
{
    auto s = std::make_unique<WaylandDesktop::Session>();
    s->display = wl_display_connect(display_name.constData());
    if (!s->display)
        return nullptr;
    s->registry = wl_display_get_registry(s->display);
    wl_registry_add_listener(s->registry, &registry_listener, s.get());
    // The globals first, then the toplevels and idle state the bound objects announce.
    if (!s->round_trip(options.reply_timeout_ms) || (options.toplevels_required && !s->manager))
        return nullptr;
    const auto step = static_cast<std::uint32_t>(std::max<std::int64_t>(options.idle_step.count(), 1));
    if (s->seat && s->ext_notifier) {
        s->ext_notification = ext_idle_notifier_v1_get_idle_notification(s->ext_notifier, step, s->seat);
        ext_idle_notification_v1_add_listener(s->ext_notification, &ext_idle_listener, s.get());
    } else if (s->seat && s->kde_idle) {
        s->kde_timeout = org_kde_kwin_idle_get_idle_timeout(s->kde_idle, s->seat, step);
        org_kde_kwin_idle_timeout_add_listener(s->kde_timeout, &kde_idle_listener, s.get());
    }
    if (!s->round_trip(options.reply_timeout_ms))
        return nullptr;
    return s;
}

} // namespace

std::shared_ptr<WaylandDesktop> WaylandDesktop::open(WaylandDesktopOptions options)
{
    if (qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        return nullptr;
    std::shared_ptr<WaylandDesktop> desktop(new WaylandDesktop(options));
    desktop->session_ = open_session(desktop->display_name_, options);
    if (!desktop->session_)
        return nullptr;
    const Session &s = *desktop->session_;
    desktop->has_idle_ = s.ext_notification || s.kde_timeout;
    desktop->idle_protocol_ = s.ext_notification ? QStringLiteral("ext_idle_notifier_v1")
        : s.kde_timeout                          ? QStringLiteral("org_kde_kwin_idle")
                                                 : QString();
    return desktop;
}

WaylandDesktop::WaylandDesktop(WaylandDesktopOptions options)
    : options_(options)
    , display_name_(qgetenv("WAYLAND_DISPLAY"))
    , sway_socket_(qgetenv("SWAYSOCK"))
{
}

WaylandDesktop::~WaylandDesktop() = default;

QString WaylandDesktop::route() const
{
    QStringList parts { QStringLiteral("wlroots foreign-toplevel") };
    if (!sway_socket_.isEmpty())
        parts << QStringLiteral("sway IPC");
    if (has_idle_)
        parts << idle_protocol_;
    QString text = parts.size() == 1
        ? parts.front()
        : parts.mid(0, parts.size() - 1).join(QStringLiteral(", ")) + QStringLiteral(" and ") + parts.back();
    if (sway_socket_.isEmpty())
        text += QStringLiteral(" (process IDs unknown)");
    if (!has_idle_)
        text += QStringLiteral(" (no idle time)");
    return text;
}

bool WaylandDesktop::idle_available() const
{
    return has_idle_;
}

WaylandDesktop::Session &WaylandDesktop::session()
{
    if (session_)
        return *session_;
    // The one reconnect this call may try.
    session_ = open_session(display_name_, options_);
    if (!session_)
        throw PlatformError("cannot reconnect to Wayland display " + display_name_.toStdString());
    return *session_;
}

void WaylandDesktop::drop_session(const char *what)
{
    session_.reset();
    throw PlatformError(std::string(what) + ": lost the connection to Wayland display " + display_name_.toStdString());
}

void WaylandDesktop::catch_up(Session &s)
{
    if (!s.round_trip(options_.reply_timeout_ms))
        drop_session("reading the compositor's events");
}

void WaylandDesktop::check_connection()
{
    std::lock_guard lock(mutex_);
    catch_up(session());
}

std::optional<ForegroundWindow> WaylandDesktop::foreground()
{
    std::lock_guard lock(mutex_);
    Session &s = session();
    catch_up(s);
    if (!s.manager)
        return std::nullopt; // the compositor stopped listing toplevels
    Toplevel *toplevel = s.activated();
    if (!toplevel)
        return std::nullopt;
    if (toplevel->pid == 0 && !sway_socket_.isEmpty()) {
        // Taken only when sway's focused window is this same application, so a focus change
        // between the two reads never pairs one window with another's process.
        const std::optional<SwayFocusedWindow> focused = sway_focused_window(sway_socket_, options_.reply_timeout_ms);
        if (focused && focused->pid > 0 && focused->app_id == toplevel->app_id)
            toplevel->pid = focused->pid;
    }
    ForegroundWindow window;
    window.window_id = toplevel->id;
    window.pid = toplevel->pid;
    window.title = toplevel->title;
    return window;
}

std::optional<std::vector<DesktopWindow>> WaylandDesktop::windows()
{
    std::lock_guard lock(mutex_);
    Session &s = session();
    catch_up(s);
    if (!s.manager)
        return std::nullopt;
    std::vector<DesktopWindow> windows;
    for (const auto &[id, toplevel] : s.toplevels)
        windows.push_back(DesktopWindow { toplevel->pid, toplevel->app_id, toplevel->title });
    return windows;
}

QString WaylandDesktop::window_class(std::uint64_t window_id)
{
    std::lock_guard lock(mutex_);
    if (!session_)
        return {};
    const Toplevel *toplevel = session_->find(window_id);
    return toplevel ? toplevel->app_id : QString();
}

std::vector<std::int64_t> WaylandDesktop::display_core_pids()
{
    std::lock_guard lock(mutex_);
    const std::int64_t compositor = peer_pid(wl_display_get_fd(session().display));
    if (compositor > 0)
        return { compositor };
    return {};
}

std::int64_t WaylandDesktop::idle_ms()
{
    std::lock_guard lock(mutex_);
    if (!has_idle_)
        return 0;
    Session &s = session();
    catch_up(s);
    if (!s.idle_since)
        return 0;
    const auto since = std::chrono::duration_cast<std::chrono::milliseconds>(SteadyClock::now() - *s.idle_since);
    return options_.idle_step.count() + since.count();
}

bool WaylandDesktop::minimize(std::uint64_t window_id)
{
    std::lock_guard lock(mutex_);
    if (!session_)
        return false;
    Toplevel *toplevel = session_->find(window_id);
    if (!toplevel)
        return false;
    zwlr_foreign_toplevel_handle_v1_set_minimized(toplevel->handle);
    return wl_display_flush(session_->display) >= 0 || errno == EAGAIN;
}

bool WaylandDesktop::request_close(std::uint64_t window_id)
{
    std::lock_guard lock(mutex_);
    if (!session_)
        return false;
    Toplevel *toplevel = session_->find(window_id);
    if (!toplevel)
        return false;
    zwlr_foreign_toplevel_handle_v1_close(toplevel->handle);
    return wl_display_flush(session_->display) >= 0 || errno == EAGAIN;
}

} // namespace norvellix
