#pragma once

#include <QString>

namespace norvellix {

// The key an application name is compared by: trimmed, lower case, one trailing ".exe" removed,
// "_" and "-" read as blanks, white-space runs as one blank. "Visual_Studio-Code.EXE " and
// "visual studio code" give the same key.
QString app_name_key(const QString &name);

} // namespace norvellix
