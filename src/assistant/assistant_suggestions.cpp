// The controller's proactive suggestions: the periodic check, the rule against repeats and the
// reactions a suggestion offers.

#include "assistant/assistant_controller.h"

#include "assistant/engine/assistant_engine.h"
#include "assistant/assistant_logger.h"
#include "assistant/assistant_parts.h"
#include "assistant/memory/assistant_store.h"
#include "assistant/analysis/data_analyzer.h"
#include "assistant/engine/reply_generator.h"
#include "base/clock.h"
#include "base/diag.h"
#include "config.h"

#include <QDate>
#include <QRegularExpression>

#include <chrono>
#include <stdexcept>

namespace norvellix {

namespace {

bool assistant_flag(const char *key, bool fallback)
{
    const QVariant value = config().ASSISTANT_CONFIG.value(QString::fromLatin1(key));
    return value.isValid() && !value.isNull() ? value.toBool() : fallback;
}

// "suggestion_" and the epoch seconds with six decimals.
QString suggestion_id(WallTime now)
{
    const std::int64_t micros = now.time_since_epoch().count();
    const std::int64_t seconds = micros >= 0 ? micros / 1000000 : -((-micros + 999999) / 1000000);
    const std::int64_t fraction = micros - seconds * 1000000;
    return QStringLiteral("suggestion_") + QString::number(seconds) + QLatin1Char('.')
        + QStringLiteral("%1").arg(fraction, 6, 10, QLatin1Char('0'));
}

// Microseconds of an ISO local time "YYYY-MM-DDTHH:MM:SS[.ffffff]" read as a plain wall-clock
// reading: no zone and no daylight-saving change between two of them. Whole numbers, so that one
// microsecond is never lost to rounding.
std::int64_t naive_iso_microseconds(const QString &text)
{
    static const QRegularExpression pattern(
        QStringLiteral(R"(^(\d{4})-(\d{2})-(\d{2})T(\d{2}):(\d{2}):(\d{2})(?:\.(\d{1,6}))?$)"));
    const QRegularExpressionMatch match = pattern.match(text);
    const QDate date = match.hasMatch()
        ? QDate(match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).toInt())
        : QDate();
    if (!date.isValid() || match.captured(4).toInt() > 23 || match.captured(5).toInt() > 59
        || match.captured(6).toInt() > 59)
        throw std::runtime_error("Invalid isoformat string: '" + text.toStdString() + "'");
    const std::int64_t seconds = date.toJulianDay() * 86400 + match.captured(4).toInt() * 3600
        + match.captured(5).toInt() * 60 + match.captured(6).toInt();
    return seconds * 1000000 + match.captured(7).leftJustified(6, QLatin1Char('0')).toInt();
}

} // namespace

WallTime parse_start_time(const QString &text)
{
    QString normalised = text;
    if (normalised.size() > 10 && normalised.at(10) == QLatin1Char('T'))
        normalised[10] = QLatin1Char(' ');
    WallTime parsed;
    if (!parse_local(normalised, &parsed) || normalised.size() <= 10)
        throw std::runtime_error("Invalid isoformat string: '" + text.toStdString() + "'");
    return parsed;
}

QList<SuggestionAction> AssistantController::_get_suggestion_actions(const QString &condition_type)
{
    const auto action = [](const char *id, const char *label, const char *icon) {
        return SuggestionAction { QString::fromLatin1(id), QString::fromLatin1(label), QString::fromLatin1(icon) };
    };
    if (condition_type == QLatin1String("extended_screen_time"))
        return { action("start_break", "Start a break", "break"), action("enable_focus", "Enable focus mode", "focus"),
            action("dismiss", "Dismiss", "close") };
    if (condition_type == QLatin1String("needs_break"))
        return { action("quick_break", "5 min break", "timer"), action("stretch", "Stretch now", "stretch"),
            action("dismiss", "Later", "close") };
    if (condition_type == QLatin1String("focus_session_complete"))
        return { action("start_break", "Take a break", "break"), action("new_session", "New session", "play"),
            action("dismiss", "Dismiss", "close") };
    if (condition_type == QLatin1String("focus_drift") || condition_type == QLatin1String("distracting_app_usage"))
        return { action("enable_focus", "Refocus", "focus"), action("quick_break", "Reset", "timer"),
            action("dismiss", "Dismiss", "close") };
    return {};
}

int AssistantController::_get_suggestion_priority(const QString &condition_type)
{
    if (condition_type == QLatin1String("extended_screen_time"))
        return 4;
    if (condition_type == QLatin1String("needs_break") || condition_type == QLatin1String("distracting_app_usage"))
        return 3;
    if (condition_type == QLatin1String("focus_session_complete"))
        return 2;
    return 1;
}

bool AssistantController::_is_suggestion_active(const AssistantSuggestion &suggestion) const
{
    for (const AssistantSuggestion &active : active_suggestions) {
        if (active.type != suggestion.type)
            continue;
        // Below 1800 s, a clock set back included: still held back.
        const std::int64_t difference
            = naive_iso_microseconds(suggestion.timestamp) - naive_iso_microseconds(active.timestamp);
        if (static_cast<double>(difference) / 1e6 < 1800.0)
            return true;
    }
    return false;
}

void AssistantController::_check_for_suggestions()
{
    if (!assistant_flag("proactive_suggestions", true))
        return;
    try {
        const WellbeingAnalyzer *analyzer = rule_engine ? rule_engine->analyzer() : nullptr;
        if (!analyzer)
            return;
        const ResourceProfile profile = _get_resource_profile();
        if (!profile.allow_proactive)
            return;
        for (const ProactiveSuggestion &found : analyzer->analyze_proactive_state()) {
            AssistantSuggestion suggestion;
            suggestion.id = suggestion_id(parts_->clock().now());
            suggestion.type = found.type;
            suggestion.message = found.message;
            suggestion.data = found.data.to_variant_map();
            suggestion.timestamp = parts_->clock().iso_stamp_text();
            suggestion.actions = _get_suggestion_actions(found.type);
            suggestion.priority = found.priority > 0 ? found.priority : _get_suggestion_priority(found.type);
            if (_is_suggestion_active(suggestion))
                continue;
            active_suggestions.append(suggestion);
            Q_EMIT proactive_suggestion(suggestion);
        }
    } catch (...) {
        logger->error(QStringLiteral("Error checking for suggestions: ") + current_error_text());
    }
}

void AssistantController::handle_suggestion_action(const QString &suggestion_id, const QString &action_id)
{
    try {
        const bool known = std::any_of(active_suggestions.cbegin(), active_suggestions.cend(),
            [&suggestion_id](const AssistantSuggestion &active) { return active.id == suggestion_id; });
        if (!known)
            return;
        if (action_id == QLatin1String("start_break"))
            _start_break_timer();
        else if (action_id == QLatin1String("enable_focus"))
            _enable_focus_mode();
        else if (action_id == QLatin1String("quick_break"))
            _start_quick_break();
        else if (action_id == QLatin1String("stretch"))
            _show_stretch_guide();
        else if (action_id == QLatin1String("new_session"))
            _start_focus_session();
        if (action_id == QLatin1String("dismiss")) {
            active_suggestions.removeIf(
                [&suggestion_id](const AssistantSuggestion &active) { return active.id == suggestion_id; });
        }
        logger->info(QStringLiteral("Handled suggestion action: ") + action_id);
    } catch (...) {
        logger->error(QStringLiteral("Error handling suggestion action: ") + current_error_text());
    }
}

void AssistantController::_start_break_timer()
{
    process_user_query(QStringLiteral("I'm starting a break now"));
}

void AssistantController::_enable_focus_mode()
{
    process_user_query(QStringLiteral("Enabling focus mode"));
}

void AssistantController::_start_quick_break()
{
    process_user_query(QStringLiteral("Should I take a quick break right now?"),
        QVariantMap { { QStringLiteral("source"), QStringLiteral("assistant_action") } });
}

void AssistantController::_show_stretch_guide()
{
    Q_EMIT response_ready(QStringLiteral("Try a simple reset: roll your shoulders, stretch your neck, and look away "
                                         "from the screen for 20 seconds."),
        ReplyData { { QStringLiteral("suggestion"), QStringLiteral("stretch") } });
}

void AssistantController::_start_focus_session()
{
    process_user_query(QStringLiteral("How can I improve my focus for the next session?"),
        QVariantMap { { QStringLiteral("source"), QStringLiteral("assistant_action") } });
}

QVariantMap AssistantController::_analyze_current_conditions()
{
    QVariantMap conditions;
    try {
        Clock &clock = parts_->clock();
        const std::tm local = clock.local_now();
        const QDate today(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
        if (!db)
            throw std::runtime_error("no database");

        const std::int64_t seconds = db->get_total_screen_time(today);
        const std::int64_t hours = seconds / 3600;
        if (hours >= 6) {
            conditions.insert(QStringLiteral("extended_screen_time"),
                QVariantMap { { QStringLiteral("hours"), static_cast<qlonglong>(hours) },
                    { QStringLiteral("minutes"), static_cast<qlonglong>((seconds % 3600) / 60) },
                    { QStringLiteral("threshold"), 6 } });
        }

        const nlohmann::ordered_json session = db->get_active_focus_session();
        if (session.is_object() && !session.empty()) {
            const auto start = session.find("start_time");
            const QString start_text = start != session.end() && start->is_string()
                ? QString::fromStdString(start->get<std::string>())
                : QString();
            const WallTime started = parse_start_time(start_text);
            const double elapsed = std::chrono::duration<double>(clock.now() - started).count();
            if (elapsed > 1500.0) {
                conditions.insert(QStringLiteral("focus_session_complete"),
                    QVariantMap { { QStringLiteral("duration_minutes"), static_cast<qlonglong>(elapsed / 60.0) } });
            }
        }

        static const QStringList distracting { QStringLiteral("YouTube"), QStringLiteral("Facebook"),
            QStringLiteral("Instagram"), QStringLiteral("Twitter"), QStringLiteral("Discord") };
        for (const TopAppEntry &app : db->get_top_apps_today(3)) {
            const bool matches = std::any_of(distracting.cbegin(), distracting.cend(),
                [&app](const QString &name) { return app.app_name.contains(name); });
            if (!matches)
                continue;
            conditions.insert(QStringLiteral("distracting_app_usage"),
                QVariantMap { { QStringLiteral("app"), app.app_name },
                    { QStringLiteral("time_minutes"), static_cast<qlonglong>(app.total_duration / 60) } });
            break;
        }
    } catch (...) {
        logger->error(QStringLiteral("Error analyzing conditions: ") + current_error_text());
    }
    return conditions;
}

std::optional<AssistantSuggestion> AssistantController::_create_proactive_suggestion(
    const QString &condition_type, const QVariantMap &data)
{
    try {
        if (!generator)
            throw std::runtime_error("no reply generator");
        QVariantMap request { { QStringLiteral("condition"), condition_type } };
        for (auto it = data.cbegin(); it != data.cend(); ++it)
            request.insert(it.key(), it.value());
        const QString message = generator->generate_response(QStringLiteral("suggestion"), request);
        AssistantSuggestion suggestion;
        suggestion.id = suggestion_id(parts_->clock().now());
        suggestion.type = condition_type;
        suggestion.message = message;
        suggestion.data = data;
        suggestion.timestamp = parts_->clock().iso_stamp_text();
        suggestion.actions = _get_suggestion_actions(condition_type);
        suggestion.priority = _get_suggestion_priority(condition_type);
        return suggestion;
    } catch (...) {
        logger->error(QStringLiteral("Error creating suggestion: ") + current_error_text());
        return std::nullopt;
    }
}

} // namespace norvellix
