#include "app/dialogs.h"

#include "views/app_lock_dialogs.h"

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QProgressDialog>
#include <QPushButton>

namespace norvellix {

namespace {

class QtProgressDialog final : public ProgressDialog {
public:
    explicit QtProgressDialog(const ProgressDialogRequest &request)
        : dialog_(new QProgressDialog(request.label, QString(), 0, 100, request.parent))
    {
        dialog_->setWindowTitle(request.title);
        dialog_->setCancelButton(nullptr);
        dialog_->setWindowModality(Qt::WindowModal);
        dialog_->setMinimumDuration(0);
        dialog_->setAutoClose(false);
        dialog_->setAutoReset(false);
        dialog_->setValue(0);
        dialog_->show();
    }
    // The parent window may have taken the dialog with it already.
    ~QtProgressDialog() override { delete dialog_.data(); }

    void set_maximum(int maximum) override
    {
        if (dialog_)
            dialog_->setMaximum(maximum);
    }
    void set_value(int value) override
    {
        if (dialog_)
            dialog_->setValue(value);
    }
    void set_label_text(const QString &text) override
    {
        if (dialog_)
            dialog_->setLabelText(text);
    }
    void close() override
    {
        if (dialog_)
            dialog_->close();
    }

private:
    QPointer<QProgressDialog> dialog_;
};

// The main window's sheet makes every widget under it transparent, and a box parented there is a
// window of its own: without a background of its own it shows black (or whatever lies behind).
void keep_window_background(QMessageBox &box)
{
    box.setStyleSheet(QStringLiteral("QMessageBox { background: %1; }")
                          .arg(QApplication::palette().color(QPalette::Window).name()));
}

} // namespace

QMessageBox::StandardButton QtDialogs::message_box(const MessageBoxRequest &request)
{
    QMessageBox box(request.icon, request.title, request.text, request.buttons, request.parent);
    keep_window_background(box);
    box.setTextFormat(Qt::PlainText);
    if (request.default_button != QMessageBox::NoButton)
        box.setDefaultButton(request.default_button);
    for (const auto &[button, text] : request.button_texts) {
        if (QAbstractButton *shown = box.button(button))
            shown->setText(text);
    }
    return static_cast<QMessageBox::StandardButton>(box.exec());
}

UpdateChoice QtDialogs::update_prompt(const UpdatePromptRequest &request)
{
    QMessageBox box(request.parent);
    keep_window_background(box);
    box.setIcon(QMessageBox::Information);
    box.setWindowTitle(request.title);
    box.setTextFormat(Qt::PlainText);
    box.setText(request.text);
    box.setInformativeText(request.informative_text);
    // The informative text carries the release's asset name: plain text as well.
    for (QLabel *label : box.findChildren<QLabel *>())
        label->setTextFormat(Qt::PlainText);
    QPushButton *download = box.addButton(QStringLiteral("Download Now"), QMessageBox::AcceptRole);
    QPushButton *later = box.addButton(QStringLiteral("Later"), QMessageBox::RejectRole);
    box.setDefaultButton(download);
    box.exec();
    // With one reject-role button and no escape button set, Escape and closing choose "Later".
    if (box.clickedButton() == download)
        return UpdateChoice::download_now;
    if (box.clickedButton() == later)
        return UpdateChoice::later;
    return UpdateChoice::none;
}

std::unique_ptr<ProgressDialog> QtDialogs::open_progress_dialog(const ProgressDialogRequest &request)
{
    return std::make_unique<QtProgressDialog>(request);
}

std::optional<PinEntry> QtDialogs::ask_pin(QWidget *parent, const QString &title, bool confirm)
{
    PinDialog dialog(title, confirm, parent);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.get_pin();
}

std::optional<RestrictionEntry> QtDialogs::ask_restriction(QWidget *parent, const std::vector<KnownApp> &suggestions)
{
    AppLockDialog dialog(suggestions, parent);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.get_restriction();
}

} // namespace norvellix
