#include "app/dialogs.h"

namespace norvellix {

void Dialogs::information(QWidget *parent, const QString &title, const QString &text)
{
    message_box({QMessageBox::Information, parent, title, text, QMessageBox::Ok, QMessageBox::NoButton});
}

void Dialogs::warning(QWidget *parent, const QString &title, const QString &text)
{
    message_box({QMessageBox::Warning, parent, title, text, QMessageBox::Ok, QMessageBox::NoButton});
}

QMessageBox::StandardButton QtDialogs::message_box(const MessageBoxRequest &request)
{
    QMessageBox box(request.icon, request.title, request.text, request.buttons, request.parent);
    box.setTextFormat(Qt::PlainText);
    if (request.default_button != QMessageBox::NoButton)
        box.setDefaultButton(request.default_button);
    return static_cast<QMessageBox::StandardButton>(box.exec());
}

} // namespace norvellix
