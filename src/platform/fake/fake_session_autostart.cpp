#include "platform/fake/fake_session_autostart.h"

#include "platform/platform.h"

namespace norvellix {

bool FakeSessionAutostart::exists()
{
    if (mode == Mode::throws)
        throw PlatformError("autostart unavailable");
    return present;
}

QString FakeSessionAutostart::command(const QStringList &arguments)
{
    QString line = QLatin1Char('"') + executable + QLatin1Char('"');
    for (const QString &argument : arguments)
        line += QLatin1Char(' ') + argument;
    return line;
}

bool FakeSessionAutostart::write(const QStringList &arguments)
{
    ++writes;
    if (mode == Mode::throws)
        throw PlatformError("autostart unavailable");
    if (mode == Mode::write_fails)
        return false;
    present = true;
    last_command = command(arguments);
    return true;
}

bool FakeSessionAutostart::remove()
{
    ++removes;
    if (mode == Mode::throws)
        throw PlatformError("autostart unavailable");
    if (mode == Mode::remove_fails)
        return false;
    present = false;
    return true;
}

} // namespace norvellix
