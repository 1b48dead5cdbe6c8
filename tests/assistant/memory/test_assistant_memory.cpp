#include "assistant/assistant_rig.h"

#include "assistant/memory/assistant_memory.h"
#include "assistant/memory/assistant_store.h"
#include "assistant/engine/wellbeing_rule_engine.h"
#include "support/db_fixture.h"
#include "support/diag_capture.h"
#include "support/fake_analyzer.h"
#include "support/fake_executor.h"
#include "support/scripted_random.h"
#include "support/temp_data_dir.h"
#include "support/test_main.h"

#include <QCoreApplication>
#include <QTest>
#include <QThread>

#include <thread>

using namespace norvellix;
using namespace norvellix::test;

namespace {

const QString kDefaults
    = QStringLiteral(R"({"preferred_tone": "warm", "detail_level": "normal", "favorite_actions": {}, "routines": {}})");

// A reply with this action and result, as the engine sends it.
QVariantMap reply_of(
    const QString &name, const QVariantMap &payload, bool success, const QVariantMap &data = QVariantMap())
{
    QVariantMap result { { QStringLiteral("success"), success }, { QStringLiteral("message"), QStringLiteral("ok") } };
    if (!data.isEmpty())
        result.insert(QStringLiteral("data"), data);
    return QVariantMap {
        { QStringLiteral("focus"), QStringLiteral("general") },
        { QStringLiteral("action"),
            QVariantMap { { QStringLiteral("name"), name }, { QStringLiteral("payload"), payload } } },
        { QStringLiteral("action_result"), result },
    };
}

int memory_writes(const FakeAssistantStore &store)
{
    return static_cast<int>(store.calls.count(QStringLiteral("set_setting assistant_memory")));
}

DaypartProductivity dayparts_of(std::int64_t morning, double morning_ratio, std::int64_t afternoon,
    double afternoon_ratio, std::int64_t evening, double evening_ratio)
{
    return DaypartProductivity { { morning, morning_ratio }, { afternoon, afternoon_ratio },
        { evening, evening_ratio } };
}

} // namespace

Q_DECLARE_METATYPE(std::optional<DaypartProductivity>)
Q_DECLARE_METATYPE(std::vector<AppTransition>)
Q_DECLARE_METATYPE(std::vector<KnownApp>)

class TestAssistantMemory : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void loading_keeps_four_members_and_repairs_wrong_types_data()
    {
        QTest::addColumn<QVariant>("stored"); // the setting's text; nothing: not stored
        QTest::addColumn<QString>("expected");

        QTest::newRow("absent") << QVariant() << kDefaults;
        QTest::newRow("empty text") << QVariant(QString("")) << kDefaults;
        QTest::newRow("a list") << QVariant(QStringLiteral("[]")) << kDefaults;
        QTest::newRow("not json") << QVariant(QStringLiteral("nope")) << kDefaults;
        QTest::newRow("a number") << QVariant(QStringLiteral("42")) << kDefaults;
        QTest::newRow("wrong types and nulls") << QVariant(QStringLiteral(
            R"({"preferred_tone": 5, "detail_level": null, "favorite_actions": [], "routines": {"a": 5}})"))
                                               << kDefaults;
        QTest::newRow("a count that is text")
            << QVariant(QStringLiteral(R"({"favorite_actions": {"a": "abc", "b": 1}, "routines": null})")) << kDefaults;
        QTest::newRow("extra members dropped, order restored")
            << QVariant(QStringLiteral(R"({"inferred": {"preferred_daypart": "evening"}, "theme": "dark", )"
                                       R"("routines": {"morning": []}, "detail_level": "brief"})"))
            << QStringLiteral(R"({"preferred_tone": "warm", "detail_level": "brief", "favorite_actions": {}, )"
                              R"("routines": {"morning": []}})");
        // Escapes of an earlier stored form are read, and written back as UTF-8.
        QTest::newRow("counting order survives, escapes become UTF-8")
            << QVariant(QStringLiteral(R"({"preferred_tone": "direct", "favorite_actions": {"zeta": 2, "alpha": 4}, )"
                                       R"("routines": {"caf\u00e9 \ud83c\udf05": [{"name": "launch_app"}]}})"))
            << QStringLiteral(R"({"preferred_tone": "direct", "detail_level": "normal", )"
                              R"("favorite_actions": {"zeta": 2, "alpha": 4}, )"
                              R"("routines": {"café 🌅": [{"name": "launch_app"}]}})");
    }
    void loading_keeps_four_members_and_repairs_wrong_types()
    {
        QFETCH(QVariant, stored);
        QFETCH(QString, expected);
        const std::optional<QString> text = stored.isValid() ? std::optional<QString>(stored.toString()) : std::nullopt;
        QCOMPARE(assistant_memory_text(load_assistant_memory(text)), expected);

        // Through the store: loading writes nothing, the record is what was read.
        auto db = std::make_shared<FakeAssistantStore>();
        if (text)
            db->settings.insert(QStringLiteral("assistant_memory"), *text);
        AssistantMemoryStore store(db);
        QCOMPARE(assistant_memory_text(store.load()), expected);
        QCOMPARE(assistant_memory_text(store.snapshot()), expected);
        QCOMPARE(memory_writes(*db), 0);
    }

    // Text beyond the readable size or nesting is unreadable: the start goes on with the defaults
    // and one line names the setting. A routine nested 100,000 levels deep used to crash every
    // start (the copy and the printing recurse over the nesting).
    void memory_beyond_the_limits_gives_defaults_and_one_line_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("expected"); // the record loaded, kDefaults when unreadable
        QTest::addColumn<QString>("line"); // the one line expected, empty for none

        const auto nested = [](int depth) {
            return QStringLiteral("{\"routines\": {\"deep\": ") + QString(depth, QLatin1Char('['))
                + QString(depth, QLatin1Char(']')) + QStringLiteral("}}");
        };
        const QString deep_line
            = QStringLiteral(R"(Setting "assistant_memory" is nested deeper than 64 levels; using its default)");
        QTest::newRow("routine nested 100,000 levels") << nested(100000) << kDefaults << deep_line;
        QTest::newRow("routine nested 63 levels, 65 in all") << nested(63) << kDefaults << deep_line;
        QTest::newRow("routine nested 62 levels, 64 in all is read")
            << nested(62)
            << QStringLiteral("{\"preferred_tone\": \"warm\", \"detail_level\": \"normal\", "
                              "\"favorite_actions\": {}, \"routines\": {\"deep\": ")
                + QString(62, QLatin1Char('[')) + QString(62, QLatin1Char(']')) + QStringLiteral("}}")
            << QString();
        QTest::newRow("brackets inside a text do not count")
            << QStringLiteral("{\"preferred_tone\": \"[[[\\\"{{{") + QString(100, QLatin1Char('['))
                + QStringLiteral("\"}")
            << QStringLiteral("{\"preferred_tone\": \"[[[\\\"{{{") + QString(100, QLatin1Char('['))
                + QStringLiteral("\", \"detail_level\": \"normal\", \"favorite_actions\": {}, \"routines\": {}}")
            << QString();
        QTest::newRow("a member of 2 MiB")
            << QStringLiteral("{\"preferred_tone\": \"") + QString(2 * 1024 * 1024, QLatin1Char('x'))
                + QStringLiteral("\"}")
            << kDefaults
            << QStringLiteral(R"(Setting "assistant_memory" is larger than 1048576 bytes; using its default)");
    }
    void memory_beyond_the_limits_gives_defaults_and_one_line()
    {
        QFETCH(QString, stored);
        QFETCH(QString, expected);
        QFETCH(QString, line);
        const QStringList lines = line.isEmpty() ? QStringList() : QStringList { line };
        {
            DiagCapture capture;
            QCOMPARE(assistant_memory_text(load_assistant_memory(stored)), expected);
            QCOMPARE(capture.lines(), lines);
        }

        // The program's start: the controller comes up and writes the repaired record back.
        DiagCapture capture;
        AssistantRig rig;
        rig.store->settings.insert(QStringLiteral("assistant_memory"), stored);
        rig.build();
        QVERIFY(rig.store->settings.value(QStringLiteral("assistant_memory")).startsWith(expected.chopped(1)));
        QCOMPARE(capture.lines().filter(QStringLiteral("assistant_memory")), lines);
    }

    void construction_writes_the_repaired_record_at_once()
    {
        AssistantRig rig;
        rig.store->settings.insert(QStringLiteral("assistant_memory"),
            QStringLiteral(R"({"detail_level": "brief", "extra": 1, "routines": {"morning": []}})"));
        rig.build();
        QCOMPARE(rig.store->settings.value(QStringLiteral("assistant_memory")),
            QStringLiteral(R"({"preferred_tone": "warm", "detail_level": "brief", "favorite_actions": {}, )"
                           R"("routines": {"morning": []}, "inferred": {"top_known_apps": []}})"));
        QCOMPARE(memory_writes(*rig.store), 1);
    }

    void replies_count_successful_actions_and_save_what_they_ask()
    {
        AssistantRig rig;
        rig.store->settings.insert(
            QStringLiteral("assistant_memory"), QStringLiteral(R"({"favorite_actions": {"show_stats": 4}})"));
        rig.build_started();

        struct Step {
            const char *label;
            QVariantMap reply;
            int writes; // the update's write (when it changes something) and the refresh's
            QString favorites;
        };
        const QList<Step> steps {
            { "a stored count goes on", reply_of(QStringLiteral("show_stats"), {}, true), 2,
                QStringLiteral(R"({"show_stats": 5})") },
            { "a new name goes last", reply_of(QStringLiteral("launch_app"), {}, true), 2,
                QStringLiteral(R"({"show_stats": 5, "launch_app": 1})") },
            { "a failed action counts nothing", reply_of(QStringLiteral("launch_app"), {}, false), 1,
                QStringLiteral(R"({"show_stats": 5, "launch_app": 1})") },
            { "no action counts nothing",
                QVariantMap { { QStringLiteral("action"), QVariant() },
                    { QStringLiteral("action_result"), QVariantMap { { QStringLiteral("success"), true } } } },
                1, QStringLiteral(R"({"show_stats": 5, "launch_app": 1})") },
            { "a queued confirmation counts",
                reply_of(QStringLiteral("delete_path"), { { QStringLiteral("path"), QStringLiteral("a.txt") } }, true,
                    { { QStringLiteral("confirmation_required"), true } }),
                2, QStringLiteral(R"({"show_stats": 5, "launch_app": 1, "delete_path": 1})") },
            { "the tone",
                reply_of(QStringLiteral("save_preference"),
                    { { QStringLiteral("preference"), QStringLiteral("tone") },
                        { QStringLiteral("value"), QStringLiteral("direct") } },
                    true),
                2, QStringLiteral(R"({"show_stats": 5, "launch_app": 1, "delete_path": 1, "save_preference": 1})") },
            { "the detail level without a value keeps it",
                reply_of(QStringLiteral("save_preference"),
                    { { QStringLiteral("preference"), QStringLiteral("detail_level") } }, true),
                2, QStringLiteral(R"({"show_stats": 5, "launch_app": 1, "delete_path": 1, "save_preference": 2})") },
            { "the detail level",
                reply_of(QStringLiteral("save_preference"),
                    { { QStringLiteral("preference"), QStringLiteral("detail_level") },
                        { QStringLiteral("value"), QStringLiteral("brief") } },
                    true),
                2, QStringLiteral(R"({"show_stats": 5, "launch_app": 1, "delete_path": 1, "save_preference": 3})") },
            { "a routine with a name outside ASCII",
                reply_of(QStringLiteral("save_routine"),
                    { { QStringLiteral("routine_name"), QStringLiteral("café") },
                        { QStringLiteral("steps"),
                            QVariantList { QVariantMap { { QStringLiteral("name"), QStringLiteral("launch_app") },
                                { QStringLiteral("payload"),
                                    QVariantMap { { QStringLiteral("app_name"), QStringLiteral("chrome") } } } } } } },
                    true),
                2,
                QStringLiteral(R"({"show_stats": 5, "launch_app": 1, "delete_path": 1, "save_preference": 3, )"
                               R"("save_routine": 1})") },
            { "the same routine again, without steps",
                reply_of(QStringLiteral("save_routine"), { { QStringLiteral("routine_name"), QStringLiteral("café") } },
                    true),
                2,
                QStringLiteral(R"({"show_stats": 5, "launch_app": 1, "delete_path": 1, "save_preference": 3, )"
                               R"("save_routine": 2})") },
        };
        for (const Step &step : steps) {
            const int before = memory_writes(*rig.store);
            rig.controller->_handle_ai_response(QStringLiteral("Done."), step.reply);
            QVERIFY2(memory_writes(*rig.store) - before == step.writes, step.label);
            const AssistantMemory memory = rig.controller->memory_store->snapshot();
            QVERIFY2(json_text(memory["favorite_actions"]) == step.favorites, step.label);
            QVERIFY2(rig.store->settings.value(QStringLiteral("assistant_memory")) == assistant_memory_text(memory), step.label);
        }
        const AssistantMemory memory = rig.controller->memory_store->snapshot();
        QCOMPARE(json_text(memory["preferred_tone"]), QStringLiteral(R"("direct")"));
        QCOMPARE(json_text(memory["detail_level"]), QStringLiteral(R"("brief")"));
        QCOMPARE(json_text(memory["routines"]), QStringLiteral(R"({"caf\u00e9": []})"));
        QCOMPARE(json_text(memory["inferred"]["favorite_action"]), QStringLiteral(R"("show_stats")"));
        rig.controller->stop();
    }

    // The memory is stored as UTF-8, and neither a start nor the replies after it store more than
    // a start reads back (1 MiB): 300,000 'é' in a routine take 600 KB rather than the 1.8 MB of
    // \u escapes, and a memory 132 bytes short of the limit keeps its routines through the counts
    // and the refreshes of three replies, whatever of them no longer fits.
    void the_stored_memory_stays_within_what_a_start_reads_data()
    {
        QTest::addColumn<QString>("text"); // the text in a routine's one step
        QTest::addColumn<int>("bytes"); // the stored memory's size, padded with "a"; 0: as it comes
        QTest::newRow("300,000 'é'") << QString(300000, QChar(0xe9)) << 0;
        QTest::newRow("132 bytes short of the limit") << QString() << 1048444;
    }
    void the_stored_memory_stays_within_what_a_start_reads()
    {
        QFETCH(QString, text);
        QFETCH(int, bytes);
        AssistantMemory memory = load_assistant_memory(std::nullopt);
        memory["routines"]["filler"] = AssistantMemory::array(
            { AssistantMemory { { "name", "show_focus" }, { "payload", AssistantMemory { { "text", "" } } } } });
        if (bytes > 0)
            text = QString(bytes - assistant_memory_text(memory).toUtf8().size(), QLatin1Char('a'));
        memory["routines"]["filler"][0]["payload"]["text"] = text.toStdString();
        const QString stored = assistant_memory_text(memory);
        if (bytes > 0)
            QCOMPARE(stored.toUtf8().size(), bytes);

        DiagCapture capture;
        AssistantRig rig;
        rig.store->settings.insert(QStringLiteral("assistant_memory"), stored);
        rig.build_started();
        const auto holds_its_routines = [&] {
            const QString now = rig.store->settings.value(QStringLiteral("assistant_memory"));
            return now.toUtf8().size() <= 1024 * 1024 && now.contains(text)
                && load_assistant_memory(now)["routines"] == memory["routines"];
        };
        QVERIFY(holds_its_routines());
        const QList<QVariantMap> replies { reply_of(QStringLiteral("show_stats"), {}, true),
            reply_of(QStringLiteral("launch_app"), { { QStringLiteral("app_name"), QStringLiteral("chrome") } }, true),
            reply_of(QStringLiteral("save_preference"),
                { { QStringLiteral("preference"), QStringLiteral("tone") },
                    { QStringLiteral("value"), QStringLiteral("direct") } },
                true) };
        for (const QVariantMap &reply : replies) {
            rig.controller->_handle_ai_response(QStringLiteral("Done."), reply);
            QVERIFY(holds_its_routines());
        }
        // What the user asked to keep goes before the counts.
        QCOMPARE(json_text(rig.controller->memory_store->snapshot()["preferred_tone"]), QStringLiteral(R"("direct")"));
        QVERIFY(capture.lines().filter(QStringLiteral("assistant_memory")).isEmpty());
        rig.controller->stop();
    }

    void a_routine_saved_by_the_action_outlasts_the_update_and_the_refresh()
    {
        AssistantRig rig;
        rig.parts.with_companion = false;
        QStringList writers; // the thread of every write of the memory, in order
        rig.store->on_call = [&writers, store = rig.store.get()](const QString &name) {
            if (name == QLatin1String("set_setting") && store->calls.last().endsWith(QLatin1String("assistant_memory")))
                writers.append(
                    QThread::currentThread() == qApp->thread() ? QStringLiteral("ui") : QStringLiteral("worker"));
        };
        const QVariantMap payload { { QStringLiteral("routine_name"), QStringLiteral("study") },
            { QStringLiteral("steps"),
                QVariantList { QVariantMap { { QStringLiteral("name"), QStringLiteral("launch_app") } } } } };
        rig.parts.engine_maker
            = [&payload](std::shared_ptr<AssistantStore> db, std::shared_ptr<AssistantMemoryStore> memory) {
                  auto analyzer = std::make_unique<FakeAnalyzer>();
                  analyzer->script(make_insight(QStringLiteral("Saved."), QStringLiteral("general"),
                      AssistantAction { QStringLiteral("save_routine"), payload }));
                  auto executor = std::make_unique<FakeExecutor>();
                  // As the real action does: the routine goes into the shared memory on the worker.
                  executor->on_execute = [memory, payload](const QString &, const QVariantMap &) {
                      memory->update([&payload](AssistantMemory &record) {
                          record["routines"]["study"] = json_from_variant(payload.value(QStringLiteral("steps")));
                          record["routines"]["extra from the action"] = AssistantMemory::array();
                      });
                  };
                  return std::make_unique<WellbeingRuleEngine>(std::move(analyzer), std::move(executor),
                      std::make_shared<ScriptedRandom>(), std::move(db), std::move(memory));
              };
        rig.build_started();
        writers.clear();
        rig.controller->process_user_query(QStringLiteral("remember study opens chrome"));
        QTRY_COMPARE(rig.replies.size(), 1);

        QCOMPARE(writers, (QStringList { QStringLiteral("worker"), QStringLiteral("ui"), QStringLiteral("ui") }));
        const AssistantMemory memory = rig.controller->memory_store->snapshot();
        QCOMPARE(json_text(memory["routines"]),
            QStringLiteral(R"({"study": [{"name": "launch_app"}], "extra from the action": []})"));
        QCOMPARE(json_text(memory["favorite_actions"]), QStringLiteral(R"({"save_routine": 1})"));
        QCOMPARE(rig.store->settings.value(QStringLiteral("assistant_memory")), assistant_memory_text(memory));
        rig.controller->stop();
    }

    void the_refresh_infers_habits_and_keeps_what_it_cannot_compute_data()
    {
        QTest::addColumn<std::optional<DaypartProductivity>>("dayparts");
        QTest::addColumn<std::vector<AppTransition>>("transitions");
        QTest::addColumn<std::vector<KnownApp>>("known_apps");
        QTest::addColumn<QString>("favorites");
        QTest::addColumn<QString>("inferred");

        // Before each row a first refresh found: the morning, Word to Teams, "Seed".
        const std::vector<AppTransition> none;
        QTest::newRow("only the afternoon used, at ratio 0")
            << std::optional(dayparts_of(0, 0.9, 600, 0.0, 0, 0.0)) << none << std::vector<KnownApp>()
            << QStringLiteral("{}")
            << QStringLiteral(R"({"preferred_daypart": "afternoon", )"
                              R"("common_transition": {"from_app": "Word", "to_app": "Teams", "count": 3}, )"
                              R"("top_known_apps": []})");
        QTest::newRow("the highest ratio wins")
            << std::optional(dayparts_of(100, 0.2, 100, 0.5, 100, 0.9)) << none << std::vector<KnownApp>()
            << QStringLiteral("{}")
            << QStringLiteral(R"({"preferred_daypart": "evening", )"
                              R"("common_transition": {"from_app": "Word", "to_app": "Teams", "count": 3}, )"
                              R"("top_known_apps": []})");
        QTest::newRow("a tie goes to the earlier part")
            << std::optional(dayparts_of(0, 1.0, 100, 0.5, 300, 0.5)) << none << std::vector<KnownApp>()
            << QStringLiteral("{}")
            << QStringLiteral(R"({"preferred_daypart": "afternoon", )"
                              R"("common_transition": {"from_app": "Word", "to_app": "Teams", "count": 3}, )"
                              R"("top_known_apps": []})");
        QTest::newRow("no day part record keeps the earlier one")
            << std::optional<DaypartProductivity>() << none << std::vector<KnownApp>() << QStringLiteral("{}")
            << QStringLiteral(R"({"preferred_daypart": "morning", )"
                              R"("common_transition": {"from_app": "Word", "to_app": "Teams", "count": 3}, )"
                              R"("top_known_apps": []})");
        QTest::newRow("day parts without time keep the earlier one")
            << std::optional(dayparts_of(0, 0.0, 0, 0.0, 0, 0.0)) << none << std::vector<KnownApp>()
            << QStringLiteral("{}")
            << QStringLiteral(R"({"preferred_daypart": "morning", )"
                              R"("common_transition": {"from_app": "Word", "to_app": "Teams", "count": 3}, )"
                              R"("top_known_apps": []})");
        QTest::newRow("the first transition, whole; named apps in order; ties to the first counted")
            << std::optional<DaypartProductivity>()
            << std::vector<AppTransition> { { QStringLiteral("Chrome"), QStringLiteral("VS Code"), 9 },
                   { QStringLiteral("VS Code"), QStringLiteral("Chrome"), 7 } }
            << std::vector<KnownApp> { { QStringLiteral("VS Code"), QStringLiteral("code"), {}, {}, 900 },
                   { QString(), QStringLiteral("x"), {}, {}, 500 },
                   { QStringLiteral("Chrome"), QStringLiteral("chrome"), {}, {}, 100 } }
            << QStringLiteral(R"({"open_path": 1, "launch_app": 3, "show_stats": 3})")
            << QStringLiteral(R"({"preferred_daypart": "morning", )"
                              R"("common_transition": {"from_app": "Chrome", "to_app": "VS Code", "count": 9}, )"
                              R"("top_known_apps": ["VS Code", "Chrome"], "favorite_action": "launch_app"})");
    }
    void the_refresh_infers_habits_and_keeps_what_it_cannot_compute()
    {
        QFETCH(std::optional<DaypartProductivity>, dayparts);
        QFETCH(std::vector<AppTransition>, transitions);
        QFETCH(std::vector<KnownApp>, known_apps);
        QFETCH(QString, favorites);
        QFETCH(QString, inferred);

        AssistantRig rig;
        rig.store->settings.insert(
            QStringLiteral("assistant_memory"), QStringLiteral(R"({"favorite_actions": %1})").arg(favorites));
        rig.store->dayparts = dayparts_of(100, 0.1, 0, 0.0, 0, 0.0);
        rig.store->transitions = { { QStringLiteral("Word"), QStringLiteral("Teams"), 3 } };
        rig.store->known_apps = { { QStringLiteral("Seed"), QStringLiteral("seed"), {}, {}, 10 } };
        rig.build();

        rig.store->dayparts = dayparts;
        rig.store->transitions = transitions;
        rig.store->known_apps = known_apps;
        rig.store->calls.clear();
        rig.controller->_refresh_implicit_memory();
        QCOMPARE(rig.store->calls,
            (QStringList { QStringLiteral("get_daypart_productivity 7"),
                QStringLiteral("get_app_transition_pattern 2 7"), QStringLiteral("get_known_apps 3"),
                QStringLiteral("set_setting assistant_memory") }));
        // Keys already set keep their place, so the members are compared parsed.
        const AssistantMemory memory = rig.controller->memory_store->snapshot();
        const QString found = json_text(memory["inferred"]);
        QVERIFY2(nlohmann::json::parse(found.toStdString()) == nlohmann::json::parse(inferred.toStdString()),
            qPrintable(found));
        QCOMPARE(rig.store->settings.value(QStringLiteral("assistant_memory")), assistant_memory_text(memory));
    }

    // The analysis of a message read the week's day parts and switches for its snapshot: the
    // refresh after its reply takes them from there and reads only the known applications. A
    // snapshot whose reads gave nothing leaves both members as they were.
    void a_reply_with_a_snapshot_refreshes_from_it()
    {
        AssistantRig rig;
        rig.build();
        WellbeingSnapshot snapshot;
        snapshot.daypart_productivity = dayparts_of(100, 0.1, 200, 0.9, 0, 0.0);
        snapshot.transition_pattern = AppTransition { QStringLiteral("Word"), QStringLiteral("Teams"), 3 };
        rig.store->calls.clear();
        rig.controller->_handle_ai_response(
            QStringLiteral("Hi."), QVariantMap { { QStringLiteral("snapshot"), snapshot.to_variant_map() } });
        QCOMPARE(rig.store->calls,
            (QStringList { QStringLiteral("get_known_apps 3"), QStringLiteral("set_setting assistant_memory") }));
        const QString expected = QStringLiteral(
            R"({"top_known_apps": [], "preferred_daypart": "afternoon", "common_transition": {"from_app": "Word", )"
            R"("to_app": "Teams", "count": 3}})");
        QCOMPARE(json_text(rig.controller->memory_store->snapshot()["inferred"]), expected);

        rig.store->calls.clear();
        rig.controller->_handle_ai_response(QStringLiteral("Hi."),
            QVariantMap { { QStringLiteral("snapshot"), WellbeingSnapshot().to_variant_map() } });
        QCOMPARE(rig.store->calls,
            (QStringList { QStringLiteral("get_known_apps 3"), QStringLiteral("set_setting assistant_memory") }));
        QCOMPARE(json_text(rig.controller->memory_store->snapshot()["inferred"]), expected);
    }

    void the_refresh_reads_the_usage_database()
    {
        ScopedTimeZone zone(QStringLiteral("UTC0"));
        DbFixture fixture(true, QStringLiteral("2025-06-03 20:00:00"));
        fixture.insert_usage(QStringLiteral("2025-06-03 09:00:00.000000"), QStringLiteral("Discord"), QString(), 600);
        fixture.insert_usage(
            QStringLiteral("2025-06-03 09:10:00.000000"), QStringLiteral("Google Chrome"), QString(), 1200);
        fixture.insert_usage(QStringLiteral("2025-06-03 14:00:00.000000"), QStringLiteral("VS Code"), QString(), 3000);
        fixture.insert_usage(QStringLiteral("2025-06-03 19:00:00.000000"), QStringLiteral("Discord"), QString(), 300);
        fixture.insert_usage(
            QStringLiteral("2025-06-03 19:30:00.000000"), QStringLiteral("Idle"), QString(), 900, true);
        fixture.database().set_setting(QStringLiteral("assistant_memory"),
            QStringLiteral(R"({"favorite_actions": {"launch_app": 2}, "inferred": {"stale": true}})"));
        auto store = std::make_shared<DatabaseAssistantStore>(fixture.database());
        RecordingAssistantLogger logger(std::make_shared<ShellLog>());
        FakeAssistantParts parts(fixture.clock(), std::make_shared<ShellLog>());
        parts.with_companion = false;
        AssistantController controller(nullptr, store, &logger, nullptr, &parts);

        const QString stored = fixture.database().get_setting(QStringLiteral("assistant_memory")).value_or(QString());
        const AssistantMemory memory = AssistantMemory::parse(stored.toStdString());
        QCOMPARE(stored, json_text(controller.memory_store->snapshot()));
        QCOMPARE(json_text(memory["inferred"]["preferred_daypart"]), QStringLiteral(R"("afternoon")"));
        QCOMPARE(json_text(memory["inferred"]["common_transition"]["count"]), QStringLiteral("1"));
        QCOMPARE(json_text(memory["inferred"]["top_known_apps"]),
            QStringLiteral(R"(["VS Code", "Google Chrome", "Discord"])"));
        QCOMPARE(json_text(memory["inferred"]["favorite_action"]), QStringLiteral(R"("launch_app")"));
        QVERIFY(!memory["inferred"].contains("stale"));
    }

    void two_writers_lose_none_of_each_others_changes()
    {
        auto db = std::make_shared<FakeAssistantStore>();
        AssistantMemoryStore store(db);
        store.load();
        std::thread routines([&store] {
            for (int i = 0; i < 200; ++i) {
                store.update([i](AssistantMemory &memory) {
                    memory["routines"][QStringLiteral("r%1").arg(i).toStdString()] = AssistantMemory::array();
                });
            }
        });
        std::thread counts([&store] {
            for (int i = 0; i < 200; ++i) {
                store.update([](AssistantMemory &memory) {
                    AssistantMemory &count = memory["favorite_actions"]["launch_app"];
                    count = whole_number(count).value_or(0) + 1;
                });
            }
        });
        routines.join();
        counts.join();
        const AssistantMemory memory = store.snapshot();
        QCOMPARE(memory["routines"].size(), std::size_t(200));
        QCOMPARE(json_text(memory["favorite_actions"]), QStringLiteral(R"({"launch_app": 200})"));
        QCOMPARE(db->settings.value(QStringLiteral("assistant_memory")), assistant_memory_text(memory));
        QCOMPARE(memory_writes(*db), 400);
    }

    void a_change_that_throws_leaves_the_record_and_a_failed_write_keeps_it()
    {
        auto db = std::make_shared<FakeAssistantStore>();
        AssistantMemoryStore store(db);
        store.load();
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, store.update([](AssistantMemory &memory) {
            memory["preferred_tone"] = "direct";
            throw std::runtime_error("half done");
        }));
        QCOMPARE(json_text(store.snapshot()), kDefaults);
        QCOMPARE(memory_writes(*db), 0);

        db->failures.insert(QStringLiteral("set_setting"));
        QVERIFY_THROWS_EXCEPTION(
            DatabaseError, store.update([](AssistantMemory &memory) { memory["preferred_tone"] = "direct"; }));
        db->failures.clear();
        QCOMPARE(json_text(store.snapshot()["preferred_tone"]), QStringLiteral(R"("direct")"));
        store.update([](AssistantMemory &) {});
        QCOMPARE(db->settings.value(QStringLiteral("assistant_memory")), assistant_memory_text(store.snapshot()));
    }

    void loose_truth_rules_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<bool>("present");
        QTest::newRow("absent") << QVariant() << false;
        QTest::newRow("null text") << QVariant(QString()) << false;
        QTest::newRow("false") << QVariant(false) << false;
        QTest::newRow("zero") << QVariant(0) << false;
        QTest::newRow("zero real") << QVariant(0.0) << false;
        QTest::newRow("empty list") << QVariant(QVariantList()) << false;
        QTest::newRow("empty map") << QVariant(QVariantMap()) << false;
        QTest::newRow("true") << QVariant(true) << true;
        QTest::newRow("one") << QVariant(1) << true;
        QTest::newRow("text") << QVariant(QStringLiteral("no")) << true;
        QTest::newRow("map") << QVariant(QVariantMap { { QStringLiteral("a"), QVariant() } }) << true;
    }
    void loose_truth_rules()
    {
        QFETCH(QVariant, value);
        QFETCH(bool, present);
        QCOMPARE(is_present(value), present);
        QCOMPARE(is_present(json_from_variant(value)), present);
        QCOMPARE(has_true_success(QVariantMap { { QStringLiteral("success"), value } }), present);
    }
};

NORVELLIX_TEST_CLASS(TestAssistantMemory)
#include "test_assistant_memory.moc"
