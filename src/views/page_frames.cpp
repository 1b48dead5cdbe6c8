#include "views/page_frames.h"

#include "config.h"

#include <QAbstractAxis>
#include <QCategoryAxis>
#include <QChart>
#include <QChartView>
#include <QColor>
#include <QEvent>
#include <QFont>
#include <QFontMetrics>
#include <QFrame>
#include <QGraphicsDropShadowEffect>
#include <QLabel>
#include <QLayout>
#include <QLegend>
#include <QPieSeries>
#include <QPieSlice>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QValueAxis>

#include <algorithm>
#include <cmath>
#include <memory>

namespace norvellix {

QString palette_color(const char *role)
{
    return config().COLORS.value(QString::fromLatin1(role));
}

bool is_light_theme()
{
    return config().CURRENT_THEME == QLatin1String("light");
}

QLabel *classed_label(const QString &text, const char *style_class, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setProperty("class", QString::fromLatin1(style_class));
    label->setText(text);
    return label;
}

QString translucent_frame_rule(const QString &object_name, const QString &other_start, const QString &other_end)
{
    const bool light = is_light_theme();
    return QStringLiteral("QFrame#%1 {\n"
                          "    background: qlineargradient(x1:0, y1:0, x2:1, y2:1,\n"
                          "        stop:0 rgba(255,255,255,%2),\n"
                          "        stop:1 rgba(255,255,255,%3));\n"
                          "    border-radius: 18px;\n"
                          "    border: 1px solid %4;\n"
                          "}\n")
        .arg(object_name, light ? QStringLiteral("0.92") : other_start, light ? QStringLiteral("1.00") : other_end,
            palette_color("border"));
}

ScrollPage build_scroll_page(QWidget *page)
{
    auto *root = new QVBoxLayout(page);
    root->setContentsMargins(0, 0, 0, 0);
    ScrollPage body;
    body.scroll = new QScrollArea;
    body.scroll->setWidgetResizable(true);
    body.scroll->setFrameShape(QFrame::NoFrame);
    body.scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    body.scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; border: none; }"));
    root->addWidget(body.scroll);
    body.content = new QWidget;
    body.main = new QVBoxLayout(body.content);
    body.main->setContentsMargins(8, 8, 8, 8);
    body.main->setSpacing(18);
    // In its place before it is filled: setWidget shows, and so styles, what the content holds
    // at that moment, and a page styled apart from its window is styled again, widget by
    // widget, when it joins the window. Added empty, the content's widgets are styled once,
    // when the window first shows them.
    body.scroll->setWidget(body.content);
    return body;
}

void clear_layout(QLayout *layout)
{
    if (!layout)
        return;
    while (layout->count() > 0) {
        std::unique_ptr<QLayoutItem> item(layout->takeAt(0));
        if (QWidget *widget = item->widget()) {
            widget->setParent(nullptr);
            widget->deleteLater();
        } else if (QLayout *nested = item->layout()) {
            clear_layout(nested);
        }
    }
}

QVBoxLayout *build_titled_panel(QFrame *frame, const QString &object_name, const QString &title,
    const QString &subtitle, int spacing, bool wrap_subtitle)
{
    frame->setObjectName(object_name);
    frame->setStyleSheet(translucent_frame_rule(object_name, QStringLiteral("0.06"), QStringLiteral("0.10"))
        + QStringLiteral("QLabel.panel-title {\n"
                         "    color: %1;\n"
                         "    font-size: 15px;\n"
                         "    font-weight: 800;\n"
                         "}\n"
                         "QLabel.panel-subtitle {\n"
                         "    color: %2;\n"
                         "    font-size: 12px;\n"
                         "}\n")
              .arg(palette_color("text_primary"), palette_color("text_secondary")));

    auto *layout = new QVBoxLayout(frame);
    layout->setContentsMargins(18, 18, 18, 18);
    layout->setSpacing(spacing);
    layout->addWidget(classed_label(title, "panel-title"));
    if (!subtitle.isEmpty()) {
        QLabel *subtitle_label = classed_label(subtitle, "panel-subtitle");
        subtitle_label->setWordWrap(wrap_subtitle);
        layout->addWidget(subtitle_label);
    }
    auto *content = new QVBoxLayout;
    content->setContentsMargins(0, 0, 0, 0);
    content->setSpacing(10);
    // Extra height goes to the body, so the title and subtitle stay together at the top even
    // when the body holds no more than a short label.
    layout->addLayout(content, 1);
    return content;
}

void add_card_shadow(QWidget *card, int blur_radius, int light_alpha, int other_alpha)
{
    const bool light = is_light_theme();
    auto *shadow = new QGraphicsDropShadowEffect(card);
    shadow->setBlurRadius(blur_radius);
    shadow->setColor(QColor(0, 0, 0, light ? light_alpha : other_alpha));
    shadow->setOffset(0, light ? 6 : 4);
    card->setGraphicsEffect(shadow);
}

void style_chart_axes(QAbstractAxis *axis_x, QValueAxis *axis_y)
{
    const QColor secondary(palette_color("text_secondary"));
    axis_x->setLabelsColor(secondary);
    axis_x->setGridLineVisible(false);
    axis_y->setLabelsColor(secondary);
    axis_y->setGridLineColor(QColor(palette_color("border")));
}

QCategoryAxis *day_axis(const QStringList &labels)
{
    const auto count = static_cast<int>(labels.size());
    const int step = std::max(1, (count + kMaxDayLabels - 1) / kMaxDayLabels);
    auto *axis = new QCategoryAxis;
    axis->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
    axis->setStartValue(-0.5);
    // From the first day: the last label would reach past the plot's right edge.
    for (int i = 0; i < count; i += step)
        axis->append(labels[i], i);
    fit_day_axis(axis, count);
    return axis;
}

void fit_day_axis(QCategoryAxis *axis, int count)
{
    axis->setRange(-0.5, std::max(count, 1) - 0.5);
}

double round_axis_step(double top, double min_step)
{
    constexpr int kMaxSteps = 5;
    constexpr double kMantissas[] = { 1.0, 2.0, 2.5, 5.0 };
    const double wanted = std::max(top, min_step);
    for (double scale = 0.01; scale < 1e12; scale *= 10.0) {
        for (double mantissa : kMantissas) {
            const double step = mantissa * scale;
            if (step + 1e-9 < min_step)
                continue;
            if (std::ceil(wanted / step - 1e-9) <= kMaxSteps)
                return step;
        }
    }
    return wanted;
}

void set_round_ticks(QValueAxis *axis, double top, double min_step)
{
    const double step = round_axis_step(top, min_step);
    const double end = std::ceil(std::max(top, min_step) / step - 1e-9) * step;
    axis->setRange(0.0, end);
    axis->setTickType(QValueAxis::TicksDynamic);
    axis->setTickAnchor(0.0);
    axis->setTickInterval(step);
    axis->setLabelFormat(step == std::floor(step) ? QStringLiteral("%.0f") : QStringLiteral("%.1f"));
}

namespace {

// Shows a pie's slice labels while the chart is wide enough for them beside the pie, else hides
// them and shows the legend at the right; it follows each resize of the chart view.
class PieLabelFitter final : public QObject {
public:
    PieLabelFitter(QChartView *view, QPieSeries *series, std::optional<Qt::Alignment> legend_when_fit)
        : QObject(view)
        , view_(view)
        , series_(series)
        , legend_when_fit_(legend_when_fit)
        , base_font_(view->chart()->legend()->font())
    {
        view->installEventFilter(this);
        fit();
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == view_ && event->type() == QEvent::Resize)
            fit();
        return false;
    }

private:
    void fit()
    {
        if (!view_ || !series_)
            return;
        const bool fits = pie_labels_fit(series_, view_->size());
        for (QPieSlice *slice : series_->slices())
            slice->setLabelVisible(fits);
        QLegend *legend = view_->chart()->legend();
        if (fits && !legend_when_fit_) {
            legend->setVisible(false);
            return;
        }
        legend->setAlignment(fits ? *legend_when_fit_ : Qt::AlignRight);
        legend->setFont(fits ? base_font_ : side_legend_font(series_, view_->width(), base_font_));
        legend->setVisible(true);
    }

    QPointer<QChartView> view_;
    QPointer<QPieSeries> series_;
    std::optional<Qt::Alignment> legend_when_fit_;
    QFont base_font_;
};

} // namespace

bool pie_labels_fit(const QPieSeries *series, const QSize &chart_size)
{
    int widest = 0;
    for (const QPieSlice *slice : series->slices())
        widest = std::max(widest, QFontMetrics(slice->labelFont()).horizontalAdvance(slice->label()));
    // Qt draws the pie over `pieSize` of the shorter side and each label past the end of an arm
    // of a sixth of the radius; a label may sit on either side of the pie.
    constexpr int kChrome = 40; // chart margins and the plot area's own inset
    const double side = std::max(0, std::min(chart_size.width(), chart_size.height()) - kChrome);
    const double diameter = side * series->pieSize();
    const double needed = diameter + 2.0 * (diameter / 2.0 * 0.2 + widest + 8.0);
    return needed <= chart_size.width() - kChrome;
}

QFont side_legend_font(const QPieSeries *series, int chart_width, const QFont &font)
{
    // Qt gives a legend at the side at most two fifths of the chart's width, less its colour
    // boxes and gaps, and cuts its texts short beyond that.
    constexpr double kSideShare = 0.4;
    constexpr int kMarker = 60;
    constexpr qreal kSmallest = 6.5;
    const double room = chart_width * kSideShare - kMarker;
    QFont fitted = font;
    if (fitted.pointSizeF() <= 0)
        fitted.setPointSizeF(9.0);
    for (qreal size = fitted.pointSizeF(); size >= kSmallest; size -= 0.5) {
        fitted.setPointSizeF(size);
        const QFontMetrics metrics(fitted);
        bool fits = true;
        for (const QPieSlice *slice : series->slices())
            fits = fits && metrics.horizontalAdvance(slice->label()) <= room;
        if (fits)
            break;
    }
    return fitted;
}

void keep_pie_labels_whole(QChartView *view, QPieSeries *series, std::optional<Qt::Alignment> legend_when_fit)
{
    new PieLabelFitter(view, series, legend_when_fit);
}

} // namespace norvellix
