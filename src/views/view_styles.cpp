#include "views/view_styles.h"

#include "views/palette_style.h"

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
                         u"}\n");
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
                         u"}\n");
}

QString card_frame_style()
{
    return palette_style(u"QFrame {\n"
                         u"    background: {card_bg};\n"
                         u"    border: 1px solid {border};\n"
                         u"    border-radius: 18px;\n"
                         u"}\n");
}

} // namespace norvellix
