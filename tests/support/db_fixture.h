#pragma once

#include "config.h"
#include "base/clock.h"
#include "core/database/database.h"
#include "support/temp_data_dir.h"

#include <QString>
#include <QVariant>

#include <cstdint>
#include <memory>

namespace norvellix::test {

// A database in a private data directory with a virtual clock. While it lives, config() answers
// with its configuration. Build a ScopedTimeZone before it when local time matters.
class DbFixture {
public:
    // With `open` false the database file is not created: prepare it with connect() and raw
    // SQL, then call open().
    explicit DbFixture(bool open = true, const QString &now = QStringLiteral("2025-01-01 12:00:00"));
    ~DbFixture();
    DbFixture(const DbFixture &) = delete;
    DbFixture &operator=(const DbFixture &) = delete;

    TempDataDir &dir() { return dir_; }
    Config &config() { return *config_; }
    TestClock &clock() { return clock_; }
    Database &database() { return *database_; }
    QString db_path() const { return config_->DB_PATH; }

    // Runs the start-up (again, as a new start of the program would).
    Database &open();
    // Drops the Database object (the file stays).
    void close();

    // A raw connection to the file, without the start-up.
    Connection connect() const;
    void exec(const QString &sql) const;
    // First column of the first row; a null QVariant for NULL or no row.
    QVariant scalar(const QString &sql) const;
    std::int64_t count(const QString &table, const QString &where = QString()) const;

    // Inserts one usage row as it is given; returns its id.
    std::int64_t insert_usage(const QString &timestamp, const QString &app, const QString &title, std::int64_t duration,
        bool idle = false, bool buffered = false) const;
    // Makes later `operation`s ("INSERT", "UPDATE", "DELETE") on `table` fail with "forced failure",
    // for the rows that satisfy `when` (an SQL condition over NEW/OLD; empty: every row).
    void add_abort_trigger(const QString &table, const QString &operation, const QString &when = QString()) const;

    // A database path inside a folder that does not exist.
    QString unopenable_path() const;
    // A Database whose file can no longer be opened: built normally at unopenable_path(), after
    // which its folder is removed.
    std::unique_ptr<Database> unopenable_database();

private:
    TempDataDir dir_;
    std::unique_ptr<Config> config_;
    TestClock clock_;
    std::unique_ptr<Database> database_;
};

} // namespace norvellix::test
