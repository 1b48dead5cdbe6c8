#include "base/json_text.h"

#include "base/numbers.h"

#include <cmath>
#include <cstdio>
#include <string>

namespace norvellix {

namespace {

void append_escaped(std::u16string_view text, std::string &out)
{
    out.push_back('"');
    for (char16_t c : text) {
        switch (c) {
        case u'"': out += "\\\""; break;
        case u'\\': out += "\\\\"; break;
        case u'\n': out += "\\n"; break;
        case u'\r': out += "\\r"; break;
        case u'\t': out += "\\t"; break;
        case u'\b': out += "\\b"; break;
        case u'\f': out += "\\f"; break;
        default:
            if (c < 0x20 || c > 0x7e) {
                char buf[8];
                std::snprintf(buf, sizeof buf, "\\u%04x", static_cast<unsigned>(c));
                out += buf;
            } else {
                out.push_back(static_cast<char>(c));
            }
        }
    }
    out.push_back('"');
}

void append_string(const std::string &utf8, std::string &out)
{
    // UTF-16 code units give the surrogate pairs that the escaped form needs.
    const QString text = QString::fromStdString(utf8);
    append_escaped(std::u16string_view(reinterpret_cast<const char16_t *>(text.utf16()), static_cast<size_t>(text.size())), out);
}

void append_value(const nlohmann::ordered_json &value, std::string &out)
{
    switch (value.type()) {
    case nlohmann::ordered_json::value_t::null: out += "null"; break;
    case nlohmann::ordered_json::value_t::boolean: out += value.get<bool>() ? "true" : "false"; break;
    case nlohmann::ordered_json::value_t::number_integer: out += std::to_string(value.get<std::int64_t>()); break;
    case nlohmann::ordered_json::value_t::number_unsigned: out += std::to_string(value.get<std::uint64_t>()); break;
    case nlohmann::ordered_json::value_t::number_float: {
        const double d = value.get<double>();
        if (std::isnan(d))
            out += "NaN";
        else if (std::isinf(d))
            out += d < 0 ? "-Infinity" : "Infinity";
        else
            out += repr_text(d).toStdString();
        break;
    }
    case nlohmann::ordered_json::value_t::string: append_string(value.get_ref<const std::string &>(), out); break;
    case nlohmann::ordered_json::value_t::array: {
        out.push_back('[');
        bool first = true;
        for (const auto &item : value) {
            if (!first)
                out += ", ";
            first = false;
            append_value(item, out);
        }
        out.push_back(']');
        break;
    }
    case nlohmann::ordered_json::value_t::object: {
        out.push_back('{');
        bool first = true;
        for (const auto &[key, item] : value.items()) {
            if (!first)
                out += ", ";
            first = false;
            append_string(key, out);
            out += ": ";
            append_value(item, out);
        }
        out.push_back('}');
        break;
    }
    case nlohmann::ordered_json::value_t::binary:
    case nlohmann::ordered_json::value_t::discarded: out += "null"; break;
    }
}

} // namespace

JsonReadFailure check_json_limits(std::string_view text, const JsonLimits &limits)
{
    if (text.size() > limits.max_bytes)
        return JsonReadFailure::too_large;
    int depth = 0;
    bool in_string = false;
    bool escaped = false;
    for (const char c : text) {
        if (in_string) {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                in_string = false;
            continue;
        }
        switch (c) {
        case '"': in_string = true; break;
        case '[':
        case '{':
            if (++depth > limits.max_depth)
                return JsonReadFailure::too_deep;
            break;
        case ']':
        case '}': --depth; break;
        default: break;
        }
    }
    return JsonReadFailure::none;
}

JsonRead read_json_text(std::string_view text, const JsonLimits &limits)
{
    JsonRead read;
    read.failure = check_json_limits(text, limits);
    if (!read.ok())
        return read;
    nlohmann::ordered_json parsed
        = nlohmann::ordered_json::parse(text.begin(), text.end(), nullptr, /*allow_exceptions=*/false);
    if (parsed.is_discarded()) {
        read.failure = JsonReadFailure::not_json;
        return read;
    }
    read.value = std::move(parsed);
    return read;
}

QString over_limits_line(const QString &key, JsonReadFailure failure, const JsonLimits &limits)
{
    const QString reason = failure == JsonReadFailure::too_deep
        ? QStringLiteral("is nested deeper than %1 levels").arg(limits.max_depth)
        : QStringLiteral("is larger than %1 bytes").arg(limits.max_bytes);
    return QStringLiteral("Setting \"%1\" %2; using its default").arg(key, reason);
}

QString json_text(const nlohmann::ordered_json &value)
{
    std::string out;
    append_value(value, out);
    return QString::fromStdString(out);
}

} // namespace norvellix
