#include "app/theme.h"

#include "config.h"

#include <QColor>

namespace norvellix {

QString fill_palette(QStringView style_template, const Palette &colors)
{
    const auto is_role_char = [](QChar c) { return c.isLetterOrNumber() || c == u'_'; };
    QString result;
    result.reserve(style_template.size() * 2);
    qsizetype pos = 0;
    while (pos < style_template.size()) {
        const qsizetype open = style_template.indexOf(u'{', pos);
        if (open < 0) {
            result += style_template.mid(pos);
            break;
        }
        result += style_template.mid(pos, open - pos);
        qsizetype end = open + 1;
        while (end < style_template.size() && is_role_char(style_template[end]))
            ++end;
        const QString role = style_template.mid(open + 1, end - open - 1).toString();
        if (end < style_template.size() && style_template[end] == u'}' && colors.contains(role)) {
            result += colors.value(role);
            pos = end + 1;
        } else { // the brace of a style-sheet block
            result += u'{';
            pos = open + 1;
        }
    }
    return result;
}

QPalette build_palette(const Palette &colors)
{
    struct RoleColour {
        QPalette::ColorRole role;
        const char *colour;
    };
    static constexpr RoleColour kRoles[] = {
        { QPalette::Window, "dark" },
        { QPalette::WindowText, "text_primary" },
        { QPalette::Base, "card_bg" },
        { QPalette::AlternateBase, "surface_alt" },
        { QPalette::ToolTipBase, "card_bg" },
        { QPalette::ToolTipText, "text_primary" },
        { QPalette::Text, "text_primary" },
        { QPalette::Button, "card_bg" },
        { QPalette::ButtonText, "text_primary" },
        { QPalette::Highlight, "primary" },
        { QPalette::HighlightedText, "white" },
    };
    QPalette palette;
    palette.setResolveMask(0);
    for (const RoleColour &entry : kRoles)
        palette.setColor(entry.role, QColor(colors.value(QLatin1String(entry.colour))));
    return palette;
}

QString build_app_stylesheet(const Palette &colors)
{
    return fill_palette(u"QMainWindow {\n"
                        "    background: {dark};\n"
                        "    color: {text_primary};\n"
                        "}\n"
                        "QLabel {\n"
                        "    background: transparent;\n"
                        "    color: {text_primary};\n"
                        "}\n"
                        "QPushButton {\n"
                        "    border-radius: 10px;\n"
                        "}\n"
                        "QLineEdit, QComboBox, QSpinBox, QListWidget {\n"
                        "    background: {input_bg};\n"
                        "    color: {text_primary};\n"
                        "    border: 1px solid {border};\n"
                        "}\n",
        colors);
}

} // namespace norvellix
