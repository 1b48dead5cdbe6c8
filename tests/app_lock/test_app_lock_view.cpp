#include "views/app_lock_view.h"

#include "app_lock_rig.h"
#include "core/app_lock_pin.h"
#include "fake_app_lock_prompts.h"
#include "support/fake_shell.h"
#include "support/test_main.h"
#include "views/app_lock_dialogs.h"

#include <QComboBox>
#include <QCryptographicHash>
#include <QCompleter>
#include <QDir>
#include <QFile>
#include <QGraphicsDropShadowEffect>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTest>

using namespace norvellix;
using namespace norvellix::test;

namespace {

QString pin_setting(DbFixture &fixture)
{
    return fixture.database().get_setting(settings::app_lock_pin_hash.key()).value_or(QString());
}

// A cheap stored value: flows need not pay for the full iteration count.
void store_pin(DbFixture &fixture, const QString &pin)
{
    QVERIFY(fixture.database().set_setting(settings::app_lock_pin_hash.key(), app_lock_pin::make_stored_value(pin, 2)));
}

QStringList list_texts(QListWidget *list)
{
    QStringList rows;
    for (int i = 0; i < list->count(); ++i) {
        QListWidgetItem *item = list->item(i);
        if (QWidget *card = list->itemWidget(item)) {
            QStringList labels;
            for (QLabel *label : card->findChildren<QLabel *>())
                labels << label->text();
            rows << labels.join(u'/') + u'@' + item->data(Qt::UserRole).toString();
        } else {
            rows << item->text();
        }
    }
    return rows;
}

// Makes a row current and selected as a click would.
void click_row(QListWidget *list, int row)
{
    list->setCurrentRow(row, QItemSelectionModel::ClearAndSelect);
}

} // namespace

// The tab as built and refreshed.
class TestAppLockView : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void built_without_a_facade()
    {
        DbFixture fixture;
        fixture.exec("INSERT INTO app_restrictions (app_name, is_blocked, daily_limit) VALUES ('Chrome', 1, 0)");
        FakeAppLockPrompts prompts;
        AppLockView view(nullptr, fixture.database(), prompts);
        QCOMPARE(view.blocked_list()->count(), 1);
        QCOMPARE(view.metric_status()->value_label->text(), QStringLiteral("Offline"));
        QCOMPARE(view.hero_chip_1()->text(), QStringLiteral("Worker: inactive"));
        QCOMPARE(view.hero_body()->text(),
                 QStringLiteral("Your rules are saved, but the enforcement worker is not currently active."));
        QCOMPARE(view.hero_chip_3()->text(), QStringLiteral("Last event: none"));
        QCOMPARE(view.activity_label()->text(), QStringLiteral("No enforcement events yet in this session."));
        QVERIFY(!view.clear_pin_btn()->isEnabled());

        view.show_add_dialog();
        view.remove_selected_restriction(view.blocked_list());
        const QString unavailable = QStringLiteral("warning|App Lock Unavailable|The app lock system is not initialized yet.");
        QCOMPARE(prompts.shown, QStringList({ unavailable, unavailable }));
    }

    void no_rules_gives_placeholders()
    {
        DbFixture fixture;
        FakeAppLockPrompts prompts;
        AppLockView view(nullptr, fixture.database(), prompts);
        for (QListWidget *list : { view.blocked_list(), view.limited_list() }) {
            QCOMPARE(list->count(), 1);
            QCOMPARE(list->item(0)->flags(), Qt::NoItemFlags);
            QVERIFY(!list->item(0)->data(Qt::UserRole).isValid());
            list->setCurrentRow(0, QItemSelectionModel::ClearAndSelect);
            QVERIFY(!list->item(0)->isSelected());
        }
        QCOMPARE(view.blocked_list()->item(0)->text(), QStringLiteral("No blocked apps configured."));
        QCOMPARE(view.limited_list()->item(0)->text(), QStringLiteral("No limited apps configured."));
        QCOMPARE(view.metric_total()->value_label->text(), QStringLiteral("0"));
        QCOMPARE(view.hero_chip_2()->text(), QStringLiteral("Rules: 0 configured"));
        view.remove_selected_restriction(view.blocked_list()); // no facade yet
        FakeAppLockFacade facade(std::make_shared<ShellLog>());
        view.set_app_lock_system(&facade);
        prompts.shown.clear();
        view.remove_selected_restriction(view.blocked_list());
        QCOMPARE(prompts.shown, QStringList({ "information|No Selection|Select a restriction first." }));
    }

    void rows_in_stored_order()
    {
        DbFixture fixture;
        fixture.exec("INSERT INTO app_restrictions (app_name, is_blocked, daily_limit) VALUES "
                     "('zeta.exe', 0, 90), ('Chrome', 1, 0), ('both', 1, 30), ('neither', 0, NULL), "
                     "('alpha', NULL, 1), ('<b>x</b>', 1, 0)");
        FakeAppLockPrompts prompts;
        AppLockView view(nullptr, fixture.database(), prompts);
        const auto title = [](const char *stored) { return AppIdentity::friendly_name(QString::fromUtf8(stored)); };
        const QString closed = QStringLiteral("Closed immediately whenever it becomes active.");
        QCOMPARE(list_texts(view.blocked_list()),
                 QStringList({ title("Chrome") + "/" + closed + "@Chrome", title("both") + "/" + closed + "@both",
                               title("<b>x</b>") + "/" + closed + "@<b>x</b>" }));
        QCOMPARE(list_texts(view.limited_list()),
                 QStringList({ title("zeta.exe") + "/Daily cap: 90 minutes.@zeta.exe",
                               title("both") + "/Daily cap: 30 minutes.@both",
                               title("alpha") + "/Daily cap: 1 minutes.@alpha" }));
        QCOMPARE(view.metric_total()->value_label->text(), QStringLiteral("6"));
        QCOMPARE(view.metric_blocked()->value_label->text(), QStringLiteral("3"));
        QCOMPARE(view.metric_limited()->value_label->text(), QStringLiteral("3"));
        QCOMPARE(view.hero_chip_2()->text(), QStringLiteral("Rules: 6 configured"));
        // Names from outside are never rich text.
        for (QLabel *label : view.blocked_list()->itemWidget(view.blocked_list()->item(2))->findChildren<QLabel *>())
            QCOMPARE(label->textFormat(), Qt::PlainText);
        view.on_app_blocked(QStringLiteral("<b>x</b>"), QStringLiteral("blocked"));
        QCOMPARE(view.activity_label()->textFormat(), Qt::PlainText);
        QCOMPARE(view.hero_chip_3()->textFormat(), Qt::PlainText);
    }

    void worker_and_pin_states()
    {
        DbFixture fixture;
        FakeAppLockPrompts prompts;
        FakeAppLockFacade facade(std::make_shared<ShellLog>());
        facade.worker_held = true;
        AppLockView view(&facade, fixture.database(), prompts);
        QCOMPARE(view.metric_status()->value_label->text(), QStringLiteral("Active"));
        QCOMPARE(view.hero_chip_1()->text(), QStringLiteral("Worker: active"));
        QCOMPARE(view.hero_body()->text(), QStringLiteral("Your restrictions are live and will be enforced as you switch apps."));
        QCOMPARE(view.security_body()->text(),
                 QStringLiteral("Set an optional PIN to require confirmation before restrictions can be removed."));

        emit facade.app_blocked(QStringLiteral("Chrome"), QStringLiteral("limit_exceeded"));
        facade.worker_held = false;
        QVERIFY(fixture.database().set_setting(settings::app_lock_pin_hash.key(), QStringLiteral("  x  ")));
        view.refresh();
        QCOMPARE(view.hero_chip_1()->text(), QStringLiteral("Worker: inactive"));
        QCOMPARE(view.metric_status()->value_label->text(), QStringLiteral("Offline"));
        QCOMPARE(view.security_body()->text(), QStringLiteral("A local PIN is active. Restriction removal now requires that PIN."));
        QVERIFY(view.clear_pin_btn()->isEnabled());
        // The refresh leaves the latest event alone.
        QCOMPARE(view.hero_chip_3()->text(), QStringLiteral("Last event: Chrome"));
        QCOMPARE(view.activity_label()->text(), QStringLiteral("Chrome hit its daily time limit and was closed."));

        view.set_app_lock_system(nullptr);
        QCOMPARE(view.hero_chip_1()->text(), QStringLiteral("Worker: inactive"));
    }

    void one_connection_however_often_handed_over()
    {
        DbFixture fixture;
        FakeAppLockPrompts prompts;
        FakeAppLockFacade facade(std::make_shared<ShellLog>());
        AppLockView view(&facade, fixture.database(), prompts);
        view.set_app_lock_system(&facade);
        view.set_app_lock_system(&facade);
        // Disconnecting once must leave no connection behind.
        QVERIFY(QObject::disconnect(&facade, &AppLockFacade::app_blocked, &view, &AppLockView::on_app_blocked));
        emit facade.app_blocked(QStringLiteral("Chrome"), QStringLiteral("blocked"));
        QCOMPARE(view.hero_chip_3()->text(), QStringLiteral("Last event: none"));
    }

    void card_styles_data()
    {
        QTest::addColumn<QString>("theme");
        QTest::addColumn<QString>("gradient");
        QTest::addColumn<int>("alpha");
        QTest::addColumn<int>("offset");
        QTest::newRow("light") << "light" << "rgba(255, 255, 255, 0.90), stop:1 rgba(255, 255, 255, 1.00)" << 80 << 6;
        QTest::newRow("dark") << "dark" << "rgba(255, 255, 255, 0.06), stop:1 rgba(255, 255, 255, 0.10)" << 55 << 4;
    }
    void card_styles()
    {
        QFETCH(QString, theme);
        QFETCH(QString, gradient);
        QFETCH(int, alpha);
        QFETCH(int, offset);
        DbFixture fixture;
        fixture.config().set_theme(theme);
        LockCard accented(QStringLiteral("#FF6B6B"));
        LockCard plain;
        QVERIFY(accented.styleSheet().contains(gradient));
        QVERIFY(accented.styleSheet().contains(QStringLiteral("border: 1px solid #FF6B6B55;")));
        QVERIFY(plain.styleSheet().contains(QStringLiteral("border: 1px solid ") + fixture.config().COLORS["border"] + u';'));
        auto *shadow = qobject_cast<QGraphicsDropShadowEffect *>(accented.graphicsEffect());
        QVERIFY(shadow);
        QCOMPARE(shadow->blurRadius(), 18.0);
        QCOMPARE(shadow->color().alpha(), alpha);
        QCOMPARE(shadow->offset(), QPointF(0, offset));
    }
};

// The PIN, add and remove flows against a real app lock on the fake platform.
class TestAppLockActions : public QObject {
    Q_OBJECT

    struct Rig {
        AppLockRig lock;
        AppLockSystem system { lock.platform(), lock.fixture.database(), lock.fixture.clock() };
        FakeAppLockPrompts prompts;
        AppLockView view { &system, lock.fixture.database(), prompts };
        DbFixture &fixture() { return lock.fixture; }
    };

private Q_SLOTS:
    void set_pin_data()
    {
        QTest::addColumn<QString>("pin");
        QTest::addColumn<QString>("confirmation");
        QTest::addColumn<QString>("box");
        const QString invalid = QStringLiteral("warning|Invalid PIN|Use a numeric PIN with at least 4 digits.");
        const QString saved = QStringLiteral("information|PIN Saved|Your app lock PIN is now active for restriction removal.");
        QTest::newRow("blank-wrapped with a leading zero") << "  0123  " << "0123" << saved;
        QTest::newRow("three digits") << "123" << "123" << invalid;
        QTest::newRow("inner blank") << "12 34" << "12 34" << invalid;
        QTest::newRow("validity before the match") << "12a4" << "9999" << invalid;
        QTest::newRow("mismatch") << "1234" << "1243" << "warning|PIN Mismatch|The two PIN entries did not match.";
        QTest::newRow("twelve digits") << "123456789012" << "123456789012" << saved;
        QTest::newRow("Arabic-Indic") << QStringLiteral("\u0660\u0661\u0662\u0663") << QStringLiteral("\u0660\u0661\u0662\u0663") << saved;
    }
    void set_pin()
    {
        QFETCH(QString, pin);
        QFETCH(QString, confirmation);
        QFETCH(QString, box);
        Rig rig;
        rig.prompts.pins.push_back(PinEntry { pin.trimmed(), confirmation.trimmed() });
        bool enabled_when_shown = false;
        rig.prompts.on_box = [&] { enabled_when_shown = rig.view.clear_pin_btn()->isEnabled(); };
        rig.view.set_pin();
        QCOMPARE(rig.prompts.shown, QStringList({ "ask_pin|Set App Lock PIN|confirm", box }));
        const QString stored = pin_setting(rig.fixture());
        if (box.startsWith(QLatin1String("information"))) {
            QVERIFY(enabled_when_shown); // refreshed before the box
            QVERIFY(stored.startsWith(QLatin1String("pbkdf2_sha256$200000$")));
            QVERIFY(!stored.contains(pin.trimmed()));
            QCOMPARE(app_lock_pin::verify_pin(stored, pin), app_lock_pin::PinMatch::match);
        } else {
            QCOMPARE(stored, QString());
        }
    }

    void replacing_a_pin_asks_for_the_current_one()
    {
        Rig rig;
        store_pin(rig.fixture(), QStringLiteral("1111"));
        const QString before = pin_setting(rig.fixture());
        rig.prompts.pins.push_back(PinEntry { QStringLiteral("2222"), std::nullopt });
        rig.view.set_pin();
        QCOMPARE(rig.prompts.shown, QStringList({ "ask_pin|Enter App Lock PIN",
                                                  "warning|Incorrect PIN|The PIN you entered is not correct." }));
        QCOMPARE(pin_setting(rig.fixture()), before);

        rig.prompts.shown.clear();
        rig.prompts.pins.push_back(PinEntry { QStringLiteral("1111"), std::nullopt });
        rig.prompts.pins.push_back(PinEntry { QStringLiteral("3333"), QStringLiteral("3333") });
        rig.view.set_pin();
        QCOMPARE(rig.prompts.shown.size(), 3);
        QCOMPARE(app_lock_pin::verify_pin(pin_setting(rig.fixture()), QStringLiteral("3333")), app_lock_pin::PinMatch::match);
    }

    void verification()
    {
        Rig rig;
        QVERIFY(rig.view._verify_pin_if_needed()); // no PIN: no dialog
        QVERIFY(rig.prompts.shown.isEmpty());

        store_pin(rig.fixture(), QStringLiteral("0123"));
        rig.prompts.pins = { std::nullopt };
        QVERIFY(!rig.view._verify_pin_if_needed());
        QCOMPARE(rig.prompts.shown, QStringList({ "ask_pin|Enter App Lock PIN" }));

        const QString wrong = QStringLiteral("warning|Incorrect PIN|The PIN you entered is not correct.");
        for (const QString &entry : { QString(), QStringLiteral("123"), QStringLiteral("0124"), QStringLiteral("9999") }) {
            rig.prompts.shown.clear();
            rig.prompts.pins.push_back(PinEntry { entry, std::nullopt });
            QVERIFY(!rig.view._verify_pin_if_needed());
            QCOMPARE(rig.prompts.shown.last(), wrong);
        }
        rig.prompts.pins.push_back(PinEntry { QStringLiteral("0123"), std::nullopt });
        QVERIFY(rig.view._verify_pin_if_needed());
    }

    void a_legacy_pin_is_rewritten_after_a_right_entry()
    {
        Rig rig;
        const QString legacy = QString::fromLatin1(QCryptographicHash::hash("4821", QCryptographicHash::Sha256).toHex());
        QVERIFY(rig.fixture().database().set_setting(settings::app_lock_pin_hash.key(), legacy));
        rig.prompts.pins.push_back(PinEntry { QStringLiteral("4821"), std::nullopt });
        QVERIFY(rig.view._verify_pin_if_needed());
        const QString stored = pin_setting(rig.fixture());
        QVERIFY(stored.startsWith(QLatin1String("pbkdf2_sha256$")));
        QCOMPARE(app_lock_pin::verify_pin(stored, QStringLiteral("4821")), app_lock_pin::PinMatch::match);
    }

    void clear_pin()
    {
        Rig rig;
        rig.view.clear_pin();
        QCOMPARE(rig.prompts.shown, QStringList({ "information|No PIN Set|There is no PIN configured right now." }));

        store_pin(rig.fixture(), QStringLiteral("0123"));
        rig.view.refresh();
        rig.prompts.shown.clear();
        rig.prompts.pins.push_back(PinEntry { QStringLiteral("0123"), std::nullopt });
        bool enabled_when_shown = true;
        rig.prompts.on_box = [&] { enabled_when_shown = rig.view.clear_pin_btn()->isEnabled(); };
        rig.view.clear_pin();
        QCOMPARE(rig.prompts.shown, QStringList({ "ask_pin|Enter App Lock PIN",
                                                  "information|PIN Cleared|Restriction removal no longer requires a PIN." }));
        QVERIFY(!enabled_when_shown);
        QCOMPARE(pin_setting(rig.fixture()), QString());
    }

    void add_flows()
    {
        Rig rig;
        rig.view.show_add_dialog(); // cancelled
        QCOMPARE(rig.prompts.shown, QStringList({ "ask_restriction" }));

        rig.prompts.shown.clear();
        rig.prompts.restrictions = { RestrictionEntry { QStringLiteral("   "), 0 } };
        rig.view.show_add_dialog();
        QCOMPARE(rig.prompts.shown.last(),
                 QStringLiteral("warning|Missing App Name|Please enter an app name before saving the restriction."));
        QVERIFY(rig.fixture().database().get_app_restrictions().empty());

        rig.prompts.shown.clear();
        QStringList blocked_when_shown;
        rig.prompts.on_box = [&] { blocked_when_shown = list_texts(rig.view.blocked_list()); };
        rig.prompts.restrictions = { RestrictionEntry { QStringLiteral("Chrome"), 0 } };
        rig.view.show_add_dialog();
        QCOMPARE(rig.prompts.shown.last(), QStringLiteral("information|Restriction Saved|Chrome is now blocked completely."));
        QCOMPARE(blocked_when_shown.size(), 1);
        QVERIFY(blocked_when_shown.first().endsWith(QLatin1String("@") + AppIdentity::friendly_name(QStringLiteral("Chrome"))));

        rig.prompts.restrictions = { RestrictionEntry { QStringLiteral("Notepad"), 45 } };
        rig.view.show_add_dialog();
        QCOMPARE(rig.prompts.shown.last(), QStringLiteral("information|Restriction Saved|Notepad is now limited to 45 min/day."));
        QCOMPARE(rig.view.metric_limited()->value_label->text(), QStringLiteral("1"));
    }

    void replacing_a_rule_needs_the_pin()
    {
        Rig rig;
        QVERIFY(rig.system.add_blocked_app(QStringLiteral("Chrome")));
        store_pin(rig.fixture(), QStringLiteral("0123"));
        rig.prompts.restrictions = { RestrictionEntry { QStringLiteral("Chrome"), 30 } };
        rig.prompts.pins = { PinEntry { QStringLiteral("9999"), std::nullopt } };
        rig.view.show_add_dialog();
        QCOMPARE(rig.prompts.shown, QStringList({ "ask_restriction", "ask_pin|Enter App Lock PIN",
                                                  "warning|Incorrect PIN|The PIN you entered is not correct." }));
        QCOMPARE(rig.fixture().database().get_app_restrictions().front().value("is_blocked").toInt(), 1);

        // A new rule needs none.
        rig.prompts.shown.clear();
        rig.prompts.restrictions = { RestrictionEntry { QStringLiteral("Notepad"), 30 } };
        rig.view.show_add_dialog();
        QCOMPARE(rig.prompts.shown, QStringList({ "ask_restriction",
                                                  "information|Restriction Saved|Notepad is now limited to 30 min/day." }));
    }

    void remove_flows()
    {
        Rig rig;
        QVERIFY(rig.system.add_blocked_app(QStringLiteral("Chrome")));
        QVERIFY(rig.system.set_app_limit(QStringLiteral("Notepad"), 20));
        rig.view.refresh();
        const QString stored = rig.fixture().database().get_app_restrictions().front().value("app_name").toString();

        // Current but not selected, as keyboard focus leaves it.
        rig.view.blocked_list()->setCurrentRow(0, QItemSelectionModel::NoUpdate);
        rig.view.remove_selected_restriction(rig.view.blocked_list());
        QCOMPARE(rig.prompts.shown, QStringList({ "information|No Selection|Select a restriction first." }));

        store_pin(rig.fixture(), QStringLiteral("0123"));
        rig.prompts.shown.clear();
        click_row(rig.view.blocked_list(), 0);
        rig.view.remove_selected_restriction(rig.view.blocked_list()); // PIN dialog cancelled
        QCOMPARE(rig.prompts.shown, QStringList({ "ask_pin|Enter App Lock PIN" }));
        QCOMPARE(rig.fixture().database().get_app_restrictions().size(), size_t(2));

        rig.prompts.shown.clear();
        click_row(rig.view.blocked_list(), 0);
        rig.prompts.pins = { PinEntry { QStringLiteral("0123"), std::nullopt } };
        QStringList blocked_when_shown;
        rig.prompts.on_box = [&] { blocked_when_shown = list_texts(rig.view.blocked_list()); };
        rig.view.remove_selected_restriction(rig.view.blocked_list());
        QCOMPARE(rig.prompts.shown.last(),
                 QStringLiteral("information|Restriction Removed|") + stored + QStringLiteral(" has been removed from your restrictions."));
        QCOMPARE(blocked_when_shown, QStringList({ "No blocked apps configured." }));
        QCOMPARE(rig.fixture().database().get_app_restrictions().size(), size_t(1));
    }

    void an_unreadable_pin_fails_closed()
    {
        Rig rig;
        QVERIFY(rig.system.add_blocked_app(QStringLiteral("Chrome")));
        rig.view.refresh();
        click_row(rig.view.blocked_list(), 0);
        // The database file is replaced by a folder: nothing can open it any more.
        QVERIFY(QFile::remove(rig.fixture().db_path()));
        QVERIFY(QDir().mkpath(rig.fixture().db_path()));
        rig.view.remove_selected_restriction(rig.view.blocked_list());
        QCOMPARE(rig.prompts.shown,
                 QStringList({ "warning|PIN Unavailable|The app lock PIN could not be read, so nothing was changed." }));
        // The button's own guard reports a database that cannot be opened.
        rig.prompts.shown.clear();
        rig.view.set_pin_btn()->click();
        QCOMPARE(rig.prompts.shown,
                 QStringList({ "warning|PIN Unavailable|The app lock PIN could not be read, so nothing was changed." }));
        rig.prompts.shown.clear();
        rig.view.clear_pin_btn()->setEnabled(true);
        rig.view.clear_pin_btn()->click();
        QCOMPARE(rig.prompts.shown,
                 QStringList({ "warning|Database Unavailable|The usage database could not be opened." }));
        QVERIFY(QDir(rig.fixture().db_path()).removeRecursively());
    }

    void event_sentences_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("sentence");
        QTest::newRow("blocked") << "blocked" << "X was closed because it is fully blocked.";
        QTest::newRow("limit") << "limit_exceeded" << "X hit its daily time limit and was closed.";
        QTest::newRow("focus") << "focus_blocked" << "X was closed because your focus session is holding it back.";
        QTest::newRow("soft") << "soft_blocked" << "X was minimized because it is fully blocked.";
        QTest::newRow("soft limit") << "soft_limit_exceeded" << "X hit its daily time limit and was minimized.";
        QTest::newRow("soft focus") << "soft_focus_blocked" << "X was minimized because your focus session is holding it back.";
        QTest::newRow("other") << "something" << "X was restricted by the app lock.";
    }
    void event_sentences()
    {
        QFETCH(QString, type);
        QFETCH(QString, sentence);
        DbFixture fixture;
        FakeAppLockPrompts prompts;
        FakeAppLockFacade facade(std::make_shared<ShellLog>());
        AppLockView view(&facade, fixture.database(), prompts);
        emit facade.app_blocked(QStringLiteral("X"), type);
        QCOMPARE(view.activity_label()->text(), sentence);
        QCOMPARE(view.hero_chip_3()->text(), QStringLiteral("Last event: X"));
    }
};

// The add-restriction dialog itself.
class TestAppLockDialog : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void suggestions_and_fields()
    {
        DbFixture fixture;
        AppLockDialog empty(fixture.database());
        QCOMPARE(empty.app_name_input()->count(), 0);
        QCOMPARE(empty.windowTitle(), QStringLiteral("Add App Restriction"));
        QCOMPARE(empty.minimumWidth(), 420);

        QVERIFY(fixture.database().log_app_usage(QStringLiteral("chrome"), QStringLiteral("Inbox"), 600));
        QVERIFY(fixture.database().log_app_usage(QStringLiteral("notepad"), QStringLiteral("a.txt"), 60));
        AppLockDialog dialog(fixture.database());
        QComboBox *box = dialog.app_name_input();
        QCOMPARE(box->count(), 2);
        QVERIFY(box->itemText(0).contains(QStringLiteral("  |  ")));
        QCOMPARE(box->itemText(0).section(QStringLiteral("  |  "), 0, 0), box->itemData(0).toString());
        QCOMPARE(box->currentIndex(), -1);
        QCOMPARE(box->lineEdit()->placeholderText(), QStringLiteral("Search your recent apps or type a new one"));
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
    }
    void get_restriction()
    {
        QFETCH(int, index);
        QFETCH(QString, typed);
        QFETCH(QString, name);
        DbFixture fixture;
        AppLockDialog dialog(fixture.database());
        QComboBox *box = dialog.app_name_input();
        box->addItem(QStringLiteral("Chrome  |  Social"), QStringLiteral("Chrome"));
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
        dialog.pin_input()->setText(QStringLiteral(" 0123 "));
        dialog.confirm_input()->setText(QStringLiteral("0123  "));
        QCOMPARE(dialog.pin_input()->echoMode(), QLineEdit::Password);
        QCOMPARE(dialog.get_pin(), PinEntry(QStringLiteral("0123"), QStringLiteral("0123")));
        PinDialog single(QStringLiteral("Enter App Lock PIN"));
        QVERIFY(single.confirm_input() == nullptr);
        QCOMPARE(single.get_pin().second, std::optional<QString>());
    }
};

NORVELLIX_TEST_CLASS(TestAppLockView)
NORVELLIX_TEST_CLASS(TestAppLockActions)
NORVELLIX_TEST_CLASS(TestAppLockDialog)

#include "test_app_lock_view.moc"
