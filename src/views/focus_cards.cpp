#include "views/focus_cards.h"

#include "config.h"

#include <QColor>
#include <QGraphicsDropShadowEffect>
#include <QLabel>
#include <QVBoxLayout>
#include <QVariant>

namespace norvellix {

namespace {

// Each line followed by a line break, as the style engine reads it.
QString sheet_of(std::initializer_list<QString> lines)
{
    QString sheet;
    for (const QString &line : lines)
        sheet += line + QLatin1Char('\n');
    return sheet;
}

} // namespace

FocusCard::FocusCard(const QString &accent)
{
    setObjectName(QStringLiteral("focus-card"));
    const bool light = config().CURRENT_THEME == QLatin1String("light");
    const QString start_alpha = light ? QStringLiteral("0.90") : QStringLiteral("0.06");
    const QString end_alpha = light ? QStringLiteral("1.00") : QStringLiteral("0.10");
    setStyleSheet(sheet_of({
        QStringLiteral("QFrame#focus-card {"),
        QStringLiteral("background: qlineargradient(x1:0, y1:0, x2:1, y2:1,"),
        QStringLiteral("stop:0 rgba(255,255,255,") + start_alpha + QStringLiteral("),"),
        QStringLiteral("stop:1 rgba(255,255,255,") + end_alpha + QStringLiteral("));"),
        QStringLiteral("border-radius: 18px;"),
        QStringLiteral("border: 1px solid ") + border_color(accent) + QLatin1Char(';'),
        QStringLiteral("}"),
    }));

    auto *shadow = new QGraphicsDropShadowEffect();
    shadow->setBlurRadius(18);
    shadow->setColor(QColor(0, 0, 0, light ? 80 : 55));
    shadow->setOffset(0, light ? 6 : 4);
    setGraphicsEffect(shadow);
}

QString FocusCard::border_color(const QString &accent)
{
    if (accent.isEmpty())
        return config().COLORS.value(QStringLiteral("border"));
    // rgba() with the alpha last: a "#RRGGBBAA" text would be read as ARGB.
    const QColor color(accent);
    return QStringLiteral("rgba(%1,%2,%3,85)").arg(color.red()).arg(color.green()).arg(color.blue());
}

MetricChip::MetricChip(const QString &title, const QString &value, const QString &accent)
{
    setObjectName(QStringLiteral("focus-metric-chip"));
    const Palette &colors = config().COLORS;
    setStyleSheet(sheet_of({
        QStringLiteral("QFrame#focus-metric-chip {"),
        QStringLiteral("background: ") + colors.value(QStringLiteral("soft_surface")) + QLatin1Char(';'),
        QStringLiteral("border: 1px solid ") + colors.value(QStringLiteral("border")) + QLatin1Char(';'),
        QStringLiteral("border-radius: 14px;"),
        QStringLiteral("}"),
        QStringLiteral("QLabel.metric-title {"),
        QStringLiteral("color: ") + colors.value(QStringLiteral("text_secondary")) + QLatin1Char(';'),
        QStringLiteral("font-size: 11px;"),
        QStringLiteral("font-weight: 700;"),
        QStringLiteral("letter-spacing: 0.8px;"),
        QStringLiteral("}"),
        QStringLiteral("QLabel.metric-value {"),
        QStringLiteral("color: ") + accent + QLatin1Char(';'),
        QStringLiteral("font-size: 22px;"),
        QStringLiteral("font-weight: 900;"),
        QStringLiteral("}"),
    }));

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(14, 12, 14, 12);
    layout->setSpacing(4);

    // The class property is set before the label is first polished, so the sheet's class
    // rules match it.
    auto *caption = new QLabel(title);
    caption->setProperty("class", QStringLiteral("metric-title"));
    value_label = new QLabel(value);
    value_label->setProperty("class", QStringLiteral("metric-value"));
    layout->addWidget(caption);
    layout->addWidget(value_label);
}

void MetricChip::set_value(const QString &value)
{
    value_label->setText(value);
}

} // namespace norvellix
