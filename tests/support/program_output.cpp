#include "support/program_output.h"

#include <QElapsedTimer>
#include <QProcess>

namespace norvellix::test {

bool wait_for_line(QProcess &program, QByteArray &seen, const QByteArray &line, int timeout_ms)
{
    QElapsedTimer timer;
    timer.start();
    for (;;) {
        while (program.canReadLine()) {
            const QByteArray next = program.readLine();
            seen += next;
            if (next.trimmed() == line)
                return true;
        }
        const qint64 left = timeout_ms - timer.elapsed();
        if (left <= 0 || program.state() == QProcess::NotRunning)
            return false;
        program.waitForReadyRead(static_cast<int>(left));
    }
}

bool wait_for_line(QProcess &program, const QByteArray &line, int timeout_ms)
{
    QByteArray ignored;
    return wait_for_line(program, ignored, line, timeout_ms);
}

} // namespace norvellix::test
