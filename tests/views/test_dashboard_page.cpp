#include "dashboard_fixture.h"

#include "app/main_window.h"
#include "platform/fake/fake_session_autostart.h"
#include "support/fake_dialogs.h"
#include "support/shell_fixture.h"
#include "support/test_main.h"
#include "views/view_factory.h"

#include <QApplication>
#include <QChartView>
#include <QHBoxLayout>
#include <QLineSeries>
#include <QPieSeries>
#include <QPieSlice>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

using namespace norvellix;
using namespace norvellix::test;

namespace {

QLayout *main_layout(const DashboardView &view)
{
    return view.scroll->widget()->layout();
}

QStringList classes_and_texts(QLayout *layout)
{
    QStringList found;
    for (int i = 0; i < layout->count(); ++i) {
        auto *label = qobject_cast<QLabel *>(layout->itemAt(i)->widget());
        found << (label ? label->property("class").toString() + QLatin1Char('|') + label->text() : QString());
    }
    return found;
}

} // namespace

// The page tree: scroll area, hero, card row, chart and lower panels.
class TestDashboardPage : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void page_frame()
    {
        DashboardFixture f;
        DashboardView &view = f.build();
        QCOMPARE(view.layout()->contentsMargins(), QMargins(0, 0, 0, 0));
        QCOMPARE(view.layout()->count(), 1);
        QCOMPARE(view.layout()->itemAt(0)->widget(), view.scroll);
        QVERIFY(view.scroll->widgetResizable());
        QCOMPARE(view.scroll->frameShape(), QFrame::NoFrame);
        QCOMPARE(view.scroll->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
        QCOMPARE(view.scroll->verticalScrollBarPolicy(), Qt::ScrollBarAsNeeded);
        QCOMPARE(view.scroll->styleSheet(), QStringLiteral("QScrollArea { background: transparent; border: none; }"));
        QVERIFY(view.scroll->widget()->styleSheet().isEmpty());

        auto *main = qobject_cast<QVBoxLayout *>(main_layout(view));
        QVERIFY(main);
        QCOMPARE(main->contentsMargins(), QMargins(8, 8, 8, 8));
        QCOMPARE(main->spacing(), 18);
        QCOMPARE(main->count(), 4); // no closing stretch
        QCOMPARE(main->itemAt(0)->widget(), view.hero_panel);
        QCOMPARE(main->itemAt(1)->layout(), view.stats_row);
        QCOMPARE(view.stats_row->spacing(), 14);
        const QList<int> stretches { 0, 0, 1, 1 };
        for (int i = 0; i < 4; ++i)
            QCOMPARE(main->stretch(i), stretches[i]);

        auto *charts_row = qobject_cast<QHBoxLayout *>(main->itemAt(2)->layout());
        auto *bottom_row = qobject_cast<QHBoxLayout *>(main->itemAt(3)->layout());
        QVERIFY(charts_row && bottom_row);
        struct Panel {
            QHBoxLayout *row;
            int index;
            PanelFrame *panel;
            QVBoxLayout *nested;
            const char *title;
            const char *subtitle;
            int stretch;
        };
        const Panel panels[] = {
            { charts_row, 0, view.daily_chart_panel, view.daily_chart_layout, "Weekly Screen Trend",
                "Past seven days of active usage", 2 },
            { charts_row, 1, view.category_chart_panel, view.category_chart_layout, "App Categories",
                "How today's time is distributed", 1 },
            { bottom_row, 0, view.apps_panel, view.apps_content, "Top Apps Today",
                "What is taking your attention right now", 1 },
            { bottom_row, 1, view.insights_panel, view.insights_content, "Wellbeing Zephel",
                "Live interpretation of your digital habits", 1 },
        };
        for (const Panel &p : panels) {
            QCOMPARE(p.row->spacing(), 18);
            QCOMPARE(p.row->count(), 2);
            QCOMPARE(p.row->itemAt(p.index)->widget(), p.panel);
            QCOMPARE(p.row->stretch(p.index), p.stretch);
            QCOMPARE(classes_and_texts(p.panel->layout()).mid(0, 2),
                QStringList({ QStringLiteral("panel-title|") + QLatin1String(p.title),
                    QStringLiteral("panel-subtitle|") + QLatin1String(p.subtitle) }));
            QCOMPARE(p.panel->content_layout->count(), 1);
            QCOMPARE(p.panel->content_layout->itemAt(0)->layout(), p.nested);
        }
    }

    void hero_panel()
    {
        DashboardFixture f;
        DashboardView &view = f.build();
        const Palette &c = config().COLORS;
        QFrame *hero = view.hero_panel;
        QCOMPARE(hero->objectName(), QStringLiteral("hero-panel"));
        QCOMPARE(hero->styleSheet().simplified(),
            QStringLiteral("QFrame#hero-panel { background: %1; border: 1px solid %2; border-radius: 22px; } "
                           "QLabel.hero-eyebrow { color: %3; font-size: 12px; font-weight: 700; letter-spacing: "
                           "1px; } "
                           "QLabel.hero-title { color: %4; font-size: 28px; font-weight: 900; } "
                           "QLabel.hero-body { color: %5; font-size: 13px; } "
                           "QLabel.hero-chip { color: %4; background: %6; border: 1px solid %2; border-radius: "
                           "10px; padding: 8px 12px; font-size: 12px; font-weight: 700; }")
                .arg(c["hero_bg"], c["border"], c["hero_eyebrow"], c["text_primary"], c["text_secondary"],
                    c["soft_surface"]));

        auto *layout = qobject_cast<QHBoxLayout *>(hero->layout());
        QCOMPARE(layout->contentsMargins(), QMargins(20, 18, 20, 18));
        QCOMPARE(layout->spacing(), 16);
        QCOMPARE(layout->count(), 2);
        QCOMPARE(layout->stretch(0), 3);
        QCOMPARE(layout->stretch(1), 2);
        QLayout *left = layout->itemAt(0)->layout();
        QCOMPARE(classes_and_texts(left),
            QStringList({ "hero-eyebrow|HOME", "hero-title|Your digital day at a glance",
                "hero-body|Norvellix is tracking focus, drift, and screen load so the dashboard can stay useful in "
                "real time." }));
        QCOMPARE(left->itemAt(1)->widget(), view.hero_title);
        QCOMPARE(left->itemAt(2)->widget(), view.hero_body);
        QVERIFY(view.hero_body->wordWrap());

        QLayout *right = layout->itemAt(1)->layout();
        QCOMPARE(right->alignment(), Qt::AlignRight | Qt::AlignVCenter);
        QCOMPARE(right->spacing(), 8);
        QCOMPARE(classes_and_texts(right),
            QStringList({ "hero-chip|Current app: Waiting for activity", "hero-chip|Status: Active",
                "hero-chip|Updated: --" }));
        const QList<QLabel *> chips { view.current_app_chip, view.status_chip, view.last_refresh_chip };
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(right->itemAt(i)->widget(), chips[i]);
            QCOMPARE(right->itemAt(i)->alignment(), Qt::AlignRight);
        }
        QCOMPARE(view.current_app_chip->textFormat(), Qt::PlainText);
    }

    void cards_in_row_order()
    {
        DashboardFixture f;
        DashboardView &view = f.build();
        QWidget holder;
        auto *row = new QHBoxLayout(&holder);
        struct Expected {
            const char *title;
            const char *value;
            const char *role;
            const char *description;
        };
        const Expected expected[] = {
            { "Screen Time", "0h 0m", "primary", "Active usage logged today" },
            { "Productivity", "0%", "accent", "Share of active time spent in productive apps" },
            { "Focus Sessions", "0", "warning", "Completed intentional work blocks" },
            { "Trend", "Stable", "primary", "Compared with your recent average" },
        };
        QCOMPARE(view.real_cards.size(), 4);
        for (int i = 0; i < 4; ++i) {
            ModernStatCard *card = view.real_cards[i];
            row->addWidget(card); // lent to a shown parent to be polished
            QCOMPARE(card->lbl_title->text(), QLatin1String(expected[i].title));
            QCOMPARE(card->lbl_value->text(), QLatin1String(expected[i].value));
            QCOMPARE(card->lbl_desc->text(), QLatin1String(expected[i].description));
        }
        holder.show();
        for (int i = 0; i < 4; ++i) {
            QCOMPARE(view.real_cards[i]->lbl_value->palette().color(QPalette::WindowText),
                QColor(config().COLORS[QLatin1String(expected[i].role)]));
            view.real_cards[i]->setParent(nullptr); // back to the view's keeping
        }
    }

    void first_render_happens_while_building()
    {
        DashboardFixture f;
        DashboardView &view = f.build();
        QCOMPARE(top_rows(view),
            QStringList { "No app usage data yet. Keep Norvellix running and your top apps will appear here." });
        QStringList chips;
        QLayout *facts = view.insights_content->itemAt(2)->layout();
        for (int i = 0; i < facts->count(); ++i)
            chips << label_texts(facts->itemAt(i)->widget()).last();
        QCOMPARE(chips, QStringList({ "Not enough data", "0", "No history" }));
    }

    void charts_come_after_the_first_paint_data()
    {
        QTest::addColumn<bool>("shown");
        QTest::newRow("shown") << true;
        QTest::newRow("never shown") << false;
    }
    void charts_come_after_the_first_paint()
    {
        QFETCH(bool, shown);
        DashboardFixture f;
        f.store->weekly_hours = { 0.5, 1, 2, 0, 3, 1, 0.25 };
        f.store->categories = CategoryDistribution { { { "Productive", 60 }, { "Social", 40 } } };
        DashboardView &view = f.build();
        // Built without them: each panel holds a placeholder of the chart's height, and nothing
        // was read for them.
        QCOMPARE(f.store->calls, QStringList {});
        for (QVBoxLayout *layout : { view.daily_chart_layout, view.category_chart_layout }) {
            QCOMPARE(layout->count(), 1);
            QWidget *placeholder = layout->itemAt(0)->widget();
            QVERIFY(!qobject_cast<QChartView *>(placeholder));
            QCOMPARE(placeholder->minimumHeight(), 270);
        }
        if (!shown) {
            // A page that is never painted (one built for a hidden window) builds no chart.
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents();
            QVERIFY(view.findChildren<QChartView *>().isEmpty());
            QCOMPARE(f.store->calls, QStringList {});
            return;
        }
        view.resize(1300, 900);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        // After the first frame, before the first pass of figures (800 ms after construction).
        QTRY_COMPARE(view.findChildren<QChartView *>().size(), qsizetype(2));
        QCOMPARE(f.store->calls, QStringList({ "get_weekly_usage_data", "get_app_category_distribution" }));
        auto *daily = qobject_cast<QChartView *>(view.daily_chart_layout->itemAt(0)->widget());
        auto *pie = qobject_cast<QChartView *>(view.category_chart_layout->itemAt(0)->widget());
        QVERIFY(daily && pie);
        QCOMPARE(view.daily_chart_layout->count(), 1);
        QCOMPARE(view.category_chart_layout->count(), 1);
        const auto *line = qobject_cast<QLineSeries *>(daily->chart()->series().value(1));
        QVERIFY(line);
        QList<QPointF> points;
        for (int i = 0; i < 7; ++i)
            points << QPointF(i, f.store->weekly_hours[size_t(i)]);
        QCOMPARE(line->points(), points);
        const auto *slices = qobject_cast<QPieSeries *>(pie->chart()->series().value(0));
        QVERIFY(slices);
        QStringList labels;
        for (const QPieSlice *slice : slices->slices())
            labels << slice->label();
        QCOMPARE(labels, QStringList({ "Productive 60%", "Social 40%" }));
        // The placeholders are gone with the first frame's turn of the loop.
        QTRY_VERIFY(view.findChildren<QWidget *>(QStringLiteral("chart-placeholder")).isEmpty());
    }

    void narrow_window_scrolls_only_vertically()
    {
        DashboardFixture f;
        DashboardView &view = f.build();
        view.resize(420, 360);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        view.update_all_stats(false);
        QApplication::processEvents();
        QVERIFY(!view.scroll->horizontalScrollBar()->isVisible());
        QVERIFY(view.scroll->verticalScrollBar()->isVisible());
        QCOMPARE(view.scroll->widget()->x(), 0);
    }

    // The status line may carry a long hint with a command and a path: at 1280 px it wraps
    // inside the hero, which keeps its width, and the cards stay within the page.
    void a_long_status_wraps_at_1280_pixels()
    {
        DashboardFixture f;
        DashboardView &view = f.build();
        view.resize(1280, 800);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        view.update_all_stats(false);
        QApplication::processEvents();
        const int page_width = view.scroll->viewport()->width();
        view.on_foreground_unseen_changed(QStringLiteral(
            "the Norvellix GNOME Shell extension answers only /usr/lib/norvellix/norvellix or "
            "/usr/local/lib/norvellix/norvellix, and this program is /home/user/src/norvellix/build/norvellix; start "
            "Norvellix from there, or copy the folder /usr/share/gnome-shell/extensions/"
            "norvellix-foreground@quastrel.com into /home/user/.local/share/gnome-shell/extensions, then log out"));
        QApplication::processEvents();
        QVERIFY(!view.scroll->horizontalScrollBar()->isVisible());
        QCOMPARE(view.scroll->widget()->width(), page_width);
        QVERIFY(view.status_chip->height() > 2 * view.status_chip->fontMetrics().height());
        const QRect chip(view.status_chip->mapTo(view.scroll->widget(), QPoint()), view.status_chip->size());
        QVERIFY2(chip.right() < page_width, qPrintable(QStringLiteral("%1 >= %2").arg(chip.right()).arg(page_width)));
        QLayout *main = main_layout(view);
        for (int i = 0; i < main->count(); ++i)
            QVERIFY(main->itemAt(i)->geometry().right() < page_width);
    }

    void extra_height_goes_to_the_chart_and_bottom_rows()
    {
        DashboardFixture f;
        DashboardView &view = f.build();
        view.resize(1300, 2000);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        view.update_all_stats(false);
        QApplication::processEvents();
        QLayout *main = main_layout(view);
        const auto heights = [main] {
            QList<int> h;
            for (int i = 0; i < main->count(); ++i)
                h << main->itemAt(i)->geometry().height();
            return h;
        };
        const QList<int> before = heights();
        view.resize(1300, 2400);
        QApplication::processEvents();
        const QList<int> after = heights();
        QCOMPARE(after[0], before[0]);
        QCOMPARE(after[1], before[1]);
        const int charts_gain = after[2] - before[2];
        const int bottom_gain = after[3] - before[3];
        QVERIFY2(charts_gain > 150 && std::abs(charts_gain - bottom_gain) <= 1,
            qPrintable(QStringLiteral("%1 %2").arg(charts_gain).arg(bottom_gain)));
    }
};

// The program's factory builds the dashboard, and the shell's hook-up reaches it.
class TestDashboardWiring : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void default_factory_builds_the_dashboard()
    {
        DbFixture db;
        FakeDialogs dialogs;
        FakeSessionAutostart autostart;
        DefaultViewFactory factory(db.database(), db.clock(), dialogs, autostart);
        std::unique_ptr<DashboardViewBase> view = factory.create_dashboard_view();
        QVERIFY(qobject_cast<DashboardView *>(view.get()));
    }

    void theme_rebuild_starts_a_new_dashboard_in_loading_state()
    {
        ShellFixture fixture;
        FakeSessionAutostart autostart;
        DefaultViewFactory views(fixture.db.database(), fixture.db.clock(), fixture.dialogs, autostart);
        fixture.services.other_views = &views;
        NorvellixApp &app = fixture.start();
        QPointer<DashboardView> first = qobject_cast<DashboardView *>(app.main_window->dashboard_view);
        QVERIFY(first);
        QCOMPARE(first->activity_monitor.data(), fixture.services.monitor.data());
        ActivityUpdate update;
        update.app_name = QStringLiteral("Terminal");
        Q_EMIT fixture.services.monitor->activity_updated(update);
        QCOMPARE(first->current_app_chip->text(), QStringLiteral("Current app: Terminal"));
        app.main_window->refresh_all();
        QVERIFY(first->_data_loaded);

        app.change_theme(QStringLiteral("light"));
        auto *second = qobject_cast<DashboardView *>(app.main_window->dashboard_view);
        QVERIFY(second && second != first.data());
        QVERIFY(!second->_data_loaded);
        QCOMPARE(second->skeleton_cards.size(), 4);
        QCOMPARE(second->activity_monitor.data(), fixture.services.monitor.data());
        update.app_name = QStringLiteral("Slack");
        Q_EMIT fixture.services.monitor->activity_updated(update);
        QCOMPARE(second->current_app_chip->text(), QStringLiteral("Current app: Slack"));
        ShellFixture::delete_old_windows();
        QVERIFY(first.isNull());
        QTRY_VERIFY_WITH_TIMEOUT(second->_data_loaded, 3000);
        QVERIFY(second->skeleton_cards.isEmpty());
    }
};

NORVELLIX_TEST_CLASS(TestDashboardPage)
NORVELLIX_TEST_CLASS(TestDashboardWiring)

#include "test_dashboard_page.moc"
