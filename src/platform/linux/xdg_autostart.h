#pragma once

#include "platform/session_autostart.h"

namespace norvellix {

// The XDG autostart entry $XDG_CONFIG_HOME/autostart/Norvellix.desktop (~/.config when the
// variable is unset or not absolute). Its Exec line is quoted by the Desktop Entry rules, so a
// path holding blanks, quotes, "$", "`", "\" or "%" runs exactly that program.
class XdgAutostart final : public SessionAutostart {
public:
    // The program is $APPIMAGE when that is set (a self-mounting bundle runs from a temporary
    // mount), else `executable`, else the running executable.
    explicit XdgAutostart(QString executable = QString());

    bool exists() override;
    QString command(const QStringList &arguments) override;
    bool write(const QStringList &arguments) override;
    bool remove() override;

    // Where the entry lives; read from the environment at each call.
    static QString entry_path();
    // The Exec value as written in the file for that command line (the string-value rule doubles
    // each backslash).
    static QString escape_string_value(const QString &text);

private:
    QString program() const;

    QString executable_;
};

} // namespace norvellix
