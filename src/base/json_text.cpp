#include "base/json_text.h"

#include "base/numbers.h"

#include <cmath>
#include <cstdio>
#include <string>

namespace norvellix {

namespace {

// The code point that starts at text[i] as UTF-8; `i` moves past a surrogate pair. A lone
// surrogate, which valid UTF-8 never gives, is written as U+FFFD.
void append_utf8(std::u16string_view text, std::size_t &i, std::string &out)
{
    char32_t code = text[i];
    if (QChar::isHighSurrogate(code) && i + 1 < text.size() && QChar::isLowSurrogate(text[i + 1])) {
        code = QChar::surrogateToUcs4(text[i], text[i + 1]);
        ++i;
    } else if (QChar::isSurrogate(code)) {
        code = 0xFFFD;
    }
    if (code < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (code >> 6)));
    } else if (code < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (code >> 12)));
        out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (code >> 18)));
        out.push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
    }
    out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
}

void append_escaped(std::u16string_view text, JsonCharacters characters, std::string &out)
{
    out.push_back('"');
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        switch (c) {
        case u'"': out += "\\\""; break;
        case u'\\': out += "\\\\"; break;
        case u'\n': out += "\\n"; break;
        case u'\r': out += "\\r"; break;
        case u'\t': out += "\\t"; break;
        case u'\b': out += "\\b"; break;
        case u'\f': out += "\\f"; break;
        default:
            if (c < 0x20 || c == 0x7f || (c > 0x7f && characters == JsonCharacters::ascii_escapes)) {
                char buf[8];
                std::snprintf(buf, sizeof buf, "\\u%04x", static_cast<unsigned>(c));
                out += buf;
            } else if (c < 0x7f) {
                out.push_back(static_cast<char>(c));
            } else {
                append_utf8(text, i, out);
            }
        }
    }
    out.push_back('"');
}

void append_string(const std::string &utf8, JsonCharacters characters, std::string &out)
{
    // UTF-16 code units give the surrogate pairs that the escaped form needs.
    const QString text = QString::fromStdString(utf8);
    append_escaped(std::u16string_view(reinterpret_cast<const char16_t *>(text.utf16()), static_cast<size_t>(text.size())),
        characters, out);
}

void append_value(const nlohmann::ordered_json &value, JsonCharacters characters, std::string &out)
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
    case nlohmann::ordered_json::value_t::string: append_string(value.get_ref<const std::string &>(), characters, out); break;
    case nlohmann::ordered_json::value_t::array: {
        out.push_back('[');
        bool first = true;
        for (const auto &item : value) {
            if (!first)
                out += ", ";
            first = false;
            append_value(item, characters, out);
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
            append_string(key, characters, out);
            out += ": ";
            append_value(item, characters, out);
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

QString json_text(const nlohmann::ordered_json &value, JsonCharacters characters)
{
    std::string out;
    append_value(value, characters, out);
    return QString::fromStdString(out);
}

} // namespace norvellix
