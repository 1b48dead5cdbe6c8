#pragma once

#include "assistant/engine/response_generator.h"
#include "base/clock.h"
#include "support/scripted_random.h"
#include "support/temp_data_dir.h"

#include <QStringList>
#include <QVariantList>

#include <memory>

namespace norvellix::test {

// A template generator on scripted draws and a virtual clock at a fixed local time (UTC+2, so
// the local hour differs from the UTC one).
struct TemplateRig {
    explicit TemplateRig(const QString &local_now = QStringLiteral("2025-06-03 10:15:00"))
        : zone(QStringLiteral("XST-2"))
        , clock(local_now)
        , random(std::make_shared<ScriptedRandom>())
        , generator(nullptr, random, clock)
    {
    }

    // Queues draws: a double for real01(), a whole number for index().
    void script(const QVariantList &draws) { random->push(draws); }

    ScopedTimeZone zone;
    TestClock clock;
    std::shared_ptr<ScriptedRandom> random;
    ResponseGenerator generator;
};

// "name=value" for each entry, in order, so a mismatch shows which entry differs.
inline QStringList flat(const PlaceholderValues &values)
{
    QStringList out;
    for (const auto &[name, value] : values)
        out.append(name + QLatin1Char('=') + value);
    return out;
}

} // namespace norvellix::test
