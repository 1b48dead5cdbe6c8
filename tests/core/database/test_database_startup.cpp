#include "core/database/database.h"
#include "core/database/settings_keys.h"
#include "support/db_fixture.h"
#include "support/diag_capture.h"
#include "support/temp_data_dir.h"
#include "support/test_main.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

#include <SQLiteCpp/Statement.h>

using namespace norvellix;
using namespace norvellix::test;

namespace {

const QFileDevice::Permissions kOwnerBits = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
    | QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther
    | QFileDevice::WriteOther | QFileDevice::ExeOther;

// The usage table as written before `is_buffered` existed.
void create_old_app_usage(const DbFixture &f)
{
    f.exec(QStringLiteral("CREATE TABLE app_usage (id INTEGER PRIMARY KEY AUTOINCREMENT, "
                          "timestamp DATETIME DEFAULT CURRENT_TIMESTAMP, app_name TEXT NOT NULL, "
                          "window_title TEXT, duration INTEGER NOT NULL, is_idle INTEGER DEFAULT 0)"));
}

// A file of an earlier version: usage and settings only, no conversion flag.
void create_legacy_file(const DbFixture &f)
{
    f.exec(QStringLiteral("CREATE TABLE app_usage (id INTEGER PRIMARY KEY AUTOINCREMENT, "
                          "timestamp DATETIME DEFAULT CURRENT_TIMESTAMP, app_name TEXT NOT NULL, "
                          "window_title TEXT, duration INTEGER NOT NULL, is_idle INTEGER DEFAULT 0, "
                          "is_buffered INTEGER DEFAULT 0)"));
    f.exec(QStringLiteral("CREATE TABLE settings (key TEXT PRIMARY KEY, value TEXT)"));
}

QStringList column_names(const DbFixture &f, const QString &table)
{
    Connection conn = f.connect();
    SQLite::Statement query(conn, "SELECT name FROM pragma_table_info(?)");
    query.bind(1, table.toStdString());
    QStringList names;
    while (query.executeStep())
        names.append(QString::fromStdString(query.getColumn(0).getString()));
    return names;
}

} // namespace

class TestDatabaseStartup : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void fresh_file_creates_the_nine_tables_exactly_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("sql");
        QTest::newRow("app_usage")
            << "app_usage"
            << "CREATE TABLE app_usage (id INTEGER PRIMARY KEY AUTOINCREMENT, timestamp DATETIME "
               "DEFAULT CURRENT_TIMESTAMP, app_name TEXT NOT NULL, window_title TEXT, duration "
               "INTEGER NOT NULL, is_idle INTEGER DEFAULT 0, is_buffered INTEGER DEFAULT 0)";
        QTest::newRow("system_stats")
            << "system_stats"
            << "CREATE TABLE system_stats (id INTEGER PRIMARY KEY AUTOINCREMENT, timestamp DATETIME DEFAULT "
               "CURRENT_TIMESTAMP, cpu_percent REAL, memory_percent REAL, memory_available_gb REAL, disk_read_mb REAL, "
               "disk_write_mb REAL, network_sent_mb REAL, network_received_mb REAL, process_count INTEGER)";
        QTest::newRow("error_logs") << "error_logs"
                                    << "CREATE TABLE error_logs (id INTEGER PRIMARY KEY AUTOINCREMENT, timestamp "
                                       "DATETIME DEFAULT CURRENT_TIMESTAMP, error_type TEXT, error_message TEXT, "
                                       "context TEXT, recovered INTEGER DEFAULT 0)";
        QTest::newRow("activity_sessions")
            << "activity_sessions"
            << "CREATE TABLE activity_sessions (id INTEGER PRIMARY KEY AUTOINCREMENT, app_name TEXT, start_time "
               "DATETIME NOT NULL, end_time DATETIME, duration INTEGER, total_duration INTEGER, idle_time INTEGER "
               "DEFAULT 0)";
        QTest::newRow("app_restrictions")
            << "app_restrictions"
            << "CREATE TABLE app_restrictions (id INTEGER PRIMARY KEY AUTOINCREMENT, app_name TEXT NOT NULL UNIQUE, "
               "is_blocked INTEGER DEFAULT 0, daily_limit INTEGER DEFAULT 0, category TEXT, schedule_start TIME, "
               "schedule_end TIME)";
        QTest::newRow("restriction_events")
            << "restriction_events"
            << "CREATE TABLE restriction_events (id INTEGER PRIMARY KEY AUTOINCREMENT, timestamp DATETIME DEFAULT "
               "CURRENT_TIMESTAMP, app_name TEXT NOT NULL, action_type TEXT NOT NULL, reason TEXT, enforcement_mode "
               "TEXT)";
        QTest::newRow("app_category_overrides")
            << "app_category_overrides"
            << "CREATE TABLE app_category_overrides (app_name TEXT PRIMARY KEY, category TEXT NOT NULL, updated_at "
               "DATETIME DEFAULT CURRENT_TIMESTAMP)";
        QTest::newRow("focus_sessions")
            << "focus_sessions"
            << "CREATE TABLE focus_sessions (id INTEGER PRIMARY KEY AUTOINCREMENT, start_time DATETIME NOT NULL, "
               "end_time DATETIME, duration INTEGER, apps_blocked TEXT, completed INTEGER DEFAULT 0, session_goal "
               "TEXT, session_notes TEXT, reflection TEXT, session_mode TEXT)";
        QTest::newRow("settings") << "settings"
                                  << "CREATE TABLE settings (key TEXT PRIMARY KEY, value TEXT)";
    }
    void fresh_file_creates_the_nine_tables_exactly()
    {
        QFETCH(QString, table);
        QFETCH(QString, sql);
        DbFixture f;
        QCOMPARE(
            f.scalar(QStringLiteral("SELECT sql FROM sqlite_master WHERE type = 'table' AND name = '%1'").arg(table))
                .toString(),
            sql);
    }

    void fresh_file_has_nine_tables_and_the_timestamp_index()
    {
        DbFixture f;
        // The nine tables, plus the daily totals and the hourly change counts with their index and
        // the three triggers that keep them.
        QCOMPARE(f.count(QStringLiteral("sqlite_master"),
                     QStringLiteral("type = 'table' AND name NOT LIKE 'sqlite_%' AND name NOT IN ('usage_daily', "
                                    "'usage_hour_changes')")),
            9);
        QCOMPARE(f.scalar(QStringLiteral("SELECT sql FROM sqlite_master WHERE type = 'index' AND name = "
                                         "'idx_app_usage_timestamp'"))
                     .toString(),
            QStringLiteral("CREATE INDEX idx_app_usage_timestamp ON app_usage(timestamp)"));
        QCOMPARE(f.count(QStringLiteral("sqlite_master"), QStringLiteral("type = 'view'")), 0);
        QCOMPARE(f.scalar(QStringLiteral("SELECT group_concat(name, ' ') FROM (SELECT name FROM sqlite_master "
                                         "WHERE type = 'trigger' ORDER BY name)"))
                     .toString(),
            QStringLiteral("usage_daily_delete usage_daily_insert usage_daily_update"));
    }

    void fresh_file_seeds_fourteen_settings_and_the_flag()
    {
        DbFixture f;
        QCOMPARE(f.count(QStringLiteral("settings")), 16); // and the version of the daily totals
        QCOMPARE(f.database().get_setting(QStringLiteral("usage_daily_version")), std::optional<QString>(u"2"_qs));
        for (const settings::SettingKey *key : settings::default_settings) {
            QCOMPARE(f.scalar(QStringLiteral("SELECT value FROM settings WHERE key = '%1'").arg(key->key())).toString(),
                QString::fromLatin1(key->seeded));
        }
        QCOMPARE(f.database().get_setting(QStringLiteral("daily_limit")), std::optional<QString>(u"480"_qs));
        QCOMPARE(
            f.database().get_setting(QStringLiteral("onboarding_primary_goal")), std::optional<QString>(u"focus"_qs));
        QCOMPARE(f.database().get_setting(QStringLiteral("app_usage_timestamps_localized_v1")),
            std::optional<QString>(u"true"_qs));
    }

    void fresh_file_is_wal_and_prints_only_its_path()
    {
        ScopedTimeZone zone(QStringLiteral("XST-1")); // a non-zero offset, yet nothing to convert
        DiagCapture capture;
        DbFixture f;
        QCOMPARE(capture.lines(),
            QStringList { QStringLiteral("Database initialized at: ") + QFileInfo(f.db_path()).absoluteFilePath() });
        QVERIFY(QFileInfo(f.db_path()).isAbsolute());
        QCOMPARE(f.scalar(QStringLiteral("PRAGMA journal_mode")).toString(), QStringLiteral("wal"));
        QCOMPARE(f.database().get_setting(QStringLiteral("app_usage_timestamps_localized_v1")),
            std::optional<QString>(u"true"_qs));
    }

    void every_connection_has_busy_timeout_and_foreign_keys()
    {
        DbFixture f;
        for (int i = 0; i < 2; ++i) {
            Connection conn = f.database().get_connection();
            SQLite::Statement busy(conn, "PRAGMA busy_timeout");
            QVERIFY(busy.executeStep());
            QCOMPARE(busy.getColumn(0).getInt(), 30000);
            SQLite::Statement keys(conn, "PRAGMA foreign_keys");
            QVERIFY(keys.executeStep());
            QCOMPARE(keys.getColumn(0).getInt(), 1);
            // synchronous = NORMAL belongs to the start-up connection only; FULL is SQLite's default.
            SQLite::Statement sync(conn, "PRAGMA synchronous");
            QVERIFY(sync.executeStep());
            QCOMPARE(sync.getColumn(0).getInt(), 2);
        }
    }

    void new_file_is_private()
    {
        DbFixture f;
        QCOMPARE(QFile::permissions(f.db_path()) & kOwnerBits, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        f.database().set_setting(QStringLiteral("theme"), QStringLiteral("light"));
        {
            Connection held = f.database().get_connection(); // keeps the -wal file in place
            SQLite::Statement read(held, "SELECT COUNT(*) FROM settings");
            read.executeStep();
            const QString wal = f.db_path() + QStringLiteral("-wal");
            QVERIFY(QFile::exists(wal));
            QCOMPARE(QFile::permissions(wal) & kOwnerBits, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        }
    }

    void existing_file_keeps_its_mode()
    {
        DbFixture f(false);
        QFile file(f.db_path());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        const QFileDevice::Permissions shared
            = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther;
        QVERIFY(QFile::setPermissions(f.db_path(), shared));
        f.open();
        QCOMPARE(QFile::permissions(f.db_path()) & kOwnerBits, shared);
        QCOMPARE(f.count(QStringLiteral("settings")), 16);
    }

    void second_start_changes_nothing()
    {
        DbFixture f;
        QVERIFY(f.database().set_setting(QStringLiteral("theme"), QStringLiteral("light")));
        f.exec(QStringLiteral("DELETE FROM settings WHERE key = 'daily_limit'"));
        const QString schema_before
            = f.scalar(QStringLiteral("SELECT group_concat(sql, ';') FROM sqlite_master")).toString();
        DiagCapture capture;
        f.open();
        QCOMPARE(capture.lines().size(), 1);
        QVERIFY(capture.lines().first().startsWith(QStringLiteral("Database initialized at: ")));
        QCOMPARE(
            f.scalar(QStringLiteral("SELECT group_concat(sql, ';') FROM sqlite_master")).toString(), schema_before);
        QCOMPARE(f.database().get_setting(QStringLiteral("theme")), std::optional<QString>(u"light"_qs));
        QCOMPARE(f.database().get_setting(QStringLiteral("daily_limit")), std::optional<QString>(u"480"_qs));
        QCOMPARE(f.count(QStringLiteral("settings")), 16);
    }

    void old_usage_table_gains_is_buffered()
    {
        DbFixture f(false);
        create_old_app_usage(f);
        f.exec(QStringLiteral("INSERT INTO app_usage (timestamp, app_name, window_title, duration) VALUES "
                              "('2025-01-01 10:00:00.000000', 'Firefox', 'Mail', 60)"));
        DiagCapture capture;
        f.open();
        QVERIFY(column_names(f, QStringLiteral("app_usage")).contains(QStringLiteral("is_buffered")));
        const QStringList lines = capture.lines();
        const qsizetype adding
            = lines.indexOf(QStringLiteral("Adding missing column 'is_buffered' to table 'app_usage'"));
        QVERIFY(adding >= 0);
        QCOMPARE(lines.value(adding + 1), QStringLiteral("Added column 'is_buffered' to 'app_usage'"));
        QCOMPARE(f.scalar(QStringLiteral("SELECT is_buffered FROM app_usage")).toLongLong(), 0);
        QCOMPARE(f.scalar(QStringLiteral("SELECT typeof(is_buffered) FROM app_usage")).toString(),
            QStringLiteral("integer"));
    }

    void refused_column_is_reported_and_the_rest_completed()
    {
        DbFixture f(false);
        f.exec(QStringLiteral("CREATE TABLE app_restrictions (id INTEGER PRIMARY KEY AUTOINCREMENT, "
                              "is_blocked INTEGER DEFAULT 0)"));
        f.exec(QStringLiteral("CREATE TABLE focus_sessions (id INTEGER PRIMARY KEY AUTOINCREMENT, "
                              "start_time DATETIME NOT NULL)"));
        DiagCapture capture;
        f.open();
        const QStringList lines = capture.lines();
        bool refused = false;
        for (const QString &line : lines)
            refused |= line.startsWith(QStringLiteral("Failed to add column 'app_name' to 'app_restrictions': "))
                && line.size() > QStringLiteral("Failed to add column 'app_name' to 'app_restrictions': ").size();
        QVERIFY2(refused, qPrintable(lines.join(QLatin1Char('\n'))));
        QCOMPARE(column_names(f, QStringLiteral("app_restrictions")),
            (QStringList { u"id"_qs, u"is_blocked"_qs, u"daily_limit"_qs, u"category"_qs, u"schedule_start"_qs,
                u"schedule_end"_qs }));
        QCOMPARE(column_names(f, QStringLiteral("focus_sessions")),
            (QStringList { u"id"_qs, u"start_time"_qs, u"end_time"_qs, u"duration"_qs, u"apps_blocked"_qs,
                u"completed"_qs, u"session_goal"_qs, u"session_notes"_qs, u"reflection"_qs, u"session_mode"_qs }));
        QVERIFY(lines.contains(QStringLiteral("Added column 'session_mode' to 'focus_sessions'")));
        QCOMPARE(f.count(QStringLiteral("settings")), 16);
    }

    void legacy_stamps_are_localized_once_data()
    {
        QTest::addColumn<QString>("tz");
        QTest::addColumn<int>("offset");
        QTest::addColumn<QString>("converted");
        QTest::newRow("UTC+1") << "XST-1" << 60 << "2025-03-02 00:30:00";
        QTest::newRow("UTC-3:30") << "XST3:30" << -210 << "2025-03-01 20:00:00";
        QTest::newRow("UTC+5:45") << "XST-5:45" << 345 << "2025-03-02 05:15:00";
        QTest::newRow("UTC") << "UTC" << 0 << "2025-03-01 23:30:00";
    }
    void legacy_stamps_are_localized_once()
    {
        QFETCH(QString, tz);
        QFETCH(int, offset);
        QFETCH(QString, converted);
        ScopedTimeZone zone(tz);
        DbFixture f(false);
        create_legacy_file(f);
        const qint64 legacy = f.insert_usage(u"2025-03-01 23:30:00"_qs, u"Firefox"_qs, u""_qs, 60);
        const qint64 modern = f.insert_usage(u"2025-03-01 23:30:00.123456"_qs, u"Firefox"_qs, u""_qs, 60);
        DiagCapture capture;
        f.open();
        QCOMPARE(f.database()._local_utc_offset_minutes(), offset);
        const auto stamp = [&f](qint64 id) {
            return f.scalar(QStringLiteral("SELECT timestamp FROM app_usage WHERE id = %1").arg(id)).toString();
        };
        QCOMPARE(stamp(legacy), converted);
        QCOMPARE(stamp(modern), QStringLiteral("2025-03-01 23:30:00.123456"));
        const QString line = QStringLiteral("Localized 1 legacy app_usage timestamps by %1 minutes").arg(offset);
        QCOMPARE(capture.lines().contains(line), offset != 0);
        QVERIFY(!capture.contains(QStringLiteral("Localized")) || offset != 0);
        QCOMPARE(f.database().get_setting(QStringLiteral("app_usage_timestamps_localized_v1")),
            std::optional<QString>(u"true"_qs));

        capture.clear();
        f.open();
        QCOMPARE(stamp(legacy), converted);
        QVERIFY(!capture.contains(QStringLiteral("Localized")));
    }

    void modifier_is_signed()
    {
        // SQLite reads the bound modifier; an unsigned "60 minutes" would also work, so check the text
        // the way it is built through a zone west of UTC, where the sign matters.
        ScopedTimeZone zone(QStringLiteral("XST3:30"));
        DbFixture f(false);
        create_legacy_file(f);
        f.insert_usage(u"2025-03-01 00:00:00"_qs, u"A"_qs, u""_qs, 1);
        DiagCapture capture;
        f.open();
        QVERIFY(capture.lines().contains(QStringLiteral("Localized 1 legacy app_usage timestamps by -210 minutes")));
        QCOMPARE(f.scalar(QStringLiteral("SELECT timestamp FROM app_usage")).toString(),
            QStringLiteral("2025-02-28 20:30:00"));
    }

    void flag_counts_only_exact_true()
    {
        ScopedTimeZone zone(QStringLiteral("XST-1"));
        DbFixture f(false);
        create_legacy_file(f);
        f.exec(
            QStringLiteral("INSERT INTO settings (key, value) VALUES ('app_usage_timestamps_localized_v1', 'TRUE')"));
        f.insert_usage(u"2025-03-01 23:30:00"_qs, u"A"_qs, u""_qs, 1);
        DiagCapture capture;
        f.open();
        QCOMPARE(f.scalar(QStringLiteral("SELECT timestamp FROM app_usage")).toString(),
            QStringLiteral("2025-03-02 00:30:00"));
        QCOMPARE(f.database().get_setting(QStringLiteral("app_usage_timestamps_localized_v1")),
            std::optional<QString>(u"true"_qs));
    }

    void exact_true_flag_stops_the_conversion()
    {
        ScopedTimeZone zone(QStringLiteral("XST-1"));
        DbFixture f(false);
        create_legacy_file(f);
        f.exec(
            QStringLiteral("INSERT INTO settings (key, value) VALUES ('app_usage_timestamps_localized_v1', 'true')"));
        f.insert_usage(u"2025-03-01 23:30:00"_qs, u"A"_qs, u""_qs, 1);
        DiagCapture capture;
        f.open();
        QCOMPARE(f.scalar(QStringLiteral("SELECT timestamp FROM app_usage")).toString(),
            QStringLiteral("2025-03-01 23:30:00"));
        QVERIFY(!capture.contains(QStringLiteral("Localized")));
    }

    void failed_flag_write_rolls_the_conversion_back()
    {
        ScopedTimeZone zone(QStringLiteral("XST-1"));
        DbFixture f(false);
        create_legacy_file(f);
        f.insert_usage(u"2025-03-01 23:30:00"_qs, u"A"_qs, u""_qs, 1);
        f.add_abort_trigger(u"settings"_qs, u"INSERT"_qs, u"NEW.key = 'app_usage_timestamps_localized_v1'"_qs);
        DiagCapture capture;
        f.open();
        QCOMPARE(f.scalar(QStringLiteral("SELECT timestamp FROM app_usage")).toString(),
            QStringLiteral("2025-03-01 23:30:00"));
        QCOMPARE(f.database().get_setting(QStringLiteral("app_usage_timestamps_localized_v1")), std::nullopt);
        QVERIFY(
            capture.lines().contains(QStringLiteral("Failed to localize legacy app_usage timestamps: forced failure")));
        QVERIFY(!capture.contains(QStringLiteral("Localized ")));

        // The next start tries again and, once the flag can be written, converts exactly once.
        f.exec(QStringLiteral("DROP TRIGGER abort_settings_insert_1"));
        f.open();
        QCOMPARE(f.scalar(QStringLiteral("SELECT timestamp FROM app_usage")).toString(),
            QStringLiteral("2025-03-02 00:30:00"));
    }

    void unopenable_path_throws()
    {
        DbFixture f(false);
        TestClock clock;
        QVERIFY_THROWS_EXCEPTION(DatabaseError, Database(f.unopenable_path(), clock));
    }

    // A file SQLite reports damaged stops the start with DatabaseError and stays byte for byte as it
    // was; nothing is left beside it.
    void damaged_file_stops_the_start_untouched_data()
    {
        QTest::addColumn<QString>("damage");
        QTest::addColumn<QString>("said");
        QTest::newRow("not a database") << QStringLiteral("words") << QStringLiteral("file is not a database");
        QTest::newRow("schema page overwritten") << QStringLiteral("schema") << QStringLiteral("malformed");
    }
    void damaged_file_stops_the_start_untouched()
    {
        QFETCH(QString, damage);
        QFETCH(QString, said);
        DbFixture f;
        QVERIFY(f.database().log_app_usage(QStringLiteral("A"), QString(), 5));
        f.close();
        QFile file(f.db_path());
        QVERIFY(file.open(QIODevice::ReadWrite));
        if (damage == QLatin1String("words")) {
            file.resize(0);
            file.write(QByteArray("this is not a database, just some words. ").repeated(200));
        } else {
            // Page 1 past the file header: the schema of every table.
            file.seek(100);
            file.write(QByteArray(4096 - 100, '\x5a'));
        }
        file.close();
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray before = file.readAll();
        file.close();

        TestClock clock;
        DiagCapture capture;
        try {
            Database db(f.db_path(), clock);
            QFAIL("a damaged file was opened");
        } catch (const DatabaseError &error) {
            QVERIFY2(QString::fromUtf8(error.what()).contains(said), error.what());
        }
        QVERIFY(capture.contains(QStringLiteral("Database file is damaged (left untouched): ")));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), before);
        const QFileInfo db_file(f.db_path());
        QCOMPARE(db_file.dir().entryList({ db_file.fileName() + QStringLiteral("*") }, QDir::AllEntries),
            QStringList { db_file.fileName() });
    }

    // A start that fails on a file it created removes what it made; a file that was there stays.
    void failed_start_leaves_nothing_new_behind()
    {
        DbFixture f(false);
        // SQLite cannot make its shared-memory index where a folder has the name.
        QVERIFY(QDir().mkpath(f.db_path() + QStringLiteral("-shm")));
        TestClock clock;
        QVERIFY_THROWS_EXCEPTION(DatabaseError, Database(f.db_path(), clock));
        const QFileInfo db_file(f.db_path());
        QCOMPARE(db_file.dir().entryList({ db_file.fileName() + QStringLiteral("*") }, QDir::AllEntries),
            QStringList { db_file.fileName() + QStringLiteral("-shm") });
    }

    // ---- time texts ----

    void date_str_forms()
    {
        DbFixture f(true, QStringLiteral("2025-03-01 14:05:09.000123"));
        Database &d = f.database();
        QCOMPARE(d._date_str(), QStringLiteral("2025-03-01"));
        QCOMPARE(Database::_date_str(QStringLiteral("2025-02-30")), QStringLiteral("2025-02-30"));
        QCOMPARE(Database::_date_str(f.clock().now()), QStringLiteral("2025-03-01"));
        QCOMPARE(Database::_date_str(QDate(2024, 2, 29)), QStringLiteral("2024-02-29"));
        std::tm fields {};
        fields.tm_year = 125;
        fields.tm_mon = 11;
        fields.tm_mday = 31;
        fields.tm_hour = 23;
        QCOMPARE(Database::_date_str(fields), QStringLiteral("2025-12-31"));
    }

    void hours_ago_cuts_fractions()
    {
        DbFixture f(true, QStringLiteral("2025-03-01 00:30:00.500000"));
        QCOMPARE(f.database()._datetime_str_hours_ago(1.9), QStringLiteral("2025-02-28 23:30:00"));
        QCOMPARE(f.database()._datetime_str_hours_ago(0), QStringLiteral("2025-03-01 00:30:00"));
        QCOMPARE(f.database()._datetime_str_hours_ago(24), QStringLiteral("2025-02-28 00:30:00"));
        QCOMPARE(f.database()._datetime_str_days_ago(1.9), QStringLiteral("2025-02-28 00:30:00"));
    }

    void days_ago_ignores_daylight_saving()
    {
        ScopedTimeZone zone(QStringLiteral("CET-1CEST,M3.5.0,M10.5.0/3"));
        DbFixture f(true, QStringLiteral("2025-03-30 12:00:00"));
        QCOMPARE(f.database()._datetime_str_days_ago(1), QStringLiteral("2025-03-29 12:00:00"));
        QCOMPARE(f.database()._datetime_str_hours_ago(24), QStringLiteral("2025-03-29 12:00:00"));
        QCOMPARE(f.database()._datetime_str_days_ago(30), QStringLiteral("2025-02-28 12:00:00"));
    }

    void local_timestamp_has_six_digits()
    {
        DbFixture f(true, QStringLiteral("2025-03-01 14:05:09.000123"));
        QCOMPARE(f.database()._local_timestamp_str(), QStringLiteral("2025-03-01 14:05:09.000123"));
        f.clock().set_local(QStringLiteral("2025-03-01 14:05:09"));
        QCOMPARE(f.database()._local_timestamp_str(), QStringLiteral("2025-03-01 14:05:09.000000"));
        QCOMPARE(Database::_local_timestamp_str(f.clock().now()), QStringLiteral("2025-03-01 14:05:09.000000"));
        QCOMPARE(Database::_local_timestamp_str(QDate(2025, 3, 1)), QStringLiteral("2025-03-01 00:00:00.000000"));
        QCOMPARE(Database::_local_timestamp_str(QStringLiteral("whenever")), QStringLiteral("whenever"));
    }

    void utc_offset_rounds_down_data()
    {
        QTest::addColumn<QString>("tz");
        QTest::addColumn<int>("minutes");
        QTest::newRow("UTC") << "UTC" << 0;
        QTest::newRow("+1") << "XST-1" << 60;
        QTest::newRow("-3:30") << "XST3:30" << -210;
        QTest::newRow("+5:45") << "XST-5:45" << 345;
        QTest::newRow("+30 s") << "XST-0:00:30" << 0;
        QTest::newRow("-30 s") << "XST0:00:30" << -1;
    }
    void utc_offset_rounds_down()
    {
        QFETCH(QString, tz);
        QFETCH(int, minutes);
        ScopedTimeZone zone(tz);
        DbFixture f;
        QCOMPARE(f.database()._local_utc_offset_minutes(), minutes);
    }

    // ---- single column additions ----

    void add_column_for_present_column_does_nothing()
    {
        DbFixture f;
        DiagCapture capture;
        QVERIFY(!f.database()._add_column_if_missing(u"app_usage"_qs, u"is_buffered"_qs, u"INTEGER DEFAULT 0"_qs));
        Connection conn = f.database().get_connection();
        QVERIFY(
            !f.database()._add_column_if_missing(u"error_logs"_qs, u"recovered"_qs, u"INTEGER DEFAULT 0"_qs, &conn));
        QVERIFY(capture.lines().isEmpty());
    }

    void add_column_on_own_connection()
    {
        DbFixture f;
        f.exec(QStringLiteral("ALTER TABLE focus_sessions DROP COLUMN session_mode"));
        DiagCapture capture;
        QVERIFY(f.database()._add_column_if_missing(u"focus_sessions"_qs, u"session_mode"_qs, u"TEXT"_qs));
        QCOMPARE(capture.lines(),
            (QStringList { u"Adding column 'session_mode' to 'focus_sessions'"_qs,
                u"Column 'session_mode' added to 'focus_sessions'"_qs }));
        QVERIFY(column_names(f, QStringLiteral("focus_sessions")).contains(QStringLiteral("session_mode")));
    }

    void add_column_on_callers_connection_commits_and_keeps_it_open()
    {
        DbFixture f;
        // The triggers of the daily totals read the column, so they go first.
        for (const char *trigger : { "usage_daily_insert", "usage_daily_delete", "usage_daily_update" })
            f.exec(QStringLiteral("DROP TRIGGER %1").arg(QLatin1String(trigger)));
        f.exec(QStringLiteral("ALTER TABLE app_usage DROP COLUMN is_buffered"));
        Connection conn = f.database().get_connection();
        QVERIFY(
            f.database()._add_column_if_missing(u"app_usage"_qs, u"is_buffered"_qs, u"INTEGER DEFAULT 0"_qs, &conn));
        // Visible from another connection at once, and the caller's connection still works.
        QVERIFY(column_names(f, QStringLiteral("app_usage")).contains(QStringLiteral("is_buffered")));
        SQLite::Statement still_open(conn, "SELECT COUNT(*) FROM app_usage");
        QVERIFY(still_open.executeStep());
    }

    void add_column_refuses_names_outside_the_schema_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("column");
        QTest::addColumn<QString>("type");
        QTest::newRow("unknown column") << "app_usage"
                                        << "evil"
                                        << "TEXT";
        QTest::newRow("pasted table") << "app_usage; DROP TABLE settings; --"
                                      << "x"
                                      << "TEXT";
        QTest::newRow("not examined table") << "settings"
                                            << "value"
                                            << "TEXT";
        QTest::newRow("other declaration") << "app_usage"
                                           << "is_buffered"
                                           << "INTEGER DEFAULT 0; DROP TABLE settings";
    }
    void add_column_refuses_names_outside_the_schema()
    {
        QFETCH(QString, table);
        QFETCH(QString, column);
        QFETCH(QString, type);
        DbFixture f;
        const QString schema = f.scalar(QStringLiteral("SELECT group_concat(sql, ';') FROM sqlite_master")).toString();
        DiagCapture capture;
        QVERIFY(!f.database()._add_column_if_missing(table, column, type));
        QCOMPARE(capture.lines().size(), 1);
        QVERIFY(capture.lines().first().startsWith(
            QStringLiteral("Failed to add column '%1' to '%2': ").arg(column, table)));
        QCOMPARE(f.scalar(QStringLiteral("SELECT group_concat(sql, ';') FROM sqlite_master")).toString(), schema);
    }

    void add_column_on_unopenable_path_throws()
    {
        DbFixture f(false);
        auto broken = f.unopenable_database();
        QVERIFY_THROWS_EXCEPTION(DatabaseError, broken->get_connection());
        QVERIFY_THROWS_EXCEPTION(
            DatabaseError, broken->_add_column_if_missing(u"app_usage"_qs, u"is_buffered"_qs, u"INTEGER DEFAULT 0"_qs));
    }
};

NORVELLIX_TEST_CLASS(TestDatabaseStartup)

#include "test_database_startup.moc"
