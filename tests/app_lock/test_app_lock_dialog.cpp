#include "views/app_lock_dialogs.h"

#include "app/dialogs.h"
#include "core/database/database_stats_types.h"
#include "support/db_fixture.h"
#include "support/test_main.h"

#include <QApplication>
#include <QComboBox>
#include <QCompleter>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QTest>
#include <QTimer>

#include <functional>

using namespace norvellix;
using namespace norvellix::test;

namespace {

std::vector<KnownApp> known(std::initializer_list<std::pair<const char *, const char *>> apps)
{
    std::vector<KnownApp> result;
    for (const auto &[name, category] : apps) {
        KnownApp app;
        app.app_name = QString::fromUtf8(name);
        app.category = QString::fromUtf8(category);
        result.push_back(app);
    }
    return result;
}

// Runs `answer` on the modal dialog of type T once it is open.
template <typename T> void answer_modal(std::function<void(T *)> answer)
{
    QTimer::singleShot(0, [answer = std::move(answer)] {
        auto *dialog = qobject_cast<T *>(QApplication::activeModalWidget());
        QVERIFY(dialog);
        answer(dialog);
    });
}

} // namespace

// The add-restriction and PIN dialogs, and QtDialogs running them modally.
class TestAppLockDialog : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void suggestions_and_fields()
    {
        DbFixture fixture; // the palette
        AppLockDialog empty({});
        QCOMPARE(empty.app_name_input()->count(), 0);
        QCOMPARE(empty.windowTitle(), QStringLiteral("Add App Restriction"));
        QCOMPARE(empty.minimumWidth(), 420);
        QCOMPARE(empty.app_name_input()->lineEdit()->placeholderText(), QStringLiteral("Search your recent apps or type a new one"));

        AppLockDialog dialog(known({ { "Google Chrome", "Social" }, { "Notepad", "Productivity" } }));
        QComboBox *box = dialog.app_name_input();
        QCOMPARE(box->count(), 2);
        QCOMPARE(box->itemText(0), QStringLiteral("Google Chrome  |  Social"));
        QCOMPARE(box->itemData(0).toString(), QStringLiteral("Google Chrome"));
        QCOMPARE(box->itemText(1), QStringLiteral("Notepad  |  Productivity"));
        QCOMPARE(box->currentIndex(), -1);
        QCOMPARE(box->currentText(), QString()); // the placeholder shows
        QCOMPARE(box->insertPolicy(), QComboBox::NoInsert);
        QCOMPARE(box->completer()->caseSensitivity(), Qt::CaseInsensitive);
        QCOMPARE(box->completer()->filterMode(), Qt::MatchContains);
        QCOMPARE(box->completer()->completionMode(), QCompleter::PopupCompletion);
        QSpinBox *minutes = dialog.restriction_value();
        QCOMPARE(minutes->minimum(), 0);
        QCOMPARE(minutes->maximum(), 720);
        QCOMPARE(minutes->text(), QStringLiteral("Block Completely"));
        minutes->setValue(30);
        QCOMPARE(minutes->text(), QStringLiteral("30 minutes per day"));
        minutes->setValue(1);
        QCOMPARE(minutes->text(), QStringLiteral("1 minute per day"));
        minutes->setValue(2);
        QCOMPARE(minutes->text(), QStringLiteral("2 minutes per day"));
        // A fixed size: window managers draw no resize handle along the bottom edge.
        QCOMPARE(dialog.minimumSize(), dialog.maximumSize());
        QCOMPARE(dialog.app_hint()->text(), QStringLiteral("Suggestions come from apps already seen by Norvellix."));
    }

    void get_restriction_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("name");
        QTest::newRow("suggestion left as shown") << 0 << QString() << "Chrome";
        QTest::newRow("label typed") << -1 << "Chrome  |  Social" << "Chrome";
        QTest::newRow("blank-wrapped") << -1 << "  chrome " << "chrome";
        QTest::newRow("typed over a suggestion") << 0 << "Notepad" << "Notepad";
        QTest::newRow("nothing") << -1 << "" << "";
    }
    void get_restriction()
    {
        QFETCH(int, index);
        QFETCH(QString, typed);
        QFETCH(QString, name);
        DbFixture fixture; // the palette
        AppLockDialog dialog(known({ { "Chrome", "Social" } }));
        QComboBox *box = dialog.app_name_input();
        box->setCurrentIndex(index);
        if (!typed.isNull())
            box->setEditText(typed);
        dialog.restriction_value()->setValue(15);
        QCOMPARE(dialog.get_restriction(), RestrictionEntry(name, 15));
    }

    void pin_dialog_trims()
    {
        DbFixture fixture;
        PinDialog dialog(QStringLiteral("Set App Lock PIN"), true);
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Set App Lock PIN"));
        dialog.pin_input()->setText(QStringLiteral(" 0123 "));
        dialog.confirm_input()->setText(QStringLiteral("0123  "));
        QCOMPARE(dialog.pin_input()->echoMode(), QLineEdit::Password);
        QCOMPARE(dialog.confirm_input()->echoMode(), QLineEdit::Password);
        QCOMPARE(dialog.get_pin(), PinEntry(QStringLiteral("0123"), QStringLiteral("0123")));
        PinDialog single(QStringLiteral("Enter App Lock PIN"));
        QVERIFY(single.confirm_input() == nullptr);
        QCOMPARE(single.get_pin().second, std::optional<QString>());
    }

    void qt_dialogs_run_the_pin_dialog()
    {
        DbFixture fixture;
        QtDialogs dialogs;
        answer_modal<PinDialog>([](PinDialog *dialog) {
            QVERIFY(dialog->confirm_input());
            dialog->pin_input()->setText(QStringLiteral(" 4821"));
            dialog->confirm_input()->setText(QStringLiteral("4821"));
            dialog->accept();
        });
        QCOMPARE(dialogs.ask_pin(nullptr, QStringLiteral("Set App Lock PIN"), true),
                 std::optional<PinEntry>(PinEntry(QStringLiteral("4821"), QStringLiteral("4821"))));
        answer_modal<PinDialog>([](PinDialog *dialog) {
            QVERIFY(!dialog->confirm_input());
            dialog->pin_input()->setText(QStringLiteral("4821"));
            dialog->reject();
        });
        QCOMPARE(dialogs.ask_pin(nullptr, QStringLiteral("Enter App Lock PIN"), false), std::optional<PinEntry>());
    }

    void qt_dialogs_run_the_restriction_dialog()
    {
        DbFixture fixture;
        QtDialogs dialogs;
        answer_modal<AppLockDialog>([](AppLockDialog *dialog) {
            QCOMPARE(dialog->app_name_input()->count(), 1);
            dialog->app_name_input()->setCurrentIndex(0);
            dialog->restriction_value()->setValue(30);
            dialog->accept();
        });
        QCOMPARE(dialogs.ask_restriction(nullptr, known({ { "Slack", "Social" } })),
                 std::optional<RestrictionEntry>(RestrictionEntry(QStringLiteral("Slack"), 30)));
        answer_modal<AppLockDialog>([](AppLockDialog *dialog) { dialog->reject(); });
        QCOMPARE(dialogs.ask_restriction(nullptr, {}), std::optional<RestrictionEntry>());
    }
};

NORVELLIX_TEST_CLASS(TestAppLockDialog)

#include "test_app_lock_dialog.moc"
