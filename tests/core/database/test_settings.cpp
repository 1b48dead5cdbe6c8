#include "core/database/database.h"
#include "support/db_fixture.h"
#include "support/diag_capture.h"
#include "support/test_main.h"

#include <QTest>

using namespace norvellix;
using namespace norvellix::test;

class TestSettings : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void missing_key_gives_the_default_or_null()
    {
        DbFixture f;
        QCOMPARE(f.database().get_setting(u"no_such_key"_qs, u"fallback"_qs), std::optional<QString>(u"fallback"_qs));
        QCOMPARE(f.database().get_setting(u"no_such_key"_qs), std::nullopt);
    }

    void stored_null_gives_null_not_the_default()
    {
        DbFixture f;
        f.exec(QStringLiteral("INSERT INTO settings (key, value) VALUES ('nothing', NULL)"));
        QCOMPARE(f.database().get_setting(u"nothing"_qs, u"fallback"_qs), std::nullopt);
    }

    void stored_empty_text_gives_empty_text()
    {
        DbFixture f;
        QVERIFY(f.database().set_setting(u"app_lock_pin_hash"_qs, u""_qs));
        const std::optional<QString> value = f.database().get_setting(u"app_lock_pin_hash"_qs, u"fallback"_qs);
        QVERIFY(value.has_value());
        QVERIFY(!value->isNull());
        QCOMPARE(*value, QString());
        QCOMPARE(
            f.scalar(QStringLiteral("SELECT typeof(value) FROM settings WHERE key = 'app_lock_pin_hash'")).toString(),
            QStringLiteral("text"));
    }

    void keys_are_case_sensitive()
    {
        DbFixture f;
        QVERIFY(f.database().set_setting(u"Theme"_qs, u"light"_qs));
        QCOMPARE(f.database().get_setting(u"theme"_qs), std::optional<QString>(u"dark"_qs));
        QCOMPARE(f.database().get_setting(u"Theme"_qs), std::optional<QString>(u"light"_qs));
        QCOMPARE(f.database().get_setting(u"THEME"_qs), std::nullopt);
    }

    void set_inserts_or_replaces_one_row()
    {
        DbFixture f;
        QVERIFY(f.database().set_setting(u"theme"_qs, u"light"_qs));
        QCOMPARE(f.count(u"settings"_qs, u"key = 'theme'"_qs), 1);
        QCOMPARE(f.database().get_setting(u"theme"_qs), std::optional<QString>(u"light"_qs));
        QVERIFY(f.database().set_setting(u"assistant_character"_qs, u"ember"_qs));
        QCOMPARE(f.count(u"settings"_qs), 17); // with the version of the daily totals
        QCOMPARE(f.database().get_setting(u"assistant_character"_qs), std::optional<QString>(u"ember"_qs));
    }

    void failed_save_keeps_the_old_value()
    {
        DbFixture f;
        f.add_abort_trigger(u"settings"_qs, u"INSERT"_qs, u"NEW.key = 'theme'"_qs);
        DiagCapture capture;
        QVERIFY(!f.database().set_setting(u"theme"_qs, u"light"_qs));
        QCOMPARE(capture.lines(), QStringList { u"Error saving setting theme: forced failure"_qs });
        QCOMPARE(f.database().get_setting(u"theme"_qs), std::optional<QString>(u"dark"_qs));
        // The connection was rolled back and closed: another writer is not blocked.
        QVERIFY(f.database().set_setting(u"daily_limit"_qs, u"300"_qs));
    }

    void failed_read_gives_the_default()
    {
        DbFixture f;
        f.exec(QStringLiteral("DROP TABLE settings"));
        DiagCapture capture;
        QCOMPARE(f.database().get_setting(u"theme"_qs, u"dark"_qs), std::optional<QString>(u"dark"_qs));
        QCOMPARE(capture.lines().size(), 1);
        QVERIFY(capture.lines().first().startsWith(u"Error getting setting theme: no such table"_qs));
    }

    void opening_failure_reaches_the_caller()
    {
        DbFixture f(false);
        auto broken = f.unopenable_database();
        QVERIFY_THROWS_EXCEPTION(DatabaseError, broken->get_setting(u"theme"_qs, u"dark"_qs));
        QVERIFY_THROWS_EXCEPTION(DatabaseError, broken->set_setting(u"theme"_qs, u"dark"_qs));
        QVERIFY_THROWS_EXCEPTION(DatabaseError, broken->get_active_focus_session());
        QVERIFY_THROWS_EXCEPTION(DatabaseError, broken->set_active_focus_session(std::nullopt));
    }

    void empty_focus_session_is_stored_as_empty_text_data()
    {
        QTest::addColumn<bool>("absent");
        QTest::addColumn<QString>("json");
        QTest::newRow("absent") << true << QString();
        QTest::newRow("empty object") << false << "{}";
        QTest::newRow("null") << false << "null";
    }
    void empty_focus_session_is_stored_as_empty_text()
    {
        QFETCH(bool, absent);
        QFETCH(QString, json);
        DbFixture f;
        QVERIFY(f.database().set_setting(u"active_focus_session"_qs, u"{\"start_time\": \"x\"}"_qs));
        const std::optional<nlohmann::ordered_json> state
            = absent ? std::nullopt : std::optional(nlohmann::ordered_json::parse(json.toStdString()));
        QVERIFY(f.database().set_active_focus_session(state));
        QCOMPARE(f.database().get_setting(u"active_focus_session"_qs), std::optional<QString>(u""_qs));
        QVERIFY(f.database().get_active_focus_session().is_object());
        QVERIFY(f.database().get_active_focus_session().empty());
    }

    void focus_session_is_stored_as_json_text()
    {
        DbFixture f;
        nlohmann::ordered_json state = nlohmann::ordered_json::object();
        state["start_time"] = "2025-03-01 09:00:00";
        state["goal"] = "Écrire";
        state["minutes"] = 25;
        DiagCapture capture;
        QVERIFY(f.database().set_active_focus_session(state));
        QCOMPARE(f.database().get_setting(u"active_focus_session"_qs),
            std::optional<QString>(
                u"{\"start_time\": \"2025-03-01 09:00:00\", \"goal\": \"\\u00c9crire\", \"minutes\": 25}"_qs));
        QVERIFY(f.database().get_active_focus_session() == state);
        QVERIFY(capture.lines().isEmpty());
    }

    void unusable_focus_session_text_gives_an_empty_record_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::newRow("empty") << "";
        QTest::newRow("array") << "[1, 2]";
        QTest::newRow("number") << "42";
        QTest::newRow("not json") << "start_time=9";
    }
    void unusable_focus_session_text_gives_an_empty_record()
    {
        QFETCH(QString, stored);
        DbFixture f;
        QVERIFY(f.database().set_setting(u"active_focus_session"_qs, stored));
        DiagCapture capture;
        const nlohmann::ordered_json value = f.database().get_active_focus_session();
        QVERIFY(value.is_object());
        QVERIFY(value.empty());
        QVERIFY(capture.lines().isEmpty());
    }

    void missing_focus_session_gives_an_empty_record()
    {
        DbFixture f;
        QVERIFY(f.database().get_active_focus_session().is_object());
        QVERIFY(f.database().get_active_focus_session().empty());
    }
};

NORVELLIX_TEST_CLASS(TestSettings)

#include "test_settings.moc"
