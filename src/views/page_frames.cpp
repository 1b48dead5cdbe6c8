#include "views/page_frames.h"

#include "config.h"

#include <QBarCategoryAxis>
#include <QColor>
#include <QFrame>
#include <QGraphicsDropShadowEffect>
#include <QLabel>
#include <QLayout>
#include <QScrollArea>
#include <QValueAxis>
#include <QVBoxLayout>

#include <memory>

namespace norvellix {

QString palette_color(const char *role)
{
    return config().COLORS.value(QString::fromLatin1(role));
}

bool is_light_theme()
{
    return config().CURRENT_THEME == QLatin1String("light");
}

QLabel *classed_label(const QString &text, const char *style_class, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setProperty("class", QString::fromLatin1(style_class));
    label->setText(text);
    return label;
}

QString translucent_frame_rule(const QString &object_name, const QString &other_start, const QString &other_end)
{
    const bool light = is_light_theme();
    return QStringLiteral("QFrame#%1 {\n"
                          "    background: qlineargradient(x1:0, y1:0, x2:1, y2:1,\n"
                          "        stop:0 rgba(255,255,255,%2),\n"
                          "        stop:1 rgba(255,255,255,%3));\n"
                          "    border-radius: 18px;\n"
                          "    border: 1px solid %4;\n"
                          "}\n")
        .arg(object_name, light ? QStringLiteral("0.92") : other_start, light ? QStringLiteral("1.00") : other_end,
            palette_color("border"));
}

ScrollPage build_scroll_page(QWidget *page)
{
    auto *root = new QVBoxLayout(page);
    root->setContentsMargins(0, 0, 0, 0);
    ScrollPage body;
    body.scroll = new QScrollArea;
    body.scroll->setWidgetResizable(true);
    body.scroll->setFrameShape(QFrame::NoFrame);
    body.scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    body.scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; border: none; }"));
    root->addWidget(body.scroll);
    body.content = new QWidget;
    body.main = new QVBoxLayout(body.content);
    body.main->setContentsMargins(8, 8, 8, 8);
    body.main->setSpacing(18);
    return body;
}

void clear_layout(QLayout *layout)
{
    if (!layout)
        return;
    while (layout->count() > 0) {
        std::unique_ptr<QLayoutItem> item(layout->takeAt(0));
        if (QWidget *widget = item->widget()) {
            widget->setParent(nullptr);
            widget->deleteLater();
        } else if (QLayout *nested = item->layout()) {
            clear_layout(nested);
        }
    }
}

QVBoxLayout *build_titled_panel(QFrame *frame, const QString &object_name, const QString &title,
    const QString &subtitle, int spacing, bool wrap_subtitle)
{
    frame->setObjectName(object_name);
    frame->setStyleSheet(translucent_frame_rule(object_name, QStringLiteral("0.06"), QStringLiteral("0.10"))
        + QStringLiteral("QLabel.panel-title {\n"
                         "    color: %1;\n"
                         "    font-size: 15px;\n"
                         "    font-weight: 800;\n"
                         "}\n"
                         "QLabel.panel-subtitle {\n"
                         "    color: %2;\n"
                         "    font-size: 12px;\n"
                         "}\n")
              .arg(palette_color("text_primary"), palette_color("text_secondary")));

    auto *layout = new QVBoxLayout(frame);
    layout->setContentsMargins(18, 18, 18, 18);
    layout->setSpacing(spacing);
    layout->addWidget(classed_label(title, "panel-title"));
    if (!subtitle.isEmpty()) {
        QLabel *subtitle_label = classed_label(subtitle, "panel-subtitle");
        subtitle_label->setWordWrap(wrap_subtitle);
        layout->addWidget(subtitle_label);
    }
    auto *content = new QVBoxLayout;
    content->setContentsMargins(0, 0, 0, 0);
    content->setSpacing(10);
    // Extra height goes to the body, so the title and subtitle stay together at the top even
    // when the body holds no more than a short label.
    layout->addLayout(content, 1);
    return content;
}

void add_card_shadow(QWidget *card, int blur_radius, int light_alpha, int other_alpha)
{
    const bool light = is_light_theme();
    auto *shadow = new QGraphicsDropShadowEffect(card);
    shadow->setBlurRadius(blur_radius);
    shadow->setColor(QColor(0, 0, 0, light ? light_alpha : other_alpha));
    shadow->setOffset(0, light ? 6 : 4);
    card->setGraphicsEffect(shadow);
}

void style_chart_axes(QBarCategoryAxis *axis_x, QValueAxis *axis_y)
{
    const QColor secondary(palette_color("text_secondary"));
    axis_x->setLabelsColor(secondary);
    axis_x->setGridLineVisible(false);
    axis_y->setLabelsColor(secondary);
    axis_y->setGridLineColor(QColor(palette_color("border")));
}

} // namespace norvellix
