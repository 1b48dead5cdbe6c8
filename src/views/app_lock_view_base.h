#pragma once

#include <QWidget>

namespace norvellix {

class AppLockFacade;

// The app-lock page as the main window sees it.
class AppLockViewBase : public QWidget {
    Q_OBJECT

public:
    explicit AppLockViewBase(QWidget *parent = nullptr)
        : QWidget(parent)
    {
    }

    // Keeps the facade, follows its blocking events (one connection per facade, however often
    // it is handed over) and refreshes. Failures reach the caller.
    virtual void set_app_lock_system(AppLockFacade *app_lock_system) = 0;
    // Reloads the rule lists and figures. Failures reach the caller.
    virtual void refresh() = 0;
};

} // namespace norvellix
