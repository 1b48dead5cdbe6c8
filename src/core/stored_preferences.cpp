#include "core/stored_preferences.h"

#include "base/diag.h"
#include "config.h"
#include "core/database/database.h"
#include "core/database/settings_keys.h"

#include <optional>

namespace norvellix {

namespace {

std::optional<QString> stored_text(const Database &database, const settings::SettingKey &key)
{
    try {
        return database.get_setting(key.key());
    } catch (...) {
        diag_line(QStringLiteral("Error getting setting ") + key.key() + QStringLiteral(": ") + current_error_text());
        return std::nullopt;
    }
}

// A whole number within [minimum, maximum]; blanks around it are allowed.
std::optional<int> whole_number_in(const QString &text, int minimum, int maximum)
{
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    if (!ok || value < minimum || value > maximum)
        return std::nullopt;
    return value;
}

} // namespace

StoredPreferences read_stored_preferences(const Database &database, const Config &config, const QStringList &companions)
{
    StoredPreferences preferences;
    const auto replaced = [&](const settings::SettingKey &key, const QString &stored, const QString &used) {
        preferences.fallbacks.push_back({ key.key(), stored, used });
    };

    if (const std::optional<QString> theme = stored_text(database, settings::theme)) {
        const QString name = theme->toLower();
        if (config.THEMES.contains(name))
            preferences.theme = name;
        else
            replaced(settings::theme, *theme, preferences.theme);
    }

    const auto number = [&](const settings::SettingKey &key, int &target, int minimum, int maximum) {
        const std::optional<QString> text = stored_text(database, key);
        if (!text)
            return;
        if (const std::optional<int> value = whole_number_in(*text, minimum, maximum))
            target = *value;
        else
            replaced(key, *text, QString::number(target));
    };
    number(settings::idle_threshold, preferences.idle_threshold, StoredPreferences::kIdleThresholdMin,
        StoredPreferences::kIdleThresholdMax);
    number(settings::daily_limit, preferences.daily_limit, StoredPreferences::kDailyLimitMin,
        StoredPreferences::kDailyLimitMax);

    if (const std::optional<QString> character = stored_text(database, settings::assistant_character)) {
        if (companions.contains(*character))
            preferences.assistant_character = *character;
        else
            replaced(settings::assistant_character, *character, preferences.assistant_character);
    }

    // The app lock reads this key itself at every enforcement, lower-cased; anything but "soft"
    // is hard mode there too.
    if (const std::optional<QString> mode = stored_text(database, settings::app_lock_enforcement_mode)) {
        const QString lowered = mode->toLower();
        if (lowered == QLatin1String("hard") || lowered == QLatin1String("soft"))
            preferences.app_lock_enforcement_mode = lowered;
        else
            replaced(settings::app_lock_enforcement_mode, *mode, preferences.app_lock_enforcement_mode);
    }
    return preferences;
}

QString fallback_line(const PreferenceFallback &fallback)
{
    // The stored text is anyone's: shortened, and kept on one line.
    constexpr int kShownCharacters = 64;
    QString shown = fallback.stored.left(kShownCharacters);
    for (QChar &character : shown) {
        const QChar::Category category = character.category();
        if (category == QChar::Other_Control || category == QChar::Separator_Line
            || category == QChar::Separator_Paragraph)
            character = QLatin1Char('?');
    }
    if (fallback.stored.size() > kShownCharacters)
        shown += QStringLiteral("...");
    return QStringLiteral("Setting \"") + fallback.key + QStringLiteral("\" holds \"") + shown
        + QStringLiteral("\", which is not usable; using \"") + fallback.used + QStringLiteral("\"");
}

void apply_to_config(const StoredPreferences &preferences, Config &config)
{
    config.IDLE_THRESHOLD.store(preferences.idle_threshold);
}

} // namespace norvellix
