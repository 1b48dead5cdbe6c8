#pragma once

#include <QList>
#include <QMessageBox>
#include <QString>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

class QWidget;

namespace norvellix {

struct KnownApp;

// A PIN as typed: the PIN and, when asked for, its confirmation, both trimmed.
using PinEntry = std::pair<QString, std::optional<QString>>;
// A restriction as entered: the application name and the minutes per day (0 blocks it).
using RestrictionEntry = std::pair<QString, int>;

// One modal message box as the shell asks for it.
struct MessageBoxRequest {
    QMessageBox::Icon icon = QMessageBox::Information;
    QWidget *parent = nullptr;
    QString title;
    QString text;
    QMessageBox::StandardButtons buttons = QMessageBox::Ok;
    QMessageBox::StandardButton default_button = QMessageBox::NoButton;
    // Labels in place of the standard ones, for buttons whose standard label would not say
    // what they do.
    QList<std::pair<QMessageBox::StandardButton, QString>> button_texts;
};

// The answer to the update prompt: its accept button, its reject button (also Escape and the
// close button), or neither.
enum class UpdateChoice { download_now, later, none };

// The box that offers a newer release: an information box with an informative text and the
// buttons "Download Now" (accept, default) and "Later" (reject).
struct UpdatePromptRequest {
    QWidget *parent = nullptr;
    QString title;
    QString text;
    QString informative_text;
};

// A window-modal progress dialog without a cancel button that closes only when told to.
class ProgressDialog {
public:
    virtual ~ProgressDialog() = default;

    virtual void set_maximum(int maximum) = 0;
    virtual void set_value(int value) = 0;
    virtual void set_label_text(const QString &text) = 0;
    virtual void close() = 0;
};

struct ProgressDialogRequest {
    QWidget *parent = nullptr;
    QString title;
    QString label;
};

// Every message box of the program and the app lock's two small dialogs go through here, so tests
// can record and answer them. Texts are shown as plain text: they may carry outside text (file
// names, versions, errors).
class Dialogs {
public:
    virtual ~Dialogs() = default;

    // Shows the box modally and returns the button that closed it (the escape button's answer
    // when it was closed otherwise).
    virtual QMessageBox::StandardButton message_box(const MessageBoxRequest &request) = 0;

    void information(QWidget *parent, const QString &title, const QString &text);
    void warning(QWidget *parent, const QString &title, const QString &text);

    virtual UpdateChoice update_prompt(const UpdatePromptRequest &request) = 0;
    // Shown at once with the range 0 to 100 at 0; closed (at the latest) when destroyed.
    virtual std::unique_ptr<ProgressDialog> open_progress_dialog(const ProgressDialogRequest &request) = 0;

    // The app lock's PIN entry, with a confirmation field when `confirm`; none when cancelled.
    virtual std::optional<PinEntry> ask_pin(QWidget *parent, const QString &title, bool confirm) = 0;
    // The "Add App Restriction" dialog offering `suggestions` (known apps, most used first); none
    // when cancelled.
    virtual std::optional<RestrictionEntry> ask_restriction(QWidget *parent, const std::vector<KnownApp> &suggestions)
        = 0;
};

} // namespace norvellix
