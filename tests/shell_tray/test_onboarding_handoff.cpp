#include "app/main_window.h"
#include "shell_tray_fixture.h"
#include "support/test_main.h"
#include "views/onboarding_view.h"
#include "views/settings_view_base.h"

#include <QApplication>
#include <QCheckBox>
#include <QPointer>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>

using namespace norvellix;
using namespace norvellix::test;

namespace {

// The program's welcome setup, counting the dialogs it makes.
class CountingOnboardingDialogs final : public OnboardingDialogFactory {
public:
    explicit CountingOnboardingDialogs(OnboardingServices services)
        : dialogs_(services)
    {
    }
    std::unique_ptr<OnboardingDialogBase> create_onboarding_dialog(QWidget *parent) override
    {
        ++made;
        return dialogs_.create_onboarding_dialog(parent);
    }

    int made = 0;

private:
    DefaultOnboardingDialogs dialogs_;
};

// Runs `action` on the next welcome setup that runs modally, from inside its event loop.
class ModalDriver {
public:
    explicit ModalDriver(std::function<void(OnboardingDialog &)> action)
    {
        QObject::connect(&timer_, &QTimer::timeout, [this, action = std::move(action)] {
            auto *dialog = qobject_cast<OnboardingDialog *>(QApplication::activeModalWidget());
            if (!dialog)
                return;
            timer_.stop();
            ran = true;
            action(*dialog);
        });
        timer_.start(10);
    }

    bool ran = false;

private:
    QTimer timer_;
};

void finish_with_goal(OnboardingDialog &dialog, const QString &goal)
{
    dialog._go_next();
    dialog._select_goal(goal);
    dialog._go_next();
    dialog._go_next();
    dialog.finish_button->click();
}

} // namespace

// The welcome setup as the shell runs it: shown 250 ms after a first manual start, applied by the
// shell, and opened again from the settings view.
class TestOnboardingHandoff : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<ShellTrayFixture> fixture_;
    std::unique_ptr<CountingOnboardingDialogs> dialogs_;

    ShellTrayFixture &fx() { return *fixture_; }

private Q_SLOTS:
    void init()
    {
        fixture_ = std::make_unique<ShellTrayFixture>();
        fx().unset("onboarding_completed");
        dialogs_ = std::make_unique<CountingOnboardingDialogs>(
            OnboardingServices { fx().db.database(), fx().db.clock(), fx().dialogs });
        fx().other_onboarding = dialogs_.get();
    }
    void cleanup()
    {
        fixture_->app.reset();
        dialogs_.reset();
        fixture_.reset();
    }

    void finishing_opens_the_tab_of_the_goal_data()
    {
        QTest::addColumn<QString>("goal");
        QTest::addColumn<QString>("tab");
        QTest::newRow("focus") << QStringLiteral("focus") << QStringLiteral("focus");
        QTest::newRow("distraction") << QStringLiteral("distraction") << QStringLiteral("app_lock");
        QTest::newRow("balance") << QStringLiteral("balance") << QStringLiteral("dashboard");
    }
    void finishing_opens_the_tab_of_the_goal()
    {
        QFETCH(QString, goal);
        QFETCH(QString, tab);
        ModalDriver driver([goal](OnboardingDialog &dialog) {
            QVERIFY(dialog.parentWidget());
            finish_with_goal(dialog, goal);
        });
        NorvellixApp &app = fx().start();
        QTRY_VERIFY_WITH_TIMEOUT(driver.ran, 5000);
        QTRY_COMPARE(dialogs_->made, 1);
        QTRY_COMPARE(fx().setting("onboarding_completed"), std::optional<QString>("true"));
        QTRY_VERIFY(!QApplication::activeModalWidget());
        QCOMPARE(app.main_window->tabs->currentWidget(), app.main_window->view_for_key(tab));
        QCOMPARE(fx().setting("onboarding_primary_goal"), std::optional<QString>(goal));
    }

    // On a desktop without a tray the setup does not offer what only a tray makes possible.
    void tray_choices_follow_the_desktop_data()
    {
        QTest::addColumn<bool>("tray");
        QTest::newRow("tray") << true;
        QTest::newRow("no tray") << false;
    }
    void tray_choices_follow_the_desktop()
    {
        QFETCH(bool, tray);
        fx().services.trays_available = tray;
        std::optional<bool> offered;
        ModalDriver driver([&](OnboardingDialog &dialog) {
            dialog._go_next();
            dialog._go_next();
            dialog._go_next();
            offered = dialog.minimize_to_tray_checkbox->isVisible();
            QCOMPARE(dialog.start_minimized_checkbox->isVisible(), *offered);
            QVERIFY(dialog.silent_startup_checkbox->isVisible());
            dialog.reject();
        });
        fx().start();
        QTRY_VERIFY_WITH_TIMEOUT(driver.ran, 5000);
        QCOMPARE(offered, std::optional<bool>(tray));
    }

    void minimized_start_shows_nothing()
    {
        fx().start(true);
        QVERIFY(!fx().app->_should_show_onboarding());
        // Longer than the 250 ms after which a manual start shows the setup.
        QTest::qWait(400);
        QCOMPARE(dialogs_->made, 0);
        QCOMPARE(fx().setting("onboarding_completed"), std::nullopt);
    }

    void set_up_later_comes_back_and_settings_reopen_it_prefilled()
    {
        ModalDriver later([](OnboardingDialog &dialog) { dialog.skip_button->click(); });
        fx().start();
        QTRY_VERIFY_WITH_TIMEOUT(later.ran, 5000);
        QTRY_VERIFY(!QApplication::activeModalWidget());
        QVERIFY(fx().app->_should_show_onboarding());

        // "Run Welcome Setup Again" starts from what is stored.
        QVERIFY(
            fx().db.database().set_setting(QStringLiteral("onboarding_primary_goal"), QStringLiteral("distraction")));
        QVERIFY(fx().db.database().set_setting(QStringLiteral("notifications_enabled"), QStringLiteral("false")));
        QString goal_seen;
        bool notifications_seen = true;
        ModalDriver again([&](OnboardingDialog &dialog) {
            goal_seen = dialog._selected_goal();
            notifications_seen = dialog.notifications_checkbox->isChecked();
            dialog.reject();
        });
        Q_EMIT fx().app->main_window->settings_view->onboarding_requested();
        QVERIFY(again.ran);
        QCOMPARE(goal_seen, QStringLiteral("distraction"));
        QVERIFY(!notifications_seen);
        QCOMPARE(dialogs_->made, 2);
    }
};

NORVELLIX_TEST_CLASS(TestOnboardingHandoff)
#include "test_onboarding_handoff.moc"
