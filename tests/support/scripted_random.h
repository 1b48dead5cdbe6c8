#pragma once

#include "base/random.h"

#include <QVariantList>

#include <deque>
#include <mutex>

namespace norvellix::test {

// Draws given in advance, taken in order from any thread. A draw with nothing left, or a scripted
// value outside the range asked for, ends the test run at once with a message naming the draw.
class ScriptedRandom final : public RandomSource {
public:
    // Queue the next draws: a real for real01(), whole numbers for index() and int_inclusive().
    void push_real(double value);
    void push_int(int value);
    // Queue a list of draws in order: a double for real01(), any other number for index().
    void push(const QVariantList &draws);

    double real01() override;
    int index(int n) override;
    int int_inclusive(int a, int b) override;

    // Draws not taken yet.
    int remaining() const;
    // Draws taken so far.
    int taken() const;

private:
    struct Draw {
        bool real = false;
        double value = 0.0;
        int whole = 0;
    };
    Draw next(bool real, const char *what);

    mutable std::mutex mutex_;
    std::deque<Draw> draws_;
    int taken_ = 0;
};

} // namespace norvellix::test
