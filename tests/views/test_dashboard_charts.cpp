#include "dashboard_fixture.h"

#include "support/diag_capture.h"
#include "support/temp_data_dir.h"
#include "support/test_main.h"
#include "views/dashboard_store.h"
#include "views/page_frames.h"

#include <QAreaSeries>
#include <QCategoryAxis>
#include <QGraphicsScene>
#include <QGraphicsTextItem>
#include <QChart>
#include <QChartView>
#include <QFontMetrics>
#include <QLegend>
#include <QLineSeries>
#include <QLocale>
#include <QPieSeries>
#include <QPieSlice>
#include <QTest>
#include <QValueAxis>

#include <algorithm>
#include <clocale>
#include <cmath>
#include <string>

using namespace norvellix;

Q_DECLARE_METATYPE(norvellix::CategoryDistribution)
using namespace norvellix::test;

namespace {

QChart *chart_of(QWidget *widget)
{
    auto *view = qobject_cast<QChartView *>(widget);
    return view ? view->chart() : nullptr;
}

QValueAxis *value_axis(QChart *chart)
{
    const QList<QAbstractAxis *> axes = chart->axes(Qt::Vertical);
    return axes.size() == 1 ? qobject_cast<QValueAxis *>(axes.first()) : nullptr;
}

CategoryDistribution shares(int productive, int social, int entertainment, int development, int other)
{
    return CategoryDistribution { { { "Productive", productive }, { "Social", social },
        { "Entertainment", entertainment }, { "Development", development }, { "Other", other } } };
}

// Sets the process locale (C library and Qt's default) for a while.
class ScopedLocale {
public:
    explicit ScopedLocale(const char *name)
        : previous_(std::setlocale(LC_ALL, nullptr))
        , qt_previous_(QLocale())
    {
        installed_ = std::setlocale(LC_ALL, name) != nullptr;
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    }
    ~ScopedLocale()
    {
        std::setlocale(LC_ALL, previous_.c_str());
        QLocale::setDefault(qt_previous_);
    }
    bool installed() const { return installed_; }

private:
    std::string previous_;
    QLocale qt_previous_;
    bool installed_ = false;
};

} // namespace

// The seven-day chart and the category pie, read afresh and rebuilt as new views.
class TestDashboardCharts : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void daily_chart_structure()
    {
        DashboardFixture f;
        f.store->weekly_hours = { 0.5, 1.0, 2.5, 0.0, 3.2, 1.1, 0.4 };
        DashboardView &view = f.build();
        std::unique_ptr<QWidget> widget(view._create_daily_chart());
        auto *chart_view = qobject_cast<QChartView *>(widget.get());
        QVERIFY(chart_view);
        QVERIFY(chart_view->renderHints() & QPainter::Antialiasing);
        QCOMPARE(chart_view->minimumHeight(), 270);
        QCOMPARE(chart_view->styleSheet(), QStringLiteral("background: transparent; border: none;"));

        QChart *chart = chart_view->chart();
        QVERIFY(!chart->isBackgroundVisible());
        QVERIFY(!chart->legend()->isVisible());
        QCOMPARE(chart->margins(), QMargins(8, 8, 8, 8));
        // The series grow in; the axes are drawn where they end from the first paint.
        QCOMPARE(chart->animationOptions(), QChart::SeriesAnimations);
        const QList<QAbstractSeries *> series = chart->series();
        QCOMPARE(series.size(), 2);
        auto *area = qobject_cast<QAreaSeries *>(series[0]);
        auto *line = qobject_cast<QLineSeries *>(series[1]);
        QVERIFY(area && line);
        QCOMPARE(area->upperSeries(), line);
        QVERIFY(!area->lowerSeries());

        QList<QPointF> points;
        for (int i = 0; i < 7; ++i)
            points << QPointF(i, f.store->weekly_hours[size_t(i)]);
        QCOMPARE(line->points(), points);
        const QColor primary(config().COLORS["primary"]);
        QCOMPARE(line->pen().color(), primary);
        QCOMPARE(line->pen().width(), 3);
        QCOMPARE(line->pen().capStyle(), Qt::RoundCap);
        QCOMPARE(line->pen().joinStyle(), Qt::RoundJoin);

        const QGradient *gradient = area->brush().gradient();
        QVERIFY(gradient && gradient->type() == QGradient::LinearGradient);
        QCOMPARE(gradient->coordinateMode(), QGradient::ObjectBoundingMode);
        const auto *linear = static_cast<const QLinearGradient *>(gradient);
        QCOMPARE(linear->start(), QPointF(0, 0));
        QCOMPARE(linear->finalStop(), QPointF(0, 1));
        QColor top = primary;
        top.setAlpha(85);
        QColor bottom = primary;
        bottom.setAlpha(5);
        QCOMPARE(gradient->stops(), QGradientStops({ { 0.0, top }, { 1.0, bottom } }));
        QCOMPARE(area->pen().color(), QColor(Qt::transparent));

        auto *axis_x = qobject_cast<QCategoryAxis *>(chart->axes(Qt::Horizontal).value(0));
        QVERIFY(axis_x);
        QCOMPARE(axis_x->alignment(), Qt::AlignBottom);
        QCOMPARE(axis_x->categoriesLabels(), view._get_chart_day_labels());
        QCOMPARE(axis_x->labelsPosition(), QCategoryAxis::AxisLabelsPositionOnValue);
        for (int i = 0; i < 7; ++i)
            QCOMPARE(axis_x->endValue(axis_x->categoriesLabels().at(i)), double(i)); // under point i
        QCOMPARE(axis_x->min(), -0.5);
        QCOMPARE(axis_x->max(), 6.5);
        QCOMPARE(axis_x->labelsColor(), QColor(config().COLORS["text_secondary"]));
        QVERIFY(!axis_x->isGridLineVisible());
        QValueAxis *axis_y = value_axis(chart);
        QVERIFY(axis_y);
        QCOMPARE(axis_y->alignment(), Qt::AlignLeft);
        QCOMPARE(axis_y->labelsColor(), QColor(config().COLORS["text_secondary"]));
        QCOMPARE(axis_y->gridLineColor(), QColor(config().COLORS["border"]));
        QCOMPARE(axis_y->labelFormat(), QStringLiteral("%.0f h"));
        QCOMPARE(axis_y->tickCount(), 5);
        for (QAbstractSeries *s : series) {
            QVERIFY(s->attachedAxes().contains(axis_x));
            QVERIFY(s->attachedAxes().contains(axis_y));
        }
    }

    void value_axis_range_data()
    {
        QTest::addColumn<std::vector<double>>("hours");
        QTest::addColumn<bool>("fails");
        QTest::addColumn<double>("top");
        QTest::addColumn<double>("tick_hours");
        QTest::newRow("all at most 1") << std::vector<double> { 0.2, 1.0, 0.0, 0.5, 0.9, 1.0, 0.1 } << false << 2.0
                                       << 1.0;
        QTest::newRow("largest 1.2") << std::vector<double> { 0.2, 1.2, 0.0, 0.5, 0.9, 1.0, 0.1 } << false << 2.2
                                     << 1.0;
        QTest::newRow("largest 7.5") << std::vector<double> { 7.5, 1.2, 0.0, 3.5, 4.9, 6.0, 2.1 } << false << 8.5
                                     << 3.0;
        QTest::newRow("empty week") << std::vector<double> {} << false << 2.0 << 1.0;
        QTest::newRow("failed read") << std::vector<double> { 9.0, 9.0, 9.0, 9.0, 9.0, 9.0, 9.0 } << true << 2.0
                                     << 1.0;
    }
    void value_axis_range()
    {
        QFETCH(std::vector<double>, hours);
        QFETCH(bool, fails);
        QFETCH(double, top);
        QFETCH(double, tick_hours);
        DashboardFixture f;
        f.store->weekly_hours = hours;
        if (fails)
            f.store->failures.insert(QStringLiteral("get_weekly_usage_data"));
        DiagCapture diag;
        DashboardView &view = f.build();
        diag.clear();
        std::unique_ptr<QWidget> widget(view._create_daily_chart());
        QChart *chart = chart_of(widget.get());
        QValueAxis *axis_y = value_axis(chart);
        QCOMPARE(axis_y->min(), 0.0);
        QCOMPARE(axis_y->max(), top);
        // Whole-hour labels need ticks on whole hours, from 0.
        QCOMPARE(axis_y->tickType(), QValueAxis::TicksDynamic);
        QCOMPARE(axis_y->tickAnchor(), 0.0);
        QCOMPARE(axis_y->tickInterval(), tick_hours);
        const auto *line = qobject_cast<QLineSeries *>(chart->series().value(1));
        if (hours.empty() || fails) {
            QCOMPARE(line->count(), 7);
            for (const QPointF &point : line->points())
                QCOMPARE(point.y(), 0.0);
        }
        if (fails)
            QCOMPARE(diag.lines(), QStringList { "Dashboard data error: scripted failure: get_weekly_usage_data" });
        else
            QVERIFY(diag.lines().isEmpty());
    }

    // What the chart draws, from its first paint: each day once, oldest to today from left to
    // right, and "0 h" on the x axis, also for a week without any usage.
    void drawn_labels_name_each_day_once_data()
    {
        QTest::addColumn<QString>("now");
        QTest::addColumn<std::vector<double>>("hours");
        QTest::addColumn<QStringList>("days");
        QTest::newRow("no usage yet") << QStringLiteral("2025-06-05 09:00:00") << std::vector<double>(7, 0.0)
                                      << QStringList { "Fri", "Sat", "Sun", "Mon", "Tue", "Wed", "Thu" };
        QTest::newRow("usage today only") << QStringLiteral("2025-06-05 09:00:00")
                                          << std::vector<double> { 0, 0, 0, 0, 0, 0, 0.3 }
                                          << QStringList { "Fri", "Sat", "Sun", "Mon", "Tue", "Wed", "Thu" };
        QTest::newRow("over a new year") << QStringLiteral("2025-01-02 23:59:00")
                                         << std::vector<double> { 2.5, 0, 4.1, 0, 1.2, 7.5, 3.3 }
                                         << QStringList { "Fri", "Sat", "Sun", "Mon", "Tue", "Wed", "Thu" };
        QTest::newRow("over a leap day") << QStringLiteral("2024-03-03 00:00:30")
                                         << std::vector<double> { 1, 1, 1, 1, 1, 1, 1 }
                                         << QStringList { "Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun" };
        QTest::newRow("no week read") << QStringLiteral("2025-06-03 16:00:00") << std::vector<double> {}
                                      << QStringList { "Wed", "Thu", "Fri", "Sat", "Sun", "Mon", "Tue" };
    }
    void drawn_labels_name_each_day_once()
    {
        QFETCH(QString, now);
        QFETCH(std::vector<double>, hours);
        QFETCH(QStringList, days);
        DashboardFixture f(now);
        f.store->weekly_hours = hours;
        DashboardView &view = f.build();
        std::unique_ptr<QWidget> widget(view._create_daily_chart());
        auto *chart_view = qobject_cast<QChartView *>(widget.get());
        QVERIFY(chart_view);
        chart_view->resize(700, 300);
        chart_view->show();
        QVERIFY(QTest::qWaitForWindowExposed(chart_view));
        QCoreApplication::processEvents();

        const QRectF plot = chart_view->chart()->plotArea();
        QList<QPair<qreal, QString>> day_labels;
        QList<QPair<qreal, QString>> hour_labels;
        for (QGraphicsItem *item : chart_view->scene()->items()) {
            const auto *text = dynamic_cast<QGraphicsTextItem *>(item);
            if (!text || !text->isVisible() || text->toPlainText().isEmpty())
                continue;
            const QPointF centre = text->mapToScene(text->boundingRect().center());
            if (text->toPlainText().endsWith(QStringLiteral(" h")))
                hour_labels.append({ centre.y(), text->toPlainText() });
            else
                day_labels.append({ centre.x(), text->toPlainText() });
        }
        std::sort(day_labels.begin(), day_labels.end());
        QStringList drawn_days;
        for (const auto &[x, label] : day_labels)
            drawn_days << label;
        QCOMPARE(drawn_days, days);
        // The lowest hour label is "0 h", level with the x axis.
        std::sort(hour_labels.begin(), hour_labels.end());
        QVERIFY(!hour_labels.isEmpty());
        QCOMPARE(hour_labels.last().second, QStringLiteral("0 h"));
        QVERIFY2(std::abs(hour_labels.last().first - plot.bottom()) < 2,
            qPrintable(QStringLiteral("0 h at %1, x axis at %2").arg(hour_labels.last().first).arg(plot.bottom())));
        QCOMPARE(std::count_if(hour_labels.begin(), hour_labels.end(),
                     [](const auto &label) { return label.second == QLatin1String("0 h"); }),
            1);
    }

    void day_labels_end_today_in_english()
    {
        DashboardFixture f(QStringLiteral("2025-06-03 16:00:00")); // a Tuesday
        DashboardView &view = f.build();
        const QStringList expected { "Wed", "Thu", "Fri", "Sat", "Sun", "Mon", "Tue" };
        QCOMPARE(view._get_chart_day_labels(), expected);
        f.clock().set_local(QStringLiteral("2025-06-04 00:00:01"));
        QCOMPARE(view._get_chart_day_labels().last(), QStringLiteral("Wed"));

        ScopedLocale german("de_DE.UTF-8");
        f.clock().set_local(QStringLiteral("2025-06-03 16:00:00"));
        QCOMPARE(view._get_chart_day_labels(), expected);
        if (!german.installed())
            QSKIP("no German locale installed; checked under Qt's German default locale only");
    }

    void category_pie_slices_data()
    {
        QTest::addColumn<CategoryDistribution>("categories");
        QTest::addColumn<QStringList>("labels");
        QTest::addColumn<QStringList>("roles");
        QTest::newRow("colours by position among shown slices")
            << shares(0, 12, 50, 0, 30) << QStringList { "Social 12%", "Entertainment 50%", "Other 30%" }
            << QStringList { "primary", "accent", "warning" };
        QTest::newRow("all five") << shares(40, 10, 20, 25,
            5) << QStringList { "Productive 40%", "Social 10%", "Entertainment 20%", "Development 25%", "Other 5%" }
                                  << QStringList { "primary", "accent", "warning", "danger", "accent_alt" };
        QTest::newRow("one category") << shares(0, 0, 0, 100, 0) << QStringList { "Development 100%" }
                                      << QStringList { "primary" };
    }
    void category_pie_slices()
    {
        QFETCH(CategoryDistribution, categories);
        QFETCH(QStringList, labels);
        QFETCH(QStringList, roles);
        DashboardFixture f;
        f.store->categories = categories;
        DashboardView &view = f.build();
        std::unique_ptr<QWidget> widget(view._create_category_chart());
        QChart *chart = chart_of(widget.get());
        QVERIFY(chart);
        auto *chart_view = qobject_cast<QChartView *>(widget.get());
        QVERIFY(chart_view->renderHints() & QPainter::Antialiasing);
        QCOMPARE(chart_view->minimumHeight(), 270);
        QCOMPARE(chart_view->styleSheet(), QStringLiteral("background: transparent; border: none;"));
        QVERIFY(!chart->isBackgroundVisible());
        QCOMPARE(chart->margins(), QMargins(8, 8, 8, 8));
        QCOMPARE(chart->animationOptions(), QChart::AllAnimations);
        chart_view->resize(900, 500); // room for every label beside the pie
        chart_view->show(); // a hidden widget hears of its size only when shown
        QVERIFY(chart->legend()->isVisible());
        QCOMPARE(chart->legend()->alignment(), Qt::AlignBottom);
        QCOMPARE(chart->legend()->labelColor(), QColor(config().COLORS["text_primary"]));

        auto *pie = qobject_cast<QPieSeries *>(chart->series().value(0));
        QVERIFY(pie);
        QCOMPARE(pie->count(), labels.size());
        for (int i = 0; i < pie->count(); ++i) {
            QPieSlice *slice = pie->slices()[i];
            QCOMPARE(slice->label(), labels[i]);
            QCOMPARE(slice->value(), labels[i].section(QLatin1Char(' '), 1).chopped(1).toDouble());
            QCOMPARE(slice->color(), QColor(config().COLORS[roles[i]]));
            QCOMPARE(slice->borderColor(), QColor(config().COLORS["card_bg"]));
            QCOMPARE(slice->borderWidth(), 2);
            QVERIFY(slice->isLabelVisible());
            QCOMPARE(slice->labelColor(), QColor(config().COLORS["text_primary"]));
        }
        // Too narrow for the labels: the legend names the slices instead.
        chart_view->resize(300, 270);
        QVERIFY(chart->legend()->isVisible());
        QCOMPARE(chart->legend()->alignment(), Qt::AlignRight);
        const QFontMetrics metrics(chart->legend()->font());
        for (QPieSlice *slice : pie->slices()) // whole in Qt's two fifths of the width at the side
            QVERIFY(metrics.horizontalAdvance(slice->label()) + 60 <= 300 * 0.4 || metrics.height() <= 11);
        for (QPieSlice *slice : pie->slices())
            QVERIFY(!slice->isLabelVisible());
    }

    void category_placeholder_when_nothing_to_show_data()
    {
        QTest::addColumn<bool>("fails");
        QTest::newRow("all zero") << false;
        QTest::newRow("failed read") << true;
    }
    void category_placeholder_when_nothing_to_show()
    {
        QFETCH(bool, fails);
        DashboardFixture f;
        f.store->categories = fails ? shares(50, 50, 0, 0, 0) : shares(0, 0, 0, 0, 0);
        if (fails)
            f.store->failures.insert(QStringLiteral("get_app_category_distribution"));
        DiagCapture diag;
        DashboardView &view = f.build();
        std::unique_ptr<QWidget> widget(view._create_category_chart());
        auto *label = qobject_cast<QLabel *>(widget.get());
        QVERIFY(label);
        QCOMPARE(label->text(),
            QStringLiteral("No category data yet.\nUse your computer for a bit and this panel will fill in."));
        QCOMPARE(label->alignment(), Qt::AlignCenter);
        QVERIFY(label->wordWrap());
        QCOMPARE(
            label->styleSheet(), "color: " + config().COLORS["text_secondary"] + "; font-size: 13px; padding: 40px;");
        QCOMPARE(diag.contains(QStringLiteral("Dashboard data error: scripted failure")), fails);
    }

    void rebuilds_replace_the_views_without_leaks()
    {
        DashboardFixture f;
        f.store->weekly_hours = { 1, 2, 3, 4, 5, 6, 7 };
        f.store->categories = shares(30, 20, 10, 25, 5);
        DashboardView &view = f.build();
        view.refresh();
        delete_deferred();
        const int baseline = static_cast<int>(view.findChildren<QObject *>().size());
        QPointer<QWidget> first_daily = view.daily_chart_layout->itemAt(0)->widget();
        for (int i = 0; i < 100; ++i) {
            view._refresh_charts_only();
            QCOMPARE(view.daily_chart_layout->count(), 1);
            QCOMPARE(view.category_chart_layout->count(), 1);
        }
        QVERIFY(qobject_cast<QChartView *>(view.daily_chart_layout->itemAt(0)->widget()));
        QVERIFY(qobject_cast<QChartView *>(view.category_chart_layout->itemAt(0)->widget()));
        delete_deferred();
        QVERIFY(first_daily.isNull());
        QCOMPARE(static_cast<int>(view.findChildren<QObject *>().size()), baseline);

        // With nothing to show the placeholder stands alone in its layout.
        f.store->categories = shares(0, 0, 0, 0, 0);
        view._refresh_charts_only();
        QCOMPARE(view.category_chart_layout->count(), 1);
        QVERIFY(qobject_cast<QLabel *>(view.category_chart_layout->itemAt(0)->widget()));
    }

    void pie_counts_the_local_day()
    {
        ScopedTimeZone zone(QStringLiteral("XST-2")); // 00:30 local is still the day before in UTC
        DbFixture db(true, QStringLiteral("2025-06-04 00:30:00"));
        db.insert_usage(QStringLiteral("2025-06-04 00:05:00.000000"), QStringLiteral("code"), QStringLiteral("x"), 600);
        db.insert_usage(
            QStringLiteral("2025-06-04 00:15:00.000000"), QStringLiteral("discord"), QStringLiteral("y"), 200);
        db.insert_usage(
            QStringLiteral("2025-06-03 22:00:00.000000"), QStringLiteral("steam"), QStringLiteral("z"), 5000);
        db.insert_usage(
            QStringLiteral("2025-06-03 23:50:00.000000"), QStringLiteral("spotify"), QStringLiteral("w"), 900);
        DashboardView view(std::make_shared<DatabaseDashboardStore>(db.database()), db.clock());
        std::unique_ptr<QWidget> widget(view._create_category_chart());
        QChart *chart = chart_of(widget.get());
        QVERIFY(chart);
        QStringList labels;
        for (QPieSlice *slice : qobject_cast<QPieSeries *>(chart->series().value(0))->slices())
            labels << slice->label();
        QCOMPARE(labels, QStringList({ "Social 25%", "Development 75%" }));
    }
};

NORVELLIX_TEST_CLASS(TestDashboardCharts)

#include "test_dashboard_charts.moc"
