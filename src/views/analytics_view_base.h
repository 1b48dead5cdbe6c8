#pragma once

#include <QWidget>

namespace norvellix {

// The analytics page as the main window sees it.
class AnalyticsViewBase : public QWidget {
    Q_OBJECT

public:
    explicit AnalyticsViewBase(QWidget *parent = nullptr)
        : QWidget(parent)
    {
    }

    // Recomputes the period summary and rebuilds the charts. Failures reach the caller.
    virtual void refresh() = 0;
};

} // namespace norvellix
