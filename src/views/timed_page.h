#pragma once

namespace norvellix {

// A page whose timers read the database or draw charts. While it cannot be seen (its window
// hidden or minimised, or another tab in front), its timers skip that work; once it is seen
// again, each timer that skipped runs once, through its own entry point. A page starts as seen,
// so one that is never placed in a window works as before.
class TimedPage {
public:
    virtual ~TimedPage() = default;
    virtual void set_on_screen(bool on_screen) = 0;
};

// The bookkeeping of a TimedPage: which of its timer passes (bits of one number) were skipped
// while it was off screen.
class RefreshGate {
public:
    bool on_screen() const { return on_screen_; }
    // True when `pass` may run now; otherwise it is remembered as skipped.
    bool admit(unsigned pass)
    {
        if (on_screen_)
            return true;
        skipped_ |= pass;
        return false;
    }
    // Records whether the page can be seen. On the way on screen it returns the passes skipped
    // meanwhile and forgets them; otherwise 0.
    unsigned set_on_screen(bool on_screen)
    {
        const bool coming_back = on_screen && !on_screen_;
        on_screen_ = on_screen;
        if (!coming_back)
            return 0;
        const unsigned skipped = skipped_;
        skipped_ = 0;
        return skipped;
    }

private:
    bool on_screen_ = true;
    unsigned skipped_ = 0;
};

} // namespace norvellix
