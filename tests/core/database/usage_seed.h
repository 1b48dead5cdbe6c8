#pragma once

#include "support/db_fixture.h"
#include "support/temp_data_dir.h"

#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>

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
    // One transaction for all rows: a commit per row would make large seeds slow.
    Connection conn = f.connect();
    SQLite::Transaction transaction(conn);
    SQLite::Statement insert(conn,
        "INSERT INTO app_usage (timestamp, app_name, window_title, duration, is_idle, is_buffered) "
        "VALUES (?, ?, ?, ?, ?, ?)");
    for (const QString &row : rows) {
        const QStringList parts = row.split(QLatin1Char('|'));
        QVERIFY2(parts.size() == 4 || parts.size() == 5, qPrintable(row));
        QString when = parts[0];
        if (!when.contains(QLatin1Char('-')))
            when = day + QLatin1Char(' ') + when;
        if (when.size() == 16) // "YYYY-MM-DD HH:MM"
            when += QStringLiteral(":00.000000");
        const QString flags = parts.size() == 5 ? parts[4] : QString();
        insert.bind(1, when.toStdString());
        insert.bind(2, parts[1].toStdString());
        if (parts[2] == QLatin1String("<null>"))
            insert.bind(3);
        else
            insert.bind(3, parts[2].toStdString());
        insert.bind(4, static_cast<int64_t>(parts[3].toLongLong()));
        insert.bind(5, flags.contains(QLatin1Char('i')) ? 1 : 0);
        insert.bind(6, flags.contains(QLatin1Char('b')) ? 1 : 0);
        insert.exec();
        insert.reset();
    }
    transaction.commit();
}

} // namespace norvellix::test
