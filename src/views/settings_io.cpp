#include "views/settings_io.h"

#include "base/diag.h"
#include "core/database.h"

#include <exception>
#include <optional>

namespace norvellix {

QString read_setting(const Database &database, const QString &key, const QString &fallback)
{
    try {
        const std::optional<QString> value = database.get_setting(key, fallback);
        return value.value_or(QString(QLatin1String("")));
    } catch (const std::exception &error) {
        diag_line(
            QStringLiteral("Error getting setting ") + key + QStringLiteral(": ") + QString::fromUtf8(error.what()));
        return fallback;
    }
}

bool read_setting_flag(const Database &database, const QString &key, const QString &fallback)
{
    return read_setting(database, key, fallback).toLower() == QLatin1String("true");
}

bool write_setting(const Database &database, const QString &key, const QString &value)
{
    try {
        return database.set_setting(key, value);
    } catch (const DatabaseError &error) {
        diag_line(
            QStringLiteral("Error saving setting ") + key + QStringLiteral(": ") + QString::fromUtf8(error.what()));
        return false;
    }
}

QString flag_text(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

} // namespace norvellix
