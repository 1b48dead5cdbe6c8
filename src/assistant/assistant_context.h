#pragma once

// The records the assistant controller builds for every chat message: the turns of the
// conversation, the machine-load judgement and the data taken from a reply's text.

#include "assistant/memory/assistant_memory.h"
#include "assistant/analysis/assistant_records.h"
#include "core/assistant_facade.h"

#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <nlohmann/json.hpp>

#include <optional>

namespace norvellix {

// One turn of the conversation.
struct ConversationEntry {
    QString role; // "user" or "assistant"
    QString content;
    QString timestamp; // local ISO 8601, microseconds only when not zero
    std::optional<QString> source; // user turns
    std::optional<ReplyData> structured_data; // assistant turns

    QVariantMap to_variant_map() const;
};

// How loaded the machine is and what the assistant may do about it. The figures are left out
// while throttling is switched off.
struct ResourceProfile {
    QString mode = QStringLiteral("normal"); // "normal", "constrained" or "critical"
    std::optional<double> cpu_percent; // one decimal
    std::optional<double> memory_percent; // one decimal
    bool allow_proactive = true;
    bool allow_deep_analysis = true;
    bool allow_heavy_actions = true;

    QVariantMap to_variant_map() const;
    bool operator==(const ResourceProfile &) const = default;
};

// The profile for processor and memory percentages under the `resource_throttling` table
// (missing keys take 70, 88, 75 and 90); a figure at or above a threshold counts.
ResourceProfile judge_resource_profile(double cpu_percent, double memory_percent, const QVariantMap &throttling);

// What a reply's text says by itself: `screen_time` for its first duration ("4h 10m", "12h"),
// `mentioned_apps` for the well-known applications it names, `has_action` when it suggests doing
// something. Keys only where something was found.
ReplyData extract_structured_data(const QString &response);

// The first `count` characters (code points) of `text`; a surrogate pair is never split.
QString first_code_points(const QString &text, int count);

} // namespace norvellix
