#include "assistant/assistant_logger.h"

#include <QDateTime>

#include <cstdio>

namespace norvellix {

StreamAssistantLogger &StreamAssistantLogger::instance()
{
    static StreamAssistantLogger logger;
    return logger;
}

QString StreamAssistantLogger::format_line(const QString &local_time, const QString &level, const QString &text)
{
    return local_time + QStringLiteral(" - Norvellix.Assistant - ") + level + QStringLiteral(" - ") + text;
}

void StreamAssistantLogger::write(const QString &level, const QString &text)
{
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss,zzz"));
    const QByteArray line = (format_line(stamp, level, text) + QLatin1Char('\n')).toUtf8();
    std::lock_guard lock(mutex_);
    std::fwrite(line.constData(), 1, static_cast<size_t>(line.size()), stderr);
    std::fflush(stderr);
}

} // namespace norvellix
