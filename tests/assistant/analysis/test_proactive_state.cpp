#include "assistant/analysis/analysis_fixture.h"

#include "support/test_main.h"

#include <QTest>

using namespace norvellix;
using namespace norvellix::test;

class TestProactiveState : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void suggestions_follow_the_rules_data();
    void suggestions_follow_the_rules();
    void all_suggestions_share_one_snapshot();
};

void TestProactiveState::suggestions_follow_the_rules_data()
{
    QTest::addColumn<qint64>("seconds");
    QTest::addColumn<double>("ratio");
    QTest::addColumn<QString>("stored");
    // "type|priority|message" per suggestion, in order.
    QTest::addColumn<QStringList>("expected");

    const QString long_day = QStringLiteral(
        "extended_screen_time|4|You've logged %1 today. A short screen break would help reduce eye strain.");
    const QString drift = QStringLiteral("focus_drift|3|Only %1% of today's active time looks productive. It may be a "
                                         "good time to start a focused block.");
    QTest::newRow("a day without usage") << 0LL << 0.0 << "" << QStringList();
    QTest::newRow("six hours") << 21600LL << 0.5 << "" << QStringList { long_day.arg(QStringLiteral("6h 0m")) };
    QTest::newRow("rounds up to six hours")
        << 21480LL << 0.5 << "" << QStringList { long_day.arg(QStringLiteral("5h 58m")) };
    QTest::newRow("5.9 hours") << 21360LL << 0.5 << "" << QStringList();
    QTest::newRow("share at the bound") << 14400LL << 0.4 << "" << QStringList();
    QTest::newRow("drift at three hours") << 10680LL << 0.39 << "" << QStringList { drift.arg(39) };
    QTest::newRow("drift under three hours") << 10440LL << 0.39 << "" << QStringList();
    QTest::newRow("drift of an eighth") << 14400LL << 0.125 << "" << QStringList { drift.arg(12) };
    QTest::newRow("share below the bound reads 40") << 14400LL << 0.396 << "" << QStringList { drift.arg(40) };
    QTest::newRow("distracting app") << 4800LL << 0.5 << "YouTube:3600,Discord:1200,Kate:100"
                                     << QStringList { QStringLiteral(
                                            "distracting_app_usage|3|YouTube has taken about 1h 0m today. If that's "
                                            "not intentional, consider a short reset.") };
    QTest::newRow("all three") << 25200LL << 0.2 << "Kate:9000,Discord:2000,YouTube:1000"
                               << QStringList { long_day.arg(QStringLiteral("7h 0m")), drift.arg(20),
                                      QStringLiteral("distracting_app_usage|3|Discord has taken about 33m today. If "
                                                     "that's not intentional, consider a short reset.") };
}

void TestProactiveState::suggestions_follow_the_rules()
{
    QFETCH(qint64, seconds);
    QFETCH(double, ratio);
    QFETCH(QString, stored);
    AnalysisRig rig;
    rig.store.today_usage.active_time = seconds;
    rig.store.productive_ratio = ratio;
    rig.store.top_apps = stored_apps(stored);

    QStringList found;
    for (const ProactiveSuggestion &suggestion : rig.analyzer.analyze_proactive_state())
        found.append(QStringLiteral("%1|%2|%3").arg(suggestion.type).arg(suggestion.priority).arg(suggestion.message));

    QTEST(found, "expected");
}

void TestProactiveState::all_suggestions_share_one_snapshot()
{
    AnalysisRig rig;
    rig.store.today_usage.active_time = 25200;
    rig.store.productive_ratio = 0.2;
    rig.store.top_apps = stored_apps(QStringLiteral("YouTube:3000"));

    const std::vector<ProactiveSuggestion> suggestions = rig.analyzer.analyze_proactive_state();

    QCOMPARE(suggestions.size(), std::size_t(3));
    QCOMPARE(rig.store.calls.size(), 11);
    const QVariantMap first = suggestions.front().data.to_variant_map();
    QCOMPARE(first.value(QStringLiteral("screen_time_seconds")).toLongLong(), 25200LL);
    for (const ProactiveSuggestion &suggestion : suggestions)
        QCOMPARE(suggestion.data.to_variant_map(), first);
}

NORVELLIX_TEST_CLASS(TestProactiveState)
#include "test_proactive_state.moc"
