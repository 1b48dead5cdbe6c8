#include "dashboard_fixture.h"

#include "support/diag_capture.h"
#include "support/test_main.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QGraphicsDropShadowEffect>
#include <QMenu>
#include <QPointer>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

using namespace norvellix;
using namespace norvellix::test;

namespace {

// Right-clicks `card`; while its menu is open, records the entries and picks `choice` (an empty
// choice presses Escape).
QStringList right_click(ModernStatCard &card, const QString &choice)
{
    QStringList entries;
    bool menu_seen = false;
    QTimer::singleShot(0, &card, [&] {
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        if (!menu)
            return;
        menu_seen = true;
        QAction *pick = nullptr;
        for (QAction *action : menu->actions()) {
            entries << action->text();
            if (action->text() == choice)
                pick = action;
        }
        if (pick) {
            menu->setActiveAction(pick);
            QTest::keyClick(menu, Qt::Key_Return);
        } else {
            QTest::keyClick(menu, Qt::Key_Escape);
        }
    });
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(20, 20), card.mapToGlobal(QPoint(20, 20)));
    QApplication::sendEvent(&card, &event);
    if (!menu_seen)
        entries << QStringLiteral("<no menu>");
    return entries;
}

QColor hover_border(const QString &sheet)
{
    static const QRegularExpression rule(
        QStringLiteral(R"(QFrame#modern-card:hover\s*\{\s*border:\s*1px solid rgba\((\d+),(\d+),(\d+),(\d+)\);\s*\})"));
    const QRegularExpressionMatch match = rule.match(sheet);
    if (!match.hasMatch())
        return QColor();
    return QColor(
        match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).toInt(), match.captured(4).toInt());
}

} // namespace

// The stat card, the placeholder, the panel frame and the swap between placeholders and cards.
class TestDashboardCards : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void card_layout_and_classes()
    {
        DashboardFixture f;
        ModernStatCard card(QStringLiteral("Screen Time"), QStringLiteral("0h 0m"), QStringLiteral("#4F8BFF"));
        QCOMPARE(card.objectName(), QStringLiteral("modern-card"));
        QCOMPARE(card.minimumWidth(), 185);
        QCOMPARE(card.minimumHeight(), 140);
        QCOMPARE(card.maximumHeight(), 180);
        QCOMPARE(card.sizePolicy().horizontalPolicy(), QSizePolicy::Expanding);
        QCOMPARE(card.sizePolicy().verticalPolicy(), QSizePolicy::Fixed);
        auto *layout = qobject_cast<QVBoxLayout *>(card.layout());
        QCOMPARE(layout->contentsMargins(), QMargins(18, 18, 18, 18));
        QCOMPARE(layout->spacing(), 8);
        QCOMPARE(layout->count(), 4);
        QCOMPARE(layout->itemAt(0)->widget(), card.lbl_title);
        QCOMPARE(layout->itemAt(1)->widget(), card.lbl_value);
        // No description given: its label still sits between the value and the stretch.
        QCOMPARE(layout->itemAt(2)->widget(), card.lbl_desc);
        QVERIFY(card.lbl_desc->text().isEmpty());
        QVERIFY(layout->itemAt(3)->spacerItem());
        QCOMPARE(card.lbl_title->property("class").toString(), QStringLiteral("title"));
        QCOMPARE(card.lbl_value->property("class").toString(), QStringLiteral("value"));
        QCOMPARE(card.lbl_desc->property("class").toString(), QStringLiteral("desc"));
        QVERIFY(card.lbl_desc->wordWrap());

        // The class rules reach the labels: the figure takes the accent.
        card.show();
        QCOMPARE(card.lbl_value->palette().color(QPalette::WindowText), QColor("#4F8BFF"));
        QCOMPARE(card.lbl_value->font().pixelSize(), 30);
        QCOMPARE(card.lbl_desc->palette().color(QPalette::WindowText), QColor(config().COLORS["text_secondary"]));
    }

    void theme_decides_shadow_and_alphas_data()
    {
        QTest::addColumn<QString>("theme");
        QTest::addColumn<QColor>("shadow");
        QTest::addColumn<QPointF>("offset");
        QTest::addColumn<QStringList>("card_alphas");
        QTest::addColumn<QStringList>("panel_alphas");
        QTest::newRow("light") << "light" << QColor(0, 0, 0, 85) << QPointF(0, 6) << QStringList { "0.92", "1.00" }
                               << QStringList { "0.92", "1.00" };
        QTest::newRow("dark") << "dark" << QColor(0, 0, 0, 60) << QPointF(0, 4) << QStringList { "0.10", "0.14" }
                              << QStringList { "0.06", "0.10" };
    }
    void theme_decides_shadow_and_alphas()
    {
        QFETCH(QString, theme);
        QFETCH(QColor, shadow);
        QFETCH(QPointF, offset);
        QFETCH(QStringList, card_alphas);
        QFETCH(QStringList, panel_alphas);
        DashboardFixture f;
        f.db.config().set_theme(theme);
        ModernStatCard card(QStringLiteral("Trend"), QStringLiteral("Stable"), QStringLiteral("#4F8BFF"));
        auto *effect = qobject_cast<QGraphicsDropShadowEffect *>(card.graphicsEffect());
        QVERIFY(effect);
        QCOMPARE(effect->blurRadius(), 20.0);
        QCOMPARE(effect->color(), shadow);
        QCOMPARE(effect->offset(), offset);
        const auto gradient = [](const QStringList &alphas) {
            return QStringLiteral("stop:0 rgba(255,255,255,%1),\n        stop:1 rgba(255,255,255,%2)")
                .arg(alphas[0], alphas[1]);
        };
        QVERIFY2(card.styleSheet().contains(gradient(card_alphas)), qPrintable(card.styleSheet()));
        PanelFrame panel(QStringLiteral("App Categories"));
        QVERIFY2(panel.styleSheet().contains(gradient(panel_alphas)), qPrintable(panel.styleSheet()));
        QVERIFY(!panel.graphicsEffect());
        QVERIFY(card.styleSheet().contains("border: 1px solid " + config().COLORS["border"] + ";"));
    }

    void hover_border_is_the_accent_at_alpha_96()
    {
        DashboardFixture f;
        ModernStatCard card(QStringLiteral("Productivity"), QStringLiteral("0%"), QStringLiteral("#12B886"));
        QCOMPARE(hover_border(card.styleSheet()), QColor(18, 184, 134, 96));
    }

    void set_value_changes_only_the_value()
    {
        DashboardFixture f;
        ModernStatCard card(QStringLiteral("Trend"), QStringLiteral("Stable"), QStringLiteral("#4F8BFF"),
            QStringLiteral("Compared with your recent average"));
        const QString sheet = card.styleSheet();
        card.set_value(QString());
        QCOMPARE(card.lbl_value->text(), QString());
        QCOMPARE(card.lbl_title->text(), QStringLiteral("Trend"));
        QCOMPARE(card.lbl_desc->text(), QStringLiteral("Compared with your recent average"));
        QCOMPARE(card.styleSheet(), sheet);
        card.set_description(QStringLiteral("new"));
        QCOMPARE(card.lbl_desc->text(), QStringLiteral("new"));
        QCOMPARE(card.lbl_value->text(), QString());
    }

    void context_menu_offers_export_and_details_data()
    {
        QTest::addColumn<QString>("choice");
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("export") << "Export Data" << QStringList { "Exporting data for: Screen Time" };
        QTest::newRow("details") << "View Details" << QStringList {};
        QTest::newRow("escape") << "" << QStringList {};
    }
    void context_menu_offers_export_and_details()
    {
        QFETCH(QString, choice);
        QFETCH(QStringList, lines);
        DashboardFixture f;
        ModernStatCard card(QStringLiteral("Screen Time"), QStringLiteral("0h 0m"), QStringLiteral("#4F8BFF"));
        card.show();
        QVERIFY(QTest::qWaitForWindowExposed(&card));
        DiagCapture diag;
        QCOMPARE(right_click(card, choice), QStringList({ "Export Data", "View Details" }));
        QCOMPARE(diag.lines(), lines);
    }

    void skeleton_card_is_a_plain_placeholder()
    {
        DashboardFixture f;
        SkeletonCard skeleton;
        QCOMPARE(skeleton.minimumWidth(), 220);
        QCOMPARE(skeleton.minimumHeight(), 140);
        QCOMPARE(skeleton.maximumHeight(), 180);
        QVERIFY(skeleton.children().isEmpty());
        QVERIFY(!skeleton.graphicsEffect());
        const Palette &colors = config().COLORS;
        QCOMPARE(skeleton.styleSheet().simplified(),
            QStringLiteral("QFrame { background: qlineargradient(x1:0, y1:0, x2:1, y2:0, stop:0 %1, stop:0.5 %2, "
                           "stop:1 %1); border-radius: 18px; border: 1px solid %3; }")
                .arg(colors["soft_surface"], colors["soft_surface_hover"], colors["border"]));
    }

    void panel_frame_layout_data()
    {
        QTest::addColumn<QString>("subtitle");
        QTest::addColumn<int>("items");
        QTest::newRow("no subtitle") << "" << 2;
        QTest::newRow("with subtitle") << "How today's time is distributed" << 3;
    }
    void panel_frame_layout()
    {
        QFETCH(QString, subtitle);
        QFETCH(int, items);
        DashboardFixture f;
        PanelFrame panel(QStringLiteral("App Categories"), subtitle);
        QCOMPARE(panel.objectName(), QStringLiteral("panel-frame"));
        auto *outer = qobject_cast<QVBoxLayout *>(panel.layout());
        QCOMPARE(outer->contentsMargins(), QMargins(18, 18, 18, 18));
        QCOMPARE(outer->spacing(), 14);
        QCOMPARE(outer->count(), items);
        auto *title = qobject_cast<QLabel *>(outer->itemAt(0)->widget());
        QCOMPARE(title->text(), QStringLiteral("App Categories"));
        QCOMPARE(title->property("class").toString(), QStringLiteral("panel-title"));
        if (items == 3) {
            auto *sub = qobject_cast<QLabel *>(outer->itemAt(1)->widget());
            QCOMPARE(sub->text(), subtitle);
            QCOMPARE(sub->property("class").toString(), QStringLiteral("panel-subtitle"));
            QVERIFY(!sub->wordWrap());
        }
        QCOMPARE(outer->itemAt(items - 1)->layout(), panel.content_layout);
        QCOMPARE(panel.content_layout->contentsMargins(), QMargins(0, 0, 0, 0));
        QCOMPARE(panel.content_layout->spacing(), 10);
        QCOMPARE(panel.content_layout->count(), 0);
    }

    void panel_titles_stay_together_in_a_tall_panel()
    {
        DashboardFixture f;
        PanelFrame panel(QStringLiteral("App Categories"), QStringLiteral("How today's time is distributed"));
        panel.content_layout->addWidget(new QLabel(QStringLiteral("No category data yet.")));
        panel.resize(400, 700);
        panel.show();
        QVERIFY(QTest::qWaitForWindowExposed(&panel));
        auto *outer = panel.layout();
        for (int i = 0; i < 2; ++i) {
            QWidget *label = outer->itemAt(i)->widget();
            QCOMPARE(label->height(), label->sizeHint().height());
        }
        QCOMPARE(outer->itemAt(1)->widget()->y(), outer->itemAt(0)->widget()->geometry().bottom() + 1 + 14);
    }

    void loading_state_gives_way_to_the_cards_once()
    {
        DashboardFixture f;
        DashboardView &view = f.build();
        view.resize(1200, 900);
        view.show();

        QCOMPARE(view.stats_row->count(), 4);
        QList<QPointer<SkeletonCard>> placeholders;
        for (int i = 0; i < 4; ++i) {
            auto *placeholder = qobject_cast<SkeletonCard *>(view.stats_row->itemAt(i)->widget());
            QVERIFY(placeholder);
            QCOMPARE(view.stats_row->stretch(i), 1);
            QCOMPARE(view.skeleton_cards.value(i), placeholder);
            placeholders << placeholder;
        }
        QCOMPARE(view.skeleton_cards.size(), 4);
        QCOMPARE(view.real_cards,
            QList<ModernStatCard *>({ view.card_screen, view.card_productivity, view.card_focus, view.card_trend }));
        for (ModernStatCard *card : std::as_const(view.real_cards))
            QVERIFY(!card->parent());

        for (int pass = 0; pass < 3; ++pass) {
            view.update_all_stats(false);
            QCOMPARE(view.stats_row->count(), 4);
            for (int i = 0; i < 4; ++i) {
                QCOMPARE(view.stats_row->itemAt(i)->widget(), view.real_cards[i]);
                QCOMPARE(view.stats_row->stretch(i), 1);
            }
            QVERIFY(view.skeleton_cards.isEmpty());
        }
        QApplication::processEvents();
        for (ModernStatCard *card : std::as_const(view.real_cards))
            QVERIFY(card->isVisible());
        delete_deferred();
        for (const QPointer<SkeletonCard> &placeholder : placeholders)
            QVERIFY(placeholder.isNull());
    }

    void view_destroyed_while_loading_deletes_its_cards()
    {
        DashboardFixture f;
        DashboardView &view = f.build();
        QList<QPointer<ModernStatCard>> cards;
        for (ModernStatCard *card : std::as_const(view.real_cards))
            cards << card;
        f.view.reset();
        delete_deferred();
        QTest::qWait(900); // past the first load: nothing is left to run
        for (const QPointer<ModernStatCard> &card : cards)
            QVERIFY(card.isNull());
    }
};

NORVELLIX_TEST_CLASS(TestDashboardCards)

#include "test_dashboard_cards.moc"
