// Export of usage spans to CSV and their deletion over a range of days.

#include "core/database/database.h"

#include "base/diag.h"
#include "base/numbers.h"

#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <string>

namespace norvellix {

namespace {

// The day text of a bound; empty when the bound is not given.
QString bound_day(const QVariant &bound)
{
    if (!bound.isValid() || bound.isNull())
        return QString();
    switch (bound.typeId()) {
    case QMetaType::QDate:
        return Database::_date_str(bound.toDate());
    case QMetaType::QDateTime:
        return Database::_date_str(bound.toDateTime().date());
    default:
        return Database::_date_str(bound.toString());
    }
}

// The range filter, built only from fixed fragments; the day texts are bound as parameters.
struct RangeFilter {
    std::string where;
    std::vector<std::string> values;

    RangeFilter(const QVariant &start_date, const QVariant &end_date)
    {
        const QString start = bound_day(start_date);
        const QString end = bound_day(end_date);
        if (!start.isEmpty()) {
            where = "DATE(timestamp) >= ?";
            values.push_back(start.toStdString());
        }
        if (!end.isEmpty()) {
            where += where.empty() ? "DATE(timestamp) <= ?" : " AND DATE(timestamp) <= ?";
            values.push_back(end.toStdString());
        }
        if (!where.empty())
            where = " WHERE " + where;
    }
    void bind(SQLite::Statement &statement) const
    {
        for (size_t i = 0; i < values.size(); ++i)
            statement.bind(static_cast<int>(i) + 1, values[i]);
    }
};

// A field quoted only when it holds a comma, a double quote, CR or LF; inner quotes doubled.
void append_field(std::string &line, const std::string &value)
{
    if (value.find_first_of(",\"\r\n") == std::string::npos) {
        line += value;
        return;
    }
    line += '"';
    for (char c : value) {
        if (c == '"')
            line += '"';
        line += c;
    }
    line += '"';
}

// The stored value in its plain text form; NULL is the empty field.
std::string cell_text(const SQLite::Column &column)
{
    if (column.isNull())
        return std::string();
    if (column.isInteger())
        return std::to_string(column.getInt64());
    if (column.isFloat())
        return repr_text(column.getDouble()).toStdString();
    const char *data = static_cast<const char *>(column.getBlob());
    return std::string(data, static_cast<size_t>(column.getBytes()));
}

void write_line(QFile &file, const std::string &line)
{
    if (file.write(line.data(), static_cast<qint64>(line.size())) != static_cast<qint64>(line.size()))
        throw DatabaseError("Cannot write " + file.fileName().toStdString() + ": " + file.errorString().toStdString());
}

} // namespace

// The file is data for reading back, not a spreadsheet: window titles come from other programs and
// may start with "=", "+", "-" or "@", which spreadsheets run as formulas. Titles are left out
// unless the caller asks for them, and nothing is rewritten.
QString Database::export_usage_data(
    const QString &output_path, const QVariant &start_date, const QVariant &end_date, bool redact_window_titles) const
{
    const QFileInfo target(output_path);
    if (output_path.isEmpty() || !QDir().mkpath(target.absolutePath()))
        throw DatabaseError("Cannot create the folder of " + output_path.toStdString());

    Connection conn = get_connection();
    try {
        const RangeFilter filter(start_date, end_date);
        SQLite::Statement query(conn,
            "SELECT timestamp, app_name, window_title, duration, is_idle, is_buffered "
            "FROM app_usage"
                + filter.where + " ORDER BY timestamp ASC");
        filter.bind(query);

        QFile file(output_path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            throw DatabaseError("Cannot open " + output_path.toStdString() + ": " + file.errorString().toStdString());
        write_line(file, "timestamp,app_name,window_title,duration,is_idle,is_buffered\r\n");
        while (query.executeStep()) {
            std::string line;
            for (int i = 0; i < 6; ++i) {
                if (i > 0)
                    line += ',';
                if (i == 2 && redact_window_titles)
                    continue;
                append_field(line, cell_text(query.getColumn(i)));
            }
            line += "\r\n";
            write_line(file, line);
        }
        file.close();
        if (file.error() != QFileDevice::NoError)
            throw DatabaseError("Cannot write " + output_path.toStdString() + ": " + file.errorString().toStdString());
        return QDir::toNativeSeparators(output_path);
    } catch (const DatabaseError &) {
        throw;
    } catch (const std::exception &e) {
        throw DatabaseError(e.what());
    }
}

std::int64_t Database::delete_usage_data(const QVariant &start_date, const QVariant &end_date) const
{
    Connection conn = get_connection();
    try {
        const RangeFilter filter(start_date, end_date);
        SQLite::Transaction transaction(conn, SQLite::TransactionBehavior::IMMEDIATE);
        SQLite::Statement remove(conn, "DELETE FROM app_usage" + filter.where);
        filter.bind(remove);
        remove.exec();
        const std::int64_t deleted = conn.getChanges();
        transaction.commit();
        return deleted;
    } catch (const std::exception &e) {
        diag_line(QStringLiteral("Error deleting usage data: ") + QString::fromUtf8(e.what()));
        note_failure(e);
        return 0;
    }
}

} // namespace norvellix
