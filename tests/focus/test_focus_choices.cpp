#include "focus_rig.h"
#include "support/test_main.h"
#include "views/view_styles.h"

#include <QSignalSpy>
#include <QTest>

using namespace norvellix;
using namespace norvellix::test;

namespace {

const QString kSuggested = QStringLiteral("Using suggested distractions for now. When App Lock is configured, this "
                                          "list will reflect your real restrictions automatically.");
const QString kConfigured = QStringLiteral(
    "These choices come from your configured app restrictions, so one tap can turn them into a protected session.");

void send_deferred_deletes()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

enum class Action {
    start,
    pause,
    reset,
    type_change,
    completed_break,
    completed_session,
    refresh,
    new_app_lock,
    refresh_in_session,
    new_app_lock_in_session
};

} // namespace

Q_DECLARE_METATYPE(Action)

class TestFocusChoices : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void choices_come_from_the_app_lock_data()
    {
        QTest::addColumn<bool>("with_app_lock");
        QTest::addColumn<QStringList>("blocked");
        QTest::addColumn<LimitedApps>("limited");
        QTest::addColumn<QStringList>("labels");
        QTest::addColumn<QString>("status");
        const QStringList suggestions { "Chrome", "Discord", "YouTube", "WhatsApp" };
        QTest::newRow("no app lock") << false << QStringList { "Arcade" } << LimitedApps {} << suggestions
                                     << kSuggested;
        QTest::newRow("nothing configured") << true << QStringList {} << LimitedApps {} << suggestions << kSuggested;
        QTest::newRow("blocks and a limit")
            << true << QStringList { "Arcade", "Chat" } << LimitedApps { { "Video", 20 } }
            << QStringList { "Arcade", "Chat", "Video (20 min cap)" } << kConfigured;
        QTest::newRow("limits only") << true << QStringList {} << LimitedApps { { "Notes", 30 }, { "Mail", 0 } }
                                     << QStringList { "Notes (30 min cap)", "Mail (0 min cap)" } << kConfigured;
        QTest::newRow("six at most, limits dropped first")
            << true << QStringList { "A", "B", "C" }
            << LimitedApps { { "L1", 10 }, { "L2", 20 }, { "L3", 30 }, { "L4", 40 }, { "L5", 50 } }
            << QStringList { "A", "B", "C", "L1 (10 min cap)", "L2 (20 min cap)", "L3 (30 min cap)" } << kConfigured;
    }
    void choices_come_from_the_app_lock()
    {
        QFETCH(bool, with_app_lock);
        QFETCH(QStringList, labels);
        FocusRig rig(false);
        QFETCH(QStringList, blocked);
        QFETCH(LimitedApps, limited);
        rig.app_lock->blocked_apps = blocked;
        rig.app_lock->limited_apps = limited;
        rig.view->set_app_lock_system(with_app_lock ? rig.app_lock.get() : nullptr);
        FocusView &view = *rig.view;
        QCOMPARE(choice_labels(view), labels);
        QTEST(view.apps_status->text(), "status");
        QCOMPARE(view.apps_checkbox_layout->count(), labels.size());
        for (int i = 0; i < labels.size(); ++i) {
            QCheckBox *box = view.block_checkboxes[i].second;
            QCOMPARE(view.apps_checkbox_layout->itemAt(i)->widget(), box);
            QCOMPARE(box->text(), labels[i]);
            QVERIFY(!box->isChecked());
            QCOMPARE(box->parentWidget(), view.apps_card);
        }
    }

    // A rule name stored before names were limited shows cut at 128 characters; the choice
    // still hands the app lock the whole name.
    void long_stored_names_are_shown_cut()
    {
        FocusRig rig(false);
        const QString blocked(10000, QLatin1Char('b'));
        const QString limited(200, QLatin1Char('l'));
        rig.app_lock->blocked_apps = { blocked };
        rig.app_lock->limited_apps = { { limited, 20 } };
        rig.view->set_app_lock_system(rig.app_lock.get());
        FocusView &view = *rig.view;
        QCOMPARE(choice_labels(view), QStringList({ blocked, limited + QStringLiteral(" (20 min cap)") }));
        const QString cut_b = QString(127, QLatin1Char('b')) + QChar(0x2026);
        const QString cut_l = QString(127, QLatin1Char('l')) + QChar(0x2026);
        QCOMPARE(view.block_checkboxes[0].second->text(), cut_b);
        QCOMPARE(view.block_checkboxes[1].second->text(), cut_l + QStringLiteral(" (20 min cap)"));
    }

    void boxes_are_styled_from_the_palette()
    {
        FocusRig rig;
        rig.db.config().set_theme(QStringLiteral("light"));
        rig.view->refresh();
        QCOMPARE(rig.view->block_checkboxes.size(), 4);
        for (const auto &[label, box] : rig.view->block_checkboxes) {
            QCOMPARE(box->styleSheet(),
                QStringLiteral("QCheckBox {\ncolor: #152033;\nspacing: 8px;\nbackground: transparent;\n}\n"
                               "QCheckBox::indicator {\nwidth: 16px;\nheight: 16px;\nborder-radius: 4px;\n"
                               "border: 1px solid #D6DFEC;\nbackground: #F2F6FC;\n}\n"
                               "QCheckBox::indicator:checked {\nbackground: #0F9F74;\nborder: 1px solid #0F9F74;\n"
                               "image: url(:/norvellix/checks/check-white.png);\n}\n")
                    + control_rules());
        }
    }

    void rebuild_replaces_the_boxes()
    {
        FocusRig rig;
        FocusView &view = *rig.view;
        QList<QPointer<QCheckBox>> old_boxes;
        for (const auto &[label, box] : view.block_checkboxes)
            old_boxes.append(box);
        old_boxes[1]->setChecked(true);
        view.refresh();
        QCOMPARE(view.block_checkboxes.size(), 4);
        QCOMPARE(view.apps_checkbox_layout->count(), 4);
        for (int i = 0; i < 4; ++i) {
            QVERIFY(old_boxes[i]); // deleted later, not at once
            QVERIFY(view.block_checkboxes[i].second != old_boxes[i].data());
            QVERIFY(view.apps_checkbox_layout->indexOf(old_boxes[i].data()) < 0);
            QVERIFY(!view.block_checkboxes[i].second->isChecked());
        }
        QVERIFY(view._selected_blocked_apps().isEmpty());
        send_deferred_deletes();
        for (const auto &box : old_boxes)
            QVERIFY(box.isNull());
    }

    void which_actions_keep_the_ticks_data()
    {
        QTest::addColumn<Action>("action");
        QTest::addColumn<bool>("kept");
        QTest::newRow("start") << Action::start << true;
        QTest::newRow("pause") << Action::pause << true;
        QTest::newRow("reset") << Action::reset << true;
        QTest::newRow("type change") << Action::type_change << true;
        QTest::newRow("completed break") << Action::completed_break << true;
        QTest::newRow("completed session") << Action::completed_session << false;
        QTest::newRow("refresh") << Action::refresh << false;
        QTest::newRow("app lock handed over") << Action::new_app_lock << false;
        // The page shows what an open session holds back.
        QTest::newRow("refresh during a session") << Action::refresh_in_session << true;
        QTest::newRow("app lock handed over during a session") << Action::new_app_lock_in_session << true;
    }
    void which_actions_keep_the_ticks()
    {
        QFETCH(Action, action);
        QFETCH(bool, kept);
        FocusRig rig;
        FocusView &view = *rig.view;
        if (action == Action::completed_break)
            view.mode_combo()->setCurrentIndex(3);
        rig.set_ticked(QStringLiteral("Discord"), true);
        rig.set_ticked(QStringLiteral("WhatsApp"), true);
        switch (action) {
        case Action::start:
            view.start();
            break;
        case Action::pause:
            view.start();
            view.pause();
            break;
        case Action::reset:
            view.start();
            view.reset();
            break;
        case Action::type_change:
            view.start();
            view.mode_combo()->setCurrentIndex(2);
            break;
        case Action::completed_break:
        case Action::completed_session:
            view.start();
            rig.run_to_completion();
            break;
        case Action::refresh:
            view.refresh();
            break;
        case Action::new_app_lock:
            view.set_app_lock_system(rig.app_lock.get());
            break;
        case Action::refresh_in_session:
            view.start();
            view.pause();
            view.refresh();
            break;
        case Action::new_app_lock_in_session:
            view.start();
            view.set_app_lock_system(rig.app_lock.get());
            break;
        }
        QCOMPARE(view._selected_blocked_apps(), kept ? QStringList({ "Discord", "WhatsApp" }) : QStringList());
    }

    void start_asks_for_the_ticked_labels_unchanged()
    {
        FocusRig rig(false);
        rig.app_lock->blocked_apps = QStringList { "Arcade", "Chat" };
        rig.app_lock->limited_apps = LimitedApps { { "Video", 20 } };
        FocusView &view = *rig.view;
        view.set_app_lock_system(rig.app_lock.get());
        rig.set_ticked(QStringLiteral("Video (20 min cap)"), true);
        rig.set_ticked(QStringLiteral("Chat"), true);
        QCOMPARE(view._selected_blocked_apps(), QStringList({ "Chat", "Video (20 min cap)" }));
        view.mode_combo()->setCurrentIndex(1);
        view.start();
        const QList<QStringList> asked { { "Chat", "Video (20 min cap)" } };
        QCOMPARE(rig.app_lock->focus_block_calls, asked);
        view.pause();
        view.start();
        QCOMPARE(rig.app_lock->focus_block_calls, asked);
        view.reset();
        view.start();
        QCOMPARE(rig.app_lock->focus_block_calls, asked + asked);
    }

    // While a session holds applications back the engine lists them among its blocks; a rebuild
    // of the choices then still shows the list as it was, with its ticks, and clears nothing.
    void rebuild_during_a_session_shows_the_list_as_it_was_data()
    {
        QTest::addColumn<QStringList>("blocked");
        QTest::addColumn<LimitedApps>("limited");
        QTest::addColumn<QStringList>("ticked");
        QTest::addColumn<QStringList>("blocked_during"); // what the engine lists while it runs
        QTest::addColumn<QStringList>("labels");
        QTest::addColumn<QString>("status");
        QTest::newRow("a capped application")
            << QStringList {} << LimitedApps { { "Xlogo", 600 } } << QStringList { "Xlogo (600 min cap)" }
            << QStringList { "Xlogo" } << QStringList { "Xlogo (600 min cap)" } << kConfigured;
        QTest::newRow("a suggestion") << QStringList {} << LimitedApps {} << QStringList { "Discord" }
                                      << QStringList { "Discord" }
                                      << QStringList { "Chrome", "Discord", "YouTube", "WhatsApp" } << kSuggested;
        QTest::newRow("a full block") << QStringList { "Arcade" } << LimitedApps {} << QStringList { "Arcade" }
                                      << QStringList { "Arcade" } << QStringList { "Arcade" } << kConfigured;
        QTest::newRow("a block added meanwhile")
            << QStringList { "Arcade" } << LimitedApps { { "Video", 20 } } << QStringList { "Video (20 min cap)" }
            << QStringList { "Arcade", "Chat", "Video" } << QStringList { "Arcade", "Chat", "Video (20 min cap)" }
            << kConfigured;
    }
    void rebuild_during_a_session_shows_the_list_as_it_was()
    {
        QFETCH(QStringList, blocked);
        QFETCH(LimitedApps, limited);
        QFETCH(QStringList, ticked);
        QFETCH(QStringList, blocked_during);
        QFETCH(QStringList, labels);
        QFETCH(QString, status);
        FocusRig rig;
        rig.app_lock->blocked_apps = blocked;
        rig.app_lock->limited_apps = limited;
        FocusView &view = *rig.view;
        view.refresh();
        for (const QString &label : ticked)
            rig.set_ticked(label, true);
        view.start();
        rig.app_lock->blocked_apps = blocked_during;
        Q_EMIT rig.app_lock->restrictions_changed();
        view.refresh();
        QCOMPARE(choice_labels(view), labels);
        QCOMPARE(view._selected_blocked_apps(), ticked);
        QCOMPARE(view.apps_status->text(), status);
        QCOMPARE(rig.lock_calls(), QStringList { "app_lock start_focus_blocks" });
        QVERIFY(view.running());

        // Once the session is over, the engine's list is the list again, unticked.
        rig.app_lock->blocked_apps = blocked;
        rig.run_to_completion();
        QVERIFY(view._selected_blocked_apps().isEmpty());
    }

    void record_keeps_what_was_asked_after_a_mid_session_refresh()
    {
        ScopedTimeZone zone(QStringLiteral("UTC0"));
        DbFixture db(true, QStringLiteral("2025-06-03 09:00:00"));
        auto log = std::make_shared<ShellLog>();
        FakeAppLockFacade app_lock(log);
        app_lock.blocked_apps = QStringList { "Arcade", "Chat" };
        app_lock.limited_apps = LimitedApps { { "Video", 20 } };
        FakeDialogs dialogs;
        FocusView view(&app_lock, std::make_shared<DatabaseFocusStore>(db.database()), db.clock(), dialogs);
        const auto tick = [&](const QString &label) {
            for (const auto &[text, box] : view.block_checkboxes) {
                if (text == label)
                    box->setChecked(true);
            }
        };
        tick(QStringLiteral("Arcade"));
        tick(QStringLiteral("Chat"));
        view.start();
        view.refresh(); // as the shell's refresh at midnight does
        QCOMPARE(view._selected_blocked_apps(), QStringList({ "Arcade", "Chat" }));
        tick(QStringLiteral("Video (20 min cap)"));
        for (int i = 0; i < 1501; ++i) {
            db.clock().advance(1);
            view.tick();
        }
        QCOMPARE(db.scalar(QStringLiteral("SELECT apps_blocked FROM focus_sessions")).toString(),
            QStringLiteral("Arcade, Chat"));
        QCOMPARE(card_texts(view, 0).last(), QStringLiteral("Apps held back: Arcade, Chat"));
    }

    // A cap added in the app lock shows among the choices at once; the running session keeps
    // what it asked to hold back and records it.
    void choices_follow_the_app_lock_rules()
    {
        FocusRig rig;
        FocusView &view = *rig.view;
        QCOMPARE(view.apps_status->text(), kSuggested);
        rig.set_ticked(QStringLiteral("Discord"), true);
        view.start();
        rig.app_lock->limited_apps = LimitedApps { { "xcalc", 1 } };
        Q_EMIT rig.app_lock->restrictions_changed();
        QCOMPARE(choice_labels(view), QStringList { "xcalc (1 min cap)" });
        QCOMPARE(view.apps_status->text(), kConfigured);
        QVERIFY(view.running());
        QCOMPARE(rig.lock_calls(), QStringList { "app_lock start_focus_blocks" });
        rig.run_to_completion();
        QCOMPARE(rig.store->saved.size(), 1);
        QCOMPARE(rig.store->saved.first().apps_blocked, QStringLiteral("Discord"));
    }

    // Only the app lock the view was handed last is followed.
    void a_replaced_app_lock_is_no_longer_followed()
    {
        FocusRig rig;
        FocusView &view = *rig.view;
        FakeAppLockFacade other(rig.log);
        other.blocked_apps = QStringList { "Arcade" };
        view.set_app_lock_system(&other);
        QCOMPARE(choice_labels(view), QStringList { "Arcade" });
        rig.app_lock->blocked_apps = QStringList { "Chat" };
        Q_EMIT rig.app_lock->restrictions_changed();
        QCOMPARE(choice_labels(view), QStringList { "Arcade" });
        other.blocked_apps = QStringList { "Arcade", "Video" };
        Q_EMIT other.restrictions_changed();
        QCOMPARE(choice_labels(view), QStringList({ "Arcade", "Video" }));
        view.set_app_lock_system(nullptr);
        Q_EMIT other.restrictions_changed();
        QCOMPARE(view.apps_status->text(), kSuggested);
    }

    void outside_names_show_literally()
    {
        FocusRig rig;
        rig.app_lock->blocked_apps = QStringList { "<b>y</b>", "AT&T" };
        FocusView &view = *rig.view;
        view.refresh();
        QCOMPARE(choice_labels(view), QStringList({ "<b>y</b>", "AT&T" }));
        QCOMPARE(view.block_checkboxes[0].second->text(), QStringLiteral("<b>y</b>"));
        // "&" would mark a shortcut and vanish from the shown name.
        QCOMPARE(view.block_checkboxes[1].second->text(), QStringLiteral("AT&&T"));
        view.block_checkboxes[1].second->setChecked(true);
        view.start();
        QCOMPARE(rig.app_lock->focus_block_calls, QList<QStringList> { QStringList { "AT&T" } });
    }
};

NORVELLIX_TEST_CLASS(TestFocusChoices)

#include "test_focus_choices.moc"
