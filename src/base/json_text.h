#pragma once

#include <QString>

#include <nlohmann/json.hpp>

namespace norvellix {

// Compact JSON with ", " and ": " separators, keys in their stored order, non-ASCII escaped
// as \uXXXX (surrogate pairs above U+FFFF). Whole-number values print plain, other numbers
// as the shortest text that reads back to the same double.
QString json_text(const nlohmann::ordered_json &value);

} // namespace norvellix
