#pragma once

#include <QString>
#include <QtGlobal>

namespace norvellix {

// A text that names the operating system names Windows only where the program runs on it;
// elsewhere the program starts with the desktop session, so the text names the login instead.
inline QString session_wording(const QString &on_windows, const QString &elsewhere)
{
#ifdef Q_OS_WIN
    Q_UNUSED(elsewhere);
    return on_windows;
#else
    Q_UNUSED(on_windows);
    return elsewhere;
#endif
}

} // namespace norvellix
