#pragma once

// The machine's load as the benchmarks print it beside their figures: wall times grow with the
// load, CPU times barely do.

#include <QFile>
#include <QString>

namespace norvellix::bench {

// "Load average: 1, 5 and 15 minute figures", or an empty text when /proc cannot be read.
inline QString load_average_line()
{
    QFile loadavg(QStringLiteral("/proc/loadavg"));
    if (!loadavg.open(QIODevice::ReadOnly))
        return {};
    return QStringLiteral("Load average: ") + QString::fromLatin1(loadavg.readAll()).section(QLatin1Char(' '), 0, 2);
}

} // namespace norvellix::bench
