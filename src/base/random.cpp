#include "base/random.h"

#include <cmath>
#include <stdexcept>

namespace norvellix {

SystemRandom::SystemRandom()
{
    std::random_device device;
    std::seed_seq seed { device(), device(), device(), device() };
    engine_.seed(seed);
}

double SystemRandom::real01()
{
    std::lock_guard lock(mutex_);
    const double value = std::uniform_real_distribution<double>(0.0, 1.0)(engine_);
    // Some standard libraries round up to 1.0 now and then; the range stays half open.
    return value < 1.0 ? value : std::nextafter(1.0, 0.0);
}

int SystemRandom::index(int n)
{
    if (n < 1)
        throw std::invalid_argument("random index of an empty range");
    std::lock_guard lock(mutex_);
    return std::uniform_int_distribution<int>(0, n - 1)(engine_);
}

int SystemRandom::int_inclusive(int a, int b)
{
    if (a > b)
        throw std::invalid_argument("random number of an empty range");
    std::lock_guard lock(mutex_);
    return std::uniform_int_distribution<int>(a, b)(engine_);
}

} // namespace norvellix
