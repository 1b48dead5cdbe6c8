#pragma once

#include <QString>

namespace norvellix {

// The key of the first checked button in a list of (key, checkable button) pairs, else
// `fallback`: how the goal and companion pickers read their choice.
template <typename Buttons> QString checked_key(const Buttons &buttons, const QString &fallback)
{
    for (const auto &[key, button] : buttons) {
        if (button->isChecked())
            return key;
    }
    return fallback;
}

} // namespace norvellix
