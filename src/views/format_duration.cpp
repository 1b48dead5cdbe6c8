#include "views/format_duration.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace norvellix {

namespace {

std::int64_t floor_div(std::int64_t a, std::int64_t b)
{
    std::int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0)))
        --q;
    return q;
}

} // namespace

QString format_duration(std::optional<double> seconds)
{
    if (!seconds || !std::isfinite(*seconds))
        return QStringLiteral("0m");
    constexpr double kLimit = static_cast<double>(std::numeric_limits<std::int64_t>::max() / 2);
    const double cut = std::trunc(std::clamp(*seconds, -kLimit, kLimit));
    const auto total = static_cast<std::int64_t>(cut);
    const std::int64_t hours = floor_div(total, 3600);
    const std::int64_t minutes = floor_div(total - hours * 3600, 60);
    if (hours != 0)
        return QStringLiteral("%1h %2m").arg(hours).arg(minutes);
    return QStringLiteral("%1m").arg(minutes);
}

QString count_with_unit(long long count, const QString &unit)
{
    return QString::number(count) + QLatin1Char(' ') + unit + (count == 1 ? QString() : QStringLiteral("s"));
}

} // namespace norvellix
