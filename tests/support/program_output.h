#pragma once

#include <QByteArray>

class QProcess;

namespace norvellix::test {

// Reads a started program's output until a line equal to `line` (blanks trimmed) arrives, the
// program ends or `timeout_ms` passes; true when the line came. Everything read is appended to
// `seen`, for a failure message.
bool wait_for_line(QProcess &program, QByteArray &seen, const QByteArray &line, int timeout_ms);
// As above, keeping nothing of what was read.
bool wait_for_line(QProcess &program, const QByteArray &line, int timeout_ms);

} // namespace norvellix::test
