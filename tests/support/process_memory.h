#pragma once

#include <QByteArray>

namespace norvellix::test {

// A kB figure of /proc/self/status ("VmHWM", "VmRSS"); -1 when it cannot be read.
qint64 status_kb(const QByteArray &field);

// Lets the peak resident size (VmHWM) start again from the current one.
bool reset_peak_memory();

} // namespace norvellix::test
