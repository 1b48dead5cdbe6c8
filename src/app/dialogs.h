#pragma once

#include "views/dialogs.h"

namespace norvellix {

// The real boxes, shown with QMessageBox and QProgressDialog.
class QtDialogs final : public Dialogs {
public:
    QMessageBox::StandardButton message_box(const MessageBoxRequest &request) override;
    UpdateChoice update_prompt(const UpdatePromptRequest &request) override;
    std::unique_ptr<ProgressDialog> open_progress_dialog(const ProgressDialogRequest &request) override;
};

} // namespace norvellix
