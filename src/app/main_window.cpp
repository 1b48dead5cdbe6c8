#include "app/main_window.h"

#include "app/theme.h"
#include "base/diag.h"
#include "config.h"
#include "views/analytics_view_base.h"
#include "views/app_lock_view_base.h"
#include "views/dashboard_view_base.h"
#include "views/focus_view_base.h"
#include "views/settings_view_base.h"
#include "views/timed_page.h"
#include "views/view_factory.h"

#include <QApplication>
#include <QCommonStyle>
#include <QFrame>
#include <QHBoxLayout>
#include <QIconEngine>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QSignalBlocker>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <array>

namespace norvellix {

namespace {

constexpr int kLogoHeight = 44;

struct TabEntry {
    const char *label;
    QStyle::StandardPixmap icon;
};

// Labels and icons in page order, the same for a placeholder and its page.
constexpr std::array<TabEntry, 5> kTabs { {
    { "DASHBOARD", QStyle::SP_ComputerIcon },
    { "ANALYTICS", QStyle::SP_FileDialogDetailedView },
    { "FOCUS", QStyle::SP_MediaPlay },
    { "APP LOCK", QStyle::SP_MessageBoxWarning },
    { "SETTINGS", QStyle::SP_FileDialogContentsView },
} };

QStyle *app_style()
{
    return qobject_cast<QApplication *>(QCoreApplication::instance()) ? QApplication::style() : nullptr;
}

QIcon legible_standard_icon(QStyle *style, QStyle::StandardPixmap standard_icon)
{
    // A glyph drawn in black (the FOCUS tab's) takes the tab text's colour on the dark theme.
    const Palette &colors = config().COLORS;
    return legible_icon(style->standardIcon(standard_icon), QColor(colors["dark"]), QColor(colors["text_secondary"]));
}

// A tab icon worked out when it is first drawn or looked at. Finding a standard icon searches the
// icon theme and reads image files, which a window that stays hidden never needs. The colours are
// those of the theme in force when the icon was asked for.
class DeferredTabIcon final : public QIconEngine {
public:
    DeferredTabIcon(QStyle *style, QStyle::StandardPixmap standard_icon)
        : style_(style)
        , standard_icon_(standard_icon)
        , background_(config().COLORS["dark"])
        , ink_(config().COLORS["text_secondary"])
    {
    }

    QIconEngine *clone() const override { return new DeferredTabIcon(*this); }
    QString key() const override { return QStringLiteral("norvellix-deferred-tab-icon"); }
    // A style built on QCommonStyle has every standard icon, drawn or from the theme.
    bool isNull() override { return false; }
    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State state) override
    {
        resolved().paint(painter, rect, Qt::AlignCenter, mode, state);
    }
    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        return resolved().pixmap(size, mode, state);
    }
    // Asked when the tab is laid out, which a hidden window does too. Every standard icon comes
    // at the sizes a tab asks for (16 pixels and more), so until it is drawn the answer is the
    // size asked.
    QSize actualSize(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        return icon_ ? icon_->actualSize(size, mode, state) : size;
    }
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override
    {
        return resolved().availableSizes(mode, state);
    }
    QString iconName() override { return resolved().name(); }

private:
    const QIcon &resolved()
    {
        if (!icon_) {
            // The style may have been replaced since (a theme change sets it again).
            QStyle *style = style_ ? style_.data() : app_style();
            icon_ = style ? legible_icon(style->standardIcon(standard_icon_), background_, ink_) : QIcon();
        }
        return *icon_;
    }

    QPointer<QStyle> style_;
    QStyle::StandardPixmap standard_icon_;
    QColor background_;
    QColor ink_;
    std::optional<QIcon> icon_;
};

} // namespace

const QStringList &MainWindow::page_keys()
{
    static const QStringList keys { QStringLiteral("dashboard"), QStringLiteral("analytics"), QStringLiteral("focus"),
        QStringLiteral("app_lock"), QStringLiteral("settings") };
    return keys;
}

MainWindow::MainWindow(
    ViewFactory &view_factory, AppLockFacade *app_lock_system, const std::optional<QStringList> &pages)
    : app_lock_system(app_lock_system)
    , view_factory_(view_factory)
{
    _build_ui(pages);
}

QString MainWindow::logo_path()
{
    return config().RESOURCES_DIR + QStringLiteral("/logo/norvellixy.png");
}

void MainWindow::_build_ui(const std::optional<QStringList> &pages)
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

    note_label_ = new QLabel(this);
    note_label_->setObjectName(QStringLiteral("window-note"));
    note_label_->setTextFormat(Qt::PlainText);
    note_label_->setStyleSheet(fill_palette(u"color: {text_primary}; font-size: 12px; font-weight: 700; "
                                            "background: {soft_surface}; padding: 6px 12px; border-radius: 8px; "
                                            "border: 1px solid {primary};",
        config().COLORS));
    note_label_->hide();
    header->addWidget(note_label_);
    note_timer_ = new QTimer(this);
    note_timer_->setSingleShot(true);
    connect(note_timer_, &QTimer::timeout, note_label_, &QLabel::hide);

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

    _add_placeholders();
    // Pages are built in page order, so a failing constructor leaves the pages before it owned by
    // the tabs and nothing else.
    const QStringList wanted = pages ? *pages : QStringList { page_keys().first() };
    building_ = true;
    for (int i = 0; i < static_cast<int>(kTabs.size()); ++i) {
        if (wanted.contains(page_keys().at(i)))
            _build_page(i);
    }
    building_ = false;
    connect(tabs, &QTabWidget::currentChanged, this, &MainWindow::_on_current_changed);
}

void MainWindow::show_note(const QString &text, int milliseconds)
{
    // One line: the header keeps its height whatever the message holds.
    QStringList lines = text.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (QString &line : lines)
        line = line.trimmed();
    lines.removeAll(QString());
    note_label_->setText(lines.join(QStringLiteral("  \u00b7  ")));
    note_label_->setToolTip(text);
    note_label_->show();
    note_timer_->start(std::max(milliseconds, 1));
}

void MainWindow::carry_note_from(const MainWindow &other)
{
    if (other.note_timer_->isActive() && !other.note_label_->isHidden())
        show_note(other.note_label_->toolTip(), other.note_timer_->remainingTime());
}

QString MainWindow::note() const
{
    return note_label_->isHidden() ? QString() : note_label_->text();
}

void MainWindow::_add_placeholders()
{
    for (int i = 0; i < static_cast<int>(kTabs.size()); ++i) {
        // An empty page in the window's own background: shown at most for the moment its page is
        // being built.
        auto *placeholder = new QWidget;
        placeholder->setObjectName(QStringLiteral("page-placeholder"));
        placeholders_[static_cast<std::size_t>(i)] = placeholder;
        tabs->addTab(placeholder, _cached_tab_icon(i), QString::fromLatin1(kTabs[static_cast<std::size_t>(i)].label));
    }
}

QWidget *MainWindow::_page_at(int index) const
{
    switch (index) {
    case 0:
        return dashboard_view;
    case 1:
        return analytics_view;
    case 2:
        return focus_view;
    case 3:
        return app_lock_view;
    case 4:
        return settings_view;
    default:
        return nullptr;
    }
}

QWidget *MainWindow::_build_page(int index)
{
    if (QWidget *built = _page_at(index))
        return built;
    QWidget *page = nullptr;
    switch (index) {
    case 0: {
        auto view = view_factory_.create_dashboard_view();
        page = dashboard_view = view.release();
        break;
    }
    case 1: {
        auto view = view_factory_.create_analytics_view();
        page = analytics_view = view.release();
        break;
    }
    case 2: {
        auto view = view_factory_.create_focus_view(app_lock_system);
        page = focus_view = view.release();
        break;
    }
    case 3: {
        auto view = view_factory_.create_app_lock_view(app_lock_system);
        page = app_lock_view = view.release();
        break;
    }
    case 4: {
        auto view = view_factory_.create_settings_view();
        page = settings_view = view.release();
        break;
    }
    default:
        return nullptr;
    }

    // The page takes its placeholder's tab; the tab bar's selection stays where it was.
    const auto slot = static_cast<std::size_t>(index);
    const bool current = tabs->currentIndex() == index;
    {
        const QSignalBlocker quiet(tabs);
        tabs->removeTab(index);
        tabs->insertTab(index, page, _cached_tab_icon(index), QString::fromLatin1(kTabs[slot].label));
        if (current)
            tabs->setCurrentIndex(index);
    }
    delete placeholders_[slot];
    placeholders_[slot] = nullptr;
    if (_placed())
        _update_pages_on_screen();
    return page;
}

QWidget *MainWindow::ensure_page(const QString &tab_name)
{
    const qsizetype index = page_keys().indexOf(tab_name);
    if (index < 0)
        return nullptr;
    if (QWidget *built = _page_at(static_cast<int>(index)))
        return built;
    building_ = true;
    QWidget *page = nullptr;
    try {
        page = _build_page(static_cast<int>(index));
    } catch (...) {
        building_ = false;
        throw;
    }
    building_ = false;
    Q_EMIT page_created(tab_name);
    return page;
}

QStringList MainWindow::built_pages() const
{
    QStringList keys;
    for (int i = 0; i < static_cast<int>(kTabs.size()); ++i) {
        if (_page_at(i))
            keys << page_keys().at(i);
    }
    return keys;
}

void MainWindow::_on_current_changed(int index)
{
    if (building_)
        return;
    // Only a tab that can be seen is built: a selection made while the window is hidden waits
    // for the window to be shown.
    if (isVisible() && index >= 0 && !_page_at(index)) {
        try {
            ensure_page(page_keys().at(index));
        } catch (...) {
            diag_line(QStringLiteral("Could not build the page: ") + current_error_text());
        }
    }
    if (_placed())
        _update_pages_on_screen();
}

bool MainWindow::_placed() const
{
    // A window on its own that was never shown (a test's, a preview) leaves its pages alone.
    return shown_once_ || window() != this;
}

bool MainWindow::event(QEvent *event)
{
    const bool handled = QWidget::event(event);
    // Put into a window that is hidden (a rebuild while in the tray): the pages wait for it.
    if (event->type() == QEvent::ParentChange && _placed())
        _update_pages_on_screen();
    return handled;
}

void MainWindow::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    shown_once_ = true;
    const int index = tabs->currentIndex();
    if (build_page_on_show && index >= 0 && !_page_at(index)) {
        try {
            ensure_page(page_keys().at(index));
        } catch (...) {
            diag_line(QStringLiteral("Could not build the page: ") + current_error_text());
        }
    }
    _update_pages_on_screen();
}

void MainWindow::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    _update_pages_on_screen();
}

void MainWindow::_update_pages_on_screen()
{
    // A minimised window still counts as visible; its widgets got a hide event all the same.
    const bool window_seen = isVisible() && !window()->isMinimized();
    for (int i = 0; i < static_cast<int>(kTabs.size()); ++i) {
        if (auto *timed = dynamic_cast<TimedPage *>(_page_at(i)))
            timed->set_on_screen(window_seen && tabs->currentIndex() == i);
    }
}

QIcon MainWindow::_tab_icon(QStyle *style, QStyle::StandardPixmap standard_icon)
{
    if (!style)
        return QIcon();
    if (!qobject_cast<QCommonStyle *>(style))
        return legible_standard_icon(style, standard_icon);
    return QIcon(new DeferredTabIcon(style, standard_icon));
}

QIcon MainWindow::_cached_tab_icon(int index)
{
    const auto slot = static_cast<std::size_t>(index);
    if (!tab_icons_[slot])
        tab_icons_[slot] = _tab_icon(app_style(), kTabs[slot].icon);
    return *tab_icons_[slot];
}

void MainWindow::set_app_lock_system(AppLockFacade *app_lock_system)
{
    this->app_lock_system = app_lock_system;
    if (app_lock_view)
        app_lock_view->set_app_lock_system(app_lock_system);
    if (focus_view)
        focus_view->set_app_lock_system(app_lock_system);
}

void MainWindow::refresh_all()
{
    if (dashboard_view)
        dashboard_view->refresh();
    if (analytics_view)
        analytics_view->refresh();
    if (focus_view)
        focus_view->refresh();
    if (app_lock_view)
        app_lock_view->refresh();
    if (settings_view)
        settings_view->refresh();
}

QWidget *MainWindow::view_for_key(const QString &tab_name) const
{
    const qsizetype index = page_keys().indexOf(tab_name);
    return index < 0 ? nullptr : _page_at(static_cast<int>(index));
}

void MainWindow::set_active_tab(const QString &tab_name)
{
    if (QWidget *view = ensure_page(tab_name))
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
