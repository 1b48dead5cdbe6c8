#pragma once

#include "support/db_fixture.h"
#include "support/temp_data_dir.h"

#include <QStringList>
#include <QTest>

#include <memory>

namespace norvellix::test {

// The statistics tests run on 2025-06-03 at 18:00 local time, two hours east of UTC, so a query
// that used SQLite's UTC clock or dates would see other rows.
inline const QString kStatsZone = QStringLiteral("XST-2");
inline const QString kStatsNow = QStringLiteral("2025-06-03 18:00:00");
inline const QString kStatsToday = QStringLiteral("2025-06-03");

struct StatsFixture {
    explicit StatsFixture(const QString &now = kStatsNow)
        : zone(kStatsZone)
        , db(true, now)
    {
    }

    Database &database() { return db.database(); }

    ScopedTimeZone zone;
    DbFixture db;
};

// Seeds usage rows written as "when|app|title|duration[|flags]":
// - `when` is "[YYYY-MM-DD ]HH:MM[:SS[.ffffff]]", on `day` when the date is left out; a bare
//   "HH:MM" becomes "HH:MM:00.000000", anything else is stored as written (so "HH:MM:SS" is the
//   older 19-character form);
// - `title` "<null>" stores NULL;
// - `flags` holds "i" for an idle row and "b" for a buffered one.
inline void seed_usage(const DbFixture &f, const QStringList &rows, const QString &day = kStatsToday)
{
    for (const QString &row : rows) {
        const QStringList parts = row.split(QLatin1Char('|'));
        QVERIFY2(parts.size() == 4 || parts.size() == 5, qPrintable(row));
        QString when = parts[0];
        if (!when.contains(QLatin1Char('-')))
            when = day + QLatin1Char(' ') + when;
        if (when.size() == 16) // "YYYY-MM-DD HH:MM"
            when += QStringLiteral(":00.000000");
        const QString title = parts[2] == QLatin1String("<null>") ? QString() : parts[2];
        const QString flags = parts.size() == 5 ? parts[4] : QString();
        f.insert_usage(when, parts[1], title, parts[3].toLongLong(), flags.contains(QLatin1Char('i')),
            flags.contains(QLatin1Char('b')));
    }
}

} // namespace norvellix::test
