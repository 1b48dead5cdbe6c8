#pragma once

#include <QIcon>
#include <QStringList>
#include <QStyle>
#include <QWidget>

#include <array>
#include <optional>

class QEvent;
class QHideEvent;
class QLabel;
class QShowEvent;
class QTabWidget;
class QTimer;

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
//
// A page is built when it is first needed: the tab that is shown, or a caller that asks for it
// (ensure_page). Until then its tab holds a light placeholder with the page's label and icon,
// and the page's field below is null. Every page built afterwards is announced by
// page_created, so the shell wires its signals then.
class MainWindow : public QWidget {
    Q_OBJECT

public:
    // The tab keys in page order.
    static const QStringList &page_keys();

    // Builds the pages named in `pages` (keys, in any order) and, without a list, the current
    // page (the dashboard); an empty list builds none until the window is shown. A view that fails
    // to build fails the constructor. The focus and app-lock views receive `app_lock_system`
    // (may be null), also when they are built later.
    explicit MainWindow(ViewFactory &view_factory, AppLockFacade *app_lock_system = nullptr,
        const std::optional<QStringList> &pages = std::nullopt);

    // Stores the facade, then hands it to the app-lock view and after that to the focus view,
    // each only when built. Failures reach the caller.
    void set_app_lock_system(AppLockFacade *app_lock_system);
    // Refreshes the built views in page order; the first failure ends the pass and reaches the
    // caller. A page not built yet reads everything when it is built.
    void refresh_all();
    // Builds the page of a tab key and selects it; any other text changes nothing. A failed
    // build reaches the caller.
    void set_active_tab(const QString &tab_name);
    // The built view of a tab key ("dashboard", "analytics", "focus", "app_lock", "settings",
    // exactly), else null.
    QWidget *view_for_key(const QString &tab_name) const;
    // The view of a tab key, built now when it is not yet; null for any other text. A failed
    // build reaches the caller and leaves the placeholder.
    QWidget *ensure_page(const QString &tab_name);
    // The keys of the built pages, in page order.
    QStringList built_pages() const;

    // Shows `text` in the header, beside the version, for `milliseconds`: a message that would
    // otherwise float over the window while the user works in it. A newer note replaces it.
    void show_note(const QString &text, int milliseconds);
    // Takes over the note `other` still shows, for the time it has left (a rebuilt window).
    void carry_note_from(const MainWindow &other);
    // The note on show, empty when none.
    QString note() const;

    // Whether showing the window builds the current page when it is not built yet. Off, the
    // window shows its frame alone, and the page waits for ensure_page.
    bool build_page_on_show = true;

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

Q_SIGNALS:
    // A page was built and put in its tab (not for the pages the constructor builds).
    void page_created(const QString &tab_name);

protected:
    bool event(QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void _build_ui(const std::optional<QStringList> &pages);
    void _add_placeholders();
    QWidget *_build_page(int index);
    QWidget *_page_at(int index) const;
    // The tab's icon, one for its placeholder and its page.
    QIcon _cached_tab_icon(int index);
    void _on_current_changed(int index);
    bool _placed() const;
    // Tells each built page that keeps timers whether it can be seen now.
    void _update_pages_on_screen();

    ViewFactory &view_factory_;
    QLabel *note_label_ = nullptr;
    QTimer *note_timer_ = nullptr;
    std::array<QWidget *, 5> placeholders_ {};
    std::array<std::optional<QIcon>, 5> tab_icons_ {};
    // Pages whose build is under way, so a tab change it causes builds nothing more.
    bool building_ = false;
    // Whether the window has been shown; before that the pages are not told they are hidden.
    bool shown_once_ = false;
};

} // namespace norvellix
