#include "app/theme.h"

#include "config.h"
#include "views/view_styles.h"

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QPixmap>

#include <cstdlib>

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
                        "}\n"
                        "QDialog {\n"
                        "    background: {card_bg};\n"
                        "    color: {text_primary};\n"
                        "}\n"
                        "QDialogButtonBox {\n"
                        "    dialogbuttonbox-buttons-have-icons: 0;\n"
                        "}\n"
                        "QDialogButtonBox QPushButton {\n"
                        "    background: {input_bg};\n"
                        "    color: {text_primary};\n"
                        "    border: 1px solid {border};\n"
                        "    padding: 8px 18px;\n"
                        "    min-width: 64px;\n"
                        "    font-weight: 700;\n"
                        "}\n"
                        "QDialogButtonBox QPushButton:hover {\n"
                        "    background: {soft_surface_hover};\n"
                        "}\n"
                        "QDialogButtonBox QPushButton:default {\n"
                        "    background: {primary};\n"
                        "    color: {button_text};\n"
                        "    border: 1px solid {primary};\n"
                        "}\n"
                        "QDialogButtonBox QPushButton:default:hover {\n"
                        "    background: {primary_hover};\n"
                        "}\n",
               colors)
        + control_rules(colors);
}

namespace {

// Less apart in lightness than this, a pixel melts into its background.
constexpr int kMinContrast = 90;

double contrast_share(const QImage &image, const QColor &background)
{
    long long apart = 0;
    long long opaque = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            if (pixel.alpha() <= 127)
                continue;
            ++opaque;
            if (std::abs(pixel.lightness() - background.lightness()) >= kMinContrast)
                ++apart;
        }
    }
    return opaque == 0 ? 0.0 : static_cast<double>(apart) / static_cast<double>(opaque);
}

} // namespace

double icon_contrast_share(const QIcon &icon, const QColor &background, int extent)
{
    return contrast_share(icon.pixmap(extent, extent).toImage(), background);
}

QIcon legible_icon(const QIcon &icon, const QColor &background, const QColor &ink)
{
    // An outline or a few strokes apart from the background are enough to read the icon.
    constexpr double kLegibleShare = 0.2;
    if (icon.isNull())
        return icon;
    QIcon result;
    for (int extent : { 16, 24, 32 }) {
        QImage image = icon.pixmap(extent, extent).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
        if (image.isNull() || contrast_share(image, background) >= kLegibleShare)
            return icon;
        QPainter painter(&image);
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        painter.fillRect(image.rect(), ink);
        painter.end();
        result.addPixmap(QPixmap::fromImage(image));
    }
    return result;
}

} // namespace norvellix
