#include "app/splash_screen.h"
#include "config.h"
#include "support/db_fixture.h"
#include "support/program_output.h"
#include "support/screenshot_child.h"
#include "support/temp_data_dir.h"
#include "support/test_main.h"

#include <QImage>
#include <QProcess>
#include <QTest>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

using namespace norvellix;
using namespace norvellix::test;

// Runs inside a child of this test program that talks to a private X server (see
// TestShellScreenshots); does nothing in the ordinary offscreen run.
class TestScreenshotChild : public ScreenshotChildTest {
    Q_OBJECT

private Q_SLOTS:
    void splash_at_the_interface_stage()
    {
        DbFixture fixture;
        // The program's own resources, so the shot shows the logo a user sees.
        fixture.config().RESOURCES_DIR = QStringLiteral(NORVELLIX_RESOURCES_DIR);
        NorvellixSplashScreen splash;
        splash.set_stage(QStringLiteral("Building the interface..."), 42);
        splash.show();
        QVERIFY(QTest::qWaitForWindowExposed(&splash));
        splash.repaint();
        QImage shot;
        const QPoint track = splash.mapToGlobal(QPoint(32, 319));
        // Wait until the server shows the painted card.
        QTRY_VERIFY_WITH_TIMEOUT(
            (shot = grab_screen(),
                !shot.isNull() && shot.pixelColor(track + QPoint(198, 0)) == QColor(QStringLiteral("#4F8BFF"))),
            5000);
        QVERIFY(save_shot(shot, QStringLiteral("splash.png")));
        QVERIFY(shot.pixelColor(track + QPoint(199, 0)) != QColor(QStringLiteral("#4F8BFF")));
        splash.close();
    }

    void main_window_in_both_themes_data()
    {
        QTest::addColumn<QString>("theme");
        QTest::addColumn<QString>("dark_role");
        QTest::newRow("dark") << "dark"
                              << "#171A22";
        QTest::newRow("light") << "light"
                               << "#F4F7FB";
    }
    void main_window_in_both_themes()
    {
        QFETCH(QString, theme);
        QFETCH(QString, dark_role);
        TempDataDir data;
        {
            // A first start creates the database; the theme is stored before the second, and the
            // welcome setup counts as done so that it does not cover the window.
            QProcess first;
            first.start(QStringLiteral(NORVELLIX_PROGRAM_PATH), { QStringLiteral("--minimized") });
            QVERIFY(wait_for_line(first, "Background services started", 30000));
            first.terminate();
            QVERIFY(first.waitForFinished(15000));
            SQLite::Database db(
                (data.data_dir() + QStringLiteral("/norvellix.db")).toStdString(), SQLite::OPEN_READWRITE);
            SQLite::Statement update(db, "UPDATE settings SET value = ? WHERE key = 'theme'");
            update.bind(1, theme.toStdString());
            QCOMPARE(update.exec(), 1);
            SQLite::Statement done(db, "UPDATE settings SET value = 'true' WHERE key = 'onboarding_completed'");
            QCOMPARE(done.exec(), 1);
        }
        QProcess program;
        program.start(QStringLiteral(NORVELLIX_PROGRAM_PATH), {});
        QVERIFY2(
            wait_for_line(program, "Background services started", 30000), qPrintable(program.readAllStandardError()));
        QImage shot;
        // The page background around the dashboard's hero, cards and panels: a good part of the
        // window, which opens at its 1000 x 600 minimum without a window manager.
        const int wanted = 100000;
        QTRY_VERIFY_WITH_TIMEOUT((shot = grab_screen(), count_color(shot, QColor(dark_role)) > wanted), 10000);
        QVERIFY(save_shot(shot, QStringLiteral("main_window_%1.png").arg(theme)));
        program.terminate();
        QVERIFY(program.waitForFinished(15000));
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 0);
    }
};

// Takes the screenshots in a child of this program on a private Xvfb.
NORVELLIX_SCREENSHOT_TESTS(TestShellScreenshots, TestScreenshotChild, "1280x1024x24")
#include "test_screenshots.moc"
