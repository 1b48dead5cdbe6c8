#pragma once

#include <QIcon>
#include <QString>

namespace norvellix {

// The program's logo from "logo" in `resources_dir` (norvellix.ico, else norvellix.png), as the
// trays show it; a null icon when neither file is there or Qt cannot read it.
QIcon program_logo(const QString &resources_dir);

} // namespace norvellix
