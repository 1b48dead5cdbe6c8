#pragma once

#include "assistant/analysis/assistant_records.h"

#include <QString>
#include <QVariantMap>

namespace norvellix {

// Turns one chat message and its query context into an insight: focus, action, snapshot and
// answer. The engine's worker calls it; tests put a scripted one in its place.
class QueryAnalyzer {
public:
    virtual ~QueryAnalyzer() = default;

    // Failures reach the caller as exceptions.
    virtual AssistantInsight analyze_query(const QString &user_input, const QVariantMap &context) const = 0;
};

} // namespace norvellix
