#include "focus_rig.h"
#include "support/test_main.h"
#include "views/view_styles.h"

#include <QBoxLayout>
#include <QGraphicsDropShadowEffect>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

using namespace norvellix;
using namespace norvellix::test;

namespace {

QBoxLayout *box_at(QLayout *layout, int index)
{
    return qobject_cast<QBoxLayout *>(layout->itemAt(index)->layout());
}

QWidget *widget_at(QLayout *layout, int index)
{
    return layout->itemAt(index)->widget();
}

QLabel *label_at(QLayout *layout, int index)
{
    return qobject_cast<QLabel *>(widget_at(layout, index));
}

QList<int> stretches(QBoxLayout *layout)
{
    QList<int> found;
    for (int i = 0; i < layout->count(); ++i)
        found.append(layout->stretch(i));
    return found;
}

// The page's parts, found by the path the layouts take.
struct Page {
    QScrollArea *scroll = nullptr;
    QBoxLayout *main = nullptr;
    QWidget *hero = nullptr;
    QBoxLayout *chips_row = nullptr;
    QBoxLayout *body = nullptr;
    QBoxLayout *left = nullptr;
    QBoxLayout *right = nullptr;

    explicit Page(FocusView &view)
    {
        scroll = qobject_cast<QScrollArea *>(widget_at(view.layout(), 0));
        main = qobject_cast<QBoxLayout *>(scroll->widget()->layout());
        hero = widget_at(main, 0);
        chips_row = box_at(main, 1);
        body = box_at(main, 2);
        left = box_at(body, 0);
        right = box_at(body, 1);
    }
    QWidget *card(QBoxLayout *column, int index) const { return widget_at(column, index); }
    QBoxLayout *card_layout(QBoxLayout *column, int index) const
    {
        return qobject_cast<QBoxLayout *>(card(column, index)->layout());
    }
};

QString sheet(const char *role, const char *rest)
{
    return QStringLiteral("color: ") + config().COLORS.value(QString::fromLatin1(role)) + QString::fromLatin1(rest);
}

} // namespace

class TestFocusPage : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void frame_and_hero()
    {
        FocusRig rig;
        FocusView &view = *rig.view;
        QCOMPARE(view.layout()->contentsMargins(), QMargins(0, 0, 0, 0));
        Page page(view);
        QVERIFY(page.scroll);
        QVERIFY(page.scroll->widgetResizable());
        QCOMPARE(page.scroll->frameShape(), QFrame::NoFrame);
        QCOMPARE(page.scroll->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
        QCOMPARE(page.scroll->verticalScrollBarPolicy(), Qt::ScrollBarAsNeeded);
        QCOMPARE(page.scroll->styleSheet(), QStringLiteral("QScrollArea { background: transparent; border: none; }"));
        QCOMPARE(page.main->contentsMargins(), QMargins(8, 8, 8, 8));
        QCOMPARE(page.main->spacing(), 18);
        QCOMPARE(page.main->count(), 3);
        QCOMPARE(stretches(page.main), QList<int>({ 0, 0, 0 }));

        auto *hero = qobject_cast<FocusCard *>(page.hero);
        QVERIFY(hero);
        QCOMPARE(hero->objectName(), QStringLiteral("focus-hero-card"));
        QCOMPARE(hero->styleSheet(),
            QStringLiteral("QFrame#focus-hero-card {\nbackground: ") + config().COLORS.value(QStringLiteral("hero_bg"))
                + QStringLiteral(";\nborder-radius: 22px;\nborder: 1px solid #384152;\n}\n"));
        QVERIFY(qobject_cast<QGraphicsDropShadowEffect *>(hero->graphicsEffect()));
        auto *hero_layout = qobject_cast<QBoxLayout *>(hero->layout());
        QCOMPARE(hero_layout->direction(), QBoxLayout::LeftToRight);
        QCOMPARE(hero_layout->contentsMargins(), QMargins(20, 18, 20, 18));
        QCOMPARE(hero_layout->spacing(), 16);
        QCOMPARE(stretches(hero_layout), QList<int>({ 3, 2 }));
        QBoxLayout *text_column = box_at(hero_layout, 0);
        QCOMPARE(text_column->spacing(), 8);
        QCOMPARE(label_at(text_column, 0)->text(), QStringLiteral("FOCUS"));
        QCOMPARE(label_at(text_column, 1)->text(),
            QStringLiteral("Plan one meaningful block, then let the timer protect it"));
        QCOMPARE(label_at(text_column, 2), view.hero_summary);
        QBoxLayout *chip_column = box_at(hero_layout, 1);
        QCOMPARE(chip_column->spacing(), 10);
        QCOMPARE(chip_column->count(), 4);
        QCOMPARE(label_at(chip_column, 0), view.hero_chip_1);
        QCOMPARE(label_at(chip_column, 1), view.hero_chip_2);
        QCOMPARE(label_at(chip_column, 2), view.hero_chip_3);
        QVERIFY(chip_column->itemAt(3)->spacerItem());
    }

    void metric_chips()
    {
        FocusRig rig;
        Page page(*rig.view);
        QCOMPARE(page.chips_row->spacing(), 14);
        QCOMPARE(stretches(page.chips_row), QList<int>({ 1, 1, 1, 1 }));
        const QList<MetricChip *> chips { rig.view->chip_sessions, rig.view->chip_minutes, rig.view->chip_completion,
            rig.view->chip_mode };
        const QStringList titles { "TODAY'S SESSIONS", "FOCUS TIME", "COMPLETION", "CURRENT MODE" };
        const QStringList accents { "#4F8BFF", "#12B886", "#FF8A4C", "#4F8BFF" };
        for (int i = 0; i < 4; ++i) {
            QCOMPARE(widget_at(page.chips_row, i), chips[i]);
            QCOMPARE(label_at(chips[i]->layout(), 0)->text(), titles[i]);
            QVERIFY(chips[i]->styleSheet().contains(QStringLiteral("QLabel.metric-value {\ncolor: ") + accents[i]));
        }
    }

    void body_columns_and_cards()
    {
        FocusRig rig;
        FocusView &view = *rig.view;
        Page page(view);
        QCOMPARE(page.body->spacing(), 18);
        QCOMPARE(stretches(page.body), QList<int>({ 3, 2 }));
        QCOMPARE(page.left->spacing(), 18);
        QCOMPARE(page.right->spacing(), 18);
        QCOMPARE(stretches(page.left), QList<int>({ 3, 1 }));
        QCOMPARE(stretches(page.right), QList<int>({ 0, 1 }));

        const auto *timer_card = qobject_cast<FocusCard *>(page.card(page.left, 0));
        QVERIFY(timer_card);
        QVERIFY(timer_card->styleSheet().contains(QStringLiteral("border: 1px solid rgba(79,139,255,85);")));
        for (QWidget *plain_card : { page.card(page.left, 1), page.card(page.right, 0), page.card(page.right, 1) }) {
            QVERIFY(qobject_cast<FocusCard *>(plain_card));
            QVERIFY(plain_card->styleSheet().contains(QStringLiteral("border: 1px solid #384152;")));
        }
        QCOMPARE(page.card(page.right, 0), view.apps_card);

        struct CardLayout {
            QBoxLayout *layout;
            int spacing;
        };
        const QList<CardLayout> cards { { page.card_layout(page.left, 0), 14 }, { page.card_layout(page.left, 1), 12 },
            { page.card_layout(page.right, 0), 8 }, { page.card_layout(page.right, 1), 10 } };
        for (const CardLayout &card : cards) {
            QCOMPARE(card.layout->contentsMargins(), QMargins(18, 18, 18, 18));
            QCOMPARE(card.layout->spacing(), card.spacing);
        }

        QBoxLayout *timer_layout = cards[0].layout;
        QCOMPARE(label_at(timer_layout, 0)->text(), QStringLiteral("Current Session"));
        QCOMPARE(widget_at(timer_layout, 1), view.timer_display);
        QCOMPARE(widget_at(timer_layout, 2), view.session_hint);
        QCOMPARE(stretches(timer_layout), QList<int>({ 0, 1, 0 }));

        QBoxLayout *controls = cards[1].layout;
        QCOMPARE(label_at(controls, 0)->text(), QStringLiteral("Plan This Session"));
        QCOMPARE(widget_at(controls, 1), view.mode_combo());
        QCOMPARE(widget_at(controls, 2), view.goal_input);
        QBoxLayout *buttons = box_at(controls, 3);
        QCOMPARE(buttons->spacing(), 10);
        QCOMPARE(stretches(buttons), QList<int>({ 0, 0, 0 }));
        QCOMPARE(widget_at(buttons, 0), view.start_btn);
        QCOMPARE(widget_at(buttons, 1), view.pause_btn);
        QCOMPARE(widget_at(buttons, 2), view.reset_btn);

        QBoxLayout *apps = cards[2].layout;
        QCOMPARE(label_at(apps, 0)->text(), QStringLiteral("Distractions To Hold Back"));
        QCOMPARE(widget_at(apps, 1), view.apps_status);
        QCOMPARE(apps->itemAt(2)->layout(), view.apps_checkbox_layout);
        QCOMPARE(view.apps_checkbox_layout->spacing(), 6);

        QBoxLayout *history = cards[3].layout;
        QCOMPARE(label_at(history, 0)->text(), QStringLiteral("Recent Sessions"));
        QCOMPARE(widget_at(history, 1), view.history_list);
        QCOMPARE(view.history_list->styleSheet(),
            QStringLiteral("QListWidget {\nbackground: transparent;\nborder: none;\n}\n"
                           "QListWidget::item {\nbackground: transparent;\nborder: none;\npadding: 4px 0px;\n}\n"));
    }

    void label_sheets_and_wrapping()
    {
        FocusRig rig;
        FocusView &view = *rig.view;
        const char *title15 = "; font-size: 15px; font-weight: 800; background: transparent;";
        const QList<QPair<QString, QString>> by_text {
            { "FOCUS",
                sheet("hero_eyebrow",
                    "; font-size: 12px; font-weight: 800; letter-spacing: 1px; background: transparent;") },
            { "Plan one meaningful block, then let the timer protect it",
                sheet("text_primary", "; font-size: 26px; font-weight: 900; background: transparent;") },
            { "Current Session",
                sheet("text_primary", "; font-size: 16px; font-weight: 800; background: transparent;") },
            { "Plan This Session", sheet("text_primary", title15) },
            { "Distractions To Hold Back", sheet("text_primary", title15) },
            { "Recent Sessions", sheet("text_primary", title15) },
        };
        QList<QLabel *> page_labels;
        for (QLabel *label : view.findChildren<QLabel *>()) {
            bool in_card = false;
            for (QWidget *w = label->parentWidget(); w; w = w->parentWidget())
                in_card = in_card || qobject_cast<SessionHistoryCard *>(w) || qobject_cast<MetricChip *>(w);
            if (!in_card)
                page_labels.append(label);
        }
        for (const auto &[text, expected] : by_text) {
            QLabel *found = nullptr;
            for (QLabel *label : page_labels) {
                if (label->text() == text)
                    found = label;
            }
            QVERIFY2(found, qPrintable(text));
            QCOMPARE(found->styleSheet(), expected);
            QVERIFY(!found->wordWrap());
        }
        QCOMPARE(
            view.hero_summary->styleSheet(), sheet("text_secondary", "; font-size: 13px; background: transparent;"));
        QCOMPARE(
            view.session_hint->styleSheet(), sheet("text_secondary", "; font-size: 13px; background: transparent;"));
        QCOMPARE(
            view.apps_status->styleSheet(), sheet("text_secondary", "; font-size: 12px; background: transparent;"));
        for (QLabel *label : page_labels) {
            const bool wraps = label == view.hero_summary || label == view.session_hint || label == view.apps_status;
            QCOMPARE(label->wordWrap(), wraps);
        }
    }

    void controls()
    {
        FocusRig rig;
        FocusView &view = *rig.view;
        QComboBox *combo = view.mode_combo();
        QCOMPARE(combo->count(), 4);
        const QStringList labels { "Quick Sprint (25 min)", "Deep Work (45 min)", "Flow Block (60 min)",
            "Reset Break (15 min)" };
        for (int i = 0; i < 4; ++i) {
            QCOMPARE(combo->itemText(i), labels[i]);
            QVERIFY(!combo->itemData(i).isValid());
        }
        QCOMPARE(combo->currentIndex(), 0);
        QCOMPARE(combo->minimumHeight(), 42);
        QCOMPARE(view.goal_input->placeholderText(),
            QStringLiteral("What is the one outcome that would make this session count?"));
        QCOMPARE(view.goal_input->minimumHeight(), 42);
        QCOMPARE(view.goal_input->maxLength(), QLineEdit().maxLength());
        QCOMPARE(view.start_btn->text(), QStringLiteral("Start Session"));
        QCOMPARE(view.pause_btn->text(), QStringLiteral("Pause"));
        QCOMPARE(view.reset_btn->text(), QStringLiteral("Reset"));
        for (QPushButton *button : { view.start_btn, view.pause_btn, view.reset_btn })
            QCOMPARE(button->minimumHeight(), 42);
    }

    void buttons_drive_the_session_and_stay_enabled()
    {
        FocusRig rig;
        FocusView &view = *rig.view;
        const auto all_enabled
            = [&] { return view.start_btn->isEnabled() && view.pause_btn->isEnabled() && view.reset_btn->isEnabled(); };
        QVERIFY(all_enabled());
        view.start_btn->click();
        QVERIFY(view.running());
        QVERIFY(all_enabled());
        rig.run(3);
        view.pause_btn->click();
        QVERIFY(!view.running());
        QVERIFY(view.has_open_session());
        QVERIFY(all_enabled());
        view.reset_btn->click();
        QVERIFY(!view.has_open_session());
        QCOMPARE(view.remaining(), 1500);
        QVERIFY(all_enabled());
    }

    void choosing_a_type_switches_once()
    {
        FocusRig rig;
        FocusView &view = *rig.view;
        view.show();
        view.start();
        rig.log->calls.clear();
        view.mode_combo()->setFocus();
        QTest::keyClick(view.mode_combo(), Qt::Key_Down); // the user picks the next type
        QCOMPARE(view.mode_combo()->currentIndex(), 1);
        QCOMPARE(view.mode(), QStringLiteral("deep"));
        QCOMPARE(rig.lock_calls(), QStringList { "app_lock clear_focus_blocks" });
        view.start();
        view.mode_combo()->setCurrentIndex(1); // the current one: nothing
        QVERIFY(view.running());
    }

    void button_and_input_styles()
    {
        FocusRig rig;
        FocusView &view = *rig.view;
        QCOMPARE(view.start_btn->styleSheet(),
            QStringLiteral("QPushButton {\nbackground: #4F8BFF;\ncolor: #FFFFFF;\nborder: none;\nborder-radius: 12px;\n"
                           "font-weight: 800;\n}\nQPushButton:hover {\nbackground: #5C98FF;\n}\n")
                + control_rules());
        const QString secondary
            = QStringLiteral(
                  "QPushButton {\nbackground: rgba(255,255,255,0.06);\ncolor: #E4E7EC;\nborder: 1px solid #384152;\n"
                  "border-radius: 12px;\nfont-weight: 700;\n}\nQPushButton:hover {\nbackground: #202634;\n}\n")
            + control_rules();
        QCOMPARE(view.pause_btn->styleSheet(), secondary);
        QCOMPARE(view.reset_btn->styleSheet(), secondary);
        const QString input
            = QStringLiteral("* {\nbackground: rgba(255,255,255,0.06);\ncolor: #E4E7EC;\n"
                             "border: 1px solid #384152;\nborder-radius: 12px;\npadding: 10px 12px;\n}\n")
            + control_rules();
        QCOMPARE(view.mode_combo()->styleSheet(), input);
        QCOMPARE(view.goal_input->styleSheet(), input);
    }

    void narrow_window_has_no_horizontal_bar()
    {
        FocusRig rig;
        FocusView &view = *rig.view;
        view.resize(360, 420);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        Page page(view);
        QCoreApplication::processEvents();
        QVERIFY(!page.scroll->horizontalScrollBar()->isVisible());
        QVERIFY(page.scroll->verticalScrollBar()->isVisible());
    }
};

NORVELLIX_TEST_CLASS(TestFocusPage)

#include "test_focus_page.moc"
