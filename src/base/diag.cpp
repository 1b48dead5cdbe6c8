#include "base/diag.h"

#include <cstdio>
#include <exception>
#include <mutex>

namespace norvellix {

namespace {

std::mutex &sink_mutex()
{
    static std::mutex mutex;
    return mutex;
}

DiagReceiver *&active_receiver()
{
    static DiagReceiver *receiver = nullptr;
    return receiver;
}

} // namespace

void diag_line(const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    diag_line(std::string_view(utf8.constData(), static_cast<size_t>(utf8.size())));
}

void diag_line(std::string_view utf8_text)
{
    std::lock_guard lock(sink_mutex());
    if (DiagReceiver *receiver = active_receiver()) {
        receiver->line(QString::fromUtf8(utf8_text.data(), static_cast<qsizetype>(utf8_text.size())));
        return;
    }
    std::fwrite(utf8_text.data(), 1, utf8_text.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

DiagReceiver *exchange_diag_receiver(DiagReceiver *receiver)
{
    std::lock_guard lock(sink_mutex());
    DiagReceiver *previous = active_receiver();
    active_receiver() = receiver;
    return previous;
}

QString current_error_text()
{
    try {
        throw;
    } catch (const std::exception &error) {
        return QString::fromUtf8(error.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

} // namespace norvellix
