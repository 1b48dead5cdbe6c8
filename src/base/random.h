#pragma once

namespace norvellix {

// Every random choice of the assistant, so tests can script the draws.
class RandomSource {
public:
    virtual ~RandomSource() = default;
    // Uniform in [0, 1).
    virtual double real01() = 0;
    // Uniform in 0 .. n - 1.
    virtual int index(int n) = 0;
    // Uniform in a .. b, both included.
    virtual int int_inclusive(int a, int b) = 0;
};

} // namespace norvellix
