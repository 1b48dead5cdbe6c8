#include "views/analytics_view.h"

#include "base/clock.h"
#include "base/diag.h"
#include "base/numbers.h"
#include "core/database/database_stats_support.h"
#include "views/format_duration.h"
#include "views/page_frames.h"
#include "views/view_styles.h"

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QBrush>
#include <QCategoryAxis>
#include <QChart>
#include <QChartView>
#include <QColor>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLegend>
#include <QLineSeries>
#include <QPen>
#include <QPieSeries>
#include <QPieSlice>
#include <QScatterSeries>
#include <QTimer>
#include <QVBoxLayout>
#include <QValueAxis>

#include <algorithm>

namespace norvellix {

namespace {

QColor role_color(const char *role)
{
    return QColor(palette_color(role));
}

// A label of the two right-hand panels: one line of outside text, wrapped.
QLabel *panel_line(const QString &text, const char *color_role, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    label->setWordWrap(true);
    label->setStyleSheet(QStringLiteral("color: ") + palette_color(color_role)
        + QStringLiteral("; font-size: 13px; background: transparent;"));
    return label;
}

struct BarSetData {
    QString name;
    const char *color_role;
    const std::vector<double> &values;
};

struct ValueScale {
    double floor; // the axis never ends below
    double headroom; // left above the tallest bar
    double min_step; // the smallest tick step
};

// Two bar sets side by side over `labels` (days on a day axis when `per_day`), on a value axis
// from 0 that ends on a round tick at least `headroom` above the tallest bar and never below
// `floor`, with the legend shown.
void add_grouped_bars(QChart *chart, const QStringList &labels, bool per_day, const BarSetData &first,
    const BarSetData &second, const ValueScale &scale, const QString &axis_title)
{
    auto *series = new QBarSeries;
    double max_value = 0.0;
    for (const BarSetData *data : { &first, &second }) {
        auto *set = new QBarSet(data->name);
        set->setColor(role_color(data->color_role));
        for (double value : data->values) {
            set->append(value);
            max_value = std::max(max_value, value);
        }
        series->append(set);
    }
    chart->addSeries(series);

    QAbstractAxis *axis_x = nullptr;
    QCategoryAxis *days = per_day ? day_axis(labels) : nullptr;
    if (days) {
        axis_x = days;
    } else {
        auto *categories = new QBarCategoryAxis;
        categories->append(labels);
        axis_x = categories;
    }
    auto *axis_y = new QValueAxis;
    style_chart_axes(axis_x, axis_y);
    axis_y->setTitleText(axis_title);
    axis_y->setTitleBrush(QBrush(role_color("text_secondary")));
    chart->addAxis(axis_x, Qt::AlignBottom);
    chart->addAxis(axis_y, Qt::AlignLeft);
    series->attachAxis(axis_x);
    series->attachAxis(axis_y);
    // After attaching: attaching fits the axes to the series' data.
    if (days)
        fit_day_axis(days, static_cast<int>(labels.size()));
    set_round_ticks(axis_y, std::max(scale.floor, max_value + scale.headroom), scale.min_step);

    chart->legend()->setVisible(true);
    chart->legend()->setLabelColor(role_color("text_primary"));
}

const char *category_color_role(const QString &category)
{
    if (category == QLatin1String("Productive"))
        return "accent";
    if (category == QLatin1String("Development"))
        return "primary";
    if (category == QLatin1String("Social"))
        return "warning";
    if (category == QLatin1String("Entertainment"))
        return "danger";
    return "gray";
}

} // namespace

// ---- Cards and panels ----

InsightCard::InsightCard(const QString &title, const QString &value, const QString &accent, const QString &detail)
{
    setObjectName(QStringLiteral("analytics-insight-card"));
    setMinimumHeight(132);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    add_card_shadow(this, 18, 80, 55);

    setStyleSheet(translucent_frame_rule(objectName(), QStringLiteral("0.07"), QStringLiteral("0.11"))
        + QStringLiteral("QLabel.card-title {\n"
                         "    color: %1;\n"
                         "    font-size: 12px;\n"
                         "    font-weight: 700;\n"
                         "    letter-spacing: 1px;\n"
                         "}\n"
                         "QLabel.card-value {\n"
                         "    color: %2;\n"
                         "    font-size: 28px;\n"
                         "    font-weight: 900;\n"
                         "}\n"
                         "QLabel.card-detail {\n"
                         "    color: %1;\n"
                         "    font-size: 12px;\n"
                         "}\n")
              .arg(palette_color("text_secondary"), accent));

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(18, 16, 18, 16);
    layout->setSpacing(6);
    title_label = classed_label(title, "card-title", this);
    value_label = classed_label(value, "card-value", this);
    detail_label = classed_label(detail, "card-detail", this);
    detail_label->setWordWrap(true);
    layout->addWidget(title_label);
    layout->addWidget(value_label);
    layout->addWidget(detail_label);
    layout->addStretch();
}

void InsightCard::update_content(const QString &value, const QString &detail)
{
    value_label->setText(value);
    detail_label->setText(detail);
}

AnalyticsPanel::AnalyticsPanel(const QString &title, const QString &subtitle)
{
    content_layout = build_titled_panel(this, QStringLiteral("analytics-panel"), title, subtitle, 12, true);
}

// ---- AnalyticsView: construction ----

AnalyticsView::AnalyticsView(std::shared_ptr<const AnalyticsData> data, const Clock &clock)
    : data_(std::move(data))
    , clock_(clock)
{
    _build_ui();
    _setup_timers();
    QTimer::singleShot(250, this, &AnalyticsView::_on_first_load);
}

void AnalyticsView::_build_ui()
{
    const ScrollPage page = build_scroll_page(this);
    QVBoxLayout *main = page.main;
    main->addWidget(_build_hero_panel());

    auto *cards_grid = new QGridLayout;
    cards_grid->setHorizontalSpacing(14);
    cards_grid->setVerticalSpacing(14);
    card_average_ = new InsightCard(QStringLiteral("Active Time"), QStringLiteral("0m"), palette_color("primary"),
        QStringLiteral("How much intentional screen time you logged in the selected range"));
    card_best_hour_ = new InsightCard(QStringLiteral("Productive Share"), QStringLiteral("0%"), palette_color("accent"),
        QStringLiteral("The share of time spent in productive and development apps"));
    card_focus_ = new InsightCard(QStringLiteral("Focus Minutes"), QStringLiteral("0m"), palette_color("warning"),
        QStringLiteral("Time captured in saved focus sessions across the selected range"));
    card_balance_ = new InsightCard(QStringLiteral("Best Hour"), QStringLiteral("--"), palette_color("primary"),
        QStringLiteral("The hour where your productive work tends to peak"));
    cards_grid->addWidget(card_average_, 0, 0);
    cards_grid->addWidget(card_best_hour_, 0, 1);
    cards_grid->addWidget(card_focus_, 1, 0);
    cards_grid->addWidget(card_balance_, 1, 1);
    main->addLayout(cards_grid);

    auto *top_row = new QHBoxLayout;
    top_row->setSpacing(18);
    weekly_panel_ = new AnalyticsPanel(QStringLiteral("Period Comparison"),
        QStringLiteral("The selected window compared with the previous matching window"));
    productivity_panel_ = new AnalyticsPanel(
        QStringLiteral("Productivity Trend"), QStringLiteral("How your productive share changes day by day"));
    top_row->addWidget(weekly_panel_, 1);
    top_row->addWidget(productivity_panel_, 1);
    main->addLayout(top_row);

    auto *bottom_row = new QHBoxLayout;
    bottom_row->setSpacing(18);
    hourly_panel_ = new AnalyticsPanel(QStringLiteral("Daily Rhythm"),
        QStringLiteral("Average active and productive minutes across the main parts of your day"));
    auto *right_stack = new QVBoxLayout;
    right_stack->setSpacing(18);
    insights_panel_ = new AnalyticsPanel(
        QStringLiteral("Highlights"), QStringLiteral("A quick read on what stands out in this period"));
    breakdown_panel_ = new AnalyticsPanel(
        QStringLiteral("Breakdown"), QStringLiteral("Categories and the apps driving them in the selected range"));
    right_stack->addWidget(insights_panel_);
    right_stack->addWidget(breakdown_panel_);
    bottom_row->addWidget(hourly_panel_, 2);
    bottom_row->addLayout(right_stack, 1);
    main->addLayout(bottom_row);

    const auto holder = [](AnalyticsPanel *panel) {
        auto *layout = new QVBoxLayout;
        panel->content_layout->addLayout(layout);
        return layout;
    };
    weekly_chart_holder_ = holder(weekly_panel_);
    productivity_chart_holder_ = holder(productivity_panel_);
    hourly_chart_holder_ = holder(hourly_panel_);
    insights_content_ = holder(insights_panel_);
    breakdown_content_ = holder(breakdown_panel_);

    _rebuild_charts();
    _render_insights({});
    _render_breakdown({}, {});
}

QFrame *AnalyticsView::_build_hero_panel()
{
    auto *panel = new QFrame;
    panel->setObjectName(QStringLiteral("analytics-hero"));
    panel->setStyleSheet(
        QStringLiteral("QFrame#analytics-hero { background: %1; border-radius: 22px; "
                       "border: 1px solid %2; }\n"
                       "QLabel.hero-eyebrow { color: %3; font-size: 12px; font-weight: 800; "
                       "letter-spacing: 1px; }\n"
                       "QLabel.hero-title { color: %4; font-size: 26px; font-weight: 900; }\n"
                       "QLabel.hero-body { color: %5; font-size: 13px; }\n"
                       "QLabel.hero-chip { color: %4; background: %6; border: 1px solid %2; "
                       "border-radius: 11px; padding: 8px 12px; font-size: 12px; "
                       "font-weight: 700; }\n"
                       "QComboBox { background: %6; color: %4; border: 1px solid %2; "
                       "border-radius: 11px; padding: 8px 12px; min-width: 140px; "
                       "font-size: 12px; font-weight: 700; }\n")
            .arg(palette_color("hero_bg"), palette_color("border"), palette_color("hero_eyebrow"),
                palette_color("text_primary"), palette_color("text_secondary"), palette_color("soft_surface"))
        + control_rules());

    auto *layout = new QHBoxLayout(panel);
    layout->setContentsMargins(20, 18, 20, 18);
    layout->setSpacing(18);

    auto *left = new QVBoxLayout;
    left->setSpacing(8);
    left->addWidget(classed_label(QStringLiteral("ANALYTICS"), "hero-eyebrow"));
    left->addWidget(classed_label(QStringLiteral("See the patterns behind your digital habits"), "hero-title"));
    hero_body_ = classed_label(
        QStringLiteral("We are turning raw usage into trends, focus signals, and attention breakdowns."), "hero-body");
    hero_body_->setWordWrap(true);
    left->addWidget(hero_body_);

    auto *right = new QVBoxLayout;
    right->setSpacing(10);
    range_combo_ = new QComboBox;
    range_combo_->addItem(QStringLiteral("Today"), 1);
    range_combo_->addItem(QStringLiteral("Last 7 Days"), 7);
    range_combo_->addItem(QStringLiteral("Last 30 Days"), 30);
    range_combo_->setCurrentIndex(1);
    // Connected only now, so building the selector changes no range.
    connect(range_combo_, &QComboBox::currentIndexChanged, this, &AnalyticsView::_on_range_changed);
    hero_chip_1_ = classed_label(QStringLiteral("Selected Range: 0h 0m"), "hero-chip");
    hero_chip_2_ = classed_label(QStringLiteral("Attention Mix: 0% productive"), "hero-chip");
    hero_chip_3_ = classed_label(QStringLiteral("Top App: --"), "hero-chip");
    hero_chip_3_->setTextFormat(Qt::PlainText); // names an application
    right->addWidget(range_combo_);
    right->addWidget(hero_chip_1_);
    right->addWidget(hero_chip_2_);
    right->addWidget(hero_chip_3_);
    right->addStretch();

    layout->addLayout(left, 3);
    layout->addLayout(right, 2);
    return panel;
}

void AnalyticsView::_setup_timers()
{
    summary_timer_ = new QTimer(this);
    connect(summary_timer_, &QTimer::timeout, this, &AnalyticsView::_on_summary_tick);
    summary_timer_->start(summary_refresh_interval_ms_);

    chart_timer_ = new QTimer(this);
    connect(chart_timer_, &QTimer::timeout, this, &AnalyticsView::_on_chart_tick);
    chart_timer_->start(chart_refresh_interval_ms_);
}

// ---- Entry points ----

namespace {

template <typename Step> void guarded(Step &&step)
{
    try {
        step();
    } catch (...) {
        diag_line(QStringLiteral("Analytics refresh failed: ") + current_error_text());
    }
}

// The timer passes the refresh gate tracks.
constexpr unsigned kFirstLoadPass = 1;
constexpr unsigned kSummaryPass = 2;
constexpr unsigned kChartPass = 4;

} // namespace

void AnalyticsView::set_on_screen(bool on_screen)
{
    const unsigned skipped = gate_.set_on_screen(on_screen);
    // The first load is a whole refresh and covers the other two.
    if (skipped & kFirstLoadPass) {
        _on_first_load();
        return;
    }
    if (skipped & kSummaryPass)
        _on_summary_tick();
    if (skipped & kChartPass)
        _on_chart_tick();
}

void AnalyticsView::_on_first_load()
{
    if (gate_.admit(kFirstLoadPass))
        guarded([this] { refresh(); });
}

void AnalyticsView::_on_summary_tick()
{
    if (gate_.admit(kSummaryPass))
        guarded([this] { _refresh_summary_content(); });
}

void AnalyticsView::_on_chart_tick()
{
    if (gate_.admit(kChartPass))
        guarded([this] { _refresh_chart_content(false); });
}

void AnalyticsView::_on_range_changed()
{
    guarded([this] { _change_range(); });
}

// ---- Refresh cycle ----

void AnalyticsView::refresh()
{
    _refresh_summary_content();
    _refresh_chart_content(true);
}

void AnalyticsView::_change_range()
{
    const int days = range_combo_->currentData().toInt();
    selected_range_days_ = days != 0 ? days : 7;
    refresh();
}

void AnalyticsView::_refresh_summary_content()
{
    const PeriodSummary summary = data_->_get_period_summary(selected_range_days_);
    const std::int64_t total = summary.total_seconds;
    const std::int64_t average = total / std::max(1, selected_range_days_);
    const QString percent = fixed_text(summary.productive_ratio * 100.0, 0);
    const QString top_app
        = summary.top_apps.empty() ? QStringLiteral("No clear leader") : summary.top_apps.front().app_name;
    const QString range = AnalyticsData::_range_label(selected_range_days_);
    // The days the figures cover: "today", "the last 7 days (Jun 04 to Jun 10)".
    const QString range_lower = selected_range_days_ == 1
        ? QStringLiteral("today")
        : QStringLiteral("the ") + range.toLower() + QStringLiteral(" (")
            + data_->_period_dates(selected_range_days_, 0) + QLatin1Char(')');
    const QString total_text = format_duration(static_cast<double>(total));

    card_average_->update_content(total_text,
        QStringLiteral("Average per day: ") + format_duration(static_cast<double>(average)) + QStringLiteral(" across ")
            + range_lower + QLatin1Char('.'));
    card_best_hour_->update_content(percent + QLatin1Char('%'),
        QStringLiteral("How much of your active time went into productive and development work."));
    card_focus_->update_content(format_duration(static_cast<double>(summary.focus_total_seconds)),
        QString::number(summary.focus_completed) + QStringLiteral(" of ") + QString::number(summary.focus_total)
            + QStringLiteral(" saved focus sessions were completed."));
    card_balance_->update_content(AnalyticsData::_format_hour(summary.best_hour),
        QStringLiteral("The hour where your productive activity is strongest in this period."));
    hero_body_->setText(QStringLiteral("For ") + range_lower + QStringLiteral(", your pattern looks ")
        + AnalyticsData::_describe_trend(summary.comparison).toLower() + QStringLiteral(". You logged ") + total_text
        + QStringLiteral(" with ") + percent + QStringLiteral("% directed toward productive work."));
    hero_chip_1_->setText(range + QStringLiteral(": ") + total_text);
    hero_chip_2_->setText(QStringLiteral("Attention Mix: ") + percent + QStringLiteral("% productive"));
    hero_chip_3_->setText(QStringLiteral("Top App: ") + top_app);

    _render_insights(summary.insights);
    _render_breakdown(summary.categories, summary.top_apps);
}

void AnalyticsView::_refresh_chart_content(bool force)
{
    // The local wall clock on purpose: a clock set back holds the unforced rebuilds until it has
    // passed the recorded time by a whole interval again.
    const std::int64_t now = stats_detail::naive_now_micros(clock_);
    if (!force && last_chart_refresh_us_) {
        const double elapsed_ms = static_cast<double>(now - *last_chart_refresh_us_) / 1000.0;
        if (elapsed_ms < chart_refresh_interval_ms_)
            return;
    }
    _rebuild_charts();
    last_chart_refresh_us_ = now;
}

std::optional<QDateTime> AnalyticsView::last_chart_refresh() const
{
    if (!last_chart_refresh_us_)
        return std::nullopt;
    return QDateTime::fromMSecsSinceEpoch(*last_chart_refresh_us_ / 1000, Qt::UTC);
}

void AnalyticsView::_rebuild_charts()
{
    _replace_layout_widget(weekly_chart_holder_, _create_period_comparison());
    _replace_layout_widget(productivity_chart_holder_, _create_productivity_trend());
    _replace_layout_widget(hourly_chart_holder_, _create_hourly_pattern_chart());
}

void AnalyticsView::_replace_layout_widget(QVBoxLayout *layout, QWidget *widget)
{
    clear_layout(layout);
    layout->addWidget(widget);
}

// ---- Chart frame ----

QChart *AnalyticsView::_base_chart(const QString &title) const
{
    auto *chart = new QChart;
    chart->setTitle(title);
    chart->setTitleBrush(QBrush(role_color("text_primary")));
    chart->setBackgroundVisible(true);
    chart->setBackgroundBrush(QBrush(role_color("card_bg")));
    chart->setPlotAreaBackgroundVisible(false);
    chart->setMargins(QMargins(8, 8, 8, 8));
    return chart;
}

QChartView *AnalyticsView::_make_chart_view(QChart *chart, int min_height) const
{
    auto *view = new QChartView(chart);
    view->setRenderHint(QPainter::Antialiasing);
    view->setMinimumHeight(min_height);
    view->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    view->setStyleSheet(QStringLiteral("QChartView { background: transparent; border: none; }"));
    return view;
}

// ---- Charts ----

QChartView *AnalyticsView::_create_period_comparison() const
{
    const int days = selected_range_days_;
    const UsageSeries current = data_->_get_usage_series(days, 0);
    const UsageSeries previous = data_->_get_usage_series(days, days);
    QChart *chart = _base_chart(AnalyticsData::_comparison_title(days));
    add_grouped_bars(chart, AnalyticsData::_comparison_labels(current, previous, days), true,
        { data_->_period_label(days), "primary", current.values },
        { data_->_period_label(days, days), "accent", previous.values }, { 4.0, 1.0, 1.0 }, QStringLiteral("Hours"));
    return _make_chart_view(chart, 280);
}

QChartView *AnalyticsView::_create_productivity_trend() const
{
    const ProductivityTrend trend = data_->_get_productivity_trend_data(selected_range_days_);
    const QColor accent = role_color("accent");

    auto *line = new QLineSeries;
    line->setName(QStringLiteral("Productive Share"));
    QPen pen(accent);
    pen.setWidth(3);
    pen.setCapStyle(Qt::RoundCap);
    line->setPen(pen);
    auto *markers = new QScatterSeries;
    markers->setMarkerSize(10);
    markers->setColor(accent);
    markers->setBorderColor(role_color("white"));
    for (size_t i = 0; i < trend.scores.size(); ++i) {
        line->append(static_cast<qreal>(i), trend.scores[i]);
        markers->append(static_cast<qreal>(i), trend.scores[i]);
    }

    QChart *chart = _base_chart(QStringLiteral("Productivity Trend"));
    chart->addSeries(line);
    chart->addSeries(markers);
    QCategoryAxis *axis_x = day_axis(trend.labels);
    auto *axis_y = new QValueAxis;
    style_chart_axes(axis_x, axis_y);
    axis_y->setTitleText(QStringLiteral("Percent"));
    axis_y->setTitleBrush(QBrush(role_color("text_secondary")));
    chart->addAxis(axis_x, Qt::AlignBottom);
    chart->addAxis(axis_y, Qt::AlignLeft);
    line->attachAxis(axis_x);
    line->attachAxis(axis_y);
    markers->attachAxis(axis_x);
    markers->attachAxis(axis_y);
    fit_day_axis(axis_x, static_cast<int>(trend.labels.size()));
    axis_y->setRange(0.0, 100.0);
    chart->legend()->hide();
    return _make_chart_view(chart, 280);
}

QChartView *AnalyticsView::_create_hourly_pattern_chart() const
{
    const TimeOfDayBlocks blocks = data_->_get_time_of_day_blocks(selected_range_days_);
    QChart *chart = _base_chart(QStringLiteral("Daily Rhythm"));
    add_grouped_bars(chart, blocks.labels, false, { QStringLiteral("Active"), "primary", blocks.active_values },
        { QStringLiteral("Productive"), "accent", blocks.productive_values }, { 15.0, 5.0, 5.0 },
        QStringLiteral("Avg Minutes"));
    return _make_chart_view(chart, 320);
}

QChartView *AnalyticsView::_create_category_breakdown_chart(const CategoryShares &categories) const
{
    QChart *chart = _base_chart(QStringLiteral("Category Breakdown"));
    auto *series = new QPieSeries;
    const QColor label_color = role_color("text_primary");
    for (const auto &[category, percent] : categories) {
        if (percent <= 0)
            continue;
        QPieSlice *slice
            = series->append(category + QLatin1Char(' ') + QString::number(percent) + QLatin1Char('%'), percent);
        slice->setBrush(role_color(category_color_role(category)));
        slice->setLabelColor(label_color);
    }
    if (series->count() == 0) {
        QPieSlice *slice = series->append(QStringLiteral("No data"), 1);
        slice->setBrush(role_color("border"));
        slice->setLabelVisible(true);
        slice->setLabelColor(role_color("text_secondary"));
    }
    chart->addSeries(series);
    chart->legend()->hide();
    chart->legend()->setLabelColor(label_color);
    QChartView *view = _make_chart_view(chart, 220);
    keep_pie_labels_whole(view, series, std::nullopt);
    return view;
}

// ---- Highlights and breakdown ----

void AnalyticsView::_render_insights(const QStringList &insights)
{
    clear_layout(insights_content_);
    const QStringList lines = insights.isEmpty()
        ? QStringList { QStringLiteral(
            "No strong pattern stands out yet. Give Norvellix a little more usage history to work with.") }
        : insights.mid(0, 4);
    // Made inside the panel, so each label is styled once, against its final ancestors.
    QWidget *panel = insights_panel_;
    for (const QString &insight : lines)
        insights_content_->addWidget(panel_line(QStringLiteral("- ") + insight, "text_primary", panel));
}

void AnalyticsView::_render_breakdown(const CategoryShares &categories, const std::vector<TopAppEntry> &top_apps)
{
    clear_layout(breakdown_content_);
    breakdown_content_->addWidget(_create_category_breakdown_chart(categories));

    auto *list_frame = new QFrame(breakdown_panel_);
    // ".QFrame" matches the frame alone: its labels are frames too and would each get a box.
    list_frame->setStyleSheet(QStringLiteral(".QFrame { background: ") + palette_color("soft_surface")
        + QStringLiteral("; border: 1px solid ") + palette_color("border")
        + QStringLiteral("; border-radius: 14px; }"));
    auto *list = new QVBoxLayout(list_frame);
    list->setContentsMargins(14, 14, 14, 14);
    list->setSpacing(8);
    if (top_apps.empty()) {
        list->addWidget(panel_line(
            QStringLiteral("No app usage data has been collected yet for today."), "text_secondary", list_frame));
    }
    for (size_t i = 0; i < top_apps.size(); ++i) {
        const TopAppEntry &entry = top_apps[i];
        list->addWidget(panel_line(QString::number(i + 1) + QStringLiteral(". ") + entry.app_name
                + QStringLiteral("  |  ") + format_duration(static_cast<double>(entry.total_duration)),
            "text_primary", list_frame));
    }
    breakdown_content_->addWidget(list_frame);
}

} // namespace norvellix
