#pragma once

#include "views/dialogs.h"

namespace norvellix {

// The real boxes, shown with QMessageBox and QProgressDialog; the app lock's PinDialog and
// AppLockDialog run modally.
class QtDialogs final : public Dialogs {
public:
    QMessageBox::StandardButton message_box(const MessageBoxRequest &request) override;
    UpdateChoice update_prompt(const UpdatePromptRequest &request) override;
    std::unique_ptr<ProgressDialog> open_progress_dialog(const ProgressDialogRequest &request) override;
    std::optional<PinEntry> ask_pin(QWidget *parent, const QString &title, bool confirm) override;
    std::optional<RestrictionEntry> ask_restriction(QWidget *parent, const std::vector<KnownApp> &suggestions) override;
};

} // namespace norvellix
