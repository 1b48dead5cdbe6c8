#include "views/app_lock_dialogs.h"

#include "config.h"
#include "core/database/database_stats_types.h"
#include "views/format_duration.h"
#include "views/view_styles.h"

#include <QComboBox>
#include <QCompleter>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>

namespace norvellix {

namespace {

QString field_sheet(const Palette &c, const QString &selectors)
{
    return QStringLiteral("QDialog { background: %1; color: %2; }"
                          "%3 { background: %4; color: %2; border: 1px solid %5; border-radius: 10px; "
                          "padding: 8px 10px; }\n")
               .arg(c["card_bg"], c["text_primary"], selectors, c["input_bg"], c["border"])
        + control_rules(c);
}

// A fixed size at the polished size hint (never below the minimum width): window managers then
// draw no resize handle along the dialog's bottom edge, which would show as a light bar.
void fix_size(QDialog *dialog)
{
    dialog->ensurePolished();
    dialog->setFixedSize(dialog->sizeHint().expandedTo(dialog->minimumSize()));
}

} // namespace

PinDialog::PinDialog(const QString &title, bool confirm, QWidget *parent)
    : QDialog(parent)
    , confirm_(confirm)
{
    _build_ui(title);
    fix_size(this);
}

void PinDialog::_build_ui(const QString &title)
{
    setWindowTitle(title);
    setMinimumWidth(360);
    setStyleSheet(field_sheet(config().COLORS, QStringLiteral("QLineEdit")));
    auto *form = new QFormLayout(this);
    form->setContentsMargins(18, 18, 18, 18);
    form->setSpacing(12);
    pin_input_ = new QLineEdit(this);
    pin_input_->setEchoMode(QLineEdit::Password);
    pin_input_->setPlaceholderText(QStringLiteral("Enter a numeric PIN"));
    form->addRow(QStringLiteral("PIN"), pin_input_);
    if (confirm_) {
        confirm_input_ = new QLineEdit(this);
        confirm_input_->setEchoMode(QLineEdit::Password);
        confirm_input_->setPlaceholderText(QStringLiteral("Re-enter PIN"));
        form->addRow(QStringLiteral("Confirm"), confirm_input_);
    }
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    form->addRow(buttons);
}

PinEntry PinDialog::get_pin() const
{
    std::optional<QString> confirmation;
    if (confirm_input_)
        confirmation = confirm_input_->text().trimmed();
    return { pin_input_->text().trimmed(), confirmation };
}

AppLockDialog::AppLockDialog(const std::vector<KnownApp> &known_apps, QWidget *parent)
    : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Add App Restriction"));
    setMinimumWidth(420);
    _build_ui(known_apps);
    fix_size(this);
}

void AppLockDialog::_build_ui(const std::vector<KnownApp> &known_apps)
{
    const Palette &c = config().COLORS;
    setStyleSheet(field_sheet(c, QStringLiteral("QLineEdit, QSpinBox, QComboBox")));
    auto *form = new QFormLayout(this);
    form->setContentsMargins(18, 18, 18, 18);
    form->setSpacing(12);

    app_name_input_ = new QComboBox(this);
    app_name_input_->setEditable(true);
    app_name_input_->setInsertPolicy(QComboBox::NoInsert);
    app_name_input_->setMinimumHeight(40);
    app_name_input_->lineEdit()->setPlaceholderText(QStringLiteral("Search your recent apps or type a new one"));
    _load_known_apps(known_apps);
    form->addRow(QStringLiteral("App Name"), app_name_input_);

    app_hint_ = new QLabel(QStringLiteral("Suggestions come from apps already seen by Norvellix."), this);
    app_hint_->setWordWrap(true);
    app_hint_->setStyleSheet(
        QStringLiteral("color: %1; font-size: 12px; background: transparent;").arg(c["text_secondary"]));
    form->addRow(QString(), app_hint_);

    restriction_value_ = new QSpinBox(this);
    restriction_value_->setRange(0, 720);
    restriction_value_->setValue(0);
    restriction_value_->setSpecialValueText(QStringLiteral("Block Completely"));
    restriction_value_->setSuffix(QStringLiteral(" minutes per day"));
    // One minute reads in the singular.
    connect(restriction_value_, &QSpinBox::valueChanged, this, [this](int minutes) {
        restriction_value_->setSuffix(
            minutes == 1 ? QStringLiteral(" minute per day") : QStringLiteral(" minutes per day"));
    });
    form->addRow(QStringLiteral("Rule"), restriction_value_);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    form->addRow(buttons);
}

void AppLockDialog::_load_known_apps(const std::vector<KnownApp> &known_apps)
{
    if (known_apps.empty())
        return;
    for (const KnownApp &app : known_apps)
        app_name_input_->addItem(app.app_name + QStringLiteral("  |  ") + app.category, app.app_name);
    app_name_input_->setCurrentIndex(-1);
    if (QCompleter *completer = app_name_input_->completer()) {
        completer->setCaseSensitivity(Qt::CaseInsensitive);
        completer->setFilterMode(Qt::MatchContains);
        completer->setCompletionMode(QCompleter::PopupCompletion);
    }
}

RestrictionEntry AppLockDialog::get_restriction() const
{
    const int index = app_name_input_->currentIndex();
    const QString text = app_name_input_->currentText();
    QString name;
    // A chosen suggestion counts only while its label is still what the box shows, so a name
    // typed over it wins.
    if (index >= 0 && text == app_name_input_->itemText(index))
        name = app_name_input_->itemData(index).toString().trimmed();
    if (name.isEmpty())
        name = text.section(u'|', 0, 0).trimmed();
    return { name, restriction_value_->value() };
}

} // namespace norvellix
