#include "ai_assistant/assistant_context.h"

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

bool is_object_of_integers(const nlohmann::ordered_json &value)
{
    if (!value.is_object())
        return false;
    for (const auto &item : value.items()) {
        if (!item.value().is_number_integer())
            return false;
    }
    return true;
}

bool is_object_of_lists(const nlohmann::ordered_json &value)
{
    if (!value.is_object())
        return false;
    for (const auto &item : value.items()) {
        if (!item.value().is_array())
            return false;
    }
    return true;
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

AssistantMemory load_assistant_memory(const std::optional<QString> &text)
{
    nlohmann::ordered_json stored = nlohmann::ordered_json::object();
    if (text && !text->isEmpty()) {
        const QByteArray utf8 = text->toUtf8();
        nlohmann::ordered_json parsed = nlohmann::ordered_json::parse(
            utf8.constData(), utf8.constData() + utf8.size(), nullptr, /*allow_exceptions=*/false);
        if (parsed.is_object())
            stored = std::move(parsed);
    }

    AssistantMemory memory = AssistantMemory::object();
    const auto member = [&stored](const char *key) -> const nlohmann::ordered_json * {
        const auto found = stored.find(key);
        return found == stored.end() ? nullptr : &*found;
    };
    const nlohmann::ordered_json *tone = member("preferred_tone");
    memory["preferred_tone"] = tone && tone->is_string() ? *tone : nlohmann::ordered_json("warm");
    const nlohmann::ordered_json *detail = member("detail_level");
    memory["detail_level"] = detail && detail->is_string() ? *detail : nlohmann::ordered_json("normal");
    const nlohmann::ordered_json *favorites = member("favorite_actions");
    memory["favorite_actions"]
        = favorites && is_object_of_integers(*favorites) ? *favorites : nlohmann::ordered_json::object();
    const nlohmann::ordered_json *routines = member("routines");
    memory["routines"] = routines && is_object_of_lists(*routines) ? *routines : nlohmann::ordered_json::object();
    return memory;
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

nlohmann::ordered_json json_from_variant(const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return nullptr;
    if (value.metaType() == QMetaType::fromType<nlohmann::ordered_json>())
        return value.value<nlohmann::ordered_json>();
    switch (value.typeId()) {
    case QMetaType::Bool:
        return value.toBool();
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::Long:
        return value.toLongLong();
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        return value.toULongLong();
    case QMetaType::Double:
    case QMetaType::Float:
        return value.toDouble();
    case QMetaType::QVariantMap: {
        nlohmann::ordered_json object = nlohmann::ordered_json::object();
        const QVariantMap map = value.toMap();
        for (auto it = map.cbegin(); it != map.cend(); ++it)
            object[it.key().toStdString()] = json_from_variant(it.value());
        return object;
    }
    case QMetaType::QVariantList:
    case QMetaType::QStringList: {
        nlohmann::ordered_json array = nlohmann::ordered_json::array();
        for (const QVariant &item : value.toList())
            array.push_back(json_from_variant(item));
        return array;
    }
    default:
        return value.toString().toStdString();
    }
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
