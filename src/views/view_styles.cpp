#include "views/view_styles.h"

#include "config.h"
#include "views/palette_style.h"

#include <QColor>

namespace norvellix {

QString checkbox_style()
{
    return palette_style(u"QCheckBox {\n"
                         u"    color: {text_primary};\n"
                         u"    spacing: 10px;\n"
                         u"    font-size: 14px;\n"
                         u"}\n"
                         u"QCheckBox::indicator {\n"
                         u"    width: 18px;\n"
                         u"    height: 18px;\n"
                         u"    border-radius: 5px;\n"
                         u"    border: 1px solid {border};\n"
                         u"    background: {input_bg};\n"
                         u"}\n"
                         u"QCheckBox::indicator:checked {\n"
                         u"    background: {primary};\n"
                         u"    border: 1px solid {primary};\n"
                         u"    image: url(:/norvellix/checks/check-white.png);\n"
                         u"}\n")
        + control_rules();
}

QString secondary_button_style()
{
    return palette_style(u"QPushButton {\n"
                         u"    background: {input_bg};\n"
                         u"    color: {text_primary};\n"
                         u"    border: 1px solid {border};\n"
                         u"    border-radius: 12px;\n"
                         u"    padding: 10px 18px;\n"
                         u"    font-weight: 700;\n"
                         u"}\n"
                         u"QPushButton:hover {\n"
                         u"    background: {panel_bg};\n"
                         u"}\n")
        + control_rules();
}

QString card_frame_style()
{
    return palette_style(u".QFrame {\n"
                         u"    background: {card_bg};\n"
                         u"    border: 1px solid {border};\n"
                         u"    border-radius: 18px;\n"
                         u"}\n");
}

QString with_alpha(const QString &colour, double alpha)
{
    const QColor c(colour);
    return QStringLiteral("rgba(%1, %2, %3, %4)")
        .arg(c.red())
        .arg(c.green())
        .arg(c.blue())
        .arg(QString::number(alpha, 'f', 2));
}

namespace {

// The colour part of the name of an arrow image ("AEB4BC" for "#AEB4BC"); the images exist for
// the secondary text and the gray colour of both themes.
QString arrow_name(const QString &colour)
{
    return colour.startsWith(u'#') ? colour.mid(1).toUpper() : colour;
}

} // namespace

QString control_rules(const Palette &colors)
{
    const QString faded = colors.value(QStringLiteral("gray"));
    const QString arrow = colors.value(QStringLiteral("text_secondary"));
    const QString border = colors.value(QStringLiteral("border"));
    const QString hover = colors.value(QStringLiteral("soft_surface_hover"));
    return QStringLiteral("QPushButton:disabled {\n"
                          "    background: transparent;\n"
                          "    color: %1;\n"
                          "    border: 1px dashed %2;\n"
                          "}\n"
                          "QCheckBox:disabled {\n"
                          "    color: %1;\n"
                          "}\n"
                          "QCheckBox::indicator:disabled {\n"
                          "    background: transparent;\n"
                          "    border: 1px dashed %2;\n"
                          "}\n"
                          "QCheckBox::indicator:checked:disabled {\n"
                          "    background: %2;\n"
                          "    border: 1px solid %2;\n"
                          "}\n"
                          "QLineEdit:disabled, QComboBox:disabled, QSpinBox:disabled {\n"
                          "    background: transparent;\n"
                          "    color: %1;\n"
                          "    border: 1px dashed %2;\n"
                          "}\n"
                          "QSpinBox {\n"
                          "    padding-right: 24px;\n"
                          "}\n"
                          "QSpinBox::up-button, QSpinBox::down-button {\n"
                          "    subcontrol-origin: border;\n"
                          "    width: 22px;\n"
                          "    background: transparent;\n"
                          "    border: none;\n"
                          "}\n"
                          "QSpinBox::up-button {\n"
                          "    subcontrol-position: top right;\n"
                          "    margin: 3px 3px 0px 0px;\n"
                          "}\n"
                          "QSpinBox::down-button {\n"
                          "    subcontrol-position: bottom right;\n"
                          "    margin: 0px 3px 3px 0px;\n"
                          "}\n"
                          "QSpinBox::up-button:hover, QSpinBox::down-button:hover, QComboBox::drop-down:hover {\n"
                          "    background: %3;\n"
                          "    border-radius: 6px;\n"
                          "}\n"
                          "QSpinBox::up-arrow {\n"
                          "    image: url(:/norvellix/arrows/arrow-up-%4.png);\n"
                          "}\n"
                          "QSpinBox::down-arrow, QComboBox::down-arrow {\n"
                          "    image: url(:/norvellix/arrows/arrow-down-%4.png);\n"
                          "}\n"
                          "QSpinBox::up-arrow:disabled, QSpinBox::up-arrow:off {\n"
                          "    image: url(:/norvellix/arrows/arrow-up-%5.png);\n"
                          "}\n"
                          "QSpinBox::down-arrow:disabled, QSpinBox::down-arrow:off, QComboBox::down-arrow:disabled {\n"
                          "    image: url(:/norvellix/arrows/arrow-down-%5.png);\n"
                          "}\n"
                          "QComboBox::drop-down {\n"
                          "    subcontrol-origin: padding;\n"
                          "    subcontrol-position: center right;\n"
                          "    width: 22px;\n"
                          "    background: transparent;\n"
                          "    border: none;\n"
                          "}\n")
        .arg(faded, border, hover, arrow_name(arrow), arrow_name(faded));
}

QString control_rules()
{
    return control_rules(config().COLORS);
}

} // namespace norvellix
