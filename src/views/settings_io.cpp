#include "views/settings_io.h"

#include "base/diag.h"
#include "core/database.h"
#include "core/settings_keys.h"

#include <exception>
#include <optional>

namespace norvellix {

QString read_setting(const Database &database, const QString &key, const QString &fallback)
{
    try {
        const std::optional<QString> value = database.get_setting(key, fallback);
        return value.value_or(QString(QLatin1String("")));
    } catch (const std::exception &error) {
        diag_line(QStringLiteral("Error getting setting ") + key + QStringLiteral(": ") + error_text(error));
        return fallback;
    }
}

bool read_setting_flag(const Database &database, const QString &key, const QString &fallback)
{
    return settings::is_on(read_setting(database, key, fallback));
}

bool write_setting(const Database &database, const QString &key, const QString &value)
{
    try {
        return database.set_setting(key, value);
    } catch (const DatabaseError &error) {
        diag_line(QStringLiteral("Error saving setting ") + key + QStringLiteral(": ") + error_text(error));
        return false;
    }
}

QString flag_text(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

} // namespace norvellix
