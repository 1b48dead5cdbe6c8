#include "assistant/assistant_controller.h"

#include "assistant/engine/assistant_engine.h"
#include "assistant/assistant_logger.h"
#include "assistant/memory/assistant_memory.h"
#include "assistant/assistant_parts.h"
#include "assistant/memory/assistant_store.h"
#include "assistant/companion/companion_window.h"
#include "assistant/engine/reply_generator.h"
#include "base/clock.h"
#include "base/diag.h"
#include "base/json_text.h"
#include "config.h"
#include "platform/platform.h"

#include <QDeadlineTimer>
#include <QPointer>
#include <QTimer>

#include <algorithm>

#include <stdexcept>
#include <utility>

namespace norvellix {

namespace {

const QString kErrorReply
    = QStringLiteral("I encountered an issue analyzing your request. Let me try again with different data.");

QList<QPointer<AssistantEngine>> &released_engines()
{
    static QList<QPointer<AssistantEngine>> engines;
    return engines;
}

Clock &fallback_clock()
{
    static SystemClock clock;
    return clock;
}

QVariant assistant_setting(const char *key)
{
    return config().ASSISTANT_CONFIG.value(QString::fromLatin1(key));
}

bool assistant_flag(const char *key, bool fallback)
{
    const QVariant value = assistant_setting(key);
    return value.isValid() && !value.isNull() ? value.toBool() : fallback;
}

bool is_true(const QVariant &value)
{
    return value.typeId() == QMetaType::Bool && value.toBool();
}

// Of the day parts that had any use, the one with the highest productive share; the earlier part
// wins a tie.
std::optional<QString> preferred_daypart(const DaypartProductivity &dayparts)
{
    const std::pair<const char *, const DaypartStats *> parts[] = {
        { "morning", &dayparts.morning },
        { "afternoon", &dayparts.afternoon },
        { "evening", &dayparts.evening },
    };
    std::optional<QString> best;
    double best_ratio = 0.0;
    for (const auto &[name, stats] : parts) {
        if (stats->total_seconds <= 0)
            continue;
        if (!best || stats->productive_ratio > best_ratio) {
            best = QString::fromLatin1(name);
            best_ratio = stats->productive_ratio;
        }
    }
    return best;
}

// The most counted action; the first counted wins a tie.
std::optional<std::string> favorite_action(const AssistantMemory &memory)
{
    const auto favorites = memory.find("favorite_actions");
    if (favorites == memory.end() || !favorites->is_object())
        return std::nullopt;
    std::optional<std::string> favorite;
    std::int64_t best_count = 0;
    for (const auto &item : favorites->items()) {
        const std::int64_t count = whole_number(item.value()).value_or(0);
        if (!favorite || count > best_count) {
            favorite = item.key();
            best_count = count;
        }
    }
    return favorite;
}

// The week's day parts and most frequent switch as the snapshot a reply carries holds them (its
// records as they were read, empty when the read gave nothing). The analysis of the message read
// them, so the memory refresh after its reply takes them from there instead of reading again.
struct ReplyPatterns {
    std::optional<DaypartProductivity> dayparts;
    std::optional<AppTransition> transition;
};

std::optional<ReplyPatterns> patterns_of_reply(const QVariantMap &engine_data)
{
    const QVariant snapshot = engine_data.value(QStringLiteral("snapshot"));
    if (snapshot.typeId() != QMetaType::QVariantMap)
        return std::nullopt;
    const QVariantMap fields = snapshot.toMap();
    if (!fields.contains(QStringLiteral("daypart_productivity"))
        || !fields.contains(QStringLiteral("transition_pattern")))
        return std::nullopt;
    ReplyPatterns patterns;
    const QVariantMap parts = fields.value(QStringLiteral("daypart_productivity")).toMap();
    if (!parts.isEmpty()) {
        const auto stats = [&parts](const QString &name) {
            const QVariantMap part = parts.value(name).toMap();
            return DaypartStats { part.value(QStringLiteral("total_seconds")).toLongLong(),
                part.value(QStringLiteral("productive_ratio")).toDouble() };
        };
        patterns.dayparts = DaypartProductivity { stats(QStringLiteral("morning")), stats(QStringLiteral("afternoon")),
            stats(QStringLiteral("evening")) };
    }
    const QVariantMap transition = fields.value(QStringLiteral("transition_pattern")).toMap();
    if (!transition.isEmpty()) {
        patterns.transition = AppTransition { transition.value(QStringLiteral("from_app")).toString(),
            transition.value(QStringLiteral("to_app")).toString(), transition.value(QStringLiteral("count")).toInt() };
    }
    return patterns;
}

// The refresh of the inferred member, with the week's patterns of a reply when it carries them.
void refresh_inferred(
    AssistantStore *db, AssistantMemoryStore &memory_store, const std::optional<ReplyPatterns> &shared)
{
    // The database is read before the memory is locked: the lock covers the record only.
    std::optional<QString> daypart;
    std::optional<AppTransition> transition;
    AssistantMemory top_known_apps = AssistantMemory::array();
    if (shared) {
        if (shared->dayparts)
            daypart = preferred_daypart(*shared->dayparts);
        transition = shared->transition;
    } else if (db) {
        if (const std::optional<DaypartProductivity> dayparts = db->get_daypart_productivity(7))
            daypart = preferred_daypart(*dayparts);
        // The first of the two is the most frequent switch, the same as the snapshot's.
        const std::vector<AppTransition> transitions = db->get_app_transition_pattern(2, 7);
        if (!transitions.empty())
            transition = transitions.front();
    }
    if (db) {
        for (const KnownApp &app : db->get_known_apps(3)) {
            if (!app.app_name.isEmpty())
                top_known_apps.push_back(app.app_name.toStdString());
        }
    }

    memory_store.update([&](AssistantMemory &memory) {
        if (!memory.contains("inferred") || !memory["inferred"].is_object())
            memory["inferred"] = AssistantMemory::object();
        // Members are only ever set: what this run cannot compute keeps its earlier value.
        AssistantMemory &inferred = memory["inferred"];
        if (daypart)
            inferred["preferred_daypart"] = daypart->toStdString();
        if (transition) {
            inferred["common_transition"] = AssistantMemory { { "from_app", transition->from_app.toStdString() },
                { "to_app", transition->to_app.toStdString() }, { "count", transition->count } };
        }
        if (const std::optional<std::string> favorite = favorite_action(memory))
            inferred["favorite_action"] = *favorite;
        inferred["top_known_apps"] = top_known_apps;
    });
}

} // namespace

AssistantController::AssistantController(ActivityMonitor *monitor_in, std::shared_ptr<AssistantStore> db_in,
    AssistantLogger *logger_in, QObject *host_app_in, AssistantParts *parts)
    : AssistantFacade(nullptr)
    , monitor(monitor_in)
    , db(std::move(db_in))
    , logger(logger_in ? logger_in : &_create_logger())
    , host_app(host_app_in)
{
    register_assistant_types();
    parts_ = parts;
    if (!parts_) {
        own_parts_ = std::make_unique<ProductionAssistantParts>(fallback_clock(), nullptr);
        parts_ = own_parts_.get();
    }
    try {
        generator = parts_->make_generator(db);
        memory_store = std::make_shared<AssistantMemoryStore>(db);
        rule_engine = parts_->make_engine(monitor, db, memory_store, host_app).release();
        if (!rule_engine)
            throw std::runtime_error("no assistant engine");
        // Emitted on the worker, received here as queued calls.
        connect(rule_engine, &AssistantEngine::response_received, this, &AssistantController::_handle_ai_response);
        connect(rule_engine, &AssistantEngine::status_update, this, &AssistantController::status_changed);
        _init_buddy();
        conversation_history.clear();
        user_preferences = _load_user_preferences();
        _load_assistant_memory();
        _refresh_implicit_memory();
        suggestion_timer = std::make_unique<QTimer>();
        connect(suggestion_timer.get(), &QTimer::timeout, this, &AssistantController::_check_for_suggestions);
        active_suggestions.clear();
        logger->info(QStringLiteral("AssistantController initialized"));
    } catch (...) {
        // Not started yet, so it can go at once.
        delete std::exchange(rule_engine, nullptr);
        throw;
    }
}

AssistantLogger &AssistantController::_create_logger()
{
    return StreamAssistantLogger::instance();
}

AssistantController::~AssistantController()
{
    if (suggestion_timer)
        suggestion_timer->stop();
    if (buddy)
        disconnect(buddy.get(), nullptr, this, nullptr);
    _release_engine();
}

void AssistantController::_release_engine()
{
    AssistantEngine *engine = std::exchange(rule_engine, nullptr);
    if (!engine)
        return;
    disconnect(engine, nullptr, this, nullptr);
    if (engine->isRunning() && !engine_stopped_)
        engine->stop();
    keep_until_finished(engine);
}

void AssistantController::keep_until_finished(AssistantEngine *engine)
{
    if (!engine->isRunning()) {
        delete engine;
        return;
    }
    // Still working: destroyed once its thread has ended (or by the shell's wait at exit), so no
    // thread object ever goes while its thread runs.
    released_engines().append(engine);
    connect(engine, &QThread::finished, engine, &QObject::deleteLater);
    if (engine->isFinished())
        engine->deleteLater();
}

void AssistantController::wait_for_released_engines()
{
    QList<QPointer<AssistantEngine>> engines = std::exchange(released_engines(), {});
    for (const QPointer<AssistantEngine> &engine : engines) {
        if (!engine)
            continue;
        engine->wait();
        delete engine.data();
    }
}

bool AssistantController::wait_for_released_engines(int timeout_ms)
{
    const QDeadlineTimer deadline(timeout_ms);
    QList<QPointer<AssistantEngine>> engines = std::exchange(released_engines(), {});
    for (const QPointer<AssistantEngine> &engine : engines) {
        if (!engine)
            continue;
        if (engine->wait(deadline))
            delete engine.data();
        else
            released_engines().append(engine); // still at work: never destroyed while it runs
    }
    return released_engines().isEmpty();
}

int AssistantController::released_engine_count()
{
    QList<QPointer<AssistantEngine>> &engines = released_engines();
    engines.removeAll(QPointer<AssistantEngine>());
    return static_cast<int>(engines.size());
}

QString AssistantController::_now_iso() const
{
    return parts_->clock().iso_stamp_text();
}

// ---- Start and stop ----

void AssistantController::start()
{
    try {
        rule_engine->start();
        _load_and_apply_preferences();
        const QVariant configured = assistant_setting("suggestion_check_interval");
        const int interval = configured.isValid() && !configured.isNull() ? configured.toInt() : 300000;
        suggestion_timer->start(interval);
        Q_EMIT status_changed(QStringLiteral("Assistant active"));
        logger->info(QStringLiteral("Assistant services started"));
        if (greet_on_start_ && buddy && buddy->isVisible())
            _send_welcome_message();
    } catch (...) {
        logger->error(QStringLiteral("Failed to start assistant: ") + current_error_text());
        Q_EMIT status_changed(QStringLiteral("Assistant error"));
    }
}

void AssistantController::stop()
{
    engine_stopped_ = true;
    if (rule_engine) {
        rule_engine->stop();
        // Past its stop deadline and still in an action: let go, so nothing waits for it.
        if (rule_engine->isRunning())
            _release_engine();
    }
    suggestion_timer->stop();
    if (buddy)
        buddy->cleanup();
    Q_EMIT status_changed(QStringLiteral("Assistant stopped"));
    logger->info(QStringLiteral("Assistant services stopped"));
}

void AssistantController::_send_welcome_message()
{
    process_user_query(
        QStringLiteral("greeting"), QVariantMap { { QStringLiteral("source"), QStringLiteral("system") } });
}

// ---- Companion ----

void AssistantController::_init_buddy()
{
    try {
        if (!assistant_flag("enable_buddy", true))
            return;
        buddy = parts_->make_companion(monitor, db);
        if (!buddy)
            return;
        connect(buddy.get(), &CompanionWindow::message_received, this, &AssistantController::process_user_query);
        connect(buddy.get(), &CompanionWindow::visibility_changed, this, [this](bool visible) {
            try {
                Q_EMIT buddy_visibility_changed(visible);
            } catch (...) {
                logger->error(QStringLiteral("Error forwarding companion visibility: ") + current_error_text());
            }
        });
        _position_buddy();
        logger->info(QStringLiteral("DesktopBuddy initialized"));
    } catch (...) {
        logger->error(QStringLiteral("Failed to initialize buddy: ") + current_error_text());
    }
}

void AssistantController::_position_buddy()
{
    if (!buddy)
        return;
    const std::optional<QRect> area = parts_->available_area();
    if (!area)
        throw std::runtime_error("no primary screen to place the companion on");
    const int reported = buddy->window_size();
    const int size = reported > 0 ? reported : 128;
    // From the area's own origin: panels on the top or the left, or a screen right of another,
    // move the corner with them.
    buddy->place_at(QPoint(area->x() + area->width() - size - 20, area->y() + area->height() - size - 20));
}

void AssistantController::toggle_buddy()
{
    if (!buddy)
        return;
    if (buddy->isVisible()) {
        buddy->hide();
        return;
    }
    buddy->show();
    _position_buddy();
}

// ---- Preferences and memory ----

QVariantMap AssistantController::_load_user_preferences() const
{
    QString character = QStringLiteral("zephel");
    if (db)
        character = db->get_setting(QStringLiteral("assistant_character"), QStringLiteral("zephel"))
                        .value_or(QStringLiteral("zephel"));
    return {
        { QStringLiteral("tone"), QStringLiteral("friendly") },
        { QStringLiteral("detail_level"), QStringLiteral("normal") },
        { QStringLiteral("notifications_enabled"), true },
        { QStringLiteral("proactive_suggestions"), true },
        { QStringLiteral("response_style"), QStringLiteral("balanced") },
        { QStringLiteral("buddy_visible"), true },
        { QStringLiteral("voice_feedback"), false },
        { QStringLiteral("assistant_character"), character },
    };
}

AssistantMemory AssistantController::_load_assistant_memory()
{
    return memory_store->load();
}

void AssistantController::_load_and_apply_preferences()
{
    user_preferences = _load_user_preferences();
    if (generator) {
        QString tone = user_preferences.value(QStringLiteral("tone")).toString();
        if (tone == QLatin1String("friendly"))
            tone = QStringLiteral("supportive");
        if (!tone.isEmpty())
            generator->set_tone(tone);
    }
    if (buddy) {
        if (user_preferences.value(QStringLiteral("buddy_visible"), true).toBool())
            buddy->show();
        else
            buddy->hide();
        buddy->set_character(
            user_preferences.value(QStringLiteral("assistant_character"), QStringLiteral("zephel")).toString());
    }
}

void AssistantController::update_preferences(const QVariantMap &new_preferences)
{
    for (auto it = new_preferences.cbegin(); it != new_preferences.cend(); ++it)
        user_preferences.insert(it.key(), it.value());
    if (db && new_preferences.contains(QStringLiteral("assistant_character"))) {
        try {
            db->set_setting(QStringLiteral("assistant_character"),
                new_preferences.value(QStringLiteral("assistant_character")).toString());
        } catch (...) {
            logger->error(QStringLiteral("Could not save preferences: ") + current_error_text());
        }
    }
    _load_and_apply_preferences();
}

void AssistantController::_save_assistant_memory()
{
    memory_store->update([](AssistantMemory &) {});
}

void AssistantController::_refresh_implicit_memory()
{
    refresh_inferred(db.get(), *memory_store, std::nullopt);
}

void AssistantController::_update_memory_from_response(const ReplyData &structured_data)
{
    const QVariant action = structured_data.value(QStringLiteral("action"));
    const QVariantMap result = structured_data.value(QStringLiteral("action_result")).toMap();
    if (!is_present(action) || !has_true_success(result))
        return;
    const QVariantMap action_map = action.toMap();
    const QString name = action_map.value(QStringLiteral("name")).toString();
    const QVariantMap payload = action_map.value(QStringLiteral("payload")).toMap();

    // What the reply asked to keep.
    const auto keep_asked = [&](AssistantMemory &memory) {
        if (name == QLatin1String("save_preference")) {
            const QString preference = payload.value(QStringLiteral("preference")).toString();
            const char *member = preference == QLatin1String("tone") ? "preferred_tone"
                : preference == QLatin1String("detail_level")        ? "detail_level"
                                                                     : nullptr;
            if (member && payload.contains(QStringLiteral("value")))
                memory[member] = json_from_variant(payload.value(QStringLiteral("value")));
        } else if (name == QLatin1String("save_routine")) {
            const QVariant routine = payload.value(QStringLiteral("routine_name"));
            if (routine.typeId() == QMetaType::QString && !routine.toString().isEmpty()) {
                AssistantMemory &routines = memory["routines"];
                if (!routines.is_object())
                    routines = AssistantMemory::object();
                // Steps that are no list would make the whole stored record unreadable at the next
                // start (its routines would be reset), so they are kept as no steps.
                AssistantMemory steps = json_from_variant(payload.value(QStringLiteral("steps")));
                routines[routine.toString().toStdString()] = steps.is_array() ? steps : AssistantMemory::array();
            }
        }
    };
    const bool counted = memory_store->update([&](AssistantMemory &memory) {
        AssistantMemory &favorites = memory["favorite_actions"];
        if (!favorites.is_object())
            favorites = AssistantMemory::object();
        const std::string key = name.toStdString();
        // Counted in first-counted order: a new name goes last, a known one keeps its place.
        const auto stored = favorites.find(key);
        const std::int64_t count = stored == favorites.end() ? 0 : whole_number(*stored).value_or(0);
        favorites[key] = count + 1;
        keep_asked(memory);
    });
    // At the memory's size limit the count gives way to what the user asked to keep.
    if (!counted && (name == QLatin1String("save_preference") || name == QLatin1String("save_routine")))
        memory_store->update(keep_asked);
}

// ---- Conversation ----

QList<ConversationEntry> AssistantController::get_conversation_history(int limit) const
{
    if (limit <= 0)
        return {};
    return conversation_history.mid(std::max<qsizetype>(0, conversation_history.size() - limit));
}

void AssistantController::clear_conversation_history()
{
    conversation_history.clear();
}

void AssistantController::process_user_query(const QString &query_text, const QVariantMap &context)
{
    try {
        ConversationEntry entry;
        entry.role = QStringLiteral("user");
        entry.content = query_text;
        entry.timestamp = _now_iso();
        entry.source = context.contains(QStringLiteral("source")) ? context.value(QStringLiteral("source")).toString()
                                                                  : QStringLiteral("unknown");
        conversation_history.append(entry);
        Q_EMIT status_changed(QStringLiteral("Processing query..."));
        if (buddy && buddy->isVisible())
            buddy->set_thinking(true);
        if (buddy) {
            if (ChatInputControl *chat = buddy->chat_input()) {
                chat->set_busy(true, QStringLiteral("Working in the background"));
                chat->hide_confirmation_actions();
            }
        }
        // A worker that does not run would never answer: the user gets the apology at once.
        if (!rule_engine || !rule_engine->is_running())
            throw std::runtime_error("assistant engine is not running");
        const QVariantMap query_context = _build_query_context(context);
        rule_engine->process_query(query_text, query_context);
        logger->info(
            QStringLiteral("Processed user query: ") + first_code_points(query_text, 50) + QStringLiteral("..."));
    } catch (...) {
        logger->error(QStringLiteral("Error processing query: ") + current_error_text());
        _send_error_response(query_text);
    }
}

QVariantMap AssistantController::_build_query_context(const QVariantMap &context)
{
    QVariantMap query_context = context;
    const QList<ConversationEntry> recent = get_conversation_history(6);
    QVariantList recent_list;
    QString last_assistant;
    QString last_user;
    for (const ConversationEntry &entry : recent) {
        recent_list.append(entry.to_variant_map());
        if (entry.role == QLatin1String("assistant"))
            last_assistant = entry.content;
        else if (entry.role == QLatin1String("user"))
            last_user = entry.content;
    }
    query_context.insert(QStringLiteral("recent_messages"), recent_list);
    query_context.insert(QStringLiteral("last_assistant_message"), last_assistant);
    query_context.insert(QStringLiteral("last_user_message"), last_user);
    for (auto it = recent.crbegin(); it != recent.crend(); ++it) {
        if (it->role == QLatin1String("assistant") && it->structured_data && !it->structured_data->isEmpty()) {
            query_context.insert(
                QStringLiteral("last_assistant_focus"), it->structured_data->value(QStringLiteral("focus")));
            break;
        }
    }
    query_context.insert(QStringLiteral("resource_profile"), _get_resource_profile().to_variant_map());
    // The focus tab's session as it stands, so a question about it is answered from what the
    // user sees; read here, on the thread the tab lives on.
    if (QObject *host = host_app; host && host->metaObject()->indexOfMethod("focus_session_state()") >= 0) {
        QVariantMap focus_session;
        if (QMetaObject::invokeMethod(
                host, "focus_session_state", Qt::DirectConnection, Q_RETURN_ARG(QVariantMap, focus_session)))
            query_context.insert(QStringLiteral("focus_session"), focus_session);
    }
    // A copy: the worker reads it while this thread goes on changing the memory.
    query_context.insert(QStringLiteral("assistant_memory"), QVariant::fromValue(memory_store->snapshot()));
    return query_context;
}

void AssistantController::_handle_ai_response(const QString &response_text, const QVariantMap &engine_data)
{
    try {
        ReplyData structured = extract_structured_data(response_text);
        for (auto it = engine_data.cbegin(); it != engine_data.cend(); ++it)
            structured.insert(it.key(), it.value());

        ConversationEntry entry;
        entry.role = QStringLiteral("assistant");
        entry.content = response_text;
        entry.timestamp = _now_iso();
        entry.structured_data = structured;
        conversation_history.append(entry);

        _update_memory_from_response(structured);
        // The reply's snapshot holds this message's reads of the week: they are not read twice.
        refresh_inferred(db.get(), *memory_store, patterns_of_reply(engine_data));
        Q_EMIT response_ready(response_text, structured);

        if (buddy) {
            // Thinking ends whether or not the companion can be seen; only speaking needs it.
            buddy->set_thinking(false);
            if (buddy->isVisible())
                buddy->say(response_text, true);
            if (ChatInputControl *chat = buddy->chat_input()) {
                chat->set_busy(false);
                const QVariantMap result = structured.value(QStringLiteral("action_result")).toMap();
                const QVariantMap data = result.value(QStringLiteral("data")).toMap();
                if (is_true(data.value(QStringLiteral("confirmation_required"))))
                    chat->show_confirmation_actions();
                else
                    chat->hide_confirmation_actions();
            }
        }
        Q_EMIT status_changed(QStringLiteral("Ready"));
        logger->info(
            QStringLiteral("AI response generated: ") + first_code_points(response_text, 50) + QStringLiteral("..."));
    } catch (...) {
        logger->error(QStringLiteral("Error handling AI response: ") + current_error_text());
        // The chat must not stay busy with nothing on its way.
        _send_error_response(response_text);
    }
}

void AssistantController::_send_error_response(const QString &)
{
    try {
        Q_EMIT response_ready(kErrorReply, ReplyData { { QStringLiteral("error"), true } });
        if (buddy) {
            buddy->set_thinking(false);
            if (ChatInputControl *chat = buddy->chat_input()) {
                chat->set_busy(false);
                chat->hide_confirmation_actions();
            }
            buddy->say(kErrorReply, true);
        }
    } catch (...) {
        logger->error(QStringLiteral("Error sending the error reply: ") + current_error_text());
    }
}

// ---- Resource profile ----

ResourceProfile AssistantController::_get_resource_profile()
{
    const QVariantMap throttling = assistant_setting("resource_throttling").toMap();
    const QVariant enabled = throttling.value(QStringLiteral("enabled"));
    if (enabled.isValid() && !enabled.isNull() && !enabled.toBool())
        return ResourceProfile {};

    double cpu = 0.0;
    double memory = 0.0;
    bool measured = false;
    try {
        SystemLoadSource *load = parts_->system_load();
        if (load && load->available()) {
            const LoadReading reading = load->read();
            cpu = reading.cpu_percent;
            memory = reading.memory_percent;
            measured = true;
        }
    } catch (...) {
        measured = false;
    }
    if (!measured) {
        // The monitor's stored samples of the last hour stand in for a live reading.
        const std::optional<StoredStatsSummary> summary = db ? db->get_system_stats_summary(1) : std::nullopt;
        cpu = summary ? summary->avg_cpu : 0.0;
        memory = summary ? summary->avg_memory : 0.0;
    }
    return judge_resource_profile(cpu, memory, throttling);
}

} // namespace norvellix
