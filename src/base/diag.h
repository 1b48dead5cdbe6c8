#pragma once

#include <QString>

#include <exception>
#include <string_view>

namespace norvellix {

// Writes one diagnostic line (UTF-8, newline added) to standard output. Lines from different
// threads never interleave.
void diag_line(const QString &text);
void diag_line(std::string_view utf8_text);

// Receives diagnostic lines in place of standard output (tests install one). Calls to line()
// are serialised by the sink's lock.
class DiagReceiver {
public:
    virtual ~DiagReceiver() = default;
    virtual void line(const QString &text) = 0;
};

// Installs `receiver` (nullptr restores standard output) and returns the previous one.
DiagReceiver *exchange_diag_receiver(DiagReceiver *receiver);

// The text of the exception being handled ("unknown error" for one that is not a
// std::exception); call inside a catch block only.
QString current_error_text();

// The message of `error` as text.
inline QString error_text(const std::exception &error)
{
    return QString::fromUtf8(error.what());
}

// Runs `step` at an entry point that nothing may leave by an exception (a slot, a timer, a
// handler): a failure prints `failure_prefix` followed by the error's text and ends the step there.
// Returns whether the step ran to its end.
template <typename Step> bool run_guarded(const QString &failure_prefix, Step &&step)
{
    try {
        step();
        return true;
    } catch (...) {
        diag_line(failure_prefix + current_error_text());
        return false;
    }
}

} // namespace norvellix
