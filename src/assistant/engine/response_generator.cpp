#include "assistant/engine/response_generator.h"

#include "base/clock.h"
#include "base/numbers.h"
#include "base/random.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <limits>

namespace norvellix {

namespace {

using Table = std::vector<std::pair<QString, QStringList>>;

// A word character as the templates mean it: a letter or digit of any script, or the underscore.
// Spelled out rather than `\w`, whose meaning under Unicode properties grew with newer PCRE2
// releases (marks such as the variation selector U+FE0F would count as word characters there).
const QRegularExpression &placeholder_pattern()
{
    static const QRegularExpression pattern(
        QStringLiteral("\\{([\\p{L}\\p{N}_]+)\\}"), QRegularExpression::UseUnicodePropertiesOption);
    return pattern;
}

// Everything but word characters, white space, commas, full stops, exclamation and question marks.
const QRegularExpression &unremembered_pattern()
{
    static const QRegularExpression pattern(
        QStringLiteral("[^\\p{L}\\p{N}_\\s,.!?]"), QRegularExpression::UseUnicodePropertiesOption);
    return pattern;
}

const QStringList kEmojis { QStringLiteral("💪"), QStringLiteral("🌟"), QStringLiteral("🎯"), QStringLiteral("✨"),
    QStringLiteral("🔥"), QStringLiteral("🚀") };
const QStringList kDataPhrases { QStringLiteral("Data indicates:"), QStringLiteral("Analysis shows:"),
    QStringLiteral("Patterns suggest:") };
const QStringList kMotivators { QStringLiteral("You've got this!"), QStringLiteral("Crush it!"),
    QStringLiteral("Next level!"), QStringLiteral("Achievement unlocked!") };
// The eye and the desktop computer carry the variation selector U+FE0F.
const QStringList kGenericEmojis { QStringLiteral("📊"), QStringLiteral("💡"), QStringLiteral("⏰"),
    QStringLiteral("\U0001F441\uFE0F"), QStringLiteral("🧠"), QStringLiteral("\U0001F5A5\uFE0F"), QStringLiteral("📱"),
    QStringLiteral("🔒") };

const std::vector<std::pair<QString, QString>> kDefaults {
    { QStringLiteral("time_context"), QStringLiteral("Hello!") },
    { QStringLiteral("data_context"), QStringLiteral("Norvellix is monitoring your habits.") },
    { QStringLiteral("suggestion"), QStringLiteral("Check your dashboard for insights.") },
    { QStringLiteral("tip"), QStringLiteral("Regular breaks improve productivity.") },
    { QStringLiteral("recommendation"), QStringLiteral("Review your Norvellix data.") },
};

const QStringList *find_list(const Table &table, const QString &key)
{
    for (const auto &[name, list] : table) {
        if (name == key)
            return &list;
    }
    return nullptr;
}

// Floor division and modulo for whole seconds (the same results as for non-negative values).
std::int64_t floor_div(std::int64_t a, std::int64_t b)
{
    std::int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0)))
        --q;
    return q;
}

std::int64_t floor_mod(std::int64_t a, std::int64_t b)
{
    return a - floor_div(a, b) * b;
}

QString number_text(std::int64_t value)
{
    return QString::number(value);
}

// Checked conversions of GenerationData values: a value of the wrong kind is a
// GenerationDataError, never a silent zero or undefined behaviour.
bool is_number(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Double:
    case QMetaType::Float:
        return true;
    default:
        return false;
    }
}

// Whole seconds (or an hour): whole numbers as they are, a real only when it holds a whole value.
std::int64_t whole_number(const QVariant &value, const char *what)
{
    if (!is_number(value))
        throw GenerationDataError(std::string(what) + " is not a number");
    if (value.typeId() == QMetaType::Double || value.typeId() == QMetaType::Float) {
        const double real = value.toDouble();
        if (!std::isfinite(real) || real != std::floor(real) || std::fabs(real) > 9.0e15)
            throw GenerationDataError(std::string(what) + " is not a whole number");
        return static_cast<std::int64_t>(real);
    }
    if (value.typeId() == QMetaType::ULongLong || value.typeId() == QMetaType::ULong) {
        const qulonglong unsigned_value = value.toULongLong();
        if (unsigned_value > static_cast<qulonglong>(std::numeric_limits<std::int64_t>::max()))
            throw GenerationDataError(std::string(what) + " is out of range");
        return static_cast<std::int64_t>(unsigned_value);
    }
    return value.toLongLong();
}

std::int64_t whole_or(const GenerationData &data, const QString &key, std::int64_t fallback, const char *what)
{
    const auto it = data.constFind(key);
    return it == data.cend() ? fallback : whole_number(it.value(), what);
}

double real_number(const QVariant &value, const char *what)
{
    if (!is_number(value))
        throw GenerationDataError(std::string(what) + " is not a number");
    const double real = value.toDouble();
    if (!std::isfinite(real))
        throw GenerationDataError(std::string(what) + " is not a finite number");
    return real;
}

// Text, or `fallback` when absent or null.
QString text_or(const QVariantMap &map, const QString &key, const QString &fallback, const char *what)
{
    const auto it = map.constFind(key);
    if (it == map.cend() || it.value().isNull())
        return fallback;
    if (it.value().typeId() != QMetaType::QString)
        throw GenerationDataError(std::string(what) + " is not text");
    return it.value().toString();
}

// The `top_apps` entries as records; absent or null counts as none.
std::vector<QVariantMap> app_entries(const GenerationData &data)
{
    std::vector<QVariantMap> entries;
    const auto it = data.constFind(QStringLiteral("top_apps"));
    if (it == data.cend() || it.value().isNull())
        return entries;
    if (it.value().typeId() != QMetaType::QVariantList)
        throw GenerationDataError("top_apps is not a list");
    for (const QVariant &entry : it.value().toList()) {
        if (entry.typeId() != QMetaType::QVariantMap)
            throw GenerationDataError("an application entry is not a record");
        entries.push_back(entry.toMap());
    }
    return entries;
}

// An entry's `app_name` ("Unknown" when absent) after its last full stop.
QString short_app_name(const QVariantMap &entry)
{
    const QString name = text_or(entry, QStringLiteral("app_name"), QStringLiteral("Unknown"), "app_name");
    return name.mid(name.lastIndexOf(QLatin1Char('.')) + 1);
}

// An entry's whole `app_name` in lower case, empty when absent.
QString lower_app_name(const QVariantMap &entry)
{
    return text_or(entry, QStringLiteral("app_name"), QString(), "app_name").toLower();
}

// An entry's time: `total_duration`, else `time_seconds`, else 0.
std::int64_t entry_seconds(const QVariantMap &entry)
{
    if (entry.contains(QStringLiteral("total_duration")))
        return whole_number(entry.value(QStringLiteral("total_duration")), "total_duration");
    if (entry.contains(QStringLiteral("time_seconds")))
        return whole_number(entry.value(QStringLiteral("time_seconds")), "time_seconds");
    return 0;
}

// The first category (in table order) with a keyword inside the lower-case name; empty for none.
QString category_of(const QString &lower_name)
{
    for (const auto &[category, keywords] : ResponseGenerator::_load_app_categories()) {
        for (const QString &keyword : keywords) {
            if (lower_name.contains(keyword))
                return category;
        }
    }
    return QString();
}

} // namespace

ResponseGenerator::ResponseGenerator(
    std::shared_ptr<AssistantStore> db, std::shared_ptr<RandomSource> random, const Clock &clock)
    : db_(std::move(db))
    , random_(std::move(random))
    , clock_(clock)
{
}

const std::vector<std::pair<QString, QStringList>> &ResponseGenerator::_load_templates()
{
    static const Table table {
        { QStringLiteral("greeting"),
            {
                QStringLiteral("Hey there! {time_context} Ready to optimize your digital wellbeing with Norvellix? "
                               "{personal_context}"),
                QStringLiteral("Hello! {time_context} Norvellix is here to help you build better digital habits. "
                               "{user_name_context}"),
                QStringLiteral(
                    "Hi! {time_context} I'm your Norvellix assistant. How can I help with your screen time today?"),
                QStringLiteral(
                    "Welcome back! {time_context} Norvellix has been monitoring your digital habits. {data_context}"),
            } },
        { QStringLiteral("screen_time"),
            {
                QStringLiteral("Your screen time analysis: {time_summary} {comparison} {app_insights} {suggestion}"),
                QStringLiteral("Screen time report: {time_breakdown} {trend_analysis} {productivity_context} "
                               "{recommendation}"),
                QStringLiteral("Digital usage: {time_analysis} {pattern_insight} {category_breakdown} {health_tip}"),
                QStringLiteral("Looking at your screen time: {hourly_pattern} {focus_periods} {distraction_sources} "
                               "{action_step}"),
            } },
        { QStringLiteral("app_usage"),
            {
                QStringLiteral(
                    "App usage breakdown: {top_apps} {time_distribution} {category_analysis} {app_suggestion}"),
                QStringLiteral(
                    "Your most used apps today: {app_ranking} {time_per_app} {productivity_score} {balance_tip}"),
                QStringLiteral("App analysis: {primary_app} took most time ({primary_time}). {secondary_apps} "
                               "{usage_pattern} {control_tip}"),
                QStringLiteral("Digital habit check: {distracting_apps} vs {productive_apps} {ratio_analysis} "
                               "{focus_recommendation}"),
            } },
        { QStringLiteral("productivity"),
            {
                QStringLiteral(" Productivity analysis: {focus_score} {deep_work_periods} {distraction_frequency} "
                               "{improvement_tip}"),
                QStringLiteral("Focus patterns: {concentration_levels} {peak_productivity} {energy_dips} "
                               "{optimization_strategy}"),
                QStringLiteral("Work efficiency: {task_completion} {context_switching} {flow_state_time} "
                               "{productivity_hack}"),
                QStringLiteral("Your focus today: {productive_hours}h productive vs {distracted_hours}h distracted. "
                               "{insight} {action_plan}"),
            } },
        { QStringLiteral("focus_session"),
            {
                QStringLiteral(" Focus session status: {session_state} {time_remaining} {apps_blocked} {achievement}"),
                QStringLiteral(
                    "Focus mode: {current_session} {distractions_blocked} {productivity_gain} {encouragement}"),
                QStringLiteral(
                    "Deep work session: {duration_completed} {focus_score} {breaks_taken} {continuation_tip}"),
                QStringLiteral("Pomodoro check: {sessions_completed} {break_due} {productivity_metric} "
                               "{session_recommendation}"),
            } },
        { QStringLiteral("break"),
            {
                QStringLiteral("Break suggestion: {urgency_level} {break_type} for {reason} {duration_recommendation}"),
                QStringLiteral("Time for a pause! {break_activity} will help {benefit} {scientific_backing}"),
                QStringLiteral("Consider stepping away: {current_strain} suggests {break_type}. {activity_suggestion} "
                               "{expected_benefit}"),
                QStringLiteral(
                    "Digital wellbeing break: {break_reason} {suggested_activities} {health_benefits} {reminder}"),
            } },
        { QStringLiteral("app_lock"),
            {
                QStringLiteral("App lock status: {locked_apps_count} apps restricted. {recent_blocks} "
                               "{compliance_rate} {security_tip}"),
                QStringLiteral("Digital boundaries: {blocked_distractions} {override_attempts} {success_rate} "
                               "{encouragement}"),
                QStringLiteral("App restriction report: {focused_time_gained} {distractions_prevented} "
                               "{willpower_saved} {continuation_tip}"),
                QStringLiteral("Focus protection: {active_restrictions} {time_saved} {productivity_boost} "
                               "{maintenance_suggestion}"),
            } },
        { QStringLiteral("suggestion"),
            {
                QStringLiteral("Norvellix suggestion: {suggestion_type} because {reason} {evidence} {action_step}"),
                QStringLiteral(
                    "Smart recommendation: {observation} suggests {recommendation} {benefit} {implementation_tip}"),
                QStringLiteral("Pattern detected: {behavior_pattern} {impact_analysis} {suggested_change} "
                               "{expected_outcome}"),
                QStringLiteral("Wellbeing tip: {current_habit} could be optimized by {improvement} {benefits} "
                               "{how_to_start}"),
            } },
        { QStringLiteral("general"),
            {
                QStringLiteral("I can help analyze your {topic} patterns with Norvellix. {capabilities} "
                               "{data_availability} {question_prompt}"),
                QStringLiteral("Norvellix tracks {topic} across {time_range}. {insight_potential} {data_points} "
                               "{exploration_prompt}"),
                QStringLiteral("For {topic} insights, I can check your {data_sources}. {analysis_options} "
                               "{visualization_options} {follow_up}"),
                QStringLiteral("Let me analyze your {topic} with Norvellix's monitoring. {context_setup} "
                               "{available_metrics} {action_request}"),
            } },
    };
    return table;
}

const std::vector<std::pair<QString, QStringList>> &ResponseGenerator::_load_app_categories()
{
    static const Table table {
        { QStringLiteral("social"),
            { QStringLiteral("facebook"), QStringLiteral("twitter"), QStringLiteral("instagram"),
                QStringLiteral("whatsapp"), QStringLiteral("messenger"), QStringLiteral("discord") } },
        { QStringLiteral("entertainment"),
            { QStringLiteral("youtube"), QStringLiteral("netflix"), QStringLiteral("spotify"), QStringLiteral("twitch"),
                QStringLiteral("tiktok"), QStringLiteral("game") } },
        { QStringLiteral("productivity"),
            { QStringLiteral("chrome"), QStringLiteral("vscode"), QStringLiteral("pycharm"), QStringLiteral("word"),
                QStringLiteral("excel"), QStringLiteral("powerpoint"), QStringLiteral("slack") } },
        { QStringLiteral("communication"),
            { QStringLiteral("outlook"), QStringLiteral("gmail"), QStringLiteral("teams"), QStringLiteral("zoom"),
                QStringLiteral("skype") } },
        { QStringLiteral("development"),
            { QStringLiteral("vscode"), QStringLiteral("pycharm"), QStringLiteral("terminal"), QStringLiteral("cmd"),
                QStringLiteral("powershell"), QStringLiteral("github") } },
        { QStringLiteral("creative"),
            { QStringLiteral("photoshop"), QStringLiteral("illustrator"), QStringLiteral("premiere"),
                QStringLiteral("figma"), QStringLiteral("blender") } },
    };
    return table;
}

const std::vector<std::pair<QString, QStringList>> &ResponseGenerator::tone_modifiers()
{
    static const Table table {
        { QStringLiteral("supportive"),
            { QStringLiteral("Great job!"), QStringLiteral("You're doing well!"), QStringLiteral("Keep it up!"),
                QStringLiteral("I'm here to help!") } },
        { QStringLiteral("analytical"),
            { QStringLiteral("Data shows:"), QStringLiteral("Analysis indicates:"), QStringLiteral("Patterns suggest:"),
                QStringLiteral("Metrics reveal:") } },
        { QStringLiteral("motivational"),
            { QStringLiteral("You've got this!"), QStringLiteral("Next level focus!"),
                QStringLiteral("Crush your goals!"), QStringLiteral("Digital mastery!") } },
        { QStringLiteral("concise"),
            { QStringLiteral("Summary:"), QStringLiteral("Key points:"), QStringLiteral("Quick update:"),
                QStringLiteral("Bottom line:") } },
    };
    return table;
}

const QStringList &ResponseGenerator::valid_tones()
{
    static const QStringList tones { QStringLiteral("supportive"), QStringLiteral("analytical"),
        QStringLiteral("motivational"), QStringLiteral("concise") };
    return tones;
}

void ResponseGenerator::set_user_context(const QVariantMap &context)
{
    for (auto it = context.cbegin(); it != context.cend(); ++it)
        user_context_.insert(it.key(), it.value());
}

void ResponseGenerator::set_tone(const QString &tone)
{
    if (!tone.isNull() && valid_tones().contains(tone))
        tone_ = tone;
}

QString ResponseGenerator::generate_response(const QString &query_type, const QVariantMap &data)
{
    GenerationData copy = data;
    return generate_response(query_type, copy);
}

QString ResponseGenerator::generate_response(const QString &query_type, GenerationData &data)
{
    const QStringList candidates = _get_tone_specific_templates(query_type);
    if (candidates.isEmpty())
        return _fallback_response(query_type);
    const QString chosen = _select_template(candidates);
    _enhance_with_norvellix_context(data);
    QString text = _customize_template(chosen, data, query_type);
    text = _add_tone_variety(text);
    text = _apply_personalization(text);
    _remember_response(text);
    return text;
}

QStringList ResponseGenerator::_get_tone_specific_templates(const QString &query_type)
{
    const QStringList *templates = find_list(_load_templates(), query_type);
    if (!templates)
        return {};
    const QStringList *modifiers = find_list(tone_modifiers(), tone_);
    QStringList result;
    for (const QString &template_text : *templates)
        result.append(draw(*modifiers) + QLatin1Char(' ') + template_text);
    return result;
}

// Candidates equal to one of the five newest remembered texts are left out (unless none would
// remain), those equal to one of the ten newest weigh half. The memory holds cleaned final
// replies while candidates still hold their placeholders, so no candidate ever equals a
// remembered text and the draw stays one uniform index; the rule is kept for that reason only.
QString ResponseGenerator::_select_template(const QStringList &candidates)
{
    const QStringList newest_five = last_responses_.mid(std::max<qsizetype>(0, last_responses_.size() - 5));
    const QStringList newest_ten = last_responses_.mid(std::max<qsizetype>(0, last_responses_.size() - 10));
    QStringList kept;
    for (const QString &candidate : candidates) {
        if (!newest_five.contains(candidate))
            kept.append(candidate);
    }
    if (kept.isEmpty())
        kept = candidates;
    std::vector<double> weights;
    bool uniform = true;
    for (const QString &candidate : kept) {
        weights.push_back(newest_ten.contains(candidate) ? 0.5 : 1.0);
        uniform = uniform && weights.back() == 1.0;
    }
    if (uniform)
        return kept.at(random_->index(static_cast<int>(kept.size())));
    double total = 0.0;
    for (double weight : weights)
        total += weight;
    double point = random_->real01() * total;
    for (qsizetype i = 0; i < kept.size(); ++i) {
        if (point < weights[static_cast<std::size_t>(i)])
            return kept.at(i);
        point -= weights[static_cast<std::size_t>(i)];
    }
    return kept.last();
}

void ResponseGenerator::_enhance_with_norvellix_context(GenerationData &data) const
{
    data.insert(QStringLiteral("current_hour"), clock_.local_now().tm_hour);
    for (auto it = user_context_.cbegin(); it != user_context_.cend(); ++it)
        data.insert(it.key(), it.value());
}

QString ResponseGenerator::_customize_template(
    const QString &template_text, const GenerationData &data, const QString &query_type)
{
    PlaceholderValues values;
    if (query_type == QLatin1String("greeting"))
        values = _generate_greeting_context(data);
    else if (query_type == QLatin1String("screen_time"))
        values = _generate_screen_time_context(data);
    else if (query_type == QLatin1String("app_usage"))
        values = _generate_app_usage_context(data);
    else if (query_type == QLatin1String("productivity"))
        values = _generate_productivity_context(data);
    else if (query_type == QLatin1String("focus_session"))
        values = _generate_focus_session_context(data);
    else if (query_type == QLatin1String("break"))
        values = _generate_break_context(data);
    else if (query_type == QLatin1String("app_lock"))
        values = _generate_app_lock_context(data);
    else if (query_type == QLatin1String("suggestion"))
        values = _generate_suggestion_context(data);
    else if (query_type == QLatin1String("general"))
        values = _generate_general_context(data);
    return _fill_missing_placeholders(template_text, std::move(values));
}

QString ResponseGenerator::_fill_missing_placeholders(const QString &template_text, PlaceholderValues values)
{
    const auto has = [&values](const QString &name) {
        for (const auto &entry : values) {
            if (entry.first == name)
                return true;
        }
        return false;
    };
    QRegularExpressionMatchIterator matches = placeholder_pattern().globalMatch(template_text);
    while (matches.hasNext()) {
        const QString name = matches.next().captured(1);
        if (has(name))
            continue;
        QString fallback;
        for (const auto &[key, text] : kDefaults) {
            if (key == name)
                fallback = text;
        }
        values.emplace_back(name, fallback);
    }
    QString text = template_text;
    for (const auto &[name, value] : values)
        text.replace(QLatin1Char('{') + name + QLatin1Char('}'), value);
    return text;
}

QString ResponseGenerator::_add_tone_variety(const QString &text)
{
    QString result = text;
    if (tone_ == QLatin1String("supportive")) {
        if (random_->real01() < 0.4)
            result = draw(kEmojis) + QLatin1Char(' ') + result;
    } else if (tone_ == QLatin1String("analytical")) {
        if (random_->real01() < 0.3)
            result = draw(kDataPhrases) + QLatin1Char(' ') + result;
    } else if (tone_ == QLatin1String("motivational")) {
        if (random_->real01() < 0.5)
            result = result + QLatin1Char(' ') + draw(kMotivators);
    }
    if (random_->real01() < 0.3)
        result = draw(kGenericEmojis) + QLatin1Char(' ') + result;
    return result;
}

QString ResponseGenerator::_apply_personalization(const QString &text)
{
    const QString name = text_or(user_context_, QStringLiteral("name"), QString(), "name");
    if (name.isEmpty() || random_->real01() >= 0.3)
        return text;
    const QStringList inserts { QStringLiteral(", ") + name, QStringLiteral(", ") + name + QLatin1Char('!'),
        QLatin1Char(' ') + name + QLatin1Char(',') };
    const QString insert = draw(inserts);
    QString result = text;
    if (result.contains(QLatin1Char('!')))
        return result.replace(QLatin1Char('!'), insert);
    const qsizetype stop = result.indexOf(QLatin1Char('.'));
    if (stop >= 0)
        result.insert(stop, insert);
    return result;
}

void ResponseGenerator::_remember_response(const QString &text)
{
    QString cleaned = text;
    cleaned.remove(unremembered_pattern());
    last_responses_.append(cleaned);
    while (last_responses_.size() > 15)
        last_responses_.removeFirst();
}

QString ResponseGenerator::_fallback_response(const QString &query_type)
{
    static const std::vector<std::pair<QString, QString>> fallbacks {
        { QStringLiteral("greeting"),
            QStringLiteral("Hello! Norvellix is ready to help optimize your digital wellbeing.") },
        { QStringLiteral("screen_time"),
            QStringLiteral("I can analyze your screen time patterns with Norvellix's tracking.") },
        { QStringLiteral("app_usage"),
            QStringLiteral("Let's look at your app usage habits and find optimization opportunities.") },
        { QStringLiteral("productivity"),
            QStringLiteral("Norvellix can help analyze and improve your focus patterns.") },
        { QStringLiteral("focus_session"),
            QStringLiteral("Use Norvellix's focus sessions to block distractions and boost productivity.") },
        { QStringLiteral("break"),
            QStringLiteral("Norvellix recommends regular breaks for better focus and eye health.") },
        { QStringLiteral("app_lock"),
            QStringLiteral("Configure Norvellix's app lock to block distracting applications.") },
        { QStringLiteral("suggestion"),
            QStringLiteral("Based on your usage patterns, Norvellix can provide personalized suggestions.") },
        { QStringLiteral("general"),
            QStringLiteral("I'm your Norvellix assistant, here to help with your digital wellbeing journey.") },
    };
    for (const auto &[type, text] : fallbacks) {
        if (type == query_type)
            return text;
    }
    return QStringLiteral("How can I help with your digital habits today?");
}

int ResponseGenerator::hour_of(const GenerationData &data) const
{
    const auto it = data.constFind(QStringLiteral("current_hour"));
    if (it == data.cend())
        return clock_.local_now().tm_hour;
    const std::int64_t hour = whole_number(it.value(), "current_hour");
    if (hour < std::numeric_limits<int>::min() || hour > std::numeric_limits<int>::max())
        throw GenerationDataError("current_hour is out of range");
    return static_cast<int>(hour);
}

QString ResponseGenerator::draw(const QStringList &items)
{
    return items.at(random_->index(static_cast<int>(items.size())));
}

QString ResponseGenerator::format_time(std::int64_t seconds)
{
    if (seconds <= 0)
        return QStringLiteral("no data");
    return number_text(seconds / 3600) + QStringLiteral("h ") + number_text((seconds % 3600) / 60) + QLatin1Char('m');
}

PlaceholderValues ResponseGenerator::_generate_greeting_context(const GenerationData &data)
{
    const int hour = hour_of(data);
    QStringList times;
    if (hour < 12)
        times = { QStringLiteral("Morning!"), QStringLiteral("Good morning!"), QStringLiteral("Early start!"),
            QStringLiteral("Bright morning!") };
    else if (hour < 17)
        times = { QStringLiteral("Afternoon!"), QStringLiteral("Good afternoon!"), QStringLiteral("Midday!"),
            QStringLiteral("Day in progress!") };
    else
        times = { QStringLiteral("Evening!"), QStringLiteral("Good evening!"), QStringLiteral("Night time!"),
            QStringLiteral("Late hours!") };
    const QString time_context = draw(times);
    const QString name = text_or(data, QStringLiteral("name"), QString(), "name");
    const QString personal = name.isEmpty() ? QString() : QStringLiteral("Hi ") + name + QStringLiteral("! ");
    return {
        { QStringLiteral("time_context"), time_context },
        { QStringLiteral("personal_context"), personal },
        { QStringLiteral("user_name_context"), personal },
        { QStringLiteral("data_context"), QStringLiteral("Digital wellbeing monitoring active. ") },
    };
}

QString ResponseGenerator::_generate_screen_time_suggestion(std::int64_t total_seconds)
{
    if (total_seconds <= 0)
        return QStringLiteral("Keep Norvellix running to get personalized suggestions.");
    const std::int64_t hours = total_seconds / 3600;
    if (hours >= 8)
        return draw({ QStringLiteral("Consider using Norvellix's app lock feature."),
            QStringLiteral("Try the 20-20-20 rule to reduce eye strain."),
            QStringLiteral("Schedule regular screen-free breaks."),
            QStringLiteral("Use blue light filtering in the evening.") });
    if (hours >= 4)
        return draw({ QStringLiteral("Good balance! Maintain with regular breaks."),
            QStringLiteral("Try focus sessions for important work."),
            QStringLiteral("Hydration helps with extended screen time."),
            QStringLiteral("Check your posture regularly.") });
    return draw({ QStringLiteral("Excellent digital wellbeing habits!"),
        QStringLiteral("Keep up the balanced screen time."), QStringLiteral("Share your tips with others!"),
        QStringLiteral("Consider a digital wellbeing challenge.") });
}

PlaceholderValues ResponseGenerator::_generate_screen_time_context(const GenerationData &data)
{
    const std::int64_t today = whole_or(data, QStringLiteral("today_total"), 0, "today_total");
    const std::int64_t yesterday = whole_or(data, QStringLiteral("yesterday_total"), 0, "yesterday_total");
    const std::vector<QVariantMap> apps = app_entries(data);
    const int hour = hour_of(data);

    const QString time_summary = QStringLiteral("Total: ") + format_time(today);

    QString time_analysis = QStringLiteral("Collecting today's data");
    QString time_breakdown = QStringLiteral("Patterns emerging soon");
    if (today > 0) {
        const std::int64_t hours = today / 3600;
        if (hours >= 8) {
            time_analysis = QStringLiteral("Heavy usage day at ") + number_text(hours) + QLatin1Char('h');
            time_breakdown = QStringLiteral("Consider more offline activities.");
        } else if (hours >= 4) {
            time_analysis = QStringLiteral("Moderate usage at ") + number_text(hours) + QLatin1Char('h');
            time_breakdown = QStringLiteral("Good balance maintained.");
        } else {
            time_analysis = QStringLiteral("Light usage at ") + number_text(hours) + QLatin1Char('h');
            time_breakdown = QStringLiteral("Healthy digital habits!");
        }
    }

    QString comparison;
    if (yesterday != 0 && today != 0) {
        const double change
            = (static_cast<double>(today) - static_cast<double>(yesterday)) / static_cast<double>(yesterday) * 100.0;
        if (std::fabs(change) > 10.0) {
            const auto percent = static_cast<std::int64_t>(round_half_even(std::fabs(change), 0));
            comparison = QLatin1Char('(') + number_text(percent) + QStringLiteral("% ")
                + (change > 0 ? QStringLiteral("up") : QStringLiteral("down")) + QStringLiteral(" from yesterday)");
        }
    }

    QString app_insights;
    if (!apps.empty()) {
        const QVariantMap &first = apps.front();
        app_insights = QStringLiteral("Most time on ") + short_app_name(first) + QStringLiteral(" (")
            + format_time(entry_seconds(first)) + QStringLiteral(").");
    }

    QString pattern_insight;
    if (hour < 12)
        pattern_insight = QStringLiteral("Morning usage patterns detected.");
    else if (hour < 17)
        pattern_insight = QStringLiteral("Afternoon digital habits.");
    else
        pattern_insight = QStringLiteral("Evening screen time analysis.");

    // Each of the first three entries counts for its first matching category; the highest count
    // wins, a tie going to the category that counted first.
    QString category_breakdown;
    std::vector<std::pair<QString, int>> counts;
    for (std::size_t i = 0; i < apps.size() && i < 3; ++i) {
        const QString category = category_of(lower_app_name(apps[i]));
        if (category.isEmpty())
            continue;
        auto found = std::find_if(
            counts.begin(), counts.end(), [&category](const auto &entry) { return entry.first == category; });
        if (found == counts.end())
            counts.emplace_back(category, 1);
        else
            ++found->second;
    }
    if (!counts.empty()) {
        const auto *best = &counts.front();
        for (const auto &entry : counts) {
            if (entry.second > best->second)
                best = &entry;
        }
        category_breakdown = QStringLiteral("Mainly ") + best->first + QStringLiteral(" apps.");
    }

    const QString suggestion = _generate_screen_time_suggestion(today);
    return {
        { QStringLiteral("time_summary"), time_summary },
        { QStringLiteral("time_analysis"), time_analysis },
        { QStringLiteral("time_breakdown"), time_breakdown },
        { QStringLiteral("comparison"), comparison },
        { QStringLiteral("app_insights"), app_insights },
        { QStringLiteral("pattern_insight"), pattern_insight },
        { QStringLiteral("category_breakdown"), category_breakdown },
        { QStringLiteral("suggestion"), suggestion },
        { QStringLiteral("recommendation"), QStringLiteral("Tip: ") + suggestion },
        { QStringLiteral("trend_analysis"), comparison },
        { QStringLiteral("hourly_pattern"), pattern_insight },
    };
}

PlaceholderValues ResponseGenerator::_generate_app_usage_context(const GenerationData &data) const
{
    const std::vector<QVariantMap> apps = app_entries(data);
    if (apps.empty()) {
        return {
            { QStringLiteral("top_apps"), QStringLiteral("No app data yet") },
            { QStringLiteral("app_ranking"), QStringLiteral("Collecting app usage patterns") },
            { QStringLiteral("app_suggestion"), QStringLiteral("Keep using Norvellix to track apps") },
        };
    }
    const std::size_t shown = std::min<std::size_t>(apps.size(), 3);

    QStringList parts;
    std::int64_t sum = 0;
    for (std::size_t i = 0; i < shown; ++i) {
        const std::int64_t seconds = entry_seconds(apps[i]);
        sum += seconds;
        const std::int64_t hours = floor_div(seconds, 3600);
        const std::int64_t minutes = floor_div(floor_mod(seconds, 3600), 60);
        const QString time = hours > 0 ? number_text(hours) + QLatin1Char('h') + number_text(minutes) + QLatin1Char('m')
                                       : number_text(minutes) + QLatin1Char('m');
        parts.append(number_text(static_cast<std::int64_t>(i + 1)) + QStringLiteral(". ") + short_app_name(apps[i])
            + QStringLiteral(" (") + time + QLatin1Char(')'));
    }
    const QString ranking = parts.join(QStringLiteral("; "));

    const QString primary_app = short_app_name(apps.front());
    const std::int64_t primary_seconds = entry_seconds(apps.front());
    const std::int64_t primary_hours = floor_div(primary_seconds, 3600);

    QString time_distribution;
    if (sum > 0) {
        const double share = static_cast<double>(primary_seconds) / static_cast<double>(sum) * 100.0;
        time_distribution = primary_app + QStringLiteral(" takes ") + number_text(static_cast<std::int64_t>(share))
            + QStringLiteral("% of top 3 app time.");
    }

    // The first of the first two entries that matches a category decides.
    QString category_analysis;
    for (std::size_t i = 0; i < apps.size() && i < 2; ++i) {
        const QString category = category_of(lower_app_name(apps[i]));
        if (!category.isEmpty()) {
            category_analysis = QStringLiteral("Mostly ") + category + QStringLiteral(" category.");
            break;
        }
    }

    QString advice;
    if (primary_hours >= 2)
        advice = QStringLiteral("Consider limiting ") + primary_app + QStringLiteral(" with app lock.");
    else if (category_analysis.toLower().contains(QLatin1String("social")))
        advice = QStringLiteral("Social apps usage detected. Balance with productive apps.");
    else
        advice = QStringLiteral("Good app diversity.");

    return {
        { QStringLiteral("top_apps"), ranking },
        { QStringLiteral("app_ranking"), ranking },
        { QStringLiteral("primary_app"), primary_app },
        { QStringLiteral("primary_time"), number_text(primary_hours) + QLatin1Char('h') },
        { QStringLiteral("time_distribution"), time_distribution },
        { QStringLiteral("category_analysis"), category_analysis },
        { QStringLiteral("app_suggestion"), advice },
    };
}

PlaceholderValues ResponseGenerator::_generate_productivity_context(const GenerationData &data)
{
    double ratio = 0.5;
    if (data.contains(QStringLiteral("productive_ratio")))
        ratio = real_number(data.value(QStringLiteral("productive_ratio")), "productive_ratio");
    // Rounded as every shown percentage: 0.29 * 100 lies just below 29 and still gives 29.
    const double scaled = ratio * 100.0;
    if (std::fabs(scaled) > 1.0e9)
        throw GenerationDataError("productive_ratio is out of range");
    const auto score = static_cast<std::int64_t>(round_half_even(scaled, 0));
    const int hour = hour_of(data);

    QString opening;
    QString concentration;
    QString insight;
    if (score >= 80) {
        opening = QStringLiteral("Excellent focus: ");
        concentration = QStringLiteral("High concentration maintained.");
        insight = QStringLiteral("You're in the zone!");
    } else if (score >= 60) {
        opening = QStringLiteral("Good focus: ");
        concentration = QStringLiteral("Steady work flow.");
        insight = QStringLiteral("Solid productivity day.");
    } else if (score >= 40) {
        opening = QStringLiteral("Moderate focus: ");
        concentration = QStringLiteral("Some distractions present.");
        insight = QStringLiteral("Room for improvement.");
    } else {
        opening = QStringLiteral("Low focus: ");
        concentration = QStringLiteral("Frequent distractions.");
        insight = QStringLiteral("Consider focus sessions.");
    }

    QString peak;
    QString hack;
    if (hour >= 8 && hour <= 11) {
        peak = QStringLiteral("Morning peak focus time.");
        hack = QStringLiteral("Tackle hardest tasks now.");
    } else if (hour >= 14 && hour <= 16) {
        peak = QStringLiteral("Afternoon energy dip common.");
        hack = QStringLiteral("Short breaks help focus.");
    } else if (hour >= 20) {
        peak = QStringLiteral("Evening wind-down time.");
        hack = QStringLiteral("Digital detox recommended.");
    } else {
        peak = QStringLiteral("Variable focus period.");
        hack = QStringLiteral("Pomodoro technique helps.");
    }

    const QString tip = draw({ QStringLiteral("Batch similar tasks together."),
        QStringLiteral("Use Norvellix focus sessions."), QStringLiteral("Turn off non-essential notifications."),
        QStringLiteral("Try the 52-17 work rhythm (52 min work, 17 min break)."),
        QStringLiteral("Schedule deep work blocks."), QStringLiteral("Use app lock for distracting sites.") });

    // Twentieths of the score, shown by the template as hours (kept as the template has it).
    return {
        { QStringLiteral("focus_score"), opening + number_text(score) + QStringLiteral("/100") },
        { QStringLiteral("concentration_levels"), concentration },
        { QStringLiteral("peak_productivity"), peak },
        { QStringLiteral("insight"), insight },
        { QStringLiteral("improvement_tip"), tip },
        { QStringLiteral("productivity_hack"), hack },
        { QStringLiteral("productive_hours"), number_text(floor_div(score, 20)) },
        { QStringLiteral("distracted_hours"), number_text(floor_div(100 - score, 20)) },
    };
}

PlaceholderValues ResponseGenerator::_generate_focus_session_context(const GenerationData &) const
{
    return {
        { QStringLiteral("session_state"), QStringLiteral("No active focus session") },
        { QStringLiteral("time_remaining"), QStringLiteral("Start a session to track") },
        { QStringLiteral("apps_blocked"), QStringLiteral("Configure in app lock settings") },
        { QStringLiteral("encouragement"), QStringLiteral("Start a focus session for better productivity!") },
    };
}

PlaceholderValues ResponseGenerator::_generate_break_context(const GenerationData &data)
{
    const int hour = hour_of(data);
    QString urgency;
    QString type;
    QString reason;
    QString duration;
    if (hour >= 22) {
        urgency = QStringLiteral("Wind down");
        type = QStringLiteral("screen-free time");
        reason = QStringLiteral("for better sleep quality");
        duration = QStringLiteral("30+ minutes");
    } else if (hour >= 18) {
        urgency = QStringLiteral("Evening transition");
        type = QStringLiteral("digital detox");
        reason = QStringLiteral("to separate work from personal time");
        duration = QStringLiteral("15-30 minutes");
    } else {
        urgency = QStringLiteral("Productivity boost");
        type = draw({ QStringLiteral("micro-break"), QStringLiteral("stretch break"), QStringLiteral("hydration break"),
            QStringLiteral("eye rest") });
        reason = draw({ QStringLiteral("to refresh focus"), QStringLiteral("to prevent digital eye strain"),
            QStringLiteral("to boost circulation"), QStringLiteral("for mental reset") });
        duration = QStringLiteral("5-10 minutes");
    }

    QString activity;
    if (type == QLatin1String("micro-break"))
        activity = QStringLiteral("Look out a window, deep breathing, quick stretch");
    else if (type == QLatin1String("stretch break"))
        activity = QStringLiteral("Neck rolls, shoulder stretches, wrist exercises");
    else if (type == QLatin1String("hydration break"))
        activity = QStringLiteral("Drink water, herbal tea, healthy snack");
    else
        activity = QStringLiteral("Eye exercises, distant viewing, blinking practice");

    const QString fact = draw({ QStringLiteral("Research shows breaks improve focus by 13%."),
        QStringLiteral("Regular pauses reduce cognitive fatigue significantly."),
        QStringLiteral("Micro-breaks boost sustained attention and creativity."),
        QStringLiteral("Eye breaks prevent digital eye strain symptoms.") });

    return {
        { QStringLiteral("urgency_level"), urgency },
        { QStringLiteral("break_type"), type },
        { QStringLiteral("reason"), reason },
        { QStringLiteral("duration_recommendation"), duration },
        { QStringLiteral("break_activity"), activity },
        { QStringLiteral("benefit"), fact },
        { QStringLiteral("scientific_backing"), fact },
        { QStringLiteral("suggested_activities"), activity },
        { QStringLiteral("health_benefits"), QStringLiteral("Reduces eye strain, improves posture, boosts focus") },
    };
}

PlaceholderValues ResponseGenerator::_generate_app_lock_context(const GenerationData &) const
{
    return {
        { QStringLiteral("locked_apps_count"), QStringLiteral("Check app lock settings") },
        { QStringLiteral("compliance_rate"), QStringLiteral("Configure restrictions to see data") },
        { QStringLiteral("security_tip"), QStringLiteral("Use app lock to block distracting apps during work") },
    };
}

PlaceholderValues ResponseGenerator::_generate_suggestion_context(const GenerationData &data) const
{
    QString condition = QStringLiteral("general_wellbeing");
    const auto it = data.constFind(QStringLiteral("condition"));
    if (it != data.cend()) {
        const int type = it.value().typeId();
        if (type == QMetaType::QVariantList || type == QMetaType::QVariantMap || type == QMetaType::QStringList)
            throw GenerationDataError("condition is not a name");
        if (type == QMetaType::QString)
            condition = it.value().toString();
    }
    if (condition == QLatin1String("extended_screen_time")) {
        return {
            { QStringLiteral("suggestion_type"), QStringLiteral("Screen time reduction") },
            { QStringLiteral("reason"), QStringLiteral("you've exceeded 6+ hours of screen time") },
            { QStringLiteral("evidence"),
                QStringLiteral("Extended screen time can cause eye strain and reduce sleep quality") },
            { QStringLiteral("action_step"),
                QStringLiteral(
                    "Try the 20-20-20 rule: every 20 minutes, look at something 20 feet away for 20 seconds") },
        };
    }
    if (condition == QLatin1String("needs_break")) {
        return {
            { QStringLiteral("suggestion_type"), QStringLiteral("Take a break") },
            { QStringLiteral("reason"), QStringLiteral("you've been working continuously for 2+ hours") },
            { QStringLiteral("evidence"),
                QStringLiteral("Research shows breaks every 90 minutes optimize productivity") },
            { QStringLiteral("action_step"), QStringLiteral("Take a 5-minute walk or stretch break now") },
        };
    }
    return {
        { QStringLiteral("suggestion_type"), QStringLiteral("Digital wellbeing check") },
        { QStringLiteral("reason"), QStringLiteral("maintaining healthy digital habits is important") },
        { QStringLiteral("evidence"), QStringLiteral("Balanced screen time improves both productivity and wellbeing") },
        { QStringLiteral("action_step"), QStringLiteral("Review your Norvellix dashboard for personalized insights") },
    };
}

PlaceholderValues ResponseGenerator::_generate_general_context(const GenerationData &)
{
    const QString topic = draw({ QStringLiteral("screen time patterns"), QStringLiteral("app usage habits"),
        QStringLiteral("focus and productivity"), QStringLiteral("digital wellbeing"),
        QStringLiteral("work-life balance"), QStringLiteral("app lock effectiveness") });
    const QString capability
        = draw({ QStringLiteral("I can analyze your usage, suggest improvements, and help set goals."),
            QStringLiteral("Norvellix tracks your habits and provides actionable insights."),
            QStringLiteral("I'll help you understand and optimize your digital lifestyle.") });
    return {
        { QStringLiteral("topic"), topic },
        { QStringLiteral("capabilities"), capability },
        { QStringLiteral("data_availability"),
            QStringLiteral("I have access to your usage data for personalized insights.") },
        { QStringLiteral("question_prompt"), QStringLiteral("What would you like to know about your digital habits?") },
    };
}

} // namespace norvellix
