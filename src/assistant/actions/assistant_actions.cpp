#include "assistant/actions/assistant_actions.h"

#include "assistant/memory/assistant_memory.h"

#include "assistant/memory/assistant_store.h"
#include "base/diag.h"
#include "core/identity/app_identity.h"
#include "core/monitor.h"

#include <QCoreApplication>
#include <QMetaMethod>
#include <QMetaObject>
#include <QSemaphore>
#include <QThread>
#include <QSystemTrayIcon>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <limits>

namespace norvellix {

namespace {

const QString kCapabilityReply = QStringLiteral(
    "I can help with Norvellix controls, quick stats, app launching and closing, local file search, opening folders, "
    "reading text files, moving or renaming files with confirmation, notes, websites, reminders, and a few media "
    "controls right now.");
const QString kHeavySearchReply
    = QStringLiteral("I'm holding off on a broader file search right now because the computer is under load.");
const QString kElevationReply
    = QStringLiteral("That app needs administrator elevation, so I can't open it silently from here.");
const QString kNotFoundReply = QStringLiteral("I couldn't find that app on this computer yet.");
const QString kGenericReplyPrefix = QStringLiteral("I tried to help with that, but something got in the way: ");

ActionResult failure(const QString &message)
{
    return ActionResult { false, message, std::nullopt };
}

// The balloon on the host's tray icon, shown from the user-interface thread: the tray's own
// show_message (which escapes the text as every balloon of the program does) when it has one,
// else the plain Qt balloon.
void show_on_tray(QObject *host, const QString &title, const QString &message)
{
    auto *tray = qobject_cast<QSystemTrayIcon *>(host->property("tray_icon").value<QObject *>());
    if (!tray)
        return;
    static const QByteArray signature
        = QMetaObject::normalizedSignature("show_message(QString,QString,QSystemTrayIcon::MessageIcon,int)");
    // A queued call copies its arguments by type, and Qt does not register this enum itself.
    qRegisterMetaType<QSystemTrayIcon::MessageIcon>();
    if (tray->metaObject()->indexOfMethod(signature.constData()) >= 0) {
        QMetaObject::invokeMethod(tray, "show_message", Qt::QueuedConnection, Q_ARG(QString, title),
            Q_ARG(QString, message), Q_ARG(QSystemTrayIcon::MessageIcon, QSystemTrayIcon::Information),
            Q_ARG(int, 10000));
    } else {
        tray->showMessage(title, message);
    }
}

// The balloon through the host's slot, else on its tray (on the host's thread), else nothing.
// Usable from any thread and without an executor, so a delayed balloon needs none.
void show_tray_message_via(const QPointer<QObject> &host, const QString &title, const QString &message)
{
    QObject *target = host.data();
    if (!target)
        return;
    static const QByteArray signature = QMetaObject::normalizedSignature("assistant_show_message(QString,QString,int)");
    if (target->metaObject()->indexOfMethod(signature.constData()) >= 0
        && QMetaObject::invokeMethod(target, "assistant_show_message", Qt::QueuedConnection, Q_ARG(QString, title),
            Q_ARG(QString, message), Q_ARG(int, 3000))) {
        return;
    }
    QMetaObject::invokeMethod(
        target,
        [host, title, message] {
            run_guarded(QStringLiteral("Could not show the assistant's balloon: "), [&] {
                if (QObject *live = host.data())
                    show_on_tray(live, title, message);
            });
        },
        Qt::QueuedConnection);
}

} // namespace

ActionError::ActionError(const QString &text)
    : ActionError(Kind::plain, 0, text)
{
}

ActionError::ActionError(Kind kind, int error_number, const QString &text)
    : std::runtime_error(text.toStdString())
    , kind_(kind)
    , error_number_(error_number)
{
}

ActionError ActionError::with_errno(int error_number, const QString &text)
{
    return ActionError(Kind::error_number, error_number, text);
}

ActionError ActionError::elevation(const QString &text)
{
    return ActionError(Kind::elevation, 740, text);
}

namespace payload {

bool given(const QVariant &value)
{
    return is_present(value);
}

QString text(const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return {};
    return value.toString();
}

std::int64_t whole_number(const QVariant &value)
{
    constexpr auto kMax = std::numeric_limits<std::int64_t>::max();
    constexpr auto kMin = std::numeric_limits<std::int64_t>::min();
    switch (value.typeId()) {
    case QMetaType::Bool:
        return value.toBool() ? 1 : 0;
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::UInt:
        return value.toLongLong();
    case QMetaType::ULongLong:
        return static_cast<std::int64_t>(std::min<qulonglong>(value.toULongLong(), static_cast<qulonglong>(kMax)));
    case QMetaType::Double:
    case QMetaType::Float: {
        const double number = std::trunc(value.toDouble());
        if (std::isnan(number))
            break;
        if (number >= 9223372036854775807.0)
            return kMax;
        if (number <= -9223372036854775808.0)
            return kMin;
        return static_cast<std::int64_t>(number);
    }
    case QMetaType::QString: {
        const QString trimmed = value.toString().trimmed();
        qsizetype at = 0;
        bool negative = false;
        if (at < trimmed.size() && (trimmed[at] == QLatin1Char('+') || trimmed[at] == QLatin1Char('-'))) {
            negative = trimmed[at] == QLatin1Char('-');
            ++at;
        }
        if (at == trimmed.size())
            break;
        // Accumulated on the negative side, which holds the one extra value.
        std::int64_t number = 0;
        bool saturated = false;
        for (; at < trimmed.size(); ++at) {
            const QChar c = trimmed[at];
            if (c < QLatin1Char('0') || c > QLatin1Char('9'))
                throw ActionError(QStringLiteral("\"%1\" is not a whole number").arg(value.toString()));
            const int digit = c.unicode() - u'0';
            if (number < (kMin + digit) / 10)
                saturated = true;
            if (!saturated)
                number = number * 10 - digit;
        }
        if (saturated)
            return negative ? kMin : kMax;
        if (negative)
            return number;
        return number == kMin ? kMax : -number;
    }
    default:
        break;
    }
    throw ActionError(QStringLiteral("\"%1\" is not a whole number").arg(value.toString()));
}

} // namespace payload

AssistantActionExecutor::AssistantActionExecutor(ActivityMonitor *monitor, AssistantStore *db, QObject *host_app,
    const Platform &platform, Clock &clock, std::shared_ptr<AssistantMemoryStore> memory)
    : monitor_(monitor)
    , db_(db)
    , host_app_(host_app)
    , platform_(platform)
    , clock_(clock)
    , memory_(memory ? std::move(memory) : std::make_shared<AssistantMemoryStore>(nullptr))
{
    launch_cache = _load_launch_cache();
}

AssistantActionExecutor::~AssistantActionExecutor() = default;

const std::vector<std::pair<QString, AssistantActionExecutor::Handler>> &AssistantActionExecutor::catalogue()
{
    using E = AssistantActionExecutor;
    static const std::vector<std::pair<QString, Handler>> table {
        { QStringLiteral("show_dashboard"), &E::_show_dashboard },
        { QStringLiteral("show_analytics"), &E::_show_analytics },
        { QStringLiteral("show_focus"), &E::_show_focus },
        { QStringLiteral("show_settings"), &E::_show_settings },
        { QStringLiteral("start_focus_session"), &E::_start_focus_session },
        { QStringLiteral("start_break_timer"), &E::_start_break_timer },
        { QStringLiteral("pause_monitoring"), &E::_pause_monitoring },
        { QStringLiteral("resume_monitoring"), &E::_resume_monitoring },
        { QStringLiteral("show_stats"), &E::_show_stats },
        { QStringLiteral("show_status"), &E::_show_status },
        { QStringLiteral("open_calculator"), &E::_open_calculator },
        { QStringLiteral("open_notepad"), &E::_open_notepad },
        { QStringLiteral("open_explorer"), &E::_open_explorer },
        { QStringLiteral("open_task_manager"), &E::_open_task_manager },
        { QStringLiteral("open_documents"), &E::_open_documents },
        { QStringLiteral("open_downloads"), &E::_open_downloads },
        { QStringLiteral("open_website"), &E::_open_website },
        { QStringLiteral("open_website_alias"), &E::_open_website_alias },
        { QStringLiteral("launch_app"), &E::_launch_app },
        { QStringLiteral("close_app"), &E::_close_app },
        { QStringLiteral("force_close_app"), &E::_force_close_app },
        { QStringLiteral("close_current_app"), &E::_close_current_app },
        { QStringLiteral("list_running_apps"), &E::_list_running_apps },
        { QStringLiteral("search_path"), &E::_search_path },
        { QStringLiteral("open_path"), &E::_open_path_action },
        { QStringLiteral("list_directory"), &E::_list_directory },
        { QStringLiteral("read_text_file"), &E::_read_text_file },
        { QStringLiteral("rename_path"), &E::_rename_path },
        { QStringLiteral("move_path"), &E::_move_path },
        { QStringLiteral("delete_path"), &E::_delete_path },
        { QStringLiteral("confirm_pending_action"), &E::_confirm_pending_action },
        { QStringLiteral("cancel_pending_action"), &E::_cancel_pending_action },
        { QStringLiteral("create_note"), &E::_create_note },
        { QStringLiteral("set_reminder"), &E::_set_reminder },
        { QStringLiteral("save_preference"), &E::_save_preference },
        { QStringLiteral("save_routine"), &E::_save_routine },
        { QStringLiteral("execute_routine"), &E::_execute_routine },
        { QStringLiteral("play_pause_media"), &E::_send_media_key },
        { QStringLiteral("next_track"), &E::_send_media_key },
        { QStringLiteral("previous_track"), &E::_send_media_key },
        { QStringLiteral("volume_up"), &E::_send_media_key },
        { QStringLiteral("volume_down"), &E::_send_media_key },
        { QStringLiteral("volume_mute"), &E::_send_media_key },
    };
    return table;
}

ActionResult AssistantActionExecutor::execute(const QString &action_name, const QVariantMap &payload)
{
    const QString name = action_name.toLower().trimmed();
    const auto &table = catalogue();
    const auto entry = std::find_if(table.begin(), table.end(), [&](const auto &item) { return item.first == name; });
    if (entry == table.end())
        return failure(kCapabilityReply);

    try {
        const QVariantMap profile = payload.value(QStringLiteral("_resource_profile")).toMap();
        const bool allow_heavy = !profile.contains(QStringLiteral("allow_heavy_actions"))
            || payload::given(profile.value(QStringLiteral("allow_heavy_actions")));
        if (!allow_heavy && name == QLatin1String("search_path"))
            return failure(kHeavySearchReply);
        if (!allow_heavy && name == QLatin1String("launch_app")) {
            QVariantMap light = payload;
            light.insert(QStringLiteral("_skip_discovery"), true);
            return (this->*entry->second)(light);
        }
        return (this->*entry->second)(payload);
    } catch (const ActionError &error) {
        if (error.kind() == ActionError::Kind::elevation)
            return failure(kElevationReply);
        if (error.kind() == ActionError::Kind::error_number && error.error_number() == ENOENT)
            return failure(kNotFoundReply);
        return failure(kGenericReplyPrefix + QString::fromUtf8(error.what()));
    } catch (const PlatformError &error) {
        if (error.error_number() == ENOENT)
            return failure(kNotFoundReply);
        return failure(kGenericReplyPrefix + QString::fromUtf8(error.what()));
    } catch (const std::exception &error) {
        return failure(kGenericReplyPrefix + QString::fromUtf8(error.what()));
    } catch (...) {
        return failure(kGenericReplyPrefix + QStringLiteral("unknown error"));
    }
}

bool AssistantActionExecutor::can_find_app(const QString &name)
{
    try {
        // Only an application with a window counts: a command-line tool (date, top, nice) is
        // never started for a word.
        const QString key = AppIdentity::normalize_key(name);
        if (key.isEmpty())
            return false;
        if (const AppAlias *alias = find_alias(key)) {
#if defined(Q_OS_WIN)
            return true;
#else
            // A table name counts when one of its programs is installed.
            if (!platform_.app_launcher)
                return true;
            return std::any_of(alias->linux_commands.begin(), alias->linux_commands.end(), [&](const QString &command) {
                return platform_.app_launcher->target_kind(command) != LaunchTargetKind::missing;
            });
#endif
        }
        for (const auto &[cached, target] : launch_cache) {
            if (cached == key && !target.isEmpty() && is_application_target(target))
                return true;
        }
        if (db_) {
            for (const KnownApp &app : db_->get_known_apps(30)) {
                if ((AppIdentity::normalize_key(app.app_name) == key
                        || AppIdentity::normalize_key(app.raw_app_name) == key)
                    && is_application_target(app.raw_app_name.trimmed()))
                    return true;
            }
        }
        if (is_installed_program(name.trimmed().toLower()))
            return true;
        if (!platform_.app_discovery)
            return false;
        const QStringList hits = platform_.app_discovery->hits(key, _executable_candidates(key));
        return std::any_of(hits.begin(), hits.end(), [&](const QString &hit) { return is_application_target(hit); });
    } catch (...) {
        return false;
    }
}

bool AssistantActionExecutor::is_app_running(const QString &name)
{
    try {
        return !_find_running_app_processes(name).empty();
    } catch (...) {
        return false;
    }
}

std::optional<QVariantMap> AssistantActionExecutor::_read_host_state(const char *method)
{
    QObject *host = host_app_.data();
    const QByteArray name(method);
    if (!host || host->metaObject()->indexOfMethod(QByteArray(name + "()").constData()) < 0)
        return std::nullopt;
    const auto read = [name](QObject *target, QVariantMap *value) {
        return QMetaObject::invokeMethod(target, name.constData(), Qt::DirectConnection, Q_RETURN_ARG(QVariantMap, *value));
    };
    if (host->thread() == QThread::currentThread()) {
        QVariantMap value;
        return read(host, &value) ? std::optional<QVariantMap>(value) : std::nullopt;
    }
    // The worker waits a bounded time, so a host that is busy or shutting down never holds it.
    struct Answer {
        QSemaphore done;
        QVariantMap value;
        bool ok = false;
    };
    const auto answer = std::make_shared<Answer>();
    const QPointer<QObject> target = host_app_;
    QMetaObject::invokeMethod(
        host,
        [target, answer, read] {
            if (target)
                answer->ok = read(target.data(), &answer->value);
            answer->done.release();
        },
        Qt::QueuedConnection);
    if (!answer->done.tryAcquire(1, 2000) || !answer->ok)
        return std::nullopt;
    return answer->value;
}

bool AssistantActionExecutor::_invoke_host_app(const char *method, const QVariantList &args)
{
    QObject *host = host_app_.data();
    if (!host || args.size() > 10)
        return false;
    // Integers and booleans go as int, everything else as text; the values live here until the
    // queued call has copied them.
    std::vector<int> numbers;
    std::vector<QString> texts;
    numbers.reserve(args.size());
    texts.reserve(args.size());
    QByteArray signature = QByteArray(method) + '(';
    std::vector<QGenericArgument> wrapped;
    for (const QVariant &arg : args) {
        if (!wrapped.empty())
            signature += ',';
        switch (arg.typeId()) {
        case QMetaType::Bool:
        case QMetaType::Int:
        case QMetaType::LongLong:
        case QMetaType::UInt:
        case QMetaType::ULongLong:
        case QMetaType::Short:
        case QMetaType::UShort:
            numbers.push_back(static_cast<int>(std::clamp<qlonglong>(
                arg.toLongLong(), std::numeric_limits<int>::min(), std::numeric_limits<int>::max())));
            wrapped.push_back(Q_ARG(int, numbers.back()));
            signature += "int";
            break;
        default:
            texts.push_back(payload::text(arg));
            wrapped.push_back(Q_ARG(QString, texts.back()));
            signature += "QString";
            break;
        }
    }
    signature += ')';
    const int index = host->metaObject()->indexOfMethod(QMetaObject::normalizedSignature(signature.constData()));
    if (index < 0)
        return false;
    wrapped.resize(10);
    const QMetaMethod slot = host->metaObject()->method(index);
    return slot.invoke(host, Qt::QueuedConnection, wrapped[0], wrapped[1], wrapped[2], wrapped[3], wrapped[4],
        wrapped[5], wrapped[6], wrapped[7], wrapped[8], wrapped[9]);
}

void AssistantActionExecutor::_show_tray_message(const QString &title, const QString &message)
{
    show_tray_message_via(host_app_, title, message);
}

void AssistantActionExecutor::_schedule_tray_message(
    std::int64_t delay_ms, const QString &title, const QString &message)
{
    const int delay = static_cast<int>(
        std::clamp<std::int64_t>(delay_ms, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
    if (_invoke_host_app("assistant_schedule_message", { delay, title, message }))
        return;
    QCoreApplication *app = QCoreApplication::instance();
    if (!app || !host_app_)
        return; // nothing could ever show it
    // The worker runs no event loop, so the timer is armed on the user-interface thread. It
    // keeps only a guarded pointer to the host: the executor may be gone when it fires.
    const QPointer<QObject> host = host_app_;
    QMetaObject::invokeMethod(
        app,
        [host, delay, title, message] {
            run_guarded(QStringLiteral("Could not schedule the assistant's balloon: "), [&] {
                QTimer::singleShot(std::max(0, delay), QCoreApplication::instance(), [host, title, message] {
                    run_guarded(QStringLiteral("Could not show the assistant's balloon: "),
                        [&] { show_tray_message_via(host, title, message); });
                });
            });
        },
        Qt::QueuedConnection);
}

std::int64_t AssistantActionExecutor::clamped_delay_minutes(std::int64_t minutes)
{
    return std::clamp<std::int64_t>(minutes, -kMaxDelayMinutes, kMaxDelayMinutes);
}

bool AssistantActionExecutor::_is_left_alone(std::int64_t pid, std::span<const std::int64_t> display_core) const
{
    if (!platform_.processes)
        return true;
    return is_protected_process(*platform_.processes, pid, display_core);
}

std::vector<std::int64_t> AssistantActionExecutor::display_core_pids() const
{
    if (!platform_.foreground)
        return {};
    try {
        return platform_.foreground->display_core_pids();
    } catch (...) {
        // An unreadable display leaves the protected names as the only guard.
        return {};
    }
}

QString AssistantActionExecutor::local_iso_now() const
{
    return format_local(clock_.now(), "%Y-%m-%dT%H:%M:%S.%f");
}

FileOps &AssistantActionExecutor::file_ops() const
{
    if (!platform_.file_ops)
        throw ActionError(QStringLiteral("file changes are not available on this system"));
    return *platform_.file_ops;
}

} // namespace norvellix
