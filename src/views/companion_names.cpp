#include "views/companion_names.h"

#include "assistant/companion/buddy_widget.h"
#include "core/text_case.h"

namespace norvellix {

namespace {

struct BuiltInName {
    const char *key;
    const char *name;
    const char *description; // in the voice the companion speaks in on the desktop
};

constexpr BuiltInName kBuiltInNames[] = {
    { "zephel", "Zephel", "Calm and steady" },
    { "ember", "Ember", "Energetic and encouraging" },
    { "glint", "Glint", "Observant and bright" },
    { "moss", "Moss", "Gentle and grounding" },
};

} // namespace

QString companion_display_name(const QString &key)
{
    for (const BuiltInName &built_in : kBuiltInNames) {
        if (key == QLatin1String(built_in.key))
            return QString::fromLatin1(built_in.name);
    }
    return title_case(QString(key).replace(QLatin1Char('_'), QLatin1Char(' ')));
}

QString companion_description(const QString &key)
{
    for (const BuiltInName &built_in : kBuiltInNames) {
        if (key == QLatin1String(built_in.key))
            return QString::fromLatin1(built_in.description);
    }
    return QStringLiteral("Custom companion");
}

QString companion_in_force(const QString &stored_key)
{
    return BuddyWidget::available_characters().contains(stored_key) ? stored_key : QStringLiteral("zephel");
}

} // namespace norvellix
