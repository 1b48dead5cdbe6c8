#pragma once

#include <QString>

#include <optional>

namespace norvellix {

// Seconds as whole hours and minutes ("2h 5m"), or minutes alone below an hour ("59m"). The
// fraction of a second is cut first; hours and minutes then follow floor division, so a negative
// duration reads as it would on a clock ("-30" -> "-1h 59m"). No value reads as "0m".
QString format_duration(std::optional<double> seconds);

// A count with its unit, singular for one and plural otherwise: "1 minute", "0 minutes",
// "2 minutes". `unit` is the singular; the plural adds an "s".
QString count_with_unit(long long count, const QString &unit);

} // namespace norvellix
