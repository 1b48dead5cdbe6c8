#pragma once

// Small pieces the analyser's source files share.

#include "assistant/memory/assistant_store.h"

#include <QString>

namespace norvellix::analysis_helpers {

// Words are the pieces between runs of Unicode whitespace.
inline qsizetype word_count(const QString &text)
{
    qsizetype words = 0;
    bool in_word = false;
    for (const QChar c : text) {
        if (c.isSpace()) {
            in_word = false;
        } else if (!in_word) {
            in_word = true;
            ++words;
        }
    }
    return words;
}

// One guarded database read: no store, or any failure of the read, gives `fallback`, silently.
template <typename T, typename Read> T guarded(AssistantStore *db, T fallback, Read read)
{
    if (!db)
        return fallback;
    try {
        return read(*db);
    } catch (...) {
        return fallback;
    }
}

} // namespace norvellix::analysis_helpers
