#pragma once

#include "support/companion_folders.h"
#include "support/db_fixture.h"
#include "support/fake_dialogs.h"

#include <QStringList>
#include <QTest>
#include <QVariant>

#include <optional>

namespace norvellix::test {

// What the fixtures of the views that read and write settings (the welcome setup, the settings
// view) share: a private database and clock, recorded message boxes and a resources folder of its
// own holding `companion_folders`.
struct SettingsFixture {
    explicit SettingsFixture(const QStringList &companion_folders = {})
        : folders(companion_folders)
    {
    }

    DbFixture db;
    FakeDialogs dialogs;
    CompanionFolders folders;

    // Stores `value` under `key`; nothing takes the key out of the store.
    void set(const QString &key, const std::optional<QString> &value)
    {
        if (!value) {
            db.exec(QStringLiteral("DELETE FROM settings WHERE key = '%1'").arg(key));
            return;
        }
        QVERIFY(db.database().set_setting(key, *value));
    }
    QVariant stored(const QString &key) const
    {
        return db.scalar(QStringLiteral("SELECT value FROM settings WHERE key = '%1'").arg(key));
    }
};

} // namespace norvellix::test
