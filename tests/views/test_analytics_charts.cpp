#include "analytics_fixture.h"

#include "support/test_main.h"
#include "views/page_frames.h"

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QCategoryAxis>
#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QGraphicsScene>
#include <QGraphicsTextItem>
#include <QLegend>
#include <QLegendMarker>
#include <QLineSeries>
#include <QPieSeries>
#include <QPieSlice>
#include <QScatterSeries>
#include <QTest>
#include <QValueAxis>

#include <memory>

using namespace norvellix;
using namespace norvellix::test;

namespace {

// Takes a built view (and its chart) into the test's hands.
std::unique_ptr<QChartView> owned(QChartView *view)
{
    return std::unique_ptr<QChartView>(view);
}

QColor role(const char *name)
{
    return QColor(config().COLORS.value(QString::fromLatin1(name)));
}

QAbstractAxis *x_axis(QChart *chart)
{
    const auto axes = chart->axes(Qt::Horizontal);
    return axes.size() == 1 ? axes[0] : nullptr;
}

// The labels the x axis shows, in order: every category of a bar axis, the labelled days of a
// day axis.
QStringList x_labels(QChart *chart)
{
    QAbstractAxis *axis = x_axis(chart);
    if (auto *bars = qobject_cast<QBarCategoryAxis *>(axis))
        return bars->categories();
    if (auto *days = qobject_cast<QCategoryAxis *>(axis))
        return days->categoriesLabels();
    return {};
}

QValueAxis *y_axis(QChart *chart)
{
    const auto axes = chart->axes(Qt::Vertical);
    return axes.size() == 1 ? qobject_cast<QValueAxis *>(axes[0]) : nullptr;
}

// The axis colours every time chart shares.
void check_axes(QChart *chart, const QString &y_title)
{
    QAbstractAxis *axis_x = x_axis(chart);
    QValueAxis *axis_y = y_axis(chart);
    QVERIFY(axis_x && axis_y);
    QCOMPARE(axis_x->labelsColor(), role("text_secondary"));
    QVERIFY(!axis_x->isGridLineVisible());
    QVERIFY(axis_x->titleText().isEmpty());
    QCOMPARE(axis_y->labelsColor(), role("text_secondary"));
    QCOMPARE(axis_y->gridLineColor(), role("border"));
    QCOMPARE(axis_y->titleText(), y_title);
    QCOMPARE(axis_y->titleBrush().color(), role("text_secondary"));
    for (QAbstractSeries *series : chart->series())
        QCOMPARE(series->attachedAxes(), QList<QAbstractAxis *>({ axis_x, axis_y }));
}

QStringList bar_set_names(QChart *chart)
{
    QStringList names;
    auto *series = qobject_cast<QBarSeries *>(chart->series().value(0));
    for (QBarSet *set : series->barSets())
        names << set->label();
    return names;
}

QList<qreal> bar_values(QBarSet *set)
{
    QList<qreal> values;
    for (int i = 0; i < set->count(); ++i)
        values << set->at(i);
    return values;
}

UsageSeries series(const QStringList &labels, const std::vector<double> &values)
{
    return { labels, values };
}

} // namespace

// Each chart builder's chart, the pie and the two right-hand panels, over given answers.
class TestAnalyticsCharts : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void chart_frame()
    {
        AnalyticsViewFixture f;
        AnalyticsView &view = f.build();
        QChart *chart = view._base_chart(QStringLiteral("Anything"));
        auto chart_view = owned(view._make_chart_view(chart, 123));
        QCOMPARE(chart->title(), QStringLiteral("Anything"));
        QCOMPARE(chart->titleBrush().color(), role("text_primary"));
        QVERIFY(chart->isBackgroundVisible());
        QCOMPARE(chart->backgroundBrush().color(), role("card_bg"));
        QVERIFY(!chart->isPlotAreaBackgroundVisible());
        QCOMPARE(chart->margins(), QMargins(8, 8, 8, 8));
        QCOMPARE(chart->animationOptions(), QChart::NoAnimation);
        QCOMPARE(chart_view->chart(), chart);
        QVERIFY(chart_view->renderHints().testFlag(QPainter::Antialiasing));
        QCOMPARE(chart_view->minimumHeight(), 123);
        QCOMPARE(chart_view->sizePolicy().horizontalPolicy(), QSizePolicy::Expanding);
        QCOMPARE(chart_view->sizePolicy().verticalPolicy(), QSizePolicy::Expanding);
        QCOMPARE(chart_view->styleSheet(), QStringLiteral("QChartView { background: transparent; border: none; }"));
    }

    void period_comparison_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<QStringList>("labels");
        QTest::addColumn<QStringList>("previous_labels");
        QTest::addColumn<std::vector<double>>("current");
        QTest::addColumn<std::vector<double>>("previous");
        QTest::addColumn<QStringList>("set_names");
        QTest::addColumn<double>("y_max");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QStringList>("shown_labels");
        // Today's one category names both days: the previous bar is yesterday's.
        QTest::newRow("today, empty") << 0 << QStringList { "Tue" } << QStringList { "Mon" }
                                      << std::vector<double> { 0.0 } << std::vector<double> { 0.0 }
                                      << QStringList { "Today", "Yesterday" } << 4.0 << "Today vs Yesterday"
                                      << QStringList { "Tue vs Mon" };
        QTest::newRow("week, 2.5") << 1 << QStringList { "Mon", "Tue" } << QStringList { "Mon", "Tue" }
                                   << std::vector<double> { 2.5, 1.0 } << std::vector<double> { 0.5, 2.0 }
                                   << QStringList { "Last 7 Days (May 28 to Jun 03)",
                                          "Previous 7 Days (May 21 to May 27)" }
                                   << 4.0 << "Weekly Comparison" << QStringList { "Mon", "Tue" };
        QTest::newRow("6.2 in the current window")
            << 1 << QStringList { "Mon", "Tue" } << QStringList { "Mon", "Tue" } << std::vector<double> { 6.2, 1.0 }
            << std::vector<double> { 0.5, 2.0 }
            << QStringList { "Last 7 Days (May 28 to Jun 03)", "Previous 7 Days (May 21 to May 27)" } << 8.0
            << "Weekly Comparison" << QStringList { "Mon", "Tue" };
        // Beyond a week the axis keeps the current dates; the legend names both runs of days.
        QTest::newRow("6.2 in the previous window, 30 days")
            << 2 << QStringList { "May 05", "May 06" } << QStringList { "Apr 05", "Apr 06" }
            << std::vector<double> { 1.0, 1.0 } << std::vector<double> { 6.2, 0.0 }
            << QStringList { "Last 30 Days (May 05 to Jun 03)", "Previous 30 Days (Apr 05 to May 04)" } << 8.0
            << "30-Day Comparison" << QStringList { "May 05", "May 06" };
    }
    void period_comparison()
    {
        QFETCH(int, index);
        QFETCH(QStringList, labels);
        QFETCH(QStringList, previous_labels);
        QFETCH(std::vector<double>, current);
        QFETCH(std::vector<double>, previous);
        QFETCH(QStringList, set_names);
        QFETCH(double, y_max);
        QFETCH(QString, title);
        QFETCH(QStringList, shown_labels);
        AnalyticsViewFixture f;
        AnalyticsView &view = f.build();
        view.range_combo()->setCurrentIndex(index);
        f.data->current_series = series(labels, current);
        f.data->previous_series = series(previous_labels, previous);
        auto chart_view = owned(view._create_period_comparison());
        QChart *chart = chart_view->chart();
        QCOMPARE(chart->title(), title);
        QCOMPARE(chart_view->minimumHeight(), 280);
        QCOMPARE(bar_set_names(chart), set_names);
        const auto sets = qobject_cast<QBarSeries *>(chart->series()[0])->barSets();
        QCOMPARE(sets[0]->color(), role("primary"));
        QCOMPARE(sets[1]->color(), role("accent"));
        QCOMPARE(bar_values(sets[0]), QList<qreal>(current.begin(), current.end()));
        QCOMPARE(bar_values(sets[1]), QList<qreal>(previous.begin(), previous.end()));
        QCOMPARE(x_labels(chart), shown_labels);
        auto *days = qobject_cast<QCategoryAxis *>(x_axis(chart));
        QVERIFY(days);
        QCOMPARE(days->min(), -0.5);
        QCOMPARE(days->max(), labels.size() - 0.5);
        QCOMPARE(y_axis(chart)->min(), 0.0);
        QCOMPARE(y_axis(chart)->max(), y_max);
        QCOMPARE(y_axis(chart)->tickType(), QValueAxis::TicksDynamic);
        QCOMPARE(y_axis(chart)->tickAnchor(), 0.0);
        QCOMPARE(y_axis(chart)->tickInterval(), y_max <= 5.0 ? 1.0 : 2.0);
        check_axes(chart, QStringLiteral("Hours"));
        QVERIFY(chart->legend()->isVisible());
        QCOMPARE(chart->legend()->labelColor(), role("text_primary"));
    }

    // Thirty days of bars: a label every five days from the first, each whole.
    void period_comparison_labels_every_few_days_over_a_month()
    {
        AnalyticsViewFixture f;
        AnalyticsView &view = f.build();
        view.range_combo()->setCurrentIndex(2);
        QStringList labels;
        for (int day = 1; day <= 30; ++day)
            labels << QStringLiteral("Jun %1").arg(day, 2, 10, QLatin1Char('0'));
        f.data->current_series = series(labels, std::vector<double>(30, 1.0));
        f.data->previous_series = series(labels, std::vector<double>(30, 1.0));
        auto chart_view = owned(view._create_period_comparison());
        QChart *chart = chart_view->chart();
        QCOMPARE(x_labels(chart), QStringList({ "Jun 01", "Jun 06", "Jun 11", "Jun 16", "Jun 21", "Jun 26" }));
        auto *days = qobject_cast<QCategoryAxis *>(x_axis(chart));
        QCOMPARE(days->endValue(QStringLiteral("Jun 26")), 25.0);
        QCOMPARE(days->labelsPosition(), QCategoryAxis::AxisLabelsPositionOnValue);
        QCOMPARE(days->max(), 29.5);

        // At a common width every shown label is drawn whole: none reads "...".
        chart_view->resize(560, 320);
        chart_view->show();
        QVERIFY(QTest::qWaitForWindowExposed(chart_view.get()));
        int texts = 0;
        for (QGraphicsItem *item : chart_view->scene()->items()) {
            if (auto *text = dynamic_cast<QGraphicsTextItem *>(item)) {
                ++texts;
                QVERIFY2(!text->toPlainText().contains(QChar(0x2026)), qPrintable(text->toPlainText()));
            }
        }
        QVERIFY(texts >= 6);
    }

    void round_ticks_data()
    {
        QTest::addColumn<double>("top");
        QTest::addColumn<double>("min_step");
        QTest::addColumn<double>("step");
        QTest::addColumn<double>("end");
        QTest::newRow("4 h") << 4.0 << 1.0 << 1.0 << 4.0;
        QTest::newRow("7.2 h") << 7.2 << 1.0 << 2.0 << 8.0;
        QTest::newRow("12 h") << 12.0 << 1.0 << 2.5 << 12.5;
        QTest::newRow("14 h, was 2.8 apart") << 14.0 << 1.0 << 5.0 << 15.0;
        QTest::newRow("24 h") << 24.0 << 1.0 << 5.0 << 25.0;
        QTest::newRow("15 min") << 15.0 << 5.0 << 5.0 << 15.0;
        QTest::newRow("84.3 min") << 84.3 << 5.0 << 20.0 << 100.0;
        QTest::newRow("258.6 min, was 253.6 / 190.2") << 258.6 << 5.0 << 100.0 << 300.0;
        QTest::newRow("3 min, never below 5") << 3.0 << 5.0 << 5.0 << 5.0;
    }
    void round_ticks()
    {
        QFETCH(double, top);
        QFETCH(double, min_step);
        QFETCH(double, step);
        QFETCH(double, end);
        QCOMPARE(round_axis_step(top, min_step), step);
        QValueAxis axis;
        set_round_ticks(&axis, top, min_step);
        QCOMPARE(axis.min(), 0.0);
        QCOMPARE(axis.max(), end);
        QCOMPARE(axis.tickInterval(), step);
        QVERIFY(end / step <= 5.0);
        QCOMPARE(axis.labelFormat(), step == 2.5 ? QStringLiteral("%.1f") : QStringLiteral("%.0f"));
    }

    void productivity_trend()
    {
        AnalyticsViewFixture f;
        AnalyticsView &view = f.build();
        f.data->trend = ProductivityTrend { { "Sun", "Mon", "Tue" }, { 0, 100, 43 } };
        auto chart_view = owned(view._create_productivity_trend());
        QChart *chart = chart_view->chart();
        QCOMPARE(chart->title(), QStringLiteral("Productivity Trend"));
        QCOMPARE(chart_view->minimumHeight(), 280);
        QCOMPARE(chart->series().size(), 2);
        auto *line = qobject_cast<QLineSeries *>(chart->series()[0]);
        auto *markers = qobject_cast<QScatterSeries *>(chart->series()[1]);
        QVERIFY(line && markers);
        QCOMPARE(line->name(), QStringLiteral("Productive Share"));
        QCOMPARE(line->pen().color(), role("accent"));
        QCOMPARE(line->pen().width(), 3);
        QCOMPARE(line->pen().capStyle(), Qt::RoundCap);
        const QList<QPointF> points { { 0, 0 }, { 1, 100 }, { 2, 43 } };
        QCOMPARE(line->points(), points);
        QCOMPARE(markers->points(), points);
        QVERIFY(markers->name().isEmpty());
        QCOMPARE(markers->markerSize(), 10.0);
        QCOMPARE(markers->color(), role("accent"));
        QCOMPARE(markers->borderColor(), role("white"));
        QCOMPARE(x_labels(chart), QStringList({ "Sun", "Mon", "Tue" }));
        QCOMPARE(y_axis(chart)->min(), 0.0);
        QCOMPARE(y_axis(chart)->max(), 100.0);
        check_axes(chart, QStringLiteral("Percent"));
        QVERIFY(!chart->legend()->isVisible());
    }

    void daily_rhythm_data()
    {
        QTest::addColumn<std::vector<double>>("active");
        QTest::addColumn<std::vector<double>>("productive");
        QTest::addColumn<double>("y_max");
        QTest::newRow("empty") << std::vector<double>(6, 0.0) << std::vector<double>(6, 0.0) << 15.0;
        QTest::newRow("9.5") << std::vector<double> { 1, 9.5, 0, 0, 0, 0 } << std::vector<double>(6, 0.5) << 15.0;
        QTest::newRow("12.3 active") << std::vector<double> { 0, 0, 0, 0, 12.3, 0 } << std::vector<double>(6, 0.0)
                                     << 20.0;
        QTest::newRow("12.3 productive") << std::vector<double> { 0, 0, 0, 0, 0, 13.0 }
                                         << std::vector<double> { 0, 0, 0, 0, 0, 12.3 } << 20.0;
    }
    void daily_rhythm()
    {
        QFETCH(std::vector<double>, active);
        QFETCH(std::vector<double>, productive);
        QFETCH(double, y_max);
        AnalyticsViewFixture f;
        AnalyticsView &view = f.build();
        const QStringList labels { "Early", "Morning", "Midday", "Afternoon", "Evening", "Late" };
        f.data->blocks = TimeOfDayBlocks { labels, active, productive };
        auto chart_view = owned(view._create_hourly_pattern_chart());
        QChart *chart = chart_view->chart();
        QCOMPARE(chart->title(), QStringLiteral("Daily Rhythm"));
        QCOMPARE(chart_view->minimumHeight(), 320);
        QCOMPARE(bar_set_names(chart), QStringList({ "Active", "Productive" }));
        const auto sets = qobject_cast<QBarSeries *>(chart->series()[0])->barSets();
        QCOMPARE(sets[0]->color(), role("primary"));
        QCOMPARE(sets[1]->color(), role("accent"));
        QCOMPARE(bar_values(sets[1]), QList<qreal>(productive.begin(), productive.end()));
        QCOMPARE(x_labels(chart), labels);
        QCOMPARE(y_axis(chart)->max(), y_max);
        check_axes(chart, QStringLiteral("Avg Minutes"));
        QVERIFY(chart->legend()->isVisible());
        QCOMPARE(chart->legend()->labelColor(), role("text_primary"));
    }

    // ---- Breakdown ----

    void category_pie_data()
    {
        QTest::addColumn<CategoryShares>("categories");
        QTest::addColumn<QStringList>("slices"); // "label=value=role"
        QTest::newRow("five kinds and one more")
            << CategoryShares { { "Productive", 42 }, { "Development", 20 }, { "Social", 15 }, { "Entertainment", 10 },
                   { "Other", 8 }, { "Gaming", 5 } }
            << QStringList { "Productive 42%=42=accent", "Development 20%=20=primary", "Social 15%=15=warning",
                   "Entertainment 10%=10=danger", "Other 8%=8=gray", "Gaming 5%=5=gray" };
        QTest::newRow("0 and negative skipped")
            << CategoryShares { { "Social", 70 }, { "Other", 0 }, { "Productive", -3 }, { "Development", 30 } }
            << QStringList { "Social 70%=70=warning", "Development 30%=30=primary" };
        QTest::newRow("empty") << CategoryShares {} << QStringList { "No data=1=border" };
        QTest::newRow("all zero") << CategoryShares { { "Other", 0 } } << QStringList { "No data=1=border" };
    }
    void category_pie()
    {
        QFETCH(CategoryShares, categories);
        QFETCH(QStringList, slices);
        AnalyticsViewFixture f;
        AnalyticsView &view = f.build();
        auto chart_view = owned(view._create_category_breakdown_chart(categories));
        QChart *chart = chart_view->chart();
        QCOMPARE(chart->title(), QStringLiteral("Category Breakdown"));
        QCOMPARE(chart_view->minimumHeight(), 220);
        chart_view->resize(900, 400); // room for every label beside the pie
        chart_view->show(); // a hidden widget hears of its size only when shown
        QVERIFY(!chart->legend()->isVisible());
        auto *pie = qobject_cast<QPieSeries *>(chart->series().value(0));
        QVERIFY(pie);
        QStringList shown;
        for (QPieSlice *slice : pie->slices()) {
            QString role_name;
            for (const QString &name : config().COLORS.roles()) {
                if (QColor(config().COLORS.value(name)) == slice->brush().color() && role_name.isEmpty()
                    && QStringList({ "accent", "primary", "warning", "danger", "gray", "border" }).contains(name))
                    role_name = name;
            }
            shown << slice->label() + QLatin1Char('=') + QString::number(slice->value()) + QLatin1Char('=') + role_name;
            QVERIFY(slice->isLabelVisible());
            QCOMPARE(slice->labelColor(),
                role(slice->label() == QLatin1String("No data") ? "text_secondary" : "text_primary"));
        }
        QCOMPARE(shown, slices);
    }

    // Labels beside the pie while they fit; else the legend at the right names every slice.
    void category_pie_labels_never_clipped_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<bool>("labels");
        QTest::addColumn<int>("legend");
        QTest::newRow("wide") << QSize(900, 400) << true << 0;
        QTest::newRow("tall, narrow: legend at the side") << QSize(700, 900) << false << int(Qt::AlignRight);
        QTest::newRow("narrow") << QSize(400, 260) << false << int(Qt::AlignRight);
    }
    void category_pie_labels_never_clipped()
    {
        QFETCH(QSize, size);
        QFETCH(bool, labels);
        QFETCH(int, legend);
        AnalyticsViewFixture f;
        AnalyticsView &view = f.build();
        auto chart_view = owned(view._create_category_breakdown_chart(
            CategoryShares { { "Entertainment", 40 }, { "Development", 35 }, { "Social", 25 } }));
        chart_view->resize(size);
        chart_view->show(); // a hidden widget hears of its size only when shown
        QChart *chart = chart_view->chart();
        auto *pie = qobject_cast<QPieSeries *>(chart->series().value(0));
        for (QPieSlice *slice : pie->slices())
            QCOMPARE(slice->isLabelVisible(), labels);
        QCOMPARE(chart->legend()->isVisible(), !labels);
        if (!labels) {
            QCOMPARE(int(chart->legend()->alignment()), legend);
            // Each text fits whole in the two fifths of the width Qt gives a legend at the side.
            const QFontMetrics metrics(chart->legend()->font());
            for (QPieSlice *slice : pie->slices())
                QVERIFY(metrics.horizontalAdvance(slice->label()) + 60 <= size.width() * 0.4);
            QStringList names;
            for (QLegendMarker *marker : chart->legend()->markers())
                names << marker->label();
            QCOMPARE(names, QStringList({ "Entertainment 40%", "Development 35%", "Social 25%" }));
        }
        chart_view->resize(900, 400); // widened again: the labels come back
        for (QPieSlice *slice : pie->slices())
            QVERIFY(slice->isLabelVisible());
    }

    void top_app_list_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<std::vector<TopAppEntry>>("apps");
        QTest::addColumn<QStringList>("lines");
        const QStringList empty { "No app usage data has been collected yet for today." };
        QTest::newRow("empty, today") << 0 << std::vector<TopAppEntry> {} << empty;
        QTest::newRow("empty, week") << 1 << std::vector<TopAppEntry> {} << empty;
        QTest::newRow("empty, month") << 2 << std::vector<TopAppEntry> {} << empty;
        QTest::newRow("two") << 1 << std::vector<TopAppEntry> { { "Browser", 7500 }, { "Editor", 2700 } }
                             << QStringList { "1. Browser  |  2h 5m", "2. Editor  |  45m" };
    }
    void top_app_list()
    {
        QFETCH(int, index);
        QFETCH(std::vector<TopAppEntry>, apps);
        QFETCH(QStringList, lines);
        AnalyticsViewFixture f;
        AnalyticsView &view = f.build();
        view.range_combo()->setCurrentIndex(index);
        f.data->summary.top_apps = apps;
        view._refresh_summary_content();
        QCOMPARE(view.breakdown_content()->count(), 2);
        QVERIFY(qobject_cast<QChartView *>(view.breakdown_content()->itemAt(0)->widget()));
        QWidget *frame = view.breakdown_content()->itemAt(1)->widget();
        QCOMPARE(label_texts(frame), lines);
        const QString color = apps.empty() ? config().COLORS["text_secondary"] : config().COLORS["text_primary"];
        for (QLabel *label : frame->findChildren<QLabel *>()) {
            QVERIFY(label->wordWrap());
            QCOMPARE(label->styleSheet(), "color: " + color + "; font-size: 13px; background: transparent;");
        }
        QCOMPARE(frame->layout()->contentsMargins(), QMargins(14, 14, 14, 14));
        QCOMPARE(frame->layout()->spacing(), 8);
    }

    void insights_data()
    {
        QTest::addColumn<QStringList>("insights");
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("empty") << QStringList {}
                               << QStringList { "- No strong pattern stands out yet. Give Norvellix a little more "
                                                "usage history to work with." };
        QTest::newRow("two") << QStringList { "One.", "Two." } << QStringList { "- One.", "- Two." };
        QTest::newRow("six, four shown") << QStringList { "1", "2", "3", "4", "5", "6" }
                                         << QStringList { "- 1", "- 2", "- 3", "- 4" };
    }
    void insights()
    {
        QFETCH(QStringList, insights);
        QFETCH(QStringList, lines);
        AnalyticsViewFixture f;
        AnalyticsView &view = f.build();
        view._render_insights(insights);
        view._render_insights(insights); // twice: still one set
        QStringList shown;
        for (QWidget *widget : layout_widgets(view.insights_content())) {
            auto *label = qobject_cast<QLabel *>(widget);
            QVERIFY(label && label->wordWrap());
            QCOMPARE(label->styleSheet(),
                "color: " + config().COLORS["text_primary"] + "; font-size: 13px; background: transparent;");
            shown << label->text();
        }
        QCOMPARE(shown, lines);
    }

    void breakdown_rendered_twice_holds_one_set()
    {
        AnalyticsViewFixture f;
        AnalyticsView &view = f.build();
        const std::vector<TopAppEntry> apps { { "Browser", 7500 } };
        view._render_breakdown({ { "Social", 100 } }, apps);
        view._render_breakdown({ { "Social", 100 } }, apps);
        QCOMPARE(view.breakdown_content()->count(), 2);
        QCOMPARE(label_texts(view.breakdown_content()->itemAt(1)->widget()), QStringList { "1. Browser  |  2h 5m" });
    }
};

NORVELLIX_TEST_CLASS(TestAnalyticsCharts)

#include "test_analytics_charts.moc"
