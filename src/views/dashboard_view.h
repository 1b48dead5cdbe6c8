#pragma once

#include "base/clock.h"
#include "base/diag.h"
#include "core/database/database_stats_types.h"
#include "core/monitor_types.h"
#include "views/dashboard_view_base.h"
#include "views/timed_page.h"

#include <QFrame>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

class QContextMenuEvent;
class QHBoxLayout;
class QLabel;
class QLayout;
class QScrollArea;
class QTimer;
class QVBoxLayout;

namespace norvellix {

class ActivityMonitor;
class DashboardStore;

// What one refresh pass gathers. A failed read leaves its default in place.
struct DashboardData {
    TodayUsage today_usage;
    FocusSessionsToday focus_stats;
    double productive_ratio = 0.0;
    TrendComparison trend;
    std::vector<TopAppEntry> top_apps; // at most five, the live session merged in
    MonitorStatus monitor_status;
    std::optional<int> best_hour;
};

// The last foreground switch the monitor reported; both fields are absent before the first.
struct CurrentActivity {
    std::optional<QString> app_name;
    std::optional<bool> is_idle;
};

struct AssistantReply {
    QString text;
    ReplyData structured_data;
};

// One figure with its title and a line of explanation. Its look is fixed when it is built, from
// the theme and palette of that moment; the accent colours the figure and the border under the
// mouse.
class ModernStatCard : public QFrame {
    Q_OBJECT

public:
    ModernStatCard(const QString &title, const QString &value, const QString &accent_color,
        const QString &description = QString());

    void set_value(const QString &text);
    void set_description(const QString &text);

    QLabel *lbl_title = nullptr;
    QLabel *lbl_value = nullptr;
    QLabel *lbl_desc = nullptr;

protected:
    // "Export Data" names the card in a diagnostic line; "View Details" does nothing yet.
    void contextMenuEvent(QContextMenuEvent *event) override;
};

// A plain placeholder with a card's height that holds the card row until the first figures.
class SkeletonCard : public QFrame {
    Q_OBJECT

public:
    SkeletonCard();
};

// A titled panel; its creator fills `content_layout`.
class PanelFrame : public QFrame {
    Q_OBJECT

public:
    explicit PanelFrame(const QString &title, const QString &subtitle = QString());

    QLabel *title_label = nullptr;
    QVBoxLayout *content_layout = nullptr;
};

// The dashboard page: today's figures, refreshed every 15 s and on demand, with the monitor's
// unsaved session added to the stored figures. Off screen its timers read nothing; the first
// time it is seen again each skipped timer runs once.
class DashboardView : public DashboardViewBase, public TimedPage {
    Q_OBJECT

public:
    // `store` and `clock` must outlive the view's work; the first pass runs 800 ms after
    // construction.
    DashboardView(std::shared_ptr<DashboardStore> store, Clock &clock);
    ~DashboardView() override;

    void refresh() override;
    void set_activity_monitor(ActivityMonitor *monitor) override;
    void show_assistant_response(const QString &response_text, const ReplyData &structured_data = {}) override;
    void update_activity_display(const norvellix::ActivityUpdate &update) override;
    void on_idle_started() override;
    void on_idle_ended() override;
    void on_monitoring_state_changed(const QString &state) override;
    void on_foreground_unseen_changed(const QString &reason) override;
    void set_on_screen(bool on_screen) override;
    bool on_screen() const { return gate_.on_screen(); }

    // One pass: gathers, fills the cards and the hero, rebuilds the charts when forced or due,
    // renders both lower panels. A failure ends the pass where it happened and reaches the caller.
    void update_all_stats(bool force_charts = true);
    void _refresh_charts_only();
    bool _should_refresh_charts() const;
    DashboardData _gather_dashboard_data();

    // The query's result, or `fallback` after one diagnostic line.
    template <typename T, typename Query> static T _safe_call(Query &&query, T fallback)
    {
        try {
            return query();
        } catch (...) {
            diag_line(QStringLiteral("Dashboard data error: ") + current_error_text());
            return fallback;
        }
    }

    // The stored top applications with the monitor's running session added, largest first, at
    // most five.
    static std::vector<TopAppEntry> _merge_live_top_apps(
        const std::vector<TopAppEntry> &top_apps, const MonitorStatus &monitor_status);

    // Texts derived from the figures.
    void _update_hero(const DashboardData &data);
    static int _productivity_percent(double ratio);
    static QString _screen_description(std::int64_t active_seconds);
    static QString _productivity_description(int score, std::optional<int> best_hour);
    static QString _trend_value(double delta);
    static QString _trend_description(double delta);
    // As the two above, or that there is nothing to compare with when no earlier day holds usage.
    static QString _trend_value(const TrendComparison &trend);
    static QString _trend_description(const TrendComparison &trend);
    static QString _top_app_note(const QString &app_name);
    static QString _build_wellbeing_summary(const DashboardData &data);
    static QString _build_recommendation(const DashboardData &data);

    // The two lower panels, rebuilt from scratch on every pass.
    void _render_top_apps(const std::vector<TopAppEntry> &top_apps);
    void _render_insights_panel(const DashboardData &data);
    // "Wellbeing " and the name of the companion in force on the wellbeing panel.
    void _update_companion_name();
    // `parent`, when given, is the widget the chip will sit in.
    static QFrame *_fact_chip(const QString &title, const QString &value, QWidget *parent = nullptr);
    // Empties `layout`, nested layouts included; its widgets are detached at once and deleted
    // by the event loop.
    static void _clear_layout(QLayout *layout);

    // The seven-day hours (seven zeros when the read fails or is empty) and the weekday names
    // under them, today last.
    std::vector<double> _get_daily_hours();
    QStringList _get_chart_day_labels() const;
    // A new view of the seven-day chart.
    QWidget *_create_daily_chart();
    // A new view of today's category pie, or a label saying there is nothing to show yet.
    QWidget *_create_category_chart();
    // Replaces both charts with new ones read afresh; a failure leaves both layouts empty.
    void _rebuild_chart_views();
    // Until the page has painted once, each chart panel holds an empty placeholder of the chart's
    // height: the page is built and shown without them, and they are read and built right after
    // its first frame (or by a refresh that comes first). A page never shown builds none.
    void _show_chart_placeholders();
    bool charts_built = false;

    // Placeholders take the real cards' place in the row until the first pass puts them back.
    void _show_loading_state();
    void _hide_loading_state();

    QPointer<ActivityMonitor> activity_monitor;
    CurrentActivity current_activity;
    // The monitor's last state ("running", "paused", "stopped"); empty before the first.
    QString monitoring_state;
    // Why the active window cannot be seen here; empty when it can.
    QString unseen_reason;
    AssistantReply latest_assistant_response;
    bool _data_loaded = false;
    QList<SkeletonCard *> skeleton_cards;
    QList<ModernStatCard *> real_cards;
    const int stats_refresh_interval_ms = 15000;
    const int chart_refresh_interval_ms = 300000;
    std::optional<WallTime> last_chart_refresh;
    QTimer *stats_timer = nullptr;
    QTimer *chart_timer = nullptr;

    // The page.
    QScrollArea *scroll = nullptr;
    QFrame *hero_panel = nullptr;
    QLabel *hero_title = nullptr;
    QLabel *hero_body = nullptr;
    QLabel *current_app_chip = nullptr;
    QLabel *status_chip = nullptr;
    QLabel *last_refresh_chip = nullptr;
    QHBoxLayout *stats_row = nullptr;
    ModernStatCard *card_screen = nullptr;
    ModernStatCard *card_productivity = nullptr;
    ModernStatCard *card_focus = nullptr;
    ModernStatCard *card_trend = nullptr;
    PanelFrame *daily_chart_panel = nullptr;
    QVBoxLayout *daily_chart_layout = nullptr;
    PanelFrame *category_chart_panel = nullptr;
    QVBoxLayout *category_chart_layout = nullptr;
    PanelFrame *apps_panel = nullptr;
    QVBoxLayout *apps_content = nullptr;
    PanelFrame *insights_panel = nullptr;
    QVBoxLayout *insights_content = nullptr;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    // Writes the text of one of the hero's live chips.
    virtual void _set_chip_text(QLabel *chip, const QString &text);
    // "Status: Paused" or "Status: Stopped" for a monitor that is not running, else "Status:
    // Idle" or "Status: Active" by the last idle state.
    QString _status_text() const;

private:
    void _build_ui();
    QFrame *_build_hero_panel();
    void _setup_timers();
    // Timer entry points: a failed pass stops where it failed and is not reported.
    void _on_first_load();
    void _on_stats_tick();
    void _on_chart_tick();
    void _on_first_paint();

    std::shared_ptr<DashboardStore> store_;
    Clock &clock_;
    // The texts the two panels show now; nothing before the first render.
    std::optional<QStringList> top_apps_shown_;
    std::optional<QStringList> insights_shown_;
    RefreshGate gate_;
};

} // namespace norvellix
