#include "base/clock.h"
#include "base/diag.h"
#include "base/json_text.h"
#include "base/numbers.h"
#include "support/diag_capture.h"
#include "support/temp_data_dir.h"
#include "support/test_main.h"

#include <QProcess>
#include <QTest>

#include <atomic>
#include <clocale>
#include <thread>

using namespace norvellix;
using namespace norvellix::test;

class TestNumbers : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void fixed_text_rounds_half_to_even_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<int>("decimals");
        QTest::addColumn<QString>("expected");
        QTest::newRow("0.25") << 0.25 << 1 << "0.2";
        QTest::newRow("0.75") << 0.75 << 1 << "0.8";
        QTest::newRow("0.35 below half") << 0.35 << 1 << "0.3";
        QTest::newRow("0.45 above half") << 0.45 << 1 << "0.5";
        QTest::newRow("1.25") << 1.25 << 1 << "1.2";
        QTest::newRow("2.675 two places") << 2.675 << 2 << "2.67";
        QTest::newRow("12.5 whole") << 12.5 << 0 << "12";
        QTest::newRow("13.5 whole") << 13.5 << 0 << "14";
        QTest::newRow("negative") << -0.25 << 1 << "-0.2";
    }
    void fixed_text_rounds_half_to_even()
    {
        QFETCH(double, value);
        QFETCH(int, decimals);
        QFETCH(QString, expected);
        QCOMPARE(fixed_text(value, decimals), expected);
        QCOMPARE(round_half_even(value, decimals), expected.toDouble());
    }

    void comma_locale_changes_nothing()
    {
        const char *previous = std::setlocale(LC_ALL, nullptr);
        const std::string saved = previous ? previous : "C";
        if (!std::setlocale(LC_ALL, "de_DE.UTF-8") && !std::setlocale(LC_ALL, "fr_FR.UTF-8"))
            QSKIP("no comma-decimal locale installed");
        const QString fixed = fixed_text(0.25, 1);
        const QString repr = repr_text(2.5);
        std::setlocale(LC_ALL, saved.c_str());
        QCOMPARE(fixed, QStringLiteral("0.2"));
        QCOMPARE(repr, QStringLiteral("2.5"));
    }

    void repr_text_is_shortest_round_trip_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("expected");
        QTest::newRow("whole") << 3.0 << "3.0";
        QTest::newRow("zero") << 0.0 << "0.0";
        QTest::newRow("tenth") << 0.1 << "0.1";
        QTest::newRow("sum") << 0.1 + 0.2 << "0.30000000000000004";
        QTest::newRow("third") << 100.0 / 3.0 << "33.333333333333336";
        QTest::newRow("small") << 0.0001 << "0.0001";
        QTest::newRow("tiny") << 0.00001 << "1e-05";
        QTest::newRow("large") << 1e16 << "1e+16";
        QTest::newRow("below large") << 123456789012345.0 << "123456789012345.0";
        QTest::newRow("negative") << -1.5 << "-1.5";
    }
    void repr_text_is_shortest_round_trip()
    {
        QFETCH(double, value);
        QFETCH(QString, expected);
        QCOMPARE(repr_text(value), expected);
    }

    void small_texts()
    {
        QCOMPARE(bool_text(true), QStringLiteral("True"));
        QCOMPARE(bool_text(false), QStringLiteral("False"));
        QCOMPARE(float_list_text({0.0, 1.5}), QStringLiteral("[0.0, 1.5]"));
        QCOMPARE(float_list_text({}), QStringLiteral("[]"));
    }
};

class TestJsonText : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void keeps_order_separators_and_escapes()
    {
        nlohmann::ordered_json value;
        value["b"] = 1;
        value["a"] = nlohmann::ordered_json::array({true, nullptr, 2.5});
        value["t"] = "é✓";
        QCOMPARE(json_text(value), QStringLiteral("{\"b\": 1, \"a\": [true, null, 2.5], \"t\": \"\\u00e9\\u2713\"}"));
    }

    // Both forms: characters outside ASCII as \u escapes (the launch cache, the focus session) or
    // as UTF-8 (the assistant memory); escapes that JSON needs in either.
    void edge_values_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<QString>("expected_utf8");
        QTest::newRow("empty object") << "{}" << "{}" << "{}";
        QTest::newRow("empty array") << "[]" << "[]" << "[]";
        QTest::newRow("two and three bytes") << "{\"é\": \"✓\"}" << "{\"\\u00e9\": \"\\u2713\"}" << "{\"é\": \"✓\"}";
        QTest::newRow("astral") << "[\"😀\"]" << "[\"\\ud83d\\ude00\"]" << "[\"😀\"]";
        QTest::newRow("controls") << "[\"a\\\"b\\\\c\\n\\t\\u0001\\u007f\\u0085\"]"
                                  << "[\"a\\\"b\\\\c\\n\\t\\u0001\\u007f\\u0085\"]"
                                  << "[\"a\\\"b\\\\c\\n\\t\\u0001\\u007f\u0085\"]";
        QTest::newRow("numbers") << "[-3, 2.0, 0.1]" << "[-3, 2.0, 0.1]" << "[-3, 2.0, 0.1]";
        QTest::newRow("nested") << "{\"x\": {\"y\": []}}" << "{\"x\": {\"y\": []}}" << "{\"x\": {\"y\": []}}";
    }
    void edge_values()
    {
        QFETCH(QString, input);
        QFETCH(QString, expected);
        QFETCH(QString, expected_utf8);
        const nlohmann::ordered_json value = nlohmann::ordered_json::parse(input.toStdString());
        QCOMPARE(json_text(value), expected);
        QCOMPARE(json_text(value, JsonCharacters::utf8), expected_utf8);
        // Either form reads back to the same value.
        QVERIFY(nlohmann::ordered_json::parse(json_text(value, JsonCharacters::utf8).toStdString()) == value);
    }

    // Stored and peer text is read only within a size and a nesting limit (here 16 bytes, depth 3).
    void reading_stops_at_the_limits_data()
    {
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<int>("failure");
        QTest::addColumn<QString>("read"); // json_text of the value read, when it is read

        const int none = int(JsonReadFailure::none);
        QTest::newRow("three levels") << QByteArray("[{\"a\": []}]") << none << "[{\"a\": []}]";
        QTest::newRow("four levels") << QByteArray("[[[[]]]]") << int(JsonReadFailure::too_deep) << "";
        QTest::newRow("four levels, unclosed") << QByteArray("[[[[") << int(JsonReadFailure::too_deep) << "";
        QTest::newRow("brackets in a text") << QByteArray("[\"[[[{{\"]") << none << "[\"[[[{{\"]";
        QTest::newRow("escaped quote keeps the text open")
            << QByteArray("[\"\\\"[[[[\"]") << none << "[\"\\\"[[[[\"]";
        QTest::newRow("escaped backslash ends before the quote")
            << QByteArray("[\"\\\\\"[[[]]]]") << int(JsonReadFailure::too_deep) << "";
        QTest::newRow("sixteen bytes") << QByteArray("\"0123456789abcd\"") << none << "\"0123456789abcd\"";
        QTest::newRow("seventeen bytes") << QByteArray("\"0123456789abcde\"") << int(JsonReadFailure::too_large)
                                         << "";
        QTest::newRow("not json") << QByteArray("{\"a\": ]") << int(JsonReadFailure::not_json) << "";
        QTest::newRow("empty") << QByteArray() << int(JsonReadFailure::not_json) << "";
        QTest::newRow("number out of range") << QByteArray("[1e999]") << int(JsonReadFailure::not_json) << "";
        QTest::newRow("invalid UTF-8") << QByteArray("[\"\xff\"]") << int(JsonReadFailure::not_json) << "";
    }
    void reading_stops_at_the_limits()
    {
        QFETCH(QByteArray, input);
        QFETCH(int, failure);
        QFETCH(QString, read);
        const JsonRead result
            = read_json_text(std::string_view(input.constData(), static_cast<std::size_t>(input.size())), { 16, 3 });
        QCOMPARE(int(result.failure), failure);
        if (result.ok())
            QCOMPARE(json_text(result.value), read);
        else
            QVERIFY(result.value.is_null());
    }
};

class TestClockTexts : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void local_text_follows_tz_data()
    {
        QTest::addColumn<QString>("tz");
        QTest::addColumn<QString>("utc");
        QTest::addColumn<QString>("expected");
        QTest::newRow("east of utc") << "XST-1" << "2025-06-03 23:30:00.000042" << "2025-06-04 00:30:00.000042";
        QTest::newRow("west half hour") << "XST3:30" << "2025-06-03 01:00:00" << "2025-06-02 21:30:00.000000";
        QTest::newRow("utc") << "UTC" << "2025-06-03 23:30:00.5" << "2025-06-03 23:30:00.500000";
        // A stored stamp past 2262 once overflowed the conversion to the C time (found by fuzzing).
        QTest::newRow("year 9999") << "UTC" << "9999-12-31 23:59:59" << "9999-12-31 23:59:59.000000";
    }
    void local_text_follows_tz()
    {
        QFETCH(QString, tz);
        QFETCH(QString, utc);
        QFETCH(QString, expected);
        ScopedTimeZone zone(tz);
        WallTime t;
        QVERIFY(parse_utc(utc, &t));
        TestClock clock;
        clock.set_wall(t);
        QCOMPARE(clock.stamp_text(), expected);
        QCOMPARE(clock.datetime_text(), expected.left(19));
        QCOMPARE(clock.date_text(), expected.left(10));
    }

    void test_clock_moves_only_when_told()
    {
        ScopedTimeZone zone(QStringLiteral("UTC"));
        TestClock clock(QStringLiteral("2025-01-01 23:59:59"));
        const MonoTime mono = clock.monotonic();
        clock.sleep_for(1.5);
        QCOMPARE(clock.stamp_text(), QStringLiteral("2025-01-02 00:00:00.500000"));
        QCOMPARE(clock.monotonic() - mono, std::chrono::steady_clock::duration(std::chrono::milliseconds(1500)));
        clock.set_local(QStringLiteral("2024-12-31 08:00:00"));
        QCOMPARE(clock.datetime_text(), QStringLiteral("2024-12-31 08:00:00"));
        QCOMPARE(clock.monotonic() - mono, std::chrono::steady_clock::duration(std::chrono::milliseconds(1500)));
        QCOMPARE(clock.sleep_count(), 1);
    }

    void system_clock_wake_interrupts_sleep()
    {
        SystemClock clock;
        std::thread waker([&clock] { clock.wake(); });
        const MonoTime start = clock.monotonic();
        clock.sleep_for(30.0);
        waker.join();
        QVERIFY(clock.monotonic() - start < std::chrono::seconds(10));
        QVERIFY(clock.now().time_since_epoch().count() % 1000000 >= 0);
    }

    void system_clock_wake_ends_every_sleep()
    {
        // Two services sharing one clock: a single wake() must end both sleeps, not only the
        // one that sees it first.
        SystemClock clock;
        std::atomic<int> awake{0};
        auto sleeper = [&] {
            clock.sleep_for(30.0);
            ++awake;
        };
        std::thread first(sleeper);
        std::thread second(sleeper);
        while (clock.sleepers() < 2)
            std::this_thread::yield();
        const MonoTime start = clock.monotonic();
        clock.wake();
        first.join();
        second.join();
        QCOMPARE(awake.load(), 2);
        QVERIFY(clock.monotonic() - start < std::chrono::seconds(10));
        // Nobody sleeps now: the next wake is kept for the next sleep.
        clock.wake();
        const MonoTime again = clock.monotonic();
        clock.sleep_for(30.0);
        QVERIFY(clock.monotonic() - again < std::chrono::seconds(10));
    }

    void rejects_malformed_texts()
    {
        WallTime t;
        QVERIFY(!parse_local(QStringLiteral("2025-13"), &t));
        QVERIFY(!parse_local(QStringLiteral("yesterday"), &t));
        QVERIFY(parse_local(QStringLiteral("2025-02-03"), &t));
    }
};

class TestDiagSink : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void threads_write_whole_lines()
    {
        DiagCapture capture;
        std::vector<std::thread> writers;
        for (int w = 0; w < 4; ++w) {
            writers.emplace_back([w] {
                for (int i = 0; i < 1000; ++i)
                    diag_line(QStringLiteral("writer %1 line %2 — done").arg(w).arg(i));
            });
        }
        for (auto &t : writers)
            t.join();
        const QStringList lines = capture.lines();
        QCOMPARE(lines.size(), 4000);
        for (const QString &line : lines)
            QVERIFY2(line.startsWith(QLatin1String("writer ")) && line.endsWith(QStringLiteral(" — done")), qPrintable(line));
    }

    void standard_output_gets_utf8()
    {
        // A child process writes through the real sink, so the bytes on its standard output
        // are what the user sees.
        const QString self = QCoreApplication::applicationFilePath();
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("NORVELLIX_DIAG_CHILD"), QStringLiteral("1"));
        env.insert(QStringLiteral("NORVELLIX_TEST_ONLY"), QStringLiteral("TestDiagSink"));
        env.insert(QStringLiteral("LANG"), QStringLiteral("C"));
        env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
        child.setProcessEnvironment(env);
        child.start(self, {QStringLiteral("print_dash")});
        QVERIFY(child.waitForFinished(30000));
        QVERIFY(child.readAllStandardOutput().contains(QByteArray("x \xE2\x80\x94 y\n")));
    }

    void print_dash()
    {
        if (!qEnvironmentVariableIsSet("NORVELLIX_DIAG_CHILD"))
            QSKIP("runs only inside standard_output_gets_utf8");
        diag_line(QStringLiteral("x — y"));
    }
};

NORVELLIX_TEST_CLASS(TestNumbers)
NORVELLIX_TEST_CLASS(TestJsonText)
NORVELLIX_TEST_CLASS(TestClockTexts)
NORVELLIX_TEST_CLASS(TestDiagSink)

#include "test_core_shared.moc"
