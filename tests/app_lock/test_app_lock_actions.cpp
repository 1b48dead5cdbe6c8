#include "views/app_lock_view.h"

#include "app_lock_rig.h"
#include "app_lock_view_helpers.h"
#include "support/fake_dialogs.h"
#include "support/fake_shell.h"
#include "support/test_main.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

#include <algorithm>

using namespace norvellix;
using namespace norvellix::test;

namespace {

const char *kIncorrect = "warning|Incorrect PIN|The PIN you entered is not correct.";

} // namespace

// The PIN, add and remove flows against a real app lock on the fake platform.
class TestAppLockActions : public QObject {
    Q_OBJECT

    struct Rig {
        AppLockRig lock;
        AppLockSystem system { lock.platform(), lock.fixture.database(), lock.fixture.clock() };
        FakeDialogs dialogs;
        AppLockView view { &system, lock.fixture.database(), dialogs };
        DbFixture &fixture() { return lock.fixture; }
        // Runs while each box is open.
        void on_box(std::function<void()> action)
        {
            dialogs.on_message_box = [action = std::move(action)](const MessageBoxRequest &) { action(); };
        }
    };

private Q_SLOTS:
    // ---- PIN ----

    void set_pin_data()
    {
        QTest::addColumn<QString>("pin");
        QTest::addColumn<QString>("confirmation");
        QTest::addColumn<QString>("box");
        const QString invalid = QStringLiteral("warning|Invalid PIN|Use a numeric PIN with at least 4 digits.");
        const QString saved
            = QStringLiteral("information|PIN Saved|Your app lock PIN is now active for restriction removal.");
        QTest::newRow("blank-wrapped with a leading zero") << "  0123  "
                                                           << "0123" << saved;
        QTest::newRow("three digits") << "123"
                                      << "123" << invalid;
        QTest::newRow("inner blank") << "12 34"
                                     << "12 34" << invalid;
        QTest::newRow("validity before the match") << "12a4"
                                                   << "9999" << invalid;
        QTest::newRow("mismatch") << "1234"
                                  << "1243"
                                  << "warning|PIN Mismatch|The two PIN entries did not match.";
        QTest::newRow("twelve digits") << "123456789012"
                                       << "123456789012" << saved;
        QTest::newRow("Arabic-Indic") << QStringLiteral("\u0660\u0661\u0662\u0663")
                                      << QStringLiteral("\u0660\u0661\u0662\u0663") << saved;
        QTest::newRow("superscript two") << QStringLiteral("12\u00B24") << QStringLiteral("12\u00B24") << saved;
    }
    void set_pin()
    {
        QFETCH(QString, pin);
        QFETCH(QString, confirmation);
        QFETCH(QString, box);
        Rig rig;
        rig.dialogs.pins.push_back(PinEntry { pin.trimmed(), confirmation.trimmed() });
        bool enabled_when_shown = false;
        rig.on_box([&] { enabled_when_shown = rig.view.clear_pin_btn()->isEnabled(); });
        rig.view.set_pin();
        QCOMPARE(rig.dialogs.transcript, QStringList({ "ask_pin|Set App Lock PIN|confirm", box }));
        const QString stored = pin_setting(rig.fixture());
        if (box.startsWith(QLatin1String("information"))) {
            QVERIFY(enabled_when_shown); // refreshed before the box
            QVERIFY(stored.startsWith(QLatin1String("pbkdf2_sha256$200000$")));
            QVERIFY(!stored.contains(pin.trimmed()));
            QCOMPARE(app_lock_pin::verify_pin(stored, pin), app_lock_pin::PinMatch::match);
            QCOMPARE(app_lock_pin::verify_pin(stored, pin.trimmed()), app_lock_pin::PinMatch::match);
        } else {
            QCOMPARE(stored, QString());
        }
    }

    void replacing_a_pin_asks_for_the_current_one()
    {
        Rig rig;
        store_pin(rig.fixture(), QStringLiteral("1111"));
        const QString before = pin_setting(rig.fixture());
        rig.dialogs.pins.push_back(PinEntry { QStringLiteral("2222"), std::nullopt });
        rig.view.set_pin();
        QCOMPARE(rig.dialogs.transcript, QStringList({ "ask_pin|Enter App Lock PIN", kIncorrect }));
        QCOMPARE(pin_setting(rig.fixture()), before);

        rig.dialogs.transcript.clear();
        rig.dialogs.pins.push_back(PinEntry { QStringLiteral("1111"), std::nullopt });
        rig.dialogs.pins.push_back(PinEntry { QStringLiteral("3333"), QStringLiteral("3333") });
        rig.view.set_pin();
        QCOMPARE(rig.dialogs.transcript,
            QStringList({ "ask_pin|Enter App Lock PIN", "ask_pin|Set App Lock PIN|confirm",
                "information|PIN Saved|Your app lock PIN is now active for restriction removal." }));
        QCOMPARE(app_lock_pin::verify_pin(pin_setting(rig.fixture()), QStringLiteral("3333")),
            app_lock_pin::PinMatch::match);
    }

    void verification()
    {
        Rig rig;
        QVERIFY(rig.view._verify_pin_if_needed()); // no PIN: no dialog
        QVERIFY(rig.dialogs.transcript.isEmpty());

        store_pin(rig.fixture(), QStringLiteral("0123"));
        rig.dialogs.pins = { std::nullopt };
        QVERIFY(!rig.view._verify_pin_if_needed());
        QCOMPARE(rig.dialogs.transcript, QStringList({ "ask_pin|Enter App Lock PIN" }));

        // No count and no wait, however often it is wrong.
        for (const QString &entry : { QString(), QStringLiteral("123"), QStringLiteral("0124"), QStringLiteral("9999"),
                 QStringLiteral("0124"), QStringLiteral("0124") }) {
            rig.dialogs.transcript.clear();
            rig.dialogs.pins.push_back(PinEntry { entry, std::nullopt });
            QVERIFY(!rig.view._verify_pin_if_needed());
            QCOMPARE(rig.dialogs.transcript, QStringList({ "ask_pin|Enter App Lock PIN", kIncorrect }));
        }
        rig.dialogs.pins.push_back(PinEntry { QStringLiteral("0123"), std::nullopt });
        QVERIFY(rig.view._verify_pin_if_needed());
    }

    void a_legacy_pin_is_rewritten_after_a_right_entry()
    {
        Rig rig;
        const QString legacy
            = QString::fromLatin1(QCryptographicHash::hash("4821", QCryptographicHash::Sha256).toHex());
        QVERIFY(rig.fixture().database().set_setting(settings::app_lock_pin_hash.key(), legacy));
        rig.dialogs.pins.push_back(PinEntry { QStringLiteral("4821"), std::nullopt });
        QVERIFY(rig.view._verify_pin_if_needed());
        const QString stored = pin_setting(rig.fixture());
        QVERIFY(stored.startsWith(QLatin1String("pbkdf2_sha256$")));
        QCOMPARE(app_lock_pin::verify_pin(stored, QStringLiteral("4821")), app_lock_pin::PinMatch::match);
    }

    void clear_pin()
    {
        Rig rig;
        rig.view.clear_pin();
        QCOMPARE(
            rig.dialogs.transcript, QStringList({ "information|No PIN Set|There is no PIN configured right now." }));

        store_pin(rig.fixture(), QStringLiteral("0123"));
        rig.view.refresh();
        rig.dialogs.transcript.clear();
        rig.dialogs.pins.push_back(PinEntry { QStringLiteral("0124"), std::nullopt });
        rig.view.clear_pin();
        QCOMPARE(rig.dialogs.transcript, QStringList({ "ask_pin|Enter App Lock PIN", kIncorrect }));
        QVERIFY(!pin_setting(rig.fixture()).isEmpty());

        rig.dialogs.transcript.clear();
        rig.dialogs.pins.push_back(PinEntry { QStringLiteral("0123"), std::nullopt });
        bool enabled_when_shown = true;
        rig.on_box([&] { enabled_when_shown = rig.view.clear_pin_btn()->isEnabled(); });
        rig.view.clear_pin();
        QCOMPARE(rig.dialogs.transcript,
            QStringList({ "ask_pin|Enter App Lock PIN",
                "information|PIN Cleared|Restriction removal no longer requires a PIN." }));
        QVERIFY(!enabled_when_shown);
        QCOMPARE(pin_setting(rig.fixture()), QString());
        QVERIFY(rig.fixture().database().read_setting(settings::app_lock_pin_hash.key()).has_value());
    }

    void a_failed_store_changes_nothing()
    {
        Rig rig;
        store_pin(rig.fixture(), QStringLiteral("0123"));
        rig.view.refresh();
        const QString before = pin_setting(rig.fixture());
        rig.fixture().add_abort_trigger(QStringLiteral("settings"), QStringLiteral("INSERT"));
        rig.fixture().add_abort_trigger(QStringLiteral("settings"), QStringLiteral("UPDATE"));

        rig.dialogs.pins = { PinEntry { QStringLiteral("0123"), std::nullopt },
            PinEntry { QStringLiteral("4567"), QStringLiteral("4567") } };
        rig.view.set_pin();
        QCOMPARE(rig.dialogs.transcript.last(), QStringLiteral("warning|Save Failed|The PIN could not be saved."));
        rig.dialogs.transcript.clear();
        rig.dialogs.pins = { PinEntry { QStringLiteral("0123"), std::nullopt } };
        rig.view.clear_pin();
        QCOMPARE(rig.dialogs.transcript,
            QStringList({ "ask_pin|Enter App Lock PIN", "warning|Clear Failed|The PIN could not be cleared." }));
        QCOMPARE(pin_setting(rig.fixture()), before);
        QVERIFY(rig.view.clear_pin_btn()->isEnabled());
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
        const QString unavailable
            = QStringLiteral("warning|PIN Unavailable|The app lock PIN could not be read, so nothing was changed.");
        rig.view.remove_selected_restriction(rig.view.blocked_list());
        QCOMPARE(rig.dialogs.transcript, QStringList({ unavailable }));
        // The buttons' own guard reports a database that cannot be opened.
        rig.dialogs.transcript.clear();
        rig.view.set_pin_btn()->click();
        QCOMPARE(rig.dialogs.transcript, QStringList({ unavailable }));
        const QString database = QStringLiteral("warning|Database Unavailable|The usage database could not be opened.");
        for (QPushButton *button : { rig.view.clear_pin_btn(), rig.view.add_btn() }) {
            rig.dialogs.transcript.clear();
            button->setEnabled(true);
            button->click();
            QCOMPARE(rig.dialogs.transcript, QStringList({ database }));
        }
        // The main window's refresh hears of it itself.
        QVERIFY_THROWS_EXCEPTION(DatabaseError, rig.view.refresh());
        QVERIFY(QDir(rig.fixture().db_path()).removeRecursively());
    }

    // ---- Adding ----

    void add_flows()
    {
        Rig rig;
        rig.view.show_add_dialog(); // cancelled
        QCOMPARE(rig.dialogs.transcript, QStringList({ "ask_restriction" }));

        rig.dialogs.transcript.clear();
        rig.dialogs.restrictions = { RestrictionEntry { QStringLiteral("   "), 0 } };
        rig.view.show_add_dialog();
        QCOMPARE(rig.dialogs.transcript.last(),
            QStringLiteral("warning|Missing App Name|Please enter an app name before saving the restriction."));
        QVERIFY(rig.fixture().database().get_app_restrictions().empty());

        rig.dialogs.transcript.clear();
        QStringList blocked_when_shown;
        rig.on_box([&] { blocked_when_shown = list_texts(rig.view.blocked_list()); });
        rig.dialogs.restrictions = { RestrictionEntry { QStringLiteral("chrome"), 0 } };
        rig.view.show_add_dialog();
        // The message keeps the name as given; the row carries the stored one.
        QCOMPARE(rig.dialogs.transcript.last(),
            QStringLiteral("information|Restriction Saved|chrome is now blocked completely."));
        QCOMPARE(blocked_when_shown.size(), 1);
        QVERIFY(blocked_when_shown.first().endsWith(
            QLatin1String("@") + AppIdentity::friendly_name(QStringLiteral("chrome"))));

        rig.dialogs.restrictions = { RestrictionEntry { QStringLiteral("Notepad"), 45 } };
        rig.view.show_add_dialog();
        QCOMPARE(rig.dialogs.transcript.last(),
            QStringLiteral("information|Restriction Saved|Notepad is now limited to 45 min/day."));
        QCOMPARE(rig.view.metric_limited()->value_label->text(), QStringLiteral("1"));
        const RestrictionRule rule = rig.fixture().database().get_app_restrictions().back();
        QCOMPARE(rule.value(QStringLiteral("daily_limit")).toInt(), 45);
    }

    // A rule name is at most 128 characters: a longer one is refused with a message and stores
    // nothing; one stored before the limit shows cut in its card and is still removed whole.
    void rule_names_are_at_most_128_characters()
    {
        Rig rig;
        const QString too_long(129, QLatin1Char('x'));
        rig.dialogs.restrictions = { RestrictionEntry { too_long, 0 } };
        rig.view.show_add_dialog();
        QCOMPARE(rig.dialogs.transcript,
            QStringList({ "ask_restriction",
                "warning|App Name Too Long|An app name can have at most 128 "
                "characters. Please enter a shorter name." }));
        QVERIFY(rig.fixture().database().get_app_restrictions().empty());

        // Blanks around the name do not count; 128 characters of a name are kept.
        rig.dialogs.transcript.clear();
        const QString longest(128, QLatin1Char('y'));
        rig.dialogs.restrictions = { RestrictionEntry { QStringLiteral("  ") + longest + QStringLiteral("  "), 0 } };
        rig.view.show_add_dialog();
        QVERIFY(rig.dialogs.transcript.last().startsWith(QLatin1String("information|Restriction Saved|")));
        QCOMPARE(rig.fixture().database().get_app_restrictions().size(), size_t(1));

        const QString stored = QStringLiteral("Z") + QString(9999, QLatin1Char('z')); // as the rule store names it
        rig.lock.rule(stored, 1, 0);
        rig.view.refresh();
        const QString cut = QStringLiteral("Z") + QString(126, QLatin1Char('z')) + QChar(0x2026);
        QVERIFY(list_texts(rig.view.blocked_list())
                    .contains(cut + QStringLiteral("/Closed immediately whenever it becomes active.@") + stored));
        const QStringList rows = list_texts(rig.view.blocked_list());
        const auto found
            = std::find_if(rows.begin(), rows.end(), [&](const QString &text) { return text.endsWith(stored); });
        const int row = static_cast<int>(found - rows.begin());
        click_row(rig.view.blocked_list(), row);
        rig.dialogs.transcript.clear();
        rig.view.remove_selected_restriction(rig.view.blocked_list());
        QCOMPARE(rig.dialogs.transcript,
            QStringList({ QStringLiteral("information|Restriction Removed|") + cut
                + QStringLiteral(" has been removed from your restrictions.") }));
        QCOMPARE(rig.fixture().database().get_app_restrictions().size(), size_t(1));
    }

    void the_dialog_offers_the_known_apps()
    {
        Rig rig;
        for (int i = 0; i < 30; ++i)
            rig.fixture().insert_usage(QStringLiteral("2025-06-03 09:00:00.000000"),
                QStringLiteral("tool%1").arg(i, 2, 10, QLatin1Char('0')), QStringLiteral("t"), 100 + i);
        QStringList expected;
        for (const KnownApp &app : rig.fixture().database().get_known_apps(25))
            expected << app.app_name;
        QCOMPARE(expected.size(), 25);
        rig.view.show_add_dialog();
        QCOMPARE(rig.dialogs.suggestions, QList<QStringList>({ expected }));
    }

    void a_failed_save_is_reported_without_a_refresh()
    {
        Rig rig;
        // Written behind the tab's back: a refresh would show it.
        rig.lock.rule(QStringLiteral("Slack"), 1, 0);
        rig.fixture().add_abort_trigger(QStringLiteral("app_restrictions"), QStringLiteral("INSERT"));
        rig.dialogs.restrictions = { RestrictionEntry { QStringLiteral("Chrome"), 0 } };
        rig.view.show_add_dialog();
        QCOMPARE(rig.dialogs.transcript,
            QStringList({ "ask_restriction", "warning|Save Failed|Could not save a restriction for Chrome." }));
        QCOMPARE(list_texts(rig.view.blocked_list()), QStringList({ "No blocked apps configured." }));
    }

    void replacing_a_rule_needs_the_pin()
    {
        Rig rig;
        QVERIFY(rig.system.add_blocked_app(QStringLiteral("Chrome")));
        store_pin(rig.fixture(), QStringLiteral("0123"));
        rig.dialogs.restrictions = { RestrictionEntry { QStringLiteral("Chrome"), 30 } };
        rig.dialogs.pins = { PinEntry { QStringLiteral("9999"), std::nullopt } };
        rig.view.show_add_dialog();
        QCOMPARE(rig.dialogs.transcript, QStringList({ "ask_restriction", "ask_pin|Enter App Lock PIN", kIncorrect }));
        QCOMPARE(rig.fixture().database().get_app_restrictions().front().value("is_blocked").toInt(), 1);

        rig.dialogs.transcript.clear();
        rig.dialogs.restrictions = { RestrictionEntry { QStringLiteral("Chrome"), 30 } };
        rig.dialogs.pins = { PinEntry { QStringLiteral("0123"), std::nullopt } };
        rig.view.show_add_dialog();
        QCOMPARE(rig.dialogs.transcript,
            QStringList({ "ask_restriction", "ask_pin|Enter App Lock PIN",
                "information|Restriction Saved|Chrome is now limited to 30 min/day." }));
        QCOMPARE(rig.fixture().database().get_app_restrictions().front().value("daily_limit").toInt(), 30);

        // A new rule needs none.
        rig.dialogs.transcript.clear();
        rig.dialogs.restrictions = { RestrictionEntry { QStringLiteral("Notepad"), 30 } };
        rig.view.show_add_dialog();
        QCOMPARE(rig.dialogs.transcript,
            QStringList({ "ask_restriction", "information|Restriction Saved|Notepad is now limited to 30 min/day." }));
    }

    // ---- Removing ----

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
        QCOMPARE(rig.dialogs.transcript, QStringList({ "information|No Selection|Select a restriction first." }));

        store_pin(rig.fixture(), QStringLiteral("0123"));
        rig.dialogs.transcript.clear();
        click_row(rig.view.blocked_list(), 0);
        rig.view.remove_selected_restriction(rig.view.blocked_list()); // PIN dialog cancelled
        QCOMPARE(rig.dialogs.transcript, QStringList({ "ask_pin|Enter App Lock PIN" }));
        QCOMPARE(rig.fixture().database().get_app_restrictions().size(), size_t(2));

        rig.dialogs.transcript.clear();
        click_row(rig.view.blocked_list(), 0);
        rig.dialogs.pins = { PinEntry { QStringLiteral("0123"), std::nullopt } };
        QStringList blocked_when_shown;
        rig.on_box([&] { blocked_when_shown = list_texts(rig.view.blocked_list()); });
        rig.view.remove_selected_restriction(rig.view.blocked_list());
        QCOMPARE(rig.dialogs.transcript,
            QStringList({ "ask_pin|Enter App Lock PIN",
                "information|Restriction Removed|" + stored + " has been removed from your restrictions." }));
        QCOMPARE(blocked_when_shown, QStringList({ "No blocked apps configured." }));
        QCOMPARE(rig.fixture().database().get_app_restrictions().size(), size_t(1));
    }

    void a_failed_removal_is_reported_without_a_refresh()
    {
        Rig rig;
        QVERIFY(rig.system.add_blocked_app(QStringLiteral("Chrome")));
        rig.view.refresh();
        rig.fixture().add_abort_trigger(QStringLiteral("app_restrictions"), QStringLiteral("DELETE"));
        rig.lock.rule(QStringLiteral("Slack"), 1, 0);
        click_row(rig.view.blocked_list(), 0);
        const QString stored = rig.view.blocked_list()->item(0)->data(Qt::UserRole).toString();
        rig.view.remove_selected_restriction(rig.view.blocked_list());
        QCOMPARE(rig.dialogs.transcript,
            QStringList({ "warning|Remove Failed|Could not remove the restriction for " + stored + "." }));
        QCOMPARE(rig.view.blocked_list()->count(), 1);
    }

    // The row's stored name goes to the app lock, whatever its card shows.
    void removal_uses_the_stored_name()
    {
        DbFixture fixture;
        fixture.exec("INSERT INTO app_restrictions (app_name, is_blocked, daily_limit) VALUES ('code.exe', 0, 15)");
        FakeDialogs dialogs;
        FakeAppLockFacade facade;
        AppLockView view(&facade, fixture.database(), dialogs);
        click_row(view.limited_list(), 0);
        const QString title
            = view.limited_list()->itemWidget(view.limited_list()->item(0))->findChild<QLabel *>()->text();
        QVERIFY(title != QLatin1String("code.exe"));
        view.remove_selected_restriction(view.limited_list());
        QCOMPARE(facade.log()->calls.last(), QStringLiteral("app_lock remove_restriction code.exe"));
        QCOMPARE(dialogs.transcript.last(),
            QStringLiteral("information|Restriction Removed|code.exe has been removed from your restrictions."));

        facade.write_result = false;
        click_row(view.limited_list(), 0);
        view.remove_selected_restriction(view.limited_list());
        QCOMPARE(dialogs.transcript.last(),
            QStringLiteral("warning|Remove Failed|Could not remove the restriction for code.exe."));
    }

    // ---- Events ----

    void event_sentences_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("sentence");
        QTest::newRow("blocked") << "blocked"
                                 << "X was closed because it is fully blocked.";
        QTest::newRow("limit") << "limit_exceeded"
                               << "X hit its daily time limit and was closed.";
        QTest::newRow("focus") << "focus_blocked"
                               << "X was closed because your focus session is holding it back.";
        QTest::newRow("soft") << "soft_blocked"
                              << "X was minimized because it is fully blocked.";
        QTest::newRow("soft limit") << "soft_limit_exceeded"
                                    << "X hit its daily time limit and was minimized.";
        QTest::newRow("soft focus") << "soft_focus_blocked"
                                    << "X was minimized because your focus session is holding it back.";
        QTest::newRow("other") << "something"
                               << "X was restricted by the app lock.";
    }
    void event_sentences()
    {
        QFETCH(QString, type);
        QFETCH(QString, sentence);
        DbFixture fixture;
        FakeDialogs dialogs;
        FakeAppLockFacade facade;
        AppLockView view(&facade, fixture.database(), dialogs);
        emit facade.app_blocked(QStringLiteral("X"), type);
        QCOMPARE(view.activity_label()->text(), sentence);
        QCOMPARE(view.hero_chip_3()->text(), QStringLiteral("Last event: X"));
    }
};

NORVELLIX_TEST_CLASS(TestAppLockActions)

#include "test_app_lock_actions.moc"
