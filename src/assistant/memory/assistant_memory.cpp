#include "assistant/memory/assistant_memory.h"

#include "assistant/memory/assistant_store.h"
#include "base/diag.h"
#include "base/json_text.h"

#include <QMetaType>

#include <cmath>
#include <limits>

namespace norvellix {

namespace {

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

AssistantMemory load_assistant_memory(const std::optional<QString> &text)
{
    nlohmann::ordered_json stored = nlohmann::ordered_json::object();
    if (text && !text->isEmpty()) {
        const QByteArray utf8 = text->toUtf8();
        JsonRead read = read_json_text(std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size())));
        if (read.over_limits())
            diag_line(over_limits_line(QStringLiteral("assistant_memory"), read.failure));
        else if (read.value.is_object())
            stored = std::move(read.value);
    }

    const auto member = [&stored](const char *key) -> const nlohmann::ordered_json * {
        const auto found = stored.find(key);
        return found == stored.end() ? nullptr : &*found;
    };
    AssistantMemory memory = AssistantMemory::object();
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

QString assistant_memory_text(const AssistantMemory &memory)
{
    return json_text(memory, JsonCharacters::utf8);
}

bool within_memory_limits(const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    return check_json_limits(std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size())))
        == JsonReadFailure::none;
}

QString memory_limit_text()
{
    const std::size_t bytes = JsonLimits {}.max_bytes;
    return bytes % (1024 * 1024) == 0 ? QString::number(bytes / (1024 * 1024)) + QStringLiteral(" MiB")
                                      : QString::number(bytes) + QStringLiteral(" bytes");
}

nlohmann::ordered_json json_from_variant(const QVariant &value)
{
    if (value.metaType() == QMetaType::fromType<nlohmann::ordered_json>())
        return value.value<nlohmann::ordered_json>();
    if (!value.isValid() || value.isNull())
        return nullptr;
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

bool is_present(const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return false;
    if (value.metaType() == QMetaType::fromType<nlohmann::ordered_json>())
        return is_present(value.value<nlohmann::ordered_json>());
    switch (value.typeId()) {
    case QMetaType::Bool:
        return value.toBool();
    case QMetaType::QString:
        return !value.toString().isEmpty();
    case QMetaType::QVariantMap:
        return !value.toMap().isEmpty();
    case QMetaType::QVariantHash:
        return !value.toHash().isEmpty();
    case QMetaType::QVariantList:
    case QMetaType::QStringList:
        return !value.toList().isEmpty();
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Double:
    case QMetaType::Float:
        return value.toDouble() != 0.0;
    default:
        return true;
    }
}

bool is_present(const nlohmann::ordered_json &value)
{
    if (value.is_null())
        return false;
    if (value.is_boolean())
        return value.get<bool>();
    if (value.is_number())
        return value.get<double>() != 0.0;
    if (value.is_string())
        return !value.get_ref<const std::string &>().empty();
    return !value.empty();
}

bool has_true_success(const QVariantMap &action_result)
{
    return is_present(action_result.value(QStringLiteral("success")));
}

std::optional<std::int64_t> whole_number(const nlohmann::ordered_json &value)
{
    if (value.is_number_integer())
        return value.get<std::int64_t>();
    if (value.is_number_float()) {
        const double number = value.get<double>();
        if (!std::isfinite(number) || std::fabs(number) >= 9.2e18)
            return std::nullopt;
        return static_cast<std::int64_t>(std::trunc(number));
    }
    if (value.is_string()) {
        bool ok = false;
        const qlonglong number = QString::fromStdString(value.get<std::string>()).trimmed().toLongLong(&ok);
        if (ok)
            return number;
    }
    return std::nullopt;
}

AssistantMemoryStore::AssistantMemoryStore(std::shared_ptr<AssistantStore> db)
    : db_(std::move(db))
    , record_(load_assistant_memory(std::nullopt))
{
}

AssistantMemory AssistantMemoryStore::load()
{
    std::optional<QString> text = QStringLiteral("{}");
    if (db_)
        text = db_->get_setting(QStringLiteral("assistant_memory"), QStringLiteral("{}"));
    AssistantMemory loaded = load_assistant_memory(text);
    std::lock_guard lock(mutex_);
    record_ = loaded;
    return loaded;
}

AssistantMemory AssistantMemoryStore::snapshot() const
{
    std::lock_guard lock(mutex_);
    return record_;
}

bool AssistantMemoryStore::update(const std::function<void(AssistantMemory &)> &change)
{
    std::lock_guard lock(mutex_);
    AssistantMemory changed = record_;
    change(changed);
    const QString text = assistant_memory_text(changed);
    if (!within_memory_limits(text))
        return false;
    record_ = std::move(changed);
    write_locked(text);
    return true;
}

bool AssistantMemoryStore::fits(const std::function<void(AssistantMemory &)> &change) const
{
    AssistantMemory changed = snapshot();
    change(changed);
    return within_memory_limits(assistant_memory_text(changed));
}

void AssistantMemoryStore::write_locked(const QString &text)
{
    if (db_)
        db_->set_setting(QStringLiteral("assistant_memory"), text);
}

} // namespace norvellix
