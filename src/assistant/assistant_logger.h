#pragma once

#include <QString>

#include <mutex>

namespace norvellix {

// The assistant controller's diagnostics, kept apart from the program's own lines.
class AssistantLogger {
public:
    virtual ~AssistantLogger() = default;
    virtual void info(const QString &text) = 0;
    virtual void error(const QString &text) = 0;
};

// The process-wide logger "Norvellix.Assistant": one line per message on standard error,
// "2025-06-03 10:00:00,123 - Norvellix.Assistant - INFO - text", local time. Safe from any thread.
class StreamAssistantLogger final : public AssistantLogger {
public:
    static StreamAssistantLogger &instance();

    void info(const QString &text) override { write(QStringLiteral("INFO"), text); }
    void error(const QString &text) override { write(QStringLiteral("ERROR"), text); }

    // The line as written, without its newline.
    static QString format_line(const QString &local_time, const QString &level, const QString &text);

private:
    StreamAssistantLogger() = default;
    void write(const QString &level, const QString &text);

    std::mutex mutex_;
};

} // namespace norvellix
