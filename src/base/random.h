#pragma once

#include <mutex>
#include <random>

namespace norvellix {

// One source of randomness for the assistant's choices, so tests can script every draw. Safe to
// call from any thread.
class RandomSource {
public:
    virtual ~RandomSource() = default;

    // Uniform in [0, 1).
    virtual double real01() = 0;
    // Uniform in 0 .. n - 1; `n` must be at least 1.
    virtual int index(int n) = 0;
    // Uniform in a .. b, both included; `a` must not exceed `b`.
    virtual int int_inclusive(int a, int b) = 0;
};

// A 64-bit Mersenne twister seeded once from std::random_device; draws are serialised by a lock.
class SystemRandom final : public RandomSource {
public:
    SystemRandom();

    double real01() override;
    int index(int n) override;
    int int_inclusive(int a, int b) override;

private:
    std::mutex mutex_;
    std::mt19937_64 engine_;
};

} // namespace norvellix
