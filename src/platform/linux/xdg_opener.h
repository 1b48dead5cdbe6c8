#pragma once

#include "platform/platform.h"

#include <QString>

#include <memory>

namespace norvellix {

// Opens paths and addresses with xdg-open, the desktop's own opener, and reports what it said:
// xdg-open hands the item to the program the desktop has set for it and exits, with a status and
// a line on its standard error when it could not ("xdg-open: no method available"). A verdict
// is waited for at most `verdict_ms`; an opener still running then has handed the item to a
// program that keeps going (xdg-open runs some programs in its own place), which counts as
// opened. The opener's output never reaches this program's: its error text is read for the
// reason and the rest is dropped, also from a program it starts that keeps the pipe.
//
// Without xdg-open on the absolute PATH entries the fallback opener is asked (Qt's, which finds
// a browser of its own for addresses). Failures throw PlatformError whose text is the reason, a
// clause that reads after "I couldn't open it: ".
class XdgOpener final : public DesktopOpener {
public:
    static constexpr int kVerdictMs = 2000;

    explicit XdgOpener(std::shared_ptr<DesktopOpener> fallback, int verdict_ms = kVerdictMs,
        QString program = QStringLiteral("xdg-open"));

    void open_path(const QString &path) override;
    // True when opened; throws with the reason when the desktop refused.
    bool open_url(const QUrl &url) override;

private:
    // Runs the opener on one argument; throws with the reason when it refused.
    void run(const QString &program, const QString &argument);

    std::shared_ptr<DesktopOpener> fallback_;
    int verdict_ms_;
    QString program_;
};

} // namespace norvellix
