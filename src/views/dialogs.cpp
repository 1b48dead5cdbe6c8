#include "views/dialogs.h"

namespace norvellix {

void Dialogs::information(QWidget *parent, const QString &title, const QString &text)
{
    message_box({ QMessageBox::Information, parent, title, text, QMessageBox::Ok, QMessageBox::NoButton, {} });
}

void Dialogs::warning(QWidget *parent, const QString &title, const QString &text)
{
    message_box({ QMessageBox::Warning, parent, title, text, QMessageBox::Ok, QMessageBox::NoButton, {} });
}

} // namespace norvellix
