#pragma once

#include "assistant/analysis/assistant_records.h"

#include <QString>
#include <QTest>
#include <QVariantMap>

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <vector>

namespace norvellix::test {

// A wellbeing snapshot of an empty morning, set up field by field so a table
// row names only what the case is about:
//   make_snapshot().seconds(15000).ratio(0.3).app("Kate", "Development")
// It converts to WellbeingSnapshot and can be streamed into a QtTest data row.
class SnapshotMaker {
public:
    SnapshotMaker();

    // Screen time in seconds, with the hours and the text the snapshot derives
    // from them.
    SnapshotMaker &seconds(std::int64_t seconds);
    // The rounded hours alone, or the text alone, for cases about one of them.
    SnapshotMaker &hours(double hours);
    SnapshotMaker &text(const QString &screen_time_text);
    // The productive share and its whole percentage.
    SnapshotMaker &ratio(double ratio);
    SnapshotMaker &app(const QString &current_app, const QString &category);
    SnapshotMaker &idle(bool idle = true);
    // Today's top applications; the distracting ones among them are marked as the
    // snapshot does.
    SnapshotMaker &top(const std::vector<AppSeconds> &apps);
    // Distracting applications without top applications.
    SnapshotMaker &distracting(const std::vector<AppSeconds> &apps);
    SnapshotMaker &delta(std::optional<double> percent);
    SnapshotMaker &trend(const QString &direction, double comparison, double average = 3600);
    SnapshotMaker &sessions(std::int64_t completed, std::int64_t total);
    SnapshotMaker &best_hour(int hour);
    SnapshotMaker &recent(std::int64_t total_seconds, double ratio, const std::vector<AppSeconds> &apps);
    SnapshotMaker &transition(const QString &from, const QString &to, int count);
    // Day parts as (seconds, ratio) each; a part with 0 seconds has no time.
    SnapshotMaker &dayparts(DaypartStats morning, DaypartStats afternoon, DaypartStats evening);
    SnapshotMaker &time_of_day(const QString &time_of_day);
    SnapshotMaker &memory(const nlohmann::ordered_json &memory);

    const WellbeingSnapshot &get() const { return snapshot_; }
    operator WellbeingSnapshot() const { return snapshot_; }

private:
    WellbeingSnapshot snapshot_;
};

SnapshotMaker make_snapshot();

// A query context; `memory` (when not null) goes in as the ordered_json the
// controller hands over, and `entries` are added as they are (source,
// last_assistant_focus, resource_profile).
QVariantMap make_context(const QVariantMap &entries = {}, const nlohmann::ordered_json &memory = nullptr);
// A resource profile with the given mode and deep-analysis flag.
QVariantMap make_profile(const QString &mode, bool allow_deep_analysis = true);

inline QTestData &operator<<(QTestData &row, const SnapshotMaker &maker)
{
    return row << maker.get();
}

} // namespace norvellix::test
