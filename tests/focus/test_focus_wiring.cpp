#include "focus_rig.h"
#include "platform/fake/fake_session_autostart.h"
#include "support/diag_capture.h"
#include "support/shell_fixture.h"
#include "support/test_main.h"

#include "app/main_window.h"
#include "views/view_factory.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QPointer>
#include <QTabWidget>
#include <QTest>

using namespace norvellix;
using namespace norvellix::test;

class TestFocusWiring : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void program_builds_the_real_focus_view()
    {
        DbFixture db;
        FakeDialogs dialogs;
        FakeSessionAutostart autostart;
        DefaultViewFactory factory(db.database(), db.clock(), dialogs, autostart);
        std::unique_ptr<FocusViewBase> view = factory.create_focus_view(nullptr);
        QVERIFY(dynamic_cast<FocusView *>(view.get()));
        QCOMPARE(choice_labels(*static_cast<FocusView *>(view.get())),
            QStringList({ "Chrome", "Discord", "YouTube", "WhatsApp" }));
    }

    void start_focus_session_drives_the_real_view_data()
    {
        QTest::addColumn<int>("minutes");
        QTest::addColumn<int>("selected_before");
        QTest::addColumn<QString>("mode");
        QTest::newRow("45 selects deep work") << 45 << 0 << "deep";
        QTest::newRow("30 starts the current type") << 30 << 2 << "flow";
        QTest::newRow("15 never selects the break") << 15 << 0 << "focus";
    }
    void start_focus_session_drives_the_real_view()
    {
        QFETCH(int, minutes);
        QFETCH(int, selected_before);
        ShellFixture fixture;
        FocusViewFactory views(fixture.db.database(), fixture.db.clock(), fixture.dialogs);
        fixture.services.other_views = &views;
        NorvellixApp &app = fixture.start(true);
        FocusView &view = *views.focus;
        view.mode_combo()->setCurrentIndex(selected_before);
        QVERIFY(QMetaObject::invokeMethod(&app, "start_focus_session", Qt::QueuedConnection, Q_ARG(int, minutes)));
        QTRY_VERIFY(view.running());
        QTEST(view.mode(), "mode");
        QCOMPARE(view.remaining(), view.mode_seconds());
        QCOMPARE(app.main_window->tabs->currentWidget(), &view);
        QVERIFY(app.isVisible());
    }

    void shell_hands_its_app_lock_to_the_choices()
    {
        ShellFixture fixture;
        FocusViewFactory views(fixture.db.database(), fixture.db.clock(), fixture.dialogs);
        fixture.services.other_views = &views;
        NorvellixApp &app = fixture.start(true);
        QCOMPARE(choice_labels(*views.focus), QStringList({ "Chrome", "Discord", "YouTube", "WhatsApp" }));
        fixture.services.app_lock->blocked_apps = QStringList { "Arcade" };
        fixture.services.app_lock->limited_apps = LimitedApps { { "Video", 20 } };
        app.main_window->set_app_lock_system(fixture.services.app_lock);
        QCOMPARE(choice_labels(*views.focus), QStringList({ "Arcade", "Video (20 min cap)" }));
    }

    // A theme change builds the focus page anew; the open session goes on in the new page as it
    // stood, holds back what it held, and is stored once, at its end.
    void theme_change_keeps_the_open_session_data()
    {
        QTest::addColumn<bool>("paused");
        QTest::newRow("running") << false;
        QTest::newRow("paused") << true;
    }
    void theme_change_keeps_the_open_session()
    {
        QFETCH(bool, paused);
        ShellFixture fixture;
        FocusViewFactory views(fixture.db.database(), fixture.db.clock(), fixture.dialogs);
        fixture.services.other_views = &views;
        NorvellixApp &app = fixture.start(true);
        FakeAppLockFacade &lock = *fixture.services.app_lock;
        lock.blocked_apps = QStringList { "Arcade", "Chat" };
        app.main_window->set_app_lock_system(&lock);
        QPointer<FocusView> old_view = views.focus;
        old_view->mode_combo()->setCurrentIndex(1);
        old_view->goal_input->setText(QStringLiteral("Draft the report"));
        old_view->block_checkboxes.at(1).second->setChecked(true);
        old_view->start();
        for (int i = 0; i < 200; ++i) {
            fixture.db.clock().advance(1);
            old_view->tick();
        }
        if (paused)
            old_view->pause();
        const int left = old_view->remaining();
        QCOMPARE(left, 2700 - 200);

        app.change_theme(QStringLiteral("light"));
        ShellFixture::delete_old_windows();
        QVERIFY(!old_view);
        FocusView &view = *views.focus;
        QVERIFY(view.has_open_session());
        QCOMPARE(view.running(), !paused);
        QCOMPARE(view.timer()->isActive(), !paused);
        QCOMPARE(view.mode(), QStringLiteral("deep"));
        QCOMPARE(view.mode_combo()->currentIndex(), 1);
        QCOMPARE(view.remaining(), left);
        QCOMPARE(view.goal_input->text(), QStringLiteral("Draft the report"));
        QCOMPARE(view.session_hint->text(),
            paused ? FocusView::kPauseHint : FocusView::active_hint(QStringLiteral("Draft the report")));
        QCOMPARE(choice_labels(view), QStringList({ "Arcade", "Chat" }));
        QVERIFY(!view.block_checkboxes.at(0).second->isChecked());
        QVERIFY(view.block_checkboxes.at(1).second->isChecked());
        // The app lock still holds back what the session asked for, and was asked once.
        QCOMPARE(lock.focus_block_calls, QList<QStringList> { QStringList { "Chat" } });
        QCOMPARE(fixture.log->count(QStringLiteral("app_lock clear_focus_blocks")), 0);

        // Quitting still asks first, since the session is open.
        fixture.services.tray->available = false;
        fixture.dialogs.answers = { QMessageBox::Cancel };
        QCloseEvent close;
        QCoreApplication::sendEvent(&app, &close);
        QVERIFY(!close.isAccepted());
        QCOMPARE(fixture.dialogs.shown.size(), 1);
        QVERIFY(fixture.dialogs.shown.at(0).text.startsWith(QStringLiteral("A focus session is running.")));

        if (paused)
            view.start();
        while (view.has_open_session()) {
            fixture.db.clock().advance(1);
            view.tick();
        }
        QCOMPARE(fixture.db.scalar(QStringLiteral("SELECT COUNT(*) FROM focus_sessions")).toInt(), 1);
        QCOMPARE(fixture.db.scalar(QStringLiteral("SELECT session_goal || '|' || apps_blocked || '|' || duration "
                                                  "|| '|' || session_mode FROM focus_sessions"))
                     .toString(),
            QStringLiteral("Draft the report|Chat|2700|Deep Work"));
        QCOMPARE(fixture.log->count(QStringLiteral("app_lock clear_focus_blocks")), 1);
    }

    // The tray's "Quit Norvellix" during a session asks as closing the window does, once; a
    // cancel keeps the session as it was, a yes quits as any quit does (the stop sequence, no
    // session stored: it did not run to its end).
    void tray_quit_during_a_session_asks_first_data()
    {
        QTest::addColumn<bool>("paused");
        QTest::addColumn<int>("answer");
        const int yes = QMessageBox::Yes;
        const int cancel = QMessageBox::Cancel;
        QTest::newRow("running, cancel") << false << cancel;
        QTest::newRow("running, yes") << false << yes;
        QTest::newRow("paused, cancel") << true << cancel;
        QTest::newRow("paused, yes") << true << yes;
    }
    void tray_quit_during_a_session_asks_first()
    {
        QFETCH(bool, paused);
        QFETCH(int, answer);
        const bool quits = answer == QMessageBox::Yes;
        ShellFixture fixture;
        FocusViewFactory views(fixture.db.database(), fixture.db.clock(), fixture.dialogs);
        fixture.services.other_views = &views;
        NorvellixApp &app = fixture.start();
        FocusView &view = *views.focus;
        view.goal_input->setText(QStringLiteral("Draft the report"));
        view.start();
        for (int i = 0; i < 60; ++i) {
            fixture.db.clock().advance(1);
            view.tick();
        }
        if (paused)
            view.pause();
        fixture.log->calls.clear();
        fixture.dialogs.answers = { static_cast<QMessageBox::StandardButton>(answer) };
        // Asked again while the question is open, from the tray and from the window: still one
        // question.
        fixture.dialogs.on_message_box = [&](const MessageBoxRequest &) {
            fixture.services.tray->quit_action->trigger();
            QCloseEvent close;
            QCoreApplication::sendEvent(&app, &close);
            QVERIFY(!close.isAccepted());
        };

        fixture.services.tray->quit_action->trigger();

        QCOMPARE(fixture.dialogs.shown.size(), 1);
        const MessageBoxRequest &box = fixture.dialogs.shown.first();
        QCOMPARE(
            box.text, QStringLiteral("A focus session is running. Quitting Norvellix ends it.\n\nQuit Norvellix now?"));
        QCOMPARE(box.buttons, QMessageBox::Yes | QMessageBox::Cancel);
        QCOMPARE(box.default_button, QMessageBox::Cancel);
        QCOMPARE(box.parent, &app);
        QCOMPARE(app.quit_requested(), quits);
        QCOMPARE(fixture.log->count(QStringLiteral("quit")), quits ? 1 : 0);
        QCOMPARE(fixture.log->count(QStringLiteral("monitor stop")), quits ? 1 : 0);
        QCOMPARE(fixture.log->count(QStringLiteral("app_lock stop")), quits ? 1 : 0);
        QCOMPARE(fixture.db.scalar(QStringLiteral("SELECT COUNT(*) FROM focus_sessions")).toInt(), 0);
        if (!quits) {
            QVERIFY(view.has_open_session());
            QCOMPARE(view.running(), !paused);
            QCOMPARE(view.remaining(), 1500 - 60);
            QCOMPARE(fixture.log->count(QStringLiteral("app_lock clear_focus_blocks")), 0);
        }

        // Without a session the tray quits at once.
        if (!quits) {
            view.reset();
            fixture.dialogs.on_message_box = {};
            fixture.services.tray->quit_action->trigger();
            QCOMPARE(fixture.dialogs.shown.size(), 1);
            QCOMPARE(fixture.log->count(QStringLiteral("quit")), 1);
        }
    }

    // A termination request while the question is open quits without waiting for the answer,
    // and the answer then quits nothing a second time.
    void a_termination_request_while_the_quit_question_is_open_quits_once()
    {
        ShellFixture fixture;
        FocusViewFactory views(fixture.db.database(), fixture.db.clock(), fixture.dialogs);
        fixture.services.other_views = &views;
        NorvellixApp &app = fixture.start();
        views.focus->start();
        fixture.log->calls.clear();
        fixture.dialogs.answers = { QMessageBox::Yes };
        fixture.dialogs.on_message_box = [&](const MessageBoxRequest &) { app.quit_application(); };
        DiagCapture diag;
        fixture.services.tray->quit_action->trigger();
        QCOMPARE(fixture.dialogs.shown.size(), 1);
        QCOMPARE(diag.lines().count(QStringLiteral("Shutting down Norvellix...")), 1);
        QCOMPARE(fixture.log->count(QStringLiteral("quit")), 1);
        QCOMPARE(fixture.log->count(QStringLiteral("monitor stop")), 1);
    }

    // The engine lists what a session holds back among its blocks; the page built by a theme
    // change still offers a capped application once, under its cap label and ticked.
    void the_rebuilt_page_shows_the_held_back_list_as_it_was()
    {
        ShellFixture fixture;
        FocusViewFactory views(fixture.db.database(), fixture.db.clock(), fixture.dialogs);
        fixture.services.other_views = &views;
        NorvellixApp &app = fixture.start(true);
        FakeAppLockFacade &lock = *fixture.services.app_lock;
        lock.limited_apps = LimitedApps { { "Xlogo", 600 } };
        app.main_window->set_app_lock_system(&lock);
        views.focus->goal_input->setText(QStringLiteral("Write"));
        views.focus->block_checkboxes.at(0).second->setChecked(true);
        views.focus->start();
        lock.blocked_apps = QStringList { "Xlogo" };

        app.change_theme(QStringLiteral("light"));
        ShellFixture::delete_old_windows();
        FocusView &view = *views.focus;
        QVERIFY(view.running());
        QCOMPARE(choice_labels(view), QStringList { "Xlogo (600 min cap)" });
        QCOMPARE(view._selected_blocked_apps(), QStringList { "Xlogo (600 min cap)" });
        // A later change of the rules keeps it so.
        Q_EMIT lock.restrictions_changed();
        QCOMPARE(choice_labels(view), QStringList { "Xlogo (600 min cap)" });
        QCOMPARE(view._selected_blocked_apps(), QStringList { "Xlogo (600 min cap)" });
        QCOMPARE(lock.focus_block_calls, QList<QStringList> { QStringList { "Xlogo (600 min cap)" } });
    }
};

NORVELLIX_TEST_CLASS(TestFocusWiring)

#include "test_focus_wiring.moc"
