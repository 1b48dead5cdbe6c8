#include "assistant/engine/wellbeing_rule_engine.h"

#include "assistant/memory/assistant_memory.h"
#include "assistant/memory/assistant_store.h"
#include "assistant/analysis/data_analyzer.h"
#include "assistant/analysis/query_analyzer.h"
#include "assistant/memory/message_reads.h"
#include "base/diag.h"
#include "base/random.h"

#include <QDeadlineTimer>

namespace norvellix {

namespace {

const QString kAnalyzing = QStringLiteral("Analyzing patterns...");
// The most characters the chat box's line edit takes (QLineEdit's maximum length).
constexpr qsizetype kChatBoxLimit = 32767;
const QString kReady = QStringLiteral("Ready");

struct FallbackRow {
    QStringList words; // any of them, as a substring of the lower-cased query; none: every query
    QString texts[2];
};

const FallbackRow kFallbackRows[] = {
    { { QStringLiteral("wellbeing"), QStringLiteral("doing") },
        { QStringLiteral("I'm still pulling together your wellbeing metrics. Ask me again in a moment."),
            QStringLiteral("I need one more pass over your usage data before I can answer that properly.") } },
    { { QStringLiteral("?") },
        { QStringLiteral("I can answer that once I finish reading today's activity patterns."),
            QStringLiteral("I'm checking your recent usage trends so I can give you a real answer.") } },
    { {},
        { QStringLiteral("I'm looking at your latest digital habits now."),
            QStringLiteral("Let me check today's activity patterns before I answer.") } },
};

// Null for an absent text, so the payload says "none" rather than "".
QVariant text_or_null(const QString &text)
{
    return text.isNull() ? QVariant() : QVariant(text);
}

// The focus of a message that names none of the topics the analyser answers.
bool names_no_topic(const QString &focus)
{
    return focus == QLatin1String("general") || focus == QLatin1String("acknowledgement");
}

} // namespace

const QSet<QString> WellbeingRuleEngine::ACTION_ONLY_NAMES {
    // Applications.
    QStringLiteral("launch_app"),
    QStringLiteral("close_app"),
    QStringLiteral("force_close_app"),
    QStringLiteral("close_current_app"),
    QStringLiteral("list_running_apps"),
    // Websites.
    QStringLiteral("open_website"),
    QStringLiteral("open_website_alias"),
    // Files and folders.
    QStringLiteral("open_path"),
    QStringLiteral("search_path"),
    QStringLiteral("list_directory"),
    QStringLiteral("read_text_file"),
    QStringLiteral("rename_path"),
    QStringLiteral("move_path"),
    QStringLiteral("delete_path"),
    // Pending confirmation.
    QStringLiteral("confirm_pending_action"),
    QStringLiteral("cancel_pending_action"),
    // Notes and reminders.
    QStringLiteral("create_note"),
    QStringLiteral("set_reminder"),
    // Media keys.
    QStringLiteral("play_pause_media"),
    QStringLiteral("next_track"),
    QStringLiteral("previous_track"),
    QStringLiteral("volume_up"),
    QStringLiteral("volume_down"),
    QStringLiteral("volume_mute"),
};

WellbeingRuleEngine::WellbeingRuleEngine(std::unique_ptr<QueryAnalyzer> analyzer,
    std::unique_ptr<ActionExecutor> executor, std::shared_ptr<RandomSource> random, std::shared_ptr<AssistantStore> db,
    std::shared_ptr<AssistantMemoryStore> memory)
    : db_(std::move(db))
    , reads_(dynamic_cast<MessageReads *>(db_.get()))
    , memory_(std::move(memory))
    , random_(std::move(random))
    , analyzer_(std::move(analyzer))
    , executor_(std::move(executor))
{
    register_assistant_types();
}

WellbeingRuleEngine::~WellbeingRuleEngine()
{
    if (isRunning()) {
        running_ = false;
        process_query(QString(), QVariantMap());
        wait();
    }
}

const WellbeingAnalyzer *WellbeingRuleEngine::analyzer() const
{
    return dynamic_cast<const WellbeingAnalyzer *>(analyzer_.get());
}

void WellbeingRuleEngine::process_query(const QString &user_input, const QVariantMap &context)
{
    {
        std::lock_guard lock(mutex_);
        queue_.emplace_back(user_input, context);
    }
    wake_.notify_one();
}

void WellbeingRuleEngine::stop()
{
    running_ = false;
    process_query(QString(), QVariantMap());
    wait(QDeadlineTimer(1000));
}

bool WellbeingRuleEngine::take(Item &item)
{
    std::unique_lock lock(mutex_);
    // The running flag is cleared only by stop(), which always queues its wake-up item, so the
    // worker sleeps until there is something to take and costs nothing while the program idles.
    wake_.wait(lock, [this] { return !queue_.empty() || !running_; });
    if (queue_.empty())
        return false;
    item = std::move(queue_.front());
    queue_.pop_front();
    return true;
}

void WellbeingRuleEngine::run()
{
    try {
        while (running_) {
            Item item;
            if (!take(item))
                continue;
            if (_is_wake_up_item(running_, item.first, item.second))
                break;
            Q_EMIT status_update(kAnalyzing);
            answer(item);
            Q_EMIT status_update(kReady);
        }
    } catch (...) {
        diag_line(QStringLiteral("Assistant engine stopped after an error: ") + current_error_text());
    }
}

void WellbeingRuleEngine::answer(const Item &item)
{
    try {
        reply(item);
    } catch (...) {
        diag_line(QStringLiteral("Response generation error: ") + current_error_text());
        Q_EMIT response_received(_natural_fallback(item.first), QVariantMap { { QStringLiteral("error"), true } });
    }
}

void WellbeingRuleEngine::reply(const Item &item)
{
    const auto &[text, context] = item;
    if (!analyzer_)
        throw std::runtime_error("no analyser");
    // The analysis, the composition and the action share one set of reads.
    const MessageReads::Scope message(reads_);
    const AssistantInsight insight = analyzer_->analyze_query(text, context);

    QVariantMap payload {
        { QStringLiteral("focus"), text_or_null(insight.focus) },
        { QStringLiteral("snapshot"), insight.snapshot.to_variant_map() },
        { QStringLiteral("action"), insight.action ? QVariant(insight.action->to_variant_map()) : QVariant() },
        { QStringLiteral("generated_at"), text_or_null(insight.generated_at) },
    };
    QString reply_text = insight.response;

    // Only a clear yes confirms the change that waits for one: any other reply cancels it first,
    // and a request in that reply is then handled as usual.
    const QString action_name = insight.action ? insight.action->name : QString();
    std::optional<QString> cancelled;
    if (executor_ && action_name != QLatin1String("confirm_pending_action")
        && action_name != QLatin1String("cancel_pending_action"))
        cancelled = executor_->cancel_waiting_change();

    if (insight.action) {
        // The executor works on a copy that also carries the machine's load judgement; the
        // action in the reply stays as the analyser made it.
        QVariantMap action_payload = insight.action->payload.value_or(QVariantMap());
        const QVariant profile = context.value(QStringLiteral("resource_profile"));
        action_payload.insert(QStringLiteral("_resource_profile"),
            profile.isValid() && !profile.isNull() ? profile : QVariant(QVariantMap()));
        // A message as long as the chat box takes may have been cut there; a note says so.
        if (text.size() >= kChatBoxLimit)
            action_payload.insert(QStringLiteral("_input_cut"), true);
        if (!executor_)
            throw std::runtime_error("no action executor");
        const ActionResult result = executor_->execute(insight.action->name, action_payload);
        payload.insert(QStringLiteral("action_result"), result.to_variant_map());
        reply_text = _merge_action_response(reply_text, result, insight.action->name, insight.focus);
    }
    if (cancelled) {
        // A reply that asks for nothing and names no topic ("leave it", "wait", "what?") was an
        // answer to the question: the cancellation is the whole reply, not the day's overview.
        const bool answered = insight.action || !names_no_topic(insight.focus);
        reply_text
            = answered && !reply_text.trimmed().isEmpty() ? *cancelled + QLatin1Char(' ') + reply_text : *cancelled;
    }
    Q_EMIT response_received(reply_text, payload);
}

QString WellbeingRuleEngine::_merge_action_response(const QString &base_response,
    const std::optional<ActionResult> &result, const QString &action_name, const QString &focus)
{
    if (!result)
        return base_response;
    const QString message = result->message.trimmed();
    if (message.isEmpty())
        return base_response;
    // The analyser's answer joins the action's outcome only where it answers a question about the
    // user's day that the message asked beside the action ("start a focus session" and how
    // productive the day is). A desktop task's outcome stands alone, and no greeting, small talk,
    // overview or coaching is added to any action: words such as "plan" or "archive" in a file
    // name say nothing about what the user wants to hear.
    static const QSet<QString> answered_topics { QStringLiteral("screen_time"), QStringLiteral("recent_activity"),
        QStringLiteral("comparison"), QStringLiteral("pattern"), QStringLiteral("productivity"),
        QStringLiteral("break"), QStringLiteral("apps") };
    if (ACTION_ONLY_NAMES.contains(action_name) || !answered_topics.contains(focus))
        return message;
    if (base_response.isEmpty())
        return message;
    // A reply that waits for a yes ends with that question, so the user sees what to answer.
    const bool asks_for_yes = result->data && result->data->value(QStringLiteral("confirmation_required")).toBool();
    const QString merged
        = asks_for_yes ? base_response + QLatin1Char(' ') + message : message + QLatin1Char(' ') + base_response;
    return WellbeingAnalyzer::_without_repeated_sentences(merged);
}

bool WellbeingRuleEngine::_is_wake_up_item(bool running, const QString &text, const QVariantMap &context)
{
    // An empty query sent while the engine runs is a query like any other.
    return !running && text.isEmpty() && context.isEmpty();
}

QString WellbeingRuleEngine::_natural_fallback(const QString &query) const
{
    const QString lowered = query.toLower();
    for (const FallbackRow &row : kFallbackRows) {
        bool matches = row.words.isEmpty();
        for (const QString &word : row.words)
            matches = matches || lowered.contains(word);
        if (matches)
            return row.texts[random_ ? random_->index(2) : 0];
    }
    return kFallbackRows[std::size(kFallbackRows) - 1].texts[0];
}

} // namespace norvellix
