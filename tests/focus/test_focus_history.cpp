#include "focus_rig.h"
#include "support/diag_capture.h"
#include "support/shell_fixture.h"
#include "support/test_main.h"

#include "app/main_window.h"

#include <QBoxLayout>
#include <QSignalSpy>
#include <QTest>

#include <stdexcept>

using namespace norvellix;
using namespace norvellix::test;

namespace {

FocusHistoryRow row_with(const QString &start_time, std::int64_t duration, const QString &mode = QString())
{
    FocusHistoryRow row;
    row.start_time = start_time;
    row.duration = duration;
    row.session_mode = mode;
    return row;
}

FocusSessionRecord stored_session(const QString &start_time, const QString &goal)
{
    FocusSessionRecord record;
    record.start_time = start_time;
    record.end_time = start_time;
    record.duration = 1500;
    record.session_goal = goal;
    record.session_mode = QStringLiteral("Quick Sprint");
    return record;
}

} // namespace

Q_DECLARE_METATYPE(norvellix::TodayFocusSessions)

class TestFocusHistory : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void newest_eight_with_the_newest_on_top()
    {
        ScopedTimeZone zone(QStringLiteral("UTC0"));
        DbFixture db(true, QStringLiteral("2025-06-03 20:00:00"));
        for (int hour = 8; hour < 18; ++hour)
            db.database().save_focus_session(
                stored_session(QStringLiteral("2025-06-03 %1:00:00").arg(hour, 2, 10, QLatin1Char('0')),
                    QStringLiteral("goal %1").arg(hour)));
        FakeDialogs dialogs;
        FocusView view(nullptr, std::make_shared<DatabaseFocusStore>(db.database()), db.clock(), dialogs);
        QCOMPARE(view.history_list->count(), 8);
        for (int row = 0; row < 8; ++row) {
            const int hour = 17 - row;
            QCOMPARE(card_texts(view, row),
                QStringList({ QStringLiteral("Jun 03 %1:00").arg(hour), "25:00", "Quick Sprint",
                    QStringLiteral("Goal: goal %1").arg(hour), "Apps held back: none selected" }));
        }
    }

    void history_is_read_eight_at_a_time()
    {
        FocusRig rig;
        QVERIFY(rig.store->calls.contains(QStringLiteral("get_recent_focus_history 8")));
    }

    void completed_session_stays_on_top_through_the_reloads()
    {
        ScopedTimeZone zone(QStringLiteral("UTC0"));
        ShellFixture fixture;
        fixture.db.clock().set_local(QStringLiteral("2025-06-03 09:00:00"));
        fixture.db.database().save_focus_session(stored_session(QStringLiteral("2025-06-03 08:00:00"), "earlier"));
        fixture.db.database().save_focus_session(stored_session(QStringLiteral("2025-06-02 08:00:00"), "yesterday"));
        FocusViewFactory views(fixture.db.database(), fixture.db.clock(), fixture.dialogs);
        fixture.services.other_views = &views;
        NorvellixApp &app = fixture.start(true);
        FocusView &view = *views.focus;
        QCOMPARE(card_texts(view, 0)[3], QStringLiteral("Goal: earlier"));
        view.goal_input->setText(QStringLiteral("Now"));
        view.start();
        for (int i = 0; i < 1501; ++i) {
            fixture.db.clock().advance(1);
            view.tick();
        }
        // Reloaded from the store, a card shows when the session started.
        const QStringList top { "Jun 03 09:00", "25:00", "Quick Sprint", "Goal: Now", "Apps held back: none selected" };
        QCOMPARE(view.history_list->count(), 3);
        QCOMPARE(card_texts(view, 0), top);
        QCOMPARE(card_texts(view, 1)[3], QStringLiteral("Goal: earlier"));
        app.main_window->refresh_all();
        view.refresh();
        QCOMPARE(view.history_list->count(), 3);
        QCOMPARE(card_texts(view, 0), top);
        QCOMPARE(view.chip_sessions->value_label->text(), QStringLiteral("2"));
    }

    void completion_adds_its_card_before_announcing()
    {
        FocusRig rig(false);
        FocusView &view = *rig.view;
        QStringList top_at_announcement;
        connect(&view, &FocusViewBase::focus_completed, &view, [&] { top_at_announcement = card_texts(view, 0); });
        view.goal_input->setText(QStringLiteral("Now"));
        view.start();
        rig.run_to_completion();
        QCOMPARE(top_at_announcement,
            QStringList({ "Jun 03 09:25", "25:00", "Quick Sprint", "Goal: Now", "Apps held back: none selected" }));
    }

    void stored_start_times_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("shown");
        QTest::newRow("seconds") << "2024-03-05 14:30:00"
                                 << "Mar 05 14:30";
        QTest::newRow("six fraction digits") << "2024-03-05 14:30:00.250000"
                                             << "Mar 05 14:30";
        QTest::newRow("one fraction digit") << "2024-03-05 14:30:00.2"
                                            << "Mar 05 14:30";
        QTest::newRow("December") << "2024-12-31 23:59:59.999999"
                                  << "Dec 31 23:59";
        QTest::newRow("T separator") << "2024-03-05T14:30:00"
                                     << "2024-03-05T14:30:00";
        QTest::newRow("seven fraction digits") << "2024-03-05 14:30:00.2500000"
                                               << "2024-03-05 14:30:00.2500000";
        QTest::newRow("no seconds") << "2024-03-05 14:30"
                                    << "2024-03-05 14:30";
        QTest::newRow("no such day") << "2024-02-30 14:30:00"
                                     << "2024-02-30 14:30:00";
        QTest::newRow("hour 24") << "2024-03-05 24:00:00"
                                 << "2024-03-05 24:00:00";
        QTest::newRow("trailing blank") << "2024-03-05 14:30:00 "
                                        << "2024-03-05 14:30:00 ";
        QTest::newRow("empty") << ""
                               << "";
    }
    void stored_start_times()
    {
        QFETCH(QString, stored);
        QTEST(FocusView::history_entry(row_with(stored, 1500)).date, "shown");
    }

    void parsed_times_keep_their_fields()
    {
        const auto parsed = FocusView::_parse_datetime(QStringLiteral("2024-03-10 02:30:00.123456"));
        QVERIFY(parsed);
        QCOMPARE(parsed->date(), QDate(2024, 3, 10));
        QCOMPARE(parsed->time(), QTime(2, 30, 0, 123));
        QVERIFY(!FocusView::_parse_datetime(QString()));
    }

    void badges_and_empty_forms_data()
    {
        QTest::addColumn<std::int64_t>("duration");
        QTest::addColumn<QString>("badge");
        QTest::newRow("1500") << std::int64_t(1500) << "25:00";
        QTest::newRow("2700") << std::int64_t(2700) << "45:00";
        QTest::newRow("90") << std::int64_t(90) << "1:00";
        QTest::newRow("59") << std::int64_t(59) << "0:00";
        QTest::newRow("0") << std::int64_t(0) << "0:00";
    }
    void badges_and_empty_forms()
    {
        QFETCH(std::int64_t, duration);
        QFETCH(QString, badge);
        FocusRig rig;
        rig.store->history = { row_with(QStringLiteral("2024-03-05 14:30:00"), duration) };
        rig.view->refresh();
        QCOMPARE(card_texts(*rig.view, 0),
            QStringList({ "Mar 05 14:30", badge, "Focus Session", "Goal: No explicit goal captured.",
                "Apps held back: none selected" }));
    }

    void placeholder_until_the_next_reload()
    {
        FocusRig rig;
        FocusView &view = *rig.view;
        QCOMPARE(view.history_list->count(), 1);
        QListWidgetItem *placeholder = view.history_list->item(0);
        QCOMPARE(placeholder->text(), QStringLiteral("No completed focus sessions yet."));
        QCOMPARE(placeholder->flags(), Qt::NoItemFlags);
        view.history_list->setCurrentRow(0);
        QVERIFY(view.history_list->selectedItems().isEmpty());

        view.add_history({ "Jun 03 09:25", "25:00", "Write", "Quick Sprint", "" });
        QCOMPARE(view.history_list->count(), 2);
        QCOMPARE(card_texts(view, 0)[3], QStringLiteral("Goal: Write"));
        QCOMPARE(view.history_list->item(1)->text(), QStringLiteral("No completed focus sessions yet."));
        rig.store->history = { row_with(QStringLiteral("2025-06-03 09:00:00"), 1500, "Quick Sprint") };
        view.refresh();
        QCOMPARE(view.history_list->count(), 1);
    }

    void card_layout_and_look()
    {
        FocusRig rig;
        FocusView &view = *rig.view;
        view.add_history({ "Jun 03 09:25", "25:00",
            "a very long goal that wraps over several lines of the card "
            "and still keeps the row at its fixed height",
            "Deep Work", "Arcade, Video (20 min cap)" });
        QListWidgetItem *item = view.history_list->item(0);
        QCOMPARE(item->sizeHint(), QSize(0, 150));
        auto *card = qobject_cast<SessionHistoryCard *>(view.history_list->itemWidget(item));
        QVERIFY(card);
        QCOMPARE(card->objectName(), QStringLiteral("focus-card"));
        QVERIFY(card->styleSheet().contains(QStringLiteral("border: 1px solid #384152;")));
        auto *layout = qobject_cast<QBoxLayout *>(card->layout());
        QCOMPARE(layout->contentsMargins(), QMargins(14, 12, 14, 12));
        QCOMPARE(layout->spacing(), 8);
        QCOMPARE(layout->count(), 4);
        auto *top = qobject_cast<QBoxLayout *>(layout->itemAt(0)->layout());
        QCOMPARE(top->count(), 3);
        QVERIFY(top->itemAt(1)->spacerItem());
        auto *date = qobject_cast<QLabel *>(top->itemAt(0)->widget());
        auto *badge = qobject_cast<QLabel *>(top->itemAt(2)->widget());
        auto *mode = qobject_cast<QLabel *>(layout->itemAt(1)->widget());
        auto *goal = qobject_cast<QLabel *>(layout->itemAt(2)->widget());
        auto *apps = qobject_cast<QLabel *>(layout->itemAt(3)->widget());
        QCOMPARE(date->styleSheet(), QStringLiteral("color: #AEB4BC; font-size: 12px; background: transparent;"));
        QCOMPARE(badge->styleSheet(),
            QStringLiteral("color: #4F8BFF;\nfont-weight: 700;\nbackground: rgba(79,139,255,0.15);\n"
                           "padding: 4px 10px;\nborder-radius: 8px;\n"));
        QCOMPARE(mode->styleSheet(),
            QStringLiteral("color: #E4E7EC; font-size: 13px; font-weight: 700; background: transparent;"));
        QCOMPARE(goal->styleSheet(),
            QStringLiteral("color: #E4E7EC; font-size: 12px; font-weight: 700; background: transparent;"));
        QCOMPARE(apps->styleSheet(), QStringLiteral("color: #AEB4BC; font-size: 12px; background: transparent;"));
        QCOMPARE(mode->text(), QStringLiteral("Deep Work"));
        QCOMPARE(apps->text(), QStringLiteral("Apps held back: Arcade, Video (20 min cap)"));
        QVERIFY(!date->wordWrap() && !badge->wordWrap() && !mode->wordWrap());
        QVERIFY(goal->wordWrap() && apps->wordWrap());
    }

    void outside_text_stays_text()
    {
        FocusRig rig;
        FocusView &view = *rig.view;
        view.add_history({ "<u>Jun</u>", "25:00", "<i>x</i>", "<b>m</b>", "<b>y</b>" });
        QCOMPARE(card_texts(view, 0),
            QStringList({ "<u>Jun</u>", "25:00", "<b>m</b>", "Goal: <i>x</i>", "Apps held back: <b>y</b>" }));
        auto *card = view.history_list->itemWidget(view.history_list->item(0));
        for (const QLabel *label : card->findChildren<QLabel *>())
            QCOMPARE(label->textFormat(), Qt::PlainText);
        view.goal_input->setText(QStringLiteral("<i>x</i>"));
        view.start();
        QCOMPARE(view.session_hint->textFormat(), Qt::PlainText);
        QVERIFY(view.session_hint->text().endsWith(QStringLiteral("<i>x</i>")));
    }

    void todays_figures_data()
    {
        QTest::addColumn<TodayFocusSessions>("today");
        QTest::addColumn<int>("mode_index");
        QTest::addColumn<QStringList>("chips");
        QTest::addColumn<QString>("summary");
        QTest::addColumn<QStringList>("hero_chips");
        const QString none = QStringLiteral("No focus sessions have been completed yet today. Start one when you're "
                                            "ready to create a protected work block.");
        QTest::newRow("four, one completed")
            << TodayFocusSessions { 4, 1, 5400 } << 0 << QStringList { "4", "1h 30m", "25%", "Quick Sprint" }
            << "You've completed 1 protected work sessions today, totaling 1h 30m "
               "of intentional work."
            << QStringList { "Today: 4 sessions", "Focused time: 1h 30m", "Next up: Quick Sprint" };
        QTest::newRow("two of three rounded")
            << TodayFocusSessions { 3, 2, 4500 } << 2 << QStringList { "3", "1h 15m", "67%", "Flow Block" }
            << "You've completed 2 protected work sessions today, totaling "
               "1h 15m of intentional work."
            << QStringList { "Today: 3 sessions", "Focused time: 1h 15m", "Next up: Flow Block" };
        QTest::newRow("29 of 100 as written")
            << TodayFocusSessions { 100, 29, 59 } << 0 << QStringList { "100", "0m", "29%", "Quick Sprint" }
            << "You've completed 29 protected work sessions today, totaling 0m "
               "of intentional work."
            << QStringList { "Today: 100 sessions", "Focused time: 0m", "Next up: Quick Sprint" };
        QTest::newRow("none") << TodayFocusSessions {} << 0 << QStringList { "0", "0m", "0%", "Quick Sprint" } << none
                              << QStringList { "Today: 0 sessions", "Focused time: 0m", "Next up: Quick Sprint" };
        QTest::newRow("one, plural kept")
            << TodayFocusSessions { 1, 1, 1500 } << 1 << QStringList { "1", "25m", "100%", "Deep Work" }
            << "You've completed 1 protected work sessions today, totaling 25m of "
               "intentional work."
            << QStringList { "Today: 1 sessions", "Focused time: 25m", "Next up: Deep Work" };
    }
    void todays_figures()
    {
        QFETCH(TodayFocusSessions, today);
        QFETCH(int, mode_index);
        QFETCH(QStringList, chips);
        QFETCH(QStringList, hero_chips);
        FocusRig rig;
        FocusView &view = *rig.view;
        view.mode_combo()->setCurrentIndex(mode_index);
        rig.store->today = today;
        view.refresh();
        QCOMPARE(QStringList({ view.chip_sessions->value_label->text(), view.chip_minutes->value_label->text(),
                     view.chip_completion->value_label->text(), view.chip_mode->value_label->text() }),
            chips);
        QTEST(view.hero_summary->text(), "summary");
        QCOMPARE(
            QStringList({ view.hero_chip_1->text(), view.hero_chip_2->text(), view.hero_chip_3->text() }), hero_chips);
        if (mode_index == 1)
            QCOMPARE(view.timer_display->_mode_label(), QStringLiteral("Deep Work Session"));
    }

    void refresh_runs_in_order_and_a_failure_ends_it()
    {
        FocusRig rig;
        FocusView &view = *rig.view;
        rig.store->calls.clear();
        rig.log->calls.clear();
        view.refresh();
        QCOMPARE(rig.store->calls, QStringList({ "get_today_focus_sessions", "get_recent_focus_history 8" }));
        QCOMPARE(rig.log->calls, QStringList({ "app_lock get_blocked_apps", "app_lock get_limited_apps" }));

        QPointer<QCheckBox> box = view.block_checkboxes[0].second;
        view.start();
        rig.run(5);
        rig.store->calls.clear();
        rig.log->calls.clear();
        rig.store->failures.insert(QStringLiteral("get_today_focus_sessions"));
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, view.refresh());
        QCOMPARE(rig.store->calls, QStringList { "get_today_focus_sessions" });
        QVERIFY(rig.log->calls.isEmpty());
        QCOMPARE(view.block_checkboxes[0].second, box.data());
        QCOMPARE(view.remaining(), 1495);
    }

    void failed_save_is_missing_after_the_reloads()
    {
        ShellFixture fixture;
        FocusViewFactory views(fixture.db.database(), fixture.db.clock(), fixture.dialogs);
        fixture.services.other_views = &views;
        fixture.start(true);
        fixture.db.add_abort_trigger(QStringLiteral("focus_sessions"), QStringLiteral("INSERT"));
        DiagCapture diag;
        views.focus->start();
        fixture.db.clock().advance(1500);
        views.focus->tick();
        QVERIFY(diag.contains(QStringLiteral("Error saving focus session: ")));
        QCOMPARE(views.focus->history_list->count(), 1); // reloaded: the session was not stored
        QCOMPARE(views.focus->history_list->item(0)->text(), QStringLiteral("No completed focus sessions yet."));
    }
};

NORVELLIX_TEST_CLASS(TestFocusHistory)

#include "test_focus_history.moc"
