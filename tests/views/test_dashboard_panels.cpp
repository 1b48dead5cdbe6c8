#include "dashboard_fixture.h"

#include "support/test_main.h"

#include <QApplication>
#include <QBoxLayout>
#include <QImage>
#include <QPointer>
#include <QTest>

using namespace norvellix;
using namespace norvellix::test;

namespace {

std::vector<TopAppEntry> seven_apps()
{
    return { { "VS Code", 5000 }, { "Discord", 4000 }, { "Slack", 3000 }, { "Spotify", 2000 }, { "Calculator", 1000 },
        { "Steam", 900 }, { "Terminal", 800 } };
}

int spacer_count(const QLayout *layout)
{
    int count = 0;
    for (int i = 0; i < layout->count(); ++i) {
        if (layout->itemAt(i)->spacerItem())
            ++count;
    }
    return count;
}

int object_count(const QObject &root)
{
    delete_deferred();
    return static_cast<int>(root.findChildren<QObject *>().size());
}

} // namespace

// The top-applications list and the wellbeing panel, rebuilt on every pass.
class TestDashboardPanels : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void wellbeing_panel_is_named_after_the_chosen_companion_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("title");
        QTest::newRow("zephel") << "zephel"
                                << "Wellbeing Zephel";
        QTest::newRow("moss") << "moss"
                              << "Wellbeing Moss";
        QTest::newRow("ember") << "ember"
                               << "Wellbeing Ember";
        QTest::newRow("not available") << "gone"
                                       << "Wellbeing Zephel";
    }
    void wellbeing_panel_is_named_after_the_chosen_companion()
    {
        QFETCH(QString, stored);
        QFETCH(QString, title);
        DashboardFixture f;
        f.store->companion = stored;
        DashboardView &view = f.build();
        QCOMPARE(view.insights_panel->title_label->text(), title);

        // A choice saved later shows with the next refresh.
        f.store->companion = QStringLiteral("glint");
        view.refresh();
        QCOMPARE(view.insights_panel->title_label->text(), QStringLiteral("Wellbeing Glint"));
    }

    void the_program_store_reads_the_stored_companion()
    {
        DbFixture db;
        DatabaseDashboardStore store(db.database());
        QCOMPARE(store.get_companion_character(), QStringLiteral("zephel"));
        QVERIFY(db.database().set_setting(QStringLiteral("assistant_character"), QStringLiteral("moss")));
        QCOMPARE(store.get_companion_character(), QStringLiteral("moss"));
    }

    void top_apps_shows_five_ranked_rows()
    {
        DashboardFixture f;
        DashboardView &view = f.build();
        view._render_top_apps(seven_apps());
        QCOMPARE(top_rows(view),
            QStringList({ "1|VS Code|Deep work or maker time|1h 23m", "2|Discord|Potential distraction source|1h 6m",
                "3|Slack|Likely contributing to intentional work|50m", "4|Spotify|Recovery or leisure time|33m",
                "5|Calculator|General activity|16m" }));
        QCOMPARE(view.apps_content->count(), 6);
        QVERIFY(view.apps_content->itemAt(5)->spacerItem());

        auto *row = qobject_cast<QFrame *>(view.apps_content->itemAt(0)->widget());
        QVERIFY(row);
        const QString border = config().COLORS["border"];
        QCOMPARE(row->styleSheet(),
            ".QFrame {background: " + config().COLORS["soft_surface"] + ";border: 1px solid " + border
                + ";border-radius: 12px;}");
        auto *layout = qobject_cast<QHBoxLayout *>(row->layout());
        QVERIFY(layout);
        QCOMPARE(layout->contentsMargins(), QMargins(12, 10, 12, 10));
        QCOMPARE(layout->count(), 3);
        QCOMPARE(layout->stretch(0), 0);
        QCOMPARE(layout->stretch(1), 1);
        QCOMPARE(layout->stretch(2), 0);
        auto *rank = qobject_cast<QLabel *>(layout->itemAt(0)->widget());
        QCOMPARE(rank->styleSheet(), "color: " + config().COLORS["primary"] + "; font-size: 18px; font-weight: 800;");
        QLayout *names = layout->itemAt(1)->layout();
        auto *title = qobject_cast<QLabel *>(names->itemAt(0)->widget());
        auto *note = qobject_cast<QLabel *>(names->itemAt(1)->widget());
        QCOMPARE(
            title->styleSheet(), "color: " + config().COLORS["text_primary"] + "; font-size: 14px; font-weight: 700;");
        QCOMPARE(note->styleSheet(), "color: " + config().COLORS["text_secondary"] + "; font-size: 11px;");
        auto *duration = qobject_cast<QLabel *>(layout->itemAt(2)->widget());
        QCOMPARE(duration->styleSheet(),
            "color: " + config().COLORS["text_primary"] + "; font-size: 13px; font-weight: 700;");
    }

    void row_labels_sit_on_the_row_surface()
    {
        DashboardFixture f;
        DashboardView &view = f.build();
        view.resize(1200, 900);
        view.show();
        view._render_top_apps({ { QStringLiteral("VS Code"), 600 } });
        QApplication::processEvents();
        QWidget *row = view.apps_content->itemAt(0)->widget();
        auto *title = qobject_cast<QLabel *>(row->layout()->itemAt(1)->layout()->itemAt(0)->widget());
        const QImage image = row->grab().toImage();
        // Beside the title's text, inside its label, the row's own surface shows through.
        const QPoint inside_label = title->geometry().topRight() + QPoint(-3, title->height() / 2);
        const QPoint row_padding(row->width() / 2, 4);
        QVERIFY(title->width() > 200);
        QCOMPARE(image.pixelColor(inside_label), image.pixelColor(row_padding));
    }

    void empty_top_apps_shows_one_label_without_stretch()
    {
        DashboardFixture f;
        DashboardView &view = f.build();
        view._render_top_apps(seven_apps());
        view._render_top_apps({});
        QCOMPARE(view.apps_content->count(), 1);
        auto *label = qobject_cast<QLabel *>(view.apps_content->itemAt(0)->widget());
        QVERIFY(label);
        QCOMPARE(label->text(),
            QStringLiteral("No app usage data yet. Keep Norvellix running and your top apps will appear here."));
        QCOMPARE(
            label->styleSheet(), "color: " + config().COLORS["text_secondary"] + "; font-size: 13px; padding: 14px 0;");
        QVERIFY(label->wordWrap());
    }

    void wellbeing_panel_order_and_chips_data()
    {
        QTest::addColumn<bool>("loaded");
        QTest::addColumn<QStringList>("chips");
        QTest::newRow("empty record") << false
                                      << QStringList { "Best hour", "Not enough data", "Focus sessions", "0", "Trend",
                                             "No history" };
        QTest::newRow("a day") << true << QStringList { "Best hour", "00:00", "Focus sessions", "3", "Trend", "-8%" };
    }
    void wellbeing_panel_order_and_chips()
    {
        QFETCH(bool, loaded);
        QFETCH(QStringList, chips);
        DashboardFixture f;
        DashboardView &view = f.build();
        DashboardData data;
        if (loaded) {
            data.best_hour = 0;
            data.focus_stats.completed = 3;
            data.trend.comparison = -7.6;
            data.trend.average = 3600.0;
            data.today_usage.active_time = 3600;
            data.productive_ratio = 0.5;
        }
        view._render_insights_panel(data);

        QLayout *content = view.insights_content;
        QCOMPARE(content->count(), 5);
        QCOMPARE(widget_count(content), 14);
        auto *summary = qobject_cast<QLabel *>(content->itemAt(0)->widget());
        auto *recommendation = qobject_cast<QLabel *>(content->itemAt(1)->widget());
        QCOMPARE(summary->text(), DashboardView::_build_wellbeing_summary(data));
        QCOMPARE(recommendation->text(), DashboardView::_build_recommendation(data));
        QVERIFY(summary->wordWrap() && recommendation->wordWrap());
        QCOMPARE(summary->styleSheet(),
            "color: " + config().COLORS["text_primary"] + "; font-size: 14px; font-weight: 700;");
        QCOMPARE(recommendation->styleSheet(), "color: " + config().COLORS["text_secondary"] + "; font-size: 12px;");

        auto *facts = qobject_cast<QHBoxLayout *>(content->itemAt(2)->layout());
        QVERIFY(facts);
        QCOMPARE(facts->spacing(), 10);
        QStringList shown;
        for (int i = 0; i < facts->count(); ++i) {
            QCOMPARE(facts->stretch(i), 0);
            QWidget *chip = facts->itemAt(i)->widget();
            const QList<QLabel *> labels = chip->findChildren<QLabel *>();
            QCOMPARE(labels.size(), 2);
            QCOMPARE(labels[0]->property("class").toString(), QStringLiteral("title"));
            QCOMPARE(labels[1]->property("class").toString(), QStringLiteral("value"));
            QVERIFY(labels[0]->styleSheet().isEmpty() && labels[1]->styleSheet().isEmpty());
            QVERIFY(chip->styleSheet().contains(QStringLiteral("QLabel.title {")));
            QVERIFY(chip->styleSheet().contains(QStringLiteral("QLabel.value {")));
            QCOMPARE(chip->layout()->contentsMargins(), QMargins(10, 10, 10, 10));
            shown << labels[0]->text() << labels[1]->text();
        }
        QCOMPARE(shown, chips);

        QWidget *box = content->itemAt(3)->widget();
        QCOMPARE(label_texts(box),
            QStringList({ "Assistant feed",
                "Assistant insights will appear here as soon as it starts responding to your activity and "
                "questions." }));
        QCOMPARE(box->layout()->contentsMargins(), QMargins(12, 12, 12, 12));
        QVERIFY(content->itemAt(4)->spacerItem());
    }

    void fact_chip_labels_take_the_chip_rules()
    {
        DashboardFixture f;
        QWidget page;
        auto *layout = new QVBoxLayout(&page);
        QFrame *chip = DashboardView::_fact_chip(QStringLiteral("Trend"), QStringLiteral("+12%"));
        layout->addWidget(chip);
        page.show();
        const QList<QLabel *> labels = chip->findChildren<QLabel *>();
        // Selected by class, so each label shows its own rule's colour once polished.
        QCOMPARE(labels[0]->palette().color(QPalette::WindowText), QColor(config().COLORS["text_secondary"]));
        QCOMPARE(labels[1]->palette().color(QPalette::WindowText), QColor(config().COLORS["text_primary"]));
        QCOMPARE(labels[0]->font().pixelSize(), 10);
        QCOMPARE(labels[1]->font().pixelSize(), 13);
    }

    void reply_text_is_trimmed_and_blank_is_none_data()
    {
        QTest::addColumn<QString>("reply");
        QTest::addColumn<QString>("shown");
        QTest::newRow("surrounding blank lines") << "\n\n  Drink some water.  \n"
                                                 << "Drink some water.";
        QTest::newRow("blanks and line breaks only")
            << " \n\t\n "
            << "Assistant insights will appear here as soon as it starts responding to your activity and questions.";
    }
    void reply_text_is_trimmed_and_blank_is_none()
    {
        QFETCH(QString, reply);
        QFETCH(QString, shown);
        DashboardFixture f;
        DashboardView &view = f.build();
        view.show_assistant_response(reply);
        view.update_all_stats(false);
        QWidget *box = view.insights_content->itemAt(3)->widget();
        QCOMPARE(label_texts(box).last(), shown);
    }

    void clear_layout_empties_nested_layouts()
    {
        QWidget page;
        auto *outer = new QVBoxLayout(&page);
        QPointer<QLabel> top = new QLabel(QStringLiteral("top"));
        outer->addWidget(top);
        auto *nested = new QHBoxLayout;
        QPointer<QLabel> left = new QLabel(QStringLiteral("left"));
        QPointer<QLabel> right = new QLabel(QStringLiteral("right"));
        nested->addWidget(left);
        nested->addWidget(right);
        outer->addLayout(nested);
        outer->addStretch();
        page.show();

        DashboardView::_clear_layout(outer);
        QCOMPARE(outer->count(), 0);
        for (const QPointer<QLabel> &label : { top, left, right }) {
            QVERIFY(label);
            QVERIFY(!label->parent());
            QVERIFY(!label->isVisible());
        }
        QVERIFY(page.findChildren<QLayout *>().size() == 1); // the nested layout is gone
        delete_deferred();
        QVERIFY(!top && !left && !right);
    }

    // A tick that brings nothing new keeps both panels as they are; any change in what they show
    // builds them again.
    void panels_are_built_again_only_when_what_they_show_changes_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<bool>("top_apps_rebuilt");
        QTest::addColumn<bool>("insights_rebuilt");
        QTest::newRow("nothing") << "" << false << false;
        QTest::newRow("seconds within the same minute") << "seconds" << false << false;
        QTest::newRow("a minute more for the first app") << "minute" << true << true;
        QTest::newRow("a sixth app below the five shown") << "sixth" << false << false;
        QTest::newRow("a new order") << "order" << true << false;
        QTest::newRow("a completed focus session") << "focus" << false << true;
        QTest::newRow("an assistant reply") << "reply" << false << true;
    }
    void panels_are_built_again_only_when_what_they_show_changes()
    {
        QFETCH(QString, change);
        QFETCH(bool, top_apps_rebuilt);
        QFETCH(bool, insights_rebuilt);
        DashboardFixture f;
        DashboardView &view = f.build();
        DashboardData data;
        data.top_apps = { { "VS Code", 5000 }, { "Discord", 4000 }, { "Slack", 3000 }, { "Spotify", 2000 },
            { "Calculator", 1000 } };
        data.today_usage.active_time = 15000;
        view._render_top_apps(data.top_apps);
        view._render_insights_panel(data);
        const QPointer<QWidget> first_row = view.apps_content->itemAt(0)->widget();
        const QPointer<QWidget> summary = view.insights_content->itemAt(0)->widget();

        if (change == QLatin1String("seconds")) {
            data.top_apps[0].total_duration += 10;
        } else if (change == QLatin1String("minute")) {
            data.top_apps[0].total_duration += 60;
            data.today_usage.active_time += 60;
        } else if (change == QLatin1String("sixth")) {
            data.top_apps.push_back({ "Terminal", 10 });
        } else if (change == QLatin1String("order")) {
            std::swap(data.top_apps[3], data.top_apps[4]);
        } else if (change == QLatin1String("focus")) {
            data.focus_stats.completed = 1;
        } else if (change == QLatin1String("reply")) {
            view.latest_assistant_response.text = QStringLiteral("Take a short walk.");
        }
        view._render_top_apps(data.top_apps);
        view._render_insights_panel(data);
        delete_deferred();

        QCOMPARE(first_row.isNull(), top_apps_rebuilt);
        QCOMPARE(summary.isNull(), insights_rebuilt);
        QCOMPARE(view.apps_content->count(), 6);
        QCOMPARE(view.insights_content->count(), 5);
        if (change == QLatin1String("reply"))
            QVERIFY(label_texts(view.insights_content->parentWidget()).contains(QStringLiteral("Take a short walk.")));
        if (change == QLatin1String("order"))
            QCOMPARE(top_rows(view).at(3), QStringLiteral("4|Calculator|General activity|16m"));
    }

    void rendering_twice_leaves_one_set()
    {
        DashboardFixture f;
        DashboardView &view = f.build();
        DashboardData data;
        data.top_apps = seven_apps();
        for (int i = 0; i < 2; ++i) {
            view._render_top_apps(data.top_apps);
            view._render_insights_panel(data);
        }
        QCOMPARE(view.apps_content->count(), 6);
        QCOMPARE(spacer_count(view.apps_content), 1);
        QCOMPARE(view.insights_content->count(), 5);
        QCOMPARE(spacer_count(view.insights_content), 1);
        QCOMPARE(widget_count(view.insights_content), 14);
    }

    void many_passes_leave_no_objects_behind()
    {
        DashboardFixture f;
        f.store->top_apps = seven_apps();
        f.store->best_hour = 10;
        DashboardView &view = f.build();
        f.attach_monitor(running_status(QStringLiteral("Terminal"), 45));
        view.refresh();
        const int baseline = object_count(view);
        for (int i = 0; i < 200; ++i) {
            f.clock().advance(15);
            view.update_all_stats(false);
        }
        view.show_assistant_response(QStringLiteral("reply"));
        QCOMPARE(object_count(view), baseline);
    }

    void outside_text_stays_plain()
    {
        DashboardFixture f;
        const QString markup_app = QStringLiteral("<b>x</b>");
        const QString markup_reply = QStringLiteral("<img src=\"/etc/passwd\">");
        f.store->top_apps = { { markup_app, 600 } };
        f.store->today_usage.active_time = 600;
        f.store->productive_ratio = 0.5; // the summary names the top application
        DashboardView &view = f.build();
        f.attach_monitor(running_status(markup_app, 5));
        view.show_assistant_response(markup_reply);
        view.update_all_stats(false);

        QCOMPARE(view.current_app_chip->textFormat(), Qt::PlainText);
        QCOMPARE(view.current_app_chip->text(), "Current app: " + markup_app);
        ActivityUpdate update;
        update.app_name = markup_app;
        view.update_activity_display(update);
        QCOMPARE(view.current_app_chip->text(), "Current app: " + markup_app);

        auto *row = view.apps_content->itemAt(0)->widget();
        auto *title = qobject_cast<QLabel *>(row->layout()->itemAt(1)->layout()->itemAt(0)->widget());
        QCOMPARE(title->textFormat(), Qt::PlainText);
        QCOMPARE(title->text(), markup_app);

        auto *summary = qobject_cast<QLabel *>(view.insights_content->itemAt(0)->widget());
        QCOMPARE(summary->textFormat(), Qt::PlainText);
        QVERIFY(summary->text().contains(markup_app));
        f.store->productive_ratio = 0.1;
        view.update_all_stats(false);
        auto *recommendation = qobject_cast<QLabel *>(view.insights_content->itemAt(1)->widget());
        QCOMPARE(recommendation->textFormat(), Qt::PlainText);
        QVERIFY(recommendation->text().contains(markup_app));
        QWidget *box = view.insights_content->itemAt(3)->widget();
        auto *body = box->findChildren<QLabel *>().last();
        QCOMPARE(body->textFormat(), Qt::PlainText);
        QCOMPARE(body->text(), markup_reply);
    }
};

NORVELLIX_TEST_CLASS(TestDashboardPanels)

#include "test_dashboard_panels.moc"
