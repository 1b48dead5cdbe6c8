#include "views/app_lock_view.h"

#include "app_lock_view_helpers.h"
#include "core/identity/app_identity.h"
#include "support/screenshot_child.h"
#include "support/fake_dialogs.h"
#include "support/fake_shell.h"
#include "support/palette_markers.h"
#include "support/test_main.h"

#include <QBoxLayout>
#include <QGraphicsDropShadowEffect>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalSpy>
#include <QTest>

using namespace norvellix;
using namespace norvellix::test;

namespace {

// The layout that holds `widget` directly, and the widget's index in it.
std::pair<QBoxLayout *, int> place_of(QWidget *widget, QWidget *root)
{
    for (QBoxLayout *layout : root->findChildren<QBoxLayout *>()) {
        const int index = layout->indexOf(widget);
        if (index >= 0)
            return { layout, index };
    }
    return { nullptr, -1 };
}

// The style sheets of every widget of the tab except the cards, whose sheets also carry the
// theme's gradient.
QStringList tab_sheets(QWidget *view)
{
    QStringList sheets;
    for (QWidget *widget : view->findChildren<QWidget *>()) {
        if (!qobject_cast<LockCard *>(widget))
            sheets << widget->styleSheet();
    }
    return sheets;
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
        FakeDialogs dialogs;
        AppLockView view(nullptr, fixture.database(), dialogs);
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
        const QString unavailable
            = QStringLiteral("warning|App Lock Unavailable|The app lock system is not initialized yet.");
        QCOMPARE(dialogs.transcript, QStringList({ unavailable, unavailable }));
    }

    void layout_as_designed()
    {
        DbFixture fixture;
        FakeDialogs dialogs;
        AppLockView view(nullptr, fixture.database(), dialogs);
        auto *scroll = view.findChild<QScrollArea *>();
        QVERIFY(scroll);
        QCOMPARE(scroll->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
        QVERIFY(scroll->widgetResizable());

        for (LockCard *metric :
            { view.metric_total(), view.metric_blocked(), view.metric_limited(), view.metric_status() }) {
            const auto [row, index] = place_of(metric, &view);
            QVERIFY(row);
            QCOMPARE(row->stretch(index), 1);
            QCOMPARE(metric->sizePolicy().verticalPolicy(), QSizePolicy::Fixed);
            QCOMPARE(metric->sizePolicy().horizontalPolicy(), QSizePolicy::Expanding);
        }

        auto *hero = view.findChild<LockCard *>(QStringLiteral("lock-hero-card"));
        QVERIFY(hero);
        QVERIFY(hero->styleSheet().startsWith(QStringLiteral("QFrame#lock-hero-card { background: ")
            + fixture.config().COLORS["hero_bg"] + QStringLiteral("; border-radius: 22px;")));
        QVERIFY(qobject_cast<QGraphicsDropShadowEffect *>(hero->graphicsEffect()));
        auto *hero_row = qobject_cast<QHBoxLayout *>(hero->layout());
        QVERIFY(hero_row);
        QCOMPARE(hero_row->stretch(0), 3);
        QCOMPARE(hero_row->stretch(1), 2);
        auto *chips = qobject_cast<QVBoxLayout *>(hero_row->itemAt(1)->layout());
        QVERIFY(chips);
        QCOMPARE(chips->indexOf(view.hero_chip_1()), 0);
        QVERIFY(chips->itemAt(chips->count() - 1)->spacerItem()); // the chips sit at the top

        // The action card promises closing, also in soft mode.
        QStringList texts;
        for (QLabel *label : view.findChildren<QLabel *>())
            texts << label->text();
        QVERIFY(texts.contains(
            QStringLiteral("Block an app completely or assign it a daily time limit. When a restricted "
                           "app is launched, Norvellix will close it instead of simply minimizing it.")));
    }

    void no_rules_gives_placeholders()
    {
        DbFixture fixture;
        FakeDialogs dialogs;
        AppLockView view(nullptr, fixture.database(), dialogs);
        for (QListWidget *list : { view.blocked_list(), view.limited_list() }) {
            QCOMPARE(list->count(), 1);
            QCOMPARE(list->item(0)->flags(), Qt::NoItemFlags);
            QVERIFY(!list->item(0)->data(Qt::UserRole).isValid());
            QVERIFY(!list->currentItem());
            list->setCurrentRow(0, QItemSelectionModel::ClearAndSelect);
            QVERIFY(!list->item(0)->isSelected());
        }
        QCOMPARE(view.blocked_list()->item(0)->text(), QStringLiteral("No blocked apps configured."));
        QCOMPARE(view.limited_list()->item(0)->text(), QStringLiteral("No limited apps configured."));
        for (LockCard *metric : { view.metric_total(), view.metric_blocked(), view.metric_limited() })
            QCOMPARE(metric->value_label->text(), QStringLiteral("0"));
        QCOMPARE(view.hero_chip_2()->text(), QStringLiteral("Rules: 0 configured"));
        view.remove_selected_restriction(view.blocked_list()); // no facade yet
        FakeAppLockFacade facade;
        view.set_app_lock_system(&facade);
        dialogs.transcript.clear();
        view.remove_selected_restriction(view.blocked_list());
        QCOMPARE(dialogs.transcript, QStringList({ "information|No Selection|Select a restriction first." }));
    }

    void rows_in_stored_order()
    {
        DbFixture fixture;
        fixture.exec("INSERT INTO app_restrictions (app_name, is_blocked, daily_limit) VALUES "
                     "('zeta.exe', 0, 90), ('Chrome', 1, 0), ('both', 1, 30), ('neither', 0, NULL), "
                     "('alpha', NULL, 1), ('<b>x</b>', 1, 0)");
        FakeDialogs dialogs;
        AppLockView view(nullptr, fixture.database(), dialogs);
        const auto title = [](const char *stored) { return AppIdentity::friendly_name(QString::fromUtf8(stored)); };
        const QString closed = QStringLiteral("Closed immediately whenever it becomes active.");
        QCOMPARE(list_texts(view.blocked_list()),
            QStringList({ title("Chrome") + "/" + closed + "@Chrome", title("both") + "/" + closed + "@both",
                title("<b>x</b>") + "/" + closed + "@<b>x</b>" }));
        QCOMPARE(list_texts(view.limited_list()),
            QStringList({ title("zeta.exe") + "/Daily cap: 90 minutes.@zeta.exe",
                title("both") + "/Daily cap: 30 minutes.@both", title("alpha") + "/Daily cap: 1 minute.@alpha" }));
        QCOMPARE(view.metric_total()->value_label->text(), QStringLiteral("6"));
        QCOMPARE(view.metric_blocked()->value_label->text(), QStringLiteral("3"));
        QCOMPARE(view.metric_limited()->value_label->text(), QStringLiteral("3"));
        QCOMPARE(view.hero_chip_2()->text(), QStringLiteral("Rules: 6 configured"));
        // The row's height comes from its card.
        QListWidgetItem *first = view.blocked_list()->item(0);
        QCOMPARE(first->sizeHint(), view.blocked_list()->itemWidget(first)->sizeHint());
        // Names from outside are never rich text.
        for (QLabel *label : view.blocked_list()->itemWidget(view.blocked_list()->item(2))->findChildren<QLabel *>())
            QCOMPARE(label->textFormat(), Qt::PlainText);
        view.on_app_blocked(QStringLiteral("<b>x</b>"), QStringLiteral("blocked"));
        QCOMPARE(view.activity_label()->textFormat(), Qt::PlainText);
        QCOMPARE(view.hero_chip_3()->textFormat(), Qt::PlainText);
        QCOMPARE(view.hero_chip_3()->text(), QStringLiteral("Last event: <b>x</b>"));
    }

    // Where the session cannot be enforced on, the tab says why in place of the worker's state.
    void an_enforcement_limit_is_shown()
    {
        DbFixture fixture;
        FakeDialogs dialogs;
        FakeAppLockFacade facade;
        facade.worker_held = true;
        facade.limit = QStringLiteral("The app lock cannot enforce restrictions on this session: no processes");
        AppLockView view(&facade, fixture.database(), dialogs);
        QCOMPARE(view.hero_body()->text(),
            QStringLiteral("The app lock cannot enforce restrictions on this session: no processes."));
        facade.limit.clear();
        view.refresh();
        QCOMPARE(view.hero_body()->text(),
            QStringLiteral("Your restrictions are live and will be enforced as you switch apps."));
        // A change of the desktop's route reaches the tab without a refresh of it.
        facade.limit = QStringLiteral("The app lock cannot enforce restrictions on this session: it is <off>");
        Q_EMIT facade.enforcement_limit_changed();
        QCOMPARE(view.hero_body()->text(),
            QStringLiteral("The app lock cannot enforce restrictions on this session: it is <off>."));
        QCOMPARE(view.hero_body()->textFormat(), Qt::PlainText);
        facade.limit.clear();
        Q_EMIT facade.enforcement_limit_changed();
        QCOMPARE(view.hero_body()->text(),
            QStringLiteral("Your restrictions are live and will be enforced as you switch apps."));
    }

    void worker_and_pin_states()
    {
        DbFixture fixture;
        FakeDialogs dialogs;
        FakeAppLockFacade facade;
        facade.worker_held = true;
        AppLockView view(&facade, fixture.database(), dialogs);
        QCOMPARE(view.metric_status()->value_label->text(), QStringLiteral("Active"));
        QCOMPARE(view.hero_chip_1()->text(), QStringLiteral("Worker: active"));
        QCOMPARE(view.hero_body()->text(),
            QStringLiteral("Your restrictions are live and will be enforced as you switch apps."));
        QCOMPARE(view.security_body()->text(),
            QStringLiteral("Set an optional PIN to require confirmation before restrictions can be removed."));
        QVERIFY(!view.clear_pin_btn()->isEnabled());

        emit facade.app_blocked(QStringLiteral("Chrome"), QStringLiteral("limit_exceeded"));
        facade.worker_held = false;
        QVERIFY(fixture.database().set_setting(settings::app_lock_pin_hash.key(), QStringLiteral("  x  ")));
        view.refresh();
        QCOMPARE(view.hero_chip_1()->text(), QStringLiteral("Worker: inactive"));
        QCOMPARE(view.metric_status()->value_label->text(), QStringLiteral("Offline"));
        QCOMPARE(view.security_body()->text(),
            QStringLiteral("A local PIN is active. Restriction removal now requires that PIN."));
        QVERIFY(view.clear_pin_btn()->isEnabled());
        // The refresh leaves the latest event alone.
        QCOMPARE(view.hero_chip_3()->text(), QStringLiteral("Last event: Chrome"));
        QCOMPARE(view.activity_label()->text(), QStringLiteral("Chrome hit its daily time limit and was closed."));

        // Blanks only count as no PIN.
        QVERIFY(fixture.database().set_setting(settings::app_lock_pin_hash.key(), QStringLiteral("   ")));
        view.set_app_lock_system(nullptr);
        QCOMPARE(view.hero_chip_1()->text(), QStringLiteral("Worker: inactive"));
        QVERIFY(!view.clear_pin_btn()->isEnabled());
    }

    void connected_only_after_the_first_refresh()
    {
        DbFixture fixture;
        FakeDialogs dialogs;
        FakeAppLockFacade facade;
        QSignalSpy spy(&facade, &AppLockFacade::app_blocked);
        facade.on_worker_running
            = [&facade] { emit facade.app_blocked(QStringLiteral("Early"), QStringLiteral("blocked")); };
        AppLockView view(&facade, fixture.database(), dialogs);
        facade.on_worker_running = nullptr;
        QCOMPARE(spy.count(), 1);
        QCOMPARE(view.hero_chip_3()->text(), QStringLiteral("Last event: none"));
        emit facade.app_blocked(QStringLiteral("Later"), QStringLiteral("blocked"));
        QCOMPARE(view.hero_chip_3()->text(), QStringLiteral("Last event: Later"));
    }

    void one_connection_however_often_handed_over()
    {
        DbFixture fixture;
        FakeDialogs dialogs;
        FakeAppLockFacade facade;
        AppLockView view(&facade, fixture.database(), dialogs);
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
        QTest::newRow("light") << "light"
                               << "rgba(255, 255, 255, 0.90), stop:1 rgba(255, 255, 255, 1.00)" << 80 << 6;
        QTest::newRow("dark") << "dark"
                              << "rgba(255, 255, 255, 0.06), stop:1 rgba(255, 255, 255, 0.10)" << 55 << 4;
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
        // The accent at a third of its strength; "#FF6B6B55" would read as #AARRGGBB.
        QVERIFY(accented.styleSheet().contains(QStringLiteral("border: 1px solid rgba(255, 107, 107, 0.33);")));
        QVERIFY(plain.styleSheet().contains(
            QStringLiteral("border: 1px solid ") + fixture.config().COLORS["border"] + u';'));
        auto *shadow = qobject_cast<QGraphicsDropShadowEffect *>(accented.graphicsEffect());
        QVERIFY(shadow);
        QCOMPARE(shadow->blurRadius(), 18.0);
        QCOMPARE(shadow->color().alpha(), alpha);
        QCOMPARE(shadow->offset(), QPointF(0, offset));
    }

    void selected_rule_card_stands_out_data() { add_theme_rows(); }
    void selected_rule_card_stands_out()
    {
        QFETCH(QString, theme);
        DbFixture fixture;
        fixture.config().set_theme(theme);
        fixture.exec("INSERT INTO app_restrictions (app_name, is_blocked, daily_limit) VALUES ('Slack', 0, 30), "
                     "('Steam', 0, 45)");
        FakeDialogs dialogs;
        AppLockView view(nullptr, fixture.database(), dialogs);
        view.resize(1000, 900);
        QListWidget *list = view.limited_list();
        auto *first = qobject_cast<RuleItemCard *>(list->itemWidget(list->item(0)));
        auto *second = qobject_cast<RuleItemCard *>(list->itemWidget(list->item(1)));
        QVERIFY(first && second);
        const QImage before = first->grab().toImage();
        list->item(0)->setSelected(true);
        QVERIFY(first->property("selected").toBool());
        QVERIFY(!second->property("selected").toBool());
        const QImage selected = first->grab().toImage();
        // The whole border turns to the primary colour, 2 px wide: many pixels change, not a few.
        const QColor primary(fixture.config().COLORS["primary"]);
        int primary_pixels = 0;
        for (int y = 0; y < selected.height(); ++y) {
            for (int x = 0; x < selected.width(); ++x) {
                if (selected.pixelColor(x, y).rgb() == primary.rgb() && before.pixelColor(x, y).rgb() != primary.rgb())
                    ++primary_pixels;
            }
        }
        QVERIFY2(primary_pixels > selected.width(), qPrintable(QString::number(primary_pixels)));
        list->item(1)->setSelected(true);
        list->item(0)->setSelected(false);
        QVERIFY(!first->property("selected").toBool());
        QVERIFY(second->property("selected").toBool());
        QCOMPARE(first->grab().toImage(), before);
    }

    // Every colour of the tab comes from the palette it was built under.
    void sheets_differ_between_themes_only_in_colour_texts()
    {
        DbFixture fixture;
        fixture.exec("INSERT INTO app_restrictions (app_name, is_blocked, daily_limit) VALUES ('Chrome', 1, 0), "
                     "('Slack', 0, 30)");
        FakeDialogs dialogs;
        Config &cfg = fixture.config();
        const Palette markers = marker_palette(cfg.THEMES.value(QStringLiteral("dark")));
        cfg.COLORS = markers;
        QStringList templates;
        {
            AppLockView view(nullptr, fixture.database(), dialogs);
            templates = tab_sheets(&view);
        }
        QVERIFY(templates.count(QString()) < templates.size());
        for (const QString &theme : { QStringLiteral("dark"), QStringLiteral("light") }) {
            cfg.set_theme(theme);
            AppLockView view(nullptr, fixture.database(), dialogs);
            const QStringList built = tab_sheets(&view);
            QCOMPARE(built.size(), templates.size());
            for (int i = 0; i < built.size(); ++i)
                QCOMPARE(built.at(i), fill_markers(templates.at(i), markers, cfg.COLORS));
        }
    }
};

NORVELLIX_TEST_CLASS(TestAppLockView)

#include "test_app_lock_view.moc"
