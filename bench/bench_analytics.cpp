// Times one full refresh of the analytics data for the 30-day range, as the analytics tab calls
// it, on two seeded usage databases; and the same figures computed with one statement per day
// on the rows, as a plain reading of the tab would do it, with the ratio.
// Goals: a refresh median <= 50 ms at 150,000 rows and <= 60 ms at 1,500,000 rows.

#include "seeded_usage.h"

#include "base/diag.h"
#include "base/numbers.h"
#include "core/identity/app_identity.h"
#include "core/database/database.h"
#include "views/analytics_data.h"

#include <SQLiteCpp/Statement.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QHash>
#include <QLocale>

#include <functional>

using namespace norvellix;
using namespace norvellix::bench;

namespace {

constexpr int kDays = 30;
constexpr int kRuns = 30;

QString int_text(std::int64_t value)
{
    return QString::fromStdString(std::to_string(value));
}

QString ms(double value)
{
    return fixed_text(value, 2);
}

bool productive(const QString &category)
{
    return category == QLatin1String(AppIdentity::CATEGORY_PRODUCTIVE)
        || category == QLatin1String(AppIdentity::CATEGORY_DEVELOPMENT);
}

// ---- The figures as a plain reading computes them: one statement per day on the rows ----

class PlainReading {
public:
    PlainReading(const Database &db, const QDate &today, const QString &now)
        : db_(db)
        , today_(today)
        , now_(QDateTime::fromString(now, QStringLiteral("yyyy-MM-dd HH:mm:ss")))
    {
    }

    int statements = 0;

    UsageSeries usage_series(int days, int offset)
    {
        Connection conn = db_.get_connection();
        UsageSeries series;
        for (int i = 0; i < days; ++i) {
            const QDate day = today_.addDays(-(days - 1 + offset - i));
            SQLite::Statement query(
                conn, "SELECT SUM(duration) FROM app_usage WHERE timestamp >= ? AND timestamp < ? AND is_idle = 0");
            bind_day(query, day);
            std::int64_t seconds = 0;
            if (query.executeStep() && !query.getColumn(0).isNull())
                seconds = query.getColumn(0).getInt64();
            series.labels << label(day, days);
            series.values.push_back(round_half_even(static_cast<double>(seconds) / 3600.0, 1));
        }
        return series;
    }

    ProductivityTrend trend(int days)
    {
        Connection conn = db_.get_connection();
        ProductivityTrend trend;
        for (int i = 0; i < days; ++i) {
            const QDate day = today_.addDays(-(days - 1 - i));
            SQLite::Statement query(conn,
                "SELECT app_name, window_title, SUM(duration) FROM app_usage WHERE timestamp >= ? AND timestamp < ? "
                "AND is_idle = 0 GROUP BY app_name, window_title");
            bind_day(query, day);
            std::int64_t total = 0;
            std::int64_t good = 0;
            while (query.executeStep()) {
                const std::int64_t seconds = query.getColumn(2).getInt64();
                total += seconds;
                if (productive(AppIdentity::categorize(text(query.getColumn(0)), text(query.getColumn(1)))))
                    good += seconds;
            }
            trend.labels << label(day, days);
            trend.scores.push_back(
                total ? static_cast<int>(static_cast<double>(good) / static_cast<double>(total) * 100.0) : 0);
        }
        return trend;
    }

    PeriodSummary summary(int days)
    {
        Connection conn = db_.get_connection();
        const std::string start = now_.addSecs(-static_cast<qint64>(days) * 86400)
                                      .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))
                                      .toStdString();
        SQLite::Statement by_app(conn,
            "SELECT app_name, window_title, SUM(duration) FROM app_usage WHERE timestamp >= ? AND is_idle = 0 "
            "GROUP BY app_name, window_title ORDER BY app_name, window_title");
        by_app.bind(1, start);
        std::int64_t total = 0;
        std::int64_t good = 0;
        std::vector<std::pair<QString, std::int64_t>> categories;
        std::vector<std::pair<QString, std::int64_t>> apps;
        QHash<QString, size_t> category_at;
        QHash<QString, size_t> app_at;
        const auto add = [](auto &list, auto &at, const QString &name, std::int64_t seconds) {
            if (!at.contains(name)) {
                at.insert(name, list.size());
                list.emplace_back(name, 0);
            }
            list[at.value(name)].second += seconds;
        };
        while (by_app.executeStep()) {
            const std::int64_t seconds = by_app.getColumn(2).getInt64();
            const QString app = text(by_app.getColumn(0));
            const QString title = text(by_app.getColumn(1));
            const QString category = AppIdentity::categorize(app, title);
            total += seconds;
            add(categories, category_at, category, seconds);
            add(apps, app_at, AppIdentity::identify(app, title).display_name, seconds);
            if (productive(category))
                good += seconds;
        }
        SQLite::Statement focus(conn,
            "SELECT COUNT(*), SUM(CASE WHEN completed = 1 THEN 1 ELSE 0 END), SUM(duration) FROM focus_sessions "
            "WHERE start_time >= ?");
        focus.bind(1, start);
        focus.executeStep();
        const FocusRow focus_row { focus.getColumn(0).getInt64(), focus.getColumn(1).getInt64(),
            focus.getColumn(2).getInt64() };
        SQLite::Statement by_hour(conn,
            "SELECT strftime('%H', timestamp) AS hour, app_name, window_title, SUM(duration) FROM app_usage "
            "WHERE timestamp >= ? AND is_idle = 0 GROUP BY hour, app_name, window_title ORDER BY hour");
        by_hour.bind(1, start);
        std::map<int, std::int64_t> hours;
        while (by_hour.executeStep()) {
            if (productive(AppIdentity::categorize(text(by_hour.getColumn(1)), text(by_hour.getColumn(2)))))
                hours[by_hour.getColumn(0).getInt()] += by_hour.getColumn(3).getInt64();
        }
        statements += 3;
        PeriodSummary s;
        for (const auto &[hour, seconds] : hours) {
            if (!s.best_hour || seconds > hours[*s.best_hour])
                s.best_hour = hour;
        }
        double previous = 0.0;
        for (double h : usage_series(days, days).values)
            previous += h;
        s.comparison.today = total;
        s.comparison.average = static_cast<std::int64_t>(previous * 3600.0);
        const auto now = static_cast<double>(total);
        const auto before = static_cast<double>(s.comparison.average);
        if (s.comparison.average != 0) {
            s.comparison.comparison = (now - before) / before * 100.0;
            s.comparison.trend = now > before * 1.05 ? QStringLiteral("up")
                : now < before * 0.95                ? QStringLiteral("down")
                                                     : QStringLiteral("stable");
        }
        std::stable_sort(apps.begin(), apps.end(), [](const auto &a, const auto &b) { return a.second > b.second; });
        for (size_t i = 0; i < apps.size() && i < 5; ++i)
            s.top_apps.push_back({ apps[i].first, apps[i].second });
        s.total_seconds = total;
        s.productive_ratio = total ? static_cast<double>(good) / static_cast<double>(total) : 0.0;
        s.focus_total = focus_row.sessions;
        s.focus_completed = focus_row.completed;
        s.focus_total_seconds = focus_row.seconds;
        s.categories = AnalyticsData::_normalize_category_percentages(categories, total);
        s.insights
            = AnalyticsData::_build_insights(days, total, good, focus_row, s.categories, s.top_apps, s.comparison);
        return s;
    }

private:
    static QString text(const SQLite::Column &column)
    {
        return column.isNull() ? QString() : QString::fromUtf8(column.getText(), column.getBytes());
    }
    static QString label(const QDate &day, int days)
    {
        return QLocale::c().toString(day, days > 7 ? QStringLiteral("MMM dd") : QStringLiteral("ddd"));
    }
    void bind_day(SQLite::Statement &query, const QDate &day)
    {
        query.bind(1, day.toString(QStringLiteral("yyyy-MM-dd")).toStdString());
        query.bind(2, day.addDays(1).toString(QStringLiteral("yyyy-MM-dd")).toStdString());
        statements += 1;
    }

    const Database &db_;
    QDate today_;
    QDateTime now_;
};

QString summary_text(const PeriodSummary &s)
{
    QStringList out { int_text(s.total_seconds), repr_text(s.productive_ratio), int_text(s.focus_total),
        int_text(s.focus_completed), int_text(s.focus_total_seconds),
        s.best_hour ? int_text(*s.best_hour) : QStringLiteral("none"), int_text(s.comparison.today),
        int_text(s.comparison.average), repr_text(s.comparison.comparison), s.comparison.trend };
    for (const auto &[name, percent] : s.categories)
        out << name + QLatin1Char('=') + int_text(percent);
    for (const TopAppEntry &e : s.top_apps)
        out << e.app_name + QLatin1Char('=') + int_text(e.total_duration);
    return (out + s.insights).join(QLatin1Char('|'));
}

QString series_text(const UsageSeries &s)
{
    return s.labels.join(QLatin1Char(',')) + QLatin1Char(' ') + float_list_text(s.values);
}

QString trend_text(const ProductivityTrend &t)
{
    QStringList out = t.labels;
    for (int score : t.scores)
        out << int_text(score);
    return out.join(QLatin1Char(','));
}

struct Call {
    const char *name;
    std::function<QString()> run; // its figures as text
};

struct RefreshTimes {
    Timings total;
    std::vector<Timings> calls;
    QStringList figures;
};

RefreshTimes time_refresh(const std::vector<Call> &calls, int runs)
{
    RefreshTimes times;
    times.calls.resize(calls.size());
    QuietDiag quiet;
    for (const Call &call : calls) // warm the page cache
        times.figures << call.run();
    for (int run = 0; run < runs; ++run) {
        times.total.run([&] {
            for (size_t i = 0; i < calls.size(); ++i)
                times.calls[i].run([&] { calls[i].run(); });
        });
    }
    return times;
}

void run_size(const SeedSize &size, double goal)
{
    diag_line(QStringLiteral("== %1 ==").arg(QString::fromLatin1(size.name)));
    test::DbFixture fixture(false, kNow);
    {
        QuietDiag quiet;
        seed_and_start(fixture, size);
    }
    const AnalyticsData data(fixture.database(), fixture.clock());
    const std::vector<Call> refresh {
        { "_get_period_summary(30)", [&] { return summary_text(data._get_period_summary(kDays)); } },
        { "_get_usage_series(30, 0)", [&] { return series_text(data._get_usage_series(kDays, 0)); } },
        { "_get_usage_series(30, 30)", [&] { return series_text(data._get_usage_series(kDays, kDays)); } },
        { "_get_productivity_trend_data(30)", [&] { return trend_text(data._get_productivity_trend_data(kDays)); } },
    };
    PlainReading plain(fixture.database(), kToday, kNow);
    const std::vector<Call> plain_refresh {
        { "summary", [&] { return summary_text(plain.summary(kDays)); } },
        { "series", [&] { return series_text(plain.usage_series(kDays, 0)); } },
        { "previous series", [&] { return series_text(plain.usage_series(kDays, kDays)); } },
        { "trend", [&] { return trend_text(plain.trend(kDays)); } },
    };

    const RefreshTimes fast = time_refresh(refresh, kRuns);
    plain.statements = 0;
    const RefreshTimes slow = time_refresh(plain_refresh, 5);
    const int plain_statements = plain.statements / (5 + 1);
    diag_line(
        QStringLiteral("analytics refresh (30 days) over %1 runs: median %2 ms (goal <= %3 ms), p95 %4 ms, CPU %5 ms; "
                       "10 statements on 5 connections")
            .arg(
                int_text(kRuns), ms(fast.total.median()), ms(goal), ms(fast.total.p95()), ms(fast.total.cpu_median())));
    for (size_t i = 0; i < refresh.size(); ++i) {
        diag_line(QStringLiteral("  %1 median %2 ms, p95 %3 ms, CPU %4 ms")
                      .arg(QString::fromLatin1(refresh[i].name), -34)
                      .arg(ms(fast.calls[i].median()), 7)
                      .arg(ms(fast.calls[i].p95()), 7)
                      .arg(ms(fast.calls[i].cpu_median()), 7));
    }
    diag_line(QStringLiteral("one statement per day on the rows: median %1 ms, CPU %2 ms, %3 statements; %4 faster; "
                             "same figures: %5")
                  .arg(ms(slow.total.median()), ms(slow.total.cpu_median()), int_text(plain_statements),
                      fixed_text(slow.total.median() / fast.total.median(), 1) + QLatin1Char('x'),
                      fast.figures == slow.figures ? QStringLiteral("yes") : QStringLiteral("NO")));
    if (fast.figures != slow.figures) {
        for (qsizetype i = 0; i < fast.figures.size(); ++i) {
            if (fast.figures[i] != slow.figures[i])
                diag_line(
                    QStringLiteral("  differ: ") + fast.figures[i] + QStringLiteral("\n  rows:   ") + slow.figures[i]);
        }
    }
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    // "small" or "large" runs one size only.
    if (!args.contains(QStringLiteral("large")))
        run_size(kSmall, 50);
    if (!args.contains(QStringLiteral("small")))
        run_size(kLarge, 60);
    return 0;
}
