#include "app/main_window.h"

#include "app/theme.h"
#include "config.h"
#include "views/analytics_view_base.h"
#include "views/app_lock_view_base.h"
#include "views/dashboard_view_base.h"
#include "views/focus_view_base.h"
#include "views/settings_view_base.h"
#include "views/view_factory.h"

#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

namespace norvellix {

namespace {

constexpr int kLogoHeight = 44;

} // namespace

MainWindow::MainWindow(ViewFactory &view_factory, AppLockFacade *app_lock_system)
    : app_lock_system(app_lock_system)
{
    _build_ui(view_factory);
}

QString MainWindow::logo_path()
{
    return config().RESOURCES_DIR + QStringLiteral("/logo/norvellixy.png");
}

void MainWindow::_build_ui(ViewFactory &view_factory)
{
    setObjectName(QStringLiteral("main-window"));
    setStyleSheet(_global_stylesheet());

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(16);

    auto *header = new QHBoxLayout();
    header->setSpacing(20);

    const QPixmap logo(logo_path());
    if (!logo.isNull()) {
        auto *logo_frame = new QFrame(this);
        auto *logo_layout = new QHBoxLayout(logo_frame);
        auto *logo_label = new QLabel(logo_frame);
        logo_label->setPixmap(logo.scaledToHeight(kLogoHeight, Qt::SmoothTransformation));
        logo_layout->addWidget(logo_label);
        header->addWidget(logo_frame);
    }

    auto *title = new QLabel(QStringLiteral("NORVELLIX"), this);
    title->setStyleSheet(fill_palette(u"font-size: 26px; font-weight: 900; color: {text_primary}; "
                                      "letter-spacing: 1.5px; background: transparent;",
        config().COLORS));
    header->addWidget(title);

    header->addStretch();

    auto *version = new QLabel(QStringLiteral("v") + config().APP_VERSION, this);
    version->setStyleSheet(fill_palette(u"color: {text_secondary}; font-size: 12px; font-weight: 700; "
                                        "background: {soft_surface}; padding: 6px 12px; border-radius: 8px; "
                                        "border: 1px solid {border};",
        config().COLORS));
    header->addWidget(version);

    layout->addLayout(header);

    tabs = new QTabWidget(this);
    tabs->setTabPosition(QTabWidget::North);
    tabs->setDocumentMode(true);
    // In document mode Fusion draws a light base line beside the tabs; the style sheet has none.
    tabs->tabBar()->setDrawBase(false);
    tabs->setStyleSheet(_tab_stylesheet());
    layout->addWidget(tabs);

    _import_and_add_views(view_factory);
}

void MainWindow::_import_and_add_views(ViewFactory &view_factory)
{
    QStyle *style = qobject_cast<QApplication *>(QCoreApplication::instance()) ? QApplication::style() : nullptr;

    // Each view is built just before its page is added, so a failing constructor leaves the
    // pages before it owned by the tabs and nothing else.
    auto dashboard = view_factory.create_dashboard_view();
    dashboard_view = dashboard.get();
    tabs->addTab(dashboard.release(), _tab_icon(style, QStyle::SP_ComputerIcon), QStringLiteral("DASHBOARD"));

    auto analytics = view_factory.create_analytics_view();
    analytics_view = analytics.get();
    tabs->addTab(analytics.release(), _tab_icon(style, QStyle::SP_FileDialogDetailedView), QStringLiteral("ANALYTICS"));

    auto focus = view_factory.create_focus_view(app_lock_system);
    focus_view = focus.get();
    tabs->addTab(focus.release(), _tab_icon(style, QStyle::SP_MediaPlay), QStringLiteral("FOCUS"));

    auto app_lock = view_factory.create_app_lock_view(app_lock_system);
    app_lock_view = app_lock.get();
    tabs->addTab(app_lock.release(), _tab_icon(style, QStyle::SP_MessageBoxWarning), QStringLiteral("APP LOCK"));

    auto settings = view_factory.create_settings_view();
    settings_view = settings.get();
    tabs->addTab(settings.release(), _tab_icon(style, QStyle::SP_FileDialogContentsView), QStringLiteral("SETTINGS"));
}

QIcon MainWindow::_tab_icon(QStyle *style, QStyle::StandardPixmap standard_icon)
{
    if (!style)
        return QIcon();
    // A glyph drawn in black (the FOCUS tab's) takes the tab text's colour on the dark theme.
    const Palette &colors = config().COLORS;
    return legible_icon(style->standardIcon(standard_icon), QColor(colors["dark"]), QColor(colors["text_secondary"]));
}

void MainWindow::set_app_lock_system(AppLockFacade *app_lock_system)
{
    this->app_lock_system = app_lock_system;
    app_lock_view->set_app_lock_system(app_lock_system);
    focus_view->set_app_lock_system(app_lock_system);
}

void MainWindow::refresh_all()
{
    dashboard_view->refresh();
    analytics_view->refresh();
    focus_view->refresh();
    app_lock_view->refresh();
    settings_view->refresh();
}

QWidget *MainWindow::view_for_key(const QString &tab_name) const
{
    if (tab_name == QLatin1String("dashboard"))
        return dashboard_view;
    if (tab_name == QLatin1String("analytics"))
        return analytics_view;
    if (tab_name == QLatin1String("focus"))
        return focus_view;
    if (tab_name == QLatin1String("app_lock"))
        return app_lock_view;
    if (tab_name == QLatin1String("settings"))
        return settings_view;
    return nullptr;
}

void MainWindow::set_active_tab(const QString &tab_name)
{
    if (QWidget *view = view_for_key(tab_name))
        tabs->setCurrentWidget(view);
}

QString MainWindow::_global_stylesheet() const
{
    return fill_palette(
        u"QWidget#main-window {\n"
        "    background: qlineargradient(x1:0, y1:0, x2:1, y2:1, stop:0 {dark}, stop:1 {surface_alt});\n"
        "    color: {text_primary};\n"
        "    font-family: \"Segoe UI\", \"Inter\", \"SF Pro Display\", \"-apple-system\", \"sans-serif\";\n"
        "    font-size: 14px;\n"
        "}\n"
        "QWidget {\n"
        "    background: transparent;\n"
        "    color: {text_primary};\n"
        "}\n"
        "QLabel {\n"
        "    background: transparent;\n"
        "    color: {text_primary};\n"
        "}\n"
        "QScrollArea, QScrollArea > QWidget, QScrollArea > QWidget > QWidget {\n"
        "    background: transparent;\n"
        "    border: none;\n"
        "}\n"
        "QLineEdit, QComboBox, QListWidget {\n"
        "    background: {input_bg};\n"
        "    color: {text_primary};\n"
        "    border: 1px solid {border};\n"
        "    border-radius: 12px;\n"
        "}\n"
        "QScrollBar:vertical {\n"
        "    background: {scrollbar_bg};\n"
        "    width: 12px;\n"
        "    border-radius: 6px;\n"
        "}\n"
        "QScrollBar::handle:vertical {\n"
        "    background: {scrollbar_handle};\n"
        "    border-radius: 6px;\n"
        "    min-height: 30px;\n"
        "}\n"
        "QScrollBar::handle:vertical:hover {\n"
        "    background: {scrollbar_handle_hover};\n"
        "}\n",
        config().COLORS);
}

QString MainWindow::_tab_stylesheet() const
{
    return fill_palette(u"QTabBar::tab {\n"
                        "    background: {soft_surface};\n"
                        "    color: {text_secondary};\n"
                        "    padding: 12px 18px;\n"
                        "    margin-right: 4px;\n"
                        "    border-top-left-radius: 14px;\n"
                        "    border-top-right-radius: 14px;\n"
                        "    border-bottom: 3px solid transparent;\n"
                        "    font-weight: 700;\n"
                        "    font-size: 13px;\n"
                        "    letter-spacing: 0.5px;\n"
                        "}\n"
                        "QTabBar::tab:selected {\n"
                        "    background: {selected_surface};\n"
                        "    color: {primary};\n"
                        "    border-bottom: 3px solid {primary};\n"
                        "}\n"
                        "QTabBar::tab:hover:!selected {\n"
                        "    background: {accent_surface};\n"
                        "    color: {text_primary};\n"
                        "}\n"
                        "QTabWidget::pane {\n"
                        "    border: none;\n"
                        "    background: transparent;\n"
                        "}\n",
        config().COLORS);
}

} // namespace norvellix
