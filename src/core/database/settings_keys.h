#pragma once

#include <QString>

#include <array>
#include <optional>

// Every key of the settings table, with the default its readers pass and the value seeded at
// start-up. Booleans are "true"/"false", read lower-cased (except the conversion flag).
namespace norvellix::settings {

struct SettingKey {
    const char *name;
    const char *reader_default; // nullptr: readers pass none
    const char *seeded; // nullptr: not seeded

    QString key() const { return QString::fromLatin1(name); }
    std::optional<QString> fallback() const
    {
        return reader_default ? std::optional<QString>(QString::fromLatin1(reader_default)) : std::nullopt;
    }
};

// The boolean rule of the settings store: on exactly when the stored text, lower-cased, is
// "true"; a missing or NULL value is off.
inline bool is_on(const std::optional<QString> &value)
{
    return value && value->compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
}

// Seeded at every start without overwriting.
inline constexpr SettingKey notifications_enabled { "notifications_enabled", "true", "true" };
inline constexpr SettingKey idle_threshold { "idle_threshold", "300", "300" }; // seconds
inline constexpr SettingKey daily_limit { "daily_limit", "480", "480" }; // minutes
inline constexpr SettingKey theme { "theme", "dark", "dark" };
inline constexpr SettingKey buffer_enabled { "buffer_enabled", nullptr, "true" };
inline constexpr SettingKey system_stats_enabled { "system_stats_enabled", nullptr, "true" };
inline constexpr SettingKey error_logging_enabled { "error_logging_enabled", nullptr, "true" };
// The shell's default follows the configured assistant settings; the settings view uses "true".
inline constexpr SettingKey assistant_enabled { "assistant_enabled", "true", "true" };
inline constexpr SettingKey show_splash_on_manual_launch { "show_splash_on_manual_launch", "true", "true" };
inline constexpr SettingKey silent_startup { "silent_startup", "true", "true" };
inline constexpr SettingKey minimize_to_tray_on_close { "minimize_to_tray_on_close", "true", "true" };
inline constexpr SettingKey startup_launch_minimized { "startup_launch_minimized", "true", "true" };
inline constexpr SettingKey onboarding_completed { "onboarding_completed", "false", "false" };
inline constexpr SettingKey onboarding_primary_goal { "onboarding_primary_goal", "focus", "focus" };

// Written on demand.
// Compared with "true" exactly, not lower-cased.
inline constexpr SettingKey app_usage_timestamps_localized_v1 { "app_usage_timestamps_localized_v1", "false", nullptr };
inline constexpr SettingKey active_focus_session { "active_focus_session", "", nullptr }; // JSON object or ""
inline constexpr SettingKey privacy_redact_window_titles { "privacy_redact_window_titles", "false", nullptr };
inline constexpr SettingKey assistant_character { "assistant_character", "zephel", nullptr };
inline constexpr SettingKey assistant_memory { "assistant_memory", "{}", nullptr }; // JSON object
inline constexpr SettingKey assistant_launch_cache { "assistant_launch_cache", "{}", nullptr }; // JSON object
inline constexpr SettingKey app_lock_enforcement_mode { "app_lock_enforcement_mode", "hard", nullptr };
inline constexpr SettingKey app_lock_pin_hash { "app_lock_pin_hash", "", nullptr }; // "" when no PIN is set
inline constexpr SettingKey onboarding_completed_at { "onboarding_completed_at", nullptr, nullptr };
inline constexpr SettingKey onboarding_last_prompt { "onboarding_last_prompt", nullptr, nullptr };
// When the daily clean-up last ran (local stamp).
inline constexpr SettingKey last_db_cleanup_at { "last_db_cleanup_at", nullptr, nullptr };
// Version of the daily usage totals the file holds.
inline constexpr SettingKey usage_daily_version { "usage_daily_version", nullptr, nullptr };

// The settings seeded at start-up, in seeding order.
inline constexpr std::array<const SettingKey *, 14> default_settings {
    &notifications_enabled,
    &idle_threshold,
    &daily_limit,
    &theme,
    &buffer_enabled,
    &system_stats_enabled,
    &error_logging_enabled,
    &assistant_enabled,
    &show_splash_on_manual_launch,
    &silent_startup,
    &minimize_to_tray_on_close,
    &startup_launch_minimized,
    &onboarding_completed,
    &onboarding_primary_goal,
};

} // namespace norvellix::settings
