#pragma once

#include <QString>

#include <cstdint>

#include <vector>

namespace norvellix {

// Rounds to `decimals` places, an exact half (of the binary value) going to the even digit.
// 0.25 -> 0.2, 0.35 -> 0.3 (0.35 is slightly below the half), 2.675 -> 2.67.
double round_half_even(double x, int decimals);
// `x` with exactly `decimals` places, rounded as round_half_even. No locale applies.
QString fixed_text(double x, int decimals);
// Shortest text that reads back to the same double; whole values keep ".0" ("3.0"),
// very large or small magnitudes use an exponent ("1e+16", "1e-05").
QString repr_text(double x);
// The time left on a countdown: "less than a minute", "18m", "1h 5m". Minutes are rounded up,
// so a countdown that shows 44:45 has 45m left; every reply about time left says it this way.
QString countdown_text(std::int64_t seconds);
// "True" / "False".
QString bool_text(bool value);
// "[0.0, 1.5]".
QString float_list_text(const std::vector<double> &values);

} // namespace norvellix
