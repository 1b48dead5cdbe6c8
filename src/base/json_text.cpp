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

QString json_text(const nlohmann::ordered_json &value)
{
    std::string out;
    append_value(value, out);
    return QString::fromStdString(out);
}

} // namespace norvellix
