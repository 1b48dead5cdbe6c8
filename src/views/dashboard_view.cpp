#include "views/dashboard_view.h"

#include "base/numbers.h"
#include "config.h"
#include "core/app_identity.h"
#include "core/monitor.h"
#include "views/dashboard_store.h"
#include "views/format_duration.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace norvellix {

namespace {

QString color(const char *role)
{
    return config().COLORS.value(QString::fromLatin1(role));
}

// A label whose text is shown as it is, never read as markup.
QLabel *plain_label(const QString &text = QString())
{
    auto *label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    return label;
}

QString hour_text(int hour)
{
    return QStringLiteral("%1:00").arg(hour, 2, 10, QLatin1Char('0'));
}

} // namespace

// ---- ModernStatCard ----

ModernStatCard::ModernStatCard(const QString &title, const QString &value, const QString &, const QString &description)
{
    auto *layout = new QVBoxLayout(this);
    lbl_title = new QLabel(title);
    lbl_value = new QLabel(value);
    lbl_desc = new QLabel(description);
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

// ---- DashboardView: construction ----

DashboardView::DashboardView(std::shared_ptr<DashboardStore> store, Clock &clock)
    : store_(std::move(store))
    , clock_(clock)
{
    _build_ui();
    _setup_timers();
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
    auto *main = new QVBoxLayout(this);

    hero_body = new QLabel(QStringLiteral(
        "Norvellix is tracking focus, drift, and screen load so the dashboard can stay useful in real time."));
    hero_body->setWordWrap(true);
    current_app_chip = plain_label(QStringLiteral("Current app: Waiting for activity"));
    status_chip = new QLabel(QStringLiteral("Status: Active"));
    last_refresh_chip = new QLabel(QStringLiteral("Updated: --"));
    main->addWidget(hero_body);
    main->addWidget(current_app_chip);
    main->addWidget(status_chip);
    main->addWidget(last_refresh_chip);

    stats_row = new QHBoxLayout;
    card_screen = new ModernStatCard(QStringLiteral("Screen Time"), QStringLiteral("0h 0m"), color("primary"),
        QStringLiteral("Active usage logged today"));
    card_productivity = new ModernStatCard(QStringLiteral("Productivity"), QStringLiteral("0%"), color("accent"),
        QStringLiteral("Share of active time spent in productive apps"));
    card_focus = new ModernStatCard(QStringLiteral("Focus Sessions"), QStringLiteral("0"), color("warning"),
        QStringLiteral("Completed intentional work blocks"));
    card_trend = new ModernStatCard(QStringLiteral("Trend"), QStringLiteral("Stable"), color("primary"),
        QStringLiteral("Compared with your recent average"));
    real_cards = { card_screen, card_productivity, card_focus, card_trend };
    for (ModernStatCard *card : std::as_const(real_cards))
        stats_row->addWidget(card, 1);
    main->addLayout(stats_row);

    daily_chart_layout = new QVBoxLayout;
    category_chart_layout = new QVBoxLayout;
    apps_content = new QVBoxLayout;
    insights_content = new QVBoxLayout;
    main->addLayout(daily_chart_layout);
    main->addLayout(category_chart_layout);
    main->addLayout(apps_content);
    main->addLayout(insights_content);

    _rebuild_chart_views();
    _render_top_apps({});
    _render_insights_panel(DashboardData {});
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

void DashboardView::_on_first_load()
{
    try {
        refresh();
    } catch (...) {
    }
}

void DashboardView::_on_stats_tick()
{
    try {
        update_all_stats(false);
    } catch (...) {
    }
}

void DashboardView::_on_chart_tick()
{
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
    if (activity_monitor)
        data.monitor_status = activity_monitor->get_current_status();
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
    const double trend_delta = data.trend.comparison;

    card_screen->set_value(format_duration(static_cast<double>(active_seconds)));
    card_screen->set_description(_screen_description(active_seconds));
    card_productivity->set_value(QString::number(productivity_percent) + QLatin1Char('%'));
    card_productivity->set_description(_productivity_description(productivity_percent, data.best_hour));
    card_focus->set_value(QString::number(data.focus_stats.completed));
    // The plural stays for one session, as the page always read.
    card_focus->set_description(format_duration(static_cast<double>(focus_minutes * 60))
        + QStringLiteral(" logged across ") + QString::number(data.focus_stats.total) + QStringLiteral(" sessions"));
    card_trend->set_value(_trend_value(trend_delta));
    card_trend->set_description(_trend_description(trend_delta));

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
        _set_chip_text(status_chip, update.is_idle ? QStringLiteral("Status: Idle") : QStringLiteral("Status: Active"));
    } catch (...) {
        diag_line(QStringLiteral("Error updating activity display: ") + current_error_text());
    }
}

void DashboardView::on_idle_started()
{
    current_activity.is_idle = true;
    _set_chip_text(status_chip, QStringLiteral("Status: Idle"));
}

void DashboardView::on_idle_ended()
{
    current_activity.is_idle = false;
    _set_chip_text(status_chip, QStringLiteral("Status: Active"));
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
    _set_chip_text(status_chip,
        current_activity.is_idle.value_or(false) ? QStringLiteral("Status: Idle") : QStringLiteral("Status: Active"));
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
    // The stored active time alone: the running session is not judged yet.
    const std::int64_t active_seconds = data.today_usage.active_time;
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
    _clear_layout(apps_content);
    if (top_apps.empty()) {
        auto *empty = new QLabel(
            QStringLiteral("No app usage data yet. Keep Norvellix running and your top apps will appear here."));
        empty->setWordWrap(true);
        empty->setStyleSheet(QStringLiteral("color: ") + color("text_secondary")
            + QStringLiteral("; font-size: 13px; padding: 14px 0;"));
        apps_content->addWidget(empty);
        return;
    }
    const size_t shown = std::min<size_t>(top_apps.size(), 5);
    for (size_t i = 0; i < shown; ++i) {
        const TopAppEntry &entry = top_apps[i];
        auto *row = new QFrame;
        row->setStyleSheet(QStringLiteral("QFrame {background: ") + color("soft_surface")
            + QStringLiteral(";border: 1px solid ") + color("border") + QStringLiteral(";border-radius: 12px;}"));
        auto *layout = new QHBoxLayout(row);
        layout->setContentsMargins(12, 10, 12, 10);

        auto *rank = new QLabel(QString::number(i + 1));
        rank->setStyleSheet(
            QStringLiteral("color: ") + color("primary") + QStringLiteral("; font-size: 18px; font-weight: 800;"));
        QLabel *title = plain_label(entry.app_name);
        title->setStyleSheet(
            QStringLiteral("color: ") + color("text_primary") + QStringLiteral("; font-size: 14px; font-weight: 700;"));
        auto *subtitle = new QLabel(_top_app_note(entry.app_name));
        subtitle->setStyleSheet(
            QStringLiteral("color: ") + color("text_secondary") + QStringLiteral("; font-size: 11px;"));
        auto *duration = new QLabel(format_duration(static_cast<double>(entry.total_duration)));
        duration->setStyleSheet(
            QStringLiteral("color: ") + color("text_primary") + QStringLiteral("; font-size: 13px; font-weight: 700;"));

        auto *names = new QVBoxLayout;
        names->addWidget(title);
        names->addWidget(subtitle);
        layout->addWidget(rank);
        layout->addLayout(names, 1);
        layout->addWidget(duration);
        apps_content->addWidget(row);
    }
    apps_content->addStretch();
}

void DashboardView::_render_insights_panel(const DashboardData &data)
{
    _clear_layout(insights_content);

    QLabel *summary = plain_label(_build_wellbeing_summary(data));
    summary->setWordWrap(true);
    summary->setStyleSheet(
        QStringLiteral("color: ") + color("text_primary") + QStringLiteral("; font-size: 14px; font-weight: 700;"));
    QLabel *recommendation = plain_label(_build_recommendation(data));
    recommendation->setWordWrap(true);
    recommendation->setStyleSheet(
        QStringLiteral("color: ") + color("text_secondary") + QStringLiteral("; font-size: 12px;"));
    insights_content->addWidget(summary);
    insights_content->addWidget(recommendation);

    auto *facts = new QHBoxLayout;
    facts->setSpacing(10);
    facts->addWidget(_fact_chip(
        QStringLiteral("Best hour"), data.best_hour ? hour_text(*data.best_hour) : QStringLiteral("Not enough data")));
    facts->addWidget(_fact_chip(QStringLiteral("Focus sessions"), QString::number(data.focus_stats.completed)));
    facts->addWidget(_fact_chip(QStringLiteral("Trend"), _trend_value(data.trend.comparison)));
    insights_content->addLayout(facts);

    auto *assistant_box = new QFrame;
    assistant_box->setStyleSheet(QStringLiteral("QFrame {background: ") + color("soft_surface")
        + QStringLiteral(";border: 1px solid ") + color("border") + QStringLiteral(";border-radius: 12px;}"));
    auto *box_layout = new QVBoxLayout(assistant_box);
    box_layout->setContentsMargins(12, 12, 12, 12);
    auto *title = new QLabel(QStringLiteral("Assistant feed"));
    title->setStyleSheet(
        QStringLiteral("color: ") + color("primary") + QStringLiteral("; font-size: 12px; font-weight: 800;"));
    QString reply = latest_assistant_response.text.trimmed();
    if (reply.isEmpty()) {
        reply = QStringLiteral("Assistant insights will appear here as soon as it starts responding to your activity "
                               "and questions.");
    }
    QLabel *body = plain_label(reply);
    body->setWordWrap(true);
    body->setStyleSheet(QStringLiteral("color: ") + color("text_secondary") + QStringLiteral("; font-size: 12px;"));
    box_layout->addWidget(title);
    box_layout->addWidget(body);
    insights_content->addWidget(assistant_box);
    insights_content->addStretch();
}

QFrame *DashboardView::_fact_chip(const QString &title, const QString &value)
{
    auto *chip = new QFrame;
    chip->setStyleSheet(QStringLiteral("QFrame {background: ") + color("soft_surface")
        + QStringLiteral(";border: 1px solid ") + color("border") + QStringLiteral(";border-radius: 12px;}")
        + QStringLiteral("QLabel.title {color: ") + color("text_secondary")
        + QStringLiteral(";font-size: 10px;font-weight: 700;}") + QStringLiteral("QLabel.value {color: ")
        + color("text_primary") + QStringLiteral(";font-size: 13px;font-weight: 800;}"));
    auto *layout = new QVBoxLayout(chip);
    layout->setContentsMargins(10, 10, 10, 10);
    // The class is set before the labels join the chip, so its sheet selects them on first polish.
    auto *title_label = new QLabel(title);
    title_label->setProperty("class", QStringLiteral("title"));
    auto *value_label = new QLabel(value);
    value_label->setProperty("class", QStringLiteral("value"));
    layout->addWidget(title_label);
    layout->addWidget(value_label);
    return chip;
}

void DashboardView::_clear_layout(QLayout *layout)
{
    if (!layout)
        return;
    while (layout->count() > 0) {
        std::unique_ptr<QLayoutItem> item(layout->takeAt(0));
        if (QWidget *widget = item->widget()) {
            // Hidden and out of the page at once; deleted once control is back in the event loop,
            // since a render may run from inside one of these widgets' own events.
            widget->setParent(nullptr);
            widget->deleteLater();
        } else if (QLayout *nested = item->layout()) {
            _clear_layout(nested);
        }
    }
}

// ---- Charts and loading state ----

void DashboardView::_rebuild_chart_views()
{
}

void DashboardView::_show_loading_state()
{
}

void DashboardView::_hide_loading_state()
{
}

} // namespace norvellix
