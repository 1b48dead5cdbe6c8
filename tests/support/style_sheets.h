#pragma once

#include <QLabel>
#include <QRegularExpression>
#include <QStringList>
#include <QWidget>

namespace norvellix::test {

// Every style sheet of `root` and its widget tree, in creation order.
inline QStringList style_sheets(const QWidget *root)
{
    QStringList sheets { root->styleSheet() };
    for (const QWidget *widget : root->findChildren<QWidget *>())
        sheets.append(widget->styleSheet());
    return sheets;
}

// The selectors of a style sheet in order.
inline QStringList selectors(const QString &style_sheet)
{
    QStringList result;
    static const QRegularExpression rule(QStringLiteral("(?m)^([^{}\\n]+?)\\s*\\{"));
    auto it = rule.globalMatch(style_sheet);
    while (it.hasNext())
        result.append(it.next().captured(1).trimmed());
    return result;
}

// Texts of the labels inside `widget` (all of them, or with Qt::FindDirectChildrenOnly only
// those directly inside), in creation order.
inline QStringList label_texts(const QWidget *widget, Qt::FindChildOptions options = Qt::FindChildrenRecursively)
{
    QStringList texts;
    for (const QLabel *label : widget->findChildren<QLabel *>(options))
        texts.append(label->text());
    return texts;
}

} // namespace norvellix::test
