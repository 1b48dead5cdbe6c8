#pragma once

#include "support/db_fixture.h"

#include <QStringList>

namespace norvellix::test {

// Records the key of every write to the settings table (insert or update), in order.
inline void log_setting_writes(const DbFixture &db)
{
    db.exec(QStringLiteral("CREATE TABLE setting_write_log (id INTEGER PRIMARY KEY AUTOINCREMENT, key TEXT)"));
    db.exec(QStringLiteral("CREATE TRIGGER log_setting_insert AFTER INSERT ON settings "
                           "BEGIN INSERT INTO setting_write_log (key) VALUES (NEW.key); END"));
    db.exec(QStringLiteral("CREATE TRIGGER log_setting_update AFTER UPDATE ON settings "
                           "BEGIN INSERT INTO setting_write_log (key) VALUES (NEW.key); END"));
}

inline QStringList logged_setting_writes(const DbFixture &db)
{
    const QString keys = db.scalar(QStringLiteral("SELECT group_concat(key, ',') FROM "
                                                  "(SELECT key FROM setting_write_log ORDER BY id)"))
                             .toString();
    return keys.isEmpty() ? QStringList() : keys.split(QLatin1Char(','));
}

} // namespace norvellix::test
