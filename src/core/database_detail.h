#pragma once

// Helpers shared by the database's source files; not part of its interface.

#include "core/database.h"

#include <QStringList>

#include <SQLiteCpp/Column.h>
#include <SQLiteCpp/Statement.h>

#include <optional>
#include <string>
#include <vector>

namespace norvellix::db_detail {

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
