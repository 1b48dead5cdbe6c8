#pragma once

// What the assistant remembers about its user, kept in the setting "assistant_memory" as one
// line of JSON: the codec that reads and writes that text, the loose truth rules the memory's
// readers share, and the one holder of the record.

#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace norvellix {

class AssistantStore;

// preferred_tone, detail_level, favorite_actions, routines and inferred, in that order; keys of
// every level keep their insertion order, which decides ties between favourite actions.
using AssistantMemory = nlohmann::ordered_json;

// The memory stored as `text` (none: not stored): exactly preferred_tone ("warm"), detail_level
// ("normal"), favorite_actions ({}) and routines ({}), in that order. Text that is not a JSON
// object gives the defaults; a member of the wrong type (null included) is reset to its default:
// the tone or detail level not text, favorite_actions not an object of whole numbers, routines
// not an object of lists. Other members, `inferred` among them, are dropped.
AssistantMemory load_assistant_memory(const std::optional<QString> &text);
// The stored text: one line, ", " and ": " separators, characters outside ASCII as UTF-8 (as
// \u escapes they would take up to six times the room, and the text has a size limit).
QString assistant_memory_text(const AssistantMemory &memory);
// Whether `text` is within what load_assistant_memory reads (1 MiB of UTF-8, 64 levels), so a
// record stored as it is read back whole at the next start.
bool within_memory_limits(const QString &text);
// The most bytes a stored memory may take, as the replies name it: "1 MiB".
QString memory_limit_text();

// A value of the assistant's maps and lists as JSON, values unchanged (map keys sorted, as a
// QVariantMap holds them); an ordered_json held in the QVariant is taken as it is.
nlohmann::ordered_json json_from_variant(const QVariant &value);

// Present and not empty: null, false, 0, "", and empty lists or maps count as empty.
bool is_present(const QVariant &value);
bool is_present(const nlohmann::ordered_json &value);
// The result map has a `success` that is present and not empty.
bool has_true_success(const QVariantMap &action_result);
// A stored count as a whole number: integers as they are, other numbers cut towards zero,
// decimal text read; none for anything else.
std::optional<std::int64_t> whole_number(const nlohmann::ordered_json &value);

// The one holder of the memory record, shared by the controller (user-interface thread) and the
// engine's action executor (worker thread). Every change goes through update(), which changes
// the record and writes it whole under one lock, so no writer loses another's change. The lock
// covers the record and its write only: callers query the database before they update.
// Without a database the record lives in memory only.
class AssistantMemoryStore {
public:
    explicit AssistantMemoryStore(std::shared_ptr<AssistantStore> db);

    // Reads the setting through the codec and makes it the record (writes nothing); returns a
    // copy. Read failures reach the caller.
    AssistantMemory load();
    // A copy of the record.
    AssistantMemory snapshot() const;
    // Runs `change` on the record, then writes the whole record. A change that throws leaves the
    // record as it was; a failed write keeps the change, which the next write stores. Failures
    // reach the caller. A change whose stored text would pass what a load reads
    // (within_memory_limits) is refused: the record stays as it was, nothing is written, and the
    // result is false; storing it would lose the whole memory at the next start.
    bool update(const std::function<void(AssistantMemory &)> &change);
    // Whether update() would take `change` now; nothing is changed or written.
    bool fits(const std::function<void(AssistantMemory &)> &change) const;

private:
    void write_locked(const QString &text);

    std::shared_ptr<AssistantStore> db_;
    mutable std::mutex mutex_;
    AssistantMemory record_;
};

} // namespace norvellix
