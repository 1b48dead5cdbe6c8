#include "assistant/assistant_context.h"

#include "base/numbers.h"

#include <QRegularExpression>
#include <QStringList>
#include <QVariantList>

#include <climits>

namespace norvellix {

namespace {

double threshold(const QVariantMap &throttling, const char *key, double fallback)
{
    const QVariant value = throttling.value(QString::fromLatin1(key));
    bool ok = false;
    const double number = value.toDouble(&ok);
    return value.isValid() && !value.isNull() && ok ? number : fallback;
}

// A whole number of at most INT_MAX from a run of digits.
int saturated_int(const QString &digits)
{
    bool ok = false;
    const qlonglong value = digits.toLongLong(&ok);
    if (!ok || value > INT_MAX)
        return INT_MAX;
    return static_cast<int>(value);
}

} // namespace

QVariantMap ConversationEntry::to_variant_map() const
{
    QVariantMap map { { QStringLiteral("role"), role }, { QStringLiteral("content"), content },
        { QStringLiteral("timestamp"), timestamp } };
    if (source)
        map.insert(QStringLiteral("source"), *source);
    if (structured_data)
        map.insert(QStringLiteral("structured_data"), *structured_data);
    return map;
}

QVariantMap ResourceProfile::to_variant_map() const
{
    QVariantMap map { { QStringLiteral("mode"), mode } };
    if (cpu_percent)
        map.insert(QStringLiteral("cpu_percent"), *cpu_percent);
    if (memory_percent)
        map.insert(QStringLiteral("memory_percent"), *memory_percent);
    map.insert(QStringLiteral("allow_proactive"), allow_proactive);
    map.insert(QStringLiteral("allow_deep_analysis"), allow_deep_analysis);
    map.insert(QStringLiteral("allow_heavy_actions"), allow_heavy_actions);
    return map;
}

ResourceProfile judge_resource_profile(double cpu_percent, double memory_percent, const QVariantMap &throttling)
{
    const double constrained_cpu = threshold(throttling, "constrained_cpu", 70);
    const double critical_cpu = threshold(throttling, "critical_cpu", 88);
    const double constrained_memory = threshold(throttling, "constrained_memory", 75);
    const double critical_memory = threshold(throttling, "critical_memory", 90);

    ResourceProfile profile;
    if (cpu_percent >= critical_cpu || memory_percent >= critical_memory)
        profile.mode = QStringLiteral("critical");
    else if (cpu_percent >= constrained_cpu || memory_percent >= constrained_memory)
        profile.mode = QStringLiteral("constrained");
    profile.cpu_percent = round_half_even(cpu_percent, 1);
    profile.memory_percent = round_half_even(memory_percent, 1);
    const bool normal = profile.mode == QLatin1String("normal");
    profile.allow_proactive = normal;
    profile.allow_deep_analysis = profile.mode != QLatin1String("critical");
    profile.allow_heavy_actions = normal;
    return profile;
}

ReplyData extract_structured_data(const QString &response)
{
    static const QRegularExpression time_pattern(QStringLiteral(R"((\d+)\s*h(?:\s*(\d+)\s*m)?)"));
    static const QStringList common_apps { QStringLiteral("Chrome"), QStringLiteral("VS Code"),
        QStringLiteral("Discord"), QStringLiteral("Spotify"), QStringLiteral("YouTube"), QStringLiteral("Teams"),
        QStringLiteral("Outlook"), QStringLiteral("Word"), QStringLiteral("Excel"), QStringLiteral("PowerPoint") };
    static const QStringList action_keywords { QStringLiteral("break"), QStringLiteral("rest"), QStringLiteral("focus"),
        QStringLiteral("stop"), QStringLiteral("start"), QStringLiteral("try"), QStringLiteral("consider") };

    ReplyData data;
    const QRegularExpressionMatch match = time_pattern.match(response);
    if (match.hasMatch()) {
        const int hours = saturated_int(match.captured(1));
        const int minutes = match.hasCaptured(2) ? saturated_int(match.captured(2)) : 0;
        const qlonglong total = static_cast<qlonglong>(hours) * 60 + minutes;
        data.insert(QStringLiteral("screen_time"),
            QVariantMap { { QStringLiteral("hours"), hours }, { QStringLiteral("minutes"), minutes },
                { QStringLiteral("total_minutes"), total } });
    }

    const QString lowered = response.toLower();
    QVariantList mentioned;
    for (const QString &app : common_apps) {
        if (lowered.contains(app.toLower()))
            mentioned.append(app);
    }
    if (!mentioned.isEmpty())
        data.insert(QStringLiteral("mentioned_apps"), mentioned);

    for (const QString &keyword : action_keywords) {
        if (lowered.contains(keyword)) {
            data.insert(QStringLiteral("has_action"), true);
            break;
        }
    }
    return data;
}

QString first_code_points(const QString &text, int count)
{
    qsizetype end = 0;
    for (int taken = 0; taken < count && end < text.size(); ++taken) {
        const bool pair = text.at(end).isHighSurrogate() && end + 1 < text.size() && text.at(end + 1).isLowSurrogate();
        end += pair ? 2 : 1;
    }
    return text.left(end);
}

} // namespace norvellix
