#pragma once

// Helpers shared by the database's source files; not part of its interface.

#include "core/database/database.h"

#include "platform/file_identity.h"

#include <QStringList>

#include <SQLiteCpp/Column.h>
#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

namespace norvellix::patterns_detail {
class HourCache;
class KnownAppGroups;
} // namespace norvellix::patterns_detail

namespace norvellix::db_detail {

// An open connection and what is kept with it: the file it was opened on, and the statements
// prepared on it for reuse.
struct OpenConnection {
    struct Prepared {
        std::unique_ptr<SQLite::Statement> statement;
        bool in_use = false;
    };

    OpenConnection(const std::string &path, int flags, int busy_timeout_ms)
        : db(path, flags, busy_timeout_ms)
    {
    }

    SQLite::Database db; // declared first, so the statements are finalized before it closes
    std::optional<FileIdentity> file;
    std::unordered_map<const char *, Prepared> statements; // keyed by the address of a constant text
};

// A statement prepared once per connection for the calls made every pass or tick: handed out
// reset with its bindings cleared, and reset again when the holder goes, so that it never keeps
// a read open between operations. `sql` must be a constant text (its address is the key). A
// statement already held further up the stack is prepared afresh instead.
class ReusedStatement {
public:
    ReusedStatement(const Connection &conn, const char *sql);
    ~ReusedStatement();
    ReusedStatement(const ReusedStatement &) = delete;
    ReusedStatement &operator=(const ReusedStatement &) = delete;

    SQLite::Statement &operator*() const { return *statement_; }
    SQLite::Statement *operator->() const { return statement_; }

private:
    OpenConnection::Prepared *prepared_ = nullptr;
    std::unique_ptr<SQLite::Statement> own_;
    SQLite::Statement *statement_ = nullptr;
};

// The kept connections of one Database, one per thread. A thread's connection is let go when
// the thread ends; all are let go by close_all(). A connection still held by a Connection closes
// when that is done with it.
class ConnectionKeeper : public std::enable_shared_from_this<ConnectionKeeper> {
public:
    ConnectionKeeper();
    ~ConnectionKeeper();

    // Kept here for the life of the Database, beside its connections: what whole hours of usage
    // gave the week patterns, while their rows stay unchanged.
    patterns_detail::HourCache &hour_cache() const { return *hour_cache_; }
    // And the sums of the known applications' groups over the days before today.
    patterns_detail::KnownAppGroups &known_app_groups() const { return *known_app_groups_; }

    std::shared_ptr<OpenConnection> find() const;
    void keep(std::shared_ptr<OpenConnection> open);
    void drop();
    void close_all();

private:
    mutable std::mutex mutex_;
    std::unordered_map<std::thread::id, std::shared_ptr<OpenConnection>> kept_;
    std::unique_ptr<patterns_detail::HourCache> hour_cache_;
    std::unique_ptr<patterns_detail::KnownAppGroups> known_app_groups_;
};

struct ColumnSchema {
    const char *name;
    const char *declaration;
};

struct TableSchema {
    const char *name;
    bool completed; // examined by the column completion at start-up
    std::vector<ColumnSchema> columns;
};

// The nine tables in creation order; the completed ones are the expected columns.
const std::vector<TableSchema> &table_schemas();
std::string create_table_sql(const TableSchema &table);

// A text column: null stays null, SQLite's empty text comes back as a non-null "".
QString column_text(const SQLite::Column &column);
std::optional<QString> optional_text(const SQLite::Column &column);
// The stored text of a setting read on `conn`, or `default_value` when the key is absent; a
// failure prints "Error getting setting <key>: <error>" and gives `default_value`.
std::optional<QString> read_setting(Connection &conn, const QString &key, const std::optional<QString> &default_value);
// Binds a null QString as NULL, any other as text.
void bind_text(SQLite::Statement &statement, int index, const QString &text);

} // namespace norvellix::db_detail
