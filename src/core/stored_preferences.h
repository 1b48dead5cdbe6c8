#pragma once

#include <QString>
#include <QStringList>

#include <vector>

namespace norvellix {

class Config;
class Database;

// A stored preference that could not be used as it stands, and the value used in its place.
struct PreferenceFallback {
    QString key;
    QString stored;
    QString used;
};

// The preferences whose stored text must be checked before it is used, each with a usable
// value. The on/off preferences need no check: any text other than "true" is off.
struct StoredPreferences {
    static constexpr int kIdleThresholdDefault = 300; // seconds
    static constexpr int kIdleThresholdMin = 60;
    static constexpr int kIdleThresholdMax = 3600;
    static constexpr int kDailyLimitDefault = 480; // minutes
    static constexpr int kDailyLimitMin = 30;
    static constexpr int kDailyLimitMax = 1440;

    QString theme = QStringLiteral("dark"); // lower case, a theme of the configuration
    int idle_threshold = kIdleThresholdDefault;
    int daily_limit = kDailyLimitDefault;
    QString assistant_character = QStringLiteral("zephel");
    QString app_lock_enforcement_mode = QStringLiteral("hard"); // "hard" or "soft"
    // One entry per stored value that was replaced, in the order above.
    std::vector<PreferenceFallback> fallbacks;
};

// Reads and checks the preferences. A key without a row gives its default quietly; a stored
// value that is not a whole number in range, an unknown theme, a companion not among
// `companions` or an unknown enforcement mode gives its default and a fallback entry. A failed
// read gives the default too (the store reports it). Nothing is written. Never throws.
StoredPreferences read_stored_preferences(
    const Database &database, const Config &config, const QStringList &companions);

// `Setting "idle_threshold" holds "abc", which is not usable; using "300"`.
QString fallback_line(const PreferenceFallback &fallback);

// Puts the preferences the running services read from the configuration into it: the idle
// threshold, which the monitor reads on every pass.
void apply_to_config(const StoredPreferences &preferences, Config &config);

} // namespace norvellix
