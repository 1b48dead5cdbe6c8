#pragma once

#include <QString>

#include <nlohmann/json.hpp>

#include <cstddef>
#include <string_view>

namespace norvellix {

// Bounds for JSON text that comes from storage or from a peer. Real stored values are a few
// kilobytes deep at most; text beyond these bounds is treated as unreadable rather than parsed,
// so a damaged or hostile value can neither exhaust the stack (copying, printing and destroying
// a parsed value recurse over its nesting) nor stall a start.
struct JsonLimits {
    std::size_t max_bytes = 1024 * 1024;
    int max_depth = 64;
};

enum class JsonReadFailure {
    none,
    not_json,
    too_large,
    too_deep,
};

struct JsonRead {
    nlohmann::ordered_json value; // null unless failure is none
    JsonReadFailure failure = JsonReadFailure::none;

    bool ok() const { return failure == JsonReadFailure::none; }
    // Beyond the size or nesting limit, as opposed to plain malformed text.
    bool over_limits() const { return failure == JsonReadFailure::too_large || failure == JsonReadFailure::too_deep; }
};

// Whether `text` stays within `limits`: its size, and the nesting of arrays and objects counted
// over the bytes without parsing (brackets inside strings do not count). none when it does.
JsonReadFailure check_json_limits(std::string_view text, const JsonLimits &limits = {});

// Parses `text` (UTF-8) when it stays within `limits`; the failure says why it was not read.
// Never throws for any input.
JsonRead read_json_text(std::string_view text, const JsonLimits &limits = {});

// The diagnostic line for a stored setting whose text is beyond `limits`:
// `Setting "assistant_memory" is nested deeper than 64 levels; using its default`.
QString over_limits_line(const QString &key, JsonReadFailure failure, const JsonLimits &limits = {});

// How json_text writes characters outside ASCII: as \uXXXX escapes (surrogate pairs above
// U+FFFF), the form the launch cache and the focus session are stored in, or as themselves (UTF-8),
// which takes a third of the room or less.
enum class JsonCharacters { ascii_escapes, utf8 };

// Compact JSON with ", " and ": " separators, keys in their stored order. Control characters,
// DEL, '"' and '\' are always escaped; other characters outside ASCII as `characters` says.
// Whole-number values print plain, other numbers as the shortest text that reads back to the same
// double.
QString json_text(const nlohmann::ordered_json &value, JsonCharacters characters = JsonCharacters::ascii_escapes);

} // namespace norvellix
