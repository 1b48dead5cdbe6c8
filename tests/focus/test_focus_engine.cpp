#include "focus_rig.h"
#include "support/diag_capture.h"
#include "support/shell_fixture.h"
#include "support/test_main.h"

#include "app/main_window.h"

#include <QLabel>
#include <QSignalSpy>
#include <QTest>

using namespace norvellix;
using namespace norvellix::test;

namespace {

const QString kIdleHint
    = QStringLiteral("Choose a session type, define what matters, and start when you are ready to protect that time.");
const QString kPauseHint
    = QStringLiteral("Session paused. Resume when you are ready to return to the same block of work.");
const QString kDoneHint = QStringLiteral(
    "Session completed. Take a breath, capture what you finished, then choose your next block intentionally.");
const QString kActivePlain
    = QStringLiteral("Session is active. Stay with the task you chose and let Norvellix hold the line for you.");

QString active_with(const QString &goal)
{
    return QStringLiteral("Session is active. Keep pulling toward this outcome: ") + goal;
}

enum class From { idle, running, paused };
enum class Event { start, pause, reset, other_type, same_type };

} // namespace

Q_DECLARE_METATYPE(From)
Q_DECLARE_METATYPE(Event)

class TestFocusEngine : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void new_view_is_an_idle_sprint()
    {
        FocusRig rig;
        FocusView &view = *rig.view;
        QCOMPARE(view.mode(), QStringLiteral("focus"));
        QCOMPARE(view.mode_seconds(), 1500);
        QCOMPARE(view.remaining(), 1500);
        QVERIFY(!view.running());
        QVERIFY(!view.has_open_session());
        QVERIFY(view.timer());
        QCOMPARE(view.timer()->parent(), &view);
        QCOMPARE(view.timer()->interval(), 1000);
        QCOMPARE(view.timer()->timerType(), Qt::PreciseTimer);
        QVERIFY(!view.timer()->isSingleShot());
        QVERIFY(!view.timer()->isActive());
        QCOMPARE(view.mode_combo()->count(), 4);
        QCOMPARE(view.mode_combo()->currentIndex(), 0);
        QCOMPARE(view.session_hint->text(), kIdleHint);
        QCOMPARE(view.session_hint->textFormat(), Qt::PlainText);
        QCOMPARE(view.timer_display->seconds(), 1500);
        QCOMPARE(view.timer_display->mode(), QStringLiteral("focus"));
        QCOMPARE(view.hero_chip_3->text(), QStringLiteral("Next up: Quick Sprint"));
        QVERIFY(rig.lock_calls().isEmpty());
    }

    void modes_and_their_names_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("key");
        QTest::addColumn<int>("seconds");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("focus_type");
        QTest::newRow("sprint") << 0 << "focus" << 1500 << "Quick Sprint" << true;
        QTest::newRow("deep") << 1 << "deep" << 2700 << "Deep Work" << true;
        QTest::newRow("flow") << 2 << "flow" << 3600 << "Flow Block" << true;
        QTest::newRow("break") << 3 << "reset" << 900 << "Reset Break" << false;
    }
    void modes_and_their_names()
    {
        QFETCH(int, index);
        QFETCH(QString, name);
        FocusRig rig;
        QVERIFY(&FocusView::MODES == &FocusViewBase::MODES);
        rig.view->mode_combo()->setCurrentIndex((index + 1) % 4);
        rig.view->mode_combo()->setCurrentIndex(index);
        QTEST(rig.view->mode(), "key");
        QTEST(rig.view->mode_seconds(), "seconds");
        QTEST(rig.view->remaining(), "seconds");
        QCOMPARE(rig.view->_mode_name(), name);
        QTEST(rig.view->_is_focus_mode(), "focus_type");
        QCOMPARE(rig.view->chip_mode->value_label->text(), name);
        QCOMPARE(rig.view->hero_chip_3->text(), QStringLiteral("Next up: ") + name);
        QCOMPARE(rig.view->timer_display->seconds(), rig.view->mode_seconds());
    }

    void other_keys_are_a_focus_session()
    {
        QCOMPARE(FocusView::mode_name(u"custom"), QStringLiteral("Focus Session"));
        QCOMPARE(FocusView::mode_name(u""), QStringLiteral("Focus Session"));
        QCOMPARE(FocusView::mode_name(u"Deep"), QStringLiteral("Focus Session"));
    }

    void transitions_data()
    {
        QTest::addColumn<From>("from");
        QTest::addColumn<Event>("event");
        QTest::addColumn<bool>("running");
        QTest::addColumn<bool>("open");
        QTest::addColumn<int>("remaining");
        QTest::addColumn<QString>("hint");
        QTest::addColumn<int>("started"); // focus_started signals of the event
        QTest::addColumn<QStringList>("lock"); // app lock calls of the event
        QTest::addColumn<QString>("goal");

        const QString goal = QStringLiteral("  Second draft ");
        const QStringList none;
        const QStringList blocks { "app_lock start_focus_blocks" };
        const QStringList clear { "app_lock clear_focus_blocks" };
        QTest::newRow("idle start") << From::idle << Event::start << true << true << 1500 << active_with("Second draft")
                                    << 1 << blocks << goal;
        QTest::newRow("running start") << From::running << Event::start << true << true << 1490 << active_with("First")
                                       << 0 << none << goal;
        QTest::newRow("paused start resumes")
            << From::paused << Event::start << true << true << 1490 << active_with("Second draft") << 1 << none << goal;
        QTest::newRow("idle pause") << From::idle << Event::pause << false << false << 1500 << kPauseHint << 0 << none
                                    << goal;
        // The 30 s that pass before the event count for a running session: a pause keeps what is left.
        QTest::newRow("running pause") << From::running << Event::pause << false << true << 1460 << kPauseHint << 0
                                       << none << goal;
        QTest::newRow("paused pause") << From::paused << Event::pause << false << true << 1490 << kPauseHint << 0
                                      << none << goal;
        QTest::newRow("idle reset") << From::idle << Event::reset << false << false << 1500 << kIdleHint << 0 << clear
                                    << "";
        QTest::newRow("running reset") << From::running << Event::reset << false << false << 1500 << kIdleHint << 0
                                       << clear << "";
        QTest::newRow("paused reset") << From::paused << Event::reset << false << false << 1500 << kIdleHint << 0
                                      << clear << "";
        QTest::newRow("idle other type") << From::idle << Event::other_type << false << false << 2700 << kIdleHint << 0
                                         << none << goal;
        QTest::newRow("running other type") << From::running << Event::other_type << false << false << 2700
                                            << active_with("First") << 0 << clear << goal;
        QTest::newRow("paused other type")
            << From::paused << Event::other_type << false << false << 2700 << kPauseHint << 0 << clear << goal;
        QTest::newRow("running same type")
            << From::running << Event::same_type << true << true << 1490 << active_with("First") << 0 << none << goal;
        QTest::newRow("paused same type")
            << From::paused << Event::same_type << false << true << 1490 << kPauseHint << 0 << none << goal;
    }
    void transitions()
    {
        QFETCH(From, from);
        QFETCH(Event, event);
        QFETCH(int, remaining);
        FocusRig rig;
        FocusView &view = *rig.view;
        view.goal_input->setText(QStringLiteral("First"));
        if (from != From::idle) {
            view.start();
            rig.run(10);
            if (from == From::paused)
                view.pause();
        }
        const auto started_at = view.session_started_at();
        rig.log->calls.clear();
        view.goal_input->setText(QStringLiteral("  Second draft "));
        rig.db.clock().advance(30);
        QSignalSpy started(&view, &FocusViewBase::focus_started);

        switch (event) {
        case Event::start:
            view.start();
            break;
        case Event::pause:
            view.pause();
            break;
        case Event::reset:
            view.reset();
            break;
        case Event::other_type:
            view.mode_combo()->setCurrentIndex(1);
            break;
        case Event::same_type:
            view.mode_combo()->setCurrentIndex(0);
            break;
        }

        QTEST(view.running(), "running");
        QTEST(view.timer()->isActive(), "running");
        QTEST(view.has_open_session(), "open");
        QCOMPARE(view.remaining(), remaining);
        QCOMPARE(view.timer_display->seconds(), remaining);
        QTEST(view.session_hint->text(), "hint");
        QTEST(static_cast<int>(started.count()), "started");
        QTEST(rig.lock_calls(), "lock");
        QTEST(view.goal_input->text(), "goal");
        if (view.has_open_session() && from != From::idle)
            QCOMPARE(view.session_started_at(), started_at); // a resume keeps the first start
        if (from == From::idle && view.has_open_session())
            QCOMPARE(view.session_started_at(), std::optional<WallTime>(rig.db.clock().now()));
        if (from == From::paused && event == Event::start)
            QVERIFY(view.timer()->remainingTime() > 900); // a fresh interval
        QVERIFY(rig.store->saved.isEmpty());
    }

    void without_an_app_lock_nothing_is_asked_or_cleared()
    {
        FocusRig rig(false);
        rig.add_choices({ "Chat" });
        rig.set_ticked(QStringLiteral("Chat"), true);
        rig.view->start();
        rig.view->mode_combo()->setCurrentIndex(2);
        rig.view->start();
        rig.view->reset();
        rig.view->start();
        rig.run_to_completion();
        QVERIFY(rig.log->calls.isEmpty());
        QCOMPARE(rig.store->saved.size(), 1);
    }

    // The countdown runs to a deadline: ticks that come late (a busy or suspended machine) or
    // not at all in between neither stretch the session nor leave the dial behind.
    void countdown_ends_at_its_deadline_however_late_the_ticks_come_data()
    {
        QTest::addColumn<QList<double>>("tick_after"); // seconds of the clock before each tick
        QTest::addColumn<int>("shown"); // on the dial after the last tick
        QTest::addColumn<bool>("completed");
        QTest::newRow("one second short") << QList<double> { 1499 } << 1 << false;
        QTest::newRow("half a second short, rounded up") << QList<double> { 1499.5 } << 1 << false;
        QTest::newRow("at the deadline") << QList<double> { 1500 } << 0 << true;
        QTest::newRow("45 s of late ticks") << QList<double> { 100.9, 1444.6 } << 0 << true;
        QTest::newRow("the tick after a long stall") << QList<double> { 3, 2000 } << 0 << true;
        QTest::newRow("ticks just before the end") << QList<double> { 1000.25, 499.5 } << 1 << false;
    }
    void countdown_ends_at_its_deadline_however_late_the_ticks_come()
    {
        QFETCH(QList<double>, tick_after);
        QFETCH(int, shown);
        QFETCH(bool, completed);
        FocusRig rig;
        rig.view->start();
        const QString started = rig.db.clock().datetime_text();
        for (double seconds : tick_after) {
            rig.db.clock().advance(seconds);
            rig.view->tick();
        }
        QCOMPARE(rig.store->saved.size(), completed ? 1 : 0);
        if (completed) {
            // Idle again in the same type, the record stamped when the late tick came.
            QCOMPARE(rig.view->remaining(), 1500);
            QVERIFY(!rig.view->timer()->isActive());
            QCOMPARE(rig.store->saved.first().start_time, started);
            QCOMPARE(rig.store->saved.first().end_time, rig.db.clock().datetime_text());
            QCOMPARE(rig.store->saved.first().duration, std::optional<std::int64_t>(1500));
            return;
        }
        QCOMPARE(rig.view->remaining(), shown);
        QCOMPARE(rig.view->timer_display->seconds(), shown);
        QVERIFY(rig.view->running());
        // The next tick comes when the time left reaches its next whole second.
        QVERIFY(rig.view->timer()->isActive());
        QVERIFY(rig.view->timer()->interval() <= 1000);
    }

    // A pause keeps the time left, to the millisecond; the paused time does not count.
    void a_pause_keeps_the_time_left()
    {
        FocusRig rig;
        rig.view->start();
        rig.db.clock().advance(100.4);
        rig.view->pause();
        QCOMPARE(rig.view->remaining(), 1400); // 1399.6 s left, shown rounded up
        QCOMPARE(rig.view->timer_display->seconds(), 1400);
        rig.db.clock().advance(600);
        rig.view->start();
        QCOMPARE(rig.view->timer()->interval(), 600); // to the next whole second left
        rig.db.clock().advance(1399.5);
        rig.view->tick();
        QCOMPARE(rig.view->remaining(), 1);
        QVERIFY(rig.store->saved.isEmpty());
        rig.db.clock().advance(0.1);
        rig.view->tick();
        QCOMPARE(rig.store->saved.size(), 1);
    }

    void completed_sprint_is_saved_then_announced_in_order()
    {
        FocusRig rig(false);
        FocusView &view = *rig.view;
        view.goal_input->setText(QStringLiteral("  Draft chapter two  "));
        view.start();

        QList<FocusHistoryEntry> heard;
        QStringList seen; // what a listener sees at the announcement
        connect(&view, &FocusViewBase::focus_completed, &view, [&](const FocusHistoryEntry &entry) {
            heard.append(entry);
            seen << view.goal_input->text() << QString::number(rig.store->saved.size())
                 << (view.has_open_session() ? "open" : "closed") << view.session_hint->text();
        });
        rig.run(1501);

        QCOMPARE(rig.store->saved.size(), 1);
        const FocusSessionRecord &row = rig.store->saved[0];
        QCOMPARE(row.start_time, QStringLiteral("2025-06-03 09:00:00"));
        QCOMPARE(row.end_time, QStringLiteral("2025-06-03 09:25:00"));
        QCOMPARE(row.duration, std::optional<std::int64_t>(1500));
        QCOMPARE(row.session_goal, QStringLiteral("Draft chapter two"));
        QCOMPARE(row.session_mode, QStringLiteral("Quick Sprint"));
        QCOMPARE(row.apps_blocked, QString());

        const FocusHistoryEntry expected { QStringLiteral("Jun 03 09:25"), QStringLiteral("25:00"),
            QStringLiteral("Draft chapter two"), QStringLiteral("Quick Sprint"), QString() };
        QCOMPARE(heard.size(), 1);
        QCOMPARE(heard[0], expected);
        // Announced as over: the listeners' refresh shows the page without the session.
        QCOMPARE(seen, QStringList({ "  Draft chapter two  ", "1", "closed", kDoneHint }));

        QCOMPARE(view.goal_input->text(), QString());
        QVERIFY(!view.has_open_session());
        QVERIFY(!view.running());
        QCOMPARE(view.remaining(), 1500);
        QCOMPARE(view.timer_display->seconds(), 1500);
        QCOMPARE(view.session_hint->text(), kDoneHint);
    }

    void completion_clears_blocks_before_it_saves()
    {
        FocusRig rig;
        rig.view->start();
        int clears_at_save = -1;
        connect(rig.view.get(), &FocusViewBase::focus_completed, rig.view.get(),
            [&] { clears_at_save = rig.log->count(QStringLiteral("app_lock clear_focus_blocks")); });
        rig.run_to_completion();
        QCOMPARE(clears_at_save, 1);
        QCOMPARE(rig.lock_calls(), QStringList({ "app_lock start_focus_blocks", "app_lock clear_focus_blocks" }));
    }

    void entry_shows_the_planned_length_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<int>("pause_seconds");
        QTest::addColumn<QString>("end_time");
        QTest::addColumn<int>("duration");
        QTest::addColumn<QString>("entry_duration");
        QTest::newRow("deep") << 1 << 0 << "2025-06-03 09:45:00" << 2700 << "45:00";
        QTest::newRow("flow") << 2 << 0 << "2025-06-03 10:00:00" << 3600 << "60:00";
        QTest::newRow("sprint paused ten minutes") << 0 << 600 << "2025-06-03 09:35:00" << 1500 << "25:00";
    }
    void entry_shows_the_planned_length()
    {
        QFETCH(int, index);
        QFETCH(int, pause_seconds);
        QFETCH(int, duration);
        FocusRig rig;
        QSignalSpy completed(rig.view.get(), &FocusViewBase::focus_completed);
        rig.view->mode_combo()->setCurrentIndex(index);
        rig.view->start();
        rig.run(100);
        rig.view->pause();
        rig.db.clock().advance(pause_seconds);
        rig.view->start();
        rig.run_to_completion();
        QCOMPARE(rig.store->saved.size(), 1);
        QCOMPARE(rig.store->saved[0].start_time, QStringLiteral("2025-06-03 09:00:00"));
        QTEST(rig.store->saved[0].end_time, "end_time");
        QCOMPARE(rig.store->saved[0].duration, std::optional<std::int64_t>(duration));
        QCOMPARE(completed.count(), 1);
        QTEST(completed[0][0].value<FocusHistoryEntry>().duration, "entry_duration");
    }

    void failing_save_still_completes()
    {
        ScopedTimeZone zone(QStringLiteral("UTC0"));
        DbFixture db(true, QStringLiteral("2025-06-03 09:00:00"));
        db.add_abort_trigger(QStringLiteral("focus_sessions"), QStringLiteral("INSERT"));
        FakeDialogs dialogs;
        FocusView view(nullptr, std::make_shared<DatabaseFocusStore>(db.database()), db.clock(), dialogs);
        QSignalSpy completed(&view, &FocusViewBase::focus_completed);
        view.goal_input->setText(QStringLiteral("Write"));
        view.start();
        DiagCapture diag;
        db.clock().advance(1500);
        view.tick();
        QVERIFY(diag.contains(QStringLiteral("Error saving focus session: ")));
        QCOMPARE(completed.count(), 1);
        QCOMPARE(view.goal_input->text(), QString());
        QCOMPARE(db.count(QStringLiteral("focus_sessions")), 0);
        QVERIFY(!view.has_open_session());
    }

    void completed_break_shows_a_box_and_keeps_the_rest()
    {
        FocusRig rig;
        rig.add_choices({ "Chat", "Video (20 min cap)" });
        rig.set_ticked(QStringLiteral("Chat"), true);
        FocusView &view = *rig.view;
        view.mode_combo()->setCurrentIndex(3);
        view.goal_input->setText(QStringLiteral("Stretch"));
        QSignalSpy completed(&view, &FocusViewBase::focus_completed);
        int remaining_in_box = -1;
        rig.dialogs.on_message_box = [&](const MessageBoxRequest &) { remaining_in_box = view.remaining(); };
        view.start();
        rig.run(901);

        QCOMPARE(rig.lock_calls(), QStringList { "app_lock clear_focus_blocks" });
        QCOMPARE(rig.dialogs.shown.size(), 1);
        QCOMPARE(rig.dialogs.shown[0].parent, &view);
        QCOMPARE(rig.dialogs.shown[0].icon, QMessageBox::Information);
        QCOMPARE(rig.dialogs.shown[0].title, QStringLiteral("Break Complete"));
        QCOMPARE(rig.dialogs.shown[0].text, QStringLiteral("Your reset break is complete."));
        QCOMPARE(remaining_in_box, 0);
        QVERIFY(rig.store->saved.isEmpty());
        QCOMPARE(completed.count(), 0);
        QCOMPARE(view.goal_input->text(), QStringLiteral("Stretch"));
        QCOMPARE(view._selected_blocked_apps(), QStringList { "Chat" });
        QVERIFY(!view.has_open_session());
        QCOMPARE(view.remaining(), 900);
        QCOMPARE(view.mode(), QStringLiteral("reset"));
        QCOMPARE(view.session_hint->text(), kDoneHint);
    }

    void same_type_from_the_shell_resumes()
    {
        FocusRig rig;
        FocusView &view = *rig.view;
        view.start();
        const auto first_start = view.session_started_at();
        rig.run(500);
        view.pause();
        view.mode_combo()->setCurrentIndex(0);
        view.start();
        QCOMPARE(view.remaining(), 1000);
        QVERIFY(view.running());
        QCOMPARE(view.session_started_at(), first_start);
        QCOMPARE(rig.log->count(QStringLiteral("app_lock start_focus_blocks")), 1);
    }

    void other_type_from_the_shell_drops_the_session_and_asks_again()
    {
        FocusRig rig;
        FocusView &view = *rig.view;
        view.start();
        rig.run(200);
        view.mode_combo()->setCurrentIndex(1);
        QVERIFY(!view.has_open_session());
        QVERIFY(!view.running());
        QCOMPARE(view.remaining(), 2700);
        rig.db.clock().advance(60);
        view.start();
        QCOMPARE(view.session_started_at(), std::optional<WallTime>(rig.db.clock().now()));
        QCOMPARE(rig.lock_calls(),
            QStringList(
                { "app_lock start_focus_blocks", "app_lock clear_focus_blocks", "app_lock start_focus_blocks" }));
        QVERIFY(rig.store->saved.isEmpty());
    }

    void entry_points_never_throw()
    {
        FocusRig rig;
        rig.log->failures.insert(QStringLiteral("app_lock start_focus_blocks"));
        DiagCapture diag;
        rig.view->start();
        QCOMPARE(diag.lines(), QStringList { "Focus session error: scripted failure: app_lock start_focus_blocks" });

        rig.log->failures = { QStringLiteral("app_lock clear_focus_blocks") };
        diag.clear();
        rig.view->reset();
        rig.view->mode_combo()->setCurrentIndex(2); // drops the session still open
        const QString line = QStringLiteral("Focus session error: scripted failure: app_lock clear_focus_blocks");
        QCOMPARE(diag.lines(), QStringList({ line, line }));
    }

    void failing_save_leaves_the_rest_of_the_completion_undone()
    {
        FocusRig rig(false);
        rig.store->failures.insert(QStringLiteral("save_focus_session"));
        QSignalSpy completed(rig.view.get(), &FocusViewBase::focus_completed);
        rig.view->goal_input->setText(QStringLiteral("Write"));
        rig.view->start();
        DiagCapture diag;
        rig.run_to_completion();
        QCOMPARE(diag.lines(), QStringList { "Focus session error: scripted failure: save_focus_session" });
        QCOMPARE(completed.count(), 0);
        QCOMPARE(rig.view->goal_input->text(), QStringLiteral("Write"));
        QVERIFY(!rig.view->timer()->isActive());
    }

    void deleted_app_lock_is_never_called()
    {
        FocusRig rig;
        rig.view->start();
        const QStringList before = rig.log->calls;
        rig.app_lock.reset();
        rig.view->reset();
        rig.view->start();
        rig.run_to_completion(); // its refresh reads no list either
        QCOMPARE(rig.log->calls, before);
    }

    void refresh_and_new_app_lock_leave_the_countdown_alone()
    {
        FocusRig rig;
        FocusView &view = *rig.view;
        view.start();
        rig.run(10);
        const auto started_at = view.session_started_at();
        FakeAppLockFacade other(rig.log);
        view.refresh();
        view.set_app_lock_system(&other);
        view.refresh();
        QVERIFY(view.running());
        QVERIFY(view.timer()->isActive());
        QCOMPARE(view.remaining(), 1490);
        QCOMPARE(view.timer_display->seconds(), 1490);
        QCOMPARE(view.session_started_at(), started_at);
        QCOMPARE(rig.log->count(QStringLiteral("app_lock clear_focus_blocks")), 0);
        view.set_app_lock_system(nullptr);
    }

    void record_names_what_the_session_asked_to_hold_back_data()
    {
        QTest::addColumn<bool>("with_app_lock");
        QTest::addColumn<QString>("recorded");
        QTest::newRow("app lock") << true << "A, B";
        QTest::newRow("no app lock") << false << "";
    }
    void record_names_what_the_session_asked_to_hold_back()
    {
        QFETCH(bool, with_app_lock);
        QFETCH(QString, recorded);
        FocusRig rig(with_app_lock);
        rig.app_lock->focus_blocks_result = false; // whatever the answer
        rig.add_choices({ "A", "B", "C" });
        rig.set_ticked(QStringLiteral("A"), true);
        rig.set_ticked(QStringLiteral("B"), true);
        QSignalSpy completed(rig.view.get(), &FocusViewBase::focus_completed);
        rig.view->start();
        rig.set_ticked(QStringLiteral("A"), false);
        rig.set_ticked(QStringLiteral("C"), true);
        rig.run_to_completion();
        QCOMPARE(rig.store->saved.size(), 1);
        QCOMPARE(rig.store->saved[0].apps_blocked, recorded);
        QCOMPARE(completed.count(), 1);
        QCOMPARE(completed[0][0].value<FocusHistoryEntry>().blocked_apps, recorded);
        if (with_app_lock)
            QCOMPARE(rig.app_lock->focus_block_calls, QList<QStringList> { QStringList({ "A", "B" }) });
    }

    // The rebuilt page carries the session on, so nothing releases what it holds back.
    void window_rebuild_keeps_an_open_session_and_its_blocks_data()
    {
        QTest::addColumn<bool>("open_session");
        QTest::newRow("running") << true;
        QTest::newRow("idle") << false;
    }
    void window_rebuild_keeps_an_open_session_and_its_blocks()
    {
        QFETCH(bool, open_session);
        ShellFixture fixture;
        FocusViewFactory views(fixture.db.database(), fixture.db.clock(), fixture.dialogs);
        fixture.services.other_views = &views;
        NorvellixApp &app = fixture.start(true);
        QPointer<FocusView> old_view = views.focus;
        QVERIFY(old_view);
        QCOMPARE(app.main_window->focus_view, old_view.data());
        if (open_session)
            old_view->start();
        fixture.log->calls.clear();
        app.change_theme(QStringLiteral("light"));
        ShellFixture::delete_old_windows();
        QVERIFY(old_view.isNull());
        QCOMPARE(fixture.log->count(QStringLiteral("app_lock clear_focus_blocks")), 0);
        QCOMPARE(fixture.log->count(QStringLiteral("app_lock start_focus_blocks")), 0);
        QCOMPARE(views.focus->has_open_session(), open_session);
    }
};

NORVELLIX_TEST_CLASS(TestFocusEngine)

#include "test_focus_engine.moc"
