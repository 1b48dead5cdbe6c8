#include "config.h"
#include "support/companion_folders.h"
#include "support/db_fixture.h"
#include "support/fake_dialogs.h"
#include "support/screenshot_child.h"
#include "support/test_main.h"
#include "views/onboarding_view.h"

#include <QImage>
#include <QMainWindow>
#include <QStackedWidget>
#include <QTest>

using namespace norvellix;
using namespace norvellix::test;

// Runs inside a child of this test program that talks to a private X server (see
// TestOnboardingScreenshots); does nothing in the ordinary offscreen run.
class TestOnboardingScreenshotChild : public ScreenshotChildTest {
    Q_OBJECT

private Q_SLOTS:
    void pages_in_both_themes_data() { add_theme_rows(); }
    void pages_in_both_themes()
    {
        QFETCH(QString, theme);
        DbFixture db;
        FakeDialogs dialogs;
        CompanionFolders folders;
        apply_theme(config(), theme);

        // Over a window that fills the screen and carries the application's sheet, as in the program.
        QMainWindow host;
        QVERIFY(show_host(host));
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
            QVERIFY(save_shot(shot, QStringLiteral("onboarding_page%1_%2.png").arg(page + 1).arg(theme)));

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

// Takes the screenshots in a child of this program on a private Xvfb.
NORVELLIX_SCREENSHOT_TESTS(TestOnboardingScreenshots, TestOnboardingScreenshotChild, "1280x800x24")
#include "test_onboarding_screenshots.moc"
