#include "support/db_fixture.h"

#include <QDir>
#include <QFileInfo>

#include <SQLiteCpp/Statement.h>

namespace norvellix::test {

DbFixture::DbFixture(bool open_now, const QString &now)
    // An installed program under the fixture's own prefix, so its resources folder
    // (prefix/share/norvellix) lies inside the temporary folder too.
    : config_(std::make_unique<Config>(true, QString(), dir_.path() + QStringLiteral("/lib/norvellix/app")))
    , clock_(now)
{
    set_config(config_.get());
    if (open_now)
        open();
}

DbFixture::~DbFixture()
{
    database_.reset();
    set_config(nullptr);
}

Database &DbFixture::open()
{
    close();
    database_ = std::make_unique<Database>(config_->DB_PATH, clock_);
    return *database_;
}

void DbFixture::close()
{
    database_.reset();
}

Connection DbFixture::connect() const
{
    Connection conn(config_->DB_PATH.toStdString(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE, 30000);
    return conn;
}

void DbFixture::exec(const QString &sql) const
{
    Connection conn = connect();
    conn.exec(sql.toStdString());
}

QVariant DbFixture::scalar(const QString &sql) const
{
    Connection conn = connect();
    SQLite::Statement query(conn, sql.toStdString());
    if (!query.executeStep())
        return QVariant();
    const SQLite::Column column = query.getColumn(0);
    if (column.isNull())
        return QVariant();
    if (column.isInteger())
        return QVariant::fromValue<qint64>(column.getInt64());
    if (column.isFloat())
        return column.getDouble();
    return QString::fromUtf8(column.getText(), column.getBytes());
}

std::int64_t DbFixture::count(const QString &table, const QString &where) const
{
    QString sql = QStringLiteral("SELECT COUNT(*) FROM ") + table;
    if (!where.isEmpty())
        sql += QStringLiteral(" WHERE ") + where;
    return scalar(sql).toLongLong();
}

std::int64_t DbFixture::insert_usage(const QString &timestamp, const QString &app, const QString &title,
    std::int64_t duration, bool idle, bool buffered) const
{
    Connection conn = connect();
    SQLite::Statement insert(conn,
        "INSERT INTO app_usage (timestamp, app_name, window_title, duration, is_idle, "
        "is_buffered) VALUES (?, ?, ?, ?, ?, ?)");
    insert.bind(1, timestamp.toStdString());
    insert.bind(2, app.toStdString());
    if (title.isNull())
        insert.bind(3);
    else
        insert.bind(3, title.toStdString());
    insert.bind(4, static_cast<int64_t>(duration));
    insert.bind(5, idle ? 1 : 0);
    insert.bind(6, buffered ? 1 : 0);
    insert.exec();
    return conn.getLastInsertRowid();
}

void DbFixture::add_abort_trigger(const QString &table, const QString &operation, const QString &when) const
{
    static int serial = 0;
    const QString name = QStringLiteral("abort_%1_%2_%3").arg(table, operation.toLower()).arg(++serial);
    QString sql = QStringLiteral("CREATE TRIGGER %1 BEFORE %2 ON %3").arg(name, operation.toUpper(), table);
    if (!when.isEmpty())
        sql += QStringLiteral(" WHEN ") + when;
    sql += QStringLiteral(" BEGIN SELECT RAISE(ABORT, 'forced failure'); END");
    exec(sql);
}

QString DbFixture::unopenable_path() const
{
    return dir_.path() + QStringLiteral("/missing-folder/norvellix.db");
}

std::unique_ptr<Database> DbFixture::unopenable_database()
{
    const QString path = unopenable_path();
    QDir().mkpath(QFileInfo(path).path());
    auto database = std::make_unique<Database>(path, clock_);
    QDir(QFileInfo(path).path()).removeRecursively();
    return database;
}

} // namespace norvellix::test
