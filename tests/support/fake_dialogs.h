#pragma once

#include "app/dialogs.h"

#include <QList>

#include <deque>

namespace norvellix::test {

// Records every message box and answers from a script; without a scripted answer a box is
// closed with its default button (its only button when it has no default).
class FakeDialogs final : public Dialogs {
public:
    QMessageBox::StandardButton message_box(const MessageBoxRequest &request) override
    {
        shown.append(request);
        if (!answers.empty()) {
            const QMessageBox::StandardButton answer = answers.front();
            answers.pop_front();
            return answer;
        }
        if (request.default_button != QMessageBox::NoButton)
            return request.default_button;
        return static_cast<QMessageBox::StandardButton>(request.buttons.toInt());
    }

    QList<MessageBoxRequest> shown;
    std::deque<QMessageBox::StandardButton> answers;
};

} // namespace norvellix::test
