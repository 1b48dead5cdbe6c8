#pragma once

#include "views/settings_view_base.h"

#include <functional>

namespace norvellix::test {

// The application side of the settings tab's installer hand-over, recorded.
class FakeAppHandover final : public AppHandover {
public:
    bool quit_requested() const override { return quitting; }
    void quit_for_installer() override
    {
        ++hand_overs;
        if (on_hand_over)
            on_hand_over();
    }

    bool quitting = false;
    int hand_overs = 0;
    std::function<void()> on_hand_over;
};

} // namespace norvellix::test
