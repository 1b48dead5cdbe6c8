#pragma once

#include "assistant/assistant_controller.h"
#include "assistant/engine/assistant_engine.h"
#include "base/clock.h"
#include "base/json_text.h"
#include "config.h"
#include "platform/fake/fake_platform.h"
#include "support/fake_assistant_parts.h"
#include "support/fake_assistant_store.h"
#include "support/scoped_config.h"
#include "support/temp_data_dir.h"

#include <QSignalSpy>
#include <QStringList>
#include <QTimer>

#include <memory>

namespace norvellix::test {

// A controller over fake parts and a fake store, in a private data folder, with every call of
// the fakes and every status, reply and suggestion in one log: "status <text>",
// "response_ready <text>", "suggestion <type>".
struct AssistantRig {
    AssistantRig()
    {
        config.ASSISTANT_CONFIG.insert(QStringLiteral("suggestion_check_interval"), 300000);
        // The store's own record of the call, with its arguments, joins the shared log.
        store->on_call = [log = log, store = store.get()](const QString &) {
            log->calls.append(QStringLiteral("store ") + store->calls.last());
        };
    }

    AssistantController &build()
    {
        controller = std::make_unique<AssistantController>(monitor, store, &logger, nullptr, &parts);
        QObject::connect(controller.get(), &AssistantFacade::status_changed, controller.get(),
            [log = log](const QString &status) { log->calls.append(QStringLiteral("status ") + status); });
        QObject::connect(controller.get(), &AssistantFacade::response_ready, controller.get(),
            [this](const QString &text, const ReplyData &data) {
                log->calls.append(QStringLiteral("response_ready ") + text);
                replies.append({ text, data });
            });
        QObject::connect(controller.get(), &AssistantFacade::proactive_suggestion, controller.get(),
            [this](const AssistantSuggestion &suggestion) {
                log->calls.append(QStringLiteral("suggestion ") + suggestion.type);
                suggestions.append(suggestion);
            });
        return *controller;
    }
    // Built and started, with the log cleared after the start (and the greeting left out when the
    // companion refuses to show).
    AssistantController &build_started()
    {
        build();
        controller->start();
        log->calls.clear();
        return *controller;
    }

    FakeAssistantEngine &engine() { return *parts.engine; }
    FakeCompanion &companion() { return *parts.companion; }
    // The entries of the log from `first` on.
    QStringList calls_from(const QString &first) const
    {
        const qsizetype at = log->calls.indexOf(first);
        return at < 0 ? QStringList() : log->calls.mid(at);
    }
    // The entries of the log that start with one of the prefixes, in order.
    QStringList calls_matching(const QStringList &prefixes) const
    {
        QStringList found;
        for (const QString &call : log->calls) {
            for (const QString &prefix : prefixes) {
                if (call.startsWith(prefix)) {
                    found.append(call);
                    break;
                }
            }
        }
        return found;
    }

    struct Reply {
        QString text;
        ReplyData data;
    };

    TempDataDir dir;
    Config config { true, QString(), dir.path() + QStringLiteral("/app") };
    ScopedConfig registered { config };
    TestClock clock { QStringLiteral("2025-06-03 10:00:00") };
    std::shared_ptr<ShellLog> log = std::make_shared<ShellLog>();
    RecordingAssistantLogger logger { log };
    FakeAssistantParts parts { clock, log };
    std::shared_ptr<FakeAssistantStore> store = std::make_shared<FakeAssistantStore>();
    FakeSystemLoad load;
    ActivityMonitor *monitor = nullptr;
    std::unique_ptr<AssistantController> controller;
    QList<Reply> replies;
    QList<AssistantSuggestion> suggestions;
};

// A load reading with these figures.
inline LoadReading load_reading(double cpu, double memory)
{
    LoadReading reading = FakeSystemLoad::sample_reading();
    reading.cpu_percent = cpu;
    reading.memory_percent = memory;
    return reading;
}

// Today (the store's clock date `today`): `seconds` of use, `ratio` of it productive, these top
// applications.
inline void script_day(FakeAssistantStore &store, const QDate &today, std::int64_t seconds, double ratio,
    std::vector<TopAppEntry> top = {})
{
    store.today_usage.active_time = seconds;
    store.screen_time.insert(today, seconds);
    store.productive_ratio = ratio;
    store.top_apps = std::move(top);
}

} // namespace norvellix::test
