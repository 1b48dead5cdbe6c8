#include "app/main_window.h"
#include "config.h"
#include "platform/fake/fake_session_autostart.h"
#include "shell_tray/shell_tray_fixture.h"
#include "support/test_main.h"
#include "views/settings_view.h"
#include "views/view_factory.h"

#include <QComboBox>
#include <QPointer>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>

using namespace norvellix;
using namespace norvellix::test;

namespace {

// The fake services of the shell tests with the program's own views.
class ProgramViewsServices final : public ShellServiceFactory {
public:
    ProgramViewsServices(
        FakeShellServiceFactory &fakes, Database &database, Clock &clock, Dialogs &dialogs, SessionAutostart &autostart)
        : fakes_(fakes)
        , views_(database, clock, dialogs, autostart)
    {
    }

    std::unique_ptr<ActivityMonitor> create_monitor() override { return fakes_.create_monitor(); }
    std::unique_ptr<AppLockFacade> create_app_lock() override { return fakes_.create_app_lock(); }
    std::unique_ptr<AssistantFacade> create_assistant(
        ActivityMonitor *monitor, Database &database, QObject *host_app) override
    {
        return fakes_.create_assistant(monitor, database, host_app);
    }
    std::unique_ptr<NorvellixTrayIcon> create_tray_icon(TrayHost *app) override { return fakes_.create_tray_icon(app); }
    ViewFactory &view_factory() override { return views_; }

private:
    FakeShellServiceFactory &fakes_;
    DefaultViewFactory views_;
};

} // namespace

// The settings view inside the application object: its save reaches the shell, and a theme
// change rebuilds the window around a new settings view.
class TestSettingsInShell : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void theme_change_rebuilds_the_window_on_the_settings_tab()
    {
        ShellTrayFixture fixture;
        FakeSessionAutostart autostart;
        ProgramViewsServices services(
            fixture.services, fixture.db.database(), fixture.db.clock(), fixture.dialogs, autostart);
        fixture.other_services = &services;
        NorvellixApp &app = fixture.start();

        QPointer<MainWindow> old_window = app.main_window;
        auto *first = qobject_cast<SettingsView *>(app.main_window->settings_view);
        QVERIFY(first);
        app.main_window->tabs->setCurrentIndex(4);
        first->theme_combo->setCurrentIndex(1);
        first->idle_spin->setValue(420);
        first->save_button->click();

        QVERIFY(app.main_window != old_window);
        QCOMPARE(app.main_window->tabs->currentIndex(), 4);
        auto *second = qobject_cast<SettingsView *>(app.main_window->settings_view);
        QVERIFY(second && second != first);
        QCOMPARE(fixture.setting("theme"), std::optional<QString>("light"));
        QCOMPARE(config().CURRENT_THEME, QStringLiteral("light"));
        QCOMPARE(second->theme_combo->currentIndex(), 1);
        QCOMPARE(second->idle_spin->value(), 420);
        QVERIFY(second->save_button->styleSheet().contains(config().THEMES.value("light")["primary"]));
        QVERIFY(fixture.dialogs.shown.isEmpty());
        // The shell applied the saved settings once, before the rebuild.
        int balloons = 0;
        for (const auto &balloon : fixture.balloons(QStringLiteral("Norvellix")))
            balloons += balloon.text == QLatin1String("Settings updated successfully.") ? 1 : 0;
        QCOMPARE(balloons, 1);

        ShellTrayFixture::delete_later_objects();
        QVERIFY(!old_window);
    }

    void welcome_button_reaches_the_shell()
    {
        ShellTrayFixture fixture;
        FakeSessionAutostart autostart;
        ProgramViewsServices services(
            fixture.services, fixture.db.database(), fixture.db.clock(), fixture.dialogs, autostart);
        fixture.other_services = &services;
        fixture.onboarding.finish = false;
        NorvellixApp &app = fixture.start();
        auto *view = qobject_cast<SettingsView *>(app.main_window->settings_view);
        QVERIFY(view);
        view->run_onboarding_button->click();
        QCOMPARE(fixture.onboarding.requests, 1);
    }
};

NORVELLIX_TEST_CLASS(TestSettingsInShell)
#include "test_settings_shell.moc"
