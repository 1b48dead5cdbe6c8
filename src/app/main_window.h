#pragma once

#include <QIcon>
#include <QStyle>
#include <QWidget>

class QTabWidget;

namespace norvellix {

class AnalyticsViewBase;
class AppLockFacade;
class AppLockViewBase;
class DashboardViewBase;
class FocusViewBase;
class SettingsViewBase;
class ViewFactory;

// The content of the application window: a header (logo, title, version) above the five views
// as tabs. Styled from the live palette once, when built; a theme change builds a new window.
class MainWindow : public QWidget {
    Q_OBJECT

public:
    // Builds every view through `view_factory`; a view that fails to build fails the
    // constructor. The focus and app-lock views receive `app_lock_system` (may be null).
    explicit MainWindow(ViewFactory &view_factory, AppLockFacade *app_lock_system = nullptr);

    // Stores the facade, then hands it to the app-lock view and after that to the focus view.
    // Failures reach the caller.
    void set_app_lock_system(AppLockFacade *app_lock_system);
    // Refreshes the views in page order; the first failure ends the pass and reaches the caller.
    void refresh_all();
    // Selects the page of a tab key; any other text changes nothing.
    void set_active_tab(const QString &tab_name);
    // The view of a tab key ("dashboard", "analytics", "focus", "app_lock", "settings", exactly),
    // else null.
    QWidget *view_for_key(const QString &tab_name) const;

    AppLockFacade *app_lock_system = nullptr;
    QTabWidget *tabs = nullptr;
    DashboardViewBase *dashboard_view = nullptr;
    AnalyticsViewBase *analytics_view = nullptr;
    FocusViewBase *focus_view = nullptr;
    AppLockViewBase *app_lock_view = nullptr;
    SettingsViewBase *settings_view = nullptr;

    // The header logo: "logo/norvellixy.png" in the resources folder.
    static QString logo_path();
    static QIcon _tab_icon(QStyle *style, QStyle::StandardPixmap standard_icon);
    QString _global_stylesheet() const;
    QString _tab_stylesheet() const;

private:
    void _build_ui(ViewFactory &view_factory);
    void _import_and_add_views(ViewFactory &view_factory);
};

} // namespace norvellix
