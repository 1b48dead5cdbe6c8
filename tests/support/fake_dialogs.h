#pragma once

#include "app/dialogs.h"

#include <QList>
#include <QStringList>

#include <deque>
#include <functional>
#include <memory>

namespace norvellix::test {

// What happened to one progress dialog, in order: "maximum N", "value N", "label <text>",
// "close"; the current state beside it.
struct ProgressDialogRecord {
    ProgressDialogRequest request;
    int maximum = 100;
    int value = 0;
    QString label;
    bool closed = false;
    QStringList history;
};

// Records every message box and answers from a script; without a scripted answer a box is
// closed with its default button (its only button when it has no default). Update prompts are
// answered from their own script, Escape (that is "Later") when it is empty; progress dialogs
// record what they are told. The app lock's PIN and restriction dialogs are answered from their
// own scripts, cancelled when a script is empty.
class FakeDialogs final : public Dialogs {
public:
    QMessageBox::StandardButton message_box(const MessageBoxRequest &request) override
    {
        shown.append(request);
        transcript.append(icon_name(request.icon) + u'|' + request.title + u'|' + request.text);
        if (on_message_box)
            on_message_box(request);
        if (!answers.empty()) {
            const QMessageBox::StandardButton answer = answers.front();
            answers.pop_front();
            return answer;
        }
        if (request.default_button != QMessageBox::NoButton)
            return request.default_button;
        return static_cast<QMessageBox::StandardButton>(request.buttons.toInt());
    }

    UpdateChoice update_prompt(const UpdatePromptRequest &request) override;
    std::unique_ptr<ProgressDialog> open_progress_dialog(const ProgressDialogRequest &request) override;
    std::optional<PinEntry> ask_pin(QWidget *parent, const QString &title, bool confirm) override;
    std::optional<RestrictionEntry> ask_restriction(QWidget *parent, const std::vector<KnownApp> &suggestions) override;

    // "information", "warning", "critical", "question" or "none".
    static QString icon_name(QMessageBox::Icon icon);

    QList<MessageBoxRequest> shown;
    // The boxes and the app lock's dialogs in the order shown: "warning|Title|Text" (by icon
    // name), "ask_pin|Title" ("ask_pin|Title|confirm" with the confirmation field),
    // "ask_restriction".
    QStringList transcript;
    std::deque<QMessageBox::StandardButton> answers;
    // Runs while a message box is open (a modal box lets the event loop run).
    std::function<void(const MessageBoxRequest &)> on_message_box;

    QList<UpdatePromptRequest> prompts;
    std::deque<UpdateChoice> choices;
    QList<std::shared_ptr<ProgressDialogRecord>> progress_dialogs;

    std::deque<std::optional<PinEntry>> pins;
    std::deque<std::optional<RestrictionEntry>> restrictions;
    // The names of the suggestions each restriction dialog offered.
    QList<QStringList> suggestions;
};

} // namespace norvellix::test
