#pragma once

#include <QString>

namespace norvellix {

// Title case by code point: a letter at the start or after a character that is not a letter is
// upper-cased, every other letter lower-cased; other characters stay as they are.
// "sea_otter" -> "Sea_Otter", "b4x9" -> "B4X9", "o'neil" -> "O'Neil".
QString title_case(const QString &text);

} // namespace norvellix
