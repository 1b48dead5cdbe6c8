#pragma once

#include "views/app_lock_dialogs.h"

#include <QStringList>

#include <deque>
#include <functional>

namespace norvellix::test {

// Records every box as "warning|Title|Text" or "information|Title|Text" and every dialog as
// "ask_pin|Title|confirm" or "ask_restriction"; answers the dialogs from scripts (cancelled when
// a script is empty).
class FakeAppLockPrompts final : public AppLockPrompts {
public:
    void warning(QWidget *, const QString &title, const QString &text) override
    {
        shown << QStringLiteral("warning|") + title + u'|' + text;
        if (on_box)
            on_box();
    }
    void information(QWidget *, const QString &title, const QString &text) override
    {
        shown << QStringLiteral("information|") + title + u'|' + text;
        if (on_box)
            on_box();
    }
    std::optional<PinEntry> ask_pin(QWidget *, const QString &title, bool confirm) override
    {
        shown << QStringLiteral("ask_pin|") + title + (confirm ? QStringLiteral("|confirm") : QString());
        if (pins.empty())
            return std::nullopt;
        auto answer = pins.front();
        pins.pop_front();
        return answer;
    }
    std::optional<RestrictionEntry> ask_restriction(QWidget *) override
    {
        shown << QStringLiteral("ask_restriction");
        if (restrictions.empty())
            return std::nullopt;
        auto answer = restrictions.front();
        restrictions.pop_front();
        return answer;
    }

    QStringList shown;
    std::deque<std::optional<PinEntry>> pins;
    std::deque<std::optional<RestrictionEntry>> restrictions;
    std::function<void()> on_box;
};

} // namespace norvellix::test
