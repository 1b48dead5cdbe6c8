#include "assistant/engine/rule_engine.h"

#include "assistant/memory/assistant_store.h"
#include "assistant/engine/response_generator.h"
#include "base/clock.h"
#include "base/diag.h"
#include "base/random.h"

#include <QDate>
#include <QStringList>
#include <QVariantList>

namespace norvellix {

namespace {

// Keyword rows in the order they are tried; a keyword matches anywhere in the query, also inside
// a longer word ("which" holds "hi").
struct QueryRow {
    const char *type;
    QStringList keywords;
};

const std::vector<QueryRow> &query_rows()
{
    static const std::vector<QueryRow> rows {
        { "greeting",
            { QStringLiteral("hello"), QStringLiteral("hi"), QStringLiteral("hey"), QStringLiteral("greetings"),
                QStringLiteral("morning"), QStringLiteral("afternoon"), QStringLiteral("evening") } },
        { "screen_time",
            { QStringLiteral("screen time"), QStringLiteral("usage"), QStringLiteral("how long"),
                QStringLiteral("time spent"), QStringLiteral("today"), QStringLiteral("yesterday"),
                QStringLiteral("hours") } },
        { "productivity",
            { QStringLiteral("productive"), QStringLiteral("focus"), QStringLiteral("concentration"),
                QStringLiteral("work"), QStringLiteral("efficient"), QStringLiteral("distracted") } },
        { "break",
            { QStringLiteral("break"), QStringLiteral("rest"), QStringLiteral("pause"), QStringLiteral("tired"),
                QStringLiteral("burnout"), QStringLiteral("exhausted"), QStringLiteral("should i stop") } },
    };
    return rows;
}

QDate local_date(const Clock &clock)
{
    const std::tm now = clock.local_now();
    return QDate(now.tm_year + 1900, now.tm_mon + 1, now.tm_mday);
}

} // namespace

TemplateRuleEngine::TemplateRuleEngine(ActivityMonitor *monitor, std::shared_ptr<AssistantStore> db, const Clock &clock,
    std::shared_ptr<RandomSource> random)
    : monitor_(monitor)
    , db_(std::move(db))
    , clock_(clock)
    , random_(std::move(random))
{
}

TemplateRuleEngine::~TemplateRuleEngine()
{
    // A QThread destroyed while its thread runs aborts the program; the idle loop notices the
    // cleared flag within one 100 ms sleep.
    running_ = false;
    wait();
}

void TemplateRuleEngine::process_query(const QString &user_input)
{
    try {
        emit status_update(QStringLiteral("Analyzing patterns..."));
        if (!generator_)
            generator_ = std::make_unique<ResponseGenerator>(db_, random_, clock_);
        auto [query_type, context] = _analyze_query(user_input);
        const QString reply = generator_->generate_response(query_type, context);
        emit response_received(reply);
    } catch (...) {
        diag_line(QStringLiteral("Response generation error: ") + current_error_text());
        run_guarded(QStringLiteral("Response generation error: "),
            [&] { emit response_received(_natural_fallback(user_input)); });
    }
    run_guarded(QStringLiteral("Response generation error: "), [&] { emit status_update(QStringLiteral("Ready")); });
}

void TemplateRuleEngine::stop()
{
    running_ = false;
    wait(1000);
}

void TemplateRuleEngine::run()
{
    try {
        while (running_)
            msleep(100);
    } catch (...) {
        diag_line(QStringLiteral("Template engine stopped: ") + current_error_text());
    }
}

std::pair<QString, QVariantMap> TemplateRuleEngine::_analyze_query(const QString &query)
{
    const QString text = query.trimmed().toLower();
    for (const QueryRow &row : query_rows()) {
        bool found = false;
        for (const QString &keyword : row.keywords)
            found = found || text.contains(keyword);
        if (!found)
            continue;
        const QString type = QString::fromLatin1(row.type);
        if (type == QLatin1String("screen_time"))
            return { type, _gather_screen_time_data() };
        if (type == QLatin1String("productivity"))
            return { type, _gather_productivity_data() };
        return { type, QVariantMap() };
    }
    return { QStringLiteral("general"), QVariantMap() };
}

QVariantMap TemplateRuleEngine::_gather_screen_time_data()
{
    QVariantMap data;
    if (!db_)
        return data;
    try {
        const QDate today = local_date(clock_);
        data.insert(QStringLiteral("today_total"), static_cast<qlonglong>(db_->get_total_screen_time(today)));
        data.insert(
            QStringLiteral("yesterday_total"), static_cast<qlonglong>(db_->get_total_screen_time(today.addDays(-1))));
        QVariantList apps;
        for (const TopAppEntry &entry : db_->get_top_apps_today(3)) {
            apps.append(QVariantMap { { QStringLiteral("app_name"), entry.app_name },
                { QStringLiteral("total_duration"), static_cast<qlonglong>(entry.total_duration) } });
        }
        data.insert(QStringLiteral("top_apps"), apps);
    } catch (...) {
        diag_line(QStringLiteral("Could not gather screen time data: ") + current_error_text());
    }
    return data;
}

QVariantMap TemplateRuleEngine::_gather_productivity_data()
{
    QVariantMap data;
    if (!db_)
        return data;
    try {
        data.insert(QStringLiteral("productive_ratio"), db_->get_productive_ratio_today());
    } catch (...) {
        diag_line(QStringLiteral("Could not gather productivity data: ") + current_error_text());
    }
    return data;
}

QString TemplateRuleEngine::_natural_fallback(const QString &query)
{
    static const QStringList questions { QStringLiteral("That's an interesting question about your digital habits."),
        QStringLiteral("Let me think about that in relation to your usage patterns."),
        QStringLiteral("I need a bit more data to answer that precisely."),
        QStringLiteral("That depends on your recent screen time patterns.") };
    static const QStringList statements { QStringLiteral("I'm analyzing your digital habit patterns."),
        QStringLiteral("Your usage data shows some interesting trends."),
        QStringLiteral("Based on what I'm seeing in your activity..."),
        QStringLiteral("Let me check your recent patterns for insights.") };
    const QStringList &texts = query.toLower().contains(QLatin1Char('?')) ? questions : statements;
    return texts.at(random_->index(static_cast<int>(texts.size())));
}

} // namespace norvellix
