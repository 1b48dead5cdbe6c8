#pragma once

#include <QDialog>
#include <QMessageBox>
#include <QString>

#include <optional>
#include <utility>

class QComboBox;
class QLabel;
class QLineEdit;
class QSpinBox;

namespace norvellix {

class Database;
class Dialogs;

// A PIN as typed: the PIN and, when asked for, its confirmation, both trimmed.
using PinEntry = std::pair<QString, std::optional<QString>>;
// A restriction as entered: the application name and the minutes per day (0 blocks it).
using RestrictionEntry = std::pair<QString, int>;

// Every box and dialog of the app-lock tab goes through here, so tests can script them.
class AppLockPrompts {
public:
    virtual ~AppLockPrompts() = default;
    virtual void warning(QWidget *parent, const QString &title, const QString &text) = 0;
    virtual void information(QWidget *parent, const QString &title, const QString &text) = 0;
    // None when cancelled.
    virtual std::optional<PinEntry> ask_pin(QWidget *parent, const QString &title, bool confirm) = 0;
    virtual std::optional<RestrictionEntry> ask_restriction(QWidget *parent) = 0;
};

// The program's boxes (through Dialogs, as plain text) and the modal dialogs below.
class QtAppLockPrompts final : public AppLockPrompts {
public:
    QtAppLockPrompts(Database &db, Dialogs &dialogs)
        : db_(db)
        , dialogs_(dialogs)
    {
    }
    void warning(QWidget *parent, const QString &title, const QString &text) override;
    void information(QWidget *parent, const QString &title, const QString &text) override;
    std::optional<PinEntry> ask_pin(QWidget *parent, const QString &title, bool confirm) override;
    std::optional<RestrictionEntry> ask_restriction(QWidget *parent) override;

private:
    Database &db_;
    Dialogs &dialogs_;
};

class PinDialog final : public QDialog {
    Q_OBJECT

public:
    PinDialog(const QString &title, bool confirm = false, QWidget *parent = nullptr);
    PinEntry get_pin() const;

    QLineEdit *pin_input() const { return pin_input_; }
    QLineEdit *confirm_input() const { return confirm_input_; }

private:
    void _build_ui(const QString &title);

    bool confirm_ = false;
    QLineEdit *pin_input_ = nullptr;
    QLineEdit *confirm_input_ = nullptr;
};

class AppLockDialog final : public QDialog {
    Q_OBJECT

public:
    explicit AppLockDialog(Database &db, QWidget *parent = nullptr);
    // The name (a chosen suggestion's while its label is still shown, else the typed text up
    // to the first "|", trimmed) and the minutes.
    RestrictionEntry get_restriction() const;

    QComboBox *app_name_input() const { return app_name_input_; }
    QLabel *app_hint() const { return app_hint_; }
    QSpinBox *restriction_value() const { return restriction_value_; }

private:
    void _build_ui();
    void _load_known_apps();

    Database &db_;
    QComboBox *app_name_input_ = nullptr;
    QLabel *app_hint_ = nullptr;
    QSpinBox *restriction_value_ = nullptr;
};

} // namespace norvellix
