#pragma once

#include "views/analytics_data.h"
#include "views/analytics_view_base.h"
#include "views/timed_page.h"

#include <QDateTime>
#include <QFrame>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

class QChart;
class QChartView;
class QComboBox;
class QLabel;
class QTimer;
class QVBoxLayout;

namespace norvellix {

class Clock;

// A figure card of the analytics tab: a title, a large value in the card's colour and a line of
// explanation. Its look is fixed when it is built, from the theme and palette of that moment.
class InsightCard : public QFrame {
    Q_OBJECT

public:
    // `accent` is a colour text, used as given for the value.
    InsightCard(const QString &title, const QString &value, const QString &accent, const QString &detail);

    void update_content(const QString &value, const QString &detail);

    QLabel *title_label = nullptr;
    QLabel *value_label = nullptr;
    QLabel *detail_label = nullptr;
};

// A titled panel of the analytics tab; its owner fills `content_layout`.
class AnalyticsPanel : public QFrame {
    Q_OBJECT

public:
    explicit AnalyticsPanel(const QString &title, const QString &subtitle = QString());

    QVBoxLayout *content_layout = nullptr;
};

// The analytics page: the usage of the last 1, 7 or 30 days against the window before it. The
// figures follow every minute; the three time-series charts at most every five minutes, unless a
// refresh or a change of range forces them. The first figures come 250 ms after construction.
// Off screen the timers read nothing; the first time it is seen again each skipped one runs once.
class AnalyticsView : public AnalyticsViewBase, public TimedPage {
    Q_OBJECT

public:
    // `data` answers every figure; `clock` gives the wall time of the chart gate. Both must
    // outlive the view. A failure while the page is built reaches the caller.
    AnalyticsView(std::shared_ptr<const AnalyticsData> data, const Clock &clock);

    // The summary, then the charts, forced. A failure reaches the caller.
    void refresh() override;
    void set_on_screen(bool on_screen) override;
    bool on_screen() const { return gate_.on_screen(); }
    // Takes the day count of the selector's current item (7 when it has none or 0), then
    // refreshes.
    void _change_range();
    // Cards, hero sentence, chips, highlights and breakdown of the selected range.
    void _refresh_summary_content();
    // Rebuilds the three time-series charts when forced, or when the last rebuild began at least
    // one chart interval ago on the local wall clock (none yet counts as long ago).
    void _refresh_chart_content(bool force = false);
    // Puts a new view of each time-series chart in place of the old one; each new view is
    // complete before its holder is emptied.
    void _rebuild_charts();
    // Empties `layout`, handing its widgets to deferred deletion, and adds `widget`.
    static void _replace_layout_widget(QVBoxLayout *layout, QWidget *widget);

    // The frame every chart of the page is drawn in, and the view that shows one.
    QChart *_base_chart(const QString &title) const;
    QChartView *_make_chart_view(QChart *chart, int min_height) const;

    // New chart views of the selected range.
    QChartView *_create_period_comparison() const;
    QChartView *_create_productivity_trend() const;
    QChartView *_create_hourly_pattern_chart() const;
    QChartView *_create_category_breakdown_chart(const CategoryShares &categories) const;

    // The two right-hand panels, rebuilt from scratch.
    void _render_insights(const QStringList &insights);
    void _render_breakdown(const CategoryShares &categories, const std::vector<TopAppEntry> &top_apps);

    // Entry points of the timers and the selector: a failure prints one line and ends the pass.
    void _on_first_load();
    void _on_summary_tick();
    void _on_chart_tick();
    void _on_range_changed();

    int chart_refresh_interval_ms() const { return chart_refresh_interval_ms_; }
    int summary_refresh_interval_ms() const { return summary_refresh_interval_ms_; }
    // The local wall-clock date-time read at the start of the last chart rebuild that completed
    // through `_refresh_chart_content`, as fields without a zone (held in a UTC date-time).
    std::optional<QDateTime> last_chart_refresh() const;
    int selected_range_days() const { return selected_range_days_; }

    InsightCard *card_average() const { return card_average_; }
    InsightCard *card_best_hour() const { return card_best_hour_; }
    InsightCard *card_focus() const { return card_focus_; }
    InsightCard *card_balance() const { return card_balance_; }
    QLabel *hero_body() const { return hero_body_; }
    QComboBox *range_combo() const { return range_combo_; }
    QLabel *hero_chip_1() const { return hero_chip_1_; }
    QLabel *hero_chip_2() const { return hero_chip_2_; }
    QLabel *hero_chip_3() const { return hero_chip_3_; }
    AnalyticsPanel *weekly_panel() const { return weekly_panel_; }
    QVBoxLayout *weekly_chart_holder() const { return weekly_chart_holder_; }
    AnalyticsPanel *productivity_panel() const { return productivity_panel_; }
    QVBoxLayout *productivity_chart_holder() const { return productivity_chart_holder_; }
    AnalyticsPanel *hourly_panel() const { return hourly_panel_; }
    QVBoxLayout *hourly_chart_holder() const { return hourly_chart_holder_; }
    AnalyticsPanel *insights_panel() const { return insights_panel_; }
    QVBoxLayout *insights_content() const { return insights_content_; }
    AnalyticsPanel *breakdown_panel() const { return breakdown_panel_; }
    QVBoxLayout *breakdown_content() const { return breakdown_content_; }
    QTimer *summary_timer() const { return summary_timer_; }
    QTimer *chart_timer() const { return chart_timer_; }

private:
    void _build_ui();
    QFrame *_build_hero_panel();
    void _setup_timers();

    std::shared_ptr<const AnalyticsData> data_;
    const Clock &clock_;

    const int chart_refresh_interval_ms_ = 300000;
    const int summary_refresh_interval_ms_ = 60000;
    // Local wall-clock microseconds without a zone.
    std::optional<std::int64_t> last_chart_refresh_us_;
    int selected_range_days_ = 7;

    InsightCard *card_average_ = nullptr;
    InsightCard *card_best_hour_ = nullptr;
    InsightCard *card_focus_ = nullptr;
    InsightCard *card_balance_ = nullptr;
    QLabel *hero_body_ = nullptr;
    QComboBox *range_combo_ = nullptr;
    QLabel *hero_chip_1_ = nullptr;
    QLabel *hero_chip_2_ = nullptr;
    QLabel *hero_chip_3_ = nullptr;
    AnalyticsPanel *weekly_panel_ = nullptr;
    QVBoxLayout *weekly_chart_holder_ = nullptr;
    AnalyticsPanel *productivity_panel_ = nullptr;
    QVBoxLayout *productivity_chart_holder_ = nullptr;
    AnalyticsPanel *hourly_panel_ = nullptr;
    QVBoxLayout *hourly_chart_holder_ = nullptr;
    AnalyticsPanel *insights_panel_ = nullptr;
    QVBoxLayout *insights_content_ = nullptr;
    AnalyticsPanel *breakdown_panel_ = nullptr;
    QVBoxLayout *breakdown_content_ = nullptr;
    QTimer *summary_timer_ = nullptr;
    QTimer *chart_timer_ = nullptr;
    RefreshGate gate_;
};

} // namespace norvellix
