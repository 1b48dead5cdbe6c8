#pragma once

// The look shared by the pages that show figures (the dashboard and the analytics tab):
// palette lookups, classed labels, the translucent titled panel, the card shadow, chart axes and
// the emptying of a layout whose widgets are replaced.

#include <QFont>
#include <QSize>
#include <QString>
#include <QStringList>

#include <optional>

class QAbstractAxis;
class QCategoryAxis;
class QChartView;
class QPieSeries;
class QFrame;
class QLabel;
class QLayout;
class QScrollArea;
class QValueAxis;
class QVBoxLayout;
class QWidget;

namespace norvellix {

// The colour text of a palette role in the live palette, read now.
QString palette_color(const char *role);
// Whether the theme key in force is "light".
bool is_light_theme();

// A label that a class rule of its frame's sheet styles ("QLabel.<style_class>"). The class is
// set before the label is first polished, so the rule applies from the start.
QLabel *classed_label(const QString &text, const char *style_class, QWidget *parent = nullptr);

// The rule of a translucent rounded frame selected by `object_name`: a white gradient from the
// top-left corner, nearly opaque (0.92 to 1.00) in the light theme and from `other_start` to
// `other_end` otherwise; radius 18 px, a 1 px `border`.
QString translucent_frame_rule(const QString &object_name, const QString &other_start, const QString &other_end);

// The scrolling body of a page: `page` gets a margin-less layout holding a frameless, transparent
// scroll area with no horizontal scroll bar, whose widget is `content`; `main` (margins 8,
// spacing 18) lays out `content`.
struct ScrollPage {
    QScrollArea *scroll = nullptr;
    QWidget *content = nullptr;
    QVBoxLayout *main = nullptr;
};
ScrollPage build_scroll_page(QWidget *page);

// Empties `layout`, nested layouts included; its widgets are detached at once and deleted by the
// event loop, since a refresh may run from inside one of these widgets' own events.
void clear_layout(QLayout *layout);

// The translucent rounded panel of `frame`, selected by `object_name`: a white gradient (nearly
// opaque in the light theme, faint otherwise), a title and, when not empty, a subtitle. Returns
// the empty body layout below them, which takes the panel's extra height.
QVBoxLayout *build_titled_panel(QFrame *frame, const QString &object_name, const QString &title,
    const QString &subtitle, int spacing, bool wrap_subtitle);

// The soft drop shadow of a figure card: offset 6 px down in the light theme, 4 px otherwise.
void add_card_shadow(QWidget *card, int blur_radius, int light_alpha, int other_alpha);

// The axes of a chart: labels in `text_secondary`; no grid across the categories, grid lines in
// `border` along the values.
void style_chart_axes(QAbstractAxis *axis_x, QValueAxis *axis_y);

// The most day labels an axis shows; a longer range labels every few days.
inline constexpr int kMaxDayLabels = 7;

// The x axis of a chart with one bar or point per day at 0, 1, ...: each of `labels` up to
// kMaxDayLabels days, else every n-th day from the first, so no label is ever cut
// short to fit. Fit it again with fit_day_axis after attaching a series to it.
QCategoryAxis *day_axis(const QStringList &labels);
void fit_day_axis(QCategoryAxis *axis, int count);

// The step of value-axis ticks from 0 to at least `top`: 1, 2, 2.5 or 5 times a power of ten,
// never below `min_step`, the smallest that needs at most five steps.
double round_axis_step(double top, double min_step);
// Ends `axis` on the first tick at or above `top`, ticks from 0 on round_axis_step, and labels
// without a fraction where the step is whole.
void set_round_ticks(QValueAxis *axis, double top, double min_step);

// Whether the slice labels of `series` fit beside its pie in a chart of `chart_size`.
bool pie_labels_fit(const QPieSeries *series, const QSize &chart_size);
// `font`, smaller where needed (down to 6.5 pt), so that the slice labels of `series` fit whole in a
// legend beside the pie in a chart `chart_width` wide.
QFont side_legend_font(const QPieSeries *series, int chart_width, const QFont &font);
// Keeps the slice labels of `series` whole whatever the width of `view`: they show while they fit
// (with the legend at `legend_when_fit`, or none), else the legend at the right names each slice
// with its share, in side_legend_font.
// Slice labels read the name and the share, so the legend tells the same.
void keep_pie_labels_whole(QChartView *view, QPieSeries *series, std::optional<Qt::Alignment> legend_when_fit);

} // namespace norvellix
