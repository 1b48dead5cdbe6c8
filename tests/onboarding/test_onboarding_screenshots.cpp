#include "app/theme.h"
#include "config.h"
#include "support/companion_folders.h"
#include "support/db_fixture.h"
#include "support/fake_dialogs.h"
#include "support/screenshot_child.h"
#include "support/test_main.h"
#include "support/xvfb_server.h"
#include "views/onboarding_view.h"

#include <QApplication>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QMainWindow>
#include <QPixmap>
#include <QProcess>
#include <QScreen>
#include <QStackedWidget>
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

int count_color(const QImage &image, const QColor &color)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (image.pixelColor(x, y).rgb() == color.rgb())
                ++count;
        }
    }
    return count;
}

} // namespace

// Runs inside a child of this test program that talks to a private X server (see
// TestOnboardingScreenshots); does nothing in the ordinary offscreen run.
class TestOnboardingScreenshotChild : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        if (!qEnvironmentVariableIsSet(kShotDirVariable))
            QSKIP("runs only as the screenshot child");
    }

    void pages_in_both_themes_data()
    {
        QTest::addColumn<QString>("theme");
        QTest::newRow("dark") << QStringLiteral("dark");
        QTest::newRow("light") << QStringLiteral("light");
    }
    void pages_in_both_themes()
    {
        QFETCH(QString, theme);
        DbFixture db;
        FakeDialogs dialogs;
        CompanionFolders folders;
        config().set_theme(theme);
        QApplication::setStyle(QStringLiteral("Fusion"));
        QApplication::setPalette(build_palette(config().COLORS));

        // Over a window that fills the screen and carries the application's sheet, as in the program.
        QMainWindow host;
        host.setStyleSheet(build_app_stylesheet(config().COLORS));
        host.setGeometry(0, 0, 1280, 800);
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        OnboardingDialog dialog(OnboardingServices { db.database(), db.clock(), dialogs }, &host);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        dialog._select_goal(QStringLiteral("balance"));

        const QColor dark(config().COLORS[QStringLiteral("dark")]);
        for (int page = 0; page < 4; ++page) {
            if (page > 0)
                dialog.next_button->click();
            QCOMPARE(dialog.stack->currentIndex(), page);
            QCoreApplication::processEvents();
            dialog.repaint();
            QImage shot;
            // The step line of this page on screen: the dialog's frame is drawn around it.
            QTRY_VERIFY_WITH_TIMEOUT((shot = grab_screen(), !shot.isNull() && count_color(shot, dark) > 100000), 5000);
            const QString path = qEnvironmentVariable(kShotDirVariable)
                + QStringLiteral("/onboarding_page%1_%2.png").arg(page + 1).arg(theme);
            QVERIFY(shot.save(path));
            qInfo("screenshot: %s", qPrintable(path));

            if (page == 1) {
                // The checked goal card stands out from the others at the same spot.
                QColor checked;
                QList<QColor> unchecked;
                for (const auto &[key, card] : dialog.goal_cards) {
                    const QPoint spot = card->mapToGlobal(QPoint(card->width() - 12, card->height() / 2));
                    const QColor colour = shot.pixelColor(spot);
                    if (key == QLatin1String("balance"))
                        checked = colour;
                    else
                        unchecked.append(colour);
                }
                QCOMPARE(unchecked.size(), 2);
                for (const QColor &other : unchecked) {
                    const int distance = qAbs(checked.red() - other.red()) + qAbs(checked.green() - other.green())
                        + qAbs(checked.blue() - other.blue());
                    QVERIFY2(distance > 24, qPrintable(checked.name() + QLatin1Char(' ') + other.name()));
                }
            }
        }
        dialog.reject();
        host.close();
    }
};

// Takes the screenshots: runs TestOnboardingScreenshotChild in a child of this program on a
// private Xvfb.
class TestOnboardingScreenshots : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void screenshots_on_a_private_display()
    {
        if (qEnvironmentVariableIsSet(kShotDirVariable))
            QSKIP("already the child");
        const QString failure = run_screenshot_child(
            "TestOnboardingScreenshotChild", kShotDirVariable, QStringLiteral(NORVELLIX_SCREENSHOT_DIR), QStringLiteral("1280x800x24"));
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
    }
};

NORVELLIX_TEST_CLASS(TestOnboardingScreenshotChild)
NORVELLIX_TEST_CLASS(TestOnboardingScreenshots)
#include "test_onboarding_screenshots.moc"
