#pragma once

#include <QFrame>
#include <QString>

class QLabel;

namespace norvellix {

// The rounded, translucent panel of the focus tab with a soft drop shadow. Colours, fill and
// shadow follow the theme in force when it is built. Users install their own layout; a user
// that renames the card and gives it its own sheet keeps only the shadow.
class FocusCard : public QFrame {
    Q_OBJECT

public:
    // `accent`: a colour text such as "#4F8BFF" for the border, drawn see-through; none or ""
    // gives the palette's border colour.
    explicit FocusCard(const QString &accent = QString());

    // The card's border colour for `accent`, as written into its sheet.
    static QString border_color(const QString &accent);
};

// A framed tile with a small caption above a large value in the accent colour.
class MetricChip : public QFrame {
    Q_OBJECT

public:
    MetricChip(const QString &title, const QString &value, const QString &accent);

    // Replaces the value text only.
    void set_value(const QString &value);

    QLabel *value_label = nullptr;
};

} // namespace norvellix
