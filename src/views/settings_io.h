#pragma once

#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

namespace norvellix {

class Database;

// Settings access for the views' forms.

// The stored text of `key`: `fallback` when the key has no row or the read fails (also by an
// exception), "" for a stored NULL. Never throws.
QString read_setting(const Database &database, const QString &key, const QString &fallback);

// Whether the stored text of `key`, lower-cased, is "true"; `fallback` stands in as above.
bool read_setting_flag(const Database &database, const QString &key, const QString &fallback = QStringLiteral("true"));

// Settings of a form read together in one query, then answered as read_setting and
// read_setting_flag would: a failed read leaves each key asked for to its fallback, with the same
// line. Never throws.
class StoredSettings {
public:
    StoredSettings(const Database &database, const QStringList &keys);
    QString value(const QString &key, const QString &fallback) const;
    bool flag(const QString &key, const QString &fallback = QStringLiteral("true")) const;

private:
    QMap<QString, std::optional<QString>> values_;
    std::optional<QString> failure_;
};

// Stores `value` under `key`. False when the store reports a failure or throws DatabaseError;
// any other exception reaches the caller.
bool write_setting(const Database &database, const QString &key, const QString &value);

// "true" or "false".
QString flag_text(bool value);

} // namespace norvellix
