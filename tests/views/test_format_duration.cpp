#include "views/format_duration.h"

#include "support/test_main.h"

#include <QTest>

#include <cmath>
#include <limits>

using namespace norvellix;

class TestFormatDuration : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void whole_hours_and_minutes_by_floor_data()
    {
        QTest::addColumn<std::optional<double>>("seconds");
        QTest::addColumn<QString>("expected");
        QTest::newRow("no value") << std::optional<double>() << "0m";
        QTest::newRow("zero") << std::optional<double>(0) << "0m";
        QTest::newRow("59") << std::optional<double>(59) << "0m";
        QTest::newRow("59.9") << std::optional<double>(59.9) << "0m";
        QTest::newRow("60") << std::optional<double>(60) << "1m";
        QTest::newRow("3599") << std::optional<double>(3599) << "59m";
        QTest::newRow("3599.9 cut first") << std::optional<double>(3599.9) << "59m";
        QTest::newRow("3600") << std::optional<double>(3600) << "1h 0m";
        QTest::newRow("3660") << std::optional<double>(3660) << "1h 1m";
        QTest::newRow("86400 a whole day") << std::optional<double>(86400) << "24h 0m";
        QTest::newRow("7325") << std::optional<double>(7325) << "2h 2m";
        QTest::newRow("7500") << std::optional<double>(7500) << "2h 5m";
        QTest::newRow("90061 hours not capped") << std::optional<double>(90061) << "25h 1m";
        QTest::newRow("-30 floors") << std::optional<double>(-30) << "-1h 59m";
        QTest::newRow("not a number") << std::optional<double>(std::nan("")) << "0m";
    }
    void whole_hours_and_minutes_by_floor()
    {
        QFETCH(std::optional<double>, seconds);
        QFETCH(QString, expected);
        QCOMPARE(format_duration(seconds), expected);
    }

    void huge_values_do_not_overflow()
    {
        const QString text = format_duration(std::numeric_limits<double>::max());
        QVERIFY(text.endsWith(QStringLiteral("m")));
        QVERIFY(!text.startsWith(QLatin1Char('-')));
    }
};

NORVELLIX_TEST_CLASS(TestFormatDuration)

#include "test_format_duration.moc"
