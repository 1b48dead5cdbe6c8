#pragma once

#include <QString>

#include <optional>

namespace norvellix {

// Seconds as whole hours and minutes ("2h 5m"), or minutes alone below an hour ("59m"). The
// fraction of a second is cut first; hours and minutes then follow floor division, so a negative
// duration reads as it would on a clock ("-30" -> "-1h 59m"). No value reads as "0m".
QString format_duration(std::optional<double> seconds);

} // namespace norvellix
