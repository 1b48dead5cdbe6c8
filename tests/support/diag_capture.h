#pragma once

#include "base/diag.h"

#include <QStringList>

#include <mutex>

namespace norvellix::test {

// Collects diagnostic lines while it lives instead of letting them reach standard output.
class DiagCapture final : public DiagReceiver {
public:
    DiagCapture() { previous_ = exchange_diag_receiver(this); }
    ~DiagCapture() override { exchange_diag_receiver(previous_); }
    DiagCapture(const DiagCapture &) = delete;
    DiagCapture &operator=(const DiagCapture &) = delete;

    void line(const QString &text) override
    {
        std::lock_guard lock(mutex_);
        lines_.append(text);
    }
    QStringList lines() const
    {
        std::lock_guard lock(mutex_);
        return lines_;
    }
    void clear()
    {
        std::lock_guard lock(mutex_);
        lines_.clear();
    }
    // True when some line contains `fragment`.
    bool contains(const QString &fragment) const
    {
        std::lock_guard lock(mutex_);
        for (const QString &l : lines_) {
            if (l.contains(fragment))
                return true;
        }
        return false;
    }

private:
    DiagReceiver *previous_ = nullptr;
    mutable std::mutex mutex_;
    QStringList lines_;
};

} // namespace norvellix::test
