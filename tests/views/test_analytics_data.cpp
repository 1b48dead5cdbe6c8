#include "views/analytics_data.h"

#include "base/numbers.h"
#include "core/database/database.h"
#include "core/database/usage_seed.h"
#include "core/identity/app_identity.h"
#include "support/diag_capture.h"
#include "support/fortnight_seed.h"
#include "support/test_main.h"

#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>

#include <QDateTime>
#include <QTest>

#include <map>
#include <numeric>
#include <random>

using namespace norvellix;
using namespace norvellix::test;

namespace {

// The statistics' fixture (2025-06-03 18:00, a Tuesday, two hours east of UTC) with the
// analytics data on it.
struct AnalyticsFixture {
    StatsFixture f;
    AnalyticsData data { f.database(), f.db.clock() };
};

void add_focus(const DbFixture &f, const QString &start, const QString &duration, int completed)
{
    f.exec(QStringLiteral("INSERT INTO focus_sessions (start_time, duration, completed) VALUES ('%1', %2, %3)")
               .arg(start, duration)
               .arg(completed));
}

QString int_text(std::int64_t value)
{
    return QString::fromStdString(std::to_string(value));
}

// A summary as text, every field, so a comparison shows what differs.
QString summary_text(const PeriodSummary &s)
{
    QStringList out;
    out << u"total "_qs + int_text(s.total_seconds) << u"ratio "_qs + repr_text(s.productive_ratio)
        << u"focus "_qs + int_text(s.focus_total) + u"/"_qs + int_text(s.focus_completed) + u"/"_qs
            + int_text(s.focus_total_seconds)
        << u"best hour "_qs + (s.best_hour ? int_text(*s.best_hour) : u"none"_qs);
    QStringList categories;
    for (const auto &[name, percent] : s.categories)
        categories << name + u"="_qs + int_text(percent);
    out << u"categories "_qs + categories.join(u","_qs);
    QStringList apps;
    for (const TopAppEntry &e : s.top_apps)
        apps << e.app_name + u"="_qs + int_text(e.total_duration);
    out << u"top apps "_qs + apps.join(u","_qs);
    out << u"comparison "_qs + int_text(s.comparison.today) + u" "_qs + int_text(s.comparison.average) + u" "_qs
            + repr_text(s.comparison.comparison) + u" "_qs + s.comparison.trend;
    out << s.insights;
    return out.join(u"\n"_qs);
}

QString series_text(const UsageSeries &s)
{
    return s.labels.join(u","_qs) + u" "_qs + float_list_text(s.values);
}

QString trend_text(const ProductivityTrend &t)
{
    QStringList scores;
    for (int score : t.scores)
        scores << int_text(score);
    return t.labels.join(u","_qs) + u" "_qs + scores.join(u","_qs);
}

// ---- A straight computation over the rows, the reference of the property test ----

struct RawRow {
    std::string stamp;
    std::string app;
    std::optional<std::string> title;
    std::int64_t duration = 0;
    bool idle = false;
};

std::vector<RawRow> raw_rows(const DbFixture &f)
{
    Connection conn = f.connect();
    SQLite::Statement query(conn, "SELECT timestamp, app_name, window_title, duration, is_idle FROM app_usage");
    std::vector<RawRow> rows;
    while (query.executeStep()) {
        RawRow row { query.getColumn(0).getString(), query.getColumn(1).getString(), std::nullopt,
            query.getColumn(3).getInt64(), query.getColumn(4).getInt() == 1 };
        if (!query.getColumn(2).isNull())
            row.title = query.getColumn(2).getString();
        rows.push_back(row);
    }
    return rows;
}

QString qtext(const std::optional<std::string> &text)
{
    return text ? QString::fromStdString(*text) : QString();
}

bool productive(const RawRow &row)
{
    const QString category = AppIdentity::categorize(QString::fromStdString(row.app), qtext(row.title));
    return category == u"Productive"_qs || category == u"Development"_qs;
}

QDate reference_today()
{
    return QDate(2025, 6, 3);
}

// The exact active seconds of the `days` calendar days that end `offset` days before today.
std::int64_t reference_seconds(const std::vector<RawRow> &rows, int days, int offset)
{
    std::int64_t seconds = 0;
    for (int i = 0; i < days; ++i) {
        const std::string day
            = reference_today().addDays(-(days - 1 + offset - i)).toString(u"yyyy-MM-dd"_qs).toStdString();
        for (const RawRow &row : rows) {
            if (!row.idle && row.stamp.compare(0, 10, day) == 0)
                seconds += row.duration;
        }
    }
    return seconds;
}

UsageSeries reference_series(const std::vector<RawRow> &rows, int days, int offset)
{
    UsageSeries series;
    for (int i = 0; i < days; ++i) {
        const QDate date = reference_today().addDays(-(days - 1 + offset - i));
        const std::string day = date.toString(u"yyyy-MM-dd"_qs).toStdString();
        std::int64_t seconds = 0;
        for (const RawRow &row : rows) {
            if (!row.idle && row.stamp.compare(0, 10, day) == 0)
                seconds += row.duration;
        }
        series.labels << QLocale::c().toString(date, days > 7 ? u"MMM dd"_qs : u"ddd"_qs);
        series.values.push_back(round_half_even(static_cast<double>(seconds) / 3600.0, 1));
    }
    return series;
}

ProductivityTrend reference_trend(const std::vector<RawRow> &rows, int days)
{
    ProductivityTrend trend;
    for (int i = 0; i < days; ++i) {
        const QDate date = reference_today().addDays(-(days - 1 - i));
        const std::string day = date.toString(u"yyyy-MM-dd"_qs).toStdString();
        std::int64_t total = 0;
        std::int64_t good = 0;
        for (const RawRow &row : rows) {
            if (row.idle || row.stamp.compare(0, 10, day) != 0)
                continue;
            total += row.duration;
            if (productive(row))
                good += row.duration;
        }
        trend.labels << QLocale::c().toString(date, days > 7 ? u"MMM dd"_qs : u"ddd"_qs);
        trend.scores.push_back(total
                ? static_cast<int>(round_half_even(static_cast<double>(good) / static_cast<double>(total) * 100, 0))
                : 0);
    }
    return trend;
}

PeriodSummary reference_summary(const DbFixture &f, const std::vector<RawRow> &rows, int days)
{
    // The window is the `days` calendar days that end today, from local midnight on.
    const std::string start
        = reference_today().addDays(-(days - 1)).toString(u"yyyy-MM-dd"_qs).toStdString() + " 00:00:00";
    // Groups in SQLite's order: name, then no title before any title.
    std::map<std::pair<std::string, std::optional<std::string>>, std::int64_t> groups;
    std::map<int, std::int64_t> hours;
    for (const RawRow &row : rows) {
        if (row.idle || row.stamp < start)
            continue;
        groups[{ row.app, row.title }] += row.duration;
        if (productive(row) && row.duration != 0)
            hours[std::stoi(row.stamp.substr(11, 2))] += row.duration;
    }
    PeriodSummary s;
    std::int64_t good = 0;
    std::vector<std::pair<QString, std::int64_t>> categories;
    std::vector<std::pair<QString, std::int64_t>> apps;
    const auto add = [](std::vector<std::pair<QString, std::int64_t>> &list, const QString &name, std::int64_t n) {
        for (auto &entry : list) {
            if (entry.first == name) {
                entry.second += n;
                return;
            }
        }
        list.emplace_back(name, n);
    };
    for (const auto &[key, seconds] : groups) {
        const AppIdentityInfo info = AppIdentity::identify(QString::fromStdString(key.first), qtext(key.second));
        s.total_seconds += seconds;
        add(categories, info.category, seconds);
        add(apps, info.display_name, seconds);
        if (info.category == u"Productive"_qs || info.category == u"Development"_qs)
            good += seconds;
    }
    for (const auto &[hour, seconds] : hours) {
        if (!s.best_hour || seconds > hours[*s.best_hour])
            s.best_hour = hour;
    }
    const QString focus_where = u"start_time >= '"_qs + QString::fromStdString(start) + u"'"_qs;
    const FocusRow focus { f.count(u"focus_sessions"_qs, focus_where),
        f.count(u"focus_sessions"_qs, focus_where + u" AND completed = 1"_qs),
        f.scalar(u"SELECT COALESCE(SUM(duration), 0) FROM focus_sessions WHERE "_qs + focus_where).toLongLong() };
    s.focus_total = focus.sessions;
    s.focus_completed = focus.completed;
    s.focus_total_seconds = focus.seconds;
    s.comparison.today = s.total_seconds;
    s.comparison.average = reference_seconds(rows, days, days);
    const double today = static_cast<double>(s.comparison.today);
    const double average = static_cast<double>(s.comparison.average);
    if (s.comparison.average != 0) {
        s.comparison.comparison = (today - average) / average * 100;
        s.comparison.trend = today > average * 1.05 ? u"up"_qs : today < average * 0.95 ? u"down"_qs : u"stable"_qs;
    }
    std::stable_sort(apps.begin(), apps.end(), [](const auto &a, const auto &b) { return a.second > b.second; });
    for (size_t i = 0; i < apps.size() && i < 5; ++i)
        s.top_apps.push_back({ apps[i].first, apps[i].second });
    s.productive_ratio = s.total_seconds ? static_cast<double>(good) / static_cast<double>(s.total_seconds) : 0.0;
    s.categories = AnalyticsData::_normalize_category_percentages(categories, s.total_seconds);
    s.insights
        = AnalyticsData::_build_insights(days, s.total_seconds, good, focus, s.categories, s.top_apps, s.comparison);
    return s;
}

// Random rows (fixed seed) of the sixty-odd days before today: both stamp forms and the edges of
// a day, idle and buffered rows, null and empty titles, stored display names and process names,
// titles that decide the category, odd durations; and focus sessions.
void seed_random(const DbFixture &f, unsigned seed, int count)
{
    const QStringList apps { u"Slack"_qs, u"VS Code"_qs, u"code"_qs, u"chrome"_qs, u"Google Chrome"_qs, u"Steam"_qs,
        u"Word"_qs, u"Microsoft Word"_qs, u"notes"_qs, u"Command Prompt"_qs, u"Idle"_qs, u"Unknown"_qs, u"Discord"_qs };
    const QStringList titles { u"<null>"_qs, u""_qs, u"YouTube"_qs, u"main.cpp - Visual Studio Code"_qs,
        u"Report.docx"_qs, u"general"_qs };
    std::mt19937 random(seed);
    const auto pick = [&random](int n) { return std::uniform_int_distribution<int>(0, n - 1)(random); };
    QStringList rows;
    for (int i = 0; i < count; ++i) {
        const QString day = reference_today().addDays(-pick(65)).toString(u"yyyy-MM-dd"_qs);
        const int second = pick(86400);
        QString when = QStringLiteral("%1 %2:%3:%4")
                           .arg(day)
                           .arg(second / 3600, 2, 10, QLatin1Char('0'))
                           .arg(second / 60 % 60, 2, 10, QLatin1Char('0'))
                           .arg(second % 60, 2, 10, QLatin1Char('0'));
        const int form = pick(10);
        if (form == 0)
            when = day + (pick(2) ? u" 23:59:59.999999"_qs : u" 00:00:00.000000"_qs);
        else if (form > 2)
            when += QStringLiteral(".%1").arg(pick(1000000), 6, 10, QLatin1Char('0'));
        const QString app = apps[pick(static_cast<int>(apps.size()))];
        QString flags = app == u"Idle"_qs || pick(15) == 0 ? u"i"_qs : QString();
        if (pick(4) == 0)
            flags += u"b"_qs;
        const int duration = pick(10) == 0 ? 0 : pick(5000);
        rows << QStringList { when, app, titles[pick(static_cast<int>(titles.size()))], int_text(duration), flags }
                    .join(u"|"_qs);
    }
    seed_usage(f, rows);
    QStringList sessions;
    for (int i = 0; i < 40; ++i) {
        const QString start = QDateTime(reference_today().addDays(-pick(40)), QTime(pick(24), pick(60)))
                                  .toString(u"yyyy-MM-dd HH:mm:ss"_qs);
        sessions << QStringLiteral("('%1', %2, %3)")
                        .arg(start, pick(5) == 0 ? u"NULL"_qs : int_text(pick(3000)))
                        .arg(pick(3) == 0 ? 0 : 1);
    }
    f.exec(u"INSERT INTO focus_sessions (start_time, duration, completed) VALUES "_qs + sessions.join(u", "_qs));
}

// Everything the tab shows for the three ranges, as text.
QString all_figures(const AnalyticsData &data)
{
    DiagCapture quiet;
    QStringList out;
    for (int days : { 1, 7, 30 }) {
        out << summary_text(data._get_period_summary(days)) << series_text(data._get_usage_series(days))
            << series_text(data._get_usage_series(days, days)) << trend_text(data._get_productivity_trend_data(days));
    }
    return out.join(u"\n"_qs);
}

QString reference_figures(const DbFixture &f)
{
    const std::vector<RawRow> rows = raw_rows(f);
    QStringList out;
    for (int days : { 1, 7, 30 }) {
        out << summary_text(reference_summary(f, rows, days)) << series_text(reference_series(rows, days, 0))
            << series_text(reference_series(rows, days, days)) << trend_text(reference_trend(rows, days));
    }
    return out.join(u"\n"_qs);
}

} // namespace

class TestAnalyticsData : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // ---- Formatters ----

    void format_hour_data()
    {
        QTest::addColumn<std::optional<int>>("hour");
        QTest::addColumn<QString>("text");
        QTest::newRow("no value") << std::optional<int>() << "--";
        QTest::newRow("midnight") << std::optional<int>(0) << "12:00 AM";
        QTest::newRow("morning") << std::optional<int>(9) << "9:00 AM";
        QTest::newRow("noon") << std::optional<int>(12) << "12:00 PM";
        QTest::newRow("afternoon") << std::optional<int>(13) << "1:00 PM";
        QTest::newRow("last hour") << std::optional<int>(23) << "11:00 PM";
    }
    void format_hour()
    {
        QFETCH(std::optional<int>, hour);
        QFETCH(QString, text);
        QCOMPARE(AnalyticsData::_format_hour(hour), text);
    }

    void describe_trend_data()
    {
        QTest::addColumn<QString>("trend");
        QTest::addColumn<double>("comparison");
        QTest::addColumn<QString>("text");
        QTest::newRow("up") << "up" << 5.2777 << "more intense than the previous period by 5%";
        QTest::newRow("up, half to even") << "up" << 37.5 << "more intense than the previous period by 38%";
        QTest::newRow("down, absolute") << "down" << -12.5 << "lighter than the previous period by 12%";
        QTest::newRow("stable") << "stable" << 40.0 << "steady compared with the previous period";
        QTest::newRow("missing") << "" << 0.0 << "steady compared with the previous period";
        QTest::newRow("other") << "sideways" << 3.0 << "steady compared with the previous period";
    }
    void describe_trend_without_a_previous_period()
    {
        QCOMPARE(AnalyticsData::_describe_trend({ 5000, 0, 0.0, u"stable"_qs }),
            u"new: the previous period has no usage to compare with"_qs);
    }
    void describe_trend()
    {
        QFETCH(QString, trend);
        QFETCH(double, comparison);
        QFETCH(QString, text);
        QCOMPARE(AnalyticsData::_describe_trend({ 0, 100, comparison, trend }), text);
    }

    void range_label_data()
    {
        QTest::addColumn<int>("days");
        QTest::addColumn<QString>("label");
        QTest::newRow("1") << 1 << "Today";
        QTest::newRow("7") << 7 << "Last 7 Days";
        QTest::newRow("8") << 8 << "Last 8 Days";
        QTest::newRow("30") << 30 << "Last 30 Days";
    }
    void range_label()
    {
        QFETCH(int, days);
        QFETCH(QString, label);
        QCOMPARE(AnalyticsData::_range_label(days), label);
    }

    // ---- Usage series and productivity trend ----

    void series_hours_round_half_even_data()
    {
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<double>("hours");
        QTest::newRow("900 s") << QStringList { u"09:00|Slack||900"_qs } << 0.2;
        QTest::newRow("2700 s") << QStringList { u"09:00|Slack||2700"_qs } << 0.8;
        QTest::newRow("180 s") << QStringList { u"09:00|Slack||180"_qs } << 0.1;
        QTest::newRow("179 s") << QStringList { u"09:00|Slack||179"_qs } << 0.0;
        QTest::newRow("no usage") << QStringList {} << 0.0;
        QTest::newRow("idle never counts") << QStringList { u"09:00|Idle||7200|i"_qs, u"10:00|Slack||360|i"_qs } << 0.0;
        QTest::newRow("buffered counts") << QStringList { u"09:00|Slack||900|b"_qs, u"10:00|Steam||900"_qs } << 0.5;
        QTest::newRow("midnight edges") << QStringList { u"2025-06-02 23:59:59.999999|Slack||3600"_qs,
            u"2025-06-03 00:00:00.000000|Slack||1800"_qs, u"2025-06-03 23:59:59.999999|Slack||1800"_qs }
                                        << 1.0;
    }
    void series_hours_round_half_even()
    {
        QFETCH(QStringList, rows);
        QFETCH(double, hours);
        AnalyticsFixture a;
        seed_usage(a.f.db, rows);
        const UsageSeries series = a.data._get_usage_series(1);
        QCOMPARE(series.labels, QStringList { u"Tue"_qs });
        QCOMPARE(series.values, std::vector<double> { hours });
    }

    void series_labels_data()
    {
        QTest::addColumn<int>("days");
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("last");
        QTest::newRow("1, weekday") << 1 << "Tue"
                                    << "Tue";
        QTest::newRow("7, weekdays") << 7 << "Wed"
                                     << "Tue";
        QTest::newRow("8, month and day") << 8 << "May 27"
                                          << "Jun 03";
        QTest::newRow("30") << 30 << "May 05"
                            << "Jun 03";
    }
    void series_labels()
    {
        QFETCH(int, days);
        QFETCH(QString, first);
        QFETCH(QString, last);
        AnalyticsFixture a;
        for (const QStringList &labels :
            { a.data._get_usage_series(days).labels, a.data._get_productivity_trend_data(days).labels }) {
            QCOMPARE(labels.size(), days);
            QCOMPARE(labels.first(), first);
            QCOMPARE(labels.last(), last);
        }
    }

    void series_offsets_data()
    {
        QTest::addColumn<int>("days");
        QTest::addColumn<int>("offset");
        QTest::addColumn<std::vector<double>>("values");
        QTest::newRow("today so far") << 1 << 0 << std::vector<double> { 0.1 };
        QTest::newRow("yesterday") << 1 << 1 << std::vector<double> { 0.2 };
        QTest::newRow("13 to 7 days back") << 7 << 7 << std::vector<double> { 1.4, 1.3, 1.2, 1.1, 1.0, 0.9, 0.8 };
        QTest::newRow("the last week") << 7 << 0 << std::vector<double> { 0.7, 0.6, 0.5, 0.4, 0.3, 0.2, 0.1 };
    }
    void series_offsets()
    {
        QFETCH(int, days);
        QFETCH(int, offset);
        QFETCH(std::vector<double>, values);
        AnalyticsFixture a;
        // k days back: (k + 1) tenths of an hour.
        QStringList rows;
        for (int k = 0; k < 15; ++k)
            rows << QDate(2025, 6, 3).addDays(-k).toString(u"yyyy-MM-dd"_qs) + u" 12:00|Slack||"_qs
                    + int_text((k + 1) * 360);
        seed_usage(a.f.db, rows);
        QCOMPARE(a.data._get_usage_series(days, offset).values, values);
    }

    void trend_scores_data()
    {
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<int>("score");
        QTest::newRow("29 of 100") << QStringList { u"09:00|Slack||29"_qs, u"10:00|Steam||71"_qs } << 29;
        QTest::newRow("1 of 3") << QStringList { u"09:00|Slack||1"_qs, u"10:00|Steam||2"_qs } << 33;
        QTest::newRow("2 of 3") << QStringList { u"09:00|Slack||2"_qs, u"10:00|Steam||1"_qs } << 67;
        QTest::newRow("only productive") << QStringList { u"09:00|Slack||50"_qs, u"10:00|Word||50"_qs } << 100;
        QTest::newRow("empty day") << QStringList {} << 0;
        QTest::newRow("idle ignored") << QStringList { u"09:00|Slack||50"_qs, u"10:00|Steam||500|i"_qs } << 100;
        QTest::newRow("title decides") << QStringList { u"09:00|notes|main.cpp - Visual Studio Code|30"_qs,
            u"10:00|notes|YouTube|70"_qs }
                                       << 30;
        // Display names keep their table category, with or without a title.
        QTest::newRow("VS Code, empty title") << QStringList { u"09:00|VS Code||60"_qs } << 100;
        QTest::newRow("Command Prompt") << QStringList { u"09:00|Command Prompt|<null>|60"_qs } << 100;
        QTest::newRow("Node.js") << QStringList { u"09:00|Node.js|server.js|60"_qs } << 100;
        QTest::newRow("OBS Studio") << QStringList { u"09:00|OBS Studio|Scene 1|60"_qs } << 100;
        QTest::newRow("Windows Terminal") << QStringList { u"09:00|Windows Terminal||60"_qs } << 100;
    }
    void trend_scores()
    {
        QFETCH(QStringList, rows);
        QFETCH(int, score);
        AnalyticsFixture a;
        seed_usage(a.f.db, rows);
        QCOMPARE(a.data._get_productivity_trend_data(1).scores, std::vector<int> { score });
        // The same through the summary's share.
        if (!rows.isEmpty() && score == 100)
            QCOMPARE(a.data._get_period_summary(1).productive_ratio, 1.0);
    }

    // ---- Period summary ----

    void window_edges()
    {
        AnalyticsFixture a;
        seed_usage(a.f.db,
            { u"2025-06-03 00:00:00.000000|Slack||1800"_qs, // today's first moment
                u"2025-06-03 23:59:59.999999|Word||360"_qs, // today's last
                u"2025-06-02 23:59:59.999999|Zoom||100"_qs, // yesterday, 18 h ago
                u"2025-06-02 19:00:00.000000|Steam||3860"_qs }); // yesterday, 23 h ago
        const PeriodSummary today = a.data._get_period_summary(1);
        QCOMPARE(today.total_seconds, 2160);
        // The previous window is yesterday's whole day, and only it.
        QCOMPARE(today.comparison.average, 3960);
        QCOMPARE(today.comparison.trend, u"down"_qs);
    }

    void window_ignores_a_change_of_daylight_saving_time()
    {
        ScopedTimeZone zone(u"CET-1CEST,M3.5.0,M10.5.0/3"_qs); // clocks went forward at 02:00
        DbFixture db(true, u"2025-03-30 18:00:00"_qs);
        AnalyticsData data(db.database(), db.clock());
        seed_usage(db,
            { u"2025-03-29 23:59:59.999999|Slack||60"_qs, u"2025-03-30 00:00:00.000000|Slack||600"_qs,
                u"2025-03-30 09:00:00.000000|Slack||7"_qs });
        QCOMPARE(data._get_period_summary(1).total_seconds, 607);
    }

    // The current and the previous period are runs of whole calendar days that share none: each
    // day of a fortnight (2^d hours d days back, at its first moment, its middle and its last
    // moment) lands in one of them or in neither, and the figures are the dashboard's for the
    // same days.
    void periods_share_no_day_data()
    {
        QTest::addColumn<int>("days");
        QTest::addColumn<qint64>("current_days"); // bit d: the day d days back
        QTest::addColumn<qint64>("previous_days");
        QTest::addColumn<QString>("current_label");
        QTest::addColumn<QString>("previous_label");
        QTest::newRow("1 day") << 1 << qint64(0x1) << qint64(0x2) << "Today" << "Yesterday";
        QTest::newRow("7 days") << 7 << qint64(0x7f) << qint64(0x3f80) << "Last 7 Days (May 28 to Jun 03)"
                                << "Previous 7 Days (May 21 to May 27)";
        QTest::newRow("30 days") << 30 << qint64(0x3fff) << qint64(0) << "Last 30 Days (May 05 to Jun 03)"
                                 << "Previous 30 Days (Apr 05 to May 04)";
    }
    void periods_share_no_day()
    {
        QFETCH(int, days);
        QFETCH(qint64, current_days);
        QFETCH(qint64, previous_days);
        AnalyticsFixture a;
        QStringList rows;
        for (int back = 0; back < 14; ++back) {
            const QString day = reference_today().addDays(-back).toString(u"yyyy-MM-dd"_qs);
            const qint64 seconds = (qint64(1) << back) * 3600;
            rows << day + u" 00:00:00.000000|Slack||"_qs + int_text(seconds - 2)
                 << day + u" 12:00|Word||1"_qs << day + u" 23:59:59.999999|Steam||1"_qs;
        }
        seed_usage(a.f.db, rows);
        const PeriodSummary summary = a.data._get_period_summary(days);
        QCOMPARE(current_days & previous_days, qint64(0));
        QCOMPARE(summary.total_seconds, current_days * 3600);
        QCOMPARE(summary.comparison.average, previous_days * 3600);

        // The days the comparison chart draws for each period are the same days.
        double current_hours = 0;
        for (double hours : a.data._get_usage_series(days).values)
            current_hours += hours;
        double previous_hours = 0;
        for (double hours : a.data._get_usage_series(days, days).values)
            previous_hours += hours;
        QCOMPARE(static_cast<qint64>(current_hours * 3600), summary.total_seconds);
        QCOMPARE(static_cast<qint64>(previous_hours * 3600), previous_days * 3600);
        // And the dashboard's week (six days ago to today, and the seven before) and today.
        const std::vector<double> week = a.f.database().get_weekly_usage_data();
        if (days == 7) {
            const std::vector<double> last_week = a.f.database().get_last_week_data();
            QCOMPARE(static_cast<qint64>(std::accumulate(week.begin(), week.end(), 0.0) * 3600), summary.total_seconds);
            QCOMPARE(static_cast<qint64>(std::accumulate(last_week.begin(), last_week.end(), 0.0) * 3600),
                summary.comparison.average);
        } else if (days == 1) {
            QCOMPARE(static_cast<qint64>(week.back() * 3600), summary.total_seconds);
        }

        QTEST(a.data._period_label(days), "current_label");
        QTEST(a.data._period_label(days, days), "previous_label");
    }

    void merging_and_top_apps()
    {
        AnalyticsFixture a;
        seed_usage(a.f.db,
            { u"09:00|chrome|Mail|300"_qs, u"10:00|Google Chrome||200"_qs, u"11:00|Slack||400"_qs, u"12:00|A1||60"_qs,
                u"12:01|A2||60"_qs, u"12:02|A3||60"_qs, u"12:03|A4||60"_qs, u"12:04|A5||60"_qs });
        const PeriodSummary s = a.data._get_period_summary(1);
        // Two stored names of one display name are one entry; equal seconds keep the order of
        // the stored names.
        QCOMPARE(s.top_apps,
            (std::vector<TopAppEntry> { { u"Google Chrome"_qs, 500 }, { u"Slack"_qs, 400 }, { u"A1"_qs, 60 },
                { u"A2"_qs, 60 }, { u"A3"_qs, 60 } }));
    }

    void categories_data()
    {
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<QString>("categories");
        QTest::newRow("12.5 to even") << QStringList { u"09:00|Slack||1"_qs, u"10:00|Steam||7"_qs }
                                      << "Entertainment=88,Productive=12";
        QTest::newRow("three equal, never rescaled") << QStringList { u"09:00|Slack||10"_qs, u"10:00|Steam||10"_qs,
            u"11:00|Discord||10"_qs } << "Social=33,Productive=33,Entertainment=33";
        QTest::newRow("37.5 to 38") << QStringList { u"09:00|Slack||3"_qs, u"10:00|Steam||5"_qs }
                                    << "Entertainment=62,Productive=38";
        QTest::newRow("by seconds, not by name") << QStringList { u"09:00|Steam||1"_qs, u"10:00|Word||5"_qs,
            u"11:00|Discord||3"_qs } << "Productive=56,Social=33,Entertainment=11";
        QTest::newRow("no usage") << QStringList {} << "";
    }
    void categories()
    {
        QFETCH(QStringList, rows);
        QFETCH(QString, categories);
        AnalyticsFixture a;
        seed_usage(a.f.db, rows);
        QStringList shares;
        for (const auto &[name, percent] : a.data._get_period_summary(1).categories)
            shares << name + u"="_qs + int_text(percent);
        QCOMPARE(shares.join(u","_qs), categories);
    }

    void best_hour_data()
    {
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<std::optional<int>>("hour");
        QTest::newRow("earliest of equals")
            << QStringList { u"14:00|Excel||300"_qs, u"09:00|Slack||300"_qs } << std::optional<int>(9);
        QTest::newRow("most seconds") << QStringList { u"10:00|Slack||300"_qs, u"11:30|Slack||200"_qs,
            u"11:40|Word||101"_qs } << std::optional<int>(11);
        QTest::newRow("only productive time counts")
            << QStringList { u"08:00|Steam||5000"_qs, u"16:00|Slack||10"_qs } << std::optional<int>(16);
        QTest::newRow("none without productive time")
            << QStringList { u"08:00|Steam||5000"_qs } << std::optional<int>();
        QTest::newRow("yesterday evening is not today")
            << QStringList { u"2025-06-02 22:15|VS Code||60"_qs } << std::optional<int>();
        QTest::newRow("no productive seconds")
            << QStringList { u"10:00|Slack||0"_qs, u"11:00|Steam||60"_qs } << std::optional<int>();
    }
    void best_hour()
    {
        QFETCH(QStringList, rows);
        QFETCH(std::optional<int>, hour);
        AnalyticsFixture a;
        seed_usage(a.f.db, rows);
        QCOMPARE(a.data._get_period_summary(1).best_hour, hour);
    }

    void focus_sessions_of_the_window()
    {
        AnalyticsFixture a;
        QCOMPARE(summary_text(a.data._get_period_summary(7)).split(u"\n"_qs)[2], u"focus 0/0/0"_qs);
        add_focus(a.f.db, u"2025-06-03 09:00:00"_qs, u"1500"_qs, 1);
        add_focus(a.f.db, u"2025-05-30 09:00:00"_qs, u"NULL"_qs, 0);
        add_focus(a.f.db, u"2025-05-28 00:00:00"_qs, u"600"_qs, 1); // the first moment of the seven days
        add_focus(a.f.db, u"2025-05-27 23:59:59"_qs, u"900"_qs, 1);
        const PeriodSummary s = a.data._get_period_summary(7);
        QCOMPARE(s.focus_total, 3);
        QCOMPARE(s.focus_completed, 2);
        QCOMPARE(s.focus_total_seconds, 2100);
    }

    void previous_total_from_exact_seconds_data()
    {
        QTest::addColumn<int>("days");
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<qint64>("average");
        QTest::newRow("29520 s and 360 s")
            << 2 << QStringList { u"2025-05-31 09:00|Slack||29520"_qs, u"2025-06-01 09:00|Slack||360"_qs }
            << qint64(29880);
        QTest::newRow("900 s count 900 s") << 3
                                           << QStringList { u"2025-05-29 09:00|Slack||900"_qs,
                                                  u"2025-05-30 09:00|Slack||900"_qs, u"2025-05-31 09:00|Slack||900"_qs }
                                           << qint64(2700);
        QTest::newRow("179 s count 179 s") << 1 << QStringList { u"2025-06-02 09:00|Slack||179"_qs } << qint64(179);
        QTest::newRow("idle rows do not count")
            << 1 << QStringList { u"2025-06-02 09:00|Idle||3600|i"_qs, u"2025-06-02 10:00|Slack||3600|b"_qs }
            << qint64(3600);
    }
    void previous_total_from_exact_seconds()
    {
        QFETCH(int, days);
        QFETCH(QStringList, rows);
        QFETCH(qint64, average);
        AnalyticsFixture a;
        seed_usage(a.f.db, rows);
        QCOMPARE(a.data._get_period_summary(days).comparison.average, average);
    }

    void trend_limits_data()
    {
        QTest::addColumn<int>("previous");
        QTest::addColumn<int>("today");
        QTest::addColumn<QString>("trend");
        QTest::addColumn<double>("comparison");
        QTest::newRow("378 of 360 is stable") << 360 << 378 << "stable" << 5.0;
        QTest::newRow("379 of 360 is up") << 360 << 379 << "up" << (379.0 - 360.0) / 360.0 * 100.0;
        QTest::newRow("342 of 360 is stable") << 360 << 342 << "stable" << -5.0;
        QTest::newRow("341 of 360 is down") << 360 << 341 << "down" << (341.0 - 360.0) / 360.0 * 100.0;
        QTest::newRow("empty previous window") << 0 << 5000 << "stable" << 0.0;
    }
    void trend_limits()
    {
        QFETCH(int, previous);
        QFETCH(int, today);
        QFETCH(QString, trend);
        QFETCH(double, comparison);
        AnalyticsFixture a;
        if (previous)
            seed_usage(a.f.db, { u"2025-06-02 10:00|Slack||"_qs + int_text(previous) });
        seed_usage(a.f.db, { u"10:00|Slack||"_qs + int_text(today) });
        const PeriodComparison c = a.data._get_period_summary(1).comparison;
        QCOMPARE(c.today, today);
        QCOMPARE(c.average, previous);
        QCOMPARE(c.trend, trend);
        QCOMPARE(c.comparison, comparison);
    }

    // A fortnight of use, each figure against the hand computation in the seed's table: every
    // change comes from the exact seconds of both periods (Today: 1446 s against 877 s, +64.9%,
    // where yesterday's rounded 0.2 h would have given +100.8%).
    void fortnight_against_hand_computation_data()
    {
        QTest::addColumn<int>("days");
        QTest::addColumn<qint64>("total");
        QTest::addColumn<qint64>("previous");
        QTest::addColumn<QString>("trend_phrase");
        QTest::addColumn<QString>("first_insight");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QStringList>("labels");
        QTest::addColumn<std::vector<int>>("scores");
        QTest::newRow("today") << 1 << qint64(1446) << qint64(877) << "more intense than the previous period by 65%"
                               << "Screen time rose by about 65% compared with the previous matching period."
                               << "Today vs Yesterday" << QStringList { "Fri vs Thu" } << std::vector<int> { 70 };
        // Jun 07 to 13 against May 31 to Jun 06: 46423 s against 25200 s, +84.2%.
        QTest::newRow("7 days") << 7 << qint64(46423) << qint64(25200) << "more intense than the previous period by 84%"
                                << "Screen time rose by about 84% compared with the previous matching period."
                                << "Weekly Comparison"
                                << QStringList { "Sat", "Sun", "Mon", "Tue", "Wed", "Thu", "Fri" }
                                << std::vector<int> { 0, 0, 67, 100, 56, 57, 70 };
        // May 15 to Jun 13 against Apr 15 to May 14, which holds nothing.
        QTest::newRow("30 days, nothing before")
            << 30 << qint64(77023) << qint64(0) << "new: the previous period has no usage to compare with"
            << "There is no usage in the previous matching period to compare "
               "with yet."
            << "30-Day Comparison" << QStringList {} << std::vector<int> {};
    }
    void fortnight_against_hand_computation()
    {
        QFETCH(int, days);
        QFETCH(qint64, total);
        QFETCH(qint64, previous);
        QFETCH(QString, first_insight);
        QFETCH(QStringList, labels);
        QFETCH(std::vector<int>, scores);
        ScopedTimeZone zone(u"UTC0"_qs);
        DbFixture f(true, kFortnightNow);
        seed_fortnight(f);
        const AnalyticsData data(f.database(), f.clock());

        const PeriodSummary summary = data._get_period_summary(days);
        QCOMPARE(summary.total_seconds, total);
        QCOMPARE(summary.comparison.average, previous);
        if (previous != 0)
            QCOMPARE(summary.comparison.comparison,
                static_cast<double>(total - previous) / static_cast<double>(previous) * 100.0);
        QTEST(AnalyticsData::_describe_trend(summary.comparison), "trend_phrase");
        QCOMPARE(summary.insights.value(0), first_insight);
        QTEST(AnalyticsData::_comparison_title(days), "title");
        if (!labels.isEmpty())
            QCOMPARE(AnalyticsData::_comparison_labels(
                         data._get_usage_series(days, 0), data._get_usage_series(days, days), days),
                labels);
        if (!scores.empty())
            QCOMPARE(data._get_productivity_trend_data(days).scores, scores);
    }

    void insights_data()
    {
        QTest::addColumn<qint64>("total");
        QTest::addColumn<qint64>("productive");
        QTest::addColumn<qint64>("sessions");
        QTest::addColumn<bool>("top_app");
        QTest::addColumn<QString>("trend");
        QTest::addColumn<QStringList>("sentences");
        const QString up = u"Screen time rose by about 12% compared with the previous matching period."_qs;
        const QString close = u"Your total usage stayed fairly close to the previous matching period."_qs;
        const QString strong = u"A strong share of your attention went into productive or development work."_qs;
        const QString small = u"A relatively small share of your attention went into productive work, so this "
                              "period may have felt more fragmented."_qs;
        const QString focus = u"You saved 1 focus sessions in this period, covering 25m."_qs;
        const QString app = u"Slack was your dominant app at 1h 0m."_qs;
        const QString category = u"Productive accounted for the largest slice of your usage mix."_qs;
        QTest::newRow("nothing") << qint64(0) << qint64(0) << qint64(0) << false << "stable"
                                 << QStringList { close, small };
        QTest::newRow("nothing before") << qint64(20) << qint64(7) << qint64(0) << false << "nothing before"
                                        << QStringList { u"There is no usage in the previous matching period to "
                                                         "compare with yet."_qs,
                                               small, category };
        QTest::newRow("13 of 20 is strong, fifth dropped")
            << qint64(20) << qint64(13) << qint64(1) << true << "up" << QStringList { up, strong, focus, app };
        QTest::newRow("7 of 20 is small")
            << qint64(20) << qint64(7) << qint64(0) << false << "stable" << QStringList { close, small, category };
        QTest::newRow("in between, category fourth")
            << qint64(20) << qint64(10) << qint64(1) << true << "down"
            << QStringList { u"Screen time fell by about 12% compared with the previous matching period."_qs, focus,
                   app, category };
    }
    void insights()
    {
        QFETCH(qint64, total);
        QFETCH(qint64, productive);
        QFETCH(qint64, sessions);
        QFETCH(bool, top_app);
        QFETCH(QString, trend);
        QFETCH(QStringList, sentences);
        const CategoryShares categories
            = total ? CategoryShares { { u"Productive"_qs, 50 }, { u"Social"_qs, 50 } } : CategoryShares {};
        const std::vector<TopAppEntry> apps
            = top_app ? std::vector<TopAppEntry> { { u"Slack"_qs, 3600 } } : std::vector<TopAppEntry> {};
        const bool nothing_before = trend == u"nothing before"_qs;
        const PeriodComparison comparison { total, nothing_before ? 0 : 10, trend == u"up"_qs ? 12.5 : -12.5,
            nothing_before ? u"stable"_qs : trend };
        QCOMPARE(AnalyticsData::_build_insights(
                     7, total, productive, { sessions, sessions, 1500 }, categories, apps, comparison),
            sentences);
    }

    void empty_database_gives_the_two_sentences()
    {
        AnalyticsFixture a;
        const PeriodSummary s = a.data._get_period_summary(30);
        QCOMPARE(s.total_seconds, 0);
        QCOMPARE(s.productive_ratio, 0.0);
        QCOMPARE(s.best_hour, std::nullopt);
        QVERIFY(s.categories.empty() && s.top_apps.empty());
        QCOMPARE(s.comparison.trend, u"stable"_qs);
        QCOMPARE(s.insights,
            (QStringList { u"There is no usage in the previous matching period to compare with yet."_qs,
                u"A relatively small share of your attention went into productive work, so this period may have "
                "felt more fragmented."_qs }));
    }

    // ---- Against the rows ----

    void figures_equal_a_computation_over_the_rows_data()
    {
        QTest::addColumn<unsigned>("seed");
        QTest::addColumn<bool>("totals");
        QTest::newRow("seed 1, daily totals") << 1u << true;
        QTest::newRow("seed 1, rows only") << 1u << false;
        QTest::newRow("seed 2, daily totals") << 2u << true;
    }
    void figures_equal_a_computation_over_the_rows()
    {
        QFETCH(unsigned, seed);
        QFETCH(bool, totals);
        StatsFixture f;
        Database db(f.db.db_path(), f.db.clock(), totals ? DailyTotals::Use : DailyTotals::Ignore);
        const AnalyticsData data(db, f.db.clock());
        seed_random(f.db, seed, 3000);
        QCOMPARE(all_figures(data), reference_figures(f.db));
        {
            DiagCapture quiet;
            QVERIFY(db.delete_usage_data(QDate(2025, 5, 20), QDate(2025, 5, 28)) > 0);
            QVERIFY(db.delete_usage_data(QDate(2025, 6, 2), QDate(2025, 6, 2)) > 0);
        }
        QCOMPARE(all_figures(data), reference_figures(f.db));
    }

    // The daily rhythm read from the daily totals equals the raw statement's over the rows, with
    // the same rounding, and where the rows fail, the same figures and failure line.
    void daily_rhythm_equals_the_raw_statement_data()
    {
        QTest::addColumn<unsigned>("seed");
        QTest::addColumn<QString>("change");
        QTest::newRow("seed 1") << 1u << "";
        QTest::newRow("seed 2") << 2u << "";
        QTest::newRow("seed 3, rows deleted") << 3u << "delete";
        QTest::newRow("seed 4, an overflow") << 4u << "overflow";
        QTest::newRow("seed 5, a stamp without an hour") << 5u << "stamp";
    }
    void daily_rhythm_equals_the_raw_statement()
    {
        QFETCH(unsigned, seed);
        QFETCH(QString, change);
        StatsFixture f;
        Database raw(f.db.db_path(), f.db.clock(), DailyTotals::Ignore);
        const AnalyticsData from_totals(f.database(), f.db.clock());
        const AnalyticsData from_rows(raw, f.db.clock());
        seed_random(f.db, seed, 3000);
        if (change == QLatin1String("delete")) {
            DiagCapture quiet;
            QVERIFY(f.database().delete_usage_data(QDate(2025, 5, 20), QDate(2025, 5, 28)) > 0);
        } else if (change == QLatin1String("overflow")) {
            f.db.exec(u"UPDATE app_usage SET duration = 9223372036854775807 WHERE id IN (SELECT id FROM app_usage "
                      "WHERE is_idle = 0 AND timestamp >= '2025-05-30' LIMIT 2)"_qs);
        } else if (change == QLatin1String("stamp")) {
            f.db.exec(u"UPDATE app_usage SET timestamp = '2025-06-01 1x:00:00' WHERE id = (SELECT id FROM app_usage "
                      "WHERE is_idle = 0 AND timestamp >= '2025-06-01' LIMIT 1)"_qs);
        }
        const auto rhythm = [](const AnalyticsData &data) {
            QStringList out;
            for (int days : { 0, 1, 2, 7, 30, 90 }) {
                DiagCapture diag;
                const TimeOfDayBlocks blocks = data._get_time_of_day_blocks(days);
                out << blocks.labels.join(u","_qs) + u" "_qs + float_list_text(blocks.active_values) + u" "_qs
                        + float_list_text(blocks.productive_values) + u" "_qs + diag.lines().join(u"|"_qs);
            }
            return out.join(u"\n"_qs);
        };
        const QString expected = rhythm(from_rows);
        QCOMPARE(rhythm(from_totals), expected);
        QCOMPARE(expected.contains(u"Error getting time-of-day blocks: "_qs), !change.isEmpty() && change != u"delete"_qs);
        if (change.isEmpty()) {
            // Read from the totals indeed: totals that no longer match the rows answer otherwise.
            f.db.exec(u"UPDATE usage_daily SET h3 = h3 + 36000 WHERE is_idle = 0"_qs);
            QVERIFY(rhythm(from_totals) != expected);
        }
    }

    void multi_day_figures_read_the_daily_totals()
    {
        AnalyticsFixture a;
        seed_random(a.f.db, 5, 600);
        const PeriodSummary summary = a.data._get_period_summary(7);
        const UsageSeries series = a.data._get_usage_series(7);
        const ProductivityTrend trend = a.data._get_productivity_trend_data(7);
        // Totals that no longer match the rows: what reads them answers otherwise.
        a.f.db.exec(u"UPDATE usage_daily SET duration = duration + 36000, h3 = h3 + 36000 WHERE is_idle = 0 AND "
                    "app_name = 'Slack'"_qs);
        const PeriodSummary changed = a.data._get_period_summary(7);
        QVERIFY(changed.total_seconds > summary.total_seconds);
        QCOMPARE(changed.best_hour, std::optional<int>(3));
        QVERIFY(series_text(a.data._get_usage_series(7)) != series_text(series));
        QVERIFY(trend_text(a.data._get_productivity_trend_data(7)) != trend_text(trend));
    }

    void rows_of_other_kinds_are_summed_by_sqlite()
    {
        AnalyticsFixture a;
        seed_usage(a.f.db, { u"09:00|Slack|general|300"_qs, u"10:00|Steam||100"_qs, u"11:00|Word||50"_qs });
        const QString plain = summary_text(a.data._get_period_summary(1));
        // The same title stored as bytes rather than text: SQLite groups it on its own, and the
        // figures stay the same.
        a.f.db.exec(u"UPDATE app_usage SET window_title = CAST(window_title AS BLOB) WHERE app_name = 'Slack'"_qs);
        QCOMPARE(summary_text(a.data._get_period_summary(1)), plain);
    }

    // ---- Statements ----

    void statements_read_through_the_timestamp_index_data()
    {
        QTest::addColumn<QString>("sql");
        for (const QString &sql : AnalyticsData::_statements_on_usage())
            QTest::newRow(qPrintable(sql.left(60))) << sql;
    }
    void statements_read_through_the_timestamp_index()
    {
        QFETCH(QString, sql);
        StatsFixture f;
        Connection conn = f.db.connect();
        SQLite::Statement plan(conn, "EXPLAIN QUERY PLAN " + sql.toStdString());
        QStringList details;
        while (plan.executeStep())
            details << QString::fromUtf8(plan.getColumn(3).getText());
        QVERIFY2(details.join(u";"_qs).contains(u"idx_app_usage_timestamp"_qs), qPrintable(details.join(u";"_qs)));
    }

    void figures_are_the_same_without_the_index()
    {
        StatsFixture f;
        const AnalyticsData data(f.database(), f.db.clock());
        seed_random(f.db, 3, 1500);
        const QString with_index = all_figures(data);
        f.db.exec(u"DROP INDEX idx_app_usage_timestamp"_qs);
        QCOMPARE(all_figures(data), with_index);
        QVERIFY(with_index.contains(u"categories Social="_qs));
    }

    // ---- Failures ----

    void failures_print_their_line_and_give_defaults_data()
    {
        QTest::addColumn<bool>("unopenable");
        QTest::newRow("tables gone") << false;
        QTest::newRow("file cannot be opened") << true;
    }
    void failures_print_their_line_and_give_defaults()
    {
        QFETCH(bool, unopenable);
        StatsFixture f;
        seed_usage(f.db, { u"09:00|Slack||900"_qs });
        std::unique_ptr<Database> broken;
        if (unopenable) {
            broken = f.db.unopenable_database();
        } else {
            f.db.exec(u"DROP TABLE app_usage"_qs);
            f.db.exec(u"DROP TABLE usage_daily"_qs);
        }
        const AnalyticsData data(broken ? *broken : f.database(), f.db.clock());
        DiagCapture diag;
        PeriodSummary summary = data._get_period_summary(7);
        QCOMPARE(summary_text(summary), summary_text(PeriodSummary()));
        summary.insights << u"changed"_qs;
        QVERIFY(data._get_period_summary(7).insights.isEmpty()); // a fresh default each time
        QCOMPARE(
            series_text(data._get_usage_series(7)), u"D1,D2,D3,D4,D5,D6,D7 [0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0]"_qs);
        QCOMPARE(trend_text(data._get_productivity_trend_data(3)), u"D1,D2,D3 0,0,0"_qs);
        const QStringList lines = diag.lines();
        QCOMPARE(lines.size(), 4);
        QVERIFY2(
            lines[0].startsWith(u"Error getting period summary: "_qs) && lines[0].size() > 30, qPrintable(lines[0]));
        QVERIFY(lines[1].startsWith(u"Error getting period summary: "_qs));
        QVERIFY2(lines[2].startsWith(u"Error getting usage series: "_qs), qPrintable(lines[2]));
        QVERIFY2(lines[3].startsWith(u"Error getting productivity trend: "_qs), qPrintable(lines[3]));
    }

    void failed_day_fails_the_whole_series()
    {
        AnalyticsFixture a;
        const QString huge = u"9223372036854775807"_qs;
        seed_usage(a.f.db,
            { u"2025-06-01 09:00|Slack||600"_qs, u"2025-05-30 10:00|Steam||"_qs + huge,
                u"2025-05-30 11:00|Steam||"_qs + huge });
        DiagCapture diag;
        QCOMPARE(
            series_text(a.data._get_usage_series(7)), u"D1,D2,D3,D4,D5,D6,D7 [0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0]"_qs);
        QCOMPARE(diag.lines(), QStringList { u"Error getting usage series: integer overflow"_qs });
    }

    void failed_previous_window_leaves_the_rest_of_the_summary()
    {
        AnalyticsFixture a;
        const QString huge = u"9223372036854775807"_qs;
        seed_usage(a.f.db,
            { u"2025-06-02 09:00|Steam||"_qs + huge, u"2025-06-02 10:00|Steam||"_qs + huge, u"10:00|Slack||600"_qs });
        DiagCapture diag;
        const PeriodSummary s = a.data._get_period_summary(1);
        QCOMPARE(s.total_seconds, 600);
        QCOMPARE(s.best_hour, std::optional<int>(10));
        QCOMPARE(s.comparison.average, 0);
        QCOMPARE(s.comparison.comparison, 0.0);
        QCOMPARE(s.comparison.trend, u"stable"_qs);
        QCOMPARE(diag.lines(), QStringList { u"Error getting usage series: integer overflow"_qs });
    }

    void failed_totals_build_leaves_the_figures_right()
    {
        StatsFixture f;
        for (const QString &sql : { u"DROP TRIGGER usage_daily_insert"_qs, u"DROP TRIGGER usage_daily_delete"_qs,
                 u"DROP TRIGGER usage_daily_update"_qs, u"DROP TABLE usage_daily"_qs,
                 u"DELETE FROM settings WHERE key = 'usage_daily_version'"_qs })
            f.db.exec(sql);
        seed_random(f.db, 4, 1500);
        f.db.add_abort_trigger(u"settings"_qs, u"INSERT"_qs, u"NEW.key = 'usage_daily_version'"_qs);
        {
            DiagCapture diag;
            f.db.open();
            QVERIFY(diag.contains(u"Failed to build daily usage totals: "_qs));
        }
        const AnalyticsData data(f.database(), f.db.clock());
        QCOMPARE(all_figures(data), reference_figures(f.db));
    }
};

NORVELLIX_TEST_CLASS(TestAnalyticsData)
#include "test_analytics_data.moc"
