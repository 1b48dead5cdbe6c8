#pragma once

#include "views/dialogs.h"

#include <QDialog>
#include <QString>

#include <vector>

class QComboBox;
class QLabel;
class QLineEdit;
class QSpinBox;

namespace norvellix {

struct KnownApp;

// The PIN entry: one masked field, or two when a new PIN is confirmed.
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

// "Add App Restriction": an editable name box with suggestions and the minutes per day.
class AppLockDialog final : public QDialog {
    Q_OBJECT

public:
    // `known_apps`: the suggestions, most used first.
    explicit AppLockDialog(const std::vector<KnownApp> &known_apps, QWidget *parent = nullptr);
    // The name (a chosen suggestion's while its label is still shown, else the typed text up
    // to the first "|", trimmed) and the minutes.
    RestrictionEntry get_restriction() const;

    QComboBox *app_name_input() const { return app_name_input_; }
    QLabel *app_hint() const { return app_hint_; }
    QSpinBox *restriction_value() const { return restriction_value_; }

private:
    void _build_ui(const std::vector<KnownApp> &known_apps);
    void _load_known_apps(const std::vector<KnownApp> &known_apps);

    QComboBox *app_name_input_ = nullptr;
    QLabel *app_hint_ = nullptr;
    QSpinBox *restriction_value_ = nullptr;
};

} // namespace norvellix
