// Stored settings values as the start reads them: the checked preferences (theme, idle
// threshold, daily limit, companion, enforcement mode) and the active focus session's JSON. The
// input holds the six values, separated by NUL bytes.

#include "fuzz_support.h"

#include "base/clock.h"
#include "config.h"
#include "core/database/database.h"
#include "core/stored_preferences.h"

using namespace norvellix;

namespace {

struct Rig {
    bool scratch_data = fuzz::use_scratch_data_folder();
    Config config { true, QString(), fuzz::scratch_folder() + QStringLiteral("/app") };
    Config *previous = set_config(&config); // config() answers before the database opens
    TestClock clock { QStringLiteral("2025-06-03 14:05:09") };
    Database database { fuzz::scratch_folder() + QStringLiteral("/settings.db"), clock };
};

const char *const kKeys[] = {
    "theme",
    "idle_threshold",
    "daily_limit",
    "assistant_character",
    "app_lock_enforcement_mode",
    "active_focus_session",
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    static fuzz::QuietDiag quiet;
    static Rig rig;
    const QList<QByteArray> parts = fuzz::parts_of(data, size, std::size(kKeys));
    for (std::size_t i = 0; i < std::size(kKeys); ++i)
        FUZZ_CHECK(rig.database.set_setting(QLatin1String(kKeys[i]), QString::fromUtf8(parts[static_cast<int>(i)])));

    const StoredPreferences preferences = read_stored_preferences(
        rig.database, rig.config, { QStringLiteral("zephel"), QStringLiteral("mochi") });
    FUZZ_CHECK(preferences.idle_threshold >= StoredPreferences::kIdleThresholdMin
        && preferences.idle_threshold <= StoredPreferences::kIdleThresholdMax);
    FUZZ_CHECK(preferences.daily_limit >= StoredPreferences::kDailyLimitMin
        && preferences.daily_limit <= StoredPreferences::kDailyLimitMax);
    FUZZ_CHECK(rig.config.THEMES.contains(preferences.theme));
    FUZZ_CHECK(preferences.app_lock_enforcement_mode == QLatin1String("hard")
        || preferences.app_lock_enforcement_mode == QLatin1String("soft"));
    for (const PreferenceFallback &fallback : preferences.fallbacks)
        (void)fallback_line(fallback);
    apply_to_config(preferences, rig.config);

    const nlohmann::ordered_json session = rig.database.get_active_focus_session();
    FUZZ_CHECK(session.is_object());
    return 0;
}
