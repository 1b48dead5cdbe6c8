#pragma once

#include "app/update_dialogs.h"

#include <QList>
#include <QStringList>

#include <deque>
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

// Records the update prompts and answers them from a script (Escape, that is "Later", when the
// script is empty); hands out recording progress dialogs.
class FakeUpdateDialogs final : public UpdateDialogs {
public:
    UpdateChoice update_prompt(const UpdatePromptRequest &request) override;
    std::unique_ptr<ProgressDialog> open_progress_dialog(const ProgressDialogRequest &request) override;

    QList<UpdatePromptRequest> prompts;
    std::deque<UpdateChoice> choices;
    QList<std::shared_ptr<ProgressDialogRecord>> progress_dialogs;
};

} // namespace norvellix::test
