#pragma once

#include <QString>
#include <QStringView>

namespace norvellix {

// A style sheet from a template: every "{role}" (a lower-case role name directly inside braces)
// becomes that role's colour text in the live palette, config().COLORS, read now. A role the
// palette lacks throws std::runtime_error. Rule braces followed by a blank or line break are
// left alone.
QString palette_style(QStringView style_template);

} // namespace norvellix
