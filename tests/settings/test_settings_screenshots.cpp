#include "app/main_window.h"
#include "app/theme.h"
#include "config.h"
#include "platform/fake/fake_session_autostart.h"
#include "support/db_fixture.h"
#include "support/fake_dialogs.h"
#include "support/screenshot_child.h"
#include "support/test_main.h"
#include "support/xvfb_server.h"
#include "views/settings_view.h"
#include "views/view_factory.h"

#include <QApplication>
#include <QDir>
#include <QFrame>
#include <QGuiApplication>
#include <QImage>
#include <QMainWindow>
#include <QPixmap>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <QTest>

using namespace norvellix;
using namespace norvellix::test;

namespace {

const char *kShotDirVariable = "NORVELLIX_SCREENSHOT_DIR";

QImage grab_screen()
{
    QScreen *screen = QGuiApplication::primaryScreen();
    return screen ? screen->grabWindow(0).toImage() : QImage();
}

} // namespace

// Runs inside a child of this test program that talks to a private X server (see
// TestSettingsScreenshots); does nothing in the ordinary offscreen run.
class TestSettingsScreenshotChild : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        if (!qEnvironmentVariableIsSet(kShotDirVariable))
            QSKIP("runs only as the screenshot child");
    }

    void settings_pages_in_both_themes_data()
    {
        QTest::addColumn<QString>("theme");
        QTest::newRow("dark") << QStringLiteral("dark");
        QTest::newRow("light") << QStringLiteral("light");
    }
    void settings_pages_in_both_themes()
    {
        QFETCH(QString, theme);
        DbFixture db;
        FakeDialogs dialogs;
        FakeSessionAutostart autostart;
        QVERIFY(db.database().set_setting(QStringLiteral("theme"), theme));
        config().set_theme(theme);
        QApplication::setStyle(QStringLiteral("Fusion"));
        QApplication::setPalette(build_palette(config().COLORS));

        // The window as the shell builds it: the application's sheet on the top-level window.
        DefaultViewFactory views(db.database(), db.clock(), dialogs, autostart);
        QMainWindow host;
        host.setStyleSheet(build_app_stylesheet(config().COLORS));
        auto *window = new MainWindow(views);
        host.setCentralWidget(window);
        host.setGeometry(0, 0, 1280, 800);
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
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
            const QString path = qEnvironmentVariable(kShotDirVariable)
                + QStringLiteral("/settings_%1_%2.png").arg(pages.at(page), theme);
            QVERIFY(shot.save(path));
            qInfo("screenshot: %s", qPrintable(path));
            // The action bar closes the window's bottom edge on every page.
            const QRect bar(view->action_bar->mapTo(&host, QPoint(0, 0)), view->action_bar->size());
            QVERIFY2(bar.bottom() > 800 - 40, qPrintable(QString::number(bar.bottom())));
            QVERIFY(bar.contains(save));
        }
        host.close();
    }
};

// Takes the screenshots: runs TestSettingsScreenshotChild in a child of this program on a
// private Xvfb.
class TestSettingsScreenshots : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void screenshots_on_a_private_display()
    {
        if (qEnvironmentVariableIsSet(kShotDirVariable))
            QSKIP("already the child");
        const QString failure = run_screenshot_child(
            "TestSettingsScreenshotChild", kShotDirVariable, QStringLiteral(NORVELLIX_SCREENSHOT_DIR), QStringLiteral("1280x800x24"));
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
    }
};

NORVELLIX_TEST_CLASS(TestSettingsScreenshotChild)
NORVELLIX_TEST_CLASS(TestSettingsScreenshots)
#include "test_settings_screenshots.moc"
