#include "assistant/analysis/analysis_fixture.h"

#include "assistant/memory/assistant_store.h"
#include "support/db_fixture.h"
#include "support/diag_capture.h"
#include "support/test_main.h"

#include <QTest>

#include <stdexcept>

using namespace norvellix;
using namespace norvellix::test;

class TestWellbeingSnapshot : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void reads_in_order_with_the_dates_before_and_the_time_after();
    void one_reading_gives_day_part_and_stamp();
    void variant_maps_keep_the_documented_keys();
    void live_session_merges_into_top_apps_data();
    void live_session_merges_into_top_apps();
    void figures_round_half_to_even_data();
    void figures_round_half_to_even();
    void delta_against_yesterday_data();
    void delta_against_yesterday();
    void distracting_names_data();
    void distracting_names();
    void distracting_apps_keep_top_order();
    void wellbeing_label_data();
    void wellbeing_label();
    void current_application_from_the_status_data();
    void current_application_from_the_status();
    void failing_reads_give_every_key_its_default_data();
    void failing_reads_give_every_key_its_default();
    void failing_status_reaches_the_caller();
    void generated_at_stamp_data();
    void generated_at_stamp();
    void duration_and_day_part_texts();
    void real_database_merges_stored_names_with_the_live_session();
};

void TestWellbeingSnapshot::reads_in_order_with_the_dates_before_and_the_time_after()
{
    AnalysisRig rig;
    rig.clock.set_local(QStringLiteral("2025-06-03 23:59:59.500000"));
    // The first read crosses midnight; the status changes after the last read.
    rig.store.on_call = [&](const QString &name) {
        if (name == QLatin1String("get_total_screen_time") && rig.store.calls.size() == 1)
            rig.clock.advance(1.0);
        if (name == QLatin1String("get_most_productive_hour_today"))
            rig.run_on(QStringLiteral("VS Code"), 30);
    };

    const WellbeingSnapshot snapshot = rig.analyzer._build_snapshot();

    const QStringList expected = {
        QStringLiteral("get_total_screen_time 2025-06-03"),
        QStringLiteral("get_total_screen_time 2025-06-02"),
        QStringLiteral("get_productive_ratio_today"),
        QStringLiteral("get_top_apps_today 5"),
        QStringLiteral("get_today_usage true"),
        QStringLiteral("get_recent_usage_summary 1 5"),
        QStringLiteral("get_app_transition_pattern 1 7"),
        QStringLiteral("get_daypart_productivity 7"),
        QStringLiteral("get_focus_sessions_today"),
        QStringLiteral("get_trend_comparison 7"),
        QStringLiteral("get_most_productive_hour_today"),
    };
    QCOMPARE(rig.store.calls, expected);
    QCOMPARE(snapshot.current_app, QStringLiteral("VS Code"));
    QCOMPARE(snapshot.screen_time_seconds, std::int64_t(30));
    QCOMPARE(snapshot.generated_at, QStringLiteral("2025-06-04T00:00:00.500000"));
    QCOMPARE(snapshot.time_of_day, QStringLiteral("morning"));
}

void TestWellbeingSnapshot::one_reading_gives_day_part_and_stamp()
{
    ScopedTimeZone zone(QStringLiteral("UTC0"));
    // 11:59:59, then 12:00:00: a second reading for the day part would say "afternoon".
    SteppingClock clock(QStringLiteral("2025-06-03 11:59:58"));
    WellbeingAnalyzer analyzer(nullptr, nullptr, &clock);

    const WellbeingSnapshot snapshot = analyzer._build_snapshot();

    QCOMPARE(clock.readings(), 2);
    QCOMPARE(snapshot.generated_at, QStringLiteral("2025-06-03T11:59:59"));
    QCOMPARE(snapshot.time_of_day, QStringLiteral("morning"));
}

void TestWellbeingSnapshot::variant_maps_keep_the_documented_keys()
{
    const QStringList documented = { QStringLiteral("screen_time_seconds"), QStringLiteral("screen_time_hours"),
        QStringLiteral("screen_time_text"), QStringLiteral("persisted_screen_time_seconds"),
        QStringLiteral("live_screen_time_seconds"), QStringLiteral("yesterday_seconds"),
        QStringLiteral("delta_seconds"), QStringLiteral("delta_percent"), QStringLiteral("productive_ratio"),
        QStringLiteral("productive_ratio_percent"), QStringLiteral("top_apps"), QStringLiteral("today_usage"),
        QStringLiteral("recent_usage"), QStringLiteral("transition_pattern"), QStringLiteral("daypart_productivity"),
        QStringLiteral("distracting_apps"), QStringLiteral("focus_sessions"), QStringLiteral("trend"),
        QStringLiteral("best_hour"), QStringLiteral("monitor_status"), QStringLiteral("current_app"),
        QStringLiteral("current_app_category"), QStringLiteral("is_idle"), QStringLiteral("time_of_day"),
        QStringLiteral("generated_at") };
    QCOMPARE(WellbeingSnapshot::KEYS, documented);

    AnalysisRig rig;
    rig.run_on(QString(), 0);
    const QVariantMap map = rig.analyzer._build_snapshot().to_variant_map();
    QStringList sorted = documented;
    sorted.sort();
    QCOMPARE(map.keys(), sorted);
    // Empty records, none and the status of a running monitor without an application.
    QCOMPARE(map.value(QStringLiteral("today_usage")).toMap().size(), 3);
    QVERIFY(map.value(QStringLiteral("delta_percent")).isNull());
    QVERIFY(map.value(QStringLiteral("transition_pattern")).isNull());
    QVERIFY(map.value(QStringLiteral("best_hour")).isNull());
    QCOMPARE(map.value(QStringLiteral("daypart_productivity")).toMap(), QVariantMap());
    const QVariantMap status = map.value(QStringLiteral("monitor_status")).toMap();
    QCOMPARE(status.keys(),
        QStringList({ QStringLiteral("buffer_size"), QStringLiteral("buffered_active_seconds"),
            QStringLiteral("current_app"), QStringLiteral("current_session_seconds"), QStringLiteral("error_count"),
            QStringLiteral("is_idle"), QStringLiteral("status") }));
    QVERIFY(status.value(QStringLiteral("current_app")).isNull());
    QCOMPARE(
        to_variant_map(MonitorStatus {}), QVariantMap({ { QStringLiteral("status"), QStringLiteral("stopped") } }));

    // An absent payload and an empty one differ.
    const AssistantAction without_payload { QStringLiteral("show_focus"), std::nullopt };
    QCOMPARE(without_payload.to_variant_map().keys(), QStringList { QStringLiteral("name") });
    QCOMPARE(AssistantAction({ QStringLiteral("close_current_app"), QVariantMap() })
                 .to_variant_map()
                 .value(QStringLiteral("payload"))
                 .metaType(),
        QMetaType::fromType<QVariantMap>());
    QCOMPARE(AssistantInsight::KEYS,
        QStringList({ QStringLiteral("query"), QStringLiteral("focus"), QStringLiteral("action"),
            QStringLiteral("snapshot"), QStringLiteral("response"), QStringLiteral("generated_at") }));
    QVERIFY(AssistantInsight {}.to_variant_map().value(QStringLiteral("action")).isNull());
}

void TestWellbeingSnapshot::live_session_merges_into_top_apps_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<qint64>("active_time");
    QTest::addColumn<qint64>("stored_total");
    QTest::addColumn<QString>("live_app");
    QTest::addColumn<qint64>("session");
    QTest::addColumn<qint64>("buffered");
    QTest::addColumn<QString>("top_apps");
    QTest::addColumn<qint64>("persisted");
    QTest::addColumn<qint64>("total");
    QTest::addColumn<qint64>("live");
    QTest::addColumn<double>("hours");
    QTest::addColumn<QString>("text");

    QTest::newRow("stored app gains the session")
        << "Kate:900,Firefox:700,Slack:400" << 2000LL << 1900LL << "Slack" << 350LL << 40LL
        << "Kate:900,Slack:750,Firefox:700" << 2000LL << 2350LL << 390LL << 0.7 << "39m";
    QTest::newRow("new app pushes the fifth out")
        << "A:500,B:400,C:300,D:200,E:100" << 0LL << 1500LL << "F" << 150LL << 0LL << "A:500,B:400,C:300,D:200,F:150"
        << 1500LL << 1650LL << 150LL << 0.5 << "27m";
    QTest::newRow("equal total keeps the earlier")
        << "A:500,B:400,C:300,D:200,E:100" << 0LL << 1500LL << "F" << 100LL << 0LL << "A:500,B:400,C:300,D:200,E:100"
        << 1500LL << 1600LL << 100LL << 0.4 << "26m";
    QTest::newRow("no session, no merge") << "Kate:900" << 900LL << 900LL << "Slack" << 0LL << 25LL << "Kate:900"
                                          << 900LL << 900LL << 25LL << 0.2 << "15m";
    QTest::newRow("a live app alone") << "" << 0LL << 0LL << "Slack" << 120LL << 0LL << "Slack:120" << 0LL << 120LL
                                      << 120LL << 0.0 << "2m";
}

void TestWellbeingSnapshot::live_session_merges_into_top_apps()
{
    QFETCH(QString, stored);
    QFETCH(qint64, active_time);
    QFETCH(qint64, stored_total);
    QFETCH(QString, live_app);
    QFETCH(qint64, session);
    QFETCH(qint64, buffered);

    AnalysisRig rig;
    rig.store.top_apps = stored_apps(stored);
    rig.store.today_usage.active_time = active_time;
    rig.store.screen_time.insert(QDate(2025, 6, 3), stored_total);
    rig.run_on(live_app, session, buffered);

    const WellbeingSnapshot snapshot = rig.analyzer._build_snapshot();

    QTEST(apps_text(snapshot.top_apps), "top_apps");
    QTEST(static_cast<qint64>(snapshot.persisted_screen_time_seconds), "persisted");
    QTEST(static_cast<qint64>(snapshot.screen_time_seconds), "total");
    QTEST(static_cast<qint64>(snapshot.live_screen_time_seconds), "live");
    QTEST(snapshot.screen_time_hours, "hours");
    QTEST(snapshot.screen_time_text, "text");
}

void TestWellbeingSnapshot::figures_round_half_to_even_data()
{
    QTest::addColumn<qint64>("seconds");
    QTest::addColumn<double>("ratio");
    QTest::addColumn<double>("hours");
    QTest::addColumn<int>("percent");

    QTest::newRow("2.25 h, 1/8") << 8100LL << 0.125 << 2.2 << 12;
    QTest::newRow("2.75 h, 7/8") << 9900LL << 0.875 << 2.8 << 88;
    QTest::newRow("1.45 h lies below the half") << 5220LL << 0.625 << 1.4 << 62;
    QTest::newRow("0.45 h") << 1620LL << 0.375 << 0.5 << 38;
    QTest::newRow("a second short of an hour") << 3599LL << 0.0 << 1.0 << 0;
    QTest::newRow("a quarter hour") << 900LL << 1.0 << 0.2 << 100;
    QTest::newRow("nothing") << 0LL << 0.0 << 0.0 << 0;
}

void TestWellbeingSnapshot::figures_round_half_to_even()
{
    QFETCH(qint64, seconds);
    QFETCH(double, ratio);

    AnalysisRig rig;
    rig.store.today_usage.active_time = seconds;
    rig.store.productive_ratio = ratio;

    const WellbeingSnapshot snapshot = rig.analyzer._build_snapshot();

    QTEST(snapshot.screen_time_hours, "hours");
    QTEST(snapshot.productive_ratio_percent, "percent");
}

void TestWellbeingSnapshot::delta_against_yesterday_data()
{
    QTest::addColumn<qint64>("today");
    QTest::addColumn<qint64>("session");
    QTest::addColumn<qint64>("yesterday");
    QTest::addColumn<qint64>("delta_seconds");
    QTest::addColumn<QVariant>("delta_percent");

    QTest::newRow("no yesterday") << 1000LL << 200LL << 0LL << 1200LL << QVariant();
    QTest::newRow("a quarter less") << 2400LL << 300LL << 3600LL << -900LL << QVariant(-25.0);
    QTest::newRow("half as much again") << 5400LL << 0LL << 3600LL << 1800LL << QVariant(50.0);
    QTest::newRow("not rounded") << 1000LL << 0LL << 3000LL << -2000LL << QVariant(-200.0 / 3.0);
}

void TestWellbeingSnapshot::delta_against_yesterday()
{
    QFETCH(qint64, today);
    QFETCH(qint64, session);
    QFETCH(qint64, yesterday);
    QFETCH(QVariant, delta_percent);

    AnalysisRig rig;
    rig.store.screen_time.insert(QDate(2025, 6, 3), today);
    rig.store.screen_time.insert(QDate(2025, 6, 2), yesterday);
    rig.run_on(QStringLiteral("Kate"), session);

    const WellbeingSnapshot snapshot = rig.analyzer._build_snapshot();

    QCOMPARE(static_cast<qint64>(snapshot.yesterday_seconds), yesterday);
    QTEST(static_cast<qint64>(snapshot.delta_seconds), "delta_seconds");
    QCOMPARE(snapshot.delta_percent.has_value(), !delta_percent.isNull());
    if (snapshot.delta_percent)
        QCOMPARE(*snapshot.delta_percent, delta_percent.toDouble());
}

void TestWellbeingSnapshot::distracting_names_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("distracting");

    QTest::newRow("youtube inside a name") << "YouTube Music" << true;
    QTest::newRow("discord with a suffix") << "Discord PTB" << true;
    QTest::newRow("x alone") << "X" << true;
    QTest::newRow("x before a hyphen") << "X-Files" << true;
    QTest::newRow("x after a space") << "Twitter / X" << true;
    QTest::newRow("x inside firefox") << "Mozilla Firefox" << false;
    QTest::newRow("x inside excel") << "Microsoft Excel" << false;
    QTest::newRow("x ending netflix") << "Netflix" << false;
    QTest::newRow("x joined to digits") << "x11 tools" << false;
    QTest::newRow("x beside a letter of another script") << "xé" << false;
    QTest::newRow("plain work") << "Kate" << false;
}

void TestWellbeingSnapshot::distracting_names()
{
    QFETCH(QString, name);
    QTEST(WellbeingAnalyzer::_is_distracting(name), "distracting");
}

void TestWellbeingSnapshot::distracting_apps_keep_top_order()
{
    AnalysisRig rig;
    rig.store.top_apps = stored_apps(QStringLiteral("Mozilla Firefox:900,YouTube:800,X:700,Kate:600"));
    rig.run_on(QStringLiteral("Discord PTB"), 650);

    const WellbeingSnapshot snapshot = rig.analyzer._build_snapshot();

    QCOMPARE(apps_text(snapshot.distracting_apps), QStringLiteral("YouTube:800,X:700,Discord PTB:650"));
}

void TestWellbeingSnapshot::wellbeing_label_data()
{
    QTest::addColumn<double>("hours");
    QTest::addColumn<double>("ratio");
    QTest::addColumn<QString>("label");

    QTest::newRow("long day") << 8.0 << 0.9 << "strained";
    QTest::newRow("low share") << 2.0 << 0.34 << "strained";
    QTest::newRow("balanced at the bounds") << 6.0 << 0.65 << "pretty balanced";
    QTest::newRow("just over six hours") << 6.1 << 0.65 << "mixed";
    QTest::newRow("share at the strained bound") << 2.0 << 0.35 << "mixed";
}

void TestWellbeingSnapshot::wellbeing_label()
{
    QFETCH(double, hours);
    QFETCH(double, ratio);
    WellbeingSnapshot snapshot;
    snapshot.screen_time_hours = hours;
    snapshot.productive_ratio = ratio;
    QTEST(WellbeingAnalyzer::_wellbeing_label(snapshot), "label");
}

void TestWellbeingSnapshot::current_application_from_the_status_data()
{
    QTest::addColumn<bool>("with_monitor");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QVariant>("app");
    QTest::addColumn<bool>("idle");
    QTest::addColumn<QString>("current_app");
    QTest::addColumn<QString>("category");
    QTest::addColumn<bool>("is_idle");
    QTest::addColumn<qint64>("live");
    QTest::addColumn<QStringList>("status_keys");

    const QStringList running_keys = { QStringLiteral("buffer_size"), QStringLiteral("buffered_active_seconds"),
        QStringLiteral("current_app"), QStringLiteral("current_session_seconds"), QStringLiteral("error_count"),
        QStringLiteral("is_idle"), QStringLiteral("status") };
    QTest::newRow("display name keeps its category")
        << true << "running" << QVariant(QStringLiteral("VS Code")) << false << "VS Code"
        << "Development" << false << 70LL << running_keys;
    QTest::newRow("idle") << true << "running" << QVariant(QStringLiteral("Slack")) << true << "Slack"
                          << "Productive" << true << 70LL << running_keys;
    QTest::newRow("no application") << true << "running" << QVariant() << false << "Unknown"
                                    << "Other" << false << 70LL << running_keys;
    QTest::newRow("empty application") << true << "running" << QVariant(QString(QLatin1String(""))) << false
                                       << "Unknown"
                                       << "Other" << false << 70LL << running_keys;
    QTest::newRow("stopped") << true << "stopped" << QVariant(QStringLiteral("Kate")) << true << "Unknown"
                             << "Other" << false << 0LL << QStringList { QStringLiteral("status") };
    QTest::newRow("paused") << true << "paused" << QVariant(QStringLiteral("Kate")) << true << "Unknown"
                            << "Other" << false << 0LL << QStringList { QStringLiteral("status") };
    QTest::newRow("no monitor") << false << "" << QVariant() << false << "Unknown"
                                << "Other" << false << 0LL << QStringList();
}

void TestWellbeingSnapshot::current_application_from_the_status()
{
    QFETCH(bool, with_monitor);
    QFETCH(QString, status);
    QFETCH(QVariant, app);
    QFETCH(bool, idle);

    AnalysisRig rig;
    MonitorStatus scripted;
    scripted.status = status;
    if (!app.isNull())
        scripted.current_app = app.toString();
    scripted.is_idle = idle;
    // A monitor that is not running reports no figures; stale ones must not count.
    scripted.current_session_seconds = 60;
    scripted.buffered_active_seconds = 10;
    rig.monitor.scripted_status = scripted;
    WellbeingAnalyzer analyzer(&rig.store, with_monitor ? &rig.monitor : nullptr, &rig.clock);

    const WellbeingSnapshot snapshot = analyzer._build_snapshot();

    QTEST(snapshot.current_app, "current_app");
    QTEST(snapshot.current_app_category, "category");
    QTEST(snapshot.is_idle, "is_idle");
    QTEST(static_cast<qint64>(snapshot.live_screen_time_seconds), "live");
    QTEST(snapshot.to_variant_map().value(QStringLiteral("monitor_status")).toMap().keys(), "status_keys");
    QCOMPARE(snapshot.monitor_status.has_value(), with_monitor);
}

void TestWellbeingSnapshot::failing_reads_give_every_key_its_default_data()
{
    QTest::addColumn<bool>("with_store");
    QTest::newRow("every read throws") << true;
    QTest::newRow("no store") << false;
}

void TestWellbeingSnapshot::failing_reads_give_every_key_its_default()
{
    QFETCH(bool, with_store);

    AnalysisRig rig;
    rig.store.fail_all = true;
    rig.store.screen_time.insert(QDate(2025, 6, 3), 5000);
    rig.run_on(QStringLiteral("Discord"), 120, 30);
    WellbeingAnalyzer analyzer(with_store ? &rig.store : nullptr, &rig.monitor, &rig.clock);
    DiagCapture diag;

    const QVariantMap map = analyzer._build_snapshot().to_variant_map();

    QCOMPARE(rig.store.calls.size(), with_store ? 11 : 0);
    QCOMPARE(diag.lines(), QStringList());
    const QVariantList live_alone = { QVariantMap {
        { QStringLiteral("app_name"), QStringLiteral("Discord") }, { QStringLiteral("seconds"), 120LL } } };
    QVariantMap expected = {
        { QStringLiteral("screen_time_seconds"), 120LL },
        { QStringLiteral("screen_time_hours"), 0.0 },
        { QStringLiteral("screen_time_text"), QStringLiteral("2m") },
        { QStringLiteral("persisted_screen_time_seconds"), 0LL },
        { QStringLiteral("live_screen_time_seconds"), 150LL },
        { QStringLiteral("yesterday_seconds"), 0LL },
        { QStringLiteral("delta_seconds"), 120LL },
        { QStringLiteral("delta_percent"), QVariant() },
        { QStringLiteral("productive_ratio"), 0.0 },
        { QStringLiteral("productive_ratio_percent"), 0 },
        { QStringLiteral("top_apps"), live_alone },
        { QStringLiteral("today_usage"), QVariantMap() },
        { QStringLiteral("recent_usage"),
            QVariantMap { { QStringLiteral("hours"), 1 }, { QStringLiteral("total_seconds"), 0LL },
                { QStringLiteral("productive_ratio"), 0.0 }, { QStringLiteral("top_apps"), QVariantList() } } },
        { QStringLiteral("transition_pattern"), QVariant() },
        { QStringLiteral("daypart_productivity"), QVariantMap() },
        { QStringLiteral("distracting_apps"), live_alone },
        { QStringLiteral("focus_sessions"),
            QVariantMap { { QStringLiteral("total"), 0LL }, { QStringLiteral("completed"), 0LL },
                { QStringLiteral("total_minutes"), 0LL } } },
        { QStringLiteral("trend"),
            QVariantMap { { QStringLiteral("today"), 0LL }, { QStringLiteral("average"), 0.0 },
                { QStringLiteral("comparison"), 0.0 }, { QStringLiteral("trend"), QStringLiteral("stable") } } },
        { QStringLiteral("best_hour"), QVariant() },
        { QStringLiteral("monitor_status"), to_variant_map(*rig.monitor.scripted_status) },
        { QStringLiteral("current_app"), QStringLiteral("Discord") },
        { QStringLiteral("current_app_category"), QStringLiteral("Social") },
        { QStringLiteral("is_idle"), false },
        { QStringLiteral("time_of_day"), QStringLiteral("afternoon") },
        { QStringLiteral("generated_at"), QStringLiteral("2025-06-03T14:05:09") },
    };
    QCOMPARE(map.keys(), expected.keys());
    for (auto it = expected.cbegin(); it != expected.cend(); ++it)
        QVERIFY2(map.value(it.key()) == it.value(), qPrintable(it.key()));
}

void TestWellbeingSnapshot::failing_status_reaches_the_caller()
{
    AnalysisRig rig;
    rig.monitor.status_fails = true;
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, rig.analyzer._build_snapshot());
}

void TestWellbeingSnapshot::generated_at_stamp_data()
{
    QTest::addColumn<QString>("now");
    QTest::addColumn<QString>("stamp");
    QTest::addColumn<QString>("time_of_day");

    QTest::newRow("microseconds") << "2025-06-03 14:05:09.000250"
                                  << "2025-06-03T14:05:09.000250"
                                  << "afternoon";
    QTest::newRow("whole second") << "2025-06-03 14:05:09"
                                  << "2025-06-03T14:05:09"
                                  << "afternoon";
    QTest::newRow("last morning hour") << "2025-06-03 11:59:59.999999"
                                       << "2025-06-03T11:59:59.999999"
                                       << "morning";
    QTest::newRow("evening") << "2025-06-03 17:00:00"
                             << "2025-06-03T17:00:00"
                             << "evening";
}

void TestWellbeingSnapshot::generated_at_stamp()
{
    QFETCH(QString, now);
    AnalysisRig rig;
    rig.clock.set_local(now);

    const WellbeingSnapshot snapshot = rig.analyzer._build_snapshot();

    QTEST(snapshot.generated_at, "stamp");
    QTEST(snapshot.time_of_day, "time_of_day");
}

void TestWellbeingSnapshot::duration_and_day_part_texts()
{
    const std::vector<std::pair<std::int64_t, QString>> durations = { { 0, QStringLiteral("0m") },
        { 59, QStringLiteral("0m") }, { 60, QStringLiteral("1m") }, { 3599, QStringLiteral("59m") },
        { 3600, QStringLiteral("1h 0m") }, { 3725, QStringLiteral("1h 2m") }, { 90061, QStringLiteral("25h 1m") } };
    for (const auto &[seconds, text] : durations)
        QCOMPARE(WellbeingAnalyzer::_format_duration(seconds), text);
    const std::vector<std::pair<int, QString>> hours = { { 0, QStringLiteral("morning") },
        { 11, QStringLiteral("morning") }, { 12, QStringLiteral("afternoon") }, { 16, QStringLiteral("afternoon") },
        { 17, QStringLiteral("evening") }, { 23, QStringLiteral("evening") } };
    for (const auto &[hour, text] : hours)
        QCOMPARE(WellbeingAnalyzer::_time_of_day(hour), text);
}

void TestWellbeingSnapshot::real_database_merges_stored_names_with_the_live_session()
{
    ScopedTimeZone zone(QStringLiteral("UTC0"));
    DbFixture fixture(true, QStringLiteral("2025-06-03 15:00:00"));
    fixture.insert_usage(QStringLiteral("2025-06-03 09:00:00.000000"), QStringLiteral("VS Code"), QString(), 600);
    fixture.insert_usage(QStringLiteral("2025-06-03 10:00:00.000000"), QStringLiteral("code"), QString(), 300);
    fixture.insert_usage(QStringLiteral("2025-06-03 11:00:00.000000"), QStringLiteral("Firefox"), QString(), 400);
    fixture.insert_usage(QStringLiteral("2025-06-02 11:00:00.000000"), QStringLiteral("Firefox"), QString(), 650);
    DatabaseAssistantStore store(fixture.database());
    FakeActivityMonitor monitor(fixture.clock(), std::make_shared<ShellLog>());
    MonitorStatus status;
    status.status = QStringLiteral("running");
    status.current_app = QStringLiteral("VS Code");
    status.current_session_seconds = 60;
    monitor.scripted_status = status;
    WellbeingAnalyzer analyzer(&store, &monitor, &fixture.clock());

    const WellbeingSnapshot snapshot = analyzer._build_snapshot();

    QCOMPARE(apps_text(snapshot.top_apps), QStringLiteral("VS Code:960,Mozilla Firefox:400"));
    QCOMPARE(snapshot.current_app, QStringLiteral("VS Code"));
    QCOMPARE(snapshot.current_app_category, QStringLiteral("Development"));
    QCOMPARE(snapshot.persisted_screen_time_seconds, std::int64_t(1300));
    QCOMPARE(snapshot.screen_time_seconds, std::int64_t(1360));
    QCOMPARE(snapshot.yesterday_seconds, std::int64_t(650));
    QVERIFY(snapshot.today_usage.has_value());
    QVERIFY(snapshot.daypart_productivity.has_value());
}

NORVELLIX_TEST_CLASS(TestWellbeingSnapshot)
#include "test_wellbeing_snapshot.moc"
