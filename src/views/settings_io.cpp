#include "views/settings_io.h"

#include "base/diag.h"
#include "core/database/database.h"
#include "core/database/settings_keys.h"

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

StoredSettings::StoredSettings(const Database &database, const QStringList &keys)
{
    try {
        values_ = database.get_settings(keys);
    } catch (const std::exception &error) {
        failure_ = error_text(error);
    }
}

QString StoredSettings::value(const QString &key, const QString &fallback) const
{
    if (failure_) {
        diag_line(QStringLiteral("Error getting setting ") + key + QStringLiteral(": ") + *failure_);
        return fallback;
    }
    const auto found = values_.constFind(key);
    if (found == values_.cend())
        return fallback;
    return found->value_or(QString(QLatin1String("")));
}

bool StoredSettings::flag(const QString &key, const QString &fallback) const
{
    return settings::is_on(value(key, fallback));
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
