#include "app/dialogs.h"
#include "support/test_main.h"

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QProgressBar>
#include <QProgressDialog>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <functional>

using namespace norvellix;

Q_DECLARE_METATYPE(norvellix::UpdateChoice)

namespace {

// Runs `act` on the update prompt once it is open.
void when_prompt_opens(std::function<void(QMessageBox &)> act)
{
    QTimer::singleShot(0, [act] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        QVERIFY(box);
        act(*box);
    });
}

QPushButton *button_with_text(QMessageBox &box, const QString &text)
{
    for (QAbstractButton *button : box.buttons()) {
        if (button->text() == text)
            return qobject_cast<QPushButton *>(button);
    }
    return nullptr;
}

} // namespace

// The real update prompt and progress dialog.
class TestQtDialogs : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void prompt_answers_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<UpdateChoice>("choice");
        QTest::newRow("Download Now") << "download" << UpdateChoice::download_now;
        QTest::newRow("Later") << "later" << UpdateChoice::later;
        QTest::newRow("Escape") << "escape" << UpdateChoice::later;
        QTest::newRow("closed") << "close" << UpdateChoice::later;
        QTest::newRow("Enter takes the default") << "enter" << UpdateChoice::download_now;
    }
    void prompt_answers()
    {
        QFETCH(QString, action);
        QFETCH(UpdateChoice, choice);
        QWidget window;
        window.show();
        QString seen_text;
        QString seen_informative;
        bool plain = false;
        QString default_text;
        when_prompt_opens([&](QMessageBox &box) {
            seen_text = box.text();
            seen_informative = box.informativeText();
            plain = true;
            for (const QLabel *label : box.findChildren<QLabel *>()) {
                if (!label->text().isEmpty() && label->textFormat() != Qt::PlainText)
                    plain = false;
            }
            default_text = box.defaultButton() ? box.defaultButton()->text() : QString();
            QCOMPARE(box.parentWidget(), &window);
            QCOMPARE(box.windowTitle(), QStringLiteral("Update Available"));
            QCOMPARE(box.icon(), QMessageBox::Information);
            QCOMPARE(box.buttons().size(), 2);
            if (action == QLatin1String("download"))
                button_with_text(box, QStringLiteral("Download Now"))->click();
            else if (action == QLatin1String("later"))
                button_with_text(box, QStringLiteral("Later"))->click();
            else if (action == QLatin1String("escape"))
                QTest::keyClick(&box, Qt::Key_Escape);
            else if (action == QLatin1String("enter"))
                QTest::keyClick(&box, Qt::Key_Return);
            else
                box.close();
        });
        QtDialogs dialogs;
        const UpdateChoice answer = dialogs.update_prompt(
            { &window, QStringLiteral("Update Available"), QStringLiteral("Norvellix <b>2.2</b> is available."),
                QStringLiteral("A newer build is ready to download as "
                               "<i>x</i>.AppImage.") });
        QCOMPARE(answer, choice);
        QCOMPARE(seen_text, QStringLiteral("Norvellix <b>2.2</b> is available."));
        QVERIFY(seen_informative.startsWith(QStringLiteral("A newer build")));
        QVERIFY(plain);
        QCOMPARE(default_text, QStringLiteral("Download Now"));
    }

    // The main window's sheet makes every widget under it transparent; a box is a window of its
    // own and must still paint its background.
    void a_box_under_a_transparent_sheet_paints_its_background()
    {
        const QPalette before = QApplication::palette();
        QPalette palette = before;
        palette.setColor(QPalette::Window, QColor(QStringLiteral("#171A22")));
        QApplication::setPalette(palette);
        QWidget window;
        window.setStyleSheet(QStringLiteral("QWidget { background: transparent; }"));
        window.show();
        QColor corner;
        when_prompt_opens([&](QMessageBox &box) {
            corner = box.grab().toImage().pixelColor(3, 3);
            box.accept();
        });
        QtDialogs dialogs;
        dialogs.information(&window, QStringLiteral("Restriction Saved"), QStringLiteral("Chrome is now blocked completely."));
        QApplication::setPalette(before);
        QCOMPARE(corner.name(QColor::HexArgb), QStringLiteral("#ff171a22"));
    }

    void progress_dialog_is_modal_without_cancel()
    {
        QWidget window;
        window.show();
        QtDialogs dialogs;
        std::unique_ptr<ProgressDialog> progress = dialogs.open_progress_dialog(
            { &window, QStringLiteral("Downloading Update"), QStringLiteral("Downloading update...") });
        auto *dialog = window.findChild<QProgressDialog *>();
        QVERIFY(dialog);
        QPointer<QProgressDialog> alive = dialog;
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Downloading Update"));
        QCOMPARE(dialog->labelText(), QStringLiteral("Downloading update..."));
        QCOMPARE(dialog->minimum(), 0);
        QCOMPARE(dialog->maximum(), 100);
        QCOMPARE(dialog->value(), 0);
        QCOMPARE(dialog->windowModality(), Qt::WindowModal);
        QCOMPARE(dialog->minimumDuration(), 0);
        QVERIFY(!dialog->autoClose());
        QVERIFY(!dialog->autoReset());
        QVERIFY(dialog->findChildren<QPushButton *>().isEmpty());
        QVERIFY(dialog->isVisible());

        progress->set_value(100); // no auto-close, no auto-reset
        QVERIFY(dialog->isVisible());
        QCOMPARE(dialog->value(), 100);
        progress->set_maximum(0);
        progress->set_label_text(QStringLiteral("Downloading update... 5%"));
        QCOMPARE(dialog->maximum(), 0);
        QCOMPARE(dialog->labelText(), QStringLiteral("Downloading update... 5%"));
        progress->close();
        QVERIFY(!dialog->isVisible());
        progress.reset();
        QVERIFY(!alive);
    }
};

NORVELLIX_TEST_CLASS(TestQtDialogs)
#include "test_qt_dialogs.moc"
