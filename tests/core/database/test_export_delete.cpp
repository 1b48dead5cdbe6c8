#include "core/database/database.h"
#include "support/diag_capture.h"
#include "support/test_main.h"
#include "usage_seed.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTest>

using namespace norvellix;
using namespace norvellix::test;

namespace {

const QByteArray kHeader = "timestamp,app_name,window_title,duration,is_idle,is_buffered\r\n";

// Five rows, stored out of time order, with the awkward texts an export must carry.
void seed_export_rows(const DbFixture &f)
{
    f.insert_usage(u"2025-06-03 10:00:00.000000"_qs, u"Google Chrome"_qs, u"Plan \"B\", v2"_qs, 300);
    f.insert_usage(u"2025-06-01 09:00:00.000000"_qs, u"Slack"_qs, u"=HYPERLINK(\"x\")"_qs, 120, false, true);
    f.insert_usage(u"2025-06-02 23:59:59.999999"_qs, u"Idle"_qs, u"System Idle"_qs, 60, true);
    f.insert_usage(u"2025-06-02 08:00:00"_qs, u"VS Code"_qs, QString(), 45);
    f.insert_usage(u"2025-06-04 00:00:00.000000"_qs, u"Caf\u00e9"_qs, u"line1\nline2\r"_qs, 5);
}

QByteArray read_file(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray("<unreadable>");
    return file.readAll();
}

QStringList first_fields(const QByteArray &csv)
{
    QStringList out;
    const QList<QByteArray> lines = csv.split('\n');
    for (int i = 1; i < lines.size(); ++i) {
        if (!lines[i].isEmpty())
            out << QString::fromUtf8(lines[i].left(lines[i].indexOf(',')));
    }
    return out;
}

} // namespace

class TestExportDelete : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void export_writes_exact_bytes_with_titles_redacted()
    {
        StatsFixture f;
        seed_export_rows(f.db);
        const QString path = f.db.dir().path() + u"/export.csv"_qs;
        QCOMPARE(f.database().export_usage_data(path), QDir::toNativeSeparators(path));
        const QByteArray expected = kHeader
            + "2025-06-01 09:00:00.000000,Slack,,120,0,1\r\n"
              "2025-06-02 08:00:00,VS Code,,45,0,0\r\n"
              "2025-06-02 23:59:59.999999,Idle,,60,1,0\r\n"
              "2025-06-03 10:00:00.000000,Google Chrome,,300,0,0\r\n"
              "2025-06-04 00:00:00.000000,Caf\xc3\xa9,,5,0,0\r\n";
        QCOMPARE(read_file(path), expected);
    }

    void export_quotes_only_where_needed()
    {
        StatsFixture f;
        seed_export_rows(f.db);
        const QString path = f.db.dir().path() + u"/titles.csv"_qs;
        f.database().export_usage_data(path, QVariant(), QVariant(), false);
        // The formula-like title is written as it is: the file is data, not a spreadsheet.
        const QByteArray expected = kHeader
            + "2025-06-01 09:00:00.000000,Slack,\"=HYPERLINK(\"\"x\"\")\",120,0,1\r\n"
              "2025-06-02 08:00:00,VS Code,,45,0,0\r\n"
              "2025-06-02 23:59:59.999999,Idle,System Idle,60,1,0\r\n"
              "2025-06-03 10:00:00.000000,Google Chrome,\"Plan \"\"B\"\", v2\",300,0,0\r\n"
              "2025-06-04 00:00:00.000000,Caf\xc3\xa9,\"line1\nline2\r\",5,0,0\r\n";
        QCOMPARE(read_file(path), expected);
    }

    void export_range_data()
    {
        QTest::addColumn<QVariant>("start");
        QTest::addColumn<QVariant>("end");
        QTest::addColumn<QStringList>("stamps");
        QTest::newRow("no range") << QVariant() << QVariant()
                                  << QStringList { u"2025-06-01 09:00:00.000000"_qs, u"2025-06-02 08:00:00"_qs,
                                         u"2025-06-02 23:59:59.999999"_qs, u"2025-06-03 10:00:00.000000"_qs,
                                         u"2025-06-04 00:00:00.000000"_qs };
        QTest::newRow("one day, texts") << QVariant(u"2025-06-02"_qs) << QVariant(u"2025-06-02"_qs)
                                        << QStringList { u"2025-06-02 08:00:00"_qs, u"2025-06-02 23:59:59.999999"_qs };
        QTest::newRow("dates, both ends inclusive")
            << QVariant(QDate(2025, 6, 2)) << QVariant(QDate(2025, 6, 3))
            << QStringList { u"2025-06-02 08:00:00"_qs, u"2025-06-02 23:59:59.999999"_qs,
                   u"2025-06-03 10:00:00.000000"_qs };
        QTest::newRow("date-time start only")
            << QVariant(QDateTime(QDate(2025, 6, 3), QTime(23, 0))) << QVariant()
            << QStringList { u"2025-06-03 10:00:00.000000"_qs, u"2025-06-04 00:00:00.000000"_qs };
        QTest::newRow("empty start, end only")
            << QVariant(u""_qs) << QVariant(u"2025-06-01"_qs) << QStringList { u"2025-06-01 09:00:00.000000"_qs };
        QTest::newRow("start after end") << QVariant(u"2025-06-03"_qs) << QVariant(u"2025-06-02"_qs) << QStringList {};
        QTest::newRow("quote in the bound is data") << QVariant(u"x' OR '1'='1"_qs) << QVariant() << QStringList {};
    }
    void export_range()
    {
        QFETCH(QVariant, start);
        QFETCH(QVariant, end);
        QFETCH(QStringList, stamps);
        StatsFixture f;
        seed_export_rows(f.db);
        const QString path = f.db.dir().path() + u"/range.csv"_qs;
        f.database().export_usage_data(path, start, end);
        const QByteArray csv = read_file(path);
        QVERIFY(csv.startsWith(kHeader));
        QCOMPARE(first_fields(csv), stamps);
    }

    void export_of_empty_table_is_the_header()
    {
        StatsFixture f;
        const QString path = f.db.dir().path() + u"/nested/deeper/empty.csv"_qs;
        QCOMPARE(f.database().export_usage_data(path), path);
        QCOMPARE(read_file(path), kHeader);
    }

    void export_failures_reach_the_caller()
    {
        StatsFixture f;
        seed_export_rows(f.db);
        const QString folder = f.db.dir().path() + u"/a-folder"_qs;
        QVERIFY(QDir().mkpath(folder));
        QVERIFY_THROWS_EXCEPTION(DatabaseError, f.database().export_usage_data(folder));
        const QString file = f.db.dir().path() + u"/a-file"_qs;
        QFile plain(file);
        QVERIFY(plain.open(QIODevice::WriteOnly));
        plain.close();
        QVERIFY_THROWS_EXCEPTION(DatabaseError, f.database().export_usage_data(file + u"/below/out.csv"_qs));

        const QString path = f.db.dir().path() + u"/broken.csv"_qs;
        const std::unique_ptr<Database> broken = f.db.unopenable_database();
        QVERIFY_THROWS_EXCEPTION(DatabaseError, broken->export_usage_data(path));
        f.db.exec(u"DROP TABLE app_usage"_qs);
        QVERIFY_THROWS_EXCEPTION(DatabaseError, f.database().export_usage_data(path));
    }

    void delete_range_data()
    {
        QTest::addColumn<QVariant>("start");
        QTest::addColumn<QVariant>("end");
        QTest::addColumn<qint64>("deleted");
        QTest::newRow("everything") << QVariant() << QVariant() << qint64(5);
        QTest::newRow("one day") << QVariant(QDate(2025, 6, 2)) << QVariant(u"2025-06-02"_qs) << qint64(2);
        QTest::newRow("from a day on") << QVariant(u"2025-06-03"_qs) << QVariant() << qint64(2);
        QTest::newRow("range without rows") << QVariant(u"2025-05-01"_qs) << QVariant(u"2025-05-31"_qs) << qint64(0);
        QTest::newRow("start after end") << QVariant(u"2025-06-03"_qs) << QVariant(u"2025-06-02"_qs) << qint64(0);
        QTest::newRow("quote in the bound is data") << QVariant(u"x' OR '1'='1"_qs) << QVariant() << qint64(0);
    }
    void delete_range()
    {
        QFETCH(QVariant, start);
        QFETCH(QVariant, end);
        QFETCH(qint64, deleted);
        StatsFixture f;
        seed_export_rows(f.db);
        QCOMPARE(f.database().delete_usage_data(start, end), deleted);
        QCOMPARE(f.db.count(u"app_usage"_qs), 5 - deleted);
    }

    void delete_failure_keeps_every_row()
    {
        StatsFixture f;
        seed_export_rows(f.db);
        f.db.add_abort_trigger(u"app_usage"_qs, u"DELETE"_qs, u"OLD.app_name = 'Idle'"_qs);
        DiagCapture diag;
        QCOMPARE(f.database().delete_usage_data(), 0);
        QCOMPARE(diag.lines(), QStringList { u"Error deleting usage data: forced failure"_qs });
        QCOMPARE(f.db.count(u"app_usage"_qs), 5);
        const std::unique_ptr<Database> broken = f.db.unopenable_database();
        QVERIFY_THROWS_EXCEPTION(DatabaseError, broken->delete_usage_data());
    }
};

NORVELLIX_TEST_CLASS(TestExportDelete)
#include "test_export_delete.moc"
