#include "analytics_fixture.h"

#include "base/clock.h"
#include "support/diag_capture.h"
#include "support/test_main.h"

#include <QApplication>
#include <QChartView>
#include <QComboBox>
#include <QGraphicsDropShadowEffect>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTimer>

#include <chrono>
#include <stdexcept>

using namespace norvellix;
using namespace norvellix::test;

Q_DECLARE_METATYPE(norvellix::PeriodSummary)

namespace {

// The texts the summary writes, in the order of the table it follows.
QStringList shown_summary(const AnalyticsView &view)
{
    QStringList texts;
    for (const InsightCard *card : { view.card_average(), view.card_best_hour(), view.card_focus(), view.card_balance() })
        texts << card->value_label->text() << card->detail_label->text();
    texts << view.hero_body()->text() << view.hero_chip_1()->text() << view.hero_chip_2()->text()
          << view.hero_chip_3()->text();
    return texts;
}

QList<QWidget *> chart_views(const AnalyticsView &view)
{
    return { view.weekly_chart_holder()->itemAt(0)->widget(), view.productivity_chart_holder()->itemAt(0)->widget(),
        view.hourly_chart_holder()->itemAt(0)->widget() };
}

QString refresh_text(const AnalyticsView &view)
{
    const std::optional<QDateTime> at = view.last_chart_refresh();
    return at ? at->toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")) : QStringLiteral("none");
}

void move_clock(TestClock &clock, std::int64_t milliseconds)
{
    clock.set_wall(clock.now() + std::chrono::milliseconds(milliseconds));
}

// The worked example: a week of 14 h 35 min 30 s, 43.72% productive, 3 of 4 focus sessions.
PeriodSummary worked_example()
{
    PeriodSummary summary;
    summary.total_seconds = 14 * 3600 + 35 * 60 + 30;
    summary.productive_ratio = 0.4372; // 43.72% is shown as 44%
    summary.focus_total = 4;
    summary.focus_completed = 3;
    summary.focus_total_seconds = 6000;
    summary.best_hour = 14;
    summary.comparison.today = summary.total_seconds;
    summary.comparison.average = summary.total_seconds;
    return summary;
}

} // namespace

// The analytics tab over given answers: its widget tree, the summary texts, the chart gate on
// the virtual clock, the replacement of widgets and the guarded entry points.
class TestAnalyticsView : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // ---- Construction ----

    void construction_shows_the_placeholders_then_loads_once()
    {
        AnalyticsViewFixture f;
        AnalyticsView &view = f.build();
        QCOMPARE(view.selected_range_days(), 7);
        QCOMPARE(view.range_combo()->currentText(), QStringLiteral("Last 7 Days"));
        QCOMPARE(view.range_combo()->count(), 3);
        for (int i = 0; i < 3; ++i)
            QCOMPARE(view.range_combo()->itemData(i).toInt(), QList<int>({ 1, 7, 30 })[i]);
        QCOMPARE(view.card_average()->value_label->text(), QStringLiteral("0m"));
        QCOMPARE(view.card_best_hour()->value_label->text(), QStringLiteral("0%"));
        QCOMPARE(view.card_focus()->value_label->text(), QStringLiteral("0m"));
        QCOMPARE(view.card_balance()->value_label->text(), QStringLiteral("--"));
        QCOMPARE(view.hero_chip_1()->text(), QStringLiteral("Selected Range: 0h 0m"));
        QCOMPARE(view.hero_chip_2()->text(), QStringLiteral("Attention Mix: 0% productive"));
        QCOMPARE(view.hero_chip_3()->text(), QStringLiteral("Top App: --"));
        QCOMPARE(view.hero_body()->text(),
            QStringLiteral("We are turning raw usage into trends, focus signals, and attention breakdowns."));

        // The charts once, for seven days, without a recorded time; no summary, no range change.
        QCOMPARE(f.data->calls,
            QStringList({ "_get_usage_series(7,0)", "_get_usage_series(7,7)", "_get_productivity_trend_data(7)",
                "_get_time_of_day_blocks(7)" }));
        QVERIFY(!view.last_chart_refresh());
        for (QVBoxLayout *holder :
            { view.weekly_chart_holder(), view.productivity_chart_holder(), view.hourly_chart_holder() }) {
            QCOMPARE(holder->count(), 1);
            QVERIFY(qobject_cast<QChartView *>(holder->itemAt(0)->widget()));
        }
        QCOMPARE(label_texts(view.insights_content()->itemAt(0)->widget()),
            QStringList { "- No strong pattern stands out yet. Give Norvellix a little more usage history to work "
                          "with." });

        // Timers: children of the view, repeating, started.
        QCOMPARE(view.summary_timer()->parent(), &view);
        QCOMPARE(view.chart_timer()->parent(), &view);
        QCOMPARE(view.summary_timer()->interval(), 60000);
        QCOMPARE(view.chart_timer()->interval(), 300000);
        QVERIFY(view.summary_timer()->isActive() && !view.summary_timer()->isSingleShot());
        QVERIFY(view.chart_timer()->isActive() && !view.chart_timer()->isSingleShot());

        // The deferred first load is a forced refresh.
        f.data->calls.clear();
        QTRY_COMPARE(f.data->count(QStringLiteral("_get_period_summary")), 1);
        QCOMPARE(f.data->calls.first(), QStringLiteral("_get_period_summary(7)"));
        QCOMPARE(f.data->count(QStringLiteral("_get_usage_series")), 2);
        QCOMPARE(refresh_text(view), QStringLiteral("2025-06-03 16:00:00.000"));
        QCOMPARE(view.hero_chip_3()->text(), QStringLiteral("Top App: No clear leader"));
        QCOMPARE(view.summary_timer()->interval(), 60000);
        QCOMPARE(view.chart_timer()->interval(), 300000);
    }

    void layout_follows_the_page()
    {
        AnalyticsViewFixture f;
        AnalyticsView &view = f.build();
        auto *scroll = view.findChild<QScrollArea *>();
        QVERIFY(scroll && scroll->widgetResizable());
        QCOMPARE(scroll->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
        auto *main = qobject_cast<QVBoxLayout *>(scroll->widget()->layout());
        QCOMPARE(main->count(), 4);

        auto *grid = qobject_cast<QGridLayout *>(main->itemAt(1)->layout());
        QVERIFY(grid);
        const QList<InsightCard *> cards { view.card_average(), view.card_best_hour(), view.card_focus(),
            view.card_balance() };
        const QStringList titles { "Active Time", "Productive Share", "Focus Minutes", "Best Hour" };
        for (int i = 0; i < 4; ++i) {
            int row = -1, column = -1, rows = 0, columns = 0;
            grid->getItemPosition(grid->indexOf(cards[i]), &row, &column, &rows, &columns);
            QCOMPARE(QPoint(row, column), QPoint(i / 2, i % 2));
            QCOMPARE(cards[i]->title_label->text(), titles[i]);
        }

        auto *top_row = qobject_cast<QHBoxLayout *>(main->itemAt(2)->layout());
        QCOMPARE(top_row->itemAt(0)->widget(), view.weekly_panel());
        QCOMPARE(top_row->itemAt(1)->widget(), view.productivity_panel());
        QCOMPARE(QList<int>({ top_row->stretch(0), top_row->stretch(1) }), QList<int>({ 1, 1 }));
        auto *bottom_row = qobject_cast<QHBoxLayout *>(main->itemAt(3)->layout());
        QCOMPARE(bottom_row->itemAt(0)->widget(), view.hourly_panel());
        QCOMPARE(QList<int>({ bottom_row->stretch(0), bottom_row->stretch(1) }), QList<int>({ 2, 1 }));
        auto *right_stack = bottom_row->itemAt(1)->layout();
        QCOMPARE(right_stack->itemAt(0)->widget(), view.insights_panel());
        QCOMPARE(right_stack->itemAt(1)->widget(), view.breakdown_panel());

        auto *hero = qobject_cast<QFrame *>(main->itemAt(0)->widget());
        QCOMPARE(hero->objectName(), QStringLiteral("analytics-hero"));
        auto *hero_layout = qobject_cast<QHBoxLayout *>(hero->layout());
        QCOMPARE(QList<int>({ hero_layout->stretch(0), hero_layout->stretch(1) }), QList<int>({ 3, 2 }));
        QCOMPARE(hero_layout->itemAt(1)->layout()->itemAt(0)->widget(), view.range_combo());

        // Shown at the window's size: nothing wider than the page.
        view.resize(1000, 700);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QVERIFY(!scroll->horizontalScrollBar()->isVisible());
    }

    void panels_and_their_subtitles_data()
    {
        QTest::addColumn<QString>("subtitle");
        QTest::addColumn<QStringList>("labels");
        QTest::newRow("with subtitle") << "Why it matters" << QStringList { "Title", "Why it matters" };
        QTest::newRow("empty subtitle") << "" << QStringList { "Title" };
    }
    void panels_and_their_subtitles()
    {
        QFETCH(QString, subtitle);
        QFETCH(QStringList, labels);
        AnalyticsViewFixture f;
        AnalyticsPanel panel(QStringLiteral("Title"), subtitle);
        QCOMPARE(panel.objectName(), QStringLiteral("analytics-panel"));
        QCOMPARE(label_texts(&panel), labels);
        auto *outer = qobject_cast<QVBoxLayout *>(panel.layout());
        QCOMPARE(outer->spacing(), 12);
        QCOMPARE(outer->itemAt(outer->count() - 1)->layout(), panel.content_layout);
        QVERIFY(!panel.graphicsEffect());
    }

    void styles_follow_the_theme_data()
    {
        QTest::addColumn<QString>("theme");
        QTest::addColumn<QColor>("shadow");
        QTest::addColumn<QPointF>("offset");
        QTest::addColumn<QStringList>("card_alphas");
        QTest::addColumn<QStringList>("panel_alphas");
        QTest::newRow("light") << "light" << QColor(0, 0, 0, 80) << QPointF(0, 6) << QStringList { "0.92", "1.00" }
                               << QStringList { "0.92", "1.00" };
        QTest::newRow("dark") << "dark" << QColor(0, 0, 0, 55) << QPointF(0, 4) << QStringList { "0.07", "0.11" }
                              << QStringList { "0.06", "0.10" };
    }
    void styles_follow_the_theme()
    {
        QFETCH(QString, theme);
        QFETCH(QColor, shadow);
        QFETCH(QPointF, offset);
        QFETCH(QStringList, card_alphas);
        QFETCH(QStringList, panel_alphas);
        AnalyticsViewFixture f;
        f.db.config().set_theme(theme);
        AnalyticsView &view = f.build();
        InsightCard *card = view.card_focus();
        QCOMPARE(card->minimumHeight(), 132);
        QCOMPARE(card->sizePolicy().verticalPolicy(), QSizePolicy::Fixed);
        auto *effect = qobject_cast<QGraphicsDropShadowEffect *>(card->graphicsEffect());
        QVERIFY(effect);
        QCOMPARE(effect->blurRadius(), 18.0);
        QCOMPARE(effect->color(), shadow);
        QCOMPARE(effect->offset(), offset);
        const auto gradient = [](const QStringList &alphas) {
            return QStringLiteral("stop:0 rgba(255,255,255,%1),\n        stop:1 rgba(255,255,255,%2)")
                .arg(alphas[0], alphas[1]);
        };
        QVERIFY2(card->styleSheet().contains(gradient(card_alphas)), qPrintable(card->styleSheet()));
        QVERIFY2(view.hourly_panel()->styleSheet().contains(gradient(panel_alphas)),
            qPrintable(view.hourly_panel()->styleSheet()));

        // The class rules reach the labels.
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        const Palette &colors = f.db.config().COLORS;
        QCOMPARE(card->value_label->font().pixelSize(), 28);
        QCOMPARE(card->value_label->palette().color(QPalette::WindowText), QColor(colors["warning"]));
        QCOMPARE(card->title_label->font().pixelSize(), 12);
        QCOMPARE(card->detail_label->palette().color(QPalette::WindowText), QColor(colors["text_secondary"]));
        QVERIFY(card->detail_label->wordWrap());
        QCOMPARE(view.hero_chip_1()->font().pixelSize(), 12);
        QCOMPARE(view.hero_chip_1()->palette().color(QPalette::WindowText), QColor(colors["text_primary"]));
        QCOMPARE(view.hero_body()->palette().color(QPalette::WindowText), QColor(colors["text_secondary"]));
    }

    // ---- Summary ----

    void summary_texts_data()
    {
        QTest::addColumn<int>("combo_index");
        QTest::addColumn<PeriodSummary>("summary");
        QTest::addColumn<QStringList>("texts");

        QTest::newRow("worked example")
            << 1 << worked_example()
            << QStringList {
                   "14h 35m",
                   "Average per day: 2h 5m across the last 7 days (May 28 to Jun 03).",
                   "44%",
                   "How much of your active time went into productive and development work.",
                   "1h 40m",
                   "3 of 4 saved focus sessions were completed.",
                   "2:00 PM",
                   "The hour where your productive activity is strongest in this period.",
                   "For the last 7 days (May 28 to Jun 03), your pattern looks steady compared with the previous "
                   "period. You logged 14h 35m with 44% directed toward productive work.",
                   "Last 7 Days: 14h 35m",
                   "Attention Mix: 44% productive",
                   "Top App: No clear leader",
               };

        PeriodSummary today;
        today.total_seconds = 5400;
        today.productive_ratio = 0.999;
        today.comparison.trend = QStringLiteral("up");
        today.comparison.comparison = 12.5;
        today.top_apps = { { QStringLiteral("Terminal"), 3000 }, { QStringLiteral("Slack"), 2400 } };
        QTest::newRow("today, 0.999 rounds to 100, a leader")
            << 0 << today
            << QStringList {
                   "1h 30m",
                   "Average per day: 1h 30m across today.",
                   "100%",
                   "How much of your active time went into productive and development work.",
                   "0m",
                   "0 of 0 saved focus sessions were completed.",
                   "--",
                   "The hour where your productive activity is strongest in this period.",
                   "For today, your pattern looks more intense than the previous period by 12%. You logged 1h 30m "
                   "with 100% directed toward productive work.",
                   "Today: 1h 30m",
                   "Attention Mix: 100% productive",
                   "Top App: Terminal",
               };

        PeriodSummary month;
        month.total_seconds = 30 * 3600 + 59;
        month.productive_ratio = 0.659;
        month.comparison.trend = QStringLiteral("down");
        month.comparison.comparison = -40.4;
        month.best_hour = 0;
        QTest::newRow("30 days, 0.659 rounds to 66")
            << 2 << month
            << QStringList {
                   "30h 0m",
                   "Average per day: 1h 0m across the last 30 days (May 05 to Jun 03).",
                   "66%",
                   "How much of your active time went into productive and development work.",
                   "0m",
                   "0 of 0 saved focus sessions were completed.",
                   "12:00 AM",
                   "The hour where your productive activity is strongest in this period.",
                   "For the last 30 days (May 05 to Jun 03), your pattern looks lighter than the previous period by "
                   "40%. You logged 30h 0m "
                   "with 66% directed toward productive work.",
                   "Last 30 Days: 30h 0m",
                   "Attention Mix: 66% productive",
                   "Top App: No clear leader",
               };
        // The first week of use: nothing before it to compare with, and the page says so.
        PeriodSummary first_week;
        first_week.total_seconds = 7200;
        first_week.productive_ratio = 0.026;
        first_week.comparison.today = 7200;
        QTest::newRow("nothing in the previous period, 2.6% rounds to 3")
            << 1 << first_week
            << QStringList {
                   "2h 0m",
                   "Average per day: 17m across the last 7 days (May 28 to Jun 03).",
                   "3%",
                   "How much of your active time went into productive and development work.",
                   "0m",
                   "0 of 0 saved focus sessions were completed.",
                   "--",
                   "The hour where your productive activity is strongest in this period.",
                   "For the last 7 days (May 28 to Jun 03), your pattern looks new: the previous period has no usage "
                   "to compare with. You logged 2h 0m with 3% directed toward productive work.",
               };
    }
    void summary_texts()
    {
        QFETCH(int, combo_index);
        QFETCH(PeriodSummary, summary);
        QFETCH(QStringList, texts);
        AnalyticsViewFixture f;
        AnalyticsView &view = f.build();
        f.data->summary = summary;
        if (combo_index == view.range_combo()->currentIndex())
            view._refresh_summary_content();
        else
            view.range_combo()->setCurrentIndex(combo_index);
        const QStringList shown = shown_summary(view);
        for (int i = 0; i < texts.size(); ++i)
            QCOMPARE(shown[i], texts[i]);
    }

    void outside_text_is_plain()
    {
        AnalyticsViewFixture f;
        AnalyticsView &view = f.build();
        f.data->summary.top_apps = { { QStringLiteral("<b>x</b>"), 60 } };
        f.data->summary.insights = { QStringLiteral("<b>x</b> was your dominant app at 1m.") };
        view._refresh_summary_content();
        QCOMPARE(view.hero_chip_3()->textFormat(), Qt::PlainText);
        QCOMPARE(view.hero_chip_3()->text(), QStringLiteral("Top App: <b>x</b>"));
        auto *insight = qobject_cast<QLabel *>(view.insights_content()->itemAt(0)->widget());
        QCOMPARE(insight->textFormat(), Qt::PlainText);
        auto *list = view.breakdown_content()->itemAt(1)->widget();
        const QList<QLabel *> lines = list->findChildren<QLabel *>();
        QCOMPARE(lines.size(), 1);
        QCOMPARE(lines[0]->textFormat(), Qt::PlainText);
        QCOMPARE(lines[0]->text(), QStringLiteral("1. <b>x</b>  |  1m"));
    }

    // ---- Range ----

    void range_selector_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<QVariant>("item_data"); // put on the item first; invalid: left as built
        QTest::addColumn<int>("days");
        QTest::newRow("Today") << 0 << QVariant() << 1;
        QTest::newRow("Last 30 Days") << 2 << QVariant() << 30;
        QTest::newRow("data 0") << 0 << QVariant(0) << 7;
        QTest::newRow("no data") << 3 << QVariant() << 7;
    }
    void range_selector()
    {
        QFETCH(int, index);
        QFETCH(QVariant, item_data);
        QFETCH(int, days);
        AnalyticsViewFixture f;
        AnalyticsView &view = f.build();
        view.range_combo()->addItem(QStringLiteral("Odd"));
        if (item_data.isValid())
            view.range_combo()->setItemData(index, item_data);
        f.data->calls.clear();
        view.range_combo()->setCurrentIndex(index);
        QCOMPARE(view.selected_range_days(), days);
        const QString n = QString::number(days);
        QCOMPARE(f.data->calls,
            QStringList({ "_get_period_summary(" + n + ")", "_get_usage_series(" + n + ",0)",
                "_get_usage_series(" + n + "," + n + ")", "_get_productivity_trend_data(" + n + ")",
                "_get_time_of_day_blocks(" + n + ")" }));
        QVERIFY(view.last_chart_refresh());
    }

    // ---- Chart gate ----

    void chart_gate_data()
    {
        QTest::addColumn<qint64>("move_ms"); // after a forced refresh
        QTest::addColumn<bool>("force");
        QTest::addColumn<bool>("rebuilds");
        QTest::newRow("forced at once") << qint64(0) << true << true;
        QTest::newRow("1 ms short") << qint64(299999) << false << false;
        QTest::newRow("first tick after a refresh") << qint64(299750) << false << false;
        QTest::newRow("at the interval") << qint64(300000) << false << true;
        QTest::newRow("well past") << qint64(900000) << false << true;
        QTest::newRow("clock set back") << qint64(-600000) << false << false;
        QTest::newRow("clock set back, forced") << qint64(-600000) << true << true;
    }
    void chart_gate()
    {
        QFETCH(qint64, move_ms);
        QFETCH(bool, force);
        QFETCH(bool, rebuilds);
        AnalyticsViewFixture f;
        AnalyticsView &view = f.build();
        view.refresh();
        const QList<QWidget *> before = chart_views(view);
        const QString recorded = refresh_text(view);
        QCOMPARE(recorded, QStringLiteral("2025-06-03 16:00:00.000"));

        move_clock(f.clock(), move_ms);
        const QString now = format_local(f.clock().now(), "%Y-%m-%d %H:%M:%S.%f").left(23);
        if (force)
            view._refresh_chart_content(true);
        else
            view._on_chart_tick();
        const QList<QWidget *> after = chart_views(view);
        if (rebuilds) {
            for (int i = 0; i < 3; ++i)
                QVERIFY(after[i] != before[i]);
            QCOMPARE(refresh_text(view), now);
        } else {
            QCOMPARE(after, before);
            QCOMPARE(refresh_text(view), recorded);
        }
    }

    void chart_gate_without_a_recorded_time_rebuilds()
    {
        AnalyticsViewFixture f;
        AnalyticsView &view = f.build();
        const QList<QWidget *> before = chart_views(view);
        QVERIFY(!view.last_chart_refresh());
        view._on_chart_tick();
        QVERIFY(chart_views(view)[0] != before[0]);
        QCOMPARE(refresh_text(view), QStringLiteral("2025-06-03 16:00:00.000"));
    }

    void first_tick_after_a_range_change_does_nothing()
    {
        AnalyticsViewFixture f;
        AnalyticsView &view = f.build();
        view.refresh();
        move_clock(f.clock(), 200000);
        view.range_combo()->setCurrentIndex(2);
        const QList<QWidget *> after_change = chart_views(view);
        move_clock(f.clock(), 100000); // the timer's own phase: 300 s after start
        view._on_chart_tick();
        QCOMPARE(chart_views(view), after_change);
        move_clock(f.clock(), 300000);
        view._on_chart_tick();
        QVERIFY(chart_views(view)[0] != after_change[0]);
        QCOMPARE(f.data->count(QStringLiteral("_get_time_of_day_blocks")), 4);
    }

    // ---- Replacing widgets ----

    void holders_keep_one_view_and_the_old_ones_are_deleted()
    {
        AnalyticsViewFixture f;
        AnalyticsView &view = f.build();
        QList<QPointer<QWidget>> old;
        for (int i = 0; i < 4; ++i) {
            for (QWidget *widget : chart_views(view))
                old << widget;
            old << view.breakdown_content()->itemAt(0)->widget() << view.insights_content()->itemAt(0)->widget();
            view.refresh();
        }
        for (QVBoxLayout *holder :
            { view.weekly_chart_holder(), view.productivity_chart_holder(), view.hourly_chart_holder() })
            QCOMPARE(holder->count(), 1);
        QCOMPARE(view.breakdown_content()->count(), 2);
        QCOMPARE(view.insights_content()->count(), 1);
        // Not inside the refresh: only once deferred deletions run.
        QVERIFY(!old.last().isNull());
        delete_deferred();
        for (const QPointer<QWidget> &widget : old)
            QVERIFY(widget.isNull());
    }

    void objects_under_the_view_stay_stable()
    {
        AnalyticsViewFixture f;
        AnalyticsView &view = f.build();
        f.data->summary = worked_example();
        f.data->summary.categories = { { QStringLiteral("Development"), 60 }, { QStringLiteral("Social"), 40 } };
        f.data->summary.top_apps = { { QStringLiteral("Terminal"), 3000 } };
        f.data->summary.insights = { QStringLiteral("One."), QStringLiteral("Two.") };
        view._on_summary_tick();
        delete_deferred();
        const qsizetype objects = view.findChildren<QObject *>().size();
        // Replaced widgets leave the view at once; they must also be gone from the application.
        const qsizetype widgets = QApplication::allWidgets().size();
        for (int i = 0; i < 1000; ++i) {
            view._on_summary_tick();
            if (i % 50 == 0)
                delete_deferred();
        }
        delete_deferred();
        QCOMPARE(view.findChildren<QObject *>().size(), objects);
        QCOMPARE(QApplication::allWidgets().size(), widgets);
    }

    // ---- Failures ----

    void failing_builder_keeps_the_old_charts_and_time()
    {
        AnalyticsViewFixture f;
        AnalyticsView &view = f.build();
        view.refresh();
        const QList<QWidget *> before = chart_views(view);
        const QString recorded = refresh_text(view);
        move_clock(f.clock(), 60000);
        f.data->failures << QStringLiteral("_get_productivity_trend_data");
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, view.refresh());
        const QList<QWidget *> after = chart_views(view);
        QVERIFY(after[0] != before[0]); // built before the failure
        QCOMPARE(after[1], before[1]);
        QCOMPARE(after[2], before[2]);
        QCOMPARE(refresh_text(view), recorded);
    }

    void entry_points_report_and_keep_going_data()
    {
        QTest::addColumn<QString>("failing");
        QTest::addColumn<QString>("entry");
        QTest::newRow("summary tick") << "_get_period_summary" << "summary";
        QTest::newRow("chart tick") << "_get_time_of_day_blocks" << "chart";
        QTest::newRow("range change") << "_get_period_summary" << "range";
        QTest::newRow("first load") << "_get_usage_series" << "first";
    }
    void entry_points_report_and_keep_going()
    {
        QFETCH(QString, failing);
        QFETCH(QString, entry);
        AnalyticsViewFixture f;
        AnalyticsView &view = f.build();
        f.data->failures << failing;
        DiagCapture diag;
        if (entry == QLatin1String("summary"))
            view._on_summary_tick();
        else if (entry == QLatin1String("chart"))
            view._on_chart_tick();
        else if (entry == QLatin1String("range"))
            view.range_combo()->setCurrentIndex(0);
        else
            view._on_first_load();
        QCOMPARE(diag.lines(), QStringList { "Analytics refresh failed: scripted failure: " + failing });
        QVERIFY(view.summary_timer()->isActive() && view.chart_timer()->isActive());

        // Once the data answers again, the next pass does its whole work.
        f.data->failures.clear();
        f.data->summary = worked_example();
        view.refresh();
        QCOMPARE(view.card_balance()->value_label->text(), QStringLiteral("2:00 PM"));
    }

    void summary_failure_keeps_what_follows()
    {
        AnalyticsViewFixture f;
        AnalyticsView &view = f.build();
        f.data->summary = worked_example();
        f.data->summary.insights = { QStringLiteral("Kept.") };
        view._refresh_summary_content();
        QWidget *insight = view.insights_content()->itemAt(0)->widget();
        f.data->failures << QStringLiteral("_get_period_summary");
        DiagCapture diag;
        view._on_summary_tick();
        QCOMPARE(view.card_average()->value_label->text(), QStringLiteral("14h 35m"));
        QCOMPARE(view.insights_content()->itemAt(0)->widget(), insight);
    }
};

NORVELLIX_TEST_CLASS(TestAnalyticsView)

#include "test_analytics_view.moc"
