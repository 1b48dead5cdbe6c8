#pragma once

#include <QString>

namespace norvellix {

// The name a companion is shown under: the built-in companions' own names ("moss" is "Moss"),
// else the folder key in title case with underscores as blanks ("night_owl" is "Night Owl").
QString companion_display_name(const QString &key);

// The line that describes a companion wherever it is offered ("Calm and steady"); "Custom
// companion" for every companion that is not built in.
QString companion_description(const QString &key);

// The companion in force for a stored key: the key when it is an available companion, else
// "zephel" (as the companion itself falls back).
QString companion_in_force(const QString &stored_key);

} // namespace norvellix
