#pragma once

#include <QCoreApplication>
#include <QEvent>
#include <QLabel>
#include <QLayout>
#include <QList>
#include <QStringList>
#include <QWidget>

namespace norvellix::test {

// The labels of a widget and its descendants, in creation order.
inline QStringList label_texts(const QWidget *widget)
{
    QStringList texts;
    if (const auto *label = qobject_cast<const QLabel *>(widget))
        texts << label->text();
    for (const QLabel *label : widget->findChildren<QLabel *>())
        texts << label->text();
    return texts;
}

// The widgets a layout holds directly, in order.
inline QList<QWidget *> layout_widgets(const QLayout *layout)
{
    QList<QWidget *> widgets;
    for (int i = 0; i < layout->count(); ++i) {
        if (QWidget *widget = layout->itemAt(i)->widget())
            widgets << widget;
    }
    return widgets;
}

// Runs the deletions that widgets handed to deleteLater are waiting for.
inline void delete_deferred()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace norvellix::test
