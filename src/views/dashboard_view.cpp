#include "views/dashboard_view.h"

#include "base/numbers.h"
#include "config.h"
#include "core/identity/app_identity.h"
#include "core/monitor.h"
#include "views/companion_names.h"
#include "views/dashboard_store.h"
#include "views/format_duration.h"
#include "views/page_frames.h"

#include <QAction>
#include <QAreaSeries>
#include <QCategoryAxis>
#include <QChart>
#include <QChartView>
#include <QColor>
#include <QContextMenuEvent>
#include <QDate>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QLineSeries>
#include <QLinearGradient>
#include <QMenu>
#include <QPen>
#include <QPieSeries>
#include <QPieSlice>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>
#include <QValueAxis>

#include <algorithm>
#include <cmath>
#include <ctime>
#include <utility>

namespace norvellix {

namespace {

QString rgba_text(const QColor &c)
{
    return QStringLiteral("rgba(%1,%2,%3,%4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alpha());
}

// The rounded surface of a list row, a fact chip and the assistant box. The leading dot limits
// the rule to the frame itself: its labels are frames too and would otherwise each get a box.
QString surface_rule()
{
    return QStringLiteral(".QFrame {background: ") + palette_color("soft_surface")
        + QStringLiteral(";border: 1px solid ") + palette_color("border") + QStringLiteral(";border-radius: 12px;}");
}

// The least height of either chart, and of the placeholder that stands for it until it is built.
constexpr int kChartHeight = 270;

QString hour_text(int hour)
{
    return QStringLiteral("%1:00").arg(hour, 2, 10, QLatin1Char('0'));
}

} // namespace

// ---- Cards and panels ----

ModernStatCard::ModernStatCard(
    const QString &title, const QString &value, const QString &accent_color, const QString &description)
{
    setObjectName(QStringLiteral("modern-card"));
    setMinimumWidth(185);
    setMinimumHeight(140);
    setMaximumHeight(180);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);

    add_card_shadow(this, 20, 85, 60);
    // "#RRGGBBAA" would be read as ARGB, so the see-through accent is written as rgba().
    QColor hover(accent_color);
    hover.setAlpha(96);
    setStyleSheet(translucent_frame_rule(objectName(), QStringLiteral("0.10"), QStringLiteral("0.14"))
        + QStringLiteral("QFrame#modern-card:hover {\n"
                         "    border: 1px solid %1;\n"
                         "}\n"
                         "QLabel.title {\n"
                         "    color: %2;\n"
                         "    font-size: 12px;\n"
                         "    font-weight: 700;\n"
                         "    letter-spacing: 1px;\n"
                         "}\n"
                         "QLabel.value {\n"
                         "    color: %3;\n"
                         "    font-size: 30px;\n"
                         "    font-weight: 900;\n"
                         "}\n"
                         "QLabel.desc {\n"
                         "    color: %4;\n"
                         "    font-size: 12px;\n"
                         "}\n")
              .arg(rgba_text(hover), palette_color("text_primary"), accent_color, palette_color("text_secondary")));

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(18, 18, 18, 18);
    layout->setSpacing(8);
    lbl_title = classed_label(title, "title");
    lbl_value = classed_label(value, "value");
    lbl_desc = classed_label(description, "desc");
    lbl_desc->setWordWrap(true);
    layout->addWidget(lbl_title);
    layout->addWidget(lbl_value);
    layout->addWidget(lbl_desc);
    layout->addStretch();
}

void ModernStatCard::set_value(const QString &text)
{
    lbl_value->setText(text);
}

void ModernStatCard::set_description(const QString &text)
{
    lbl_desc->setText(text);
}

void ModernStatCard::contextMenuEvent(QContextMenuEvent *event)
{
    QMenu menu(this);
    QAction *export_action = menu.addAction(QStringLiteral("Export Data"));
    menu.addAction(QStringLiteral("View Details"));
    if (menu.exec(event->globalPos()) == export_action)
        diag_line(QStringLiteral("Exporting data for: ") + lbl_title->text());
    event->accept();
}

SkeletonCard::SkeletonCard()
{
    setMinimumWidth(220);
    setMinimumHeight(140);
    setMaximumHeight(180);
    setStyleSheet(
        QStringLiteral("QFrame {\n"
                       "    background: qlineargradient(x1:0, y1:0, x2:1, y2:0,\n"
                       "        stop:0 %1,\n"
                       "        stop:0.5 %2,\n"
                       "        stop:1 %1);\n"
                       "    border-radius: 18px;\n"
                       "    border: 1px solid %3;\n"
                       "}\n")
            .arg(palette_color("soft_surface"), palette_color("soft_surface_hover"), palette_color("border")));
}

PanelFrame::PanelFrame(const QString &title, const QString &subtitle)
{
    content_layout = build_titled_panel(this, QStringLiteral("panel-frame"), title, subtitle, 14, false);
    title_label = qobject_cast<QLabel *>(layout()->itemAt(0)->widget());
}

// ---- DashboardView: construction ----

DashboardView::DashboardView(std::shared_ptr<DashboardStore> store, Clock &clock)
    : store_(std::move(store))
    , clock_(clock)
{
    _build_ui();
    _setup_timers();
    _update_companion_name();
    _show_loading_state();
    QTimer::singleShot(800, this, &DashboardView::_on_first_load);
}

DashboardView::~DashboardView()
{
    // Cards taken out of the row while the placeholders show belong to nobody else.
    for (ModernStatCard *card : std::as_const(real_cards)) {
        if (card && !card->parent())
            delete card;
    }
}

void DashboardView::_build_ui()
{
    const ScrollPage page = build_scroll_page(this);
    scroll = page.scroll;
    QVBoxLayout *main = page.main;

    hero_panel = _build_hero_panel();
    main->addWidget(hero_panel, 0);

    stats_row = new QHBoxLayout;
    stats_row->setSpacing(14);
    card_screen = new ModernStatCard(QStringLiteral("Screen Time"), QStringLiteral("0h 0m"), palette_color("primary"),
        QStringLiteral("Active usage logged today"));
    card_productivity = new ModernStatCard(QStringLiteral("Productivity"), QStringLiteral("0%"),
        palette_color("accent"), QStringLiteral("Share of active time spent in productive apps"));
    card_focus = new ModernStatCard(QStringLiteral("Focus Sessions"), QStringLiteral("0"), palette_color("warning"),
        QStringLiteral("Completed intentional work blocks"));
    card_trend = new ModernStatCard(QStringLiteral("Trend"), QStringLiteral("Stable"), palette_color("primary"),
        QStringLiteral("Compared with your recent average"));
    real_cards = { card_screen, card_productivity, card_focus, card_trend };
    for (ModernStatCard *card : std::as_const(real_cards))
        stats_row->addWidget(card, 1);
    main->addLayout(stats_row, 0);

    auto *charts_row = new QHBoxLayout;
    charts_row->setSpacing(18);
    daily_chart_panel
        = new PanelFrame(QStringLiteral("Weekly Screen Trend"), QStringLiteral("Past seven days of active usage"));
    daily_chart_layout = new QVBoxLayout;
    daily_chart_panel->content_layout->addLayout(daily_chart_layout);
    category_chart_panel
        = new PanelFrame(QStringLiteral("App Categories"), QStringLiteral("How today's time is distributed"));
    category_chart_layout = new QVBoxLayout;
    category_chart_panel->content_layout->addLayout(category_chart_layout);
    charts_row->addWidget(daily_chart_panel, 2);
    charts_row->addWidget(category_chart_panel, 1);
    main->addLayout(charts_row, 1);

    auto *bottom_row = new QHBoxLayout;
    bottom_row->setSpacing(18);
    apps_panel
        = new PanelFrame(QStringLiteral("Top Apps Today"), QStringLiteral("What is taking your attention right now"));
    apps_content = new QVBoxLayout;
    apps_panel->content_layout->addLayout(apps_content);
    insights_panel = new PanelFrame(
        QStringLiteral("Wellbeing Zephel"), QStringLiteral("Live interpretation of your digital habits"));
    insights_content = new QVBoxLayout;
    insights_panel->content_layout->addLayout(insights_content);
    bottom_row->addWidget(apps_panel, 1);
    bottom_row->addWidget(insights_panel, 1);
    main->addLayout(bottom_row, 1);

    _show_chart_placeholders();
    _render_top_apps({});
    _render_insights_panel(DashboardData {});
}

QFrame *DashboardView::_build_hero_panel()
{
    auto *panel = new QFrame;
    panel->setObjectName(QStringLiteral("hero-panel"));
    const QString chip_bg = palette_color("soft_surface");
    panel->setStyleSheet(QStringLiteral("QFrame#hero-panel { background: %1; border: 1px solid %2; "
                                        "border-radius: 22px; }\n"
                                        "QLabel.hero-eyebrow { color: %3; font-size: 12px; font-weight: 700; "
                                        "letter-spacing: 1px; }\n"
                                        "QLabel.hero-title { color: %4; font-size: 28px; font-weight: 900; }\n"
                                        "QLabel.hero-body { color: %5; font-size: 13px; }\n"
                                        "QLabel.hero-chip { color: %4; background: %6; border: 1px solid %2; "
                                        "border-radius: 10px; padding: 8px 12px; font-size: 12px; "
                                        "font-weight: 700; }\n")
                             .arg(palette_color("hero_bg"), palette_color("border"), palette_color("hero_eyebrow"),
                                 palette_color("text_primary"), palette_color("text_secondary"), chip_bg));

    auto *layout = new QHBoxLayout(panel);
    layout->setContentsMargins(20, 18, 20, 18);
    layout->setSpacing(16);

    auto *left = new QVBoxLayout;
    QLabel *eyebrow = classed_label(QStringLiteral("HOME"), "hero-eyebrow");
    hero_title = classed_label(QStringLiteral("Your digital day at a glance"), "hero-title");
    hero_body = classed_label(
        QStringLiteral(
            "Norvellix is tracking focus, drift, and screen load so the dashboard can stay useful in real time."),
        "hero-body");
    hero_body->setWordWrap(true);
    left->addWidget(eyebrow, 0);
    left->addWidget(hero_title, 0);
    left->addWidget(hero_body, 0);

    auto *right = new QVBoxLayout;
    right->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    right->setSpacing(8);
    current_app_chip = classed_label(QStringLiteral("Current app: Waiting for activity"), "hero-chip");
    current_app_chip->setTextFormat(Qt::PlainText);
    status_chip = classed_label(QStringLiteral("Status: Active"), "hero-chip");
    // It may carry a long hint from the desktop (with a command and a path): wrapped within the
    // column, never widening the page.
    status_chip->setTextFormat(Qt::PlainText);
    status_chip->setWordWrap(true);
    last_refresh_chip = classed_label(QStringLiteral("Updated: --"), "hero-chip");
    for (QLabel *chip : { current_app_chip, status_chip, last_refresh_chip })
        right->addWidget(chip, 0, Qt::AlignRight);

    layout->addLayout(left, 3);
    layout->addLayout(right, 2);
    return panel;
}

void DashboardView::_setup_timers()
{
    stats_timer = new QTimer(this);
    stats_timer->setInterval(stats_refresh_interval_ms);
    connect(stats_timer, &QTimer::timeout, this, &DashboardView::_on_stats_tick);
    stats_timer->start();

    chart_timer = new QTimer(this);
    chart_timer->setInterval(chart_refresh_interval_ms);
    connect(chart_timer, &QTimer::timeout, this, &DashboardView::_on_chart_tick);
    chart_timer->start();
}

namespace {

// The timer passes the refresh gate tracks.
constexpr unsigned kFirstLoadPass = 1;
constexpr unsigned kStatsPass = 2;
constexpr unsigned kChartPass = 4;

} // namespace

void DashboardView::set_on_screen(bool on_screen)
{
    const unsigned skipped = gate_.set_on_screen(on_screen);
    // The first load is a whole refresh; otherwise the charts come first, so the statistics pass
    // after them finds them fresh and does not build them twice.
    if (skipped & kFirstLoadPass) {
        _on_first_load();
        return;
    }
    if (skipped & kChartPass)
        _on_chart_tick();
    if (skipped & kStatsPass)
        _on_stats_tick();
}

void DashboardView::_on_first_load()
{
    if (!gate_.admit(kFirstLoadPass))
        return;
    try {
        refresh();
    } catch (...) {
    }
}

void DashboardView::_on_stats_tick()
{
    if (!gate_.admit(kStatsPass))
        return;
    try {
        update_all_stats(false);
    } catch (...) {
    }
}

void DashboardView::_on_chart_tick()
{
    if (!gate_.admit(kChartPass))
        return;
    try {
        _refresh_charts_only();
    } catch (...) {
    }
}

// ---- Refresh cycle ----

DashboardData DashboardView::_gather_dashboard_data()
{
    DashboardStore &store = *store_;
    DashboardData data;
    data.today_usage = _safe_call([&] { return store.get_today_usage(); }, TodayUsage {});
    data.focus_stats = _safe_call([&] { return store.get_focus_sessions_today(); }, FocusSessionsToday {});
    data.productive_ratio = _safe_call([&] { return store.get_productive_ratio_today(); }, 0.0);
    data.trend = _safe_call([&] { return store.get_trend_comparison(7); }, TrendComparison {});
    std::vector<TopAppEntry> stored
        = _safe_call([&] { return store.get_top_apps_today(5); }, std::vector<TopAppEntry> {});
    if (activity_monitor) {
        data.monitor_status = activity_monitor->get_current_status();
        monitoring_state = data.monitor_status.status;
    }
    data.top_apps = _merge_live_top_apps(stored, data.monitor_status);
    data.best_hour = _safe_call([&] { return store.get_most_productive_hour_today(); }, std::optional<int> {});
    return data;
}

std::vector<TopAppEntry> DashboardView::_merge_live_top_apps(
    const std::vector<TopAppEntry> &top_apps, const MonitorStatus &monitor_status)
{
    // Insertion order is kept, so a stable sort leaves equal totals in the database's order and
    // puts a newcomer after a stored entry of the same total.
    std::vector<TopAppEntry> totals;
    const auto add = [&totals](const QString &name, std::int64_t seconds) {
        auto found = std::find_if(
            totals.begin(), totals.end(), [&name](const TopAppEntry &entry) { return entry.app_name == name; });
        if (found == totals.end())
            totals.push_back(TopAppEntry { name, seconds });
        else
            found->total_duration += seconds;
    };
    for (const TopAppEntry &entry : top_apps)
        add(entry.app_name, entry.total_duration);
    const QString current_app = monitor_status.current_app.value_or(QString());
    if (!current_app.isEmpty() && monitor_status.current_session_seconds > 0)
        add(current_app, monitor_status.current_session_seconds);
    std::stable_sort(totals.begin(), totals.end(),
        [](const TopAppEntry &a, const TopAppEntry &b) { return a.total_duration > b.total_duration; });
    if (totals.size() > 5)
        totals.resize(5);
    return totals;
}

void DashboardView::update_all_stats(bool force_charts)
{
    const DashboardData data = _gather_dashboard_data();
    _hide_loading_state();
    _data_loaded = true;

    const std::int64_t active_seconds = data.today_usage.active_time + data.monitor_status.current_session_seconds;
    const std::int64_t focus_minutes = data.focus_stats.total_minutes;
    const int productivity_percent = _productivity_percent(data.productive_ratio);

    card_screen->set_value(format_duration(static_cast<double>(active_seconds)));
    card_screen->set_description(_screen_description(active_seconds));
    card_productivity->set_value(QString::number(productivity_percent) + QLatin1Char('%'));
    card_productivity->set_description(_productivity_description(productivity_percent, data.best_hour));
    card_focus->set_value(QString::number(data.focus_stats.completed));
    // The plural stays for one session, as the page always read.
    card_focus->set_description(format_duration(static_cast<double>(focus_minutes * 60))
        + QStringLiteral(" logged across ") + QString::number(data.focus_stats.total) + QStringLiteral(" sessions"));
    card_trend->set_value(_trend_value(data.trend));
    card_trend->set_description(_trend_description(data.trend));

    _update_hero(data);

    if (force_charts || _should_refresh_charts()) {
        _rebuild_chart_views();
        last_chart_refresh = clock_.now();
    }
    _render_top_apps(data.top_apps);
    _render_insights_panel(data);
}

void DashboardView::_refresh_charts_only()
{
    _rebuild_chart_views();
    last_chart_refresh = clock_.now();
}

bool DashboardView::_should_refresh_charts() const
{
    if (!last_chart_refresh)
        return true;
    // Wall time on purpose: a clock set back stops the statistics ticks from rebuilding until
    // the next chart tick stamps a new time.
    const auto elapsed_us = (clock_.now() - *last_chart_refresh).count();
    return elapsed_us >= static_cast<std::int64_t>(chart_refresh_interval_ms) * 1000;
}

void DashboardView::refresh()
{
    update_all_stats(true);
    _update_companion_name();
}

void DashboardView::_update_companion_name()
{
    try {
        const QString name = companion_display_name(companion_in_force(store_->get_companion_character()));
        insights_panel->title_label->setTextFormat(Qt::PlainText);
        insights_panel->title_label->setText(QStringLiteral("Wellbeing ") + name);
    } catch (...) {
        // The name shown stays; the figures still refresh.
        diag_line(QStringLiteral("Could not read the companion: ") + current_error_text());
    }
}

// ---- Slots ----

void DashboardView::set_activity_monitor(ActivityMonitor *monitor)
{
    activity_monitor = monitor;
}

void DashboardView::update_activity_display(const ActivityUpdate &update)
{
    try {
        current_activity.app_name = update.app_name;
        current_activity.is_idle = update.is_idle;
        _set_chip_text(current_app_chip, QStringLiteral("Current app: ") + update.app_name);
        _set_chip_text(status_chip, _status_text());
    } catch (...) {
        diag_line(QStringLiteral("Error updating activity display: ") + current_error_text());
    }
}

void DashboardView::on_idle_started()
{
    current_activity.is_idle = true;
    _set_chip_text(status_chip, _status_text());
}

void DashboardView::on_idle_ended()
{
    current_activity.is_idle = false;
    _set_chip_text(status_chip, _status_text());
}

void DashboardView::on_monitoring_state_changed(const QString &state)
{
    monitoring_state = state;
    // A pause or a stop ends the idle period; a monitor that runs again starts out active.
    if (state != QLatin1String("running"))
        current_activity.is_idle = false;
    _set_chip_text(status_chip, _status_text());
}

void DashboardView::on_foreground_unseen_changed(const QString &reason)
{
    unseen_reason = reason;
    _set_chip_text(status_chip, _status_text());
}

QString DashboardView::_status_text() const
{
    if (monitoring_state == QLatin1String("paused"))
        return QStringLiteral("Status: Paused");
    if (monitoring_state == QLatin1String("stopped"))
        return QStringLiteral("Status: Stopped");
    if (!unseen_reason.isEmpty())
        return QStringLiteral("Status: Can't see the active window: ") + unseen_reason;
    return current_activity.is_idle.value_or(false) ? QStringLiteral("Status: Idle") : QStringLiteral("Status: Active");
}

void DashboardView::_set_chip_text(QLabel *chip, const QString &text)
{
    chip->setText(text);
}

void DashboardView::show_assistant_response(const QString &response_text, const ReplyData &structured_data)
{
    latest_assistant_response = AssistantReply { response_text, structured_data };
    if (_data_loaded)
        _render_insights_panel(_gather_dashboard_data());
}

// ---- Texts ----

int DashboardView::_productivity_percent(double ratio)
{
    return static_cast<int>(round_half_even(ratio * 100.0, 0));
}

void DashboardView::_update_hero(const DashboardData &data)
{
    const std::int64_t active_seconds = data.today_usage.active_time + data.monitor_status.current_session_seconds;
    const std::int64_t idle_seconds = data.today_usage.idle_time;
    QString current_app;
    if (data.monitor_status.current_app && !data.monitor_status.current_app->isEmpty())
        current_app = *data.monitor_status.current_app;
    else
        current_app = current_activity.app_name.value_or(QStringLiteral("Waiting for activity"));

    hero_body->setText(QStringLiteral("Today includes ") + format_duration(static_cast<double>(active_seconds))
        + QStringLiteral(" of active screen time and ") + format_duration(static_cast<double>(idle_seconds))
        + QStringLiteral(" idle time. The dashboard is tuned to keep focus, balance, and drift visible."));
    _set_chip_text(current_app_chip, QStringLiteral("Current app: ") + current_app);
    unseen_reason = data.monitor_status.unseen_reason;
    _set_chip_text(status_chip, _status_text());
    last_refresh_chip->setText(QStringLiteral("Updated: ") + format_local(clock_.now(), "%H:%M:%S"));
}

QString DashboardView::_screen_description(std::int64_t active_seconds)
{
    if (active_seconds >= 28800)
        return QStringLiteral("Heavy screen day. Consider adding a deliberate break block.");
    if (active_seconds >= 14400)
        return QStringLiteral("Moderate usage so far with enough data to spot patterns.");
    return QStringLiteral("Still building today's usage picture.");
}

QString DashboardView::_productivity_description(int score, std::optional<int> best_hour)
{
    const QString suffix
        = best_hour ? QStringLiteral(" Best hour: ") + hour_text(*best_hour) + QLatin1Char('.') : QString();
    if (score >= 70)
        return QStringLiteral("Strong productive balance today.") + suffix;
    if (score >= 45)
        return QStringLiteral("Mixed day with room to tighten focus.") + suffix;
    return QStringLiteral("Productive time is low right now.") + suffix;
}

QString DashboardView::_trend_value(double delta)
{
    if (delta > 5)
        return QLatin1Char('+') + fixed_text(delta, 0) + QLatin1Char('%');
    if (delta < -5)
        return fixed_text(delta, 0) + QLatin1Char('%');
    return QStringLiteral("Stable");
}

QString DashboardView::_trend_description(double delta)
{
    if (delta > 5)
        return QStringLiteral("You are above your recent average screen load.");
    if (delta < -5)
        return QStringLiteral("You are below your recent average, which may reflect a lighter day.");
    return QStringLiteral("Today is tracking close to your recent average.");
}

QString DashboardView::_trend_value(const TrendComparison &trend)
{
    return trend.average > 0 ? _trend_value(trend.comparison) : QStringLiteral("No history");
}

QString DashboardView::_trend_description(const TrendComparison &trend)
{
    return trend.average > 0 ? _trend_description(trend.comparison)
                             : QStringLiteral("No earlier day holds usage yet, so there is nothing to compare today "
                                              "with.");
}

QString DashboardView::_top_app_note(const QString &app_name)
{
    const QString category = AppIdentity::categorize(app_name).toLower();
    if (category == QLatin1String("productive"))
        return QStringLiteral("Likely contributing to intentional work");
    if (category == QLatin1String("development"))
        return QStringLiteral("Deep work or maker time");
    if (category == QLatin1String("social"))
        return QStringLiteral("Potential distraction source");
    if (category == QLatin1String("entertainment"))
        return QStringLiteral("Recovery or leisure time");
    return QStringLiteral("General activity");
}

QString DashboardView::_build_wellbeing_summary(const DashboardData &data)
{
    // The same active time as the Screen Time card, the running session included.
    const std::int64_t active_seconds = data.today_usage.active_time + data.monitor_status.current_session_seconds;
    const int percent = _productivity_percent(data.productive_ratio);
    const QString active = format_duration(static_cast<double>(active_seconds));
    if (active_seconds == 0) {
        return QStringLiteral("Your dashboard is live, but it still needs a little more activity before it can judge "
                              "the shape of your day.");
    }
    if (percent >= 70) {
        return QStringLiteral("Your digital rhythm looks healthy right now: ") + active
            + QStringLiteral(" active time with a strong ") + QString::number(percent)
            + QStringLiteral("% productivity ratio.");
    }
    if (percent >= 45) {
        const QString leader
            = data.top_apps.empty() ? QStringLiteral("your current stack") : data.top_apps.front().app_name;
        return QStringLiteral("Today looks mixed: ") + active + QStringLiteral(" active time, and ") + leader
            + QStringLiteral(" is leading your attention profile.");
    }
    return QStringLiteral("Your day looks a bit scattered so far. You have ") + active
        + QStringLiteral(" active time, but only about ") + QString::number(percent)
        + QStringLiteral("% appears productive.");
}

QString DashboardView::_build_recommendation(const DashboardData &data)
{
    if (data.productive_ratio < 0.4 && !data.top_apps.empty()) {
        return QStringLiteral("Recommendation: reduce context switching for the next hour and treat ")
            + data.top_apps.front().app_name + QStringLiteral(" intentionally instead of passively.");
    }
    if (data.focus_stats.completed == 0) {
        return QStringLiteral("Recommendation: start at least one focus session today so the app can separate "
                              "intentional work from ambient usage.");
    }
    if (data.trend.comparison > 10) {
        return QStringLiteral("Recommendation: your screen load is above average, so add a short break or a "
                              "lower-intensity block next.");
    }
    return QStringLiteral("Recommendation: keep the current pace, but check in again after your next work block to "
                          "see whether the day stays balanced.");
}

// ---- Panels ----

void DashboardView::_render_top_apps(const std::vector<TopAppEntry> &top_apps)
{
    // The list shows names and whole minutes, which most ticks leave as they were: the rows are
    // built again only when something shown changes.
    QStringList shown_rows;
    for (size_t i = 0; i < std::min<size_t>(top_apps.size(), 5); ++i)
        shown_rows << top_apps[i].app_name << format_duration(static_cast<double>(top_apps[i].total_duration));
    if (top_apps_shown_ == shown_rows)
        return;
    top_apps_shown_ = shown_rows;
    _clear_layout(apps_content);
    if (top_apps.empty()) {
        auto *empty = new QLabel(
            QStringLiteral("No app usage data yet. Keep Norvellix running and your top apps will appear here."));
        empty->setWordWrap(true);
        empty->setStyleSheet(QStringLiteral("color: ") + palette_color("text_secondary")
            + QStringLiteral("; font-size: 13px; padding: 14px 0;"));
        apps_content->addWidget(empty);
        return;
    }
    const size_t shown = std::min<size_t>(top_apps.size(), 5);
    for (size_t i = 0; i < shown; ++i) {
        const TopAppEntry &entry = top_apps[i];
        // The row joins the page first and its labels are made inside it, so each label's
        // style is worked out once, against its final ancestors.
        auto *row = new QFrame;
        row->setStyleSheet(surface_rule());
        apps_content->addWidget(row);
        auto *layout = new QHBoxLayout(row);
        layout->setContentsMargins(12, 10, 12, 10);

        auto *rank = new QLabel(QString::number(i + 1), row);
        rank->setStyleSheet(QStringLiteral("color: ") + palette_color("primary")
            + QStringLiteral("; font-size: 18px; font-weight: 800;"));
        auto *title = new QLabel(row);
        title->setTextFormat(Qt::PlainText);
        title->setText(entry.app_name);
        title->setStyleSheet(QStringLiteral("color: ") + palette_color("text_primary")
            + QStringLiteral("; font-size: 14px; font-weight: 700;"));
        auto *subtitle = new QLabel(_top_app_note(entry.app_name), row);
        subtitle->setStyleSheet(
            QStringLiteral("color: ") + palette_color("text_secondary") + QStringLiteral("; font-size: 11px;"));
        auto *duration = new QLabel(format_duration(static_cast<double>(entry.total_duration)), row);
        duration->setStyleSheet(QStringLiteral("color: ") + palette_color("text_primary")
            + QStringLiteral("; font-size: 13px; font-weight: 700;"));

        auto *names = new QVBoxLayout;
        names->addWidget(title);
        names->addWidget(subtitle);
        layout->addWidget(rank);
        layout->addLayout(names, 1);
        layout->addWidget(duration);
    }
    apps_content->addStretch();
}

void DashboardView::_render_insights_panel(const DashboardData &data)
{
    const QString summary_text = _build_wellbeing_summary(data);
    const QString recommendation_text = _build_recommendation(data);
    const QString best_hour = data.best_hour ? hour_text(*data.best_hour) : QStringLiteral("Not enough data");
    const QString focus_sessions = QString::number(data.focus_stats.completed);
    const QString trend = _trend_value(data.trend);
    QString reply = latest_assistant_response.text.trimmed();
    if (reply.isEmpty()) {
        reply = QStringLiteral("Assistant insights will appear here as soon as it starts responding to your activity "
                               "and questions.");
    }
    // Built again only when a text in it changes, not on every tick.
    const QStringList shown { summary_text, recommendation_text, best_hour, focus_sessions, trend, reply };
    if (insights_shown_ == shown)
        return;
    insights_shown_ = shown;

    _clear_layout(insights_content);
    // Widgets are made inside the panel (as in the top list), so each is styled once.
    QWidget *panel = insights_content->parentWidget();

    auto *summary = new QLabel(panel);
    summary->setTextFormat(Qt::PlainText);
    summary->setText(summary_text);
    summary->setWordWrap(true);
    summary->setStyleSheet(QStringLiteral("color: ") + palette_color("text_primary")
        + QStringLiteral("; font-size: 14px; font-weight: 700;"));
    auto *recommendation = new QLabel(panel);
    recommendation->setTextFormat(Qt::PlainText);
    recommendation->setText(recommendation_text);
    recommendation->setWordWrap(true);
    recommendation->setStyleSheet(
        QStringLiteral("color: ") + palette_color("text_secondary") + QStringLiteral("; font-size: 12px;"));
    insights_content->addWidget(summary);
    insights_content->addWidget(recommendation);

    auto *facts = new QHBoxLayout;
    facts->setSpacing(10);
    insights_content->addLayout(facts);
    facts->addWidget(_fact_chip(QStringLiteral("Best hour"), best_hour, panel));
    facts->addWidget(_fact_chip(QStringLiteral("Focus sessions"), focus_sessions, panel));
    facts->addWidget(_fact_chip(QStringLiteral("Trend"), trend, panel));

    auto *assistant_box = new QFrame(panel);
    assistant_box->setStyleSheet(surface_rule());
    insights_content->addWidget(assistant_box);
    auto *box_layout = new QVBoxLayout(assistant_box);
    box_layout->setContentsMargins(12, 12, 12, 12);
    auto *title = new QLabel(QStringLiteral("Assistant feed"), assistant_box);
    title->setStyleSheet(
        QStringLiteral("color: ") + palette_color("primary") + QStringLiteral("; font-size: 12px; font-weight: 800;"));
    auto *body = new QLabel(assistant_box);
    body->setTextFormat(Qt::PlainText);
    body->setText(reply);
    body->setWordWrap(true);
    body->setStyleSheet(
        QStringLiteral("color: ") + palette_color("text_secondary") + QStringLiteral("; font-size: 12px;"));
    box_layout->addWidget(title);
    box_layout->addWidget(body);
    insights_content->addStretch();
}

QFrame *DashboardView::_fact_chip(const QString &title, const QString &value, QWidget *parent)
{
    auto *chip = new QFrame(parent);
    chip->setStyleSheet(surface_rule() + QStringLiteral("QLabel.title {color: ") + palette_color("text_secondary")
        + QStringLiteral(";font-size: 10px;font-weight: 700;}") + QStringLiteral("QLabel.value {color: ")
        + palette_color("text_primary") + QStringLiteral(";font-size: 13px;font-weight: 800;}"));
    auto *layout = new QVBoxLayout(chip);
    layout->setContentsMargins(10, 10, 10, 10);
    // The class is set before the labels are first polished, so the chip's rules select them.
    auto *title_label = new QLabel(title, chip);
    title_label->setProperty("class", QStringLiteral("title"));
    auto *value_label = new QLabel(value, chip);
    value_label->setProperty("class", QStringLiteral("value"));
    layout->addWidget(title_label);
    layout->addWidget(value_label);
    return chip;
}

void DashboardView::_clear_layout(QLayout *layout)
{
    clear_layout(layout);
}

// ---- Charts ----

std::vector<double> DashboardView::_get_daily_hours()
{
    std::vector<double> hours
        = _safe_call([this] { return store_->get_weekly_usage_data(); }, std::vector<double>(7, 0.0));
    if (hours.empty())
        hours.assign(7, 0.0);
    return hours;
}

QStringList DashboardView::_get_chart_day_labels() const
{
    const std::tm now = clock_.local_now();
    const QDate today(now.tm_year + 1900, now.tm_mon + 1, now.tm_mday);
    QStringList labels;
    // Qt's date formats name days in English whatever the process locale.
    for (int i = 0; i < 7; ++i)
        labels << today.addDays(-(6 - i)).toString(u"ddd");
    return labels;
}

QWidget *DashboardView::_create_daily_chart()
{
    const std::vector<double> hours = _get_daily_hours();
    const QColor primary(palette_color("primary"));

    auto *line = new QLineSeries;
    QPen pen(primary);
    pen.setWidth(3);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    line->setPen(pen);
    for (size_t i = 0; i < hours.size(); ++i)
        line->append(static_cast<qreal>(i), hours[i]);

    auto *area = new QAreaSeries(line);
    QLinearGradient gradient(QPointF(0, 0), QPointF(0, 1));
    gradient.setCoordinateMode(QGradient::ObjectBoundingMode);
    QColor top = primary;
    top.setAlpha(85);
    QColor bottom = primary;
    bottom.setAlpha(5);
    gradient.setColorAt(0, top);
    gradient.setColorAt(1, bottom);
    area->setBrush(gradient);
    area->setPen(QPen(Qt::transparent));

    auto *chart = new QChart;
    chart->setBackgroundVisible(false);
    chart->legend()->hide();
    chart->setMargins(QMargins(8, 8, 8, 8));
    // The chart owns both series; the line is drawn over the fill.
    chart->addSeries(area);
    chart->addSeries(line);
    // The series grow in; the axes are right from the first paint. Axis animations would run
    // from the range fitted to the data to the one set below, drawing doubled day names and a
    // "0 h" above the x axis meanwhile (and for good when every value is 0).
    chart->setAnimationOptions(QChart::SeriesAnimations);

    // A value axis labelled at 0..6, under the points: a bar-category axis on a line series
    // names some days twice.
    const QStringList day_labels = _get_chart_day_labels();
    QCategoryAxis *axis_x = day_axis(day_labels);
    const double largest = hours.empty() ? 0.0 : *std::max_element(hours.begin(), hours.end());
    auto *axis_y = new QValueAxis;
    style_chart_axes(axis_x, axis_y);
    axis_y->setLabelFormat(QStringLiteral("%.0f h"));

    chart->addAxis(axis_x, Qt::AlignBottom);
    chart->addAxis(axis_y, Qt::AlignLeft);
    line->attachAxis(axis_x);
    line->attachAxis(axis_y);
    area->attachAxis(axis_x);
    area->attachAxis(axis_y);
    // After attaching: attaching fits the axis to the series' data.
    fit_day_axis(axis_x, static_cast<int>(day_labels.size()));
    const double top_hours = std::max(largest + 1, 2.0);
    axis_y->setRange(0, top_hours);
    // Labels show whole hours, so the ticks sit on whole hours too: five evenly spread ticks
    // over 0..2 would read "0 h, 0 h, 1 h, 2 h, 2 h".
    axis_y->setTickType(QValueAxis::TicksDynamic);
    axis_y->setTickAnchor(0);
    axis_y->setTickInterval(std::max(1.0, std::ceil(top_hours / 4)));

    auto *view = new QChartView(chart);
    view->setRenderHint(QPainter::Antialiasing);
    view->setMinimumHeight(kChartHeight);
    view->setStyleSheet(QStringLiteral("background: transparent; border: none;"));
    return view;
}

QWidget *DashboardView::_create_category_chart()
{
    const CategoryDistribution categories
        = _safe_call([this] { return store_->get_app_category_distribution(); }, CategoryDistribution {});
    std::vector<std::pair<QString, int>> active;
    for (const auto &[name, percent] : categories.entries) {
        if (percent > 0)
            active.emplace_back(name, percent);
    }
    if (active.empty()) {
        auto *placeholder = new QLabel(
            QStringLiteral("No category data yet.\nUse your computer for a bit and this panel will fill in."));
        placeholder->setAlignment(Qt::AlignCenter);
        placeholder->setWordWrap(true);
        placeholder->setStyleSheet(QStringLiteral("color: ") + palette_color("text_secondary")
            + QStringLiteral("; font-size: 13px; padding: 40px;"));
        return placeholder;
    }

    // Colours follow the position among the slices shown, not the category.
    const QColor palette[] = { QColor(palette_color("primary")), QColor(palette_color("accent")),
        QColor(palette_color("warning")), QColor(palette_color("danger")), QColor(palette_color("accent_alt")) };
    const QColor slice_border(palette_color("card_bg"));
    const QColor label_color(palette_color("text_primary"));
    auto *series = new QPieSeries;
    for (size_t idx = 0; idx < active.size(); ++idx) {
        const auto &[name, percent] = active[idx];
        QPieSlice *slice_obj
            = series->append(name + QLatin1Char(' ') + QString::number(percent) + QLatin1Char('%'), percent);
        slice_obj->setColor(palette[idx % 5]);
        slice_obj->setBorderColor(slice_border);
        slice_obj->setBorderWidth(2);
        slice_obj->setLabelColor(label_color);
    }

    auto *chart = new QChart;
    chart->setBackgroundVisible(false);
    chart->setMargins(QMargins(8, 8, 8, 8));
    chart->addSeries(series);
    chart->legend()->setVisible(true);
    chart->legend()->setAlignment(Qt::AlignBottom);
    chart->legend()->setLabelColor(label_color);
    chart->setAnimationOptions(QChart::AllAnimations);

    auto *view = new QChartView(chart);
    view->setRenderHint(QPainter::Antialiasing);
    view->setMinimumHeight(kChartHeight);
    view->setStyleSheet(QStringLiteral("background: transparent; border: none;"));
    keep_pie_labels_whole(view, series, Qt::AlignBottom);
    return view;
}

void DashboardView::_rebuild_chart_views()
{
    charts_built = true;
    _clear_layout(daily_chart_layout);
    _clear_layout(category_chart_layout);
    daily_chart_layout->addWidget(_create_daily_chart());
    category_chart_layout->addWidget(_create_category_chart());
}

void DashboardView::_show_chart_placeholders()
{
    // Each holds its panel at the height of the chart that takes its place, so nothing moves
    // when the charts come.
    for (QVBoxLayout *layout : { daily_chart_layout, category_chart_layout }) {
        auto *placeholder = new QWidget;
        placeholder->setObjectName(QStringLiteral("chart-placeholder"));
        placeholder->setMinimumHeight(kChartHeight);
        layout->addWidget(placeholder);
    }
    // The page's first paint is the signal: its content fills the scroll area and paints itself.
    scroll->widget()->installEventFilter(this);
}

bool DashboardView::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Paint && watched == scroll->widget()) {
        watched->removeEventFilter(this);
        // From the loop, once this frame is on the screen and what waited for it has run (the
        // services of a start), not inside its paint.
        QTimer::singleShot(0, this, &DashboardView::_on_first_paint);
    }
    return DashboardViewBase::eventFilter(watched, event);
}

void DashboardView::_on_first_paint()
{
    // A pass that ran before this built them already.
    if (charts_built)
        return;
    try {
        _rebuild_chart_views();
    } catch (...) {
        diag_line(QStringLiteral("Could not build the dashboard charts: ") + current_error_text());
    }
}

// ---- Loading state ----

void DashboardView::_show_loading_state()
{
    for (int i = stats_row->count() - 1; i >= 0; --i) {
        if (QWidget *widget = stats_row->itemAt(i)->widget())
            widget->setParent(nullptr);
    }
    skeleton_cards.clear();
    for (int i = 0; i < 4; ++i) {
        auto *placeholder = new SkeletonCard;
        stats_row->addWidget(placeholder, 1);
        skeleton_cards.append(placeholder);
    }
}

void DashboardView::_hide_loading_state()
{
    for (SkeletonCard *placeholder : std::as_const(skeleton_cards)) {
        if (placeholder->parent())
            placeholder->setParent(nullptr);
        placeholder->deleteLater();
    }
    skeleton_cards.clear();
    // Only into an empty row, so the cards are never doubled.
    if (stats_row->count() == 0) {
        for (ModernStatCard *card : std::as_const(real_cards))
            stats_row->addWidget(card, 1);
    }
}

} // namespace norvellix
