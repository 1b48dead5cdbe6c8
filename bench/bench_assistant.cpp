// Times what one chat message costs the assistant on seeded usage databases of 150,000 rows (30
// days) and 1,500,000 rows (300 days): the snapshot (eleven database reads, the monitor's status
// and the merge) beside the same eleven reads made directly on the database; the two week
// patterns beside the statements over the rows they replace; the focus and action detection of
// one message; the assistant memory's refresh that follows every reply on the user-interface
// thread beside its three reads alone; and a whole chat reply, from the message handed to the
// controller to the reply on the user-interface thread, through the real engine, analyser and
// composition (an executor stand-in does the actions), beside the bare snapshot reads.
// Goals: snapshot median <= 10 ms, p95 <= 20 ms; memory refresh p95 <= 15 ms; chat reply median
// <= 25 ms, p95 <= 50 ms; both detections of one message <= 1 ms.
// Arguments: "small" or "large" runs one size only.

#include "load_average.h"
#include "seeded_usage.h"

#include "assistant/assistant_controller.h"
#include "assistant/memory/assistant_store.h"
#include "assistant/analysis/data_analyzer.h"
#include "assistant/engine/wellbeing_rule_engine.h"
#include "assistant/memory/message_reads.h"
#include "base/diag.h"
#include "base/numbers.h"
#include "support/db_fixture.h"
#include "support/fake_assistant_parts.h"
#include "support/fake_executor.h"
#include "support/fake_shell.h"

#include <QCoreApplication>
#include <QEventLoop>

#include <functional>
#include <memory>
#include <vector>

using namespace norvellix;
using namespace norvellix::bench;

namespace {

constexpr int kRuns = 40;
constexpr int kDetectionRuns = 200;

QString ms(double value)
{
    return fixed_text(value, 2);
}

// The eleven reads of a snapshot, made directly, as the floor of what a snapshot can cost.
struct Read {
    const char *name;
    std::function<void(const Database &, const QDate &)> run;
};

const std::vector<Read> &direct_reads()
{
    static const std::vector<Read> reads {
        { "get_total_screen_time(today)",
            [](const Database &db, const QDate &d) { (void)db.get_total_screen_time(d); } },
        { "get_total_screen_time(yesterday)",
            [](const Database &db, const QDate &d) { (void)db.get_total_screen_time(d.addDays(-1)); } },
        { "get_productive_ratio_today",
            [](const Database &db, const QDate &) { (void)db.get_productive_ratio_today(); } },
        { "get_top_apps_today(5)", [](const Database &db, const QDate &) { (void)db.get_top_apps_today(5); } },
        { "get_today_usage", [](const Database &db, const QDate &) { (void)db.get_today_usage(true); } },
        { "get_recent_usage_summary(1)",
            [](const Database &db, const QDate &) { (void)db.get_recent_usage_summary(1, 5); } },
        { "get_app_transition_pattern(1, 7)",
            [](const Database &db, const QDate &) { (void)db.get_app_transition_pattern(1, 7); } },
        { "get_daypart_productivity(7)",
            [](const Database &db, const QDate &) { (void)db.get_daypart_productivity(7); } },
        { "get_focus_sessions_today", [](const Database &db, const QDate &) { (void)db.get_focus_sessions_today(); } },
        { "get_trend_comparison(7)", [](const Database &db, const QDate &) { (void)db.get_trend_comparison(7); } },
        { "get_most_productive_hour_today",
            [](const Database &db, const QDate &) { (void)db.get_most_productive_hour_today(); } },
    };
    return reads;
}

// Messages of every kind, from a whole-text confirmation to text that passes every step.
const QStringList &messages()
{
    static const QStringList texts = {
        QStringLiteral("yes"),
        QStringLiteral("hello there"),
        QStringLiteral("how long was i on youtube today"),
        QStringLiteral("what should i focus on"),
        QStringLiteral("remind me to call mum in 15 minutes"),
        QStringLiteral("please close firefox now"),
        QStringLiteral("start a focus session for 45 minutes"),
        QStringLiteral("remember that study opens notepad, chrome, firefox"),
        QStringLiteral("show me the files in documents"),
        QStringLiteral("rename draft.docx as final.docx"),
        QStringLiteral("search for text invoice inside files"),
        QStringLiteral("launch sublime text"),
        QStringLiteral("go to example.org/docs"),
        QStringLiteral("zoom"),
        QStringLiteral("what is the weather like in the city where i live and work every day of the week"),
        QStringLiteral("i have been thinking about how my days go lately and whether the evenings are too long "
                       "for what i want to get done, and whether that is a pattern worth breaking"),
    };
    return texts;
}

void run_size(const SeedSize &size)
{
    diag_line(QStringLiteral("== %1 ==").arg(QString::fromLatin1(size.name)));
    test::DbFixture fixture(false, kNow);
    const Timings startup = seed_and_start(fixture, size);
    diag_line(QStringLiteral("start-up that built the daily totals: %1 ms").arg(ms(startup.median())));
    const Database &db = fixture.database();
    // The same file read by the statements over the rows alone: the reference of the two patterns.
    const Database rows(db.db_path, fixture.clock(), DailyTotals::Ignore);
    DatabaseAssistantStore store(db);
    test::FakeActivityMonitor monitor(fixture.clock(), std::make_shared<test::ShellLog>());
    MonitorStatus status;
    status.status = QStringLiteral("running");
    status.current_app = QStringLiteral("VS Code");
    status.current_session_seconds = 420;
    status.buffered_active_seconds = 6;
    monitor.scripted_status = status;
    const WellbeingAnalyzer analyzer(&store, &monitor, &fixture.clock());

    Timings snapshot;
    Timings reads;
    std::vector<Timings> each(direct_reads().size());
    Timings transitions_rows;
    Timings dayparts_rows;
    {
        QuietDiag quiet;
        (void)analyzer._build_snapshot(); // warm the page cache
        for (int run = 0; run < kRuns; ++run) {
            snapshot.run([&] { (void)analyzer._build_snapshot(); });
            reads.run([&] {
                for (size_t i = 0; i < each.size(); ++i)
                    each[i].run([&] { direct_reads()[i].run(db, kToday); });
            });
            transitions_rows.run([&] { (void)rows.get_app_transition_pattern(1, 7); });
            dayparts_rows.run([&] { (void)rows.get_daypart_productivity(7); });
        }
    }
    for (size_t i = 0; i < each.size(); ++i) {
        diag_line(QStringLiteral("  %1 median %2 ms, p95 %3 ms")
                      .arg(QString::fromLatin1(direct_reads()[i].name), -34)
                      .arg(ms(each[i].median()), 6)
                      .arg(ms(each[i].p95()), 6));
    }
    diag_line(QStringLiteral("  the same two patterns from the rows alone: transitions median %1 ms, p95 %2 ms; "
                             "day parts median %3 ms, p95 %4 ms")
                  .arg(ms(transitions_rows.median()), ms(transitions_rows.p95()), ms(dayparts_rows.median()),
                      ms(dayparts_rows.p95())));
    const WellbeingSnapshot sample = analyzer._build_snapshot();
    diag_line(QStringLiteral("snapshot over %1 runs: median %2 ms (goal <= 10 ms), p95 %3 ms (goal <= 20 ms), CPU %4 "
                             "ms; the eleven reads alone: median %5 ms, p95 %6 ms; the analyser adds %7 ms")
                  .arg(QString::number(kRuns), ms(snapshot.median()), ms(snapshot.p95()), ms(snapshot.cpu_median()),
                      ms(reads.median()), ms(reads.p95()), ms(snapshot.median() - reads.median())));
    diag_line(QStringLiteral("  today %1 (%2 s), top %3, %4 distracting")
                  .arg(sample.screen_time_text, QString::number(sample.screen_time_seconds),
                      sample.top_apps.empty() ? QStringLiteral("-") : sample.top_apps.front().app_name,
                      QString::number(sample.distracting_apps.size())));

    // The first message that passes every step pays for building the patterns once.
    const QVariantMap context;
    Timings first;
    first.run([&] {
        (void)analyzer._detect_focus(messages().back(), context);
        (void)analyzer._detect_action(messages().back(), context);
    });
    Timings detection;
    double slowest = 0.0;
    QString slowest_text;
    for (int run = 0; run < kDetectionRuns; ++run) {
        for (const QString &text : messages()) {
            detection.run([&] {
                (void)analyzer._detect_focus(text, context);
                (void)analyzer._detect_action(text, context);
            });
            if (detection.wall.back() > slowest) {
                slowest = detection.wall.back();
                slowest_text = text;
            }
        }
    }
    diag_line(QStringLiteral("focus and action detection of one message over %1 detections: median %2 ms, p95 %3 ms "
                             "(goal <= 1 ms); the first message, building the patterns: %4 ms; slowest %5 ms (\"%6\")")
                  .arg(QString::number(detection.wall.size()), fixed_text(detection.median(), 4),
                      fixed_text(detection.p95(), 4), ms(first.median()), ms(slowest), slowest_text.left(40)));

    // The memory refresh of every reply, on a controller over the same database, and whole chat
    // replies through the real engine on a second controller.
    auto log = std::make_shared<test::ShellLog>();
    test::RecordingAssistantLogger logger(log);
    test::FakeAssistantParts parts(fixture.clock(), log);
    parts.with_companion = false;
    Timings refresh;
    Timings refresh_reads;
    Timings reply;
    Timings bare_snapshot_reads;
    {
        QuietDiag quiet;
        AssistantController controller(nullptr, std::make_shared<DatabaseAssistantStore>(db), &logger, nullptr, &parts);
        for (int run = 0; run < kRuns; ++run) {
            refresh.run([&] { controller._refresh_implicit_memory(); });
            refresh_reads.run([&] {
                (void)db.get_daypart_productivity(7);
                (void)db.get_app_transition_pattern(2, 7);
                (void)db.get_known_apps(3);
            });
        }

        test::FakeAssistantParts chat_parts(fixture.clock(), log);
        chat_parts.with_companion = false;
        // Wired as the program wires it: the analyser reads through the store that keeps each
        // message's answers.
        chat_parts.engine_maker = [&](std::shared_ptr<AssistantStore> shared,
                                      std::shared_ptr<AssistantMemoryStore> memory) {
            auto reads = std::make_shared<MessageReads>(std::move(shared));
            return std::make_unique<WellbeingRuleEngine>(
                std::make_unique<WellbeingAnalyzer>(reads.get(), &monitor, &fixture.clock()),
                std::make_unique<test::FakeExecutor>(), std::make_shared<SystemRandom>(), reads, std::move(memory));
        };
        AssistantController chat(nullptr, std::make_shared<DatabaseAssistantStore>(db), &logger, nullptr, &chat_parts);
        chat.start();
        QEventLoop loop;
        QObject::connect(&chat, &AssistantFacade::response_ready, &loop, &QEventLoop::quit);
        for (int run = 0; run < kRuns; ++run) {
            const QString &text = messages()[static_cast<size_t>(run) % messages().size()];
            reply.run([&] {
                chat.process_user_query(text);
                loop.exec();
            });
            bare_snapshot_reads.run([&] {
                for (const Read &read : direct_reads())
                    read.run(db, kToday);
            });
        }
        chat.stop();
    }
    diag_line(QStringLiteral("memory refresh over %1 runs: median %2 ms, p95 %3 ms (goal p95 <= 15 ms), CPU %4 ms; "
                             "its three reads alone: median %5 ms, p95 %6 ms")
                  .arg(QString::number(kRuns), ms(refresh.median()), ms(refresh.p95()), ms(refresh.cpu_median()),
                      ms(refresh_reads.median()), ms(refresh_reads.p95())));
    diag_line(QStringLiteral("chat reply over %1 messages: median %2 ms (goal <= 25 ms), p95 %3 ms (goal <= 50 ms), "
                             "CPU %4 ms; the bare snapshot reads in the same runs: median %5 ms, p95 %6 ms")
                  .arg(QString::number(kRuns), ms(reply.median()), ms(reply.p95()), ms(reply.cpu_median()),
                      ms(bare_snapshot_reads.median()), ms(bare_snapshot_reads.p95())));
    diag_line(load_average_line());
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QString only = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    diag_line(load_average_line());
    if (only != QLatin1String("large"))
        run_size(kSmall);
    if (only != QLatin1String("small"))
        run_size(kLarge);
    return 0;
}
