#include "views/dashboard_view.h"

#include "support/test_main.h"

#include <QTest>

#include <optional>

using namespace norvellix;

Q_DECLARE_METATYPE(std::optional<int>)

namespace {

std::vector<TopAppEntry> apps(const QStringList &names)
{
    std::vector<TopAppEntry> entries;
    std::int64_t seconds = 3600;
    for (const QString &name : names)
        entries.push_back(TopAppEntry { name, seconds-- });
    return entries;
}

DashboardData data_of(
    std::int64_t active, double ratio, const QStringList &top = {}, std::int64_t completed = 0, double trend = 0.0)
{
    DashboardData data;
    data.today_usage.active_time = active;
    data.productive_ratio = ratio;
    data.top_apps = apps(top);
    data.focus_stats.completed = completed;
    data.trend.comparison = trend;
    return data;
}

const QString kLive = QStringLiteral("Your dashboard is live, but it still needs a little more activity before it can "
                                     "judge the shape of your day.");
const QString kStartFocus = QStringLiteral("Recommendation: start at least one focus session today so the app can "
                                           "separate intentional work from ambient usage.");
const QString kKeepPace = QStringLiteral("Recommendation: keep the current pace, but check in again after your next "
                                         "work block to see whether the day stays balanced.");
const QString kAboveAverage = QStringLiteral("Recommendation: your screen load is above average, so add a short "
                                             "break or a lower-intensity block next.");

} // namespace

// The sentences and figures the dashboard derives from its data, all pure.
class TestDashboardTexts : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void screen_description_by_active_seconds_data()
    {
        QTest::addColumn<qint64>("seconds");
        QTest::addColumn<QString>("expected");
        const QString heavy = QStringLiteral("Heavy screen day. Consider adding a deliberate break block.");
        const QString moderate = QStringLiteral("Moderate usage so far with enough data to spot patterns.");
        const QString building = QStringLiteral("Still building today's usage picture.");
        QTest::newRow("28800") << qint64(28800) << heavy;
        QTest::newRow("28799") << qint64(28799) << moderate;
        QTest::newRow("14400") << qint64(14400) << moderate;
        QTest::newRow("14399") << qint64(14399) << building;
        QTest::newRow("0") << qint64(0) << building;
    }
    void screen_description_by_active_seconds()
    {
        QFETCH(qint64, seconds);
        QFETCH(QString, expected);
        QCOMPARE(DashboardView::_screen_description(seconds), expected);
    }

    void productivity_percent_rounds_half_to_even_data()
    {
        QTest::addColumn<double>("ratio");
        QTest::addColumn<int>("percent");
        QTest::newRow("0.125") << 0.125 << 12;
        QTest::newRow("0.375") << 0.375 << 38;
        QTest::newRow("0.625") << 0.625 << 62;
        QTest::newRow("0.875") << 0.875 << 88;
        QTest::newRow("0.995") << 0.995 << 100;
        QTest::newRow("0.444") << 0.444 << 44;
        QTest::newRow("0") << 0.0 << 0;
        QTest::newRow("1") << 1.0 << 100;
    }
    void productivity_percent_rounds_half_to_even()
    {
        QFETCH(double, ratio);
        QFETCH(int, percent);
        QCOMPARE(DashboardView::_productivity_percent(ratio), percent);
    }

    void productivity_description_with_best_hour_data()
    {
        QTest::addColumn<int>("score");
        QTest::addColumn<std::optional<int>>("best_hour");
        QTest::addColumn<QString>("expected");
        const std::optional<int> none;
        QTest::newRow("70") << 70 << none << "Strong productive balance today.";
        QTest::newRow("69") << 69 << none << "Mixed day with room to tighten focus.";
        QTest::newRow("45") << 45 << none << "Mixed day with room to tighten focus.";
        QTest::newRow("44") << 44 << none << "Productive time is low right now.";
        QTest::newRow("hour 7") << 52 << std::optional<int>(7)
                                << "Mixed day with room to tighten focus. Best hour: 07:00.";
        QTest::newRow("hour 0") << 80 << std::optional<int>(0) << "Strong productive balance today. Best hour: 00:00.";
        QTest::newRow("hour 23") << 10 << std::optional<int>(23)
                                 << "Productive time is low right now. Best hour: 23:00.";
    }
    void productivity_description_with_best_hour()
    {
        QFETCH(int, score);
        QFETCH(std::optional<int>, best_hour);
        QFETCH(QString, expected);
        QCOMPARE(DashboardView::_productivity_description(score, best_hour), expected);
    }

    void trend_value_and_description_data()
    {
        QTest::addColumn<double>("delta");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("description");
        const QString above = QStringLiteral("You are above your recent average screen load.");
        const QString below = QStringLiteral("You are below your recent average, which may reflect a lighter day.");
        const QString stable = QStringLiteral("Today is tracking close to your recent average.");
        QTest::newRow("12.4") << 12.4 << "+12%" << above;
        QTest::newRow("5.4") << 5.4 << "+5%" << above;
        QTest::newRow("5.5") << 5.5 << "+6%" << above;
        QTest::newRow("6.5 to even") << 6.5 << "+6%" << above;
        QTest::newRow("12.5 to even") << 12.5 << "+12%" << above;
        QTest::newRow("-6.5 to even") << -6.5 << "-6%" << below;
        QTest::newRow("-7.6") << -7.6 << "-8%" << below;
        QTest::newRow("-5.5") << -5.5 << "-6%" << below;
        QTest::newRow("exactly 5") << 5.0 << "Stable" << stable;
        QTest::newRow("exactly -5") << -5.0 << "Stable" << stable;
        QTest::newRow("0") << 0.0 << "Stable" << stable;
    }
    void trend_value_and_description()
    {
        QFETCH(double, delta);
        QFETCH(QString, value);
        QFETCH(QString, description);
        QCOMPARE(DashboardView::_trend_value(delta), value);
        QCOMPARE(DashboardView::_trend_description(delta), description);
    }

    // With no earlier day that holds usage there is nothing to compare with, and the card says so.
    void trend_without_earlier_days_says_so()
    {
        QCOMPARE(DashboardView::_trend_value(TrendComparison { 100, 0.0, 0.0, QStringLiteral("stable") }),
            QStringLiteral("No history"));
        QCOMPARE(DashboardView::_trend_description(TrendComparison { 100, 0.0, 0.0, QStringLiteral("stable") }),
            QStringLiteral("No earlier day holds usage yet, so there is nothing to compare today with."));
        QCOMPARE(DashboardView::_trend_value(TrendComparison { 112, 100.0, 12.0, QStringLiteral("up") }),
            QStringLiteral("+12%"));
    }

    void top_app_note_by_category_data()
    {
        QTest::addColumn<QString>("app");
        QTest::addColumn<QString>("note");
        QTest::newRow("productive") << "Slack"
                                    << "Likely contributing to intentional work";
        QTest::newRow("development") << "VS Code"
                                     << "Deep work or maker time";
        QTest::newRow("social") << "Discord"
                                << "Potential distraction source";
        QTest::newRow("entertainment") << "Spotify"
                                       << "Recovery or leisure time";
        QTest::newRow("other") << "Calculator"
                               << "General activity";
        QTest::newRow("unknown name") << "Unknown"
                                      << "General activity";
    }
    void top_app_note_by_category()
    {
        QFETCH(QString, app);
        QFETCH(QString, note);
        QCOMPARE(DashboardView::_top_app_note(app), note);
    }

    void wellbeing_summary_first_match_data()
    {
        QTest::addColumn<qint64>("active");
        QTest::addColumn<double>("ratio");
        QTest::addColumn<QStringList>("top");
        QTest::addColumn<QString>("expected");
        QTest::newRow("no stored time") << qint64(0) << 0.9 << QStringList { "VS Code" } << kLive;
        QTest::newRow("healthy at 70") << qint64(7500) << 0.7 << QStringList { "VS Code" }
                                       << "Your digital rhythm looks healthy right now: 2h 5m active time with a "
                                          "strong 70% productivity ratio.";
        QTest::newRow("mixed at 45") << qint64(3600) << 0.45 << QStringList { "Slack", "Discord" }
                                     << "Today looks mixed: 1h 0m active time, and Slack is leading your attention "
                                        "profile.";
        QTest::newRow("mixed without apps") << qint64(600) << 0.69 << QStringList {}
                                            << "Today looks mixed: 10m active time, and your current stack is "
                                               "leading your attention profile.";
        QTest::newRow("scattered") << qint64(59) << 0.125 << QStringList { "Discord" }
                                   << "Your day looks a bit scattered so far. You have 0m active time, but only "
                                      "about 12% appears productive.";
    }
    void wellbeing_summary_first_match()
    {
        QFETCH(qint64, active);
        QFETCH(double, ratio);
        QFETCH(QStringList, top);
        QFETCH(QString, expected);
        QCOMPARE(DashboardView::_build_wellbeing_summary(data_of(active, ratio, top)), expected);
    }

    // The summary's active time is the Screen Time card's: the running session counts in both.
    void summary_counts_the_running_session_as_the_card_does()
    {
        DashboardData data = data_of(720, 0.8, { "VS Code" });
        data.monitor_status = MonitorStatus { QStringLiteral("running"), false, QStringLiteral("VS Code"), 60 };
        QCOMPARE(DashboardView::_build_wellbeing_summary(data),
            QStringLiteral("Your digital rhythm looks healthy right now: 13m active time with a strong 80% "
                           "productivity ratio."));
    }

    void recommendation_first_match_data()
    {
        QTest::addColumn<double>("ratio");
        QTest::addColumn<QStringList>("top");
        QTest::addColumn<qint64>("completed");
        QTest::addColumn<double>("trend");
        QTest::addColumn<QString>("expected");
        QTest::newRow("low ratio names the top app")
            << 0.25 << QStringList { "Game Hub", "Slack" } << qint64(3) << 50.0
            << "Recommendation: reduce context switching for the next hour and treat Game Hub intentionally instead "
               "of passively.";
        QTest::newRow("ratio exactly 0.4 skips it")
            << 0.4 << QStringList { "Game Hub" } << qint64(0) << 0.0 << kStartFocus;
        QTest::newRow("low ratio without apps") << 0.2 << QStringList {} << qint64(0) << 0.0 << kStartFocus;
        QTest::newRow("trend exactly 10") << 0.5 << QStringList { "Slack" } << qint64(1) << 10.0 << kKeepPace;
        QTest::newRow("trend 10.2") << 0.5 << QStringList { "Slack" } << qint64(1) << 10.2 << kAboveAverage;
    }
    void recommendation_first_match()
    {
        QFETCH(double, ratio);
        QFETCH(QStringList, top);
        QFETCH(qint64, completed);
        QFETCH(double, trend);
        QFETCH(QString, expected);
        QCOMPARE(DashboardView::_build_recommendation(data_of(0, ratio, top, completed, trend)), expected);
    }

    void empty_record_reads_as_a_fresh_day()
    {
        QCOMPARE(DashboardView::_build_wellbeing_summary(DashboardData {}), kLive);
        QCOMPARE(DashboardView::_build_recommendation(DashboardData {}), kStartFocus);
    }
};

NORVELLIX_TEST_CLASS(TestDashboardTexts)

#include "test_dashboard_texts.moc"
