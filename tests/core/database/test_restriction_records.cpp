#include "core/database/database.h"
#include "support/diag_capture.h"
#include "support/test_main.h"
#include "usage_seed.h"

#include <QTest>

using namespace norvellix;
using namespace norvellix::test;

class TestRestrictionRecords : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void restrictions_come_back_column_by_column()
    {
        StatsFixture f;
        QVERIFY(f.database().get_app_restrictions().empty());
        f.db.exec(u"INSERT INTO app_restrictions (app_name, is_blocked, daily_limit, category) VALUES "
                  "('Steam', 1, 0, 'Entertainment'), ('Discord', 0, 90, 'Social')"_qs);
        f.db.exec(u"INSERT INTO app_restrictions (app_name, is_blocked, schedule_start, schedule_end) VALUES "
                  "('Netflix', 1, '09:00', '17:00')"_qs);
        const std::vector<RestrictionRule> rules = f.database().get_app_restrictions();
        QCOMPARE(rules.size(), size_t(3));
        QCOMPARE(rules[0].keys(),
            (QStringList { u"app_name"_qs, u"category"_qs, u"daily_limit"_qs, u"id"_qs, u"is_blocked"_qs,
                u"schedule_end"_qs, u"schedule_start"_qs }));
        QCOMPARE(rules[0].value(u"id"_qs).toLongLong(), 1);
        QCOMPARE(rules[0].value(u"app_name"_qs).toString(), u"Steam"_qs);
        QCOMPARE(rules[0].value(u"is_blocked"_qs).toLongLong(), 1);
        QCOMPARE(rules[0].value(u"daily_limit"_qs).toLongLong(), 0);
        QVERIFY(rules[0].value(u"schedule_start"_qs).isNull());
        QVERIFY(rules[0].value(u"schedule_end"_qs).isNull());
        QCOMPARE(rules[1].value(u"app_name"_qs).toString(), u"Discord"_qs);
        QCOMPARE(rules[1].value(u"is_blocked"_qs).toLongLong(), 0);
        QCOMPARE(rules[1].value(u"daily_limit"_qs).toLongLong(), 90);
        QCOMPARE(rules[2].value(u"schedule_start"_qs).toString(), u"09:00"_qs);
        QVERIFY(rules[2].value(u"category"_qs).isNull());
        QCOMPARE(rules[2].value(u"daily_limit"_qs).toLongLong(), 0); // the column default
    }

    void event_defaults_and_local_stamp()
    {
        StatsFixture f(u"2025-06-03 18:00:00.000042"_qs);
        QVERIFY(f.database().log_restriction_event(u"Steam"_qs, u"blocked"_qs));
        QVERIFY(f.database().log_restriction_event(
            u"Discord"_qs, u"soft_limit_exceeded"_qs, u"limit_exceeded"_qs, u"soft"_qs));
        QCOMPARE(f.db.scalar(u"SELECT group_concat(timestamp || '|' || app_name || '|' || action_type || '|' || "
                             "reason || '|' || enforcement_mode, ';') FROM restriction_events"_qs)
                     .toString(),
            u"2025-06-03 18:00:00.000042|Steam|blocked||hard;"
            "2025-06-03 18:00:00.000042|Discord|soft_limit_exceeded|limit_exceeded|soft"_qs);
    }

    void event_failures_return_false()
    {
        StatsFixture f;
        DiagCapture diag;
        QVERIFY(!f.database().log_restriction_event(QString(), u"blocked"_qs));
        f.db.add_abort_trigger(u"restriction_events"_qs, u"INSERT"_qs);
        QVERIFY(!f.database().log_restriction_event(u"Steam"_qs, u"blocked"_qs));
        QCOMPARE(f.db.count(u"restriction_events"_qs), 0);
        const QStringList lines = diag.lines();
        QCOMPARE(lines.size(), 2);
        QVERIFY(lines[0].startsWith(u"Error logging restriction event: "_qs));
        QVERIFY(lines[1].startsWith(u"Error logging restriction event: forced failure"_qs));
        const std::unique_ptr<Database> broken = f.db.unopenable_database();
        QVERIFY_THROWS_EXCEPTION(DatabaseError, broken->log_restriction_event(u"Steam"_qs, u"blocked"_qs));
    }

    void recent_events_newest_first()
    {
        StatsFixture f;
        for (int i = 1; i <= 5; ++i) {
            f.db.exec(QStringLiteral("INSERT INTO restriction_events (timestamp, app_name, action_type, reason, "
                                     "enforcement_mode) VALUES ('2025-06-0%1 10:00:00.000000', 'App%1', 'blocked', "
                                     "%2, NULL)")
                          .arg(i)
                          .arg(i == 5 ? u"NULL"_qs : u"'blocked'"_qs));
        }
        Database &db = f.database();
        const std::vector<RestrictionEvent> three = db.get_recent_restriction_events(3);
        QCOMPARE(three.size(), size_t(3));
        const RestrictionEvent newest { u"2025-06-05 10:00:00.000000"_qs, u"App5"_qs, u"blocked"_qs, u""_qs, u""_qs };
        QCOMPARE(three[0], newest);
        QCOMPARE(three[1].app_name, u"App4"_qs);
        QCOMPARE(three[2].app_name, u"App3"_qs);
        QCOMPARE(three[1].reason, u"blocked"_qs);
        QVERIFY(db.get_recent_restriction_events(0).empty());
        QCOMPARE(db.get_recent_restriction_events().size(), size_t(5));
        QCOMPARE(db.get_recent_restriction_events(-1).size(), size_t(5));
    }

    void override_is_keyed_by_display_name()
    {
        StatsFixture f;
        Database &db = f.database();
        QVERIFY(db.get_app_category_overrides().isEmpty());
        QVERIFY(db.set_app_category_override(u"chrome"_qs, u"Productive"_qs));
        f.db.clock().set_local(u"2025-06-03 18:30:00.000500"_qs);
        QVERIFY(db.set_app_category_override(u"Google Chrome"_qs, u"Social"_qs));
        QCOMPARE(f.db.scalar(u"SELECT group_concat(app_name || '|' || category || '|' || updated_at) "
                             "FROM app_category_overrides"_qs)
                     .toString(),
            u"Google Chrome|Social|2025-06-03 18:30:00.000500"_qs);
        QVERIFY(db.set_app_category_override(u"Steam"_qs, u"Other"_qs));
        const QMap<QString, QString> expected { { u"Google Chrome"_qs, u"Social"_qs }, { u"Steam"_qs, u"Other"_qs } };
        QCOMPARE(db.get_app_category_overrides(), expected);
    }

    void empty_category_is_refused_without_opening()
    {
        StatsFixture f;
        const std::unique_ptr<Database> broken = f.db.unopenable_database();
        QVERIFY(!broken->set_app_category_override(u"Steam"_qs, u""_qs));
        QVERIFY(!broken->set_app_category_override(u"Steam"_qs, QString()));
        QVERIFY_THROWS_EXCEPTION(DatabaseError, broken->set_app_category_override(u"Steam"_qs, u"Other"_qs));
        QVERIFY(!f.database().set_app_category_override(u"Steam"_qs, u""_qs));
        QCOMPARE(f.db.count(u"app_category_overrides"_qs), 0);
    }

    void read_and_write_failures_print_and_return_defaults()
    {
        StatsFixture f;
        Database &db = f.database();
        f.db.add_abort_trigger(u"app_category_overrides"_qs, u"INSERT"_qs);
        DiagCapture diag;
        QVERIFY(!db.set_app_category_override(u"Steam"_qs, u"Other"_qs));
        f.db.exec(u"DROP TABLE app_restrictions"_qs);
        f.db.exec(u"DROP TABLE restriction_events"_qs);
        f.db.exec(u"DROP TABLE app_category_overrides"_qs);
        QVERIFY(db.get_app_restrictions().empty());
        QVERIFY(db.get_recent_restriction_events().empty());
        QVERIFY(db.get_app_category_overrides().isEmpty());
        const QStringList lines = diag.lines();
        const QStringList prefixes { u"Error saving category override: forced failure"_qs,
            u"Error loading restrictions: "_qs, u"Error loading restriction events: "_qs,
            u"Error loading category overrides: "_qs };
        QCOMPARE(lines.size(), prefixes.size());
        for (int i = 0; i < prefixes.size(); ++i)
            QVERIFY2(lines[i].startsWith(prefixes[i]), qPrintable(lines[i]));
    }
};

NORVELLIX_TEST_CLASS(TestRestrictionRecords)
#include "test_restriction_records.moc"
