#include "core/database/database.h"
#include "support/diag_capture.h"
#include "support/test_main.h"
#include "usage_seed.h"

#include <QTest>

using namespace norvellix;
using namespace norvellix::test;

namespace {

QString seconds_text(std::int64_t seconds)
{
    return QString::fromStdString(std::to_string(seconds));
}

QStringList known_text(const std::vector<KnownApp> &apps)
{
    QStringList out;
    for (const KnownApp &a : apps) {
        out << QStringList { a.app_name, a.raw_app_name, a.window_title, a.category, seconds_text(a.total_duration) }
                   .join(QLatin1Char('|'));
    }
    return out;
}

QStringList top_text(const std::vector<TopAppEntry> &entries)
{
    QStringList out;
    for (const TopAppEntry &e : entries)
        out << e.app_name + QLatin1Char('=') + seconds_text(e.total_duration);
    return out;
}

QStringList transitions_text(const std::vector<AppTransition> &pairs)
{
    QStringList out;
    for (const AppTransition &p : pairs)
        out << p.from_app + QLatin1Char('>') + p.to_app + QLatin1Char('=') + seconds_text(p.count);
    return out;
}

} // namespace

class TestPatterns : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void empty_table_gives_empty_patterns()
    {
        StatsFixture f;
        Database &db = f.database();
        QVERIFY(db.get_known_apps().empty());
        const RecentUsageSummary summary = db.get_recent_usage_summary();
        QCOMPARE(summary.hours, 1);
        QCOMPARE(summary.total_seconds, 0);
        QCOMPARE(summary.productive_ratio, 0.0);
        QVERIFY(summary.top_apps.empty());
        QVERIFY(db.get_app_transition_pattern().empty());
        const std::optional<DaypartProductivity> parts = db.get_daypart_productivity();
        QVERIFY(parts.has_value());
        for (const DaypartStats &part : { parts->morning, parts->afternoon, parts->evening }) {
            QCOMPARE(part.total_seconds, 0);
            QCOMPARE(part.productive_ratio, 0.0);
        }
        QCOMPARE(db.get_app_focus_score(u"Slack"_qs), 80);
    }

    void known_apps_data()
    {
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<int>("limit");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("one entry per display name, from its largest group")
            << QStringList { u"09:00|chrome|News|300"_qs, u"10:00|Google Chrome|Mail|500"_qs,
                   u"11:00|chrome|News|100"_qs, u"12:00|Slack|<null>|200"_qs }
            << 30
            << QStringList { u"Google Chrome|Google Chrome|Mail|Social|500"_qs, u"Slack|Slack||Productive|200"_qs };
        QTest::newRow("idle and unknown left out, no date bound") << QStringList { u"09:00|Unknown||900"_qs,
            u"10:00|Idle||900"_qs, u"11:00|Steam||900|i"_qs,
            u"2025-05-14 09:00|Steam|Store|50"_qs } << 30 << QStringList { u"Steam|Steam|Store|Entertainment|50"_qs };
        // Only limit x 3 = 6 groups are read, all of them Chrome, so Discord is never reached.
        QTest::newRow("reads limit x 3 groups") << QStringList { u"09:00|chrome|a|600"_qs, u"09:10|chrome|b|500"_qs,
            u"09:20|chrome|c|400"_qs, u"09:30|chrome|d|300"_qs, u"09:40|chrome|e|200"_qs, u"09:50|chrome|f|150"_qs,
            u"10:00|Discord||100"_qs } << 2 << QStringList { u"Google Chrome|chrome|a|Social|600"_qs };
        QTest::newRow("stops at the limit")
            << QStringList { u"09:00|Steam||500"_qs, u"10:00|VS Code||300|b"_qs, u"11:00|Slack||100"_qs } << 2
            << QStringList { u"Steam|Steam||Entertainment|500"_qs, u"VS Code|VS Code||Development|300"_qs };
        QTest::newRow("limit 0") << QStringList { u"09:00|Steam||500"_qs } << 0 << QStringList {};
    }
    void known_apps()
    {
        QFETCH(QStringList, rows);
        QFETCH(int, limit);
        QFETCH(QStringList, expected);
        StatsFixture f;
        seed_usage(f.db, rows);
        QCOMPARE(known_text(f.database().get_known_apps(limit)), expected);
    }

    void recent_summary_uses_exact_hours()
    {
        StatsFixture f;
        seed_usage(f.db,
            { u"16:29:59.999999|Steam||5000"_qs, u"16:30:00.000000|Slack||100"_qs, u"17:00|chrome|News|200"_qs,
                u"17:10|Google Chrome|Mail|100|b"_qs, u"17:20|VS Code||300"_qs, u"17:30|Unknown||999"_qs,
                u"17:40|Idle|System Idle|999|i"_qs });
        Database &db = f.database();
        const RecentUsageSummary summary = db.get_recent_usage_summary(1.5);
        QCOMPARE(summary.hours, 1);
        QCOMPARE(summary.total_seconds, 700);
        QCOMPARE(summary.productive_ratio, 400.0 / 700.0);
        QCOMPARE(
            top_text(summary.top_apps), (QStringList { u"VS Code=300"_qs, u"Google Chrome=300"_qs, u"Slack=100"_qs }));

        const RecentUsageSummary last_hour = db.get_recent_usage_summary(1, 1);
        QCOMPARE(last_hour.total_seconds, 600);
        QCOMPARE(top_text(last_hour.top_apps), QStringList { u"VS Code=300"_qs });
    }

    void transitions_data()
    {
        QTest::addColumn<QStringList>("apps"); // one row a minute from 10:00, in this order
        QTest::addColumn<int>("limit");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("A B A B") << QStringList { u"Slack"_qs, u"Discord"_qs, u"Slack"_qs, u"Discord"_qs } << 5
                                 << QStringList { u"Slack>Discord=2"_qs, u"Discord>Slack=1"_qs };
        QTest::newRow("A A B") << QStringList { u"Slack"_qs, u"Slack"_qs, u"Discord"_qs } << 5
                               << QStringList { u"Slack>Discord=1"_qs };
        QTest::newRow("idle between is skipped")
            << QStringList { u"Slack"_qs, u"Idle"_qs, u"Discord"_qs } << 5 << QStringList { u"Slack>Discord=1"_qs };
        QTest::newRow("same app around idle")
            << QStringList { u"Slack"_qs, u"Idle"_qs, u"Slack"_qs } << 5 << QStringList {};
        QTest::newRow("unknown is skipped")
            << QStringList { u"Slack"_qs, u"Unknown"_qs, u"Steam"_qs } << 5 << QStringList { u"Slack>Steam=1"_qs };
        QTest::newRow("equal counts keep first occurrence") << QStringList { u"Steam"_qs, u"Slack"_qs, u"Discord"_qs,
            u"Slack"_qs, u"Steam"_qs } << 1 << QStringList { u"Steam>Slack=1"_qs };
        QTest::newRow("stored names merge") << QStringList { u"chrome"_qs, u"Google Chrome"_qs, u"Slack"_qs } << 5
                                            << QStringList { u"Google Chrome>Slack=1"_qs };
    }
    void transitions()
    {
        QFETCH(QStringList, apps);
        QFETCH(int, limit);
        QFETCH(QStringList, expected);
        StatsFixture f;
        QStringList rows;
        for (int i = 0; i < apps.size(); ++i) {
            const QString flags = apps[i] == QLatin1String("Idle") ? u"|i"_qs : QString();
            rows << QStringLiteral("10:%1|%2||60").arg(i, 2, 10, QLatin1Char('0')).arg(apps[i]) + flags;
        }
        seed_usage(f.db, rows);
        QCOMPARE(transitions_text(f.database().get_app_transition_pattern(limit)), expected);
    }

    void transitions_window_starts_at_the_cutoff()
    {
        StatsFixture f;
        seed_usage(f.db,
            { u"2025-05-27 17:59:59.999999|Discord||60"_qs, u"2025-05-27 18:00:00.500000|Steam||60"_qs,
                u"2025-06-03 09:00|Slack||60"_qs });
        QCOMPARE(transitions_text(f.database().get_app_transition_pattern(5)), QStringList { u"Steam>Slack=1"_qs });
        QCOMPARE(transitions_text(f.database().get_app_transition_pattern(5, 1)), QStringList {});
    }

    void dayparts_split_at_noon_and_five()
    {
        StatsFixture f;
        seed_usage(f.db,
            { u"11:59:59|Slack||100"_qs, u"2025-06-03T08:00:00|VS Code||500"_qs, u"12:00:00|Steam||200"_qs,
                u"16:59:59|Slack||300"_qs, u"13:00|Unknown||100"_qs, u"17:00:00|Steam||400"_qs,
                u"09:00|Slack||1000|b"_qs, u"10:00|Idle||50|i"_qs, u"2025-06-03 9:00:00|Slack||77"_qs,
                u"2025-05-27 17:59:59|Slack||900"_qs, u"2025-06-31 10:00:00|Slack||5000"_qs });
        const std::optional<DaypartProductivity> parts = f.database().get_daypart_productivity();
        QVERIFY(parts.has_value());
        QCOMPARE(parts->morning.total_seconds, 600);
        QCOMPARE(parts->morning.productive_ratio, 1.0);
        QCOMPARE(parts->afternoon.total_seconds, 600);
        QCOMPARE(parts->afternoon.productive_ratio, 0.5);
        QCOMPARE(parts->evening.total_seconds, 400);
        QCOMPARE(parts->evening.productive_ratio, 0.0);
    }

    void focus_score_data()
    {
        QTest::addColumn<QString>("app");
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<int>("score");
        QTest::newRow("above 600 adds 10") << u"Slack"_qs << QStringList { u"09:00|Slack||601"_qs } << 90;
        QTest::newRow("exactly 600 adds nothing") << u"Slack"_qs << QStringList { u"09:00|Slack||600"_qs } << 80;
        QTest::newRow("exactly 1800 adds 10") << u"Slack"_qs << QStringList { u"09:00|Slack||1800"_qs } << 90;
        QTest::newRow("above 1800 adds 20")
            << u"Slack"_qs << QStringList { u"09:00|Slack||1801"_qs, u"2025-05-01 09:00|Slack||1801"_qs } << 100;
        QTest::newRow("clamped to 100") << u"VS Code"_qs << QStringList { u"09:00|VS Code||2000"_qs } << 100;
        QTest::newRow("social") << u"Discord"_qs << QStringList { u"09:00|Discord||500"_qs, u"10:00|Discord||1500"_qs }
                                << 30;
        QTest::newRow("hour-long rows ignored")
            << u"Steam"_qs << QStringList { u"09:00|Steam||3600"_qs, u"10:00|Steam||7200"_qs } << 10;
        QTest::newRow("idle rows ignored") << u"Slack"_qs << QStringList { u"09:00|Slack||3000|i"_qs } << 80;
        QTest::newRow("development without rows") << u"VS Code"_qs << QStringList {} << 90;
        QTest::newRow("name matched exactly") << u"Slack"_qs << QStringList { u"09:00|slack||3000"_qs } << 80;
        QTest::newRow("other") << u"Explorer"_qs << QStringList { u"09:00|Explorer||700"_qs } << 60;
    }
    void focus_score()
    {
        QFETCH(QString, app);
        QFETCH(QStringList, rows);
        QFETCH(int, score);
        StatsFixture f;
        seed_usage(f.db, rows);
        QCOMPARE(f.database().get_app_focus_score(app), score);
    }

    void failures_print_and_return_defaults()
    {
        StatsFixture f;
        f.db.exec(u"DROP TABLE app_usage"_qs);
        Database &db = f.database();
        DiagCapture diag;
        QVERIFY(db.get_known_apps().empty());
        const RecentUsageSummary summary = db.get_recent_usage_summary(2.7);
        QCOMPARE(summary.hours, 2);
        QCOMPARE(summary.total_seconds, 0);
        QVERIFY(summary.top_apps.empty());
        QVERIFY(db.get_app_transition_pattern().empty());
        QCOMPARE(db.get_daypart_productivity(), std::nullopt);
        QCOMPARE(db.get_app_focus_score(u"VS Code"_qs), 50);
        const QStringList lines = diag.lines();
        const QStringList prefixes { u"Error loading known apps: "_qs, u"Error getting recent usage summary: "_qs,
            u"Error getting app transition pattern: "_qs, u"Error getting daypart productivity: "_qs,
            u"Error calculating focus score: "_qs };
        QCOMPARE(lines.size(), prefixes.size());
        for (int i = 0; i < prefixes.size(); ++i)
            QVERIFY2(lines[i].startsWith(prefixes[i]), qPrintable(lines[i]));
    }

    void failure_to_open_reaches_the_caller()
    {
        StatsFixture f;
        const std::unique_ptr<Database> broken = f.db.unopenable_database();
        QVERIFY_THROWS_EXCEPTION(DatabaseError, broken->get_known_apps());
        QVERIFY_THROWS_EXCEPTION(DatabaseError, broken->get_daypart_productivity());
    }
};

NORVELLIX_TEST_CLASS(TestPatterns)
#include "test_patterns.moc"
