#include "app/main_window.h"
#include "config.h"
#include "platform/fake/fake_session_autostart.h"
#include "support/db_fixture.h"
#include "support/fake_dialogs.h"
#include "support/fake_mail_sender.h"
#include "support/fake_updater.h"
#include "support/screenshot_child.h"
#include "support/test_main.h"
#include "views/settings_view.h"
#include "views/view_factory.h"

#include <QFrame>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QScrollArea>
#include <QTabWidget>
#include <QTest>
#include <QTextEdit>

using namespace norvellix;
using namespace norvellix::test;

// Runs inside a child of this test program that talks to a private X server (see
// TestSettingsScreenshots); does nothing in the ordinary offscreen run.
class TestSettingsScreenshotChild : public ScreenshotChildTest {
    Q_OBJECT

private Q_SLOTS:
    void settings_pages_in_both_themes_data() { add_theme_rows(); }
    void settings_pages_in_both_themes()
    {
        QFETCH(QString, theme);
        DbFixture db;
        FakeDialogs dialogs;
        FakeSessionAutostart autostart;
        QVERIFY(db.database().set_setting(QStringLiteral("theme"), theme));
        apply_theme(config(), theme);

        // The window as the shell builds it: the application's sheet on the top-level window.
        DefaultViewFactory views(db.database(), db.clock(), dialogs, autostart);
        QMainWindow host;
        auto *window = new MainWindow(views);
        QVERIFY(show_host(host, window));
        window->set_active_tab(QStringLiteral("settings"));
        auto *view = qobject_cast<SettingsView *>(window->settings_view);
        QVERIFY(view);

        const QColor primary(config().COLORS[QStringLiteral("primary")]);
        const QStringList pages { "general", "companion", "monitoring", "system", "support" };
        for (int page = 0; page < pages.size(); ++page) {
            view->settings_tabs->setCurrentIndex(page);
            // Laid out, painted and flushed before the screen is read.
            QCoreApplication::processEvents();
            host.repaint();
            // A point on the Save button's middle line, left of its text.
            const QRect save(view->save_button->mapTo(&host, QPoint(0, 0)), view->save_button->size());
            const QPoint probe(save.left() + 8, save.center().y());
            QImage shot;
            QTRY_VERIFY_WITH_TIMEOUT((shot = grab_screen(), !shot.isNull() && shot.pixelColor(probe) == primary), 5000);
            QVERIFY(save_shot(shot, QStringLiteral("settings_%1_%2.png").arg(pages.at(page), theme)));
            // The action bar closes the window's bottom edge on every page.
            const QRect bar(view->action_bar->mapTo(&host, QPoint(0, 0)), view->action_bar->size());
            QVERIFY2(bar.bottom() > 800 - 40, qPrintable(QString::number(bar.bottom())));
            QVERIFY(bar.contains(save));
        }
        host.close();
    }

    // The update card with a release found, and the feedback card after a failed send.
    void update_and_feedback_cards_in_both_themes_data() { add_theme_rows(); }
    void update_and_feedback_cards_in_both_themes()
    {
        QFETCH(QString, theme);
        DbFixture db;
        FakeDialogs dialogs;
        FakeSessionAutostart autostart;
        FakeUpdater updater;
        updater.release = FakeUpdater::release_of(QStringLiteral("2.3.0"));
        FakeMailSender sender;
        sender.failure = QStringLiteral("Could not connect to server");
        db.config().FEEDBACK_SMTP_HOST = QStringLiteral("smtp.example.org");
        db.config().FEEDBACK_SMTP_USER = QStringLiteral("feedback@example.org");
        db.config().FEEDBACK_SMTP_PASSWORD = QStringLiteral("not-a-real-password");
        db.config().FEEDBACK_FROM_EMAIL = QStringLiteral("feedback@example.org");
        db.config().FEEDBACK_EMAIL = QStringLiteral("feedback@example.org");
        QVERIFY(db.database().set_setting(QStringLiteral("theme"), theme));
        apply_theme(config(), theme);

        DefaultViewFactory views(db.database(), db.clock(), dialogs, autostart, &updater, nullptr, &sender);
        QMainWindow host;
        auto *window = new MainWindow(views);
        QVERIFY(show_host(host, window));
        window->set_active_tab(QStringLiteral("settings"));
        auto *view = qobject_cast<SettingsView *>(window->settings_view);
        QVERIFY(view);
        auto *scroll = view->findChild<QScrollArea *>();
        QVERIFY(scroll);
        const QColor primary(config().COLORS[QStringLiteral("primary")]);
        const auto shoot = [&](QWidget *card, const QString &name) {
            QCoreApplication::processEvents();
            scroll->ensureWidgetVisible(card, 0, 0);
            QCoreApplication::processEvents();
            host.repaint();
            const QRect save(view->save_button->mapTo(&host, QPoint(0, 0)), view->save_button->size());
            const QPoint probe(save.left() + 8, save.center().y());
            QImage shot;
            QTRY_VERIFY_WITH_TIMEOUT((shot = grab_screen(), !shot.isNull() && shot.pixelColor(probe) == primary), 5000);
            QVERIFY(save_shot(shot, QStringLiteral("settings_%1_%2.png").arg(name, theme)));
        };

        view->settings_tabs->setCurrentIndex(3);
        view->check_for_updates();
        QVERIFY(view->install_update_button->isEnabled());
        shoot(view->update_card, QStringLiteral("updates"));

        view->settings_tabs->setCurrentIndex(4);
        view->feedback_email_input->setText(QStringLiteral("ana@mail.org"));
        view->feedback_message_input->setPlainText(
            QStringLiteral("The focus timer could show the remaining minutes in the tray tooltip."));
        view->send_feedback();
        QCOMPARE(view->feedback_status_label->text(),
            QStringLiteral("Feedback could not be sent: Could not connect to server"));
        shoot(view->feedback_card, QStringLiteral("feedback"));
        host.close();
    }
};

// Takes the screenshots in a child of this program on a private Xvfb.
NORVELLIX_SCREENSHOT_TESTS(TestSettingsScreenshots, TestSettingsScreenshotChild, "1280x800x24")
#include "test_settings_screenshots.moc"
