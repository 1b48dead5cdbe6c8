#include "platform/linux/xdg_autostart.h"

#include "platform/platform.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

#include <utility>

namespace norvellix {

namespace {

bool has_control_character(const QString &text)
{
    for (const QChar c : text) {
        if (c.category() == QChar::Other_Control)
            return true;
    }
    return false;
}

// One argument of an Exec value. Inside double quotes '"', '`', '$' and '\' take a backslash;
// '%' is doubled everywhere, since a single one starts a field code.
QString quote_argument(const QString &argument, bool always_quote)
{
    static const QString reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
    bool needs_quotes = always_quote || argument.isEmpty();
    for (const QChar c : argument) {
        if (reserved.contains(c))
            needs_quotes = true;
    }
    QString result;
    if (needs_quotes)
        result += QLatin1Char('"');
    for (const QChar c : argument) {
        if (needs_quotes
            && (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\')))
            result += QLatin1Char('\\');
        result += c;
        if (c == QLatin1Char('%'))
            result += QLatin1Char('%');
    }
    if (needs_quotes)
        result += QLatin1Char('"');
    return result;
}

} // namespace

XdgAutostart::XdgAutostart(QString executable)
    : executable_(std::move(executable))
{
}

QString XdgAutostart::entry_path()
{
    QString config_home = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (config_home.isEmpty() || QDir::isRelativePath(config_home))
        config_home = QDir::homePath() + QStringLiteral("/.config");
    return config_home + QStringLiteral("/autostart/Norvellix.desktop");
}

QString XdgAutostart::escape_string_value(const QString &text)
{
    QString escaped = text;
    escaped.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    return escaped;
}

QString XdgAutostart::program() const
{
    const QString appimage = qEnvironmentVariable("APPIMAGE");
    if (!appimage.isEmpty())
        return appimage;
    if (!executable_.isEmpty())
        return executable_;
    return executable_path();
}

bool XdgAutostart::exists()
{
    return QFileInfo::exists(entry_path());
}

QString XdgAutostart::command(const QStringList &arguments)
{
    const QString path = program();
    if (path.isEmpty() || has_control_character(path))
        return {};
    QString line = quote_argument(path, true);
    for (const QString &argument : arguments) {
        if (has_control_character(argument))
            return {};
        line += QLatin1Char(' ') + quote_argument(argument, false);
    }
    return line;
}

bool XdgAutostart::write(const QStringList &arguments)
{
    const QString exec = command(arguments);
    if (exec.isEmpty())
        return false;
    // TryExec: once the program is removed (the package purged, the AppImage deleted), the
    // desktop skips the entry instead of failing to start it at every login.
    const QString try_exec = program();
    const QString path = entry_path();
    if (!QDir().mkpath(QFileInfo(path).path()))
        return false;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    const QString text = QStringLiteral("[Desktop Entry]\nType=Application\nName=Norvellix\nTryExec=")
        + escape_string_value(try_exec) + QStringLiteral("\nExec=") + escape_string_value(exec) + QLatin1Char('\n');
    file.write(text.toUtf8());
    return file.commit();
}

bool XdgAutostart::remove()
{
    const QString path = entry_path();
    const QFileInfo info(path);
    if (!info.exists() && !info.isSymLink())
        return true;
    return QFile::remove(path);
}

} // namespace norvellix
