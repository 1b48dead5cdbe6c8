#include "app/main_window.h"
#include "config.h"
#include "platform/fake/fake_session_autostart.h"
#include "shell_tray/shell_tray_fixture.h"
#include "support/test_main.h"
#include "views/settings_view.h"
#include "views/view_factory.h"

#include <QComboBox>
#include <QDir>
#include <QScopeGuard>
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
    ProgramViewsServices(FakeShellServiceFactory &fakes, Database &database, Clock &clock, Dialogs &dialogs,
        SessionAutostart &autostart, Updater *updater = nullptr, ProcessLauncher *launcher = nullptr)
        : fakes_(fakes)
        , views_(database, clock, dialogs, autostart, updater, launcher)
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
        // The shell applied the saved settings once and said so once, for the rebuilt window.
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

    // A theme-changing save in the middle of a download rebuilds the window and deletes this
    // view; the installer still starts and the shell hands over through its stop sequence.
    void installer_hand_over_survives_a_rebuild_during_the_download()
    {
        ShellTrayFixture fixture;
        // The update folder lies in the system's temporary folder: point that at the test's own.
        const QByteArray previous_tmpdir = qgetenv("TMPDIR");
        const auto restore = qScopeGuard([&] { qputenv("TMPDIR", previous_tmpdir); });
        qputenv("TMPDIR", fixture.db.dir().path().toUtf8());
        FakeSessionAutostart autostart;
        ProgramViewsServices services(fixture.services, fixture.db.database(), fixture.db.clock(), fixture.dialogs,
            autostart, &fixture.updater, &fixture.launcher);
        fixture.other_services = &services;
        NorvellixApp &app = fixture.start();
        QPointer<SettingsView> view = qobject_cast<SettingsView *>(app.main_window->settings_view);
        QVERIFY(view);
        QCOMPARE(view->app_handover(), static_cast<AppHandover *>(&app));

        fixture.updater.release = FakeUpdater::release_of(QStringLiteral("2.3.0"));
        view->check_for_updates();
        fixture.updater.during_download = [&] {
            view->theme_combo->setCurrentIndex(1);
            view->save_button->click();
            ShellTrayFixture::delete_later_objects();
        };
        view->download_and_install_update();

        QVERIFY(!view);
        QCOMPARE(fixture.launcher.starts.size(), 1);
        QCOMPARE(fixture.launcher.starts[0].program,
            fixture.db.dir().path() + QStringLiteral("/NorvellixUpdates/Norvellix-Setup-2.3.0.AppImage"));
        QCOMPARE(fixture.dialogs.shown.last().title, QStringLiteral("Installer Launched"));
        // The save and the rebuild talked to the services; nothing was stopped before the delay.
        QVERIFY(!fixture.log->calls.contains(QStringLiteral("monitor stop")));
        fixture.log->calls.clear();
        QTRY_VERIFY(fixture.log->calls.contains(QStringLiteral("quit")));
        QCOMPARE(fixture.log->calls, (QStringList { "monitor stop", "assistant stop", "app_lock stop", "quit" }));
    }
};

NORVELLIX_TEST_CLASS(TestSettingsInShell)
#include "test_settings_shell.moc"
