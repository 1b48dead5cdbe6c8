// A chat message through the assistant's analysis: focus, action and its payload, answer. The
// input is the message; after a NUL byte, the stored memory text the context carries (its
// routine names are matched against the message), and after another, the previous focus.

#include "fuzz_support.h"

#include "assistant/memory/assistant_memory.h"
#include "assistant/analysis/data_analyzer.h"
#include "base/clock.h"

#include <QVariant>

using namespace norvellix;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    static fuzz::QuietDiag quiet;
    static TestClock clock(QStringLiteral("2025-06-03 14:05:09"));
    static const WellbeingAnalyzer analyzer(nullptr, nullptr, &clock);

    const QList<QByteArray> parts = fuzz::parts_of(data, size, 3);
    QVariantMap context;
    context.insert(QStringLiteral("source"), QStringLiteral("chat"));
    if (!parts[1].isEmpty()) {
        context.insert(QStringLiteral("assistant_memory"),
            QVariant::fromValue(load_assistant_memory(QString::fromUtf8(parts[1]))));
    }
    if (!parts[2].isEmpty())
        context.insert(QStringLiteral("last_assistant_focus"), QString::fromUtf8(parts[2]));

    const AssistantInsight insight = analyzer.analyze_query(QString::fromUtf8(parts[0]), context);
    FUZZ_CHECK(!insight.focus.isEmpty());
    if (insight.action) {
        FUZZ_CHECK(!insight.action->name.isEmpty());
        // The payload travels to the worker as JSON-like values; each must convert.
        if (insight.action->payload)
            (void)json_from_variant(*insight.action->payload);
    }
    (void)insight.to_variant_map();
    return 0;
}
