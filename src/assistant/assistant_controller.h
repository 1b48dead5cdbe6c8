#pragma once

#include "assistant/assistant_context.h"
#include "base/clock.h"
#include "core/assistant_facade.h"

#include <QList>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

#include <memory>
#include <optional>

class QTimer;

namespace norvellix {

class ActivityMonitor;
class AssistantEngine;
class AssistantLogger;
class AssistantMemoryStore;
class AssistantParts;
class AssistantStore;
class CompanionWindow;
class ReplyGenerator;

// The start of the active focus session as stored: a local time in ISO form ("T") or the
// database's form (a blank), with or without a fraction. Throws std::runtime_error for any other
// text.
WallTime parse_start_time(const QString &text);

// The chat assistant's hub on the user-interface thread: it owns the engine whose worker answers
// the queries, the companion and the reply generator, keeps the conversation, the preferences and
// the memory, judges the machine's load for every message, and every few minutes (300 s unless
// the configuration says otherwise) under normal load announces the analyser's findings as
// suggestions. Started once and stopped once; switching the assistant on again builds a new one.
// No exception leaves a slot or the timer.
class AssistantController final : public AssistantFacade {
    Q_OBJECT

public:
    // `db` is shared with the engine, which may outlive the controller. Null `logger`: the
    // process-wide one; null `parts`: the program's parts without a load source of their own.
    // The configuration is config(). Failures other than the companion's reach the caller.
    AssistantController(ActivityMonitor *monitor, std::shared_ptr<AssistantStore> db, AssistantLogger *logger = nullptr,
        QObject *host_app = nullptr, AssistantParts *parts = nullptr);
    // An engine whose worker still runs is not destroyed here: it goes once its thread has
    // finished, or at wait_for_released_engines().
    ~AssistantController() override;

    // Starts the engine and the suggestion timer, applies the preferences and greets through a
    // visible companion; failures are logged and reported as "Assistant error".
    void start() override;
    // Stops the engine (bounded wait), the timer and the companion. An engine whose worker is
    // still busy after its stop deadline (an action that hangs) is let go: it is kept alive until
    // its thread ends, never waited for here. Failures reach the caller.
    void stop() override;
    void update_preferences(const QVariantMap &new_preferences) override;
    void set_greeting(bool greet) override { greet_on_start_ = greet; }

    // Waits for every engine that outlived its controller and destroys it. The program calls it
    // after the event loop, before the monitor and the database go. User-interface thread only.
    static void wait_for_released_engines();
    // As above, but for at most `timeout_ms`: engines whose threads still run then are kept, not
    // destroyed. True when none is left running.
    static bool wait_for_released_engines(int timeout_ms);
    // Destroys an engine whose thread has ended, or keeps one still running until it ends (then
    // deleteLater) and for wait_for_released_engines(). Takes ownership.
    static void keep_until_finished(AssistantEngine *engine);
    // Engines handed over and not destroyed yet.
    static int released_engine_count();

    // Conversation.
    void _handle_ai_response(const QString &response_text, const QVariantMap &engine_data = {});
    QVariantMap _build_query_context(const QVariantMap &context = {});
    void _send_error_response(const QString &original_query);
    QList<ConversationEntry> get_conversation_history(int limit = 50) const;
    void clear_conversation_history();

    // Preferences, memory and companion.
    QVariantMap _load_user_preferences() const;
    AssistantMemory _load_assistant_memory();
    void _load_and_apply_preferences();
    void _refresh_implicit_memory();
    void _save_assistant_memory();
    void _update_memory_from_response(const ReplyData &structured_data);
    void _init_buddy();
    void _position_buddy();
    void _send_welcome_message();
    void toggle_buddy();
    // The process-wide logger "Norvellix.Assistant": INFO and above on standard error, one
    // writer however many controllers use it.
    static AssistantLogger &_create_logger();

    ResourceProfile _get_resource_profile();

    // Suggestions.
    static QList<SuggestionAction> _get_suggestion_actions(const QString &condition_type);
    static int _get_suggestion_priority(const QString &condition_type);
    bool _is_suggestion_active(const AssistantSuggestion &suggestion) const;
    void handle_suggestion_action(const QString &suggestion_id, const QString &action_id);
    void _start_break_timer();
    void _enable_focus_mode();
    void _start_quick_break();
    void _show_stretch_guide();
    void _start_focus_session();
    QVariantMap _analyze_current_conditions();
    std::optional<AssistantSuggestion> _create_proactive_suggestion(
        const QString &condition_type, const QVariantMap &data);

    ActivityMonitor *const monitor;
    const std::shared_ptr<AssistantStore> db;
    AssistantLogger *const logger;
    QObject *const host_app;
    std::unique_ptr<ReplyGenerator> generator;
    AssistantEngine *rule_engine = nullptr;
    std::unique_ptr<CompanionWindow> buddy;
    QList<ConversationEntry> conversation_history;
    QVariantMap user_preferences;
    // The one holder of the memory, shared with the engine's actions.
    std::shared_ptr<AssistantMemoryStore> memory_store;
    std::unique_ptr<QTimer> suggestion_timer;
    QList<AssistantSuggestion> active_suggestions;

public Q_SLOTS:
    void process_user_query(const QString &query_text, const QVariantMap &context = {});
    void _check_for_suggestions();

Q_SIGNALS:
    void buddy_visibility_changed(bool visible);

private:
    void _release_engine();
    QString _now_iso() const;

    std::unique_ptr<AssistantParts> own_parts_;
    AssistantParts *parts_ = nullptr;
    bool engine_stopped_ = false;
    bool greet_on_start_ = true;
};

} // namespace norvellix
