#include "support/process_memory.h"

#include <QFile>

namespace norvellix::test {

qint64 status_kb(const QByteArray &field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(field + ':'))
            return line.mid(field.size() + 1).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

bool reset_peak_memory()
{
    QFile clear_refs(QStringLiteral("/proc/self/clear_refs"));
    return clear_refs.open(QIODevice::WriteOnly) && clear_refs.write("5") == 1;
}

} // namespace norvellix::test
