#pragma once

#include <QMessageBox>
#include <QString>

class QWidget;

namespace norvellix {

// One modal message box as the shell asks for it.
struct MessageBoxRequest {
    QMessageBox::Icon icon = QMessageBox::Information;
    QWidget *parent = nullptr;
    QString title;
    QString text;
    QMessageBox::StandardButtons buttons = QMessageBox::Ok;
    QMessageBox::StandardButton default_button = QMessageBox::NoButton;
};

// Every message box of the shell goes through here, so tests can record and answer them. Texts
// are shown as plain text: they may carry outside text (file names, versions, errors).
class Dialogs {
public:
    virtual ~Dialogs() = default;

    // Shows the box modally and returns the button that closed it (the escape button's answer
    // when it was closed otherwise).
    virtual QMessageBox::StandardButton message_box(const MessageBoxRequest &request) = 0;

    void information(QWidget *parent, const QString &title, const QString &text);
    void warning(QWidget *parent, const QString &title, const QString &text);
};

// The real boxes.
class QtDialogs final : public Dialogs {
public:
    QMessageBox::StandardButton message_box(const MessageBoxRequest &request) override;
};

} // namespace norvellix
